// The Linux decoders that live in files of their own, each called by
// read_with_system (pictures_linux.cpp) for its format, with the same
// contract: on kNone the reduction holds the grid, on any fault nothing.
#pragma once

#include <cstddef>

#include "platform/pictures.hpp"

namespace zorvanel {

// libheif and librsvg, with the many libraries under them (codecs, fonts,
// text layout), are loaded when a picture first needs them and not
// before, so that a program reading a JPEG or a PNG starts as fast, and in
// as little memory, as it did without them. Each reader keeps a table of
// the calls it makes, each typed by the library's own declaration, and
// lists, for the loader, the name of each call and the slot it fills.
struct LibraryCall {
    const char* name;
    void* slot; // a field of the reader's table of calls
};

struct RunTimeLibrary {
    const char* file;
    const LibraryCall* calls;
    std::size_t call_count;
    bool tried;
    bool loaded;
};

// Opens `library` and fills each of its slots, the first time it is
// asked; after that, only says again whether the library, with every one
// of its calls, was there.
bool load_run_time_library(RunTimeLibrary& library);

// A reader's table of calls is written with these, from its list of names:
// the typed field of each call, and the loader's entry for it (the table
// being `loaded_calls`).
#define ZORVANEL_CALL_FIELD(name) decltype(&::name) name;
#define ZORVANEL_CALL_SLOT(name) LibraryCall{#name, &loaded_calls.name},

// libheif and librsvg, loaded (pictures_heif.cpp, pictures_svg.cpp).
bool load_libheif();
bool load_librsvg();

// Loads the run-time library that reads `format` (libheif for HEIC and
// AVIF, librsvg for SVG), so that a later step that may no longer open a
// library can still read it; whether it is loaded. Every other format
// needs none: true. Where nothing called this first, the reader loads its
// library itself.
bool load_decoder_for(PictureFormat format);

// TIFF through libtiff (pictures_tiff.cpp).
PictureFault read_tiff(PictureStream& stream, Reduction& reduction);

// HEIC and AVIF (`format`) through libheif (pictures_heif.cpp).
PictureFault read_heif(PictureStream& stream, PictureFormat format, Reduction& reduction);

// SVG through librsvg (pictures_svg.cpp). Where the library cannot be
// loaded, kHeicNotRead, kAvifNotRead or kSvgNotRead.
PictureFault read_svg(PictureStream& stream, Reduction& reduction);

} // namespace zorvanel
