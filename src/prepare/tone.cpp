#include "prepare/tone.hpp"

#include <algorithm>

namespace zorvanel {
namespace {

float light_at_share(LightImage sorted_copy, float share) {
    const auto rank = static_cast<std::size_t>(share * (kPixelCount - 1) + 0.5f);
    std::nth_element(sorted_copy.begin(), sorted_copy.begin() + rank, sorted_copy.end());
    return sorted_copy[rank];
}

} // namespace

void stretch_contrast(LightImage& light, float low, float high, float most_gain) {
    const float dark = light_at_share(light, low);
    const float bright = light_at_share(light, high);
    if (bright <= dark) {
        return;
    }
    const float gain = std::min((kWhiteLight - kBlackLight) / (bright - dark), most_gain);
    const float width = gain * (bright - dark);
    const float middle = (dark + bright) / 2;
    const float to = std::clamp(middle - width / 2, kBlackLight, kWhiteLight - width);
    for (float& l : light) {
        l = std::clamp((l - dark) * gain + to, kBlackLight, kWhiteLight);
    }
}

void adjust_contrast(LightImage& light, Contrast contrast) {
    if (contrast == Contrast::kAuto) {
        stretch_contrast(light);
    }
}

} // namespace zorvanel
