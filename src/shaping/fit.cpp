#include "shaping/fit.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "picture/shades.hpp"
#include "shaping/reduction.hpp"

namespace zorvanel {
namespace {

// From the grid to the screen. Where the screen has at most half as many
// pixels as the grid has cells along a side (every crop or pad of a picture
// larger than the grid asks for), each screen pixel is drawn from the cells
// around its centre by Lanczos's windowed sinc of three lobes, a lobe one
// screen pixel's width in cells: it keeps the detail a pixel can show,
// which a plain average of the cells a pixel covers blurs, and passes
// little of what the pixels cannot show. Where the screen has more pixels
// than that but no more than the grid has cells (a crop of a few cells),
// Catmull and Rom's cubic interpolates the cells instead, two units wide on
// each side, a unit one screen pixel's width in cells; at one cell a pixel
// it copies. Where the picture is enlarged (a small picture), Mitchell and
// Netravali's cubic (B = C = 1/3) does, its unit one cell: it blurs a
// little where the sharper cubic rings around each enlarged cell. Past the
// grid's edges all three see the edge cell repeated (a mirrored grid would
// double the sinc's ringing along the edge). All of it in plain
// arithmetic, so that every build weighs the cells alike.
constexpr double kSincFrom = 2; // cells per screen pixel
constexpr double kLanczosLobes = 3;
constexpr double kCubicReach = 2;
constexpr double kPi = 3.14159265358979323846;
// No ringing where the picture is drawn. A pixel whose filter reaches cells
// that are nearly all flat, on one side or the other of an edge
// (kDrawnShare of them or more within kFlatLight, the grid's rounding, of
// their least light or their most), lies in a drawing: its filtered light
// is held to the range of the cells under the filter's main lobe (one
// screen pixel's width each way of its centre), as video scalers keep
// from ringing. A flat area beside an edge stays flat, and the edge keeps
// the sinc's steepness, which a plain average of the cells blurs. A thin
// line keeps at least its share of light, and up to a quarter more
// darkness (or light) than its share: the rings that would lighten its
// sides are held back. A photograph's cells, and most of a drawing's that
// lossy compression has blurred, are hardly ever so flat: they keep the
// filter's own sharpening.
constexpr double kFlatLight = 1.0 / 4096;
constexpr double kDrawnShare = 3.0 / 4;

double mitchell(double x) {
    x = std::fabs(x);
    if (x < 1) {
        return ((7 * x - 12) * x * x + 16.0 / 3) / 6;
    }
    if (x < 2) {
        return (((-7.0 / 3 * x + 12) * x - 20) * x + 32.0 / 3) / 6;
    }
    return 0;
}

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

// sin(pi x) for x >= 0, by its Taylor series on a quarter turn (within
// 1e-11), not by the library's sine, whose last bits may differ between
// builds.
double sin_pi(double x) {
    const double turns = std::floor(x);
    double f = x - turns;
    f = f > 0.5 ? 1 - f : f;
    const double t = kPi * f;
    const double t2 = t * t;
    double sum = 1;
    for (int k = 17; k >= 3; k -= 2) {
        sum = 1 - sum * t2 / (k * (k - 1));
    }
    const double value = t * sum;
    return static_cast<std::int64_t>(turns) % 2 == 0 ? value : -value;
}

double lanczos(double x) {
    x = std::fabs(x);
    if (x >= kLanczosLobes) {
        return 0;
    }
    if (x < 1e-9) {
        return 1;
    }
    return sin_pi(x) * sin_pi(x / kLanczosLobes) * kLanczosLobes / (kPi * kPi * x * x);
}

// The cells one screen pixel draws on along one side of the grid, from
// `first` on, and the weight of each; the weights add up to 1.
struct Taps {
    int first;
    int count;
    const float* weight;
};

// The most taps a pixel needs when a screen pixel spans `step` cells.
int most_taps(double step) {
    const double reach =
        step >= kSincFrom ? kLanczosLobes * step : kCubicReach * std::max(step, 1.0);
    return 2 * static_cast<int>(std::ceil(reach)) + 2;
}

// The cells per screen pixel of `count` pixels spread over the fractions
// `first` to `last` of a side of `cells` cells.
double step_of(double first, double last, int count, int cells) {
    return (last - first) * cells / count;
}

// The screen pixels, `count` of them, spread over the fractions `first` to
// `last` of a side of `cells` cells; read backwards when `mirrored`: the
// filter's taps of each to `taps`, and to `boxes` the cells it covers,
// each weighed by how much of it the pixel covers (none for an enlarged
// picture, whose cubic hardly ripples), and to `lobes` the cells within one
// screen pixel's width of its centre, unweighed. Their weights go to
// `weights`, 2 x most_taps(step) of them for each pixel.
void spread(double first, double last, int count, int cells, bool mirrored, Taps* taps, Taps* boxes,
            Taps* lobes, float* weights) {
    const double step = step_of(first, last, count, cells);
    const bool sinc = step >= kSincFrom;
    const bool enlarged = step < 1;
    const double unit = std::max(step, 1.0);
    const double reach = sinc ? kLanczosLobes : kCubicReach;
    const int stride = most_taps(step);
    for (int i = 0; i < count; ++i) {
        double centre = (first + (last - first) * (i + 0.5) / count) * cells;
        if (mirrored) {
            centre = cells - centre;
        }
        Taps& t = taps[i];
        float* weight = weights + static_cast<std::size_t>(i) * stride * 2;
        const double around = reach * unit;
        const int from = static_cast<int>(std::floor(centre - around));
        const int to = static_cast<int>(std::ceil(centre + around)) - 1;
        const auto cell_of = [cells](int j) { return std::clamp(j, 0, cells - 1); };
        t.first = cell_of(from);
        t.count = cell_of(to) - t.first + 1;
        t.weight = weight;
        std::fill(weight, weight + t.count, 0.0f);
        double total = 0;
        for (int j = from; j <= to; ++j) {
            const double x = (j + 0.5 - centre) / unit;
            const double w = sinc ? lanczos(x) : enlarged ? mitchell(x) : catmull_rom(x);
            weight[cell_of(j) - t.first] += static_cast<float>(w);
            total += w;
        }
        for (int k = 0; k < t.count; ++k) {
            weight[k] = static_cast<float>(weight[k] / total);
        }
        Taps& lobe = lobes[i];
        lobe.first = cell_of(static_cast<int>(std::floor(centre - unit)));
        lobe.count = cell_of(static_cast<int>(std::ceil(centre + unit)) - 1) - lobe.first + 1;
        lobe.weight = nullptr;
        Taps& box = boxes[i];
        float* covered = weight + stride;
        const double low = centre - unit / 2;
        const double high = centre + unit / 2;
        box.first = cell_of(static_cast<int>(std::floor(low)));
        box.count = enlarged ? 0 : cell_of(static_cast<int>(std::ceil(high)) - 1) - box.first + 1;
        box.weight = covered;
        std::fill(covered, covered + box.count, 0.0f);
        for (int j = static_cast<int>(std::floor(low)); !enlarged && j < high; ++j) {
            const double share = (std::min<double>(j + 1, high) - std::max<double>(j, low)) / unit;
            covered[cell_of(j) - box.first] += static_cast<float>(share);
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
            const double w = across.weight[j];
            row_light += w * cell[0];
            row_alpha += w * cell[1];
        }
        const double w = down.weight[k];
        sum_light += w * row_light;
        sum_alpha += w * row_alpha;
    }
    light = sum_light;
    alpha = sum_alpha;
}

// The `least` and `most` light of the cells that the taps of a column and a
// row reach, seen over `background`.
void seen_range(const Reduction& r, const Taps& across, const Taps& down, float background,
                double& least, double& most) {
    least = kWhiteLight;
    most = kBlackLight;
    for (int k = 0; k < down.count; ++k) {
        const float* cell =
            r.cells + (static_cast<std::size_t>(down.first + k) * r.columns + across.first) * 2;
        for (int j = 0; j < across.count; ++j, cell += 2) {
            const double seen = cell[0] + (1 - static_cast<double>(cell[1])) * background;
            least = std::min(least, seen);
            most = std::max(most, seen);
        }
    }
}

// Whether the cells that the taps of a column and a row reach, seen over
// `background`, are nearly all flat on either side of an edge: a drawing's;
// their `least` and `most` light.
bool drawn(const Reduction& r, const Taps& across, const Taps& down, float background,
           double& least, double& most) {
    const auto for_each_seen = [&](auto visit) {
        for (int k = 0; k < down.count; ++k) {
            const float* cell =
                r.cells + (static_cast<std::size_t>(down.first + k) * r.columns + across.first) * 2;
            for (int j = 0; j < across.count; ++j, cell += 2) {
                visit(cell[0] + (1 - static_cast<double>(cell[1])) * background);
            }
        }
    };
    seen_range(r, across, down, background, least, most);
    int flat_cells = 0;
    for_each_seen([&](double seen) {
        flat_cells += seen - least <= kFlatLight || most - seen <= kFlatLight;
    });
    return flat_cells >= kDrawnShare * across.count * down.count;
}

// How the grid, in the order the picture is stored, shows upright.
// Orientations 5 to 8 run the screen's rows along the grid's columns; 2, 3,
// 6 and 7 mirror the screen's left and right, 3, 4, 7 and 8 its top and
// bottom, on the grid.
struct Upright {
    bool turned;
    bool mirrored_across;
    bool mirrored_down;
    int width; // the picture's sides as the screen shows it
    int height;
};

Upright upright_of(const Reduction& r) {
    const int o = r.orientation >= 1 && r.orientation <= 8 ? r.orientation : 1;
    Upright u{};
    u.turned = o >= kFirstTurned;
    u.mirrored_across = o == 2 || o == 3 || o == 6 || o == 7;
    u.mirrored_down = o == 3 || o == 4 || o == 7 || o == 8;
    u.width = u.turned ? r.height : r.width;
    u.height = u.turned ? r.width : r.height;
    return u;
}

// The auto gravity's interest in a line of the picture: its share of the
// detail, and of the skin-coloured and of the saturated pixels, these
// weighted so; and the most it gives up for a window at the far end from
// the middle (across) or at the bottom (down). Chosen on portraits: the
// skin keeps the face over a detailed collar or helmet below it.
constexpr double kSkinWeight = 4;
constexpr double kSaturationWeight = 0.5;
constexpr double kMiddleBias = 0.1;
constexpr double kTopBias = 0.3;

// Windows whose detail differs by less than this share are equal.
constexpr double kSameDetail = 1e-6;

// The middle grey that decides the auto background: half of white's sRGB
// value.
constexpr float kMiddleGrey = 0.5f;
// The auto fit's pad: for a picture of at least kClearShare of its area
// transparent (logos and icons: 0.26 to 0.92 in Debian's; photos none), or
// with kPlainShare of its edge's cells within kPlainEdge sRGB values of
// white or black, or of any one value for a drawing (matplotlib's logo on
// white: 0.96; photos and wallpapers at most 0.85, drawn ones 0.32).
constexpr double kClearShare = 0.01;
constexpr int kPlainEdge = 2;
constexpr double kPlainShare = 0.9;
constexpr int kSrgbLevels = 256;
// An edge cell this opaque or more is ground the auto background carries on.
constexpr float kOpaqueAlpha = 0.99f;

// The options with the auto fit and background chosen for the picture.
FitOptions chosen(const Reduction& r, const FitOptions& options) {
    FitOptions c = options;
    c.fit = chosen_fit(r, options.fit);
    c.background = chosen_background(r, options.background);
    return c;
}

// The offset that a gravity other than kAuto gives the crop of a picture
// wider or taller than the screen. False for kAuto.
bool gravity_offset(Gravity gravity, bool wider, bool taller, float& offset) {
    switch (gravity) {
    case Gravity::kCentre:
        offset = kCentred;
        return true;
    case Gravity::kLeft:
        offset = wider ? 0 : kCentred;
        return true;
    case Gravity::kRight:
        offset = wider ? 1 : kCentred;
        return true;
    case Gravity::kTop:
        offset = taller ? 0 : kCentred;
        return true;
    case Gravity::kBottom:
        offset = taller ? 1 : kCentred;
        return true;
    case Gravity::kAuto:
        break;
    }
    return false;
}

// Adds to `detail` the detail of each line of cells across the side that
// overhangs (along the columns or the rows of the grid), on the
// background: the differences between blocks of cells about one screen
// pixel wide, so that what the screen shows counts (a face, a coat against
// the sky), and a texture finer than its pixels (grass, gravel), which
// averages away on it, does not.
void add_line_detail(const Reduction& r, const Upright& u, bool along_columns, float background,
                     float* detail) {
    const int across = u.turned ? r.rows : r.columns;
    const int down = u.turned ? r.columns : r.rows;
    const int block = std::max(1, std::min(across / kPictureWidth, down / kPictureHeight));
    const int block_columns = (r.columns + block - 1) / block;
    float above[kMaxGridSide];
    float here[kMaxGridSide];
    for (int top = 0; top < r.rows; top += block) {
        const int bottom = std::min(top + block, r.rows);
        std::fill(here, here + block_columns, 0.0f);
        for (int row = top; row < bottom; ++row) {
            const float* cell = r.cells + static_cast<std::size_t>(row) * r.columns * 2;
            for (int column = 0; column < r.columns; ++column, cell += 2) {
                const float seen =
                    std::clamp(cell[0] + (1 - std::clamp(cell[1], 0.0f, 1.0f)) * background,
                               kBlackLight, kWhiteLight);
                here[column / block] += kSrgbWhite * linear_to_srgb(seen);
            }
        }
        for (int b = 0; b < block_columns; ++b) {
            const int left = b * block;
            const int right = std::min(left + block, r.columns);
            here[b] /= static_cast<float>((bottom - top) * (right - left));
            float energy = 0;
            if (b > 0) {
                energy += std::fabs(here[b] - here[b - 1]);
            }
            if (top > 0) {
                energy += std::fabs(here[b] - above[b]);
            }
            // Spread over the block's lines along the side that overhangs.
            const int first = along_columns ? left : top;
            const int last = along_columns ? right : bottom;
            for (int line = first; line < last; ++line) {
                detail[line] += energy / static_cast<float>(last - first);
            }
        }
        std::copy(here, here + block_columns, above);
    }
}

// Turns the detail of each of the `n` lines into the line's interest: its
// share of the picture's detail, of its skin and of its saturation, from
// the tint map (each tint line spread over its grid lines).
void weigh_in_tints(const Reduction& r, bool along_columns, int n, float* detail) {
    double skin[kMaxGridSide] = {};
    double saturation[kMaxGridSide] = {};
    for (int t = 0; r.tints != nullptr && t < r.tint_rows * r.tint_columns; ++t) {
        const float* tint = r.tints + static_cast<std::size_t>(t) * kTintValues;
        const int line = along_columns ? t % r.tint_columns : t / r.tint_columns;
        for (int k = 0; k < kTintFactor && line * kTintFactor + k < n; ++k) {
            skin[line * kTintFactor + k] += tint[0];
            saturation[line * kTintFactor + k] += tint[1];
        }
    }
    double detail_sum = 0;
    double skin_sum = 0;
    double saturation_sum = 0;
    for (int i = 0; i < n; ++i) {
        detail_sum += detail[i];
        skin_sum += skin[i];
        saturation_sum += saturation[i];
    }
    for (int i = 0; i < n; ++i) {
        double interest = detail_sum > 0 ? detail[i] / detail_sum : 0;
        interest += skin_sum > 0 ? kSkinWeight * skin[i] / skin_sum : 0;
        interest += saturation_sum > 0 ? kSaturationWeight * saturation[i] / saturation_sum : 0;
        detail[i] = static_cast<float>(interest);
    }
}

// The offset of the window of `kept` lines, out of the `n` lines of the
// side that overhangs (in the upright picture's order), of most interest,
// leaning towards the middle across (`wider`) or the top down; the one
// nearest the middle among equals.
float best_window(const float* interest, int n, double kept, bool wider) {
    // Sums of interest up to each line, and over a window of `kept` lines
    // from `from` (both in lines, fractions split within a line).
    double before[kMaxGridSide + 1];
    before[0] = 0;
    for (int i = 0; i < n; ++i) {
        before[i + 1] = before[i] + interest[i];
    }
    const auto up_to = [&](double at) {
        const int whole = std::clamp(static_cast<int>(at), 0, n);
        return whole >= n ? before[n] : before[whole] + (at - whole) * interest[whole];
    };
    const double room = n - kept;
    if (room <= 0) {
        return kCentred;
    }
    double best_offset = kCentred;
    double best = -1;
    const int steps = static_cast<int>(std::ceil(room));
    for (int step = 0; step <= steps; ++step) {
        const double from = std::min(static_cast<double>(step), room);
        const double offset = from / room;
        // Towards the middle across, towards the top down, where faces are.
        const double bias =
            wider ? 1 - kMiddleBias * std::fabs(offset - kCentred) * 2 : 1 - kTopBias * offset;
        const double sum = (up_to(from + kept) - up_to(from)) * bias;
        const bool more = sum > best * (1 + kSameDetail) + kSameDetail;
        const bool same = !more && sum >= best * (1 - kSameDetail) - kSameDetail;
        if (more || (same && std::fabs(offset - kCentred) < std::fabs(best_offset - kCentred))) {
            best = sum;
            best_offset = offset;
        }
    }
    return static_cast<float>(best_offset);
}

// The share of the picture's area that is transparent: 1 less its cells'
// mean alpha.
double clear_share(const Reduction& r) {
    double alpha = 0;
    const std::size_t cells = static_cast<std::size_t>(r.columns) * r.rows;
    for (std::size_t i = 0; r.cells != nullptr && i < cells; ++i) {
        alpha += std::clamp(r.cells[2 * i + 1], 0.0f, 1.0f);
    }
    return cells > 0 ? 1 - alpha / static_cast<double>(cells) : 0;
}

// The ground along the grid's four edges: the share of its cells whose
// sRGB value, seen on white, lies within kPlainEdge of one value (of white
// or of black, unless `any_ground`: of any), the most such, and the
// commonest value among them. Near 1
// for a logo or a drawing on a plain ground, however it reaches an edge
// here and there. With `opaque`, transparent cells (alpha under
// kOpaqueAlpha) count as no ground.
struct EdgeGround {
    double share = 0;
    int value = 0; // sRGB, 0 to 255
};
EdgeGround edge_ground(const Reduction& r, bool any_ground, bool opaque) {
    EdgeGround ground;
    if (r.cells == nullptr || r.columns < 1 || r.rows < 1) {
        return ground;
    }
    int count[kSrgbLevels] = {};
    int cells = 0;
    const auto look = [&](int column, int row) {
        const float* cell = r.cells + (static_cast<std::size_t>(row) * r.columns + column) * 2;
        const float alpha = std::clamp(cell[1], 0.0f, 1.0f);
        ++cells;
        if (opaque && alpha < kOpaqueAlpha) {
            return;
        }
        const float seen = std::clamp(cell[0] + 1 - alpha, kBlackLight, kWhiteLight);
        ++count[static_cast<int>(std::lround(kSrgbWhite * linear_to_srgb(seen)))];
    };
    for (int column = 0; column < r.columns; ++column) {
        look(column, 0);
        look(column, r.rows - 1);
    }
    for (int row = 1; row + 1 < r.rows; ++row) {
        look(0, row);
        look(r.columns - 1, row);
    }
    int most = 0;
    for (int value = 0; value < kSrgbLevels; ++value) {
        if (!any_ground && value != 0 && value != kSrgbLevels - 1) {
            continue;
        }
        int near = 0;
        for (int v = std::max(0, value - kPlainEdge);
             v <= std::min(kSrgbLevels - 1, value + kPlainEdge); ++v) {
            near += count[v];
        }
        if (near > most) {
            most = near;
            ground.value = value;
        }
    }
    // The ground itself: the commonest value near it.
    const int around = ground.value;
    for (int v = std::max(0, around - kPlainEdge);
         v <= std::min(kSrgbLevels - 1, around + kPlainEdge); ++v) {
        if (count[v] > count[ground.value]) {
            ground.value = v;
        }
    }
    ground.share = static_cast<double>(most) / cells;
    return ground;
}

} // namespace

Fit chosen_fit(const Reduction& r, Fit fit) {
    if (fit != Fit::kAuto) {
        return fit;
    }
    const Upright u = upright_of(r);
    const bool fits = u.width <= kPictureWidth && u.height <= kPictureHeight;
    const bool few = r.colours != kNotCounted &&
                     std::int64_t{r.colours} * 4 <= std::int64_t{u.width} * u.height * 3;
    if (fits && few) {
        return Fit::kPixels;
    }
    return clear_share(r) >= kClearShare || edge_ground(r, r.drawing, false).share >= kPlainShare
               ? Fit::kPad
               : Fit::kCrop;
}

float chosen_background(const Reduction& r, float background) {
    if (background != kAutoBackground) {
        return std::clamp(background, kBlackLight, kWhiteLight);
    }
    // A picture on a plain, opaque ground: the ground carried on.
    const EdgeGround ground = edge_ground(r, r.drawing, true);
    if (ground.share >= kPlainShare) {
        return srgb_to_linear(static_cast<float>(ground.value) / kSrgbWhite);
    }
    double light = 0;
    double alpha = 0;
    const std::size_t cells = static_cast<std::size_t>(r.columns) * r.rows;
    for (std::size_t i = 0; r.cells != nullptr && i < cells; ++i) {
        light += r.cells[2 * i];
        alpha += r.cells[2 * i + 1];
    }
    if (alpha <= 0) {
        return kWhiteLight;
    }
    const auto seen = static_cast<float>(std::clamp(light / alpha, 0.0, 1.0));
    return linear_to_srgb(seen) > kMiddleGrey ? kBlackLight : kWhiteLight;
}

Blocks pixel_blocks(const Reduction& r, const FitOptions& options) {
    Blocks b;
    if (r.cells == nullptr || chosen_fit(r, options.fit) != Fit::kPixels) {
        return b;
    }
    const Upright u = upright_of(r);
    bool enlarged = false;
    const int k = pixel_factor(u.width, u.height, enlarged);
    if (!enlarged || k < 2) {
        return b;
    }
    const Placement p = place_picture(u.width, u.height, Fit::kPixels);
    b.x = p.x;
    b.y = p.y;
    b.columns = u.width;
    b.rows = u.height;
    b.side = k;
    return b;
}

int pixel_factor(int width, int height, bool& enlarged) {
    enlarged = width <= kPictureWidth && height <= kPictureHeight;
    if (enlarged) {
        return std::max(
            1, std::min(kPictureWidth / std::max(width, 1), kPictureHeight / std::max(height, 1)));
    }
    return std::max((width + kPictureWidth - 1) / kPictureWidth,
                    (height + kPictureHeight - 1) / kPictureHeight);
}

Placement place_picture(int width, int height, Fit fit, float offset) {
    Placement p;
    const double w = width;
    const double h = height;
    if (fit == Fit::kPixels) {
        bool enlarged = false;
        const int k = pixel_factor(width, height, enlarged);
        p.width = enlarged ? width * k : (width + k - 1) / k;
        p.height = enlarged ? height * k : (height + k - 1) / k;
        p.x = (kPictureWidth - p.width) / 2;
        p.y = (kPictureHeight - p.height) / 2;
        return p;
    }
    // Wider than the screen's 3:2, or not.
    const bool wider = w * kPictureHeight > h * kPictureWidth;
    if (fit == Fit::kCrop) {
        const double at = std::clamp(static_cast<double>(offset), 0.0, 1.0);
        if (wider) {
            const double kept = h * kPictureWidth / kPictureHeight / w;
            p.left = static_cast<float>((1 - kept) * at);
            p.right = static_cast<float>((1 - kept) * at + kept);
        } else {
            const double kept = w * kPictureHeight / kPictureWidth / h;
            p.top = static_cast<float>((1 - kept) * at);
            p.bottom = static_cast<float>((1 - kept) * at + kept);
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

float crop_offset(const Reduction& r, const FitOptions& given) {
    const FitOptions options = chosen(r, given);
    const Upright u = upright_of(r);
    if (options.fit != Fit::kCrop || r.cells == nullptr) {
        return kCentred;
    }
    const double w = u.width;
    const double h = u.height;
    const bool wider = w * kPictureHeight > h * kPictureWidth;
    const bool taller = w * kPictureHeight < h * kPictureWidth;
    if (float offset = kCentred; gravity_offset(options.gravity, wider, taller, offset)) {
        return offset;
    }
    if (!wider && !taller) {
        return kCentred;
    }
    const bool along_columns = wider != u.turned;
    const int n = along_columns ? r.columns : r.rows;
    static_assert(kMaxGridSide <= 4096, "the lines below fit on the stack");
    float interest[kMaxGridSide] = {};
    add_line_detail(r, u, along_columns, std::clamp(options.background, kBlackLight, kWhiteLight),
                    interest);
    weigh_in_tints(r, along_columns, n, interest);
    if (wider ? u.mirrored_across : u.mirrored_down) {
        std::reverse(interest, interest + n);
    }
    const double kept =
        (wider ? h * kPictureWidth / kPictureHeight / w : w * kPictureHeight / kPictureWidth / h) *
        n;
    return best_window(interest, n, kept, wider);
}

namespace {

// Pixel (x, y) of the picture placed at `p`: its light, over the
// background where it is not opaque.
void put_seen(const Placement& p, float background, int x, int y, double light, double alpha,
              GreyImage& grey) {
    const double seen = light + (1 - alpha) * background;
    grey[(p.y + y) * kPictureWidth + p.x + x] =
        kSrgbWhite * linear_to_srgb(static_cast<float>(std::clamp(seen, 0.0, 1.0)));
}

// One picture pixel for each screen pixel: the one it enlarges, or the
// middle one of the block it stands for; its cell in the grid.
void fit_pixels(const Reduction& r, const Upright& u, const Placement& p, float background,
                GreyImage& grey) {
    bool enlarged = false;
    const int k = pixel_factor(u.width, u.height, enlarged);
    const auto source = [&](int at, int side) {
        const int pixel = enlarged ? at / k : std::min(side - 1, at * k + k / 2);
        return (pixel + 0.5) / side;
    };
    for (int y = 0; y < p.height; ++y) {
        for (int x = 0; x < p.width; ++x) {
            double across = source(x, u.width);
            double down = source(y, u.height);
            across = u.mirrored_across ? 1 - across : across;
            down = u.mirrored_down ? 1 - down : down;
            const double column_at = u.turned ? down : across;
            const double row_at = u.turned ? across : down;
            const int column = std::min(r.columns - 1, static_cast<int>(column_at * r.columns));
            const int row = std::min(r.rows - 1, static_cast<int>(row_at * r.rows));
            const float* cell = r.cells + (static_cast<std::size_t>(row) * r.columns + column) * 2;
            put_seen(p, background, x, y, cell[0], cell[1], grey);
        }
    }
}

// A screen pixel's light, seen over the background (a drawn pixel's, the
// plain average of the cells it covers: its share of each tone), and
// whether it is drawn: then the least and the most light of the flat areas
// around it.
struct DrawnPixel {
    float seen;
    float least;
    float most;
    bool drawn;
};

// Text that reads: where most of the screen is drawn, in two tones far
// apart over the whole screen (kInkContrast of light or more) that nearly
// every drawn pixel's flat areas take (kTwoTonedShare of them, within
// kSameTone of light), and many of its pixels lie between them, partly
// covered by the minority tone, the ink (thin strokes: kStrokeShare of the screen or more) on paper
// that is bare in places (kPaperShare of the screen or more), every pixel takes the ink's share as
// 1 - (1 - share)^kStemDarkening, so that a stroke narrower than a pixel keeps its contrast with
// the paper instead of fading to a light grey in the average of light. A lone line, or the edges of
// a few shapes, keep their light.
constexpr double kInkContrast = 0.5;
constexpr double kStrokeShare = 1.0 / 6;
constexpr double kPaperShare = 1.0 / 4;
constexpr double kSameTone = 1.0 / 64;
constexpr double kTwoTonedShare = 15.0 / 16;
constexpr double kStemDarkening = 4;
constexpr double kPartly = 0.02; // of a pixel: more than none, less than all

void darken_stems(const Placement& p, float background, const DrawnPixel* pixels, GreyImage& grey) {
    const int count = p.width * p.height;
    int drawn_pixels = 0;
    double least = kWhiteLight;
    double most = kBlackLight;
    for (int i = 0; i < count; ++i) {
        if (pixels[i].drawn) {
            ++drawn_pixels;
            least = std::min<double>(least, pixels[i].least);
            most = std::max<double>(most, pixels[i].most);
        }
    }
    if (2 * drawn_pixels < count || most - least < kInkContrast) {
        return;
    }
    // A drawing of more tones than paper and ink (a picture in flat colours)
    // is left as it is.
    const auto either_tone = [&](double light) {
        return std::fabs(light - least) <= kSameTone || std::fabs(light - most) <= kSameTone;
    };
    int two_toned = 0;
    for (int i = 0; i < count; ++i) {
        two_toned += pixels[i].drawn && either_tone(pixels[i].least) && either_tone(pixels[i].most);
    }
    if (two_toned < kTwoTonedShare * drawn_pixels) {
        return;
    }
    // The share of each pixel the darker tone covers.
    const auto dark_share = [&](int i) {
        return std::clamp((most - pixels[i].seen) / (most - least), 0.0, 1.0);
    };
    int partly = 0;
    int dark_pixels = 0;
    int light_pixels = 0;
    double dark = 0;
    for (int i = 0; i < count; ++i) {
        const double share = dark_share(i);
        dark += share;
        partly += share > kPartly && share < 1 - kPartly;
        dark_pixels += share >= 1 - kPartly;
        light_pixels += share <= kPartly;
    }
    const bool light_ink = 2 * dark > count;
    if (partly < kStrokeShare * count ||
        (light_ink ? dark_pixels : light_pixels) < kPaperShare * count) {
        return;
    }
    for (int i = 0; i < count; ++i) {
        const double ink = light_ink ? 1 - dark_share(i) : dark_share(i);
        const double darkened = 1 - std::pow(1 - ink, kStemDarkening);
        const double share = light_ink ? 1 - darkened : darkened;
        put_seen(p, background, i % p.width, i / p.width, most - share * (most - least), 1, grey);
    }
}

// Each screen pixel from the grid's cells under it, weighed by the filter
// across and down, and into `by_area` (when given) their plain average;
// false where the weights find no memory.
bool fit_filtered(const Reduction& r, const Upright& u, const Placement& p, float background,
                  GreyImage& grey, GreyImage* by_area) {
    const int columns = u.turned ? r.rows : r.columns;
    const int rows = u.turned ? r.columns : r.rows;
    const int across_taps = most_taps(step_of(p.left, p.right, p.width, columns));
    const int down_taps = most_taps(step_of(p.top, p.bottom, p.height, rows));
    auto* weights = static_cast<float*>(std::malloc(
        (static_cast<std::size_t>(p.width) * across_taps + std::size_t{1} * p.height * down_taps) *
        2 * sizeof(float)));
    if (weights == nullptr) {
        return false;
    }
    Taps across[kPictureWidth];
    Taps down[kPictureHeight];
    Taps across_boxes[kPictureWidth];
    Taps down_boxes[kPictureHeight];
    Taps across_lobes[kPictureWidth];
    Taps down_lobes[kPictureHeight];
    spread(p.left, p.right, p.width, columns, u.mirrored_across, across, across_boxes, across_lobes,
           weights);
    spread(p.top, p.bottom, p.height, rows, u.mirrored_down, down, down_boxes, down_lobes,
           weights + static_cast<std::size_t>(p.width) * across_taps * 2);
    auto* pixels = static_cast<DrawnPixel*>(
        std::malloc(static_cast<std::size_t>(p.width) * p.height * sizeof(DrawnPixel)));
    if (pixels == nullptr) {
        std::free(weights);
        return false;
    }
    for (int y = 0; y < p.height; ++y) {
        for (int x = 0; x < p.width; ++x) {
            double light = 0;
            double alpha = 0;
            double least = 0;
            double most = 0;
            const Taps& columns_taps = u.turned ? down[y] : across[x];
            const Taps& rows_taps = u.turned ? across[x] : down[y];
            const Taps& columns_box = u.turned ? down_boxes[y] : across_boxes[x];
            const Taps& rows_box = u.turned ? across_boxes[x] : down_boxes[y];
            DrawnPixel& d = pixels[y * p.width + x];
            const bool covered = columns_box.count > 0 && rows_box.count > 0;
            d.drawn = covered && drawn(r, columns_taps, rows_taps, background, least, most);
            // The plain average of the cells the pixel covers: the share of
            // each tone in a drawn pixel, which the stems' darkening reads.
            double area_light = 0;
            double area_alpha = 0;
            if (by_area != nullptr || d.drawn) {
                average(r, covered ? columns_box : columns_taps, covered ? rows_box : rows_taps,
                        area_light, area_alpha);
            }
            if (by_area != nullptr) {
                put_seen(p, background, x, y, area_light, area_alpha, *by_area);
            }
            average(r, columns_taps, rows_taps, light, alpha);
            if (d.drawn) {
                double low = 0;
                double high = 0;
                seen_range(r, u.turned ? down_lobes[y] : across_lobes[x],
                           u.turned ? across_lobes[x] : down_lobes[y], background, low, high);
                alpha = std::clamp(alpha, 0.0, 1.0);
                light = std::clamp(light + (1 - alpha) * background, low, high) -
                        (1 - alpha) * background;
                d.seen = static_cast<float>(area_light + (1 - area_alpha) * background);
            } else {
                d.seen = static_cast<float>(light + (1 - alpha) * background);
            }
            d.least = static_cast<float>(least);
            d.most = static_cast<float>(most);
            put_seen(p, background, x, y, light, alpha, grey);
        }
    }
    darken_stems(p, background, pixels, grey);
    std::free(pixels);
    std::free(weights);
    return true;
}

} // namespace

Placement fit_placement(const Reduction& r, const FitOptions& given) {
    const FitOptions options = chosen(r, given);
    const Upright u = upright_of(r);
    return place_picture(u.width, u.height, options.fit, crop_offset(r, options));
}

bool fit_reduction(const Reduction& r, const FitOptions& given, GreyImage& grey,
                   GreyImage* by_area) {
    if (r.cells == nullptr || r.columns < 1 || r.rows < 1 || r.width < 1 || r.height < 1) {
        return false;
    }
    const FitOptions options = chosen(r, given);
    const Upright u = upright_of(r);
    const Placement p = fit_placement(r, given);
    grey.fill(kSrgbWhite * linear_to_srgb(options.background));
    if (by_area != nullptr) {
        *by_area = grey;
    }
    if (options.fit != Fit::kPixels) {
        return fit_filtered(r, u, p, options.background, grey, by_area);
    }
    fit_pixels(r, u, p, options.background, grey);
    if (by_area != nullptr) {
        *by_area = grey;
    }
    return true;
}

bool fit_reduction(const Reduction& reduction, Fit fit, GreyImage& grey) {
    FitOptions options;
    options.fit = fit;
    options.background = kWhiteLight;
    return fit_reduction(reduction, options, grey);
}

} // namespace zorvanel
