// The preparer's pipeline with the contrast percentiles given on the
// command line, for choosing them on the quality measure:
//   tone_sweep picture LOW HIGH out.bmp      (LOW, HIGH: shares 0 to 1)
// Floyd-Steinberg and crop, as the program's defaults. Prints the number of
// shades; exit status 1 when the picture cannot be read.
#include <cstdio>
#include <cstdlib>

#include "picture/bitmap.hpp"
#include "platform/pictures.hpp"
#include "prepare/dither.hpp"
#include "prepare/fit.hpp"
#include "prepare/tone.hpp"

using namespace zorvanel;

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fputs("usage: tone_sweep picture LOW HIGH out.bmp\n", stderr);
        return 2;
    }
    std::FILE* in = std::fopen(argv[1], "rb");
    if (in == nullptr) {
        return 1;
    }
    static Reduction reduction;
    const PictureFault fault = read_picture(in, reduction);
    std::fclose(in);
    GreyImage grey;
    const bool fitted = fault == PictureFault::kNone && fit_reduction(reduction, Fit::kCrop, grey);
    end_reduction(reduction);
    if (!fitted) {
        return 1;
    }
    stretch_contrast(grey, std::strtof(argv[2], nullptr), std::strtof(argv[3], nullptr));
    LevelImage shades;
    quantise(grey, Dither::kFloydSteinberg, shades);
    BitmapFile bitmap;
    build_bitmap(shades, bitmap);
    std::FILE* out = std::fopen(argv[4], "wb");
    if (out == nullptr || std::fwrite(bitmap.data(), 1, bitmap.size(), out) != bitmap.size() ||
        std::fclose(out) != 0) {
        return 1;
    }
    std::printf("%d\n", count_shades(shades));
    return 0;
}
