// Contrast: the greys stretched over the whole range.
#pragma once

#include "prepare/fit.hpp"

namespace zorvanel {

// The share of pixels let go dark at the low end and light at the high end
// of the stretch, so that a few stray pixels do not flatten the picture.
// Chosen on the quality measure in bench/.
inline constexpr float kLowPercentile = 0.01f;
inline constexpr float kHighPercentile = 0.99f;

// Maps the grey at the `low` share of pixels (0 to 1) to black and the grey
// at the `high` share to white, linearly, clipping what lies beyond. A
// picture whose greys there are (nearly) one is left as it is.
void stretch_contrast(GreyImage& grey, float low = kLowPercentile, float high = kHighPercentile);

} // namespace zorvanel
