// The preparer's stages: reading a picture into the grid, fitting,
// contrast, the screen's spacing of light, quantising, the shades given one
// pixel, and the chart.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <gtest/gtest.h>
#include <iterator>
#include <numeric>
#include <set>

#include "picture/levels.hpp"
#include "picture/shades.hpp"
#include "picture_files.hpp"
#include "platform/pictures.hpp"
#include "reading/picture_input.hpp"
#include "scratch_file.hpp"
#include "shaping/chart.hpp"
#include "shaping/dither.hpp"
#include "shaping/fit.hpp"
#include "shaping/pipeline.hpp"
#include "shaping/tone.hpp"

namespace zorvanel {
namespace {

using test::Picture;

// The grid of the picture read last (large, so not on the stack).
Reduction g_grid;

// Reads a picture file held in memory through the preparer's seam, as a
// stream over a temporary file (Windows has no streams over memory).
PictureFault read(const std::string& file) {
    end_reduction(g_grid);
    std::FILE* in = test::scratch_file();
    if (in != nullptr && (std::fwrite(file.data(), 1, file.size(), in) != file.size() ||
                          std::fseek(in, 0, SEEK_SET) != 0)) {
        std::fclose(in);
        in = nullptr;
    }
    if (in == nullptr) {
        ADD_FAILURE() << "no stream";
        return PictureFault::kUnreadable;
    }
    const PictureFault fault = read_picture(in, g_grid);
    std::fclose(in);
    return fault;
}

PictureFault read_fault(const std::string& file) {
    const PictureFault fault = read(file);
    EXPECT_TRUE(fault == PictureFault::kNone || g_grid.cells == nullptr)
        << "a refused picture holds no grid";
    end_reduction(g_grid);
    return fault;
}

// The light of a grid cell, and of an 8-bit pixel: a picture no larger than
// the grid's least has a cell for each pixel.
float cell_light(int x, int y) {
    return g_grid.cells[(static_cast<std::size_t>(y) * g_grid.columns + x) * 2];
}

float pixel_light(const Picture& p, std::size_t i) {
    const std::uint8_t* px = &p.pixels[i * p.channels];
    if (p.channels < 3) {
        return g_grid.linear[px[0]];
    }
    return kRedWeight * g_grid.linear[px[0]] + kGreenWeight * g_grid.linear[px[1]] +
           kBlueWeight * g_grid.linear[px[2]];
}

// The number of pixels whose cell's light is not the pixel's, or the grey
// of the expected picture's pixel `i` (a lookup `grey_of`).
template <typename Light> int cells_unlike(const Picture& p, Light light) {
    int differ = 0;
    for (int y = 0; y < p.height; ++y) {
        for (int x = 0; x < p.width; ++x) {
            const std::size_t i = static_cast<std::size_t>(y) * p.width + x;
            differ += std::abs(cell_light(x, y) - light(i)) > 1e-5f;
        }
    }
    return differ;
}

// A picture in memory, reduced into g_grid as the preparer reduces one.
bool reduce_into_grid(const Picture& p) {
    static constexpr PixelLayout kLayouts[] = {PixelLayout::kGrey, PixelLayout::kGrey,
                                               PixelLayout::kGreyAlpha, PixelLayout::kRgb,
                                               PixelLayout::kRgba};
    end_reduction(g_grid);
    if (!begin_reduction(g_grid, p.width, p.height, 1)) {
        return false;
    }
    for (int y = 0; y < p.height; ++y) {
        reduce_pixels(g_grid, y, 0, 1, p.width,
                      &p.pixels[static_cast<std::size_t>(y) * p.width * p.channels],
                      kLayouts[p.channels]);
    }
    return true;
}

// A picture in memory, fitted as the preparer fits one.
bool fit_picture(const Picture& p, const FitOptions& options, GreyImage& grey) {
    const bool fitted = reduce_into_grid(p) && fit_reduction(g_grid, options, grey);
    end_reduction(g_grid);
    return fitted;
}

bool fit_picture(const Picture& p, Fit fit, GreyImage& grey) {
    FitOptions options;
    options.fit = fit;
    options.background = kWhiteLight;
    return fit_picture(p, options, grey);
}

float mean(const GreyImage& grey, int x0, int y0, int x1, int y1) {
    double sum = 0;
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
            sum += grey[y * kPictureWidth + x];
        }
    }
    return static_cast<float>(sum / ((x1 - x0) * (y1 - y0)));
}

TEST(ReadPicture, ReadsEachFormatToTheSamePixels) {
    const Picture rgb = test::photo(40, 30);
    const Picture grey = test::photo(40, 30, 1);
    struct Case {
        const char* what;
        std::string file;
        const Picture& expected;
    };
    const Case cases[] = {
        {"PNG", test::png(rgb), rgb},
        {"BMP", test::bmp(rgb), rgb},
        {"top-down BMP", test::bmp(rgb, true), rgb},
        {"BMP with a colour table", test::bmp(grey), grey},
        {"PPM", test::pnm(rgb), rgb},
        {"16-bit PGM", test::pnm(grey, 65535), grey},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(read(c.file), PictureFault::kNone);
        EXPECT_EQ(g_grid.width, 40);
        EXPECT_EQ(g_grid.height, 30);
        ASSERT_EQ(g_grid.columns, 40) << "a cell for each pixel";
        ASSERT_EQ(g_grid.rows, 30);
        EXPECT_EQ(
            cells_unlike(c.expected, [&](std::size_t i) { return pixel_light(c.expected, i); }), 0);
    }
    ASSERT_EQ(read(test::jpeg(rgb, 95)), PictureFault::kNone);
    EXPECT_EQ(g_grid.width, 40);
    end_reduction(g_grid);
}

TEST(ReadPicture, ExpandsRunLengthBitmaps) {
    // 4 x 2, eight bits in runs. Bottom row: three stored colours 1 2 3 (and
    // a fill byte), then one pixel of colour 4. Top row: a move two pixels
    // right, two pixels of colour 5, and the end of the picture.
    std::string file = test::run_length_bmp(test::flat(4, 2, 0), 8).substr(0, 54 + 1024);
    const std::string runs("\0\3\1\2\3\0\1\4\0\0"
                           "\0\2\2\0\2\5\0\1",
                           18);
    file += runs;
    for (int i = 0; i < 6; ++i) {
        file[54 + 4 * i] = file[54 + 4 * i + 1] = file[54 + 4 * i + 2] = static_cast<char>(40 * i);
    }
    ASSERT_EQ(read(file), PictureFault::kNone);
    const int expected[8] = {0, 0, 200, 200, 40, 80, 120, 160}; // top row first
    for (int i = 0; i < 8; ++i) {
        EXPECT_FLOAT_EQ(cell_light(i % 4, i / 4), g_grid.linear[expected[i]]) << "pixel " << i;
    }

    const Picture grey = test::photo(50, 40, 1);
    for (const int bits : {8, 4}) {
        SCOPED_TRACE(bits);
        const std::string whole = test::run_length_bmp(grey, bits);
        ASSERT_EQ(read(whole), PictureFault::kNone);
        const int colours = 1 << bits;
        EXPECT_EQ(cells_unlike(grey,
                               [&](std::size_t i) {
                                   const int colour = grey.pixels[i] * (colours - 1) / 255;
                                   return g_grid.linear[colour * 255 / (colours - 1)];
                               }),
                  0);
        // Runs cut short, or a header that does not fit.
        EXPECT_EQ(read_fault(whole.substr(0, whole.size() - 3)), PictureFault::kDamaged);
        std::string top_down = whole; // 16 million rows, top down
        top_down[25] = '\xFF';
        EXPECT_EQ(read_fault(top_down), PictureFault::kTooLarge);
        std::string wide = whole;
        wide[20] = 1; // 65536 + 50 pixels wide
        EXPECT_EQ(read_fault(wide), PictureFault::kTooLarge);
    }
}

// A bitmap of one row of four 8-bit pixels, with the colour table given
// (entries of 4 bytes after a 40-byte header, of 3 after a 12-byte one).
std::string paletted_bmp(int info_size, const std::vector<std::uint8_t>& greys,
                         const std::uint8_t (&pixels)[4]) {
    const int entry = info_size == 12 ? 3 : 4;
    const auto offset = static_cast<std::uint32_t>(14 + info_size + entry * greys.size());
    std::string out = "BM";
    test::append_le(out, offset + 4, 4);
    test::append_le(out, 0, 4);
    test::append_le(out, offset, 4);
    test::append_le(out, info_size, 4);
    const int field = info_size == 12 ? 2 : 4;
    test::append_le(out, 4, field); // width
    test::append_le(out, 1, field); // height
    test::append_le(out, 1, 2);
    test::append_le(out, 8, 2);
    if (info_size == 40) {
        test::append_le(out, 0, 4); // no compression
        test::append_le(out, 4, 4);
        test::append_le(out, 2835, 4);
        test::append_le(out, 2835, 4);
        test::append_le(out, static_cast<std::uint32_t>(greys.size()), 4);
        test::append_le(out, 0, 4);
    }
    for (const std::uint8_t grey : greys) {
        test::append_le(out, grey * 0x010101u, entry);
    }
    return out + std::string(reinterpret_cast<const char*>(pixels), 4);
}

TEST(ReadPicture, PixelsNamingAColourTheTableLacksAreBlack) {
    // Two colours in the table, and pixels that name colours 200 and 255.
    const std::uint8_t named[4] = {0, 1, 200, 255};
    ASSERT_EQ(read(paletted_bmp(40, {255, 128}, named)), PictureFault::kNone);
    const int short_table[4] = {255, 128, 0, 0};
    for (int i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(cell_light(i, 0), g_grid.linear[short_table[i]]) << "pixel " << i;
    }

    // A full table after the oldest 12-byte header: its last colours are
    // there and are read.
    std::vector<std::uint8_t> greys(256);
    std::iota(greys.begin(), greys.end(), 0);
    greys[255] = 7;
    const std::uint8_t last[4] = {251, 252, 254, 255};
    ASSERT_EQ(read(paletted_bmp(12, greys, last)), PictureFault::kNone);
    const int full_table[4] = {251, 252, 254, 7};
    for (int i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(cell_light(i, 0), g_grid.linear[full_table[i]]) << "pixel " << i;
    }
    end_reduction(g_grid);
}

