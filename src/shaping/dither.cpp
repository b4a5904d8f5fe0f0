#include "shaping/dither.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdlib>

#include "picture/shades.hpp"

namespace zorvanel {
namespace {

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

// The size of the picture being quantised, held row by row from the
// start of its arrays.
struct Frame {
    int width;
    int height;
};

// The frame of a picture the size of the screen.
constexpr Frame kWholeScreen{kPictureWidth, kPictureHeight};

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
void diffuse(const LightImage& light, Frame f, const Share (&shares)[N], const ShadeLights& lights,
             ShadeImage& shades) {
    LightImage work = light;
    for (int y = 0; y < f.height; ++y) {
        const int direction = y % 2 == 0 ? 1 : -1;
        for (int step = 0; step < f.width; ++step) {
            const int x = direction > 0 ? step : f.width - 1 - step;
            const float value = work[y * f.width + x];
            const int shade = nearest_shade(value, lights);
            shades[y * f.width + x] = static_cast<std::uint8_t>(shade);
            const float error = value - lights[shade];
            for (const Share& s : shares) {
                const int nx = x + s.dx * direction;
                const int ny = y + s.dy;
                if (nx >= 0 && nx < f.width && ny < f.height) {
                    work[ny * f.width + nx] += error * s.weight;
                }
            }
        }
    }
}

// The search's eye: a Gaussian of sigma one pixel, sampled from -3 to 3
// and normalised, as bench/quality.py blurs. The search needs only the
// blur's autocorrelation (the eye's blur of its own blur), which is
// separable: its profile along one axis, from offset 0 to 6, in units of
// 2^-16, worked out once (exp(-d^2 / 2) normalised, then correlated with
// itself) and kept as constants, so that no platform's exp comes into it.
constexpr int kEyeReach = 6;
constexpr std::int64_t kEyeProfile[kEyeReach + 1] = {18499, 14404, 6805, 1945, 332, 31, 1};
constexpr int kEyeSide = 2 * kEyeReach + 1;

// The light in the search's fixed point: steps of 2^-12 of white.
constexpr float kLightSteps = 4096.0f;

std::int64_t fixed_light(float light) {
    return std::lround(light * kLightSteps);
}

struct EyeTable {
    std::int64_t at[kEyeSide][kEyeSide]; // [dy + reach][dx + reach]
};

constexpr EyeTable make_eye_table() {
    EyeTable t{};
    for (int dy = -kEyeReach; dy <= kEyeReach; ++dy) {
        for (int dx = -kEyeReach; dx <= kEyeReach; ++dx) {
            t.at[dy + kEyeReach][dx + kEyeReach] =
                kEyeProfile[dy < 0 ? -dy : dy] * kEyeProfile[dx < 0 ? -dx : dx];
        }
    }
    return t;
}

constexpr EyeTable kEye = make_eye_table();
constexpr std::int64_t kEyeCentre = kEye.at[kEyeReach][kEyeReach];

std::int64_t eye(int dx, int dy) {
    return kEye.at[dy + kEyeReach][dx + kEyeReach];
}

// The search's state: the shades' fixed lights, and the correlation of the
// error (shades' light less the picture's) with the eye's autocorrelation,
// pixel by pixel: the change of the error for a change of one pixel's light
// d is d^2 x centre + 2 d x correlation there.
struct Search {
    Frame f;
    std::array<std::int64_t, kLevelCount> shade;
    std::array<std::int64_t, kPixelCount> correlation;
    std::array<std::int64_t, kPixelCount> error; // the blur's work, before the search
    std::array<std::int64_t, kPixelCount> rows;
};

void start_search(const LightImage& light, Frame f, const ShadeLights& lights,
                  const ShadeImage& shades, Search& search) {
    search.f = f;
    const std::size_t pixels = static_cast<std::size_t>(f.width) * f.height;
    for (int s = 0; s < kLevelCount; ++s) {
        search.shade[s] = fixed_light(lights[s]);
    }
    auto& error = search.error;
    for (std::size_t i = 0; i < pixels; ++i) {
        error[i] = search.shade[shades[i]] - fixed_light(light[i]);
    }
    // Along the rows, then down the columns.
    auto& rows = search.rows;
    for (int y = 0; y < f.height; ++y) {
        for (int x = 0; x < f.width; ++x) {
            std::int64_t sum = 0;
            for (int d = -kEyeReach; d <= kEyeReach; ++d) {
                if (x + d >= 0 && x + d < f.width) {
                    sum += kEyeProfile[d < 0 ? -d : d] * error[y * f.width + x + d];
                }
            }
            rows[y * f.width + x] = sum;
        }
    }
    for (int y = 0; y < f.height; ++y) {
        for (int x = 0; x < f.width; ++x) {
            std::int64_t sum = 0;
            for (int d = -kEyeReach; d <= kEyeReach; ++d) {
                if (y + d >= 0 && y + d < f.height) {
                    sum += kEyeProfile[d < 0 ? -d : d] * rows[(y + d) * f.width + x];
                }
            }
            search.correlation[y * f.width + x] = sum;
        }
    }
}

// A change of light `by` at (x, y), into the correlation over the eye's
// reach.
void move_light(Search& search, int x, int y, std::int64_t by) {
    const int top = std::max(0, y - kEyeReach);
    const int bottom = std::min(search.f.height - 1, y + kEyeReach);
    const int left = std::max(0, x - kEyeReach);
    const int right = std::min(search.f.width - 1, x + kEyeReach);
    for (int ny = top; ny <= bottom; ++ny) {
        for (int nx = left; nx <= right; ++nx) {
            search.correlation[ny * search.f.width + nx] += by * eye(nx - x, ny - y);
        }
    }
}

constexpr int kNeighbourX[] = {-1, 0, 1, -1, 1, -1, 0, 1};
constexpr int kNeighbourY[] = {-1, -1, -1, 0, 0, 1, 1, 1};
constexpr int kNeighbours = 8;

bool inside(Frame f, int x, int y) {
    return x >= 0 && x < f.width && y >= 0 && y < f.height;
}

bool speck_in(const ShadeImage& shades, Frame f, int x, int y) {
    const int shade = shades[y * f.width + x];
    for (int k = 0; k < kNeighbours; ++k) {
        const int nx = x + kNeighbourX[k];
        const int ny = y + kNeighbourY[k];
        if (inside(f, nx, ny) && std::abs(shades[ny * f.width + nx] - shade) < 2) {
            return false;
        }
    }
    return true;
}

// Whether setting the pixels `count` of (xs, ys) to `to` makes a speck
// anywhere around them that was not one before. Leaves `shades` as it was.
bool makes_speck(ShadeImage& shades, Frame f, const int* xs, const int* ys, const std::uint8_t* to,
                 int count) {
    // The pixels around the changed ones, each once, and whether each was a
    // speck.
    constexpr int kMostAround = 18;
    int ax[kMostAround];
    int ay[kMostAround];
    bool was[kMostAround];
    int around = 0;
    for (int c = 0; c < count; ++c) {
        for (int dy = -1; dy <= 1; ++dy) {
            for (int dx = -1; dx <= 1; ++dx) {
                const int x = xs[c] + dx;
                const int y = ys[c] + dy;
                bool seen = !inside(f, x, y);
                for (int a = 0; a < around && !seen; ++a) {
                    seen = ax[a] == x && ay[a] == y;
                }
                if (!seen) {
                    ax[around] = x;
                    ay[around] = y;
                    was[around] = speck_in(shades, f, x, y);
                    ++around;
                }
            }
        }
    }
    std::uint8_t before[2];
    for (int c = 0; c < count; ++c) {
        before[c] = shades[ys[c] * f.width + xs[c]];
        shades[ys[c] * f.width + xs[c]] = to[c];
    }
    bool made = false;
    for (int a = 0; a < around && !made; ++a) {
        made = !was[a] && speck_in(shades, f, ax[a], ay[a]);
    }
    for (int c = 0; c < count; ++c) {
        shades[ys[c] * f.width + xs[c]] = before[c];
    }
    return made;
}

// One of a pixel's moves: one shade either way (neighbour -1), or a swap
// with a neighbour; and how much it lowers the error.
struct Move {
    int neighbour;
    int to;
    std::int64_t gain;
};

// The best move at (x, y) that lowers the error, taken; false if none.
bool improve_pixel(Search& search, Specks specks, int x, int y, ShadeImage& shades) {
    const Frame f = search.f;
    const int at = y * f.width + x;
    const int shade = shades[at];
    const std::int64_t here = search.correlation[at];
    Move moves[2 + kNeighbours];
    int n = 0;
    for (const int to : {shade - 1, shade + 1}) {
        if (to >= 0 && to <= kTopShade) {
            const std::int64_t d = search.shade[to] - search.shade[shade];
            moves[n++] = {-1, to, -(d * d * kEyeCentre + 2 * d * here)};
        }
    }
    for (int k = 0; k < kNeighbours; ++k) {
        const int nx = x + kNeighbourX[k];
        const int ny = y + kNeighbourY[k];
        if (!inside(f, nx, ny) || shades[ny * f.width + nx] == shade) {
            continue;
        }
        const int other = shades[ny * f.width + nx];
        const std::int64_t d = search.shade[other] - search.shade[shade];
        const std::int64_t there = search.correlation[ny * f.width + nx];
        moves[n++] = {k, other,
                      -2 * d *
                          (d * (kEyeCentre - eye(kNeighbourX[k], kNeighbourY[k])) + here - there)};
    }
    for (;;) {
        int best = -1;
        for (int m = 0; m < n; ++m) {
            if (moves[m].gain > 0 && (best < 0 || moves[m].gain > moves[best].gain)) {
                best = m;
            }
        }
        if (best < 0) {
            return false;
        }
        const Move& move = moves[best];
        const int xs[2] = {x, move.neighbour < 0 ? 0 : x + kNeighbourX[move.neighbour]};
        const int ys[2] = {y, move.neighbour < 0 ? 0 : y + kNeighbourY[move.neighbour]};
        const std::uint8_t to[2] = {static_cast<std::uint8_t>(move.to),
                                    static_cast<std::uint8_t>(shade)};
        const int count = move.neighbour < 0 ? 1 : 2;
        if (specks == Specks::kRefused && makes_speck(shades, f, xs, ys, to, count)) {
            moves[best].gain = 0;
            continue;
        }
        for (int c = 0; c < count; ++c) {
            const int p = ys[c] * f.width + xs[c];
            move_light(search, xs[c], ys[c], search.shade[to[c]] - search.shade[shades[p]]);
            shades[p] = to[c];
        }
        return true;
    }
}

// The search over a frame (search_halftone).
int search_frame(const LightImage& light, Frame f, const ShadeLights& lights, int most_passes,
                 Specks specks, ShadeImage& shades) {
    // Too large for the page's stack; the core runs on one thread.
    static Search search;
    start_search(light, f, lights, shades, search);
    int passes = 0;
    bool changed = true;
    while (changed && passes < most_passes) {
        changed = false;
        for (int y = 0; y < f.height; ++y) {
            for (int x = 0; x < f.width; ++x) {
                changed = improve_pixel(search, specks, x, y, shades) || changed;
            }
        }
        ++passes;
    }
    return passes;
}

// Pixels given a missing shade keep at least this far apart (in pixels,
// both ways), where the picture allows.
constexpr int kGivenApart = 12;

} // namespace

void shade_lights(float gamma, ShadeLights& lights) {
    LevelLights by_level;
    level_lights(gamma, by_level);
    std::reverse_copy(by_level.begin(), by_level.end(), lights.begin());
}

void grey_to_light(const GreyImage& grey, LightImage& light) {
    for (std::size_t i = 0; i < kPixelCount; ++i) {
        light[i] = srgb_to_linear(std::clamp(grey[i] / kSrgbWhite, 0.0f, 1.0f));
    }
}

void quantise(const LightImage& light, Dither dither, const ShadeLights& lights,
              ShadeImage& shades) {
    quantise(light, kPictureWidth, kPictureHeight, dither, lights, shades);
}

void quantise(const LightImage& light, int width, int height, Dither dither,
              const ShadeLights& lights, ShadeImage& shades) {
    const Frame f{width, height};
    switch (dither) {
    case Dither::kSearch:
        diffuse(light, f, kFloydSteinberg, lights, shades);
        search_frame(light, f, lights, kSearchPasses, Specks::kRefused, shades);
        return;
    case Dither::kFloydSteinberg:
        diffuse(light, f, kFloydSteinberg, lights, shades);
        return;
    case Dither::kAtkinson:
        diffuse(light, f, kAtkinson, lights, shades);
        return;
    case Dither::kOrdered:
        for (int y = 0; y < f.height; ++y) {
            for (int x = 0; x < f.width; ++x) {
                const float threshold =
                    (kBayer[y % kBayerSide][x % kBayerSide] + 0.5f) / kBayerCells;
                float towards = 0;
                const int below = shade_below(light[y * f.width + x], lights, towards);
                shades[y * f.width + x] =
                    static_cast<std::uint8_t>(towards + threshold >= 1 ? below + 1 : below);
            }
        }
        return;
    case Dither::kNone:
        for (int i = 0; i < f.width * f.height; ++i) {
            shades[i] = static_cast<std::uint8_t>(nearest_shade(light[i], lights));
        }
        return;
    }
}

int search_halftone(const LightImage& light, const ShadeLights& lights, int most_passes,
                    Specks specks, ShadeImage& shades) {
    return search_frame(light, kWholeScreen, lights, most_passes, specks, shades);
}

bool speck_at(const ShadeImage& shades, int x, int y) {
    return speck_in(shades, kWholeScreen, x, y);
}

int count_specks(const ShadeImage& shades) {
    int count = 0;
    for (int y = 0; y < kPictureHeight; ++y) {
        for (int x = 0; x < kPictureWidth; ++x) {
            count += speck_at(shades, x, y) ? 1 : 0;
        }
    }
    return count;
}

namespace {

// Shades for `n` distinct greys, darkest first, of `values` light (after
// the contrast) and `counts` pixels each: distinct and in order, among
// such the shades that move the least light, pixel by pixel.
void order_shades(int n, const float* values, const double* counts, const ShadeLights& lights,
                  int* shade_of) {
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
}

} // namespace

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
    std::array<int, kMostPlainGreys> shade_of{};
    order_shades(n, values.data(), counts.data(), lights, shade_of.data());
    for (std::size_t p = 0; p < kPixelCount; ++p) {
        const int at = static_cast<int>(
            std::find(greys.begin(), greys.begin() + n, plain_grey(picture[p])) - greys.begin());
        shades[p] = static_cast<std::uint8_t>(shade_of[at]);
    }
    return true;
}

