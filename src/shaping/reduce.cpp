// The reduction grid: every pixel of a picture, as a decoder hands it over,
// added to the one or two cells its column falls in and the one or two its
// row falls in, each with the exact part of the pixel that lies there.
//
// The grid gives the picture, as the screen shows it (upright), at least
// kGridFactor x 96 cells across and kGridFactor x 64 down, with cells as
// near square as whole numbers allow: whichever side a crop keeps whole,
// and a pad too, it has kGridFactor cells or more for each screen pixel.
// A decoder gives the orientation before the pixels where the file does
// (a JPEG, a WebP); a PNG may give it after them, and its grid is then
// chosen as if upright, which leaves a turned one at least 3 cells a pixel.
#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "picture/images.hpp"
#include "shaping/fit.hpp"
#include "shaping/reduction.hpp"

namespace zorvanel {
namespace {

constexpr std::int64_t kCellsAcross = std::int64_t{kGridFactor} * kPictureWidth;
constexpr std::int64_t kCellsDown = std::int64_t{kGridFactor} * kPictureHeight;
// Decoded pixels for each cell, each way, that a decoder which can scale
// is asked for: a decoder's scaled IDCT averages gamma-encoded values over
// its whole output pixel, which darkens and flattens fine light detail
// (the sun through leaves, light on water); with four pixels a cell each
// way, the cell takes nearly all of its average in light, at little more
// work, since decoding the entropy-coded data costs the same at any scale.
constexpr std::int64_t kDecodedPerCell = 4;
// But the smallest scale, 1/8, where the decoder takes only each block's
// mean, is taken wherever it gives this many: a picture that large (48 MP)
// decodes and reduces several times quicker so, with detail to spare.
constexpr std::int64_t kDecodedPerCellAtAnEighth = 2;

struct GridSize {
    int columns;
    int rows;
};

// The grid a picture of `width` x `height`, stored in `orientation`, asks
// for, before it is held to the picture's own pixels: cells for each
// picture pixel, cells / pixels, the larger of the two that the screen's
// sides ask for.
GridSize wanted_grid(int width, int height, int orientation) {
    const bool turned = orientation >= kFirstTurned;
    const std::int64_t across = turned ? height : width;
    const std::int64_t down = turned ? width : height;
    const bool by_across = kCellsAcross * down >= kCellsDown * across;
    const std::int64_t cells = by_across ? kCellsAcross : kCellsDown;
    const std::int64_t pixels = by_across ? across : down;
    const auto side_cells = [cells, pixels](std::int64_t side) {
        return static_cast<int>(
            std::min<std::int64_t>(kMaxGridSide, (side * cells + pixels - 1) / pixels));
    };
    return {side_cells(width), side_cells(height)};
}

// Where the row or column `index` of `pixels` falls on a side of `cells`
// cells (no more cells than pixels, so a pixel meets one cell or two): its
// first cell, and the part of the pixel inside that cell, exactly.
void place_line(std::int64_t index, std::int64_t pixels, std::int64_t cells, int& cell,
                float& share) {
    const std::int64_t first = index * cells / pixels;
    // In units of 1 / cells of a pixel: from the pixel's start to the
    // cell's end.
    const std::int64_t inside = std::min(cells, (first + 1) * pixels - index * cells);
    cell = static_cast<int>(first);
    share = static_cast<float>(static_cast<double>(inside) / static_cast<double>(cells));
}

constexpr int bytes_of(PixelLayout layout) {
    switch (layout) {
    case PixelLayout::kGrey:
        return 1;
    case PixelLayout::kGreyAlpha:
        return 2;
    case PixelLayout::kRgb:
        return 3;
    case PixelLayout::kRgba:
    case PixelLayout::kBgra:
    case PixelLayout::kCmykInverted:
        return 4;
    }
    return 1;
}

constexpr bool has_alpha(PixelLayout layout) {
    return layout == PixelLayout::kGreyAlpha || layout == PixelLayout::kRgba ||
           layout == PixelLayout::kBgra;
}

// An ink and the black, both stored as 255 for none, as the 8-bit value
// of the colour they leave.
inline int under_ink(int ink, int black) {
    return (ink * black + 127) / 255;
}

// The light of each 8-bit value: for grey, and for red, green and blue,
// each weighted by its share of the luminance (one table look-up and one
// add for each, with the same products a multiplication would give).
struct Lights {
    const float* grey;
    const float* red;
    const float* green;
    const float* blue;
};

// The pixel's linear-light luminance.
template <PixelLayout L> inline float pixel_light(const std::uint8_t* px, const Lights& lights) {
    if constexpr (L == PixelLayout::kGrey || L == PixelLayout::kGreyAlpha) {
        return lights.grey[px[0]];
    } else if constexpr (L == PixelLayout::kRgb || L == PixelLayout::kRgba) {
        return lights.red[px[0]] + lights.green[px[1]] + lights.blue[px[2]];
    } else if constexpr (L == PixelLayout::kBgra) {
        return lights.red[px[2]] + lights.green[px[1]] + lights.blue[px[0]];
    } else {
        return lights.red[under_ink(px[0], px[3])] + lights.green[under_ink(px[1], px[3])] +
               lights.blue[under_ink(px[2], px[3])];
    }
}

// The pixel's alpha, 0 to 1; 1 where it has none.
template <PixelLayout L> inline float alpha_of(const std::uint8_t* px) {
    if constexpr (has_alpha(L)) {
        return px[bytes_of(L) - 1] * (1 / kSrgbWhite);
    } else {
        return 1;
    }
}

// The one or two rows of cells that a picture row adds to, and the weight
// for each: the part of the row in it over a cell's area in pixels, so that
// the cells hold averages. No `second` when the row lies in one row of
// cells.
struct RowTarget {
    float* first;
    float* second;
    float first_weight;
    float second_weight;
    int columns;
};

// Adds the sums of a row's pixels (or parts of pixels) in one cell.
inline void add_to_cell(const RowTarget& t, int cell, float light, float alpha) {
    float* a = t.first + 2 * cell;
    a[0] += light * t.first_weight;
    a[1] += alpha * t.first_weight;
    if (t.second != nullptr) {
        float* b = t.second + 2 * cell;
        b[0] += light * t.second_weight;
        b[1] += alpha * t.second_weight;
    }
}

// Spaced pixels of one row (an interlaced pass), summed cell by cell in
// registers: columns arrive in increasing order, so a cell's pixels come
// together, and only the last of them can spill into the next cell.
template <PixelLayout L>
void reduce_spaced(const Reduction& r, const Lights& lights, const RowTarget& t, int x, int step,
                   int count, const std::uint8_t* px) {
    constexpr int kBytes = bytes_of(L);
    const std::uint16_t* const cell_of = r.column_cell;
    const float* const share_of = r.column_share;
    int cell = cell_of[x];
    float light = 0;
    float alpha = 0;
    float spilt_light = 0;
    float spilt_alpha = 0;
    const auto add_cell = [&] {
        add_to_cell(t, cell, light, alpha);
        if (cell + 1 < t.columns) {
            add_to_cell(t, cell + 1, spilt_light, spilt_alpha);
        }
    };
    for (int i = 0; i < count; ++i, x += step, px += kBytes) {
        const int c = cell_of[x];
        if (c != cell) {
            add_cell();
            cell = c;
            light = 0;
            alpha = 0;
        }
        const float share = share_of[x];
        const float a = alpha_of<L>(px);
        const float covered =
            has_alpha(L) ? pixel_light<L>(px, lights) * a : pixel_light<L>(px, lights);
        const float covered_in = covered * share;
        const float a_in = a * share;
        light += covered_in;
        alpha += a_in;
        // Only a cell's last pixel spills; any before it spill nothing.
        spilt_light = covered - covered_in;
        spilt_alpha = a - a_in;
    }
    add_cell();
}

// Consecutive pixels of one row, as most decoders give them: cell by cell,
// the whole pixels of a cell summed in a tight loop, then the one that it
// may share with the next cell, whose part there starts the next cell's
// sums. Where each cell's pixels end is stepped along in whole numbers:
// cell c's pixels are those from c x width / columns, rounded up, to
// (c + 1) x width / columns, rounded up.
template <PixelLayout L>
void reduce_run(const Reduction& r, const Lights& lights, const RowTarget& t, int x, int count,
                const std::uint8_t* px) {
    constexpr int kBytes = bytes_of(L);
    const std::int64_t width = r.width;
    const std::int64_t columns = r.columns;
    const std::int64_t whole_step = width / columns;
    const std::int64_t part_step = width % columns;
    const int end = x + count;
    int cell = r.column_cell[x];
    // The first pixel of the next cell, and how far (in 1 / columns of a
    // pixel) the cell's edge lies before it: 0 when no pixel is shared.
    std::int64_t next = ((cell + 1) * width + columns - 1) / columns;
    std::int64_t short_of = next * columns - (cell + 1) * width;
    float carried_light = 0; // the part of a shared pixel in this cell
    float carried_alpha = 0;
    while (x < end) {
        const int stop = static_cast<int>(std::min<std::int64_t>(next, end));
        const int whole_end = short_of > 0 && next <= end ? stop - 1 : stop;
        // Two sums, so that each add need not wait for the one before.
        float light[2] = {carried_light, 0};
        float alpha[2] = {carried_alpha, 0};
        const int first = x;
        for (; x + 1 < whole_end; x += 2, px += 2 * kBytes) {
            if constexpr (has_alpha(L)) {
                const float a0 = alpha_of<L>(px);
                const float a1 = alpha_of<L>(px + kBytes);
                light[0] += pixel_light<L>(px, lights) * a0;
                light[1] += pixel_light<L>(px + kBytes, lights) * a1;
                alpha[0] += a0;
                alpha[1] += a1;
            } else {
                light[0] += pixel_light<L>(px, lights);
                light[1] += pixel_light<L>(px + kBytes, lights);
            }
        }
        if (x < whole_end) {
            const float a = alpha_of<L>(px);
            light[1] += has_alpha(L) ? pixel_light<L>(px, lights) * a : pixel_light<L>(px, lights);
            alpha[1] += a;
            ++x;
            px += kBytes;
        }
        if constexpr (!has_alpha(L)) {
            alpha[1] = static_cast<float>(x - first); // each pixel whole, and opaque
        }
        carried_light = 0;
        carried_alpha = 0;
        if (x < stop) { // the pixel shared with the next cell
            const float share = r.column_share[x];
            const float a = alpha_of<L>(px);
            const float covered =
                has_alpha(L) ? pixel_light<L>(px, lights) * a : pixel_light<L>(px, lights);
            light[1] += covered * share;
            alpha[1] += a * share;
            carried_light = covered - covered * share;
            carried_alpha = a - a * share;
            ++x;
            px += kBytes;
        }
        add_to_cell(t, cell, light[0] + light[1], alpha[0] + alpha[1]);
        ++cell;
        next += whole_step;
        short_of -= part_step;
        if (short_of < 0) {
            short_of += columns;
            ++next;
        }
    }
    if ((carried_light != 0 || carried_alpha != 0) && cell < t.columns) {
        add_to_cell(t, cell, carried_light, carried_alpha);
    }
}

template <PixelLayout L>
void reduce_row(const Reduction& r, const Lights& lights, const RowTarget& t, int x, int step,
                int count, const std::uint8_t* px) {
    if (step == 1) {
        reduce_run<L>(r, lights, t, x, count, px);
    } else {
        reduce_spaced<L>(r, lights, t, x, step, count, px);
    }
}

// One pixel's colour for the count: its samples packed, and every fully
// transparent pixel the same.
template <PixelLayout L> std::uint32_t colour_key(const std::uint8_t* px) {
    constexpr int kBytes = bytes_of(L);
    if constexpr (has_alpha(L)) {
        if (px[kBytes - 1] == 0) {
            return 0;
        }
    }
    std::uint32_t key = 0;
    for (int b = 0; b < kBytes; ++b) {
        key = key << 8 | px[b];
    }
    return kBytes == 4 ? key : key | (std::uint32_t{1} << 31); // apart from the transparent
}

template <PixelLayout L> void count_colours(Reduction& r, int count, const std::uint8_t* px) {
    for (int i = 0; i < count && r.colours <= kMostCountedColours; ++i, px += bytes_of(L)) {
        const std::uint32_t key = colour_key<L>(px);
        // Fibonacci hashing into the slots, then the next free one.
        std::uint32_t slot = (key * 2654435769u) >> (32 - 13);
        static_assert(kColourSlots == 1 << 13, "the hash gives 13 bits");
        while (r.colour_held[slot] && r.colour_keys[slot] != key) {
            slot = (slot + 1) % kColourSlots;
        }
        if (!r.colour_held[slot]) {
            r.colour_held[slot] = true;
            r.colour_keys[slot] = key;
            ++r.colours;
        }
    }
}

// The picture's first distinct colours, with their light and alpha, until
// it shows more than kMostTones.
template <PixelLayout L>
void count_tones(Reduction& r, const Lights& lights, int count, const std::uint8_t* px) {
    std::uint32_t last = r.tones > 0 ? r.tone_keys[0] : 0;
    for (int i = 0; i < count && r.tones <= kMostTones; ++i, px += bytes_of(L)) {
        const std::uint32_t key = colour_key<L>(px);
        if (r.tones > 0 && key == last) {
            continue;
        }
        last = key;
        if (std::find(r.tone_keys, r.tone_keys + r.tones, key) != r.tone_keys + r.tones) {
            continue;
        }
        if (r.tones < kMostTones) {
            r.tone_keys[r.tones] = key;
            r.tone_light[r.tones] = pixel_light<L>(px, lights);
            r.tone_alpha[r.tones] = alpha_of<L>(px);
        }
        ++r.tones;
    }
}

// A pixel's 8-bit red, green and blue, and its alpha.
template <PixelLayout L>
void colour_of(const std::uint8_t* px, int& red, int& green, int& blue, int& alpha) {
    alpha = has_alpha(L) ? px[bytes_of(L) - 1] : 255;
    if constexpr (L == PixelLayout::kGrey || L == PixelLayout::kGreyAlpha) {
        red = green = blue = px[0];
    } else if constexpr (L == PixelLayout::kRgb || L == PixelLayout::kRgba) {
        red = px[0];
        green = px[1];
        blue = px[2];
    } else if constexpr (L == PixelLayout::kBgra) {
        red = px[2];
        green = px[1];
        blue = px[0];
    } else {
        red = under_ink(px[0], px[3]);
        green = under_ink(px[1], px[3]);
        blue = under_ink(px[2], px[3]);
    }
}

// Skin, by the rule of Kovac, Peer and Solina for daylight: red above 95,
// green above 40, blue above 20, the three spread by more than 15, red
// more than 15 above green and above blue; and within the chroma box of
// Chai and Ngan (Cr 133 to 173, Cb 77 to 127, in 10000ths here), which
// leaves out the orange and red of suits, flags and sunsets that the first
// rule lets in.
bool skin(int red, int green, int blue) {
    const int most = std::max({red, green, blue});
    const int least = std::min({red, green, blue});
    const int cr = 5000 * red - 4187 * green - 813 * blue;
    const int cb = -1687 * red - 3313 * green + 5000 * blue;
    return red > 95 && green > 40 && blue > 20 && most - least > 15 && red - green > 15 &&
           red > blue && cr >= 50000 && cr <= 450000 && cb >= -510000 && cb <= -10000;
}

// The sampled pixels of a row into the tint map, row `y` in grid row `row`.
template <PixelLayout L>
void sample_tints(Reduction& r, int y, int row, int x, int step, int count,
                  const std::uint8_t* px) {
    if (r.tints == nullptr || y % r.tint_step_y != 0) {
        return;
    }
    float* line =
        r.tints + static_cast<std::size_t>(row / kTintFactor) * r.tint_columns * kTintValues;
    for (int i = 0; i < count; ++i, x += step, px += bytes_of(L)) {
        if (x % r.tint_step_x != 0) {
            continue;
        }
        int red = 0;
        int green = 0;
        int blue = 0;
        int alpha = 0;
        colour_of<L>(px, red, green, blue, alpha);
        const float a = alpha * (1 / kSrgbWhite);
        const int most = std::max({red, green, blue});
        const int least = std::min({red, green, blue});
        float* tint = line + static_cast<std::size_t>(r.column_cell[x] / kTintFactor) * kTintValues;
        tint[0] += skin(red, green, blue) ? a : 0;
        tint[1] += most > 0 ? a * static_cast<float>(most - least) / static_cast<float>(most) : 0;
        tint[2] += a;
    }
}

// A row's pixels into the grid, their colours into the count while it
// lasts, and a sample of them into the tint map.
template <PixelLayout L>
void take_row(Reduction& r, const Lights& lights, const RowTarget& t, int y, int row, int x,
              int step, int count, const std::uint8_t* px) {
    if (r.colours != kNotCounted && r.colours <= kMostCountedColours) {
        count_colours<L>(r, count, px);
    }
    if (r.tones <= kMostTones) {
        count_tones<L>(r, lights, count, px);
    }
    sample_tints<L>(r, y, row, x, step, count, px);
    reduce_row<L>(r, lights, t, x, step, count, px);
}

} // namespace

bool begin_reduction(Reduction& r, int width, int height, int orientation) {
    r.cells = nullptr;
    r.tints = nullptr;
    r.width = width;
    r.height = height;
    r.orientation = orientation;
    r.grid_orientation = orientation;
    r.columns = 0;
    r.rows = 0;
    if (width < 1 || height < 1 || width > kMaxLongSide || height > kMaxLongSide) {
        return false;
    }
    const GridSize grid = wanted_grid(width, height, orientation);
    const int columns = std::min(grid.columns, width);
    const int rows = std::min(grid.rows, height);
    r.cells = static_cast<float*>(std::calloc(
        static_cast<std::size_t>(rows) * static_cast<std::size_t>(columns) * 2, sizeof(float)));
    if (r.cells == nullptr) {
        return false;
    }
    r.tint_columns = (columns + kTintFactor - 1) / kTintFactor;
    r.tint_rows = (rows + kTintFactor - 1) / kTintFactor;
    r.tints = static_cast<float*>(std::calloc(
        static_cast<std::size_t>(r.tint_rows) * r.tint_columns * kTintValues, sizeof(float)));
    if (r.tints == nullptr) {
        std::free(r.cells);
        r.cells = nullptr;
        return false;
    }
    // About one sample for each 2 x 2 cells: a few for each tint cell.
    r.tint_step_x = std::max(1, 2 * width / columns);
    r.tint_step_y = std::max(1, 2 * height / rows);
    r.columns = columns;
    r.rows = rows;
    r.colours = std::max(width, height) <= kPictureWidth ? 0 : kNotCounted;
    std::fill(r.colour_held, r.colour_held + kColourSlots, false);
    r.tones = 0;
    for (int x = 0; x < width; ++x) {
        int cell = 0;
        place_line(x, width, columns, cell, r.column_share[x]);
        r.column_cell[x] = static_cast<std::uint16_t>(cell);
    }
    for (int v = 0; v < 256; ++v) {
        r.linear[v] = srgb_to_linear(static_cast<float>(v) / kSrgbWhite);
    }
    return true;
}

void reduce_pixels(Reduction& r, int y, int x0, int step, int count, const std::uint8_t* pixels,
                   PixelLayout layout) {
    if (r.cells == nullptr || y < 0 || y >= r.height || x0 < 0 || x0 >= r.width || step < 1 ||
        count < 1 || pixels == nullptr) {
        return;
    }
    count = std::min(count, (r.width - 1 - x0) / step + 1);
    int row = 0;
    float share = 0;
    place_line(y, r.height, r.rows, row, share);
    const double per_area =
        static_cast<double>(r.columns) * r.rows / (static_cast<double>(r.width) * r.height);
    RowTarget t;
    t.columns = r.columns;
    t.first = r.cells + static_cast<std::size_t>(row) * r.columns * 2;
    t.first_weight = static_cast<float>(share * per_area);
    const bool spills = share < 1 && row + 1 < r.rows;
    t.second = spills ? t.first + static_cast<std::size_t>(r.columns) * 2 : nullptr;
    t.second_weight = spills ? static_cast<float>((1 - static_cast<double>(share)) * per_area) : 0;
    // Weighted for this call: 768 products, against three for each pixel.
    float weighted[3][256];
    Lights lights{r.linear, weighted[0], weighted[1], weighted[2]};
    if (layout != PixelLayout::kGrey && layout != PixelLayout::kGreyAlpha) {
        for (int v = 0; v < 256; ++v) {
            weighted[0][v] = kRedWeight * r.linear[v];
            weighted[1][v] = kGreenWeight * r.linear[v];
            weighted[2][v] = kBlueWeight * r.linear[v];
        }
    }
    switch (layout) {
    case PixelLayout::kGrey:
        return take_row<PixelLayout::kGrey>(r, lights, t, y, row, x0, step, count, pixels);
    case PixelLayout::kGreyAlpha:
        return take_row<PixelLayout::kGreyAlpha>(r, lights, t, y, row, x0, step, count, pixels);
    case PixelLayout::kRgb:
        return take_row<PixelLayout::kRgb>(r, lights, t, y, row, x0, step, count, pixels);
    case PixelLayout::kRgba:
        return take_row<PixelLayout::kRgba>(r, lights, t, y, row, x0, step, count, pixels);
    case PixelLayout::kBgra:
        return take_row<PixelLayout::kBgra>(r, lights, t, y, row, x0, step, count, pixels);
    case PixelLayout::kCmykInverted:
        return take_row<PixelLayout::kCmykInverted>(r, lights, t, y, row, x0, step, count, pixels);
    }
}

void end_reduction(Reduction& r) {
    std::free(r.cells);
    r.cells = nullptr;
    std::free(r.tints);
    r.tints = nullptr;
    r.columns = 0;
    r.rows = 0;
}

int jpeg_scale_eighths(int width, int height, int orientation) {
    if (width < 1 || height < 1) {
        return kEighths;
    }
    const GridSize grid = wanted_grid(width, height, orientation);
    for (int n = 1; n < kEighths; ++n) {
        // The decoder's own rounding of a scaled side: up.
        const std::int64_t scaled_width = (std::int64_t{width} * n + kEighths - 1) / kEighths;
        const std::int64_t scaled_height = (std::int64_t{height} * n + kEighths - 1) / kEighths;
        const std::int64_t per_cell = n == 1 ? kDecodedPerCellAtAnEighth : kDecodedPerCell;
        if (scaled_width >= per_cell * grid.columns && scaled_height >= per_cell * grid.rows) {
            return n;
        }
    }
    return kEighths;
}

} // namespace zorvanel