TEST(ReadPicture, TellsNotAPictureFromADamagedOne) {
    EXPECT_EQ(read_fault(""), PictureFault::kEmptyInput);
    EXPECT_EQ(read_fault("GIF and then some bytes"), PictureFault::kNotAPicture);
    EXPECT_EQ(read_fault(std::string(1000, 'x')), PictureFault::kNotAPicture);
    // A GIF's screen of 8 x 8, and then no picture.
    EXPECT_EQ(read_fault(std::string("GIF89a\x08\0\x08\0", 10) + " and then some bytes"),
              PictureFault::kDamaged);

    const Picture p = test::photo(64, 48);
    const std::string files[] = {test::png(p), test::jpeg(p), test::bmp(p), test::pnm(p)};
    for (const std::string& file : files) {
        // Cut after the signature, in the header, early and late in the pixels.
        for (const std::size_t cut :
             {std::size_t{8}, std::size_t{20}, file.size() / 3, file.size() - 10}) {
            SCOPED_TRACE(file.substr(0, 2) + " cut at " + std::to_string(cut));
            EXPECT_EQ(read_fault(file.substr(0, cut)), PictureFault::kDamaged);
        }
    }
}

// A decoder once wrote past its tables for these.
TEST(ReadPicture, RefusesAJpegHuffmanTableOfMoreThan256Codes) {
    const std::string good = test::jpeg(test::photo(64, 48));
    const std::size_t tables = good.find("\xFF\xC4");
    ASSERT_NE(tables, std::string::npos);
    // The first table's count of 16-bit codes, in a segment before the
    // first scan, and again where the scan should be.
    std::string bad = good;
    bad[tables + 5 + 15] = '\xF0';
    EXPECT_EQ(read_fault(bad), PictureFault::kDamaged);
    bad = good.substr(0, good.find("\xFF\xDA")) + "\x12\x34" + good.substr(tables, 21) +
          good.substr(good.find("\xFF\xDA"));
    bad[bad.find("\x12\x34") + 2 + 5 + 15] = '\xF0';
    EXPECT_EQ(read_fault(bad), PictureFault::kDamaged);
}

TEST(ReadPicture, RefusesHugeHeadersBeforeDecoding) {
    // Headers alone that claim more pixels than the limits allow.
    const std::string too_wide = "P6\n16385 1\n255\n";
    std::string bmp = test::bmp(test::photo(2, 2));
    bmp[18] = 0;
    bmp[19] = 0;
    bmp[20] = 1; // 65536 wide
    for (const std::string& file : {too_wide, bmp}) {
        EXPECT_EQ(read_fault(file), PictureFault::kTooLarge) << file.substr(0, 2);
    }
    // Numbers too long for an int.
    EXPECT_EQ(read_fault("P5\n8 #\n 12345678901\n255\n"), PictureFault::kTooLarge);
    EXPECT_EQ(read_fault("P5 8 8 6553333333333 "), PictureFault::kDamaged);
    for (const char* file : {"P5\n16384 16384\n255\n", "P6\n16384 16384\n255\n"}) {
        EXPECT_EQ(read_fault(file), PictureFault::kDamaged)
            << file << ": within the limits, but the pixels are not there";
    }
}

struct PlaceCase {
    int width;
    int height;
    Fit fit;
    Placement expected;
};

void PrintTo(const PlaceCase& c, std::ostream* os) {
    *os << c.width << " x " << c.height << (c.fit == Fit::kCrop ? " cropped" : " padded");
}

class PlacePicture : public ::testing::TestWithParam<PlaceCase> {};

TEST_P(PlacePicture, KeepsProportionsAndCentres) {
    const PlaceCase& c = GetParam();
    const Placement p = place_picture(c.width, c.height, c.fit);
    EXPECT_FLOAT_EQ(p.left, c.expected.left);
    EXPECT_FLOAT_EQ(p.top, c.expected.top);
    EXPECT_FLOAT_EQ(p.right, c.expected.right);
    EXPECT_FLOAT_EQ(p.bottom, c.expected.bottom);
    EXPECT_EQ(p.x, c.expected.x);
    EXPECT_EQ(p.y, c.expected.y);
    EXPECT_EQ(p.width, c.expected.width);
    EXPECT_EQ(p.height, c.expected.height);
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, PlacePicture,
    ::testing::Values(PlaceCase{960, 640, Fit::kCrop, {0, 0, 1, 1, 0, 0, 96, 64}},
                      PlaceCase{960, 640, Fit::kPad, {0, 0, 1, 1, 0, 0, 96, 64}},
                      // Twice as wide as the screen: the middle half of its width.
                      PlaceCase{300, 100, Fit::kCrop, {0.25f, 0, 0.75f, 1, 0, 0, 96, 64}},
                      PlaceCase{300, 100, Fit::kPad, {0, 0, 1, 1, 0, 16, 96, 32}},
                      // Square: the middle two thirds of its height, or 64 x 64.
                      PlaceCase{90, 90, Fit::kCrop, {0, 1 / 6.0f, 1, 5 / 6.0f, 0, 0, 96, 64}},
                      PlaceCase{90, 90, Fit::kPad, {0, 0, 1, 1, 16, 0, 64, 64}},
                      // 48.5 and 49.5 pixels high or wide round up.
                      PlaceCase{192, 97, Fit::kPad, {0, 0, 1, 1, 0, 7, 96, 49}},
                      PlaceCase{99, 128, Fit::kPad, {0, 0, 1, 1, 23, 0, 50, 64}},
                      // A line of pixels still shows, one pixel high.
                      PlaceCase{10000, 1, Fit::kPad, {0, 0, 1, 1, 0, 31, 96, 1}}));

TEST(PlacePicture, MovesTheCropsWindowAlongTheOverhang) {
    // Twice as wide as the screen: half its width kept, from the left end
    // to the right end; three times as high: a third of its height.
    const Placement left = place_picture(300, 100, Fit::kCrop, 0);
    EXPECT_FLOAT_EQ(left.left, 0);
    EXPECT_FLOAT_EQ(left.right, 0.5f);
    const Placement right = place_picture(300, 100, Fit::kCrop, 1);
    EXPECT_FLOAT_EQ(right.left, 0.5f);
    EXPECT_FLOAT_EQ(right.right, 1);
    const Placement low = place_picture(96, 192, Fit::kCrop, 0.75f);
    EXPECT_FLOAT_EQ(low.top, 0.5f);
    EXPECT_FLOAT_EQ(low.bottom, 5 / 6.0f);
    EXPECT_FLOAT_EQ(low.left, 0);
    EXPECT_FLOAT_EQ(low.right, 1);
}

TEST(PlacePicture, GivesPixelsAWholeFactorCentred) {
    struct Case {
        int width;
        int height;
        int factor;
        bool enlarged;
        int x, y, shown_width, shown_height;
    };
    const Case cases[] = {
        {16, 16, 4, true, 16, 0, 64, 64},  // 16 x 16: 4 times, 64 high
        {32, 8, 3, true, 0, 20, 96, 24},   // the width bounds it
        {96, 64, 1, true, 0, 0, 96, 64},   // the screen's size
        {1, 1, 64, true, 16, 0, 64, 64},   // one pixel
        {97, 10, 2, false, 23, 29, 49, 5}, // one too wide: halved, rounded up
        {200, 100, 3, false, 14, 15, 67, 34}, {100, 2000, 32, false, 46, 0, 4, 63},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        bool enlarged = !c.enlarged;
        EXPECT_EQ(pixel_factor(c.width, c.height, enlarged), c.factor);
        EXPECT_EQ(enlarged, c.enlarged);
        const Placement p = place_picture(c.width, c.height, Fit::kPixels);
        EXPECT_EQ(p.x, c.x);
        EXPECT_EQ(p.y, c.y);
        EXPECT_EQ(p.width, c.shown_width);
        EXPECT_EQ(p.height, c.shown_height);
    }
}

// A picture of flat grey 128 with a subject of fine black and white
// squares in one part of it: columns (or rows) `from` to `to`.
Picture off_centre(int width, int height, int from, int to, bool across) {
    Picture p = test::flat(width, height, 128);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const int along = across ? x : y;
            if (along >= from && along < to) {
                p.pixels[static_cast<std::size_t>(y) * width + x] = (x / 3 + y / 3) % 2 ? 0 : 255;
            }
        }
    }
    return p;
}

// A portrait made in the test: a face (an ellipse of skin, shaded, with
// dark eyes and mouth) in the box `face` (left, top, right, bottom), on a
// flat blue-grey, and fine black and white stripes, a helmet or a collar,
// along the rows or columns `busy_from` to `busy_to`.
struct Box {
    int left, top, right, bottom;
};
Picture portrait(int width, int height, Box face, int busy_from, int busy_to, bool busy_rows) {
    Picture p{width, height, 3, {}};
    const double cx = (face.left + face.right) / 2.0;
    const double cy = (face.top + face.bottom) / 2.0;
    const double rx = (face.right - face.left) / 2.0;
    const double ry = (face.bottom - face.top) / 2.0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const double u = (x - cx) / rx;
            const double v = (y - cy) / ry;
            std::uint8_t rgb[3] = {110, 120, 135};
            const int along = busy_rows ? y : x;
            if (along >= busy_from && along < busy_to) {
                const std::uint8_t g = (x / 3 + y / 3) % 2 ? 20 : 235;
                rgb[0] = rgb[1] = rgb[2] = g;
            } else if (u * u + v * v < 1) {
                const bool feature =
                    (std::fabs(v + 0.25) < 0.08 && std::fabs(std::fabs(u) - 0.4) < 0.15) ||
                    (std::fabs(v - 0.45) < 0.06 && std::fabs(u) < 0.3);
                const double shade = 1 - 0.25 * (u * u + v * v);
                rgb[0] = static_cast<std::uint8_t>(feature ? 70 : 225 * shade);
                rgb[1] = static_cast<std::uint8_t>(feature ? 45 : 170 * shade);
                rgb[2] = static_cast<std::uint8_t>(feature ? 40 : 140 * shade);
            }
            p.pixels.insert(p.pixels.end(), rgb, rgb + 3);
        }
    }
    return p;
}

