// The Linux decoders that live in files of their own, each called by
// read_with_system (pictures_linux.cpp) for its format, with the same
// contract: on kNone the reduction holds the grid, on any fault nothing.
#pragma once

#include <cstring>
#include <dlfcn.h>

#include "platform/pictures.hpp"

namespace zorvanel {

// libheif and librsvg, with the many libraries under them (codecs, fonts,
// text layout), are loaded when a picture first needs them and not
// before, so that a program reading a JPEG or a PNG starts as fast, and in
// as little memory, as it did without them. Each call is taken from the
// loaded library by its name, typed by the library's own declaration.
inline void* load_library(const char* name) {
    return dlopen(name, RTLD_NOW | RTLD_LOCAL);
}

template <typename Call> bool load_call(void* library, const char* name, Call& call) {
    void* found = library != nullptr ? dlsym(library, name) : nullptr;
    std::memcpy(&call, &found, sizeof call);
    return found != nullptr;
}

// TIFF through libtiff (pictures_tiff.cpp).
PictureFault read_tiff(PictureStream& stream, Reduction& reduction);

// HEIC and AVIF (`format`) through libheif (pictures_heif.cpp).
PictureFault read_heif(PictureStream& stream, PictureFormat format, Reduction& reduction);

// SVG through librsvg (pictures_svg.cpp). Where the library cannot be
// loaded, kHeicNotRead, kAvifNotRead or kSvgNotRead.
PictureFault read_svg(PictureStream& stream, Reduction& reduction);

} // namespace zorvanel
