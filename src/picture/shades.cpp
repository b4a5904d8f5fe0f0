#include "picture/shades.hpp"

#include <cstring>

#include <cmath>

namespace zorvanel {
namespace {

// More digits than any G within the bounds needs; a longer number is refused.
constexpr int kMostGammaDigits = 8;

constexpr int kTopLevel = kLevelCount - 1;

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
            static_cast<std::uint8_t>(std::lround(kSrgbWhite * linear_to_srgb(lights[level])));
    }
}

bool read_gamma(const char* text, float& gamma) {
    if (std::strcmp(text, kSrgbName) == 0) {
        gamma = kSrgbSteps;
        return true;
    }
    double value = 0;
    double scale = 1; // of the next digit after the point
    bool point = false;
    int digits = 0;
    for (const char* at = text; *at != '\0'; ++at) {
        if (*at == '.' && !point) {
            point = true;
        } else if (*at >= '0' && *at <= '9' && digits < kMostGammaDigits) {
            const int digit = *at - '0';
            if (point) {
                scale /= 10;
                value += digit * scale;
            } else {
                value = value * 10 + digit;
            }
            ++digits;
        } else {
            return false;
        }
    }
    if (digits == 0 || value < kLeastGamma || value > kMostGamma) {
        return false;
    }
    gamma = static_cast<float>(value);
    return true;
}

} // namespace zorvanel
