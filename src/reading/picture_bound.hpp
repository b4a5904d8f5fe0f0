// What a picture's headers say its decoding will take, and the early line
// for one that cannot fit the caps. A decoder's memory and work are worked
// out from the headers before a pixel is decoded; a picture whose figures
// are past the caps is refused at once with a clear line, and every other
// is decoded in a process held to the caps themselves
// (platform/decode_apart.hpp), which have the last word. Every system, and
// the page, asks the same function with the same figures.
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

// The work past which a picture would take several times the processor
// time its decoder is allowed (kDecodeSeconds, platform/decode_apart.hpp):
// samples decoded (a PNG's inflated bytes, a JPEG's coefficients each time
// a scan passes over them, a GIF's or a WebP's pixels on the canvas),
// about 7 ns each on the machine they were measured on, so 4 Gi of them
// are half a minute (docs/limits.md gives what a unit of work takes).
inline constexpr std::uint64_t kMaxWork = std::uint64_t{4} << 30;

// What decoding a picture will take, worked out from its headers.
struct PictureCost {
    // The most bytes held at once: the file where it is held whole, the
    // decoder's own buffers (the whole picture, where a decoder holds it)
    // and ours; not the program itself nor its grid.
    std::uint64_t memory = 0;
    std::uint64_t work = 0; // samples decoded, as for kMaxWork
};

// The early verdict on a picture, from its headers before it is decoded:
// kNoMemory when it would hold more than kMaxDecoderMemory, kTooSlow when
// its work is over kMaxWork; else kNone. It gives a clear line at once for
// a picture that cannot fit the caps; the caps themselves, on the process
// that decodes, have the last word on every other.
PictureFault check_picture_cost(const PictureCost& cost);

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
