// What a HEIF file (HEIC, AVIF) must keep to before libheif, which holds
// each side to a limit but not the pixel count, decodes it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "prepare/picture_input.hpp"

namespace zorvanel {

// libheif 1.15 decodes a picture whole: its planes as coded, then the
// RGBA it gives. Measured at 12 megapixels (4000 x 3000), HEIC and AVIF
// alike took under 8 bytes a pixel at their peak; this bound holds them.
inline constexpr std::uint64_t kHeifBytesPerPixel = 10;

// What the check found: the primary picture's declared size.
struct HeifSize {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// A HEIF file: its boxes walked by their lengths, each inside its parent;
// a 'meta' box with the primary item ('pitm') and its properties ('iprp':
// 'ipco' and 'ipma'); the primary item's declared size ('ispe'), which
// must be there, and every other declared size, within the limits of
// picture_input.hpp; the primary picture decoded whole within
// kMaxDecoderMemory. kNone, kDamaged, kTooLarge or kNoMemory. Reads
// nothing outside the bytes given.
PictureFault check_heif(const std::uint8_t* bytes, std::size_t size, HeifSize* primary = nullptr);

} // namespace zorvanel
