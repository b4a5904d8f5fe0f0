#include "prepare/fit.hpp"

#include <algorithm>
#include <cmath>

#include "prepare/picture_input.hpp"

namespace zorvanel {
namespace {

constexpr float kFull = 255.0f;
constexpr int kFirstTurned = 5; // EXIF orientations 5 to 8 swap width and height

// From the grid to the screen. Where the screen has at most half as many
// pixels as the grid has cells along a side, each screen pixel is the plain
// average of the cells it covers, their edges split exactly: the grid's own
// area averages carry on. Where it has more than that (a small picture, or
// a crop of a few cells), averaging one or two cells would blur fine
// detail, and Catmull and Rom's cubic interpolates the cells instead, two
// units wide on each side: a unit is one screen pixel's width in cells, or
// one cell when the picture is enlarged. At one cell a pixel it copies.
constexpr double kAverageFrom = 2; // cells per screen pixel
constexpr double kCubicReach = 2;

double catmull_rom(double x) {
    x = std::fabs(x);
    if (x < 1) {
        return (3 * x - 5) * x * x / 2 + 1;
    }
    if (x < 2) {
        return ((5 - x) * x - 8) * x / 2 + 2;
    }
    return 0;
}

// The cells one screen pixel draws on along one side of the grid, and how
// much of each; the weights add up to 1. An average weighs its first and
// last cells by the part of them it covers and every cell between alike;
// the cubic gives each of its few cells a weight of its own.
constexpr int kMostCubicTaps = 2 * static_cast<int>(kCubicReach * kAverageFrom) + 2;
struct Taps {
    int first; // the first cell, then consecutive ones
    int count;
    bool averaged;
    float between;                // an average's weight of the cells between its ends
    float weight[kMostCubicTaps]; // the cubic's weights; an average's two ends first
};

float weight_of(const Taps& t, int k) {
    if (!t.averaged) {
        return t.weight[k];
    }
    return k == 0 ? t.weight[0] : k == t.count - 1 ? t.weight[1] : t.between;
}

// The screen pixels, `count` of them, spread over the fractions `first` to
// `last` of a side of `cells` cells; read backwards when `mirrored`. The
// cubic repeats the edge cell past the picture's edge.
void spread(double first, double last, int count, int cells, bool mirrored, Taps* taps) {
    const double step = (last - first) * cells / count; // cells per screen pixel
    const bool averaged = step >= kAverageFrom;
    const double unit = std::max(step, 1.0);
    for (int i = 0; i < count; ++i) {
        double centre = (first + (last - first) * (i + 0.5) / count) * cells;
        if (mirrored) {
            centre = cells - centre;
        }
        Taps& t = taps[i];
        t.averaged = averaged;
        if (averaged) {
            const double from = std::clamp(centre - step / 2, 0.0, static_cast<double>(cells));
            const double to = std::clamp(centre + step / 2, 0.0, static_cast<double>(cells));
            t.first = std::min(static_cast<int>(from), cells - 1);
            const int end = std::clamp(static_cast<int>(std::ceil(to)) - 1, t.first, cells - 1);
            t.count = end - t.first + 1;
            const double width = to - from;
            t.between = static_cast<float>(1 / width);
            t.weight[0] = static_cast<float>((std::min(to, t.first + 1.0) - from) / width);
            t.weight[1] =
                static_cast<float>((to - std::max(from, static_cast<double>(end))) / width);
            continue;
        }
        const int from = static_cast<int>(std::floor(centre - kCubicReach * unit));
        const int to = static_cast<int>(std::ceil(centre + kCubicReach * unit)) - 1;
        t.first = std::clamp(from, 0, cells - 1);
        t.count = std::clamp(to, 0, cells - 1) - t.first + 1;
        std::fill(t.weight, t.weight + t.count, 0.0f);
        double total = 0;
        for (int j = from; j <= to; ++j) {
            const double w = catmull_rom((j + 0.5 - centre) / unit);
            t.weight[std::clamp(j, 0, cells - 1) - t.first] += static_cast<float>(w);
            total += w;
        }
        for (int k = 0; k < t.count; ++k) {
            t.weight[k] = static_cast<float>(t.weight[k] / total);
        }
    }
}

// The filtered (light x alpha, alpha) of the cells that the taps of a
// column and a row of the grid reach.
void average(const Reduction& r, const Taps& across, const Taps& down, double& light,
             double& alpha) {
    double sum_light = 0;
    double sum_alpha = 0;
    for (int k = 0; k < down.count; ++k) {
        const float* cell =
            r.cells + (static_cast<std::size_t>(down.first + k) * r.columns + across.first) * 2;
        double row_light = 0;
        double row_alpha = 0;
        for (int j = 0; j < across.count; ++j, cell += 2) {
            const double w = weight_of(across, j);
            row_light += w * cell[0];
            row_alpha += w * cell[1];
        }
        const double w = weight_of(down, k);
        sum_light += w * row_light;
        sum_alpha += w * row_alpha;
    }
    light = sum_light;
    alpha = sum_alpha;
}

} // namespace

float srgb_to_linear(float v) {
    return v <= 0.04045f ? v / 12.92f : std::pow((v + 0.055f) / 1.055f, 2.4f);
}

float linear_to_srgb(float v) {
    return v <= 0.0031308f ? v * 12.92f : 1.055f * std::pow(v, 1 / 2.4f) - 0.055f;
}

Placement place_picture(int width, int height, Fit fit) {
    Placement p;
    const double w = width;
    const double h = height;
    // Wider than the screen's 3:2, or not.
    const bool wider = w * kPictureHeight > h * kPictureWidth;
    if (fit == Fit::kCrop) {
        // The overhang is cut evenly on both sides: the place for a choice
        // of where the crop keeps the picture.
        if (wider) {
            const double kept = h * kPictureWidth / kPictureHeight / w;
            p.left = static_cast<float>((1 - kept) / 2);
            p.right = static_cast<float>(1 - (1 - kept) / 2);
        } else {
            const double kept = w * kPictureHeight / kPictureWidth / h;
            p.top = static_cast<float>((1 - kept) / 2);
            p.bottom = static_cast<float>(1 - (1 - kept) / 2);
        }
        return p;
    }
    if (wider) {
        p.height = static_cast<int>(std::lround(kPictureWidth * h / w));
        p.height = p.height < 1 ? 1 : p.height;
        p.y = (kPictureHeight - p.height) / 2;
    } else {
        p.width = static_cast<int>(std::lround(kPictureHeight * w / h));
        p.width = p.width < 1 ? 1 : p.width;
        p.x = (kPictureWidth - p.width) / 2;
    }
    return p;
}

bool fit_reduction(const Reduction& r, const FitOptions& options, GreyImage& grey) {
    if (r.cells == nullptr || r.columns < 1 || r.rows < 1 || r.width < 1 || r.height < 1) {
        return false;
    }
    const int orientation = r.orientation >= 1 && r.orientation <= 8 ? r.orientation : 1;
    // The grid is in the order the picture is stored; the screen shows it
    // upright. Orientations 5 to 8 run the screen's rows along the grid's
    // columns; 2, 3, 6 and 7 mirror the screen's left and right, 3, 4, 7
    // and 8 its top and bottom, on the grid.
    const bool turned = orientation >= kFirstTurned;
    const bool mirrored_across =
        orientation == 2 || orientation == 3 || orientation == 6 || orientation == 7;
    const bool mirrored_down =
        orientation == 3 || orientation == 4 || orientation == 7 || orientation == 8;
    const Placement p =
        place_picture(turned ? r.height : r.width, turned ? r.width : r.height, options.fit);
    Taps across[kPictureWidth];
    Taps down[kPictureHeight];
    spread(p.left, p.right, p.width, turned ? r.rows : r.columns, mirrored_across, across);
    spread(p.top, p.bottom, p.height, turned ? r.columns : r.rows, mirrored_down, down);

    const float background = std::clamp(options.background, 0.0f, kWhiteLight);
    grey.fill(kFull * linear_to_srgb(background));
    for (int y = 0; y < p.height; ++y) {
        for (int x = 0; x < p.width; ++x) {
            double light = 0;
            double alpha = 0;
            if (turned) {
                average(r, down[y], across[x], light, alpha);
            } else {
                average(r, across[x], down[y], light, alpha);
            }
            const double seen = light + (1 - std::clamp(alpha, 0.0, 1.0)) * background;
            grey[(p.y + y) * kPictureWidth + p.x + x] =
                kFull * linear_to_srgb(static_cast<float>(std::clamp(seen, 0.0, 1.0)));
        }
    }
    return true;
}

bool fit_reduction(const Reduction& reduction, Fit fit, GreyImage& grey) {
    FitOptions options;
    options.fit = fit;
    return fit_reduction(reduction, options, grey);
}

} // namespace zorvanel
