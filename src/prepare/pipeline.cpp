#include "prepare/pipeline.hpp"

#include "picture/levels.hpp"

namespace zorvanel {

PrepareFault prepare_picture(const Reduction& picture, const PrepareOptions& options,
                             LevelImage& shades, int& shade_count) {
    shade_count = 0;
    GreyImage grey;
    if (!fit_reduction(picture, options.fit, grey)) {
        return PrepareFault::kNoMemory;
    }
    stretch_contrast(grey, options.low_share, options.high_share);
    quantise(grey, options.dither, shades);
    shade_count = count_shades(shades);
    return shade_count < kLevelCount ? PrepareFault::kFewShades : PrepareFault::kNone;
}

} // namespace zorvanel
