// Where each format keeps its size (numbers big-endian unless said):
//   PNG   signature, then the IHDR chunk: width at 16, height at 20
//   JPEG  the first start-of-frame segment: height, then width, after the
//         sample precision; segments before it are walked by their lengths
//   GIF   "GIF87a" or "GIF89a", then the screen's width and height, 16-bit
//         little-endian
//   WebP  "RIFF", size, "WEBP", then a "VP8 " (lossy), "VP8L" (lossless) or
//         "VP8X" (extended) chunk, each with its own packing of the sizes
//   AVIF  an "ftyp" box naming avif, and the "ispe" properties in the
//         "meta" box: the largest of them is the picture (others are
//         thumbnails, or its alpha)
#include "picture_header.hpp"

#include <cstring>

#include "bytes/big_endian.hpp"
#include "bytes/little_endian.hpp"
#include "reading/heif_checks.hpp"
#include "reading/picture_readers.hpp"

namespace zorvanel {
namespace {

// Each chunk's data follows its type and its length.
constexpr std::size_t kWebpDataAt = kWebpChunksAt + 8;
constexpr std::size_t kWebpLossySizeAt = kWebpDataAt + 6;    // after the frame tag and start code
constexpr std::size_t kWebpLosslessSizeAt = kWebpDataAt + 1; // after the signature byte
constexpr std::uint8_t kWebpLosslessSignature = 0x2F;
constexpr std::size_t kWebpExtendedSizeAt = kWebpDataAt + 4; // after the flags

constexpr std::size_t kIspeSizeAt = 8; // after the box header's type: version and flags, then sizes

bool has(const std::uint8_t* bytes, std::size_t size, std::size_t at, const char* text) {
    const std::size_t n = std::strlen(text);
    return size >= at + n && std::memcmp(bytes + at, text, n) == 0;
}

HeaderKind sized(std::uint32_t w, std::uint32_t h, std::uint32_t& width, std::uint32_t& height) {
    if (w == 0 || h == 0) {
        return HeaderKind::kDamaged;
    }
    width = w;
    height = h;
    return HeaderKind::kSized;
}

// The first start-of-frame segment's sizes: precision, height, width.
constexpr std::size_t kFrameSizesEnd = kJpegFrameWidthAt + 2;

HeaderKind jpeg_size(const std::uint8_t* b, std::size_t size, std::uint32_t& width,
                     std::uint32_t& height) {
    std::size_t at = 2;
    JpegSegment segment;
    while (next_jpeg_segment(b, size, at, segment) && segment.marker != kJpegStartOfScan) {
        if (is_jpeg_frame_marker(segment.marker)) {
            if (segment.length < kFrameSizesEnd) {
                return HeaderKind::kDamaged;
            }
            return sized(get_be16(segment.payload + kJpegFrameWidthAt),
                         get_be16(segment.payload + kJpegFrameHeightAt), width, height);
        }
    }
    return HeaderKind::kDamaged;
}

HeaderKind webp_size(const std::uint8_t* b, std::size_t size, std::uint32_t& width,
                     std::uint32_t& height) {
    if (has(b, size, kWebpChunksAt, "VP8 ") && size >= kWebpLossySizeAt + 4) {
        return sized(get16(b + kWebpLossySizeAt) & 0x3FFF, get16(b + kWebpLossySizeAt + 2) & 0x3FFF,
                     width, height);
    }
    if (has(b, size, kWebpChunksAt, "VP8L") && size >= kWebpLosslessSizeAt + 4 &&
        b[kWebpLosslessSizeAt - 1] == kWebpLosslessSignature) {
        // Two 14-bit numbers, each one less than the size, least significant bits first.
        const std::uint8_t* p = b + kWebpLosslessSizeAt;
        const std::uint32_t bits = get32(p);
        return sized((bits & 0x3FFF) + 1, (bits >> 14 & 0x3FFF) + 1, width, height);
    }
    if (has(b, size, kWebpChunksAt, "VP8X") && size >= kWebpExtendedSizeAt + 6) {
        return sized(get24(b + kWebpExtendedSizeAt) + 1, get24(b + kWebpExtendedSizeAt + 3) + 1,
                     width, height);
    }
    return HeaderKind::kDamaged;
}

// The end of the box that starts at `at`, or 0 when its size does not fit.
std::size_t box_end(const std::uint8_t* b, std::size_t size, std::size_t at) {
    if (at + kBoxHeader > size) {
        return 0;
    }
    const std::uint64_t length = get_be32(b + at);
    if (length == 0) {
        return size; // to the end of the file
    }
    if (length == 1) { // a 64-bit size follows the type
        if (at + kBoxHeader + kBoxLargeSize > size) {
            return 0;
        }
        const std::uint64_t large =
            std::uint64_t{get_be32(b + at + 8)} << 32 | get_be32(b + at + 12);
        return large < kBoxHeader + kBoxLargeSize || large > size - at ? 0 : at + large;
    }
    return length < kBoxHeader || length > size - at ? 0 : at + length;
}

HeaderKind avif_size(const std::uint8_t* b, std::size_t size, std::uint32_t& width,
                     std::uint32_t& height) {
    for (std::size_t at = 0; at < size;) {
        const std::size_t end = box_end(b, size, at);
        if (end == 0) {
            return HeaderKind::kDamaged;
        }
        if (has(b, size, at + 4, "meta")) {
            std::uint32_t w = 0;
            std::uint32_t h = 0;
            for (std::size_t i = at + kBoxHeader; i + 4 + kIspeSizeAt + 4 <= end; ++i) {
                if (std::memcmp(b + i, "ispe", 4) == 0) {
                    const std::uint32_t iw = get_be32(b + i + kIspeSizeAt);
                    const std::uint32_t ih = get_be32(b + i + kIspeSizeAt + 4);
                    if (std::uint64_t{iw} * ih > std::uint64_t{w} * h) {
                        w = iw;
                        h = ih;
                    }
                }
            }
            return sized(w, h, width, height);
        }
        at = end;
    }
    return HeaderKind::kDamaged;
}

} // namespace

HeaderKind read_picture_header(const std::uint8_t* bytes, std::size_t size, PictureFormat format,
                               std::uint32_t& width, std::uint32_t& height) {
    switch (format) {
    case PictureFormat::kPng:
        if (size < kPngHeightAt + 4 || !has(bytes, size, kPngWidthAt - 4, "IHDR")) {
            return HeaderKind::kDamaged;
        }
        return sized(get_be32(bytes + kPngWidthAt), get_be32(bytes + kPngHeightAt), width, height);
    case PictureFormat::kJpeg:
        return jpeg_size(bytes, size, width, height);
    case PictureFormat::kGif:
        if (size < kGifHeightAt + 2) {
            return HeaderKind::kDamaged;
        }
        return sized(get16(bytes + kGifWidthAt), get16(bytes + kGifHeightAt), width, height);
    case PictureFormat::kWebp:
        return webp_size(bytes, size, width, height);
    case PictureFormat::kAvif:
        return avif_size(bytes, size, width, height);
    case PictureFormat::kUnknown:
    case PictureFormat::kTiff:
    case PictureFormat::kBmp:
    case PictureFormat::kPnm:
    case PictureFormat::kHeic:
    case PictureFormat::kSvg:
        break;
    }
    return HeaderKind::kUnknown;
}

} // namespace zorvanel