// The share of the screen's pixels that must lie on the tones.
constexpr double kFlatToneShare = 0.5;

PlainTones drawn_tones(const LightImage& picture) {
    PlainTones tones;
    std::array<int, kMostPlainGreys> counts{};
    const auto near = [](float a, float b) { return std::fabs(a - b) <= kToneMatch; };
    for (int y = 0; y + 1 < kPictureHeight; ++y) {
        for (int x = 0; x + 1 < kPictureWidth; ++x) {
            const float l = picture[y * kPictureWidth + x];
            if (!near(picture[y * kPictureWidth + x + 1], l) ||
                !near(picture[(y + 1) * kPictureWidth + x], l)) {
                continue;
            }
            const float* first = tones.light.data();
            const float* end = first + tones.count;
            const float* found = std::find_if(first, end, [&](float t) { return near(t, l); });
            if (found == end && tones.count == kMostPlainGreys) {
                return PlainTones{};
            }
            if (found == end) {
                tones.light[tones.count++] = l;
            }
            ++counts[found - first];
        }
    }
    // Only the tones of areas, not of a few pixels (the thick parts of
    // letters), and at least two of them.
    int kept = 0;
    for (int t = 0; t < tones.count; ++t) {
        if (counts[t] >= kDrawnToneShare * kPixelCount) {
            tones.light[kept++] = tones.light[t];
        }
    }
    tones.count = kept >= 2 ? kept : 0;
    return tones;
}

