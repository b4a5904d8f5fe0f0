// The reduction grid and the fit from it: pictures generated here, handed
// over row by row in the orders decoders use, and the screen's greys.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <gtest/gtest.h>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "picture_files.hpp"
#include "reading/picture_input.hpp"
#include "shaping/fit.hpp"

namespace zorvanel {
namespace {

using test::Picture;

// The sRGB value (0 to 255) of a linear light, written out here so that
// the expected greys do not come from the code under test.
double srgb_of(double light) {
    const double v = light <= 0.0031308 ? light * 12.92 : 1.055 * std::pow(light, 1 / 2.4) - 0.055;
    return 255 * v;
}

// The linear light of an sRGB value (0 to 255), written out likewise.
double srgb_light(double srgb) {
    const double v = srgb / 255;
    return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}

struct EndReduction {
    void operator()(Reduction* r) const {
        end_reduction(*r);
        delete r;
    }
};
using HeldReduction = std::unique_ptr<Reduction, EndReduction>;

enum class Order {
    kTopDown,
    kBottomUp,
    kAdam7,    // the seven passes of an interlaced PNG, each row's pixels spaced
    kInPieces, // each row in pieces of uneven lengths, the last piece first
};

PixelLayout layout_for(int channels) {
    switch (channels) {
    case 1:
        return PixelLayout::kGrey;
    case 2:
        return PixelLayout::kGreyAlpha;
    case 3:
        return PixelLayout::kRgb;
    default:
        return PixelLayout::kRgba;
    }
}

// The picture reduced, its rows handed over in `order`.
HeldReduction reduce(const Picture& p, Order order = Order::kTopDown, int orientation = 1,
                     PixelLayout layout = PixelLayout::kGrey, bool layout_given = false) {
    HeldReduction r(new Reduction);
    EXPECT_TRUE(begin_reduction(*r, p.width, p.height, orientation));
    if (!layout_given) {
        layout = layout_for(p.channels);
    }
    const std::size_t row_bytes = static_cast<std::size_t>(p.width) * p.channels;
    const auto row = [&](int y) { return p.pixels.data() + y * row_bytes; };
    switch (order) {
    case Order::kTopDown:
        for (int y = 0; y < p.height; ++y) {
            reduce_pixels(*r, y, 0, 1, p.width, row(y), layout);
        }
        break;
    case Order::kBottomUp:
        for (int y = p.height - 1; y >= 0; --y) {
            reduce_pixels(*r, y, 0, 1, p.width, row(y), layout);
        }
        break;
    case Order::kAdam7: {
        struct Pass {
            int x0, y0, dx, dy;
        };
        const Pass passes[] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                               {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
        std::vector<std::uint8_t> spaced;
        for (const Pass& pass : passes) {
            for (int y = pass.y0; y < p.height; y += pass.dy) {
                spaced.clear();
                int count = 0;
                for (int x = pass.x0; x < p.width; x += pass.dx, ++count) {
                    spaced.insert(spaced.end(), row(y) + x * p.channels,
                                  row(y) + (x + 1) * p.channels);
                }
                if (count > 0) {
                    reduce_pixels(*r, y, pass.x0, pass.dx, count, spaced.data(), layout);
                }
            }
        }
        break;
    }
    case Order::kInPieces:
        for (int y = 0; y < p.height; ++y) {
            const int lengths[] = {1, 2, 5, 13, 3, 8, 34};
            std::vector<std::pair<int, int>> pieces;
            for (int x = 0, i = y; x < p.width; ++i) {
                const int n = std::min(lengths[i % 7], p.width - x);
                pieces.emplace_back(x, n);
                x += n;
            }
            for (auto piece = pieces.rbegin(); piece != pieces.rend(); ++piece) {
                reduce_pixels(*r, y, piece->first, 1, piece->second,
                              row(y) + piece->first * p.channels, layout);
            }
        }
        break;
    }
    return r;
}

// The picture fitted on white, a crop keeping the middle: the tests here
// are of the grid and the filter, which placed() places so.
GreyImage fitted(const Reduction& r, Fit fit) {
    FitOptions options;
    options.fit = fit;
    options.background = kWhiteLight;
    options.gravity = Gravity::kCentre;
    GreyImage grey;
    EXPECT_TRUE(fit_reduction(r, options, grey));
    return grey;
}

GreyImage fitted(const Picture& p, Fit fit, Order order = Order::kTopDown, int orientation = 1) {
    return fitted(*reduce(p, order, orientation), fit);
}

Picture filled(int width, int height, const std::vector<std::uint8_t>& pixel) {
    Picture p{width, height, static_cast<int>(pixel.size()), {}};
    p.pixels.resize(static_cast<std::size_t>(width) * height * pixel.size());
    for (std::size_t i = 0; i < p.pixels.size(); ++i) {
        p.pixels[i] = pixel[i % pixel.size()];
    }
    return p;
}

// Noise, so that no two neighbours agree: any pixel counted twice, missed
// or put in the wrong cell shows.
Picture noise(int width, int height, int channels, std::uint32_t seed = 1) {
    Picture p{width, height, channels,
              std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height * channels)};
    for (std::uint8_t& v : p.pixels) {
        seed = seed * 1664525u + 1013904223u;
        v = static_cast<std::uint8_t>(seed >> 24);
    }
    return p;
}

std::uint8_t* pixel_at(Picture& p, int x, int y) {
    return &p.pixels[(static_cast<std::size_t>(y) * p.width + x) * p.channels];
}

// The placed rectangle of a fit.
Placement placed(int width, int height, Fit fit) {
    return place_picture(width, height, fit);
}

bool inside(const Placement& p, int x, int y) {
    return x >= p.x && x < p.x + p.width && y >= p.y && y < p.y + p.height;
}

struct FlatCase {
    int width;
    int height;
};

class FlatPicture : public ::testing::TestWithParam<FlatCase> {};

// A picture of one grey gives that grey on every screen pixel it covers,
// whatever its size: the cells' shares and the fit's edges add up to whole
// pixels exactly.
TEST_P(FlatPicture, GivesItsGrey) {
    const FlatCase& c = GetParam();
    for (const std::uint8_t value : {0, 1, 128, 254}) {
        for (const Fit fit : {Fit::kCrop, Fit::kPad}) {
            for (const int channels : {1, 3}) {
                const GreyImage grey = fitted(
                    filled(c.width, c.height, std::vector<std::uint8_t>(channels, value)), fit);
                const Placement p = placed(c.width, c.height, fit);
                for (int i = 0; i < static_cast<int>(kPixelCount); ++i) {
                    const int x = i % kPictureWidth;
                    const int y = i / kPictureWidth;
                    ASSERT_NEAR(grey[i], inside(p, x, y) ? value : 255, 0.02)
                        << c.width << " x " << c.height << ", grey " << int{value} << ", "
                        << (fit == Fit::kCrop ? "crop" : "pad") << ", " << channels
                        << " channels, at " << x << "," << y;
                }
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, FlatPicture,
                         ::testing::Values(FlatCase{96, 64}, FlatCase{97, 65}, FlatCase{1000, 667},
                                           FlatCase{1001, 1999}, FlatCase{1, 1}, FlatCase{3, 2},
                                           FlatCase{16384, 8}, FlatCase{7, 16384},
                                           FlatCase{3100, 3100}));

TEST(Reduction, HoldsTheGridWithinItsBounds) {
    struct Case {
        int width;
        int height;
        int orientation;
        int columns;
        int rows;
    };
    // At least 4 x 96 cells across the picture as shown and 4 x 64 down,
    // the cells square, held to the picture's pixels and to 4096; turned
    // (orientations 5 to 8), the stored rows run across the screen.
    const Case cases[] = {
        {6000, 4000, 1, 384, 256}, {4000, 6000, 1, 384, 576}, {4000, 3000, 1, 384, 288},
        {4000, 3000, 6, 512, 384}, {4000, 3000, 8, 512, 384}, {3000, 4000, 5, 288, 384},
        {384, 384, 1, 384, 384},   {1000, 100, 1, 1000, 100}, {16384, 1000, 1, 4096, 256},
        {16384, 8, 1, 4096, 8},    {1, 1, 1, 1, 1},           {97, 65, 1, 97, 65}};
    for (const Case& c : cases) {
        HeldReduction r(new Reduction);
        ASSERT_TRUE(begin_reduction(*r, c.width, c.height, c.orientation));
        EXPECT_EQ(r->orientation, c.orientation);
        EXPECT_EQ(r->columns, c.columns) << c.width << " x " << c.height;
        EXPECT_EQ(r->rows, c.rows) << c.width << " x " << c.height;
    }
    HeldReduction r(new Reduction);
    EXPECT_FALSE(begin_reduction(*r, 0, 10, 1));
    EXPECT_FALSE(begin_reduction(*r, kMaxLongSide + 1, 10, 1));
    GreyImage grey;
    EXPECT_FALSE(fit_reduction(*r, Fit::kCrop, grey)) << "no grid, no fit";
}

// A decoder's mistake costs nothing but the pixels outside the picture:
// rows outside it, pixels past its right edge and a step of 0 are left out.
TEST(Reduction, LeavesOutWhatLiesOutsideThePicture) {
    const Picture p = noise(50, 40, 1);
    const HeldReduction expected = reduce(p);
    HeldReduction r(new Reduction);
    ASSERT_TRUE(begin_reduction(*r, p.width, p.height, 1));
    std::vector<std::uint8_t> longer(2 * p.width, 0);
    for (int y = 0; y < p.height; ++y) {
        std::copy_n(p.pixels.data() + y * p.width, p.width, longer.data());
        reduce_pixels(*r, y, 0, 1, 2 * p.width, longer.data(), PixelLayout::kGrey);
    }
    reduce_pixels(*r, -1, 0, 1, p.width, longer.data(), PixelLayout::kGrey);
    reduce_pixels(*r, p.height, 0, 1, p.width, longer.data(), PixelLayout::kGrey);
    reduce_pixels(*r, 0, p.width, 1, 1, longer.data(), PixelLayout::kGrey);
    reduce_pixels(*r, 0, -1, 1, 1, longer.data(), PixelLayout::kGrey);
    reduce_pixels(*r, 0, 0, 0, p.width, longer.data(), PixelLayout::kGrey);
    const std::size_t n = static_cast<std::size_t>(r->columns) * r->rows * 2;
    for (std::size_t i = 0; i < n; ++i) {
        ASSERT_EQ(r->cells[i], expected->cells[i]) << "value " << i;
    }
}

// Each pixel's light and alpha, for every layout a decoder hands over.
TEST(Reduction, TakesLuminanceAndAlphaInEveryLayout) {
    struct Case {
        PixelLayout layout;
        std::vector<std::uint8_t> pixel;
        double light; // what the screen shows, on white
    };
    const Case cases[] = {
        {PixelLayout::kGrey, {100}, srgb_light(100)},
        {PixelLayout::kGreyAlpha, {100, 255}, srgb_light(100)},
        {PixelLayout::kGreyAlpha, {0, 0}, 1},
        {PixelLayout::kGreyAlpha, {0, 51}, 0.8},
        {PixelLayout::kRgb, {255, 0, 0}, 0.2126},
        {PixelLayout::kRgb, {0, 255, 0}, 0.7152},
        {PixelLayout::kRgb, {0, 0, 255}, 0.0722},
        {PixelLayout::kRgb, {40, 40, 40}, srgb_light(40)},
        {PixelLayout::kRgba, {0, 0, 255, 255}, 0.0722},
        {PixelLayout::kRgba, {0, 0, 0, 128}, 1 - 128 / 255.0},
        {PixelLayout::kRgba, {255, 0, 0, 102}, 0.2126 * 0.4 + 0.6},
        {PixelLayout::kBgra, {255, 0, 0, 255}, 0.0722}, // blue first
        {PixelLayout::kBgra, {0, 0, 255, 255}, 0.2126},
        {PixelLayout::kBgra, {0, 0, 0, 0}, 1},
        // Inverted CMYK: 255 is no ink.
        {PixelLayout::kCmykInverted, {255, 255, 255, 255}, 1},
        {PixelLayout::kCmykInverted, {255, 255, 255, 0}, 0},
        {PixelLayout::kCmykInverted, {0, 255, 255, 255}, 0.7152 + 0.0722}, // cyan takes red
        {PixelLayout::kCmykInverted, {255, 0, 255, 255}, 0.2126 + 0.0722},
        {PixelLayout::kCmykInverted, {255, 255, 0, 255}, 0.2126 + 0.7152},
        {PixelLayout::kCmykInverted, {255, 255, 255, 100}, srgb_light(100)},
        {PixelLayout::kCmykInverted,
         {51, 255, 255, 255},
         0.2126 * srgb_light(51) + 0.7152 + 0.0722},
    };
    for (const Case& c : cases) {
        const Picture p = filled(1600, 1000, c.pixel); // cells of 2.6 pixels
        const GreyImage grey = fitted(*reduce(p, Order::kTopDown, 1, c.layout, true), Fit::kCrop);
        for (const float g : grey) {
            ASSERT_NEAR(g, srgb_of(c.light), 0.05)
                << "layout " << static_cast<int>(c.layout) << ", first byte " << int{c.pixel[0]};
        }
    }
}

// Inverted CMYK's black: each ink's colour times the black's share, to the
// nearest 8-bit value, then its light, for every cell.
TEST(Reduction, TheBlackOfInvertedCmykDarkensEveryInk) {
    struct Case {
        std::uint8_t cmyk[4]; // 255 is no ink
        std::uint8_t rgb[3];  // the colour it leaves
    };
    const Case cases[] = {
        {{255, 255, 255, 255}, {255, 255, 255}}, {{255, 255, 255, 0}, {0, 0, 0}},
        {{255, 255, 255, 100}, {100, 100, 100}}, {{200, 100, 50, 255}, {200, 100, 50}},
        {{200, 100, 50, 128}, {100, 50, 25}},    {{201, 30, 255, 200}, {158, 24, 200}},
        {{255, 0, 90, 17}, {17, 0, 6}},          {{10, 20, 30, 0}, {0, 0, 0}},
    };
    Picture p{static_cast<int>(std::size(cases)), 1, 4, {}};
    for (const Case& c : cases) {
        p.pixels.insert(p.pixels.end(), c.cmyk, c.cmyk + 4);
    }
    const HeldReduction r = reduce(p, Order::kTopDown, 1, PixelLayout::kCmykInverted, true);
    ASSERT_EQ(r->columns, p.width);
    for (int i = 0; i < p.width; ++i) {
        const std::uint8_t* rgb = cases[i].rgb;
        const double light =
            0.2126 * srgb_light(rgb[0]) + 0.7152 * srgb_light(rgb[1]) + 0.0722 * srgb_light(rgb[2]);
        EXPECT_NEAR(r->cells[2 * i], light, 1e-5) << "case " << i;
        EXPECT_NEAR(r->cells[2 * i + 1], 1, 1e-6) << "case " << i;
    }
}

// The eye averages light: black and white pixels in turn look like half
// the light, sRGB 187.5, not 128 (away from the edges, past which the
// filter sees the edge cell repeated, not the pattern).
TEST(Reduction, AveragesInLight) {
    for (const FlatCase& size : {FlatCase{192, 128}, FlatCase{960, 640}, FlatCase{1000, 1500}}) {
        const int width = size.width;
        const int height = size.height;
        Picture p{width, height, 1, {}};
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                p.pixels.push_back((x + y) % 2 == 0 ? 0 : 255);
            }
        }
        const GreyImage grey = fitted(p, Fit::kCrop);
        constexpr int kEdge = 3; // screen pixels the filter reaches
        double sum = 0;
        for (int y = 0; y < kPictureHeight; ++y) {
            for (int x = 0; x < kPictureWidth; ++x) {
                const float g = grey[y * kPictureWidth + x];
                sum += g;
                const bool inside = std::min(x, kPictureWidth - 1 - x) >= kEdge &&
                                    std::min(y, kPictureHeight - 1 - y) >= kEdge;
                if (inside && width % 96 == 0) { // whole pairs of cells to each pixel
                    ASSERT_NEAR(g, srgb_of(0.5), 0.05) << width << " x " << height;
                }
            }
        }
        EXPECT_NEAR(sum / kPixelCount, 187.5, 0.5) << width << " x " << height;
    }
}

// Interlaced and bottom-up pictures give their rows in other orders, and
// each pass of an interlaced row its own pixels: the grid is the same.
TEST(Reduction, DoesNotDependOnTheOrderOfRows) {
    const FlatCase sizes[] = {{333, 201}, {1001, 777}, {9, 9}, {5, 3}};
    for (const FlatCase& size : sizes) {
        for (const int channels : {1, 2, 3, 4}) {
            const Picture p = noise(size.width, size.height, channels);
            const HeldReduction in_order = reduce(p, Order::kTopDown);
            for (const Order order : {Order::kBottomUp, Order::kAdam7, Order::kInPieces}) {
                const HeldReduction other = reduce(p, order);
                ASSERT_EQ(other->columns, in_order->columns);
                ASSERT_EQ(other->rows, in_order->rows);
                const std::size_t n =
                    static_cast<std::size_t>(in_order->columns) * in_order->rows * 2;
                for (std::size_t i = 0; i < n; ++i) {
                    ASSERT_NEAR(other->cells[i], in_order->cells[i], 2e-6)
                        << size.width << " x " << size.height << ", " << channels
                        << " channels, order " << static_cast<int>(order) << ", value " << i;
                }
            }
        }
    }
}

// The darkness of a line of one pixel on a mid grey, the grey's light less
// its light, summed over the screen: at least its width (or height) in
// screen pixels for each screen row (or column) it crosses, wherever it
// lies among the cells, and no more than a quarter above it (the rings that
// would lighten its sides held back); and its darkest pixel where it lies. At the picture's edge,
// where the filter sees the edge cell repeated, the line keeps its place and at least half its
// darkness.
TEST(Reduction, KeepsTheLightOfALineOnePixelWide) {
    struct Case {
        int width;
        int height;
        bool upright; // a column of pixels, or a row
        int at;
    };
    // Two cells or more for each screen pixel, which the screen draws from
    // the cells around it.
    const Case cases[] = {
        {194, 130, true, 0},     {194, 130, true, 1},     {194, 130, true, 7},
        {194, 130, true, 97},    {194, 130, true, 193},   {1000, 667, true, 0},
        {1000, 667, true, 501},  {1000, 667, true, 999},  {1000, 701, false, 350},
        {1000, 701, false, 351}, {200, 1000, false, 500}, {194, 4000, false, 1999}};
    constexpr double kReach = 3; // screen pixels the filter reaches
    constexpr std::uint8_t kGrey = 170;
    constexpr std::uint8_t kLine = 60;
    const double contrast = srgb_light(kGrey) - srgb_light(kLine);
    for (const Case& c : cases) {
        Picture p = filled(c.width, c.height, {kGrey});
        for (int i = 0; i < (c.upright ? c.height : c.width); ++i) {
            *pixel_at(p, c.upright ? c.at : i, c.upright ? i : c.at) = kLine;
        }
        const GreyImage grey = fitted(p, Fit::kCrop);
        const Placement place = placed(c.width, c.height, Fit::kCrop);
        // Screen pixels for each picture pixel, across the line.
        const double scale = c.upright ? kPictureWidth / (c.width * (place.right - place.left))
                                       : kPictureHeight / (c.height * (place.bottom - place.top));
        const int lines = c.upright ? kPictureHeight : kPictureWidth;
        const int along = c.upright ? kPictureWidth : kPictureHeight;
        for (int line = 0; line < lines; ++line) {
            double dark = 0;
            int darkest = 0;
            double most = -1;
            for (int i = 0; i < along; ++i) {
                const int x = c.upright ? i : line;
                const int y = c.upright ? line : i;
                const double d = srgb_light(kGrey) - srgb_light(grey[y * kPictureWidth + x]);
                dark += d;
                if (d > most) {
                    most = d;
                    darkest = i;
                }
            }
            const double centre =
                ((c.upright ? c.at - place.left * c.width : c.at - place.top * c.height) + 0.5) *
                scale;
            if (std::min(centre, along - centre) >= kReach) {
                ASSERT_GE(dark, 0.99 * scale * contrast)
                    << c.width << " x " << c.height << ", line at " << c.at << ", screen line "
                    << line;
                ASSERT_LE(dark, 1.25 * scale * contrast)
                    << c.width << " x " << c.height << ", line at " << c.at << ", screen line "
                    << line;
            } else {
                ASSERT_GE(dark, 0.5 * scale * contrast)
                    << c.width << " x " << c.height << ", line at " << c.at;
            }
            ASSERT_LE(std::fabs(darkest + 0.5 - centre), 0.5 + 1e-6)
                << c.width << " x " << c.height << ", line at " << c.at;
        }
    }
}

// A picture whose corners differ, as the screen should show it.
Picture upright_picture(int width, int height) {
    Picture p{width, height, 1, std::vector<std::uint8_t>(width * height)};
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const int quarter = (x < width / 3 ? 0 : 1) + (y < height / 4 ? 0 : 2);
            const int values[] = {20, 90, 160, 240};
            p.pixels[y * width + x] = static_cast<std::uint8_t>(values[quarter] + (x + 2 * y) % 13);
        }
    }
    return p;
}

// The picture as stored with `orientation`, so that a viewer that turns it
// by its EXIF tag shows `upright`. The tag names where the stored 0th row
// and 0th column are seen: 2, the 0th column on the right; 3, bottom and
// right; 4, the 0th row at the bottom; 5, the 0th row on the left and the
// 0th column at the top; 6, the row on the right and the column at the
// top; 7, right and bottom; 8, left and bottom.
Picture stored_as(const Picture& upright, int orientation) {
    const int w = upright.width;
    const int h = upright.height;
    const bool turned = orientation >= 5;
    Picture s{turned ? h : w, turned ? w : h, 1, {}};
    s.pixels.resize(upright.pixels.size());
    for (int sy = 0; sy < s.height; ++sy) {
        for (int sx = 0; sx < s.width; ++sx) {
            int ux = sx;
            int uy = sy;
            switch (orientation) {
            case 2:
                ux = w - 1 - sx;
                break;
            case 3:
                ux = w - 1 - sx;
                uy = h - 1 - sy;
                break;
            case 4:
                uy = h - 1 - sy;
                break;
            case 5:
                ux = sy;
                uy = sx;
                break;
            case 6:
                ux = w - 1 - sy;
                uy = sx;
                break;
            case 7:
                ux = w - 1 - sy;
                uy = h - 1 - sx;
                break;
            case 8:
                ux = sy;
                uy = h - 1 - sx;
                break;
            default:
                break;
            }
            s.pixels[sy * s.width + sx] = upright.pixels[uy * w + ux];
        }
    }
    return s;
}

// A small picture enlarged onto the screen: a step from one grey to
// another stays a step, without the ripples a sharper cubic leaves on
// either side of every enlarged edge (Catmull and Rom's overshoots by 7 %
// of the step at four screen pixels a cell).
TEST(Reduction, EnlargesAnEdgeWithoutRinging) {
    constexpr std::uint8_t kDark = 60;
    constexpr std::uint8_t kLight = 170;
    Picture p = filled(24, 16, {kDark});
    for (int y = 0; y < 16; ++y) {
        for (int x = 12; x < 24; ++x) {
            *pixel_at(p, x, y) = kLight;
        }
    }
    const GreyImage grey = fitted(p, Fit::kCrop);
    const double dark = srgb_light(kDark);
    const double step = srgb_light(kLight) - dark;
    double least = 1;
    double most = 0;
    for (int x = 0; x < kPictureWidth; ++x) {
        const double share = (srgb_light(grey[32 * kPictureWidth + x]) - dark) / step;
        least = std::min(least, share);
        most = std::max(most, share);
        // Still an edge: the far sides keep their greys.
        if (x < 40) {
            ASSERT_NEAR(share, 0, 0.05) << "pixel " << x;
        } else if (x >= 56) {
            ASSERT_NEAR(share, 1, 0.05) << "pixel " << x;
        }
    }
    EXPECT_GT(least, -0.05);
    EXPECT_LT(most, 1.05);
}

// Mitchell and Netravali's cubic (B = C = 1/3), written out here: its
// inner part for |x| < 1, its outer lobe from 1 to 2.
double mitchell_weight(double x) {
    x = std::fabs(x);
    if (x < 1) {
        return (7 * x * x * x - 12 * x * x + 16.0 / 3) / 6;
    }
    if (x < 2) {
        return (-7.0 / 3 * x * x * x + 12 * x * x - 20 * x + 32.0 / 3) / 6;
    }
    return 0;
}

// A small picture enlarged eight times, by a crop or a pad: a line one
// pixel wide, lighter than the grey around it, comes out as the cubic
// itself, its outer lobe too (a little above the grey just past the line's
// neighbour, a little below it further out), in light.
TEST(Reduction, EnlargesALineByTheWholeCubic) {
    constexpr std::uint8_t kGrey = 100;
    constexpr std::uint8_t kLine = 200;
    struct Case {
        int width;
        int height;
        Fit fit;
        int line;        // the picture's column that is lighter
        int first_x;     // the screen pixel where column 0 starts
        double column_0; // ... or where that pixel's centre lies, in cells
    };
    const Case cases[] = {
        {12, 8, Fit::kCrop, 5, 0, 0},  // the whole picture, 8 screen pixels a cell
        {16, 8, Fit::kCrop, 8, 0, 2},  // its middle 12 columns
        {8, 8, Fit::kPad, 3, 16, 0},   // 64 x 64 at x = 16
        {12, 16, Fit::kPad, 5, 24, 0}, // 48 x 64 at x = 24
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        Picture p = filled(c.width, c.height, {kGrey});
        for (int y = 0; y < c.height; ++y) {
            *pixel_at(p, c.line, y) = kLine;
        }
        const GreyImage grey = fitted(p, c.fit);
        const double step = srgb_light(kLine) - srgb_light(kGrey);
        const double cells_a_pixel = static_cast<double>(c.height) / kPictureHeight;
        for (int x = c.first_x; x < kPictureWidth - c.first_x; ++x) {
            const double centre = c.column_0 + (x - c.first_x + 0.5) * cells_a_pixel;
            const double expected =
                srgb_light(kGrey) + step * mitchell_weight(centre - c.line - 0.5);
            ASSERT_NEAR(srgb_light(grey[32 * kPictureWidth + x]), expected, 2e-4) << "pixel " << x;
        }
    }
}

TEST(Reduction, ShowsEveryOrientationUpright) {
    for (const FlatCase& size : {FlatCase{160, 90}, FlatCase{800, 450}, FlatCase{450, 1001}}) {
        const Picture upright = upright_picture(size.width, size.height);
        for (const Fit fit : {Fit::kCrop, Fit::kPad}) {
            const GreyImage expected = fitted(upright, fit);
            for (int orientation = 1; orientation <= 8; ++orientation) {
                const Picture stored = stored_as(upright, orientation);
                for (const Order order : {Order::kTopDown, Order::kAdam7, Order::kInPieces}) {
                    const GreyImage grey = fitted(stored, fit, order, orientation);
                    for (std::size_t i = 0; i < kPixelCount; ++i) {
                        ASSERT_NEAR(grey[i], expected[i], 0.02)
                            << size.width << " x " << size.height << ", orientation " << orientation
                            << ", pixel " << i;
                    }
                }
            }
        }
    }
}

// The same from the tag's own words: a stored picture black on its left
// (0th column) or top (0th row) half is seen black on the side the tag
// names for that column or row.
TEST(Reduction, TurnsAsTheTagSays) {
    enum Side { kLeft, kRight, kTop, kBottom };
    struct Case {
        int orientation;
        Side column_side; // where the stored 0th column is seen
        Side row_side;    // where the stored 0th row is seen
    };
    const Case cases[] = {{1, kLeft, kTop},     {2, kRight, kTop},  {3, kRight, kBottom},
                          {4, kLeft, kBottom},  {5, kTop, kLeft},   {6, kTop, kRight},
                          {7, kBottom, kRight}, {8, kBottom, kLeft}};
    for (const Case& c : cases) {
        for (const bool by_column : {true, false}) {
            // 120 x 120: square, so a crop keeps all of one side whole.
            Picture p = filled(120, 120, {255});
            for (int y = 0; y < 120; ++y) {
                for (int x = 0; x < 120; ++x) {
                    if ((by_column ? x : y) < 60) {
                        *pixel_at(p, x, y) = 0;
                    }
                }
            }
            const GreyImage grey = fitted(p, Fit::kPad, Order::kTopDown, c.orientation);
            // Pad: 64 x 64 at x = 16. Pixels well inside each half.
            const Side side = by_column ? c.column_side : c.row_side;
            const float left = grey[32 * kPictureWidth + 16 + 10];
            const float right = grey[32 * kPictureWidth + 16 + 53];
            const float top = grey[10 * kPictureWidth + 48];
            const float bottom = grey[53 * kPictureWidth + 48];
            const bool across = side == kLeft || side == kRight;
            const float dark = side == kLeft    ? left
                               : side == kRight ? right
                               : side == kTop   ? top
                                                : bottom;
            const float light = side == kLeft    ? right
                                : side == kRight ? left
                                : side == kTop   ? bottom
                                                 : top;
            EXPECT_NEAR(dark, 0, 0.02)
                << "orientation " << c.orientation << (by_column ? ", column" : ", row");
            EXPECT_NEAR(light, 255, 0.02)
                << "orientation " << c.orientation << (by_column ? ", column" : ", row");
            // The other way the screen is half dark, half light, on every line.
            EXPECT_NEAR(across ? top : left, across ? bottom : right, 0.02);
        }
    }
}

// What lies under transparent pixels does not show, however light it is,
// and the background shows through in proportion to the transparency.
TEST(Reduction, PutsTransparencyOnTheBackground) {
    // White where opaque, black where transparent, in turn: half the light
    // comes from the picture, the other half from the white behind it.
    Picture p{192, 128, 2, {}};
    for (int i = 0; i < 192 * 128; ++i) {
        const bool opaque = (i % 192 + i / 192) % 2 == 0;
        p.pixels.push_back(opaque ? 255 : 0);
        p.pixels.push_back(opaque ? 255 : 0);
    }
    for (const float g : fitted(p, Fit::kCrop)) {
        ASSERT_NEAR(g, 255, 0.02);
    }
    // Black artwork at alpha 0.2 over white, and on black.
    const HeldReduction r = reduce(filled(200, 100, {0, 0, 0, 51}));
    FitOptions options;
    options.fit = Fit::kPad;
    GreyImage grey;
    ASSERT_TRUE(fit_reduction(*r, options, grey));
    EXPECT_NEAR(grey[32 * kPictureWidth + 48], srgb_of(0.8), 0.02);
    options.background = 0;
    ASSERT_TRUE(fit_reduction(*r, options, grey));
    EXPECT_NEAR(grey[32 * kPictureWidth + 48], 0, 0.02);
    EXPECT_NEAR(grey[0], 0, 0.02) << "the margins are the background too";
}

TEST(Reduction, PadsOnWhite) {
    struct Case {
        int width;
        int height;
        int orientation;
        Placement place; // where the picture lies on the screen
    };
    const Case cases[] = {
        {300, 100, 1, {0, 0, 1, 1, 0, 16, 96, 32}},
        {300, 100, 6, {0, 0, 1, 1, 37, 0, 21, 64}}, // seen 100 x 300
        {90, 90, 1, {0, 0, 1, 1, 16, 0, 64, 64}},
        {1, 1, 1, {0, 0, 1, 1, 16, 0, 64, 64}},
        {16384, 8, 1, {0, 0, 1, 1, 0, 31, 96, 1}},
        {16384, 8, 8, {0, 0, 1, 1, 47, 0, 1, 64}},
    };
    for (const Case& c : cases) {
        const GreyImage grey =
            fitted(filled(c.width, c.height, {0}), Fit::kPad, Order::kTopDown, c.orientation);
        for (int y = 0; y < kPictureHeight; ++y) {
            for (int x = 0; x < kPictureWidth; ++x) {
                ASSERT_NEAR(grey[y * kPictureWidth + x], inside(c.place, x, y) ? 0 : 255, 0.02)
                    << c.width << " x " << c.height << ", orientation " << c.orientation << ", at "
                    << x << "," << y;
            }
        }
    }
}

// A panorama far wider than the grid may be: the crop keeps its middle,
// which a gradient along it shows.
TEST(Reduction, CropsTheMiddleOfAPanorama) {
    const int width = 16384;
    const int height = 64;
    Picture p{width, height, 1, {}};
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            p.pixels.push_back(static_cast<std::uint8_t>(x * 256 / width));
        }
    }
    const HeldReduction r = reduce(p);
    EXPECT_EQ(r->columns, kMaxGridSide);
    const GreyImage grey = fitted(*r, Fit::kCrop);
    // The middle 96 pixels of 16384: greys 127 and 128, in light.
    for (const float g : grey) {
        ASSERT_GT(g, 126.9);
        ASSERT_LT(g, 128.1);
    }
}

