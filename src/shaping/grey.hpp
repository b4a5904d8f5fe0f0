// The picture on its way to the seven shades: one grey per screen pixel.
#pragma once

#include <array>

#include "picture/images.hpp"

namespace zorvanel {

// Index y * 96 + x, from 0 (black) to 255 (white) on the sRGB scale, as a
// picture viewer shows it.
using GreyImage = std::array<float, kPixelCount>;

// The same pixels as light: 0 (black) to 1 (white), linear.
using LightImage = std::array<float, kPixelCount>;

// The light of white and of black on that linear scale, the reduction
// grid's too.
inline constexpr float kWhiteLight = 1;
inline constexpr float kBlackLight = 0;

} // namespace zorvanel