bool quantise_tones(const LightImage& picture, const LightImage& light, const ShadeLights& lights,
                    const PlainTones& tones, ShadeImage& shades, PixelFlags& pinned) {
    // The tones, darkest first, each once.
    std::array<float, kMostPlainGreys> tone = tones.light;
    const int given = std::clamp(tones.count, 0, kMostPlainGreys);
    // At most seven: sorted in place by insertion (std::sort's own, past
    // sixteen elements, makes GCC warn of bounds it never reaches).
    for (int i = 1; i < given; ++i) {
        for (int j = i; j > 0 && tone[j] < tone[j - 1]; --j) {
            std::swap(tone[j], tone[j - 1]);
        }
    }
    const auto n = static_cast<int>(std::unique(tone.begin(), tone.begin() + given) - tone.begin());
    // The pixels of each, the tone's light after the contrast, and each
    // pixel's tone (-1 for none: an edge, a margin).
    std::array<float, kMostPlainGreys> values{};
    std::array<double, kMostPlainGreys> counts{};
    std::array<std::int8_t, kPixelCount> tone_of{};
    for (std::size_t p = 0; p < kPixelCount; ++p) {
        const float* nearest =
            std::lower_bound(tone.data(), tone.data() + n, picture[p] - kToneMatch);
        const bool match = nearest != tone.data() + n && *nearest <= picture[p] + kToneMatch;
        const auto at = static_cast<int>(nearest - tone.data());
        tone_of[p] = static_cast<std::int8_t>(match ? at : -1);
        if (match && counts[at]++ == 0) {
            values[at] = light[p];
        }
    }
    // Only the tones the screen shows.
    std::array<int, kMostPlainGreys> kept_of{};
    int kept = 0;
    for (int t = 0; t < n; ++t) {
        kept_of[t] = kept;
        if (counts[t] > 0) {
            values[kept] = values[t];
            counts[kept] = counts[t];
            ++kept;
        }
    }
    // A picture of few colours whose screen shows few pixels of them (a
    // texture finer than the pixels) is no picture of flat tones.
    double on_tones = 0;
    for (int t = 0; t < kept; ++t) {
        on_tones += counts[t];
    }
    if (on_tones < kFlatToneShare * kPixelCount) {
        return false;
    }
    std::array<int, kMostPlainGreys> shade_of{};
    order_shades(kept, values.data(), counts.data(), lights, shade_of.data());
    for (std::size_t p = 0; p < kPixelCount; ++p) {
        pinned[p] = tone_of[p] >= 0;
        if (pinned[p]) {
            shades[p] = static_cast<std::uint8_t>(shade_of[kept_of[tone_of[p]]]);
        }
    }
    return true;
}