// Where the auto gravity's window lies along the side that overhangs, as
// fractions of that side: its first and its end.
void auto_window(const Reduction& r, double& from, double& to) {
    FitOptions options;
    options.gravity = Gravity::kAuto;
    const double offset = crop_offset(r, options);
    const bool tall = r.height * kPictureWidth > r.width * kPictureHeight;
    const double kept = tall ? r.width * 2.0 / 3 / r.height : r.height * 3.0 / 2 / r.width;
    from = offset * (1 - kept);
    to = from + kept;
}

TEST(CropOffset, TheAutoGravityKeepsTheFace) {
    struct Case {
        const char* what;
        Picture picture;
        Box face;
    };
    const Case cases[] = {
        // Square, a helmet along the bottom edge: detail alone keeps the
        // helmet and cuts the face off.
        {"astronaut", portrait(300, 300, {110, 30, 190, 130}, 230, 300, true), {110, 30, 190, 130}},
        {"face high, collar below",
         portrait(240, 400, {80, 20, 160, 120}, 250, 400, true),
         {80, 20, 160, 120}},
        {"face low, stripes above",
         portrait(240, 400, {80, 260, 160, 380}, 0, 150, true),
         {80, 260, 160, 380}},
        {"wide, face on the left",
         portrait(600, 200, {60, 40, 150, 160}, 300, 600, false),
         {60, 40, 150, 160}},
        {"wide, face on the right",
         portrait(600, 200, {440, 40, 530, 160}, 0, 300, false),
         {440, 40, 530, 160}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(reduce_into_grid(c.picture));
        double from = 0;
        double to = 0;
        auto_window(g_grid, from, to);
        const bool tall = c.picture.height * 3 > c.picture.width * 2;
        const double side = tall ? c.picture.height : c.picture.width;
        EXPECT_LE(from * side, (tall ? c.face.top : c.face.left) + 1e-6);
        EXPECT_GE(to * side, (tall ? c.face.bottom : c.face.right) - 1e-6);
    }
    end_reduction(g_grid);
}

// A checker of 12-pixel squares in two greys over the whole picture, so
// that the detail is the same everywhere; in the patch (left, top, right,
// bottom), red and green of the same lights (sRGB 127 and 220) when
// `saturated`.
Picture checker_with_patch(int width, int height, Box patch, bool saturated) {
    Picture p{width, height, 3, {}};
    p.pixels.reserve(static_cast<std::size_t>(width) * height * 3);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const bool dark = (x / 12 + y / 12) % 2 == 0;
            const bool in_patch =
                x >= patch.left && x < patch.right && y >= patch.top && y < patch.bottom;
            std::uint8_t rgb[3] = {127, 127, 127};
            if (!dark) {
                rgb[0] = rgb[1] = rgb[2] = 220;
            }
            if (in_patch && saturated) {
                rgb[0] = dark ? 255 : 0;
                rgb[1] = dark ? 0 : 255;
                rgb[2] = 0;
            }
            p.pixels.insert(p.pixels.end(), rgb, rgb + 3);
        }
    }
    return p;
}

// Where the detail is even, the saturated pixels decide: a patch of them
// far down a tall picture (whose grid has fewer rows than it has, so the
// tints are sampled a few rows apart) or far right in a wide one pulls the
// window to it; the same patch in greys leaves it at the top, or in the
// middle.
TEST(CropOffset, TheAutoGravityGoesToTheSaturatedPatch) {
    struct Case {
        const char* what;
        int width;
        int height;
        Box patch;
        double plain_from; // where the window starts without the colour
    };
    const Case cases[] = {
        {"tall, the patch low", 400, 8000, {0, 6000, 400, 6200}, 0},
        {"tall, the patch near the top", 400, 8000, {0, 1500, 400, 1600}, 0},
        {"wide, the patch on the right", 4000, 200, {3400, 0, 3500, 200}, 0.5 * (1 - 0.075)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const bool tall = c.height * 3 > c.width * 2;
        const double side = tall ? c.height : c.width;
        double from = 0;
        double to = 0;
        ASSERT_TRUE(reduce_into_grid(checker_with_patch(c.width, c.height, c.patch, true)));
        auto_window(g_grid, from, to);
        EXPECT_LE(from * side, (tall ? c.patch.top : c.patch.left) + 1e-6);
        EXPECT_GE(to * side, (tall ? c.patch.bottom : c.patch.right) - 1e-6);
        ASSERT_TRUE(reduce_into_grid(checker_with_patch(c.width, c.height, c.patch, false)));
        auto_window(g_grid, from, to);
        EXPECT_NEAR(from, c.plain_from, 0.02) << "greys alone";
    }
    end_reduction(g_grid);
}

TEST(CropOffset, TheAutoGravityKeepsTheFaceOfRealPortraits) {
    // Portraits from Debian's packages, each taller than the screen's shape,
    // so that the window runs down them. The face, by hand, from the top of
    // the head (or the hat's brim) to the chin, in rows of the picture.
    struct Case {
        const char* path;
        const char* package;
        int height;
        int top;
        int bottom;
    };
    const Case cases[] = {
        // 512 x 600, in a hat and uniform.
        {"/usr/share/matplotlib/mpl-data/sample_data/grace_hopper.jpg", "python-matplotlib-data",
         600, 150, 370},
        // 512 x 512: the suit's collar and a helmet with its highlights below.
        {"/usr/lib/python3/dist-packages/skimage/data/astronaut.png", "python3-skimage", 512, 15,
         185},
        // 512 x 512, in grey: the man at a camera on its tripod, grass below.
        {"/usr/lib/python3/dist-packages/skimage/data/camera.png", "python3-skimage", 512, 65, 205},
        // 181 x 205: a guitarist, head bowed, the guitar across him below.
        {"/usr/share/xemacs-21.4.24/etc/photos/didier.png", "xemacs21-support", 205, 4, 50},
        // 196 x 170: a guitarist before an amplifier, the guitar white below.
        {"/usr/share/xemacs-21.4.24/etc/photos/dv.png", "xemacs21-support", 170, 2, 52},
    };
    int found = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        std::FILE* in = std::fopen(c.path, "rb");
        if (in == nullptr) {
            continue;
        }
        ++found;
        std::string file;
        char buffer[4096];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, in)) > 0;) {
            file.append(buffer, n);
        }
        std::fclose(in);
        ASSERT_EQ(read(file), PictureFault::kNone);
        ASSERT_TRUE(g_grid.height * kPictureWidth > g_grid.width * kPictureHeight);
        double from = 0;
        double to = 0;
        auto_window(g_grid, from, to);
        EXPECT_LE(from * c.height, c.top)
            << "kept rows " << from * c.height << " to " << to * c.height;
        EXPECT_GE(to * c.height, c.bottom)
            << "kept rows " << from * c.height << " to " << to * c.height;
        end_reduction(g_grid);
    }
    if (found < static_cast<int>(std::size(cases))) {
        GTEST_SKIP() << found << " of the " << std::size(cases)
                     << " portraits are installed (Debian: python-matplotlib-data, "
                        "python3-skimage, xemacs21-support)";
    }
}

// Flat grey 128 under a black first row.
Picture first_row_dark(int width, int height) {
    Picture p = test::flat(width, height, 128);
    std::fill_n(p.pixels.begin(), width, 0);
    return p;
}

TEST(CropOffset, KeepsTheEndsOrTheWindowWithTheMostDetail) {
    struct Case {
        const char* what;
        Picture picture;
        int orientation;
        Gravity gravity;
        // For kAuto, where the subject lies upright along the side that
        // overhangs, in pixels, which the window must hold whole; for the
        // others, the offset.
        int from;
        int to;
        float offset;
    };
    const Case cases[] = {
        {"subject on the right", off_centre(480, 160, 400, 470, true), 1, Gravity::kAuto, 400, 470,
         0},
        {"subject on the left", off_centre(480, 160, 5, 90, true), 1, Gravity::kAuto, 5, 90, 0},
        {"subject a quarter in", off_centre(480, 160, 150, 330, true), 1, Gravity::kAuto, 150, 330,
         0},
        {"subject at the top", off_centre(120, 400, 10, 60, false), 1, Gravity::kAuto, 10, 60, 0},
        {"subject at the bottom", off_centre(120, 400, 330, 390, false), 1, Gravity::kAuto, 330,
         390, 0},
        // Stored on its side: upright 160 wide and 480 high, the stored
        // columns running down (orientation 6, turned a quarter clockwise).
        {"turned", off_centre(480, 160, 400, 470, true), 6, Gravity::kAuto, 400, 470, 0},
        {"mirrored", off_centre(480, 160, 400, 470, true), 2, Gravity::kAuto, 10, 80, 0},
        {"flat: the middle", test::flat(480, 160, 90), 1, Gravity::kAuto, -1, -1, kCentred},
        // A subject against the far edge: the window goes all the way.
        {"subject against the right edge", off_centre(480, 160, 470, 480, true), 1, Gravity::kAuto,
         -1, -1, 1},
        {"subject against the bottom edge", off_centre(120, 400, 390, 400, false), 1,
         Gravity::kAuto, -1, -1, 1},
        // All its detail between its first two rows: the top.
        {"a dark first row", first_row_dark(120, 400), 1, Gravity::kAuto, -1, -1, 0},
        {"left", off_centre(480, 160, 400, 470, true), 1, Gravity::kLeft, -1, -1, 0},
        {"right", off_centre(480, 160, 5, 90, true), 1, Gravity::kRight, -1, -1, 1},
        {"top of a wide picture: the middle", off_centre(480, 160, 5, 90, true), 1, Gravity::kTop,
         -1, -1, kCentred},
        {"top", off_centre(120, 400, 330, 390, false), 1, Gravity::kTop, -1, -1, 0},
        {"bottom", off_centre(120, 400, 10, 60, false), 1, Gravity::kBottom, -1, -1, 1},
        {"centre", off_centre(480, 160, 400, 470, true), 1, Gravity::kCentre, -1, -1, kCentred},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(reduce_into_grid(c.picture));
        g_grid.orientation = c.orientation;
        FitOptions options;
        options.gravity = c.gravity;
        const float offset = crop_offset(g_grid, options);
        if (c.from < 0) {
            EXPECT_NEAR(offset, c.offset, 1e-6);
        } else {
            // The side that overhangs is the longer; the window keeps 3 / 2
            // of the shorter of a wide picture, 2 / 3 of a tall one's.
            const bool tall = c.picture.height > c.picture.width || c.orientation >= 5;
            const double side = std::max(c.picture.width, c.picture.height);
            const double shorter = std::min(c.picture.width, c.picture.height);
            const double kept = tall ? shorter / 1.5 : shorter * 1.5;
            const double from = offset * (side - kept);
            EXPECT_LE(from, c.from + 1) << offset;
            EXPECT_GE(from + kept, c.to - 1) << offset;
        }
        options.fit = Fit::kPad;
        EXPECT_EQ(crop_offset(g_grid, options), kCentred) << "a pad crops nothing";
        end_reduction(g_grid);
    }
    // On the screen, the subject's black and white squares show, or not.
    const auto extremes = [](const GreyImage& grey) {
        return std::count_if(grey.begin(), grey.end(),
                             [](float g) { return std::fabs(g - 128) > 30; });
    };
    GreyImage grey;
    FitOptions options;
    options.gravity = Gravity::kAuto;
    ASSERT_TRUE(fit_picture(off_centre(480, 160, 400, 470, true), options, grey));
    EXPECT_GT(extremes(grey), 500);
    options.gravity = Gravity::kCentre;
    ASSERT_TRUE(fit_picture(off_centre(480, 160, 400, 470, true), options, grey));
    EXPECT_EQ(extremes(grey), 0);
}

