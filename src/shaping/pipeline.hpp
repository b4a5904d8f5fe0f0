// The preparation of a picture, from its reduction grid to the seven shades
// the converter takes: fitted to the screen in grey, its contrast
// adjusted, quantised, and every shade present.
#pragma once

#include "picture/images.hpp"
#include "picture/shades.hpp"
#include "shaping/dither.hpp"
#include "shaping/fit.hpp"
#include "shaping/reduction.hpp"
#include "shaping/tone.hpp"

namespace zorvanel {

struct PrepareOptions {
    Dither dither = Dither::kSearch;
    FitOptions fitting; // the fit, the background and the crop's gravity
    Contrast contrast = Contrast::kAuto;
    float gamma = kSrgbSteps; // the screen's spacing of the levels' light
};

enum class PrepareFault {
    kNone,
    kNoPicture, // the reduction holds no grid: nothing was read to prepare
    kOneShade,  // the picture would show one shade alone (nothing drawn, one flat colour)
};

// The shades of a grey picture fitted to the screen, all seven present:
// taken to light, adjusted in contrast, then quantised (without dithering when it holds no
// more than seven greys). `given` is the number of shades that the
// quantising left out and one pixel each was given. Pixel art enlarged into
// `blocks` is quantised at its own size, each block one pixel, so that
// every block is one shade; the margins take their nearest shades. A
// picture of few colours (`tones`, counted before it was reduced) keeps
// each flat tone on one shade (quantise_tones), its edges dithered. The
// auto contrast judges its stretches against `by_area`, the picture
// averaged by area (fit_reduction), or `grey` itself when none is given.
void shade_picture(const GreyImage& grey, const PrepareOptions& options, ShadeImage& shades,
                   int& given, const Blocks& blocks = Blocks{},
                   const PlainTones& tones = PlainTones{}, const GreyImage* by_area = nullptr);

// The picture in the greys of the options' spacing (level_greys), one key
// per pixel, all seven present; `given` as in shade_picture. A picture that
// would show one shade alone (nothing drawn, all transparent, one flat
// colour) has nothing to show: kOneShade, its keys not to be written. A
// picture of two shades or more gets the ones it lacks.
PrepareFault prepare_picture(const Reduction& picture, const PrepareOptions& options,
                             LevelImage& keys, int& given);

} // namespace zorvanel