namespace {

using ShadeCounts = std::array<std::size_t, kLevelCount>;

// The pixels given a missing shade so far, in the order given.
struct GivenShades {
    int x[kLevelCount];
    int y[kLevelCount];
    int count = 0;
};

// How well (x, y) suits `shade`: 2 where it lies apart from the pixels
// given before, and 1 more where the shade would be no speck there.
int given_rank(const ShadeImage& shades, const GivenShades& given, int shade, int x, int y) {
    bool apart = true;
    for (int g = 0; g < given.count && apart; ++g) {
        apart = std::abs(x - given.x[g]) >= kGivenApart || std::abs(y - given.y[g]) >= kGivenApart;
    }
    bool speck = true;
    for (int k = 0; k < kNeighbours && speck; ++k) {
        const int nx = x + kNeighbourX[k];
        const int ny = y + kNeighbourY[k];
        speck =
            !inside(kWholeScreen, nx, ny) || std::abs(shades[ny * kPictureWidth + nx] - shade) >= 2;
    }
    return (apart ? 2 : 0) + (speck ? 0 : 1);
}

// The pixel where the shade adds the least error the eye sees, among
// those whose shade others share; first among those apart from the ones
// given before, and of those, among the ones where it is no speck, where
// any such pixel is.
std::size_t pixel_for_shade(const Search& search, const ShadeImage& shades,
                            const ShadeCounts& count, const GivenShades& given, int shade) {
    std::size_t best = kPixelCount;
    std::int64_t least = 0;
    int best_rank = -1;
    for (int y = 0; y < kPictureHeight; ++y) {
        for (int x = 0; x < kPictureWidth; ++x) {
            const std::size_t p = static_cast<std::size_t>(y) * kPictureWidth + x;
            if (count[shades[p]] < 2) {
                continue;
            }
            const int rank = given_rank(shades, given, shade, x, y);
            const std::int64_t d = search.shade[shade] - search.shade[shades[p]];
            const std::int64_t added = d * d * kEyeCentre + 2 * d * search.correlation[p];
            if (rank > best_rank || (rank == best_rank && added < least)) {
                best = p;
                least = added;
                best_rank = rank;
            }
        }
    }
    return best;
}

// Gives pixel `p` the missing `shade`, and the search the light it moves.
void give_shade(Search& search, ShadeImage& shades, ShadeCounts& count, GivenShades& given,
                int shade, std::size_t p) {
    const int x = static_cast<int>(p % kPictureWidth);
    const int y = static_cast<int>(p / kPictureWidth);
    move_light(search, x, y, search.shade[shade] - search.shade[shades[p]]);
    --count[shades[p]];
    shades[p] = static_cast<std::uint8_t>(shade);
    count[shade] = 1;
    given.x[given.count] = x;
    given.y[given.count] = y;
    ++given.count;
}

} // namespace

int give_missing_shades(const LightImage& light, const ShadeLights& lights, ShadeImage& shades) {
    ShadeCounts count{};
    for (const std::uint8_t s : shades) {
        ++count[s];
    }
    static Search search; // as in search_frame
    bool started = false;
    GivenShades given;
    for (int shade = 0; shade < kLevelCount; ++shade) {
        if (count[shade] != 0) {
            continue;
        }
        if (!started) {
            start_search(light, kWholeScreen, lights, shades, search);
            started = true;
        }
        give_shade(search, shades, count, given, shade,
                   pixel_for_shade(search, shades, count, given, shade));
    }
    return given.count;
}

void shades_to_keys(const ShadeImage& shades, const LevelPalette& greys, LevelImage& keys) {
    for (std::size_t i = 0; i < kPixelCount; ++i) {
        keys[i] = greys[kTopShade - shades[i]];
    }
}

} // namespace zorvanel
