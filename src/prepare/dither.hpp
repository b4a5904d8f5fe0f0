// Quantising the greys to the seven shades the calculator shows.
#pragma once

#include "picture/images.hpp"
#include "prepare/grey.hpp"

namespace zorvanel {

enum class Dither {
    kFloydSteinberg, // error diffusion, rows in alternate directions
    kAtkinson,       // error diffusion of three quarters of the error, rows alternating too
    kOrdered,        // Bayer 8 x 8 thresholds
    kNone,           // the nearest shade
};

// Each pixel becomes one of the seven even greys 0, 42.5, ..., 255, written
// as the shades the viewer shows for them (0, 43, 85, 128, 170, 213, 255).
void quantise(const GreyImage& grey, Dither dither, LevelImage& shades);

// The number of distinct shades in a picture.
int count_shades(const LevelImage& shades);

} // namespace zorvanel