TEST(FitPicture, ShowsPixelsAsSharpSquaresOnTheBackground) {
    // 16 x 16, each pixel its own grey: 4 x 4 squares from x = 16.
    Picture icon{16, 16, 1, {}};
    for (int i = 0; i < 256; ++i) {
        icon.pixels.push_back(static_cast<std::uint8_t>(i));
    }
    for (const float background : {kWhiteLight, kBlackLight}) {
        FitOptions options;
        options.fit = Fit::kPixels;
        options.background = background;
        GreyImage grey;
        ASSERT_TRUE(fit_picture(icon, options, grey));
        for (int y = 0; y < 64; ++y) {
            for (int x = 0; x < 96; ++x) {
                const float expected =
                    x < 16 || x >= 80 ? 255 * background : icon.pixels[y / 4 * 16 + (x - 16) / 4];
                ASSERT_NEAR(grey[y * 96 + x], expected, 0.01) << x << ", " << y;
            }
        }
    }
    // 200 x 100, reduced 3 times: the middle pixel of each block of 3 x 3,
    // not their average.
    Picture large{200, 100, 1, {}};
    for (int i = 0; i < 200 * 100; ++i) {
        large.pixels.push_back(static_cast<std::uint8_t>((i % 200) % 3 == 1 ? 200 : 20));
    }
    FitOptions options;
    options.fit = Fit::kPixels;
    GreyImage grey;
    ASSERT_TRUE(fit_picture(large, options, grey));
    for (int x = 14; x < 14 + 66; ++x) {
        ASSERT_NEAR(grey[40 * 96 + x], 200, 0.01) << x;
    }
    EXPECT_NEAR(grey[40 * 96 + 13], 255, 0.01);
    EXPECT_NEAR(grey[14 * 96 + 40], 255, 0.01);
    EXPECT_NEAR(grey[15 * 96 + 40], 200, 0.01);
}

// Artwork of one grey, a disc, on transparency (faint at its rim).
Picture disc_art(std::uint8_t grey) {
    Picture art{120, 80, 4, {}};
    for (int y = 0; y < 80; ++y) {
        for (int x = 0; x < 120; ++x) {
            const int r2 = (x - 60) * (x - 60) + (y - 40) * (y - 40);
            const std::uint8_t alpha = r2 < 800 ? 255 : r2 < 900 ? 40 : 0;
            art.pixels.insert(art.pixels.end(), {grey, grey, grey, alpha});
        }
    }
    return art;
}

TEST(FitPicture, PutsTransparencyOnTheBackgroundChosen) {
    // White artwork: on white it vanishes, on black it shows; the auto
    // background is black for it.
    FitOptions options;
    GreyImage grey;
    options.background = kWhiteLight;
    ASSERT_TRUE(fit_picture(disc_art(255), options, grey));
    EXPECT_NEAR(mean(grey, 0, 0, 96, 64), 255, 0.01);
    for (const float background : {kBlackLight, kAutoBackground}) {
        options.background = background;
        ASSERT_TRUE(fit_picture(disc_art(255), options, grey));
        EXPECT_NEAR(grey[32 * 96 + 48], 255, 0.01);
        EXPECT_NEAR(grey[2 * 96 + 2], 0, 0.01);
    }
}

TEST(FitPicture, TheAutoFitTakesPixelsForAPictureOfFewColoursThatFits) {
    // `n` distinct colours over a picture's pixels (the rest repeat the
    // first, a mid blue, so that no plain white or black edge asks for a
    // pad): pixels up to three colours for every four pixels, as long as
    // the picture fits on the screen, upright.
    const auto choice = [](int width, int height, int n, int orientation = 1) {
        Picture p{width, height, 3, {}};
        for (int i = 0; i < width * height; ++i) {
            const int c = i < n ? i : 0;
            p.pixels.insert(p.pixels.end(), {static_cast<std::uint8_t>(c % 256),
                                             static_cast<std::uint8_t>(c / 256), 160});
        }
        const bool read = reduce_into_grid(p);
        g_grid.orientation = orientation;
        const Fit fit = read ? chosen_fit(g_grid, Fit::kAuto) : Fit::kPad;
        end_reduction(g_grid);
        return fit;
    };
    EXPECT_EQ(choice(16, 16, 192), Fit::kPixels);
    EXPECT_EQ(choice(16, 16, 193), Fit::kCrop);
    EXPECT_EQ(choice(14, 25, 2), Fit::kPixels);
    EXPECT_EQ(choice(96, 64, 4608), Fit::kPixels);
    EXPECT_EQ(choice(96, 64, 4609), Fit::kCrop);
    EXPECT_EQ(choice(97, 20, 2), Fit::kCrop) << "wider than the screen";
    EXPECT_EQ(choice(20, 65, 2), Fit::kCrop) << "taller than the screen";
    EXPECT_EQ(choice(65, 20, 2, 6), Fit::kCrop) << "taller once turned upright";
    EXPECT_EQ(choice(64, 20, 2, 6), Fit::kPixels);
    // Any other fit stays.
    EXPECT_EQ(chosen_fit(g_grid, Fit::kPad), Fit::kPad);
}

TEST(FitPicture, TheAutoFitPadsLogosAndDrawingsAndCropsPhotos) {
    // 200 x 100, too large for pixels: a busy photo-like ground, or a plain
    // one, with a square of detail in its middle; some of it transparent or
    // not; an SVG's drawing or not. The auto background of a pad on a plain
    // opaque ground is that ground.
    const auto picture = [](int ground, int clear_columns) {
        Picture p{200, 100, 4, {}};
        for (int y = 0; y < 100; ++y) {
            for (int x = 0; x < 200; ++x) {
                const bool middle = x >= 70 && x < 130 && y >= 20 && y < 80;
                const bool busy = middle || ground < 0;
                const auto g = static_cast<std::uint8_t>(busy ? (x * 37 + y * 91) % 256 : ground);
                const auto h = static_cast<std::uint8_t>(busy ? 255 - g : g); // grey ground
                p.pixels.insert(p.pixels.end(),
                                {g, h, g, static_cast<std::uint8_t>(x < clear_columns ? 0 : 255)});
            }
        }
        return p;
    };
    struct Case {
        const char* what;
        int ground;        // its sRGB value, or -1 for the busy one
        int clear_columns; // transparent on the left
        bool drawing;
        Fit fit;
        float background; // the auto one, or kAutoBackground for the old rule's
    };
    const Case cases[] = {
        {"a photo", -1, 0, false, Fit::kCrop, kAutoBackground},
        {"a photo, 1.5 % transparent", -1, 3, false, Fit::kPad, kAutoBackground},
        {"a photo, 0.5 % transparent", -1, 1, false, Fit::kCrop, kAutoBackground},
        {"a logo on white", 255, 0, false, Fit::kPad, kWhiteLight},
        {"a logo on near white", 253, 0, false, Fit::kPad, srgb_to_linear(253 / 255.0f)},
        {"a logo on black", 0, 0, false, Fit::kPad, kBlackLight},
        {"a picture on a plain grey", 128, 0, false, Fit::kCrop, kAutoBackground},
        {"a drawing on a plain grey", 128, 0, true, Fit::kPad, srgb_to_linear(128 / 255.0f)},
        {"a drawing of detail", -1, 0, true, Fit::kCrop, kAutoBackground},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(reduce_into_grid(picture(c.ground, c.clear_columns)));
        g_grid.drawing = c.drawing;
        EXPECT_EQ(chosen_fit(g_grid, Fit::kAuto), c.fit);
        const float background = chosen_background(g_grid, kAutoBackground);
        if (c.background != kAutoBackground) {
            EXPECT_NEAR(background, c.background, 1e-4);
        }
        end_reduction(g_grid);
    }
}

TEST(FitPicture, ChoosesTheBackgroundThatTheVisiblePartStandsOutFrom) {
    // By the visible part's average light, as sRGB, against the middle:
    // sRGB 150 and over on black, 110 and under on white, however little
    // of the picture is opaque; a picture with nothing visible on white.
    struct Case {
        std::uint8_t grey;
        float background;
    };
    for (const Case c : {Case{255, kBlackLight}, Case{150, kBlackLight}, Case{110, kWhiteLight},
                         Case{0, kWhiteLight}}) {
        Picture art = disc_art(c.grey);
        FitOptions options;
        GreyImage grey;
        ASSERT_TRUE(fit_picture(art, options, grey));
        EXPECT_NEAR(grey[0], c.background * 255, 0.01) << int{c.grey};
        for (std::size_t i = 3; i < art.pixels.size(); i += 4) {
            art.pixels[i] = i < 4 * 120 ? 255 : 0; // only the top row shows
        }
        ASSERT_TRUE(fit_picture(art, options, grey));
        EXPECT_NEAR(grey[kPixelCount - 1], c.background * 255, 0.01) << int{c.grey};
        std::fill(art.pixels.begin(), art.pixels.end(), 0);
        ASSERT_TRUE(fit_picture(art, options, grey));
        EXPECT_NEAR(grey[0], 255, 0.01) << "nothing shows";
    }
}

