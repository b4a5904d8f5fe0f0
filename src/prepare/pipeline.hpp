// The preparation of a picture, from its reduction grid to the seven shades
// the converter takes: fitted to the screen in grey, its contrast
// stretched, and quantised.
#pragma once

#include "picture/images.hpp"
#include "prepare/dither.hpp"
#include "prepare/fit.hpp"
#include "prepare/picture_input.hpp"
#include "prepare/tone.hpp"

namespace zorvanel {

struct PrepareOptions {
    Dither dither = Dither::kFloydSteinberg;
    Fit fit = Fit::kCrop;
    // The shares of pixels let go black and white by the contrast stretch.
    float low_share = kLowPercentile;
    float high_share = kHighPercentile;
};

enum class PrepareFault {
    kNone,
    kNoMemory,  // the grid holds no picture to fit to the screen
    kFewShades, // the result holds fewer than seven shades
};

// The picture in the viewer's greys, one key per pixel, and the number of
// shades it holds (on kFewShades too, so that the count can be told).
PrepareFault prepare_picture(const Reduction& picture, const PrepareOptions& options,
                             LevelImage& shades, int& shade_count);

} // namespace zorvanel
