// Contrast: the greys stretched over the whole range.
#pragma once

#include "prepare/grey.hpp"

namespace zorvanel {

// The share of pixels let go dark at the low end and light at the high end
// of the stretch, so that a few stray pixels do not flatten the picture.
// Chosen on the quality measure with bench/percentiles.sh: clipping more
// loses the light and dark ends that carry a picture, less lets outliers
// flatten it.
inline constexpr float kLowPercentile = 0.002f;
inline constexpr float kHighPercentile = 0.998f;

// Maps the grey at the `low` share of pixels (0 to 1) to black and the grey
// at the `high` share to white, linearly, clipping what lies beyond. A
// picture whose greys there are (nearly) one is left as it is.
void stretch_contrast(GreyImage& grey, float low = kLowPercentile, float high = kHighPercentile);

} // namespace zorvanel
