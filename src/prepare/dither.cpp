#include "prepare/dither.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "picture/levels.hpp"

namespace zorvanel {
namespace {

constexpr int kTopShade = kLevelCount - 1;
constexpr float kStep = 255.0f / kTopShade;

// The threshold order of an 8 x 8 Bayer matrix, 0 to 63.
constexpr std::uint8_t kBayer[8][8] = {
    {0, 32, 8, 40, 2, 34, 10, 42},  {48, 16, 56, 24, 50, 18, 58, 26},
    {12, 44, 4, 36, 14, 46, 6, 38}, {60, 28, 52, 20, 62, 30, 54, 22},
    {3, 35, 11, 43, 1, 33, 9, 41},  {51, 19, 59, 27, 49, 17, 57, 25},
    {15, 47, 7, 39, 13, 45, 5, 37}, {63, 31, 55, 23, 61, 29, 53, 21},
};
constexpr int kBayerCells = 64;

// Shade 0 (black) to 6 (white), as the viewer's green key.
std::uint8_t key_of(int shade) {
    return kViewerGreys[kTopShade - shade];
}

int nearest_shade(float value) {
    return std::clamp(static_cast<int>(std::lround(value / kStep)), 0, kTopShade);
}

// One share of the error for a neighbour: dx along the row (in the
// direction of the scan), dy rows further down.
struct Share {
    int dx;
    int dy;
    float weight;
};

constexpr Share kFloydSteinberg[] = {
    {1, 0, 7 / 16.0f}, {-1, 1, 3 / 16.0f}, {0, 1, 5 / 16.0f}, {1, 1, 1 / 16.0f}};
constexpr Share kAtkinson[] = {{1, 0, 1 / 8.0f}, {2, 0, 1 / 8.0f}, {-1, 1, 1 / 8.0f},
                               {0, 1, 1 / 8.0f}, {1, 1, 1 / 8.0f}, {0, 2, 1 / 8.0f}};

// Error diffusion over rows scanned left to right, then right to left.
template <std::size_t N>
void diffuse(const GreyImage& grey, const Share (&shares)[N], LevelImage& shades) {
    GreyImage work = grey;
    for (int y = 0; y < kPictureHeight; ++y) {
        const int direction = y % 2 == 0 ? 1 : -1;
        for (int step = 0; step < kPictureWidth; ++step) {
            const int x = direction > 0 ? step : kPictureWidth - 1 - step;
            const float value = work[y * kPictureWidth + x];
            const int shade = nearest_shade(value);
            shades[y * kPictureWidth + x] = key_of(shade);
            const float error = value - shade * kStep;
            for (const Share& s : shares) {
                const int nx = x + s.dx * direction;
                const int ny = y + s.dy;
                if (nx >= 0 && nx < kPictureWidth && ny < kPictureHeight) {
                    work[ny * kPictureWidth + nx] += error * s.weight;
                }
            }
        }
    }
}

} // namespace

void quantise(const GreyImage& grey, Dither dither, LevelImage& shades) {
    switch (dither) {
    case Dither::kFloydSteinberg:
        diffuse(grey, kFloydSteinberg, shades);
        return;
    case Dither::kAtkinson:
        diffuse(grey, kAtkinson, shades);
        return;
    case Dither::kOrdered:
        for (int y = 0; y < kPictureHeight; ++y) {
            for (int x = 0; x < kPictureWidth; ++x) {
                const float threshold = (kBayer[y % 8][x % 8] + 0.5f) / kBayerCells;
                const float value = grey[y * kPictureWidth + x] / kStep + threshold;
                const int shade = std::clamp(static_cast<int>(std::floor(value)), 0, kTopShade);
                shades[y * kPictureWidth + x] = key_of(shade);
            }
        }
        return;
    case Dither::kNone:
        for (std::size_t i = 0; i < kPixelCount; ++i) {
            shades[i] = key_of(nearest_shade(grey[i]));
        }
        return;
    }
}

int count_shades(const LevelImage& shades) {
    std::array<bool, 256> seen{};
    for (const std::uint8_t key : shades) {
        seen[key] = true;
    }
    return static_cast<int>(std::count(seen.begin(), seen.end(), true));
}

} // namespace zorvanel
