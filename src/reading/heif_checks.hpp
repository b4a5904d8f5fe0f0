// What a HEIF file (HEIC, AVIF) must keep to before libheif, which holds
// each side to a limit but not the pixel count, decodes it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "reading/picture_input.hpp"

namespace zorvanel {

// The most memory a pixel takes in libheif 1.15, beyond the file held and
// the program itself: it decodes a picture whole, its planes as coded, then
// the RGB it gives; HEIC and AVIF alike (docs/formats.md gives what they
// were measured to take).
inline constexpr std::uint64_t kHeifBytesPerPixel = 10;

// A box: its length (32 bits; 1 when a 64-bit length follows the type,
// 0 to the end of the file) and its type.
inline constexpr std::size_t kBoxHeader = 8;
inline constexpr std::size_t kBoxLargeSize = 8;

// What a file's first box ("ftyp", at byte 4) names as its major brand
// (at byte 8): a HEIC brand ("heic", "mif1", ...), an AVIF one ("avif",
// "avis"), or neither.
enum class HeifBrand { kNone, kHeic, kAvif };
inline constexpr std::size_t kHeifBrandBytes = 12;
HeifBrand heif_brand(const std::uint8_t* bytes, std::size_t size);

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
