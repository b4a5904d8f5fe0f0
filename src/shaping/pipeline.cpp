#include "shaping/pipeline.hpp"

#include <algorithm>

namespace zorvanel {
namespace {

// The picture's blocks quantised one pixel each, then enlarged; the rest
// of the screen to the nearest shades.
void quantise_blocks(const LightImage& light, const Blocks& b, Dither dither,
                     const ShadeLights& lights, ShadeImage& shades) {
    quantise(light, Dither::kNone, lights, shades);
    LightImage small{};
    for (int row = 0; row < b.rows; ++row) {
        for (int column = 0; column < b.columns; ++column) {
            small[row * b.columns + column] =
                light[(b.y + row * b.side) * kPictureWidth + b.x + column * b.side];
        }
    }
    ShadeImage small_shades{};
    quantise(small, b.columns, b.rows, dither, lights, small_shades);
    for (int y = 0; y < b.rows * b.side; ++y) {
        for (int x = 0; x < b.columns * b.side; ++x) {
            shades[(b.y + y) * kPictureWidth + b.x + x] =
                small_shades[y / b.side * b.columns + x / b.side];
        }
    }
}

} // namespace

// The picture's flat tones as the screen shows them, on the fit's
// background, each the light of the grey fit_reduction gives it; none for
// a picture of more colours than the screen's shades.
PlainTones plain_tones(const Reduction& r, const FitOptions& fitting) {
    PlainTones tones;
    if (r.tones < 1 || r.tones > kMostTones || r.tones > kMostPlainGreys) {
        return tones;
    }
    const float background = chosen_background(r, fitting.background);
    GreyImage grey{};
    for (int t = 0; t < r.tones; ++t) {
        const double seen =
            r.tone_light[t] * r.tone_alpha[t] + (1.0 - r.tone_alpha[t]) * background;
        grey[t] = kSrgbWhite * linear_to_srgb(static_cast<float>(std::clamp(seen, 0.0, 1.0)));
    }
    LightImage light;
    grey_to_light(grey, light);
    std::copy(light.begin(), light.begin() + r.tones, tones.light.begin());
    tones.count = r.tones;
    return tones;
}

// The picture of few tones: each flat tone on its shade (quantise_tones),
// and the pixels between them by the dithering, with the tones' pixels at
// their shades' light. False where no pixel lies on a tone.
bool quantise_flat_tones(const LightImage& picture, LightImage& light, const ShadeLights& lights,
                         const PlainTones& tones, Dither dither, ShadeImage& shades) {
    PixelFlags pinned{};
    ShadeImage toned{};
    if (tones.count == 0 || !quantise_tones(picture, light, lights, tones, toned, pinned)) {
        return false;
    }
    for (std::size_t p = 0; p < kPixelCount; ++p) {
        light[p] = pinned[p] ? lights[toned[p]] : light[p];
    }
    quantise(light, dither, lights, shades);
    for (std::size_t p = 0; p < kPixelCount; ++p) {
        shades[p] = pinned[p] ? toned[p] : shades[p];
    }
    return true;
}

void shade_picture(const GreyImage& grey, const PrepareOptions& options, ShadeImage& shades,
                   int& given, const Blocks& blocks, const PlainTones& tones,
                   const GreyImage* by_area) {
    LightImage picture;
    grey_to_light(grey, picture);
    LightImage area;
    grey_to_light(by_area != nullptr ? *by_area : grey, area);
    LightImage light = picture;
    adjust_contrast(light, options.contrast);
    ShadeLights lights;
    shade_lights(options.gamma, lights);
    if (quantise_flat_tones(picture, light, lights, tones, options.dither, shades)) {
        // Each flat tone one shade, the edges between them dithered.
    } else if (quantise_plain(picture, light, lights, shades)) {
        // Each grey one shade: blocks stay whole.
    } else if (blocks.side > 1) {
        quantise_blocks(light, blocks, options.dither, lights, shades);
    } else if (tones.count == 0 && mostly_flat(picture) &&
               quantise_flat_tones(picture, light, lights, drawn_tones(picture), options.dither,
                                   shades)) {
        // A drawing whose colours were not counted: its plain areas' tones
        // each on one shade.
    } else if (options.contrast == Contrast::kAuto) {
        stretch_and_quantise(picture, area, options.dither, lights, light, shades);
    } else {
        quantise(light, options.dither, lights, shades);
    }
    given = give_missing_shades(light, lights, shades);
}
PrepareFault prepare_picture(const Reduction& picture, const PrepareOptions& options,
                             LevelImage& keys, int& given) {
    given = 0;
    GreyImage grey;
    GreyImage by_area;
    if (!fit_reduction(picture, options.fitting, grey, &by_area)) {
        return PrepareFault::kNoPicture;
    }
    ShadeImage shades;
    shade_picture(grey, options, shades, given, pixel_blocks(picture, options.fitting),
                  plain_tones(picture, options.fitting), &by_area);
    if (given >= kLevelCount - 1) {
        return PrepareFault::kOneShade;
    }
    LevelPalette greys;
    level_greys(options.gamma, greys);
    shades_to_keys(shades, greys, keys);
    return PrepareFault::kNone;
}

} // namespace zorvanel
