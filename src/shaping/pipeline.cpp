#include "shaping/pipeline.hpp"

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

void shade_picture(const GreyImage& grey, const PrepareOptions& options, ShadeImage& shades,
                   int& given, const Blocks& blocks) {
    LightImage picture;
    grey_to_light(grey, picture);
    LightImage light = picture;
    adjust_contrast(light, options.contrast);
    ShadeLights lights;
    shade_lights(options.gamma, lights);
    if (quantise_plain(picture, light, lights, shades)) {
        // Each grey one shade: blocks stay whole.
    } else if (blocks.side > 1) {
        quantise_blocks(light, blocks, options.dither, lights, shades);
    } else if (options.contrast == Contrast::kAuto) {
        stretch_and_quantise(picture, options.dither, lights, light, shades);
    } else {
        quantise(light, options.dither, lights, shades);
    }
    given = give_missing_shades(light, lights, shades);
}
PrepareFault prepare_picture(const Reduction& picture, const PrepareOptions& options,
                             LevelImage& keys, int& given) {
    given = 0;
    GreyImage grey;
    if (!fit_reduction(picture, options.fitting, grey)) {
        return PrepareFault::kNoPicture;
    }
    ShadeImage shades;
    shade_picture(grey, options, shades, given, pixel_blocks(picture, options.fitting));
    if (given >= kLevelCount - 1) {
        return PrepareFault::kOneShade;
    }
    LevelPalette greys;
    level_greys(options.gamma, greys);
    shades_to_keys(shades, greys, keys);
    return PrepareFault::kNone;
}

} // namespace zorvanel
