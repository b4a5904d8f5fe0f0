// Fitting a picture to the 96 x 64 screen, in grey: from the reduction grid
// (src/prepare/picture_input.hpp), turned upright, placed, and averaged in
// linear light over each screen pixel.
#pragma once

#include "picture/images.hpp"
#include "picture/shades.hpp"
#include "prepare/grey.hpp"

namespace zorvanel {

struct Reduction;

// Rec. 709 / sRGB luminance of linear red, green and blue.
inline constexpr float kRedWeight = 0.2126f;
inline constexpr float kGreenWeight = 0.7152f;
inline constexpr float kBlueWeight = 0.0722f;

enum class Fit {
    kCrop, // fill the screen, keeping proportions, and cut the overhang evenly
    kPad,  // show the whole picture, keeping proportions, on the background
};

// Where the picture goes: the part of it used, in fractions of its width
// and height (left, top, right, bottom), and the screen rectangle, in
// pixels, that this part fills. `width` and `height` are the picture's
// sides as the screen shows it, after any turn.
struct Placement {
    float left = 0;
    float top = 0;
    float right = 1;
    float bottom = 1;
    int x = 0;
    int y = 0;
    int width = kPictureWidth;
    int height = kPictureHeight;
};

Placement place_picture(int width, int height, Fit fit);

// The light of white, 1 on the linear scale of the reduction grid.
inline constexpr float kWhiteLight = 1;

// How a picture meets the screen. The background is what shows through
// transparent parts and fills the margins of a pad; where a crop cuts is
// decided in place_picture (evenly on both sides).
struct FitOptions {
    Fit fit = Fit::kCrop;
    float background = kWhiteLight; // linear light, 0 (black) to 1 (white)
};

// Turns the grid upright by its EXIF orientation, places it on the screen,
// averages the grid's cells over each screen pixel (edges split exactly),
// puts the average light over the background and gives each pixel's grey.
// False when the reduction holds no grid.
bool fit_reduction(const Reduction& reduction, const FitOptions& options, GreyImage& grey);
bool fit_reduction(const Reduction& reduction, Fit fit, GreyImage& grey);

} // namespace zorvanel
