#include "picture/shades.hpp"

#include <cmath>

namespace zorvanel {
namespace {

constexpr int kTopLevel = kLevelCount - 1;
constexpr float kFull = 255.0f;

// The sRGB curve's linear toe and its power.
constexpr float kToeValue = 0.04045f;
constexpr float kToeLight = 0.0031308f;
constexpr float kToeSlope = 12.92f;
constexpr float kOffset = 0.055f;
constexpr float kPower = 2.4f;

// Level `level`'s place from white (1) to black (0).
float step_of(int level) {
    return static_cast<float>(kTopLevel - level) / kTopLevel;
}

} // namespace

float srgb_to_linear(float value) {
    return value <= kToeValue ? value / kToeSlope
                              : std::pow((value + kOffset) / (1 + kOffset), kPower);
}

float linear_to_srgb(float light) {
    return light <= kToeLight ? light * kToeSlope
                              : (1 + kOffset) * std::pow(light, 1 / kPower) - kOffset;
}

void level_lights(float gamma, LevelLights& lights) {
    for (int level = 0; level < kLevelCount; ++level) {
        lights[level] =
            gamma == kSrgbSteps ? srgb_to_linear(step_of(level)) : std::pow(step_of(level), gamma);
    }
}

void level_greys(float gamma, LevelPalette& greys) {
    if (gamma == kSrgbSteps) {
        greys = kViewerGreys;
        return;
    }
    LevelLights lights;
    level_lights(gamma, lights);
    for (int level = 0; level < kLevelCount; ++level) {
        greys[level] =
            static_cast<std::uint8_t>(std::lround(kFull * linear_to_srgb(lights[level])));
    }
}

} // namespace zorvanel