TEST(FitPicture, CropsOrPadsOnWhite) {
    // 300 x 100, black on the left half and mid-grey on the right.
    Picture p{300, 100, 1, std::vector<std::uint8_t>(300 * 100)};
    for (int y = 0; y < 100; ++y) {
        std::fill_n(&p.pixels[y * 300 + 150], 150, 128);
    }
    GreyImage grey;
    ASSERT_TRUE(fit_picture(p, Fit::kCrop, grey));
    EXPECT_NEAR(mean(grey, 0, 0, 46, 64), 0, 0.5);
    EXPECT_NEAR(mean(grey, 50, 0, 96, 64), 128, 0.5);

    ASSERT_TRUE(fit_picture(p, Fit::kPad, grey));
    EXPECT_NEAR(mean(grey, 0, 0, 96, 16), 255, 0.01) << "white above";
    EXPECT_NEAR(mean(grey, 0, 48, 96, 64), 255, 0.01) << "white below";
    EXPECT_NEAR(mean(grey, 0, 17, 46, 47), 0, 0.5);
    EXPECT_NEAR(mean(grey, 50, 17, 96, 47), 128, 0.5);
}

TEST(FitPicture, KeepsAPictureOfTheScreensSizeAsItIs) {
    Picture p{96, 64, 1, std::vector<std::uint8_t>(kPixelCount)};
    for (std::size_t i = 0; i < kPixelCount; ++i) {
        p.pixels[i] = static_cast<std::uint8_t>(i * 37 % 256);
    }
    for (const Fit fit : {Fit::kCrop, Fit::kPad}) {
        GreyImage grey;
        ASSERT_TRUE(fit_picture(p, fit, grey));
        for (std::size_t i = 0; i < kPixelCount; ++i) {
            ASSERT_NEAR(grey[i], p.pixels[i], 0.01) << "pixel " << i;
        }
    }
}

TEST(FitPicture, ResizesInLinearLight) {
    // Alternate black and white columns average to half the light, which is
    // sRGB 188, not 128.
    Picture p{192, 128, 1, std::vector<std::uint8_t>(192 * 128)};
    for (std::size_t i = 0; i < p.pixels.size(); ++i) {
        p.pixels[i] = i % 2 == 0 ? 0 : 255;
    }
    GreyImage grey;
    ASSERT_TRUE(fit_picture(p, Fit::kCrop, grey));
    EXPECT_NEAR(mean(grey, 4, 4, 92, 60), 188, 1.5);
}

TEST(FitPicture, TakesLuminanceAndPutsTransparencyOnWhite) {
    struct Case {
        std::uint8_t rgba[4];
        float grey;
    };
    // sRGB of 0.2126, 0.7152, 0.0722 of full light; half-covered black is
    // half the light.
    const Case cases[] = {{{255, 0, 0, 255}, 127.1f},
                          {{0, 255, 0, 255}, 219.9f},
                          {{0, 0, 255, 255}, 76.0f},
                          {{0, 0, 0, 0}, 255},
                          {{0, 0, 0, 128}, 187.2f}};
    for (const Case& c : cases) {
        Picture p{96, 64, 4, {}};
        for (int i = 0; i < 96 * 64; ++i) {
            p.pixels.insert(p.pixels.end(), c.rgba, c.rgba + 4);
        }
        GreyImage grey;
        ASSERT_TRUE(fit_picture(p, Fit::kCrop, grey));
        EXPECT_NEAR(mean(grey, 0, 0, 96, 64), c.grey, 0.3)
            << int{c.rgba[0]} << "," << int{c.rgba[1]} << "," << int{c.rgba[2]} << ","
            << int{c.rgba[3]};
    }
}

// A light picture of one value, or made pixel by pixel.
LightImage light_filled(float value) {
    LightImage light;
    light.fill(value);
    return light;
}

template <typename F> LightImage light_made(F&& f) {
    LightImage light;
    for (int y = 0; y < kPictureHeight; ++y) {
        for (int x = 0; x < kPictureWidth; ++x) {
            light[y * kPictureWidth + x] = f(x, y);
        }
    }
    return light;
}

TEST(StretchContrast, StrayPixelsDoNotFlattenThePicture) {
    // A dull picture, light 0.2 to 0.4, with a few black and white pixels.
    LightImage light = light_made([](int x, int) { return 0.2f + 0.2f * x / 95; });
    for (std::size_t i = 0; i < 10; ++i) {
        light[i * 300] = 0;
        light[i * 300 + 1] = 1;
    }
    stretch_contrast(light);
    const auto [dark, bright] = std::minmax_element(light.begin(), light.end());
    EXPECT_EQ(*dark, 0);
    EXPECT_EQ(*bright, 1);
    // The dull body now spans the whole range: its gain, 5, is within the most.
    EXPECT_NEAR(light[10 * 96 + 1], 1 / 95.0f, 1e-5);
    EXPECT_NEAR(light[10 * 96 + 94], 94 / 95.0f, 1e-5);
}

