// The size of a picture that the browser decodes, read from its header
// alone, so that a picture over the limits is refused before any of its
// pixels are decoded.
#pragma once

#include <cstddef>
#include <cstdint>

#include "reading/picture_bound.hpp"

namespace zorvanel {

enum class HeaderKind {
    kUnknown, // no format that the browser decodes for us
    kDamaged, // the format's signature, but no size where the format keeps it
    kSized,   // width and height read
};

// The size of a PNG, JPEG, GIF, WebP or AVIF picture (the formats the page
// leaves to the browser's own decoders), `format` being what
// picture_format gives for the bytes; kUnknown for any other format.
// Reads nothing outside the bytes given.
HeaderKind read_picture_header(const std::uint8_t* bytes, std::size_t size, PictureFormat format,
                               std::uint32_t& width, std::uint32_t& height);

} // namespace zorvanel