TEST(Reduction, CountsTheColoursOfASmallPictureAsTheyPass) {
    // A grey for each of the first `n` pixels (mod 256), then one colour.
    const auto picture = [](int width, int height, int channels, int n) {
        Picture p{width, height, channels, {}};
        for (int i = 0; i < width * height; ++i) {
            for (int c = 0; c < channels; ++c) {
                const int v = i < n ? i % 256 : 7;
                p.pixels.push_back(static_cast<std::uint8_t>(c == 3 ? 255 : (v + 40 * c) % 256));
            }
        }
        return p;
    };
    EXPECT_EQ(reduce(picture(16, 16, 1, 100))->colours, 100) << "grey, and 7 among them";
    EXPECT_EQ(reduce(picture(16, 16, 3, 200))->colours, 200) << "colour";
    EXPECT_EQ(reduce(picture(96, 64, 4, 256), Order::kAdam7)->colours, 256) << "interlaced";
    // Every fully transparent pixel is one colour, whatever lies under it;
    // a pixel of alpha 1 is a colour of its own.
    Picture clear = picture(20, 20, 4, 400);
    for (std::size_t i = 3; i < clear.pixels.size(); i += 4) {
        clear.pixels[i] = i < 4 * 50 ? 255 : 0;
    }
    clear.pixels[4 * 60 + 3] = 1;
    EXPECT_EQ(reduce(clear)->colours, 52);
    // The count stops past its limit, and a larger picture is not counted.
    Picture many{96, 64, 3, {}};
    for (int i = 0; i < 96 * 64; ++i) {
        many.pixels.insert(many.pixels.end(), {static_cast<std::uint8_t>(i % 256),
                                               static_cast<std::uint8_t>(i / 256), 0});
    }
    EXPECT_EQ(reduce(many)->colours, kMostCountedColours + 1);
    EXPECT_EQ(reduce(picture(97, 10, 1, 1))->colours, kNotCounted);
    EXPECT_EQ(reduce(picture(10, 97, 1, 1))->colours, kNotCounted);
}

