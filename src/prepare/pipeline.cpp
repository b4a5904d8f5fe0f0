#include "prepare/pipeline.hpp"

namespace zorvanel {

void shade_picture(const GreyImage& grey, const PrepareOptions& options, ShadeImage& shades,
                   int& given) {
    LightImage picture;
    light_of(grey, picture);
    LightImage light = picture;
    adjust_contrast(light, options.contrast);
    ShadeLights lights;
    shade_lights(options.gamma, lights);
    if (!quantise_plain(picture, light, lights, shades)) {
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
    shade_picture(grey, options, shades, given);
    LevelPalette greys;
    level_greys(options.gamma, greys);
    shades_to_keys(shades, greys, keys);
    return PrepareFault::kNone;
}

} // namespace zorvanel