TEST(StretchContrast, TakesRoundedRanksAndKeepsToItsBounds) {
    // A ramp over every pixel: the ranks 0.002 x 6143 = 12.3 and 0.998 x
    // 6143 = 6130.7 round to pixels 12 and 6131, a share 6119 / 6143 of the
    // ramp apart.
    const float share = 6119 / 6143.0f;
    const float capped = 6 * 0.1f * share; // how wide a tenth's range becomes
    struct Case {
        const char* what;
        float from; // the ramp, from this light
        float to;   // to this one
        float dark; // where pixels 12 and 6131 go
        float bright;
    };
    const Case cases[] = {
        {"the whole range, gain 1.004", 0, 1, 0, 1},
        // Gain 10 would be needed: 6 about the middle, 0.45.
        {"at most 6 times", 0.4f, 0.5f, 0.45f - capped / 2, 0.45f + capped / 2},
        // About the middle, 0.05, it would go below black: moved up to it.
        {"dim, moved up to black", 0, 0.1f, 0, capped},
        {"bright, moved down to white", 0.9f, 1, 1 - capped, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LightImage light;
        for (std::size_t i = 0; i < kPixelCount; ++i) {
            light[i] = c.from + (c.to - c.from) * i / (kPixelCount - 1);
        }
        stretch_contrast(light);
        EXPECT_NEAR(light[12], c.dark, 1e-5);
        EXPECT_NEAR(light[6131], c.bright, 1e-5);
        EXPECT_NEAR(light[3000], c.dark + (c.bright - c.dark) * (3000 - 12) / 6119.0f, 1e-5);
        // Beyond the ranks, on the same line, clipped to black and white.
        const float step = (c.bright - c.dark) / 6119;
        EXPECT_NEAR(light[0], std::max(0.0f, c.dark - 12 * step), 1e-5);
        EXPECT_NEAR(light[6143], std::min(1.0f, c.bright + 12 * step), 1e-5);
        EXPECT_GE(*std::min_element(light.begin(), light.end()), 0);
        EXPECT_LE(*std::max_element(light.begin(), light.end()), 1);
    }
    static_assert(kMostGain == 6, "the cases above");
}

TEST(StretchContrast, LeavesAFlatPictureAndNoneAsTheyAre) {
    LightImage light = light_filled(0.3f);
    stretch_contrast(light);
    EXPECT_TRUE(light == light_filled(0.3f));
    // Flat at both ranks, with fewer stray pixels than lie beyond them.
    LightImage strays = light_filled(0.3f);
    for (std::size_t i = 0; i < 5; ++i) {
        strays[i * 1000] = 0.9f;
        strays[i * 1000 + 7] = 0.05f;
    }
    light = strays;
    stretch_contrast(light);
    EXPECT_TRUE(light == strays);
    const LightImage dull = light_made([](int x, int) { return 0.3f + 0.01f * x / 95; });
    light = dull;
    adjust_contrast(light, Contrast::kNone);
    EXPECT_TRUE(light == dull);
    adjust_contrast(light, Contrast::kAuto);
    EXPECT_FALSE(light == dull);
}

// The auto contrast tries gentler stretches and keeps one whose result the
// eye sees nearer the picture, in light and in sRGB values, if its tone is
// no further off (letting the dark spots alone go in `both` would be
// nearer still, but would darken the whole picture).
TEST(StretchContrast, KeepsTheStretchWhoseResultLooksNearest) {
    ShadeLights lights;
    shade_lights(kSrgbSteps, lights);
    const auto first_rule = [&lights](const LightImage& picture, ShadeImage& shades) {
        LightImage light = picture;
        stretch_contrast(light);
        quantise(light, Dither::kSearch, lights, shades);
    };
    const auto seen_of = [&lights](const ShadeImage& shades) {
        LightImage shown;
        for (std::size_t i = 0; i < kPixelCount; ++i) {
            shown[i] = lights[shades[i]];
        }
        LightImage seen;
        eye_view(shown, seen);
        return seen;
    };
    // A dim, dull picture with two small light spots, 10 pixels, 0.16 % of
    // it: the first stretch lets them go and lifts the rest to white.
    const LightImage spots = light_made([](int x, int y) {
        const bool spot =
            (x >= 20 && x < 22 && y >= 20 && y < 23) || (x >= 70 && x < 72 && y >= 40 && y < 42);
        return spot ? 0.9f : 0.05f + 0.1f * (x + y) / 158;
    });
    // A dull picture with light spots and dark ones.
    const LightImage both = light_made([](int x, int y) {
        if ((x >= 20 && x < 22 && y >= 20 && y < 23) || (x >= 70 && x < 72 && y >= 40 && y < 42)) {
            return 0.95f;
        }
        if (x >= 50 && x < 55 && y == 10) {
            return 0.0f;
        }
        return 0.3f + 0.2f * (x + y) / 158;
    });
    // A dull ramp, which the first stretch clips nowhere and shows far
    // better than any gentler one.
    const LightImage ramp = light_made([](int x, int) { return 0.3f + 0.1f * x / 95; });
    // A dim ramp in even steps of sRGB value, as the eye scales tones: the
    // first stretch, moving its black point, bends it (its darks spread,
    // the rest pressed together), which the error in light cannot see;
    // part of the way shows it far straighter.
    const LightImage even = light_made(
        [](int x, int) { return srgb_to_linear((30.0f + 170.0f * x / 95) / kSrgbWhite); });
    LightImage seen;
    for (const LightImage* picture : {&spots, &both, &ramp, &even}) {
        eye_view(*picture, seen);
        ShadeImage first;
        first_rule(*picture, first);
        LightImage light;
        ShadeImage shades;
        stretch_and_quantise(*picture, *picture, Dither::kSearch, lights, light, shades);
        if (picture == &ramp) {
            EXPECT_TRUE(shades == first) << "the ramp: the first stretch";
            continue;
        }
        if (picture == &even) {
            LightImage in_key = *picture;
            stretch_in_key(in_key);
            ShadeImage whole;
            quantise(in_key, Dither::kSearch, lights, whole);
            const auto bend = [&](const ShadeImage& of) {
                LightImage as_seen = seen_of(of);
                LightImage picture_seen = seen;
                seen_srgb(as_seen);
                seen_srgb(picture_seen);
                return seen_error(picture_seen, as_seen);
            };
            EXPECT_LT(bend(shades), 0.5 * bend(whole))
                << "the tones in sRGB values kept straighter";
            EXPECT_GT(light[0], 0.005f) << "part of the way";
            continue;
        }
        EXPECT_FALSE(shades == first) << "a gentler stretch";
        EXPECT_LT(seen_error(seen, seen_of(shades)), 0.8 * seen_error(seen, seen_of(first)));
        EXPECT_LE(seen_tone(seen, seen_of(shades)), seen_tone(seen, seen_of(first)));
        EXPECT_LT(light[kPixelCount - 1], 0.75f) << "the lightest of the rest, not lifted to white";
    }
}

// A drawing's plain areas tell it from a photograph, whose grain and
// gradients are hardly ever flat: the drawing's stretches are judged by
// their tone alone (mostly_flat).
TEST(StretchContrast, TellsADrawingFromAPhotograph) {
    const float dark = srgb_to_linear(52 / kSrgbWhite);
    const LightImage drawing = light_made([dark](int x, int y) {
        const int in = std::min({x - 20, 75 - x, y - 10, 53 - y});
        const bool key =
            x >= 28 && x < 68 && y >= 30 && y < 48 && (x - 28) % 10 < 6 && (y - 30) % 6 < 4;
        return key || in < 0 ? 1.0f : in >= 2 ? dark : dark + (1.0f - dark) * (2 - in) / 3.0f;
    });
    EXPECT_TRUE(mostly_flat(drawing));
    const LightImage photo = light_made(
        [](int x, int y) { return 0.2f + 0.1f * std::sin(x * 1.3f + y * 0.7f) + 0.3f * x / 95; });
    EXPECT_FALSE(mostly_flat(photo)) << "a photograph's grain";
    const LightImage ramp = light_made([](int x, int) { return 0.1f + 0.8f * x / 95; });
    EXPECT_FALSE(mostly_flat(ramp)) << "a gradient";
}

// The plain areas' tones of a drawing whose colours were not counted (an
// SVG's smoothed edges give it many): a grey shape with keys on white, its
// edges soft, has two; a photograph's grain, text whose only area is its
// paper, and eight plain areas have none.
TEST(DrawnTones, AreThoseOfAreasTwoToSeven) {
    const float body = srgb_to_linear(70 / kSrgbWhite);
    const LightImage shape = light_made([body](int x, int y) {
        const int in = std::min({x - 20, 75 - x, y - 10, 53 - y});
        const bool key =
            x >= 28 && x < 68 && y >= 30 && y < 48 && (x - 28) % 10 < 6 && (y - 30) % 6 < 4;
        return key || in < 0 ? 1.0f : in >= 2 ? body : body + (1.0f - body) * (2 - in) / 3.0f;
    });
    const LightImage grain = light_made(
        [](int x, int y) { return 0.2f + 0.1f * std::sin(x * 1.3f + y * 0.7f) + 0.3f * x / 95; });
    // Strokes one pixel wide, every fourth column, on paper.
    const LightImage text = light_made([](int x, int) { return x % 4 == 0 ? 0.05f : 1.0f; });
    const LightImage eight = light_made([](int x, int) { return (x / 12) / 7.0f; });
    const LightImage seven = light_made([](int x, int) { return std::min(x / 12, 6) / 6.0f; });
    const struct {
        const LightImage* picture;
        int tones;
    } cases[] = {{&shape, 2}, {&grain, 0}, {&text, 0}, {&eight, 0}, {&seven, 7}};
    for (const auto& c : cases) {
        const PlainTones tones = drawn_tones(*c.picture);
        EXPECT_EQ(tones.count, c.tones) << "case " << &c - cases;
        if (c.picture == &shape && tones.count == 2) {
            EXPECT_EQ(std::min(tones.light[0], tones.light[1]), body);
        }
    }
}

TEST(ScreenGamma, GivesEachLevelItsLightAndDistinctGreys) {
    LevelPalette greys;
    level_greys(kSrgbSteps, greys);
    EXPECT_TRUE(greys == kViewerGreys);
    level_greys(1, greys);
    EXPECT_TRUE((greys == LevelPalette{255, 235, 213, 188, 156, 113, 0})) << "even steps of light";
    LevelLights lights;
    level_lights(2, lights);
    EXPECT_FLOAT_EQ(lights[0], 1);
    EXPECT_FLOAT_EQ(lights[3], 0.25f);
    EXPECT_FLOAT_EQ(lights[6], 0);
    level_lights(kSrgbSteps, lights);
    EXPECT_NEAR(lights[3], 0.2140f, 1e-4) << "sRGB 127.5";
    for (const float gamma : {kLeastGamma, 1.0f, 2.2f, kMostGamma}) {
        level_greys(gamma, greys);
        for (int level = 1; level < kLevelCount; ++level) {
            EXPECT_LT(greys[level], greys[level - 1]) << gamma << " level " << level;
        }
    }
}

constexpr Dither kDithers[] = {Dither::kSearch, Dither::kFloydSteinberg, Dither::kAtkinson,
                               Dither::kOrdered, Dither::kNone};

ShadeLights lights_for(float gamma) {
    ShadeLights lights;
    shade_lights(gamma, lights);
    return lights;
}

const char* name_of(Dither dither) {
    switch (dither) {
    case Dither::kSearch:
        return "Search";
    case Dither::kFloydSteinberg:
        return "FloydSteinberg";
    case Dither::kAtkinson:
        return "Atkinson";
    case Dither::kOrdered:
        return "Ordered";
    case Dither::kNone:
        return "None";
    }
    return "?";
}

} // namespace

// Beside Dither, where GoogleTest looks for it.
void PrintTo(Dither dither, std::ostream* os) {
    *os << name_of(dither);
}