TEST(JpegScale, LeavesEachCellFourPixels) {
    struct Case {
        int width;
        int height;
        int orientation;
        int eighths;
    };
    // 4000 x 3000 upright: its grid is 384 x 288, which 4/8 (2000 x 1500)
    // fills four times over; turned (a grid of 512 x 384) it needs 5/8.
    // 8000 x 6000 takes 1/8 (1000 x 750), which fills its grid twice over,
    // and 6143 x 4095, which 1/8 fills not quite twice, 3/8.
    const Case cases[] = {{4000, 3000, 1, 4},
                          {4000, 3000, 6, 5},
                          {3000, 4000, 1, 5},
                          {6000, 4000, 1, 3},
                          {8000, 6000, 1, 1},
                          {6144, 4096, 1, 1},
                          {6143, 4095, 1, 3},
                          {6128, 4096, 1, 3},
                          {3072, 3072, 1, 4},
                          {3064, 3064, 1, 5},
                          {3072, 2048, 1, 4},
                          {3071, 2047, 1, 5},
                          {1536, 1024, 1, 8},
                          {384, 384, 1, 8},
                          {96, 64, 1, 8},
                          {1, 1, 1, 8},
                          {16384, 1000, 1, 8},
                          {16384, 16384, 1, 1},
                          // Tall ones whose rows, not columns, ask for the larger scale: 3072
                          // wide fills 384 columns at 4/8, but 4001 rows at 4/8 (2001) are
                          // short of four for each of 501 rows; likewise turned, and at 1/8
                          // and 2/8 (1001 rows from 16001).
                          {3072, 4001, 1, 5},
                          {4001, 3072, 6, 5},
                          {6144, 16001, 1, 3}};
    for (const Case& c : cases) {
        const int n = jpeg_scale_eighths(c.width, c.height, c.orientation);
        EXPECT_EQ(n, c.eighths) << c.width << " x " << c.height;
        // Decoded at n/8 (sides rounded up, as libjpeg does), the grid is
        // the one the whole picture would have had, unless the picture is
        // smaller than that even whole.
        HeldReduction whole(new Reduction);
        HeldReduction scaled(new Reduction);
        ASSERT_TRUE(begin_reduction(*whole, c.width, c.height, c.orientation));
        ASSERT_TRUE(
            begin_reduction(*scaled, (c.width * n + 7) / 8, (c.height * n + 7) / 8, c.orientation));
        if (n < 8) {
            EXPECT_GE(scaled->columns, whole->columns - 1) << c.width << " x " << c.height;
            EXPECT_GE(scaled->rows, whole->rows - 1) << c.width << " x " << c.height;
            // Four decoded pixels or more for each cell, each way; two at 1/8.
            const int per_cell = n == 1 ? 2 : 4;
            EXPECT_GE((c.width * n + 7) / 8, per_cell * scaled->columns)
                << c.width << " x " << c.height;
            EXPECT_GE((c.height * n + 7) / 8, per_cell * scaled->rows)
                << c.width << " x " << c.height;
        }
    }
}

} // namespace
} // namespace zorvanel
