// What a HEIF file (HEIC, AVIF) must keep to before libheif, which holds
// each side to a limit but not the pixel count, decodes it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "reading/picture_input.hpp"

namespace zorvanel {

// What libheif 1.15 holds for each pixel it gives, beside the planes of
// the items it decodes (twice over: the decoder's and its own copy): the
// 8-bit RGB or RGBA it gives (twice that where the coded depth is over 8
// bits: it goes through RGB of that depth), and a few bytes of its own
// (docs/formats.md gives what pictures were measured to take). So a
// picture of 8 bits, 4:2:0, takes 11 bytes a pixel; of 10 bits, 4:4:4 with
// alpha, 29.
inline constexpr std::uint64_t kHeifRgbBytes = 3;
inline constexpr std::uint64_t kHeifRgbaBytes = 4;
inline constexpr std::uint64_t kHeifConversionBytes = 5;
// The least a pixel of the picture given takes, whatever it is made of.
inline constexpr std::uint64_t kHeifLeastBytesPerPixel = kHeifRgbBytes + kHeifConversionBytes;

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

// What the check found: the largest picture that decoding the primary
// item makes on the way (its own size, a grid's canvas, a turned copy).
struct HeifSize {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// A HEIF file: its boxes walked by their lengths, each inside its parent
// (a last box of length 0 runs to the end of it); a 'meta' box with the
// primary item ('pitm'), the items ('iinf'), their properties ('iprp':
// 'ipco' and 'ipma'), their references ('iref') and where their bytes lie
// ('iloc'), in the boxes' versions of 16- and 32-bit ids. The primary
// item's declared size ('ispe'), which must be there, and every other
// declared size, within the limits of picture_input.hpp; each coded
// picture of the size it declares, where its HEVC or AV1 headers say the
// size it is coded at; derived items no more than 8 deep (so never round
// in a cycle); every item that decoding the primary item decodes (a
// grid's tiles, each as often as it is placed; an overlay's parts; an
// alpha or depth plane) within kMaxDecoderMemory. An image sequence ('avis', 'msf1') is
// read by its still picture; one with none is kNotAPicture. Else kNone,
// kDamaged, kTooLarge, kTooManyPixels or kNoMemory. Reads nothing
// outside the bytes given.
PictureFault check_heif(const std::uint8_t* bytes, std::size_t size, HeifSize* primary = nullptr);

} // namespace zorvanel