namespace {

class Quantise : public ::testing::TestWithParam<Dither> {};

TEST_P(Quantise, ExactShadesStay) {
    for (const float gamma : {kSrgbSteps, 1.0f, 2.5f}) {
        const ShadeLights lights = lights_for(gamma);
        ShadeImage expected;
        LightImage light;
        for (std::size_t i = 0; i < kPixelCount; ++i) {
            expected[i] = static_cast<std::uint8_t>((i * 7 / 13) % kLevelCount);
            light[i] = lights[expected[i]];
        }
        ShadeImage shades;
        quantise(light, GetParam(), lights, shades);
        EXPECT_TRUE(shades == expected) << gamma;
    }
}

TEST_P(Quantise, KeepsTheLightOfEachValueInBetween) {
    for (const float gamma : {kSrgbSteps, 1.0f}) {
        const ShadeLights lights = lights_for(gamma);
        for (const float value : {0.02f, 0.1f, 0.3f, 0.5f, 0.83f}) {
            ShadeImage shades;
            quantise(light_filled(value), GetParam(), lights, shades);
            double shown = 0;
            for (const std::uint8_t s : shades) {
                ASSERT_LE(s, kTopShade);
                shown += lights[s];
            }
            shown /= kPixelCount;
            if (GetParam() == Dither::kNone) {
                const float nearest =
                    *std::min_element(lights.begin(), lights.end(), [&](float a, float b) {
                        return std::fabs(a - value) < std::fabs(b - value);
                    });
                EXPECT_FLOAT_EQ(shown, nearest) << value;
            } else {
                // Atkinson lets a quarter of the error go.
                const double within = GetParam() == Dither::kAtkinson ? 0.025 : 0.004;
                EXPECT_NEAR(shown, value, within) << gamma << " " << value;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Methods, Quantise, ::testing::ValuesIn(kDithers),
                         [](const auto& info) { return std::string(name_of(info.param)); });

TEST(Quantise, MapsLightOntoTheLevelsOfTheSpacing) {
    // Half the light of white is level 3 exactly when the steps are even in
    // light, and lies between shades 4 and 5 (sRGB 170 and 212.5, light 0.40
    // and 0.66) in sRGB steps.
    ShadeImage shades;
    quantise(light_filled(0.5f), Dither::kNone, lights_for(1), shades);
    EXPECT_TRUE(std::all_of(shades.begin(), shades.end(), [](std::uint8_t s) { return s == 3; }));
    quantise(light_filled(0.5f), Dither::kFloydSteinberg, lights_for(kSrgbSteps), shades);
    EXPECT_TRUE(
        std::all_of(shades.begin(), shades.end(), [](std::uint8_t s) { return s == 4 || s == 5; }));
}

TEST(Quantise, EachDitherGivesItsFixedShades) {
    // A smooth picture; the top left 24 x 6 pixels of each result.
    const LightImage light = light_made([](int x, int y) {
        return std::fmod(0.013f * x + 0.004f * y * y + 0.21f * (x % 5 == 0), 1.0f);
    });
    struct Case {
        Dither dither;
        const char* rows;
    };
    const Case cases[] = {
        {Dither::kSearch,
         "311023222241323433344433 300223222243233433333434 321024223241333343345334 "
         "312223232243333433343443 402224223343334444345344 332324333343334343425444"},
        {Dither::kFloydSteinberg,
         "301123222242323433334434 311123222243233433344333 312124222242333433335344 "
         "312223223243333433344343 322224323343333444345444 422324333343334443435344"},
        {Dither::kAtkinson,
         "311113222242333433334334 311123222242323433334433 311223222243333433334443 "
         "312224223243333433345344 322224233343333434434444 422224333343333543445444"},
        {Dither::kOrdered,
         "211113122233232423334334 301123222242323433435343 311214222333232433334434 "
         "412223323243333443435343 322224232343333433344434 423234333353334443445444"},
        {Dither::kNone,
         "311113222242333433334333 311113222242333433334333 311123222243333433334334 "
         "312224222343333433334444 322224233343333433345444 422224333343333434445444"},
    };
    for (const Case& c : cases) {
        ShadeImage shades;
        quantise(light, c.dither, lights_for(kSrgbSteps), shades);
        std::string rows;
        for (int y = 0; y < 6; ++y) {
            for (int x = 0; x < 24; ++x) {
                rows += static_cast<char>('0' + shades[y * kPictureWidth + x]);
            }
            rows += y < 5 ? " " : "";
        }
        EXPECT_EQ(rows, c.rows) << static_cast<int>(c.dither);
    }
}

// The squared error of the shades against the light as the eye sees both:
// blurred by a Gaussian of sigma one pixel, out to three, with no error
// beyond the picture's edges.
double seen_error(const LightImage& light, const ShadeImage& shades, const ShadeLights& lights) {
    std::vector<double> error(kPixelCount);
    for (std::size_t i = 0; i < kPixelCount; ++i) {
        error[i] = lights[shades[i]] - light[i];
    }
    double sum = 0;
    for (int y = -3; y < kPictureHeight + 3; ++y) {
        for (int x = -3; x < kPictureWidth + 3; ++x) {
            double seen = 0;
            for (int dy = -3; dy <= 3; ++dy) {
                for (int dx = -3; dx <= 3; ++dx) {
                    const int nx = x + dx;
                    const int ny = y + dy;
                    if (nx >= 0 && nx < kPictureWidth && ny >= 0 && ny < kPictureHeight) {
                        seen +=
                            std::exp(-(dx * dx + dy * dy) / 2.0) * error[ny * kPictureWidth + nx];
                    }
                }
            }
            sum += seen * seen;
        }
    }
    return sum;
}

// Pictures the search must do well on: a photo-like mix of a slope, edges
// and texture; fine stripes; and noise, where a search free to do so makes
// specks.
LightImage search_picture(int which) {
    return light_made([which](int x, int y) {
        const float noise = static_cast<float>((x * 7919 + y * 104729 + x * y * 31) % 1000) / 1000;
        switch (which) {
        case 0:
            return std::clamp(0.05f + 0.6f * x / 95 + (x > 40 && x < 60 && y > 20 ? 0.3f : 0) +
                                  0.08f * (noise - 0.5f),
                              0.0f, 1.0f);
        case 1:
            return (x / 2 + y / 3) % 2 == 0 ? 0.15f : 0.7f;
        default:
            return noise;
        }
    });
}

TEST(Search, SeesLessErrorThanFloydSteinbergWithoutAddingSpecks) {
    const ShadeLights lights = lights_for(kSrgbSteps);
    for (int which = 0; which < 3; ++which) {
        SCOPED_TRACE(which);
        const LightImage light = search_picture(which);
        ShadeImage start;
        quantise(light, Dither::kFloydSteinberg, lights, start);
        ShadeImage found;
        quantise(light, Dither::kSearch, lights, found);
        EXPECT_LT(seen_error(light, found, lights), 0.85 * seen_error(light, start, lights));
        // Every speck it leaves was one in the error diffusion's.
        for (int y = 0; y < kPictureHeight; ++y) {
            for (int x = 0; x < kPictureWidth; ++x) {
                ASSERT_TRUE(!speck_at(found, x, y) || speck_at(start, x, y)) << x << ", " << y;
            }
        }
        EXPECT_LE(count_specks(found), count_specks(start));
        // Let free, it would make them on noise.
        ShadeImage free = start;
        search_halftone(light, lights, kSearchPasses, Specks::kAllowed, free);
        if (which == 2) {
            EXPECT_GT(count_specks(free), count_specks(start) + 10);
        }
        // It stops where no move lowers the error: a pass changes nothing.
        ShadeImage again = free;
        EXPECT_EQ(search_halftone(light, lights, 500, Specks::kAllowed, again), 1) << "converged";
        EXPECT_TRUE(again == free);
    }
}

TEST(Quantise, ErrorDiffusionRunsRowsInAlternateDirections) {
    // A ramp alone on row 0, scanned left to right, and its mirror image
    // alone on row 1, scanned right to left, come out as mirror images.
    const auto ramp = [](int x) { return 0.02f + 0.9f * x / (kPictureWidth - 1); };
    const ShadeLights lights = lights_for(kSrgbSteps);
    for (const Dither dither : {Dither::kFloydSteinberg, Dither::kAtkinson}) {
        SCOPED_TRACE(static_cast<int>(dither));
        LightImage first{};
        LightImage second{};
        for (int x = 0; x < kPictureWidth; ++x) {
            first[x] = ramp(x);
            second[kPictureWidth + x] = ramp(kPictureWidth - 1 - x);
        }
        ShadeImage a;
        ShadeImage b;
        quantise(first, dither, lights, a);
        quantise(second, dither, lights, b);
        for (int x = 0; x < kPictureWidth; ++x) {
            ASSERT_EQ(b[kPictureWidth + x], a[kPictureWidth - 1 - x]) << "x " << x;
        }
    }
}

// Light exactly halfway between two shades takes the darker. The shades'
// lights here are eighths, so that each halfway light is exact.
TEST(Quantise, LightHalfwayBetweenTwoShadesTakesTheDarker) {
    ShadeLights lights;
    for (int shade = 0; shade < kLevelCount; ++shade) {
        lights[shade] = shade / 8.0f;
    }
    for (int shade = 0; shade < kTopShade; ++shade) {
        const float halfway = (shade + 0.5f) / 8;
        ShadeImage shades;
        quantise(light_filled(halfway), Dither::kNone, lights, shades);
        EXPECT_EQ(shades[0], shade);
        EXPECT_EQ(shades[kPixelCount - 1], shade);
    }
}

// Error diffusion carries the light to the last row too: each row of a flat
// picture, the bottom one included, shows about its light.
TEST(Quantise, ErrorDiffusionShadesEveryRowToItsLight) {
    const ShadeLights lights = lights_for(kSrgbSteps);
    for (const Dither dither : {Dither::kSearch, Dither::kFloydSteinberg, Dither::kAtkinson}) {
        SCOPED_TRACE(name_of(dither));
        for (const float value : {0.1f, 0.3f, 0.83f}) {
            ShadeImage shades{};
            quantise(light_filled(value), dither, lights, shades);
            for (int y = 0; y < kPictureHeight; ++y) {
                double shown = 0;
                for (int x = 0; x < kPictureWidth; ++x) {
                    shown += lights[shades[y * kPictureWidth + x]];
                }
                // Atkinson lets a quarter of the error go, row by row.
                ASSERT_NEAR(shown / kPictureWidth, value, 0.06) << "row " << y << " of " << value;
            }
        }
    }
}

// The least light moved over every way of giving each grey its own shade,
// darker greys on darker shades: what quantise_plain must find.
std::vector<int> cheapest_shades(const std::vector<float>& values, const std::vector<int>& pixels,
                                 const ShadeLights& lights) {
    const int n = static_cast<int>(values.size());
    std::vector<int> best;
    double least = 1e30;
    std::vector<int> pick(n);
    // Each set of n shades of the seven, as a bit mask, in ascending order.
    for (int mask = 0; mask < 1 << kLevelCount; ++mask) {
        int k = 0;
        double moved = 0;
        for (int shade = 0; shade < kLevelCount; ++shade) {
            if ((mask >> shade & 1) != 0) {
                if (k < n) {
                    pick[k] = shade;
                    moved += pixels[k] * std::fabs(values[k] - lights[shade]);
                }
                ++k;
            }
        }
        if (k == n && moved < least) {
            least = moved;
            best = pick;
        }
    }
    return best;
}

TEST(QuantisePlain, SpreadsGreysThatCrowdOneShadeAtTheLeastCost) {
    const ShadeLights lights = lights_for(kSrgbSteps);
    struct Case {
        const char* what;
        std::vector<float> values; // the greys, darkest first
        std::vector<int> columns;  // how many columns each fills, from the left
    };
    const Case cases[] = {
        {"three about shade 3, the lightest widest", {0.20f, 0.21f, 0.22f}, {10, 16, 70}},
        {"three about shade 3, the darkest widest", {0.20f, 0.21f, 0.22f}, {70, 16, 10}},
        {"four at black", {0.001f, 0.002f, 0.003f, 0.004f}, {40, 30, 20, 6}},
        {"three at white, the darkest few", {0.97f, 0.98f, 0.99f}, {2, 47, 47}},
        {"five about the middle", {0.30f, 0.31f, 0.32f, 0.33f, 0.34f}, {5, 30, 20, 40, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<int> first_column;
        std::vector<int> pixels;
        int x0 = 0;
        for (const int columns : c.columns) {
            first_column.push_back(x0);
            pixels.push_back(columns * kPictureHeight);
            x0 += columns;
        }
        ASSERT_EQ(x0, kPictureWidth);
        const LightImage light = light_made([&](int x, int) {
            std::size_t g = 0;
            while (g + 1 < first_column.size() && x >= first_column[g + 1]) {
                ++g;
            }
            return c.values[g];
        });
        ShadeImage shades;
        ASSERT_TRUE(quantise_plain(light, light, lights, shades));
        const std::vector<int> expected = cheapest_shades(c.values, pixels, lights);
        for (std::size_t g = 0; g < expected.size(); ++g) {
            EXPECT_EQ(shades[first_column[g]], expected[g]) << "grey " << g;
        }
    }
}

TEST(QuantisePlain, TakesEachOfAFewGreysToItsNearestShadeAndKeepsThemDistinct) {
    const ShadeLights lights = lights_for(kSrgbSteps);
    struct Case {
        const char* what;
        std::vector<float> values; // the picture's lights, in stripes of columns
        std::vector<int> shades;   // and the shade of each
    };
    const Case cases[] = {
        {"each on its nearest", {lights[0], 0.2f, lights[6]}, {0, 3, 6}},
        // Both nearest shade 3 (light 0.214): the one with fewer pixels (the
        // second stripe of three) moves.
        {"two nearest one shade", {0.20f, 0.23f, 0.23f}, {2, 3, 3}},
        {"seven, out of order", {0.9f, 0.1f, 0.5f, 0.05f, 0.7f, 0.3f, 0.2f}, {6, 1, 4, 0, 5, 3, 2}},
        {"seven all within one shade",
         {0.50f, 0.51f, 0.52f, 0.53f, 0.54f, 0.55f, 0.56f},
         {0, 1, 2, 3, 4, 5, 6}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int stripes = static_cast<int>(c.values.size());
        const LightImage light =
            light_made([&](int x, int) { return c.values[x * stripes / kPictureWidth]; });
        ShadeImage shades;
        ASSERT_TRUE(quantise_plain(light, light, lights, shades));
        for (int x = 0; x < kPictureWidth; ++x) {
            ASSERT_EQ(shades[x], c.shades[x * stripes / kPictureWidth]) << "x " << x;
            ASSERT_EQ(shades[63 * kPictureWidth + x], shades[x]);
        }
    }
    // Eight greys are dithered.
    const LightImage eight = light_made([](int x, int) { return x % 8 / 8.0f; });
    ShadeImage untouched{};
    EXPECT_FALSE(quantise_plain(eight, eight, lights, untouched));
    EXPECT_TRUE(untouched == ShadeImage{});
    // Three greys of which the contrast clipped the two darkest together:
    // they stay apart, in their order.
    const LightImage before = light_made([](int x, int) {
        return x < 2 ? 0.01f : x < 50 ? 0.05f : 0.6f;
    });
    const LightImage after = light_made([](int x, int) {
        return x < 2 ? 0.0f : x < 50 ? 0.0f : 1.0f;
    });
    ShadeImage shades;
    ASSERT_TRUE(quantise_plain(before, after, lights, shades));
    EXPECT_EQ(shades[0], 0);
    EXPECT_EQ(shades[10], 1);
    EXPECT_EQ(shades[60], 6);
    // So through the whole preparation: ten black pixels, fewer than the
    // stretch lets go dark, stay darker than the dark grey.
    GreyImage grey;
    grey.fill(200);
    std::fill(grey.begin(), grey.begin() + 3000, 60.0f);
    std::fill(grey.begin(), grey.begin() + 10, 0.0f);
    PrepareOptions options;
    int given = 0;
    shade_picture(grey, options, shades, given);
    EXPECT_LT(shades[9], shades[100]) << "the first pixels may take the shades given";
    EXPECT_LT(shades[100], shades[5000]);
}

TEST(GiveMissingShades, GivesThemApartWhereTheyChangeThePictureLeast) {
    const ShadeLights lights = lights_for(kSrgbSteps);
    // The left half flat on shade 3's light, the right half a grey between
    // shades 4 and 5, dithered: 0, 1, 2 and 6 are missing, and go to the
    // busy half, apart.
    const LightImage light =
        light_made([&](int x, int) { return x < 48 ? lights[3] : (lights[4] + lights[5]) / 2; });
    ShadeImage shades;
    quantise(light, Dither::kFloydSteinberg, lights, shades);
    const ShadeImage before = shades;
    const double error_before = seen_error(light, shades, lights);
    EXPECT_EQ(give_missing_shades(light, lights, shades), 4);
    std::vector<int> given;
    for (std::size_t i = 0; i < kPixelCount; ++i) {
        if (shades[i] != before[i]) {
            given.push_back(static_cast<int>(i));
            EXPECT_GE(i % 96, 45u) << "in or beside the busy half: " << i;
        }
    }
    ASSERT_EQ(given.size(), 4u);
    for (std::size_t a = 0; a < given.size(); ++a) {
        for (std::size_t b = a + 1; b < given.size(); ++b) {
            EXPECT_TRUE(std::abs(given[a] % 96 - given[b] % 96) >= 12 ||
                        std::abs(given[a] / 96 - given[b] / 96) >= 12)
                << given[a] << " and " << given[b];
        }
    }
    // Less change than at the pixels nearest each shade's light would make.
    ShadeImage nearest = before;
    for (const int shade : {0, 1, 2, 6}) {
        std::size_t at = 0;
        for (std::size_t i = 0; i < kPixelCount; ++i) {
            at =
                std::fabs(light[i] - lights[shade]) < std::fabs(light[at] - lights[shade]) ? i : at;
        }
        nearest[at] = static_cast<std::uint8_t>(shade);
    }
    EXPECT_LT(seen_error(light, shades, lights) - error_before,
              seen_error(light, nearest, lights) - error_before);
    EXPECT_EQ(give_missing_shades(light, lights, shades), 0) << "none missing";
}

TEST(GiveMissingShades, GivesSixShadesApartAndTakesNoShadesLastPixel) {
    const ShadeLights lights = lights_for(kSrgbSteps);
    // All white, but for one black pixel in the middle: shades 1 to 5 go to
    // one white pixel each, apart, and the black pixel stays. Shade 1 goes
    // beside it, where it is no speck.
    const LightImage light = light_filled(1);
    ShadeImage shades;
    shades.fill(kTopShade);
    shades[32 * 96 + 48] = 0;
    EXPECT_EQ(give_missing_shades(light, lights, shades), 5);
    std::array<int, kLevelCount> count{};
    std::vector<int> given;
    for (std::size_t i = 0; i < kPixelCount; ++i) {
        ++count[shades[i]];
        if (shades[i] != kTopShade && i != 32 * 96 + 48) {
            given.push_back(static_cast<int>(i));
        }
    }
    EXPECT_EQ(shades[32 * 96 + 48], 0);
    EXPECT_EQ(count[kTopShade], 6138);
    const auto one = std::find(shades.begin(), shades.end(), 1) - shades.begin();
    EXPECT_FALSE(speck_at(shades, static_cast<int>(one % 96), static_cast<int>(one / 96)));
    for (int s = 0; s < kTopShade; ++s) {
        EXPECT_EQ(count[s], 1) << s;
    }
    for (std::size_t a = 0; a < given.size(); ++a) {
        for (std::size_t b = a + 1; b < given.size(); ++b) {
            EXPECT_TRUE(std::abs(given[a] % 96 - given[b] % 96) >= 12 ||
                        std::abs(given[a] / 96 - given[b] / 96) >= 12)
                << given[a] << " and " << given[b];
        }
    }
    // All seven missing: black first, then the others.
    shades.fill(kTopShade);
    EXPECT_EQ(give_missing_shades(light_filled(0.5f), lights, shades), 6);
}

TEST(GiveMissingShades, TwoMissingShadesDoNotTakeTheLastPixelOfAThird) {
    const ShadeLights lights = lights_for(kSrgbSteps);
    // White, but for two black pixels far apart whose light is shade 5's,
    // shade 3 beside the second, and shades 1 and 2 at the bottom left,
    // each on its own light: shades 4 and 5 are missing, and either lowers
    // the error most on a black pixel. Shade 4 takes the second, where it
    // is no speck; the first is then black's last, and shade 5 goes
    // elsewhere.
    const std::size_t black[] = {10 * 96 + 10, 50 * 96 + 80};
    LightImage light = light_filled(1);
    ShadeImage shades;
    shades.fill(kTopShade);
    for (const std::size_t p : black) {
        light[p] = lights[5];
        shades[p] = 0;
    }
    for (const auto& [p, s] : {std::pair{black[1] + 1, 3}, {63 * 96 + 2, 1}, {63 * 96 + 4, 2}}) {
        light[p] = lights[s];
        shades[p] = static_cast<std::uint8_t>(s);
    }
    EXPECT_EQ(give_missing_shades(light, lights, shades), 2);
    std::array<int, kLevelCount> count{};
    for (const std::uint8_t s : shades) {
        ++count[s];
    }
    for (int s = 0; s < kLevelCount; ++s) {
        EXPECT_EQ(count[s], s == kTopShade ? 6138 : 1) << s;
    }
    EXPECT_EQ(shades[black[0]], 0);
    EXPECT_EQ(shades[black[1]], 4);
}

TEST(GiveMissingShades, TiesGoToTheFirstPixelInReadingOrder) {
    // All white, light and shade: every pixel adds the same error for black,
    // which goes to the top left pixel; shade 1, next, to the first pixel
    // far enough from it along the top row.
    const ShadeLights lights = lights_for(kSrgbSteps);
    ShadeImage shades;
    shades.fill(kTopShade);
    EXPECT_EQ(give_missing_shades(light_filled(1), lights, shades), 6);
    EXPECT_EQ(shades[0], 0);
    EXPECT_EQ(std::find(shades.begin(), shades.end(), 1) - shades.begin(), 12);
}

TEST(Chart, ShowsEachBandsLightBesideItsSquares) {
    ShadeImage shades;
    draw_chart(shades);
    std::array<int, kLevelCount> count{};
    for (const std::uint8_t s : shades) {
        ++count[s];
    }
    for (int s = 0; s < kLevelCount; ++s) {
        EXPECT_GT(count[s], 0) << "shade " << s;
    }
    for (int band = 0; band < kChartBands; ++band) {
        int marks = 0;
        for (int x = band * 16; x < band * 16 + 16; ++x) {
            marks += shades[1 * kPictureWidth + x] == 0;
        }
        EXPECT_EQ(marks, band + 1);
        for (int level = 1; level <= 5; ++level) {
            const int top = 4 + (level - 1) * 12;
            // The square, 8 x 6 in the middle, is the level's shade; around
            // it the mix of black and white has the band's light for it.
            EXPECT_EQ(shades[(top + 6) * kPictureWidth + band * 16 + 8], kTopShade - level);
            int white = 0;
            int mixed = 0;
            for (int y = top; y < top + 12; ++y) {
                for (int x = band * 16; x < band * 16 + 16; ++x) {
                    const std::uint8_t s = shades[y * kPictureWidth + x];
                    if (s == 0 || s == kTopShade) {
                        white += s == kTopShade;
                        ++mixed;
                    }
                }
            }
            EXPECT_EQ(mixed, 16 * 12 - 8 * 6);
            EXPECT_NEAR(static_cast<double>(white) / mixed,
                        std::pow((6 - level) / 6.0, kChartGammas[band]), 0.04)
                << "band " << band << " level " << level;
        }
    }
}

} // namespace
} // namespace zorvanel
