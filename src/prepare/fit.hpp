// Fitting a decoded picture to the 96 x 64 screen, in grey.
#pragma once

#include "picture/images.hpp"
#include "prepare/decode.hpp"
#include "prepare/grey.hpp"

namespace zorvanel {

enum class Fit {
    kCrop, // fill the screen, keeping proportions, and cut the overhang evenly
    kPad,  // show the whole picture, keeping proportions, on white
};

// Where the picture goes: the part of it used, in fractions of its width
// and height (left, top, right, bottom), and the screen rectangle, in
// pixels, that this part fills.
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

// Resizes the picture with stb_image_resize (filtering in linear light),
// puts transparent pixels on white, and takes each pixel's luminance.
// False when the resizer fails (out of memory).
bool fit_picture(const DecodedPicture& picture, Fit fit, GreyImage& grey);

} // namespace zorvanel
