/*
 * Compares figures from a picture's headers with fixed caps; a figure equal to its cap passes.
 */
#include "reading/picture_bound.hpp"

namespace zorvanel {
PictureFault check_picture_cost(const PictureCost& cost) {
    // Memory goes first, so a picture over both caps gives kNoMemory.
    if (cost.memory > kMaxDecoderMemory) {
        return PictureFault::kNoMemory;
    }
    return cost.work > kMaxWork ? PictureFault::kTooSlow : PictureFault::kNone;
}

PictureFault check_picture_size(PictureFormat format, std::uint64_t width, std::uint64_t height) {
    const auto side = static_cast<std::uint64_t>(max_picture_side(format));
    if (width > side || height > side) {
        return PictureFault::kTooLarge;
    }
    // Both sides are within an int by now, so the 64-bit product cannot wrap.
    return width * height > kMaxPicturePixels ? PictureFault::kTooManyPixels : PictureFault::kNone;
}

} // namespace zorvanel
