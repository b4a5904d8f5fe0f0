// The preparer's pipeline with the contrast stretch given on the command
// line, for choosing it on the quality measure:
//   tone_sweep picture LOW HIGH GAIN out.bmp
// LOW and HIGH: the shares of pixels let go dark and light, 0 to 1; GAIN:
// the most the stretch multiplies the range of light by (0: no stretch).
// The default dithering (the search) and crop. Prints the number of
// shades given one pixel each; exit status 1 when the picture cannot be
// read.
#include <cstdio>
#include <cstdlib>

#include "picture/bitmap.hpp"
#include "platform/pictures.hpp"
#include "shaping/pipeline.hpp"

using namespace zorvanel;

int main(int argc, char** argv) {
    if (argc != 6) {
        std::fputs("usage: tone_sweep picture LOW HIGH GAIN out.bmp\n", stderr);
        return 2;
    }
    std::FILE* in = std::fopen(argv[1], "rb");
    if (in == nullptr) {
        return 1;
    }
    static Reduction reduction;
    const PictureFault fault = read_picture(in, reduction);
    std::fclose(in);
    if (fault != PictureFault::kNone) {
        return 1;
    }
    GreyImage grey;
    const bool fitted = fit_reduction(reduction, Fit::kCrop, grey);
    end_reduction(reduction);
    if (!fitted) {
        return 1;
    }
    LightImage light;
    grey_to_light(grey, light);
    const float gain = std::strtof(argv[4], nullptr);
    if (gain > 0) {
        stretch_contrast(light, std::strtof(argv[2], nullptr), std::strtof(argv[3], nullptr), gain);
    }
    for (std::size_t i = 0; i < kPixelCount; ++i) {
        grey[i] = 255 * linear_to_srgb(light[i]);
    }
    PrepareOptions options;
    options.contrast = Contrast::kNone;
    ShadeImage shades;
    int given = 0;
    shade_picture(grey, options, shades, given);
    LevelImage keys;
    shades_to_keys(shades, kViewerGreys, keys);
    BitmapFile bitmap;
    build_bitmap(keys, bitmap);
    std::FILE* out = std::fopen(argv[5], "wb");
    if (out == nullptr || std::fwrite(bitmap.data(), 1, bitmap.size(), out) != bitmap.size() ||
        std::fclose(out) != 0) {
        return 1;
    }
    std::printf("%d\n", given);
    return 0;
}
