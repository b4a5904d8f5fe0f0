// Compares two prepared bitmaps shade by shade, as two builds with
// different decoders make them: the share of pixels within one shade of
// each other, and of those in the same shade.
//   compare_shades FIRST.bmp SECOND.bmp LEAST_PERCENT
// Prints both shares; exits 1 when fewer than LEAST_PERCENT of the pixels
// are within one shade, 2 when a file is no prepared bitmap.
#include <cstdio>
#include <cstdlib>

#include "picture/bitmap.hpp"
#include "picture/levels.hpp"

namespace {

using namespace zorvanel;

// Each pixel's shade, 0 (white) to 6 (black); false for a file that is not
// a bitmap in the viewer's greys.
bool read_shades(const char* path, LevelImage& shades) {
    std::FILE* in = std::fopen(path, "rb");
    if (in == nullptr) {
        return false;
    }
    std::uint8_t bytes[kBitmapFileSize + 1];
    const std::size_t size = std::fread(bytes, 1, sizeof bytes, in);
    std::fclose(in);
    if (!parse_bitmap(bytes, size, shades)) {
        return false;
    }
    for (std::uint8_t& key : shades) {
        int level = 0;
        while (level < kLevelCount && kViewerGreys[level] != key) {
            ++level;
        }
        if (level == kLevelCount) {
            return false;
        }
        key = static_cast<std::uint8_t>(level);
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fputs("Usage: compare_shades FIRST.bmp SECOND.bmp LEAST_PERCENT\n", stderr);
        return 2;
    }
    LevelImage first;
    LevelImage second;
    for (int i = 1; i <= 2; ++i) {
        if (!read_shades(argv[i], i == 1 ? first : second)) {
            std::fprintf(stderr, "compare_shades: %s is not a prepared bitmap\n", argv[i]);
            return 2;
        }
    }
    std::size_t near = 0;
    std::size_t same = 0;
    for (std::size_t i = 0; i < kPixelCount; ++i) {
        const int difference = std::abs(first[i] - second[i]);
        near += difference <= 1;
        same += difference == 0;
    }
    const double near_percent = 100.0 * near / kPixelCount;
    std::printf("%.2f%% within one shade, %.2f%% the same\n", near_percent,
                100.0 * same / kPixelCount);
    return near_percent >= std::atof(argv[3]) ? 0 : 1;
}
