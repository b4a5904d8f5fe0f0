#include "shaping/chart.hpp"

#include "picture/shades.hpp"

#include <cmath>

namespace zorvanel {
namespace {

constexpr int kBandWidth = kPictureWidth / kChartBands;
static_assert(kBandWidth * kChartBands == kPictureWidth);

constexpr int kMarkRow = 1; // the marks: two rows high, one pixel wide, one apart
constexpr int kMarkHeight = 2;
constexpr int kMarkLeft = 2;
constexpr int kMarkPitch = 2;
constexpr int kFirstRow = 4;              // where the rows of squares begin
constexpr int kFirstLevel = 1;            // the lightest level shown in a square
constexpr int kLastLevel = kTopShade - 1; // and the darkest
constexpr int kRowHeight = (kPictureHeight - kFirstRow) / (kLastLevel - kFirstLevel + 1);
static_assert(kFirstRow + kRowHeight * (kLastLevel - kFirstLevel + 1) == kPictureHeight);
constexpr int kSquareWidth = 8; // centred in its band and its row
constexpr int kSquareHeight = 6;

constexpr std::uint8_t kBlackShade = 0;
constexpr std::uint8_t kWhiteShade = kTopShade;

// Black or white at (x, y) of a mix whose share of white is `light`.
std::uint8_t mixed(int x, int y, float light) {
    const float threshold = (kBayer[y % kBayerSide][x % kBayerSide] + 0.5f) / kBayerCells;
    return threshold < light ? kWhiteShade : kBlackShade;
}

} // namespace

void draw_chart(ShadeImage& shades) {
    shades.fill(kWhiteShade);
    for (int band = 0; band < kChartBands; ++band) {
        const int left = band * kBandWidth;
        for (int mark = 0; mark <= band; ++mark) {
            for (int y = kMarkRow; y < kMarkRow + kMarkHeight; ++y) {
                shades[y * kPictureWidth + left + kMarkLeft + mark * kMarkPitch] = kBlackShade;
            }
        }
        for (int level = kFirstLevel; level <= kLastLevel; ++level) {
            const int top = kFirstRow + (level - kFirstLevel) * kRowHeight;
            const float light =
                std::pow(static_cast<float>(kTopShade - level) / kTopShade, kChartGammas[band]);
            for (int y = top; y < top + kRowHeight; ++y) {
                for (int x = left; x < left + kBandWidth; ++x) {
                    const bool square = x - left >= (kBandWidth - kSquareWidth) / 2 &&
                                        x - left < (kBandWidth + kSquareWidth) / 2 &&
                                        y - top >= (kRowHeight - kSquareHeight) / 2 &&
                                        y - top < (kRowHeight + kSquareHeight) / 2;
                    shades[y * kPictureWidth + x] =
                        square ? static_cast<std::uint8_t>(kTopShade - level) : mixed(x, y, light);
                }
            }
        }
    }
}

void chart_keys(float gamma, LevelImage& keys) {
    ShadeImage shades;
    draw_chart(shades);
    LevelPalette greys;
    level_greys(gamma, greys);
    shades_to_keys(shades, greys, keys);
}

} // namespace zorvanel
