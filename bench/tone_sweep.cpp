// The preparer's pipeline with the contrast percentiles given on the
// command line, for choosing them on the quality measure:
//   tone_sweep picture LOW HIGH out.bmp      (LOW, HIGH: shares 0 to 1)
// Floyd-Steinberg and crop, as the program's defaults. Prints the number of
// shades; exit status 1 when the picture cannot be read.
#include <cstdio>
#include <cstdlib>

#include "picture/bitmap.hpp"
#include "platform/pictures.hpp"
#include "prepare/pipeline.hpp"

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
    if (fault != PictureFault::kNone) {
        return 1;
    }
    PrepareOptions options;
    options.low_share = std::strtof(argv[2], nullptr);
    options.high_share = std::strtof(argv[3], nullptr);
    LevelImage shades;
    int count = 0;
    const PrepareFault prepared = prepare_picture(reduction, options, shades, count);
    end_reduction(reduction);
    if (prepared == PrepareFault::kNoMemory) {
        return 1;
    }
    BitmapFile bitmap;
    build_bitmap(shades, bitmap);
    std::FILE* out = std::fopen(argv[4], "wb");
    if (out == nullptr || std::fwrite(bitmap.data(), 1, bitmap.size(), out) != bitmap.size() ||
        std::fclose(out) != 0) {
        return 1;
    }
    std::printf("%d\n", count);
    return 0;
}
