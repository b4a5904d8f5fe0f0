#include "reading/picture_bound.hpp"

namespace zorvanel {
namespace {

// Each format's multiples of its file's size: the bytes of memory and the
// samples of work that one byte of the file may ask for, beyond the base.
// Each is the most that a photo of 48 million pixels asks for per byte of
// its file, with room to spare (docs/limits.md gives the photos'
// figures).
struct Multiples {
    std::uint64_t memory;
    std::uint64_t work;
};

Multiples multiples_of(PictureFormat format) {
    switch (format) {
    case PictureFormat::kJpeg:
        // A progressive photo holds its coefficients whole, which a smooth
        // photo stores in few bytes of file.
        return {64, 64};
    case PictureFormat::kHeic:
    case PictureFormat::kAvif:
        // Decoded whole by libheif (or the Windows component): about 10
        // bytes a pixel at its peak.
        return {64, 64};
    case PictureFormat::kPng:
    case PictureFormat::kGif:
        // Decoded a row at a time by our decoders, but whole, at 4 bytes a
        // pixel, by the browser's and the Windows component.
        return {16, 64};
    case PictureFormat::kWebp:
        // Held whole, and decoded whole where it is lossless (4 bytes a
        // pixel) or has an alpha plane.
        return {32, 64};
    case PictureFormat::kTiff:
    case PictureFormat::kSvg:
    case PictureFormat::kUnknown:
        // Decoded whole by a decoder of the system's, in its own format.
        return {32, 64};
    case PictureFormat::kBmp:
    case PictureFormat::kPnm:
        // Held whole and read a row at a time by our own readers.
        return {2, 64};
    }
    return {2, 64};
}

std::uint64_t capped(std::uint64_t base, std::uint64_t multiple, std::uint64_t size,
                     std::uint64_t cap) {
    // No file is over kMaxInputBytes, so the product never overflows;
    // clamping the size keeps it so for any caller.
    const std::uint64_t bounded = size < kMaxInputBytes ? size : kMaxInputBytes;
    const std::uint64_t allowed = base + multiple * bounded;
    return allowed < cap ? allowed : cap;
}

} // namespace

std::uint64_t memory_allowed(PictureFormat format, std::uint64_t file_size) {
    return capped(kBaseMemory, multiples_of(format).memory, file_size, kMaxDecoderMemory);
}

std::uint64_t work_allowed(PictureFormat format, std::uint64_t file_size) {
    return capped(kBaseWork, multiples_of(format).work, file_size, kMaxWork);
}

PictureFault check_picture_cost(PictureFormat format, std::uint64_t file_size,
                                const PictureCost& cost) {
    const std::uint64_t memory = memory_allowed(format, file_size);
    const std::uint64_t work = work_allowed(format, file_size);
    if (cost.memory <= memory && cost.work <= work) {
        return PictureFault::kNone;
    }
    // A file whose size would justify the most any picture may take, and
    // that needs more memory still, is too large rather than a bomb.
    return cost.memory > memory && memory == kMaxDecoderMemory ? PictureFault::kNoMemory
                                                               : PictureFault::kBomb;
}

PictureFault check_picture_size(PictureFormat format, std::uint64_t width, std::uint64_t height) {
    const auto side = static_cast<std::uint64_t>(max_picture_side(format));
    if (width > side || height > side) {
        return PictureFault::kTooLarge;
    }
    return width * height > kMaxPicturePixels ? PictureFault::kTooManyPixels : PictureFault::kNone;
}

} // namespace zorvanel
