// Contrast: the picture's light stretched towards the whole range.
#pragma once

#include "prepare/grey.hpp"

namespace zorvanel {

enum class Contrast {
    kAuto, // stretched by stretch_contrast's rule
    kNone, // the picture's own tones: its light goes straight onto the shades
};

// The share of pixels let go dark at the low end and light at the high end
// of the stretch, so that a few stray pixels do not flatten the picture,
// and the light and dark ends that carry it are kept (docs/quality.md
// gives how they were chosen).
inline constexpr float kLowPercentile = 0.002f;
inline constexpr float kHighPercentile = 0.998f;
// The most the stretch multiplies the picture's range of light by: enough
// to bring out a flat texture, short of the full stretch that would turn it
// into salt and pepper (docs/quality.md gives the figures).
inline constexpr float kMostGain = 6;

// Maps the light between the `low` and `high` shares of pixels (0 to 1,
// each taken at the rank share x (pixels - 1), rounded) onto a range at most
// `most_gain` times as wide, linearly, clipping what lies beyond: onto the
// whole range from black to white when that is no wider, or else about the
// same middle light, moved as little as keeps it within black and white.
// Stretching light, not sRGB values, keeps the proportions of light that
// the eye averages. A picture whose light there is one is left as it is.
void stretch_contrast(LightImage& light, float low = kLowPercentile, float high = kHighPercentile,
                      float most_gain = kMostGain);

void adjust_contrast(LightImage& light, Contrast contrast);

} // namespace zorvanel
