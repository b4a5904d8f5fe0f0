// What a picture may take for the size of its file. A decoder's memory and
// work are worked out from a picture's headers before a pixel is decoded,
// and held to what the file's own size can justify: a small file that asks
// for hundreds of megabytes, or for billions of decoded samples, is a bomb
// and is refused before it is decoded. Every system, and the page, asks
// the same function with the same figures (docs/limits.md gives each
// format's multiple and how it was chosen).
#pragma once

#include <cstddef>
#include <cstdint>

#include "reading/picture_input.hpp"

namespace zorvanel {

// The formats told apart by their first bytes. kUnknown is anything else,
// which a system's own decoder may still read (the Windows Imaging
// Component reads what its installed codecs read).
enum class PictureFormat {
    kUnknown,
    kJpeg, // FF D8 FF
    kPng,  // 89 "PNG" CR LF 1A LF
    kGif,  // "GIF87a" or "GIF89a"
    kWebp, // "RIFF", four bytes of length, "WEBP"
    kTiff, // "II*\0" or "MM\0*"
    kBmp,  // "BM"
    kPnm,  // PNM: "P1" to "P6"
    kHeic, // four bytes of length, "ftyp", a HEIC brand ("heic", "mif1", ...)
    kAvif, // four bytes of length, "ftyp", "avif" or "avis"
    kSvg,  // "<?xml", "<svg", "<!--" or "<!DOCTYPE", after white space
};

// The memory every picture may take whatever its size: the program itself,
// its grid (at most kMaxGridSide x 96 x kGridFactor cells) and a decoder's
// fixed buffers, with room to spare.
inline constexpr std::uint64_t kBaseMemory = std::uint64_t{64} << 20; // 64 MiB
// The work every picture may take: samples decoded (a PNG's inflated
// bytes, a JPEG's coefficients each time a scan passes over them, a GIF's
// or a WebP's pixels on the canvas).
inline constexpr std::uint64_t kBaseWork = std::uint64_t{256} << 20;
// The most work any picture may take, whatever its file, so that every
// file ends well within ten seconds (docs/limits.md gives what a unit of
// work takes).
inline constexpr std::uint64_t kMaxWork = std::uint64_t{1} << 30;

// What decoding a picture will take, worked out from its headers.
struct PictureCost {
    // The most bytes held at once: the file where it is held whole, the
    // decoder's own buffers (the whole picture, where a decoder holds it)
    // and ours; not the grid, which kBaseMemory covers.
    std::uint64_t memory = 0;
    std::uint64_t work = 0; // samples decoded, as for kBaseWork
};

// The memory and the work a picture of `format` whose file holds
// `file_size` bytes may take: the base, and the format's multiple of the
// file's size, never more than kMaxDecoderMemory and kMaxWork.
std::uint64_t memory_allowed(PictureFormat format, std::uint64_t file_size);
std::uint64_t work_allowed(PictureFormat format, std::uint64_t file_size);

// The verdict on a picture before it is decoded: kBomb when its memory or
// its work is over what its file's size allows, but kNoMemory when its
// file is large enough to be allowed kMaxDecoderMemory and it needs more
// memory even so; else kNone.
PictureFault check_picture_cost(PictureFormat format, std::uint64_t file_size,
                                const PictureCost& cost);

// The longest side that a picture of `format` may have: what the format
// itself can hold where our decoders read that far (JPEG 65500, PNG, GIF
// and TIFF 65535, WebP 16383), else kMaxPictureSide.
constexpr int max_picture_side(PictureFormat format) {
    switch (format) {
    case PictureFormat::kJpeg:
        return 65500; // libjpeg's JPEG_MAX_DIMENSION
    case PictureFormat::kPng:
    case PictureFormat::kGif:
    case PictureFormat::kTiff:
        return kMaxLongSide;
    case PictureFormat::kWebp:
        return 16383; // libwebp's WEBP_MAX_DIMENSION
    default:
        return kMaxPictureSide;
    }
}

// The sides of a picture of `format` against max_picture_side (kTooLarge),
// then its pixels against kMaxPicturePixels (kTooManyPixels); else kNone.
PictureFault check_picture_size(PictureFormat format, std::uint64_t width, std::uint64_t height);

} // namespace zorvanel
