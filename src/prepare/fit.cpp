#include "prepare/fit.hpp"

#include <algorithm>
#include <cmath>

#include "picture/shades.hpp"
#include "prepare/picture_input.hpp"

namespace zorvanel {
namespace {

constexpr float kFull = 255.0f;
constexpr int kFirstTurned = 5; // EXIF orientations 5 to 8 swap width and height

// A screen pixel's extent along one side of the grid, in cells: from
// `from` to `to`, with fractions at both ends.
struct Span {
    double from;
    double to;
};

// The screen pixels `count` of them, spread over the fractions `first` to
// `last` of a side of `cells` cells; read backwards when `mirrored`.
void spread(double first, double last, int count, int cells, bool mirrored, Span* spans) {
    for (int i = 0; i < count; ++i) {
        double from = first + (last - first) * i / count;
        double to = first + (last - first) * (i + 1) / count;
        if (mirrored) {
            const double f = 1 - to;
            to = 1 - from;
            from = f;
        }
        spans[i] = {std::clamp(from, 0.0, 1.0) * cells, std::clamp(to, 0.0, 1.0) * cells};
    }
}

// The average of (light x alpha, alpha) over the cells that the two spans
// cover, each cell weighted by the part of it inside.
void average(const Reduction& r, const Span& across, const Span& down, double& light,
             double& alpha) {
    double sum_light = 0;
    double sum_alpha = 0;
    const int last_row = std::min(r.rows, static_cast<int>(std::ceil(down.to)));
    const int last_column = std::min(r.columns, static_cast<int>(std::ceil(across.to)));
    const int first_column = static_cast<int>(across.from);
    for (int row = static_cast<int>(down.from); row < last_row; ++row) {
        const double height =
            std::min(down.to, row + 1.0) - std::max(down.from, static_cast<double>(row));
        const float* cell =
            r.cells + (static_cast<std::size_t>(row) * r.columns + first_column) * 2;
        double row_light = 0;
        double row_alpha = 0;
        for (int column = first_column; column < last_column; ++column, cell += 2) {
            const double width = std::min(across.to, column + 1.0) -
                                 std::max(across.from, static_cast<double>(column));
            row_light += width * cell[0];
            row_alpha += width * cell[1];
        }
        sum_light += height * row_light;
        sum_alpha += height * row_alpha;
    }
    const double area = (across.to - across.from) * (down.to - down.from);
    light = area > 0 ? sum_light / area : 0;
    alpha = area > 0 ? sum_alpha / area : 0;
}

} // namespace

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
    Span across[kPictureWidth];
    Span down[kPictureHeight];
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
