#include "prepare/tone.hpp"

#include <algorithm>

namespace zorvanel {
namespace {

constexpr float kBlack = 0;
constexpr float kWhite = 255;
constexpr float kNarrowestRange = 1; // one step of an 8-bit grey

float grey_at_share(GreyImage sorted_copy, float share) {
    const auto rank = static_cast<std::size_t>(share * (kPixelCount - 1) + 0.5f);
    std::nth_element(sorted_copy.begin(), sorted_copy.begin() + rank, sorted_copy.end());
    return sorted_copy[rank];
}

} // namespace

void stretch_contrast(GreyImage& grey, float low, float high) {
    const float dark = grey_at_share(grey, low);
    const float light = grey_at_share(grey, high);
    if (light - dark < kNarrowestRange) {
        return;
    }
    const float scale = (kWhite - kBlack) / (light - dark);
    for (float& g : grey) {
        g = std::clamp((g - dark) * scale + kBlack, kBlack, kWhite);
    }
}

} // namespace zorvanel
