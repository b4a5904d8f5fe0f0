#include "prepare/dither.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "picture/shades.hpp"

namespace zorvanel {
namespace {

constexpr float kFull = 255.0f;

// The shade whose light lies nearest `value`.
int nearest_shade(float value, const ShadeLights& lights) {
    int shade = 0;
    while (shade < kTopShade && value - lights[shade] > lights[shade + 1] - value) {
        ++shade;
    }
    return shade;
}

// The darker of the two shades whose lights `value` lies between, and how
// far it lies towards the lighter one, 0 to 1.
int shade_below(float value, const ShadeLights& lights, float& towards) {
    int shade = 0;
    while (shade < kTopShade - 1 && value > lights[shade + 1]) {
        ++shade;
    }
    const float span = lights[shade + 1] - lights[shade];
    towards = std::clamp((value - lights[shade]) / span, 0.0f, 1.0f);
    return shade;
}

// A pixel's grey as quantise_plain tells greys apart: its light in steps
// of 2^-16, finer than the 8-bit greys of a picture (sRGB 0 and 1 are 20
// steps apart) and coarser than the rounding of the averages that fitting
// makes, so that one grey of the picture stays one.
constexpr float kPlainGreySteps = 65536.0f;

long plain_grey(float light) {
    return std::lround(light * kPlainGreySteps);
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
void diffuse(const LightImage& light, const Share (&shares)[N], const ShadeLights& lights,
             ShadeImage& shades) {
    LightImage work = light;
    for (int y = 0; y < kPictureHeight; ++y) {
        const int direction = y % 2 == 0 ? 1 : -1;
        for (int step = 0; step < kPictureWidth; ++step) {
            const int x = direction > 0 ? step : kPictureWidth - 1 - step;
            const float value = work[y * kPictureWidth + x];
            const int shade = nearest_shade(value, lights);
            shades[y * kPictureWidth + x] = static_cast<std::uint8_t>(shade);
            const float error = value - lights[shade];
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

void shade_lights(float gamma, ShadeLights& lights) {
    LevelLights by_level;
    level_lights(gamma, by_level);
    std::reverse_copy(by_level.begin(), by_level.end(), lights.begin());
}

void light_of(const GreyImage& grey, LightImage& light) {
    for (std::size_t i = 0; i < kPixelCount; ++i) {
        light[i] = srgb_to_linear(std::clamp(grey[i] / kFull, 0.0f, 1.0f));
    }
}

void quantise(const LightImage& light, Dither dither, const ShadeLights& lights,
              ShadeImage& shades) {
    switch (dither) {
    case Dither::kFloydSteinberg:
        diffuse(light, kFloydSteinberg, lights, shades);
        return;
    case Dither::kAtkinson:
        diffuse(light, kAtkinson, lights, shades);
        return;
    case Dither::kOrdered:
        for (int y = 0; y < kPictureHeight; ++y) {
            for (int x = 0; x < kPictureWidth; ++x) {
                const float threshold =
                    (kBayer[y % kBayerSide][x % kBayerSide] + 0.5f) / kBayerCells;
                float towards = 0;
                const int below = shade_below(light[y * kPictureWidth + x], lights, towards);
                shades[y * kPictureWidth + x] =
                    static_cast<std::uint8_t>(towards + threshold >= 1 ? below + 1 : below);
            }
        }
        return;
    case Dither::kNone:
        for (std::size_t i = 0; i < kPixelCount; ++i) {
            shades[i] = static_cast<std::uint8_t>(nearest_shade(light[i], lights));
        }
        return;
    }
}

bool quantise_plain(const LightImage& picture, const LightImage& light, const ShadeLights& lights,
                    ShadeImage& shades) {
    // The distinct greys, darkest first, their light after the contrast,
    // and how many pixels have each.
    std::array<long, kMostPlainGreys> greys{};
    std::array<float, kMostPlainGreys> values{};
    std::array<double, kMostPlainGreys> counts{};
    int n = 0;
    for (std::size_t p = 0; p < kPixelCount; ++p) {
        const long g = plain_grey(picture[p]);
        int at = 0;
        while (at < n && greys[at] < g) {
            ++at;
        }
        if (at < n && greys[at] == g) {
            ++counts[at];
            continue;
        }
        if (n == kMostPlainGreys) {
            return false;
        }
        std::copy_backward(greys.begin() + at, greys.begin() + n, greys.begin() + n + 1);
        std::copy_backward(values.begin() + at, values.begin() + n, values.begin() + n + 1);
        std::copy_backward(counts.begin() + at, counts.begin() + n, counts.begin() + n + 1);
        greys[at] = g;
        values[at] = light[p];
        counts[at] = 1;
        ++n;
    }
    // cost[i][s]: the least light moved, pixel by pixel, for greys 0 to i
    // with grey i on shade s and the greys below it on darker shades.
    constexpr double kNever = 1e30;
    double cost[kMostPlainGreys][kLevelCount];
    for (int i = 0; i < n; ++i) {
        for (int s = 0; s < kLevelCount; ++s) {
            double below = i == 0 ? 0 : kNever;
            for (int t = 0; i > 0 && t < s; ++t) {
                below = std::min(below, cost[i - 1][t]);
            }
            cost[i][s] = below + counts[i] * std::fabs(values[i] - lights[s]);
        }
    }
    // Back from the lightest grey: the cheapest shade for each.
    std::array<int, kMostPlainGreys> shade_of{};
    int limit = kLevelCount;
    for (int i = n - 1; i >= 0; --i) {
        int best = i;
        for (int s = i; s < limit; ++s) {
            if (cost[i][s] < cost[i][best]) {
                best = s;
            }
        }
        shade_of[i] = best;
        limit = best;
    }
    for (std::size_t p = 0; p < kPixelCount; ++p) {
        const int at = static_cast<int>(
            std::find(greys.begin(), greys.begin() + n, plain_grey(picture[p])) - greys.begin());
        shades[p] = static_cast<std::uint8_t>(shade_of[at]);
    }
    return true;
}

int give_missing_shades(const LightImage& light, const ShadeLights& lights, ShadeImage& shades) {
    std::array<std::size_t, kLevelCount> count{};
    for (const std::uint8_t s : shades) {
        ++count[s];
    }
    int given = 0;
    for (int shade = 0; shade < kLevelCount; ++shade) {
        if (count[shade] != 0) {
            continue;
        }
        std::size_t best = kPixelCount;
        float nearest = 0;
        for (std::size_t p = 0; p < kPixelCount; ++p) {
            const float distance = std::fabs(light[p] - lights[shade]);
            if (count[shades[p]] > 1 && (best == kPixelCount || distance < nearest)) {
                best = p;
                nearest = distance;
            }
        }
        --count[shades[best]];
        shades[best] = static_cast<std::uint8_t>(shade);
        count[shade] = 1;
        ++given;
    }
    return given;
}

void shades_to_keys(const ShadeImage& shades, const LevelPalette& greys, LevelImage& keys) {
    for (std::size_t i = 0; i < kPixelCount; ++i) {
        keys[i] = greys[kTopShade - shades[i]];
    }
}

} // namespace zorvanel
