// The Linux build's decoders through the preparer's seam: every kind of file
// each one reads gives the grid the same picture as a PNG gives, and every
// hostile file gives its one fault.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <map>
#include <string>

#include "decoder_files.hpp"
#include "gif_tiff_files.hpp"
#include "picture_files.hpp"
#include "platform/pictures.hpp"
#include "platform/pictures_linux.hpp"
#include "reading/picture_input.hpp"
#include "shaping/fit.hpp"

namespace zorvanel {
namespace {

using test::Picture;
namespace fs = std::filesystem;

Reduction g_grid; // large, so not on the stack

// While set, this program may open no library, as after a step that
// forbids it (see dlopen below).
bool g_no_libraries = false;

PictureFault read(const std::string& file) {
    end_reduction(g_grid);
    std::FILE* in = fmemopen(const_cast<char*>(file.data()), file.size(), "rb");
    if (in == nullptr) {
        ADD_FAILURE() << "no stream";
        return PictureFault::kUnreadable;
    }
    const PictureFault fault = read_picture(in, g_grid);
    std::fclose(in);
    if (fault != PictureFault::kNone) {
        EXPECT_EQ(g_grid.cells, nullptr) << "a refused picture holds no grid";
    }
    return fault;
}

// The picture as the screen shows it, from the file.
bool screen_of(const std::string& file, GreyImage& grey, Fit fit = Fit::kCrop) {
    const bool read_well = read(file) == PictureFault::kNone;
    EXPECT_TRUE(read_well);
    const bool fitted = read_well && fit_reduction(g_grid, fit, grey);
    end_reduction(g_grid);
    return fitted;
}

float largest_difference(const GreyImage& a, const GreyImage& b) {
    float most = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        most = std::max(most, std::abs(a[i] - b[i]));
    }
    return most;
}

float mean_difference(const GreyImage& a, const GreyImage& b) {
    double sum = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        sum += std::abs(a[i] - b[i]);
    }
    return static_cast<float>(sum / a.size());
}

// A photo with fine detail and a transparent corner, as RGBA.
Picture detailed(int width, int height, bool alpha) {
    Picture p = test::photo(width, height, alpha ? 4 : 3);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            std::uint8_t* px = &p.pixels[(static_cast<std::size_t>(y) * width + x) * p.channels];
            if ((x / 3 + y / 3) % 2 == 0) {
                px[1] = static_cast<std::uint8_t>(px[1] / 2);
            }
            if (alpha) {
                px[3] = static_cast<std::uint8_t>(x < width / 4 ? 255 * y / height : 255);
            }
        }
    }
    return p;
}

Picture without_alpha(const Picture& p) {
    Picture rgb{p.width, p.height, 3, {}};
    for (std::size_t i = 0; i < p.pixels.size(); i += 4) {
        rgb.pixels.insert(rgb.pixels.end(), &p.pixels[i], &p.pixels[i + 3]);
    }
    return rgb;
}

TEST(LinuxDecoders, EveryKindOfFileShowsTheSamePicture) {
    // Small enough that no decoder reduces it on the way: at 7/8 it would
    // leave its grid of 384 x 288 cells short of pixels.
    const Picture rgba = detailed(400, 300, true);
    const Picture rgb = without_alpha(rgba);
    GreyImage expected;
    ASSERT_TRUE(screen_of(test::png_of(rgba), expected));
    GreyImage opaque;
    ASSERT_TRUE(screen_of(test::png_of(rgb), opaque));
    struct Case {
        const char* what;
        std::string file;
        const GreyImage& expected;
        float mean; // differences allowed, in 8-bit grey levels: on average,
        float most; // and at any one pixel
    };
    // The lossy ones lose a little of the fine checker the picture holds;
    // a JPEG also loses it to the decoder's averaging in sRGB values, when
    // it decodes at a reduced scale, and a GIF to its 252 colours.
    const Case cases[] = {
        {"interlaced PNG", test::png_of(rgba, 8, true), expected, 0.01f, 0.01f},
        {"16-bit PNG", test::png_of(rgba, 16), expected, 0.01f, 0.01f},
        {"16-bit interlaced PNG", test::png_of(rgba, 16, true), expected, 0.01f, 0.01f},
        {"lossless WebP", test::webp_of(rgba), expected, 0.01f, 0.01f},
        {"lossy WebP", test::webp_of(rgba, 95), expected, 2, 10},
        {"JPEG", test::libjpeg_of(rgb, test::JpegKind::kBaseline), opaque, 2.5f, 10},
        {"progressive JPEG", test::libjpeg_of(rgb, test::JpegKind::kProgressive), opaque, 2.5f, 10},
        {"Adobe CMYK JPEG", test::libjpeg_of(rgb, test::JpegKind::kCmyk), opaque, 2.5f, 10},
        // YCCK keeps its colour at half the resolution, as YCbCr does.
        {"Adobe YCCK JPEG", test::libjpeg_of(rgb, test::JpegKind::kYcck), opaque, 3, 10},
        {"arithmetic-coded progressive JPEG", test::libjpeg_of(rgb, test::JpegKind::kArithmetic),
         opaque, 2.5f, 10},
        {"GIF", test::gif(rgb), opaque, 6, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GreyImage grey;
        ASSERT_TRUE(screen_of(c.file, grey));
        EXPECT_LE(mean_difference(grey, c.expected), c.mean);
        EXPECT_LE(largest_difference(grey, c.expected), c.most);
    }
}

// The light of an sRGB value (0 to 255), written out here.
double srgb_light(double srgb) {
    const double v = srgb / 255;
    return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}

// The sRGB value of a light.
double srgb_of(double light) {
    const double v = light <= 0.0031308 ? light * 12.92 : 1.055 * std::pow(light, 1 / 2.4) - 0.055;
    return 255 * v;
}

// Half-transparent grey in a TIFF, its alpha associated (the grey stored
// premultiplied) or not (libtiff premultiplies it, to the nearest): each
// pixel's grey comes back as the 8-bit value nearest the premultiplied
// one's, times 255 over the alpha, and the cell keeps that light times the
// alpha. A small picture: one cell a pixel.
TEST(LinuxDecoders, HalfTransparentTiffGreysComeBackToTheNearestValue) {
    struct Case {
        std::uint8_t grey; // as stored
        std::uint8_t alpha;
        std::uint8_t straight_if_associated; // round(grey * 255 / alpha)
        std::uint8_t straight_if_not;        // the same of round(grey * alpha / 255)
    };
    const Case cases[] = {
        {51, 128, 102, 52},   {101, 200, 129, 101}, {50, 128, 100, 50},   {1, 3, 85, 0},
        {2, 3, 170, 0},       {64, 255, 64, 64},    {100, 77, 255, 99},   {40, 77, 132, 40},
        {255, 128, 255, 255}, {17, 51, 85, 15},     {200, 254, 201, 200}, {9, 0, 0, 0},
    };
    Picture rgba{static_cast<int>(std::size(cases)), 1, 4, {}};
    Picture grey_alpha{rgba.width, 1, 2, {}};
    for (const Case& c : cases) {
        rgba.pixels.insert(rgba.pixels.end(), {c.grey, c.grey, c.grey, c.alpha});
        grey_alpha.pixels.insert(grey_alpha.pixels.end(), {c.grey, c.alpha});
    }
    const struct {
        const Picture& picture;
        bool associated;
    } files[] = {{rgba, true}, {rgba, false}, {grey_alpha, true}, {grey_alpha, false}};
    for (const auto& [p, associated] : files) {
        SCOPED_TRACE(std::string(associated ? "associated, " : "unassociated, ") +
                     (p.channels == 4 ? "RGBA" : "grey and alpha"));
        ASSERT_EQ(read(test::tiff(p, 0, 8, associated)), PictureFault::kNone);
        ASSERT_EQ(g_grid.columns, p.width);
        for (int i = 0; i < p.width; ++i) {
            const Case& c = cases[i];
            const double alpha = c.alpha / 255.0;
            // libtiff premultiplies an unassociated alpha of colour, which
            // rounds, and hands grey with it over as stored.
            const int straight = associated        ? c.straight_if_associated
                                 : p.channels == 4 ? c.straight_if_not
                                                   : c.grey;
            EXPECT_NEAR(g_grid.cells[2 * i], srgb_light(straight) * alpha, 1e-5)
                << "grey " << int{c.grey} << ", alpha " << int{c.alpha};
            EXPECT_NEAR(g_grid.cells[2 * i + 1], alpha, 1e-6);
        }
    }
    end_reduction(g_grid);
}

// An SVG's colours by their weights in the light; a drawing's sides from
// its size, or from its view box alone, across or down; and its
// half-transparent edges the colour they are of.
TEST(LinuxDecoders, AnSvgGivesEachColourItsLightAndKeepsItsSides) {
    const std::string open = "<svg xmlns=\"http://www.w3.org/2000/svg\" ";
    const std::string across = "<rect width=\"10\" height=\"10\" fill=\"#f00\"/>"
                               "<rect x=\"10\" width=\"10\" height=\"10\" fill=\"#0f0\"/>"
                               "<rect x=\"20\" width=\"10\" height=\"10\" fill=\"#00f\"/>";
    const std::string down = "<rect width=\"10\" height=\"10\" fill=\"#f00\"/>"
                             "<rect y=\"10\" width=\"10\" height=\"10\" fill=\"#0f0\"/>"
                             "<rect y=\"20\" width=\"10\" height=\"10\" fill=\"#00f\"/>";
    const struct {
        const char* what;
        std::string file;
        bool wide; // three squares across, or down
    } cases[] = {
        {"a view box alone, wide", open + "viewBox=\"0 0 30 10\">" + across + "</svg>", true},
        {"a view box alone, tall", open + "viewBox=\"0 0 10 30\">" + down + "</svg>", false},
        {"a size, wide", open + "width=\"30\" height=\"10\">" + across + "</svg>", true},
        {"a size, tall", open + "width=\"10\" height=\"30\">" + down + "</svg>", false},
        {"a size and a larger view box, tall",
         open + "width=\"10\" height=\"30\" viewBox=\"0 0 100 300\"><g transform=\"scale(10)\">" +
             down + "</g></svg>",
         false},
    };
    const double weights[3] = {0.2126, 0.7152, 0.0722};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(read(c.file), PictureFault::kNone);
        const int along = c.wide ? g_grid.columns : g_grid.rows;
        const int other = c.wide ? g_grid.rows : g_grid.columns;
        EXPECT_NEAR(static_cast<double>(along) / other, 3, 0.02)
            << g_grid.columns << " x " << g_grid.rows;
        for (int square = 0; square < 3; ++square) {
            // The middle cell of each square.
            const int at = along * (2 * square + 1) / 6;
            const int x = c.wide ? at : other / 2;
            const int y = c.wide ? other / 2 : at;
            const float* cell =
                &g_grid.cells[(static_cast<std::size_t>(y) * g_grid.columns + x) * 2];
            EXPECT_NEAR(cell[0], weights[square], 1e-4) << "square " << square;
            EXPECT_NEAR(cell[1], 1, 1e-6);
        }
    }
    // Grey 100 at 19 opacities, and a disc's soft edge: each cell partly
    // covered has the grey's own colour, to within the 8-bit steps of the
    // drawing's premultiplied pixels (one step, over the alpha) and the
    // rounding back.
    std::string stripes = open + "width=\"190\" height=\"60\">";
    for (int k = 1; k < 20; ++k) {
        stripes += "<rect x=\"" + std::to_string(10 * (k - 1)) +
                   "\" width=\"10\" height=\"30\" fill=\"#646464\" fill-opacity=\"" +
                   std::to_string(k / 20.0) + "\"/>";
    }
    stripes += "<circle cx=\"95\" cy=\"45\" r=\"14.3\" fill=\"#646464\"/></svg>";
    ASSERT_EQ(read(stripes), PictureFault::kNone);
    int partial = 0;
    for (int i = 0; i < g_grid.columns * g_grid.rows; ++i) {
        const float alpha = g_grid.cells[2 * i + 1];
        if (alpha > 0.02f && alpha < 0.98f) {
            const double straight = srgb_of(g_grid.cells[2 * i] / alpha);
            ASSERT_NEAR(straight, 100, 0.5 + 1 / alpha + 0.05)
                << "cell " << i << ", alpha " << alpha;
            ++partial;
        }
    }
    EXPECT_GT(partial, 1000);
    end_reduction(g_grid);
}

TEST(LinuxDecoders, GreyAndPaletteAndTransparencyChunksAreRead) {
    // Four greys by palette, the last transparent through tRNS, against the
    // same pixels as grey and alpha.
    const int w = 64;
    const int h = 48;
    std::vector<std::uint8_t> indices(static_cast<std::size_t>(w) * h);
    Picture grey_alpha{w, h, 2, {}};
    const std::uint8_t greys[4] = {0, 90, 180, 255};
    for (std::size_t i = 0; i < indices.size(); ++i) {
        indices[i] = static_cast<std::uint8_t>((i % w / 16 + i / w / 12) % 4);
        grey_alpha.pixels.push_back(greys[indices[i]]);
        grey_alpha.pixels.push_back(indices[i] == 3 ? 0 : 255);
    }
    std::string palette;
    for (const std::uint8_t g : greys) {
        palette += std::string(3, static_cast<char>(g));
    }
    GreyImage expected;
    ASSERT_TRUE(screen_of(test::png_of(grey_alpha), expected));
    GreyImage grey;
    ASSERT_TRUE(screen_of(
        test::png_palette(w, h, indices, palette, std::string("\xff\xff\xff\0", 4)), grey));
    EXPECT_LE(largest_difference(grey, expected), 0.01f);

    // An index past a palette of three is black, as if the palette went on
    // in black.
    ASSERT_TRUE(screen_of(test::png_palette(w, h, indices, palette.substr(0, 9)), grey));
    ASSERT_TRUE(screen_of(
        test::png_palette(w, h, indices, palette.substr(0, 9) + std::string(3, '\0')), expected));
    EXPECT_EQ(grey, expected);
}

// A grey or colour PNG whose transparency chunk names one value: those
// pixels are transparent, as if the file carried alpha (such a file is
// decoded through RGBA, the others as stored).
TEST(LinuxDecoders, APngTransparentColourIsTransparent) {
    const int w = 64;
    const int h = 48;
    for (const int channels : {1, 3}) {
        Picture plain{w, h, channels, {}};
        Picture with_alpha{w, h, channels + 1, {}};
        for (int i = 0; i < w * h; ++i) {
            const std::uint8_t g = (i % w / 16 + i / w / 12) % 2 == 0 ? 90 : 200;
            for (int c = 0; c < channels; ++c) {
                plain.pixels.push_back(g);
                with_alpha.pixels.push_back(g);
            }
            with_alpha.pixels.push_back(g == 90 ? 0 : 255);
        }
        const std::string value = std::string("\0\x5a", 2); // 90, in 16 bits
        std::string transparency;
        for (int c = 0; c < channels; ++c) {
            transparency += value;
        }
        GreyImage expected;
        ASSERT_TRUE(screen_of(test::png_of(with_alpha), expected));
        GreyImage grey;
        ASSERT_TRUE(
            screen_of(test::png_of(plain, 8, false, test::png_chunk("tRNS", transparency)), grey));
        EXPECT_LE(largest_difference(grey, expected), 0.01f) << channels << " channels";
    }
}

TEST(LinuxDecoders, BigAncillaryPngChunksAreSkippedNotRefused) {
    // A colour profile that inflates to 3 MB, compressed text to 50 MB,
    // plain text of 2 MB: none is kept, and the picture reads as without.
    const Picture p = detailed(64, 48, true);
    const std::string chunks =
        test::png_chunk("iCCP",
                        std::string("icc\0\0", 5) + test::compressed(std::string(3 << 20, 'p'))) +
        test::png_chunk("zTXt", std::string("Comment\0\0", 9) +
                                    test::compressed(std::string(50 << 20, 't'))) +
        test::png_chunk("tEXt", "Comment" + std::string(1, '\0') + std::string(2 << 20, 'x'));
    GreyImage expected;
    ASSERT_TRUE(screen_of(test::png_of(p), expected));
    GreyImage grey;
    ASSERT_TRUE(screen_of(test::png_of(p, 8, false, chunks), grey));
    EXPECT_EQ(grey, expected);
}

TEST(LinuxDecoders, AGifIndexPastItsColourMapIsBlack) {
    // The regression file: 8 x 8 pixels of indices (x + y) % 4 through a
    // map of black and white.
    std::ifstream in(fs::path(ZORVANEL_FUZZ_REGRESSIONS) / "prepare" / "gif-index-past-colour-map",
                     std::ios::binary);
    const std::string gif{std::istreambuf_iterator<char>(in), {}};
    std::vector<std::uint8_t> indices;
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
            indices.push_back(static_cast<std::uint8_t>((x + y) % 4));
        }
    }
    const std::string palette("\0\0\0\xff\xff\xff\0\0\0\0\0\0", 12);
    GreyImage expected;
    ASSERT_TRUE(screen_of(test::png_palette(8, 8, indices, palette), expected));
    GreyImage grey;
    ASSERT_TRUE(screen_of(gif, grey));
    EXPECT_EQ(grey, expected);
}

TEST(LinuxDecoders, AFramedGifAndItsTransparencyLieOnTheirCanvas) {
    // A frame 30 pixels in from every edge of its screen, the picture's
    // transparent pixels through the table's transparent index.
    const Picture inner = test::photo(150, 220, 2);
    Picture framed{210, 280, 2, std::vector<std::uint8_t>(210 * 280 * 2, 0)};
    for (int y = 0; y < inner.height; ++y) {
        for (int x = 0; x < inner.width; ++x) {
            std::memcpy(&framed.pixels[(static_cast<std::size_t>(y + 30) * 210 + x + 30) * 2],
                        &inner.pixels[(static_cast<std::size_t>(y) * 150 + x) * 2], 2);
        }
    }
    GreyImage expected;
    ASSERT_TRUE(screen_of(test::png_of(framed), expected, Fit::kPad));
    GreyImage grey;
    ASSERT_TRUE(screen_of(test::gif(inner, 30), grey, Fit::kPad));
    EXPECT_LE(largest_difference(grey, expected), 8);
}

TEST(LinuxDecoders, AnAnimatedWebpShowsItsFirstFrameOnItsCanvas) {
    // A first frame of 150 x 220 at (30, 50) on a canvas of 210 x 280, and a
    // second frame of black over all of it; against a PNG of the canvas
    // with the first frame on it, transparent around.
    const Picture inner = detailed(150, 220, true);
    Picture canvas{210, 280, 4, std::vector<std::uint8_t>(210 * 280 * 4, 0)};
    for (int y = 0; y < inner.height; ++y) {
        std::memcpy(&canvas.pixels[(static_cast<std::size_t>(y + 50) * 210 + 30) * 4],
                    &inner.pixels[static_cast<std::size_t>(y) * 150 * 4], 150 * 4);
    }
    Picture black{210, 280, 4, {}};
    for (int i = 0; i < 210 * 280; ++i) {
        black.pixels.insert(black.pixels.end(), {0, 0, 0, 255});
    }
    const std::vector<test::Frame> frames = {{inner, 30, 50}, {black, 0, 0}};
    GreyImage expected;
    ASSERT_TRUE(screen_of(test::png_of(canvas), expected, Fit::kPad));
    GreyImage grey;
    ASSERT_TRUE(screen_of(test::animated_webp(210, 280, frames), grey, Fit::kPad));
    EXPECT_LE(largest_difference(grey, expected), 0.01f);
    // And its EXIF chunk's orientation.
    ASSERT_EQ(read(test::animated_webp(210, 280, frames, 6)), PictureFault::kNone);
    EXPECT_EQ(g_grid.orientation, 6);
    end_reduction(g_grid);
}

TEST(LinuxDecoders, EveryOrientationIsRead) {
    const Picture upright = detailed(120, 80, false);
    for (int orientation = 1; orientation <= 8; ++orientation) {
        SCOPED_TRACE(orientation);
        const Picture stored = test::stored_for(upright, orientation);
        const struct {
            const char* what;
            std::string file;
        } files[] = {
            {"PNG", test::with_png_exif(test::png_of(stored), orientation)},
            {"JPEG", test::with_jpeg_exif(test::libjpeg_of(stored, test::JpegKind::kBaseline),
                                          orientation)}};
        for (const auto& f : files) {
            SCOPED_TRACE(f.what);
            ASSERT_EQ(read(f.file), PictureFault::kNone);
            EXPECT_EQ(g_grid.orientation, orientation);
            EXPECT_EQ(g_grid.width, stored.width);
        }
    }
    end_reduction(g_grid);
}

// A JPEG's APP1 segments: the first that holds EXIF gives the orientation,
// and one too short to hold its own length is damaged, whatever follows.
TEST(LinuxDecoders, TheFirstExifSegmentOfAJpegCounts) {
    const std::string jpeg = test::libjpeg_of(detailed(64, 48, false), test::JpegKind::kBaseline);
    const struct {
        const char* what;
        std::string file;
        PictureFault fault;
        int orientation;
    } cases[] = {
        {"two EXIF segments", test::with_jpeg_exif(test::with_jpeg_exif(jpeg, 3), 6),
         PictureFault::kNone, 6},
        {"an APP1 of length 1, then 70 KB",
         "\xFF\xD8\xFF\xE1\x00\x01" + std::string(70000, '\x45') + jpeg.substr(2),
         PictureFault::kDamaged, 0},
        {"an APP1 of length 0",
         "\xFF\xD8\xFF\xE1\x00\x00" + std::string(70000, '\x45') + jpeg.substr(2),
         PictureFault::kDamaged, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(read(c.file), c.fault);
        if (c.fault == PictureFault::kNone) {
            EXPECT_EQ(g_grid.orientation, c.orientation);
        }
    }
    end_reduction(g_grid);
}

// Each file that ever made a decoder misbehave, in the fuzz target's
// regressions, and the fault it gives now.
TEST(LinuxDecoders, EveryHostileFileGivesItsFault) {
    const std::map<std::string, PictureFault> expected = {
        {"jpeg-fill-bytes-before-start-then-table-of-300-codes", PictureFault::kNotAPicture},
        {"jpeg-fill-bytes-then-table-of-300-codes", PictureFault::kDamaged},
        {"jpeg-huffman-table-over-256-codes", PictureFault::kDamaged},
        {"jpeg-100-empty-scans-16384", PictureFault::kDamaged},
        {"jpeg-100-empty-scans-16384x8192", PictureFault::kDamaged},
        {"jpeg-no-image-data-16384", PictureFault::kDamaged},
        {"jpeg-100-tiny-scans", PictureFault::kNone},
        {"jpeg-127-tiny-scans", PictureFault::kDamaged},
        {"jpeg-dc-predictor-overflow", PictureFault::kNone},
        {"jpeg-dc-category-37", PictureFault::kDamaged},
        {"jpeg-lossless", PictureFault::kLosslessJpeg},
        {"jpeg-12-bit", PictureFault::k12BitJpeg},
        {"png-palette-shorter-than-indices", PictureFault::kNone},
        {"png-empty-first-data-chunk", PictureFault::kNone},
        {"gif-index-past-colour-map", PictureFault::kNone},
        {"webp-lossless-16383-square", PictureFault::kNoMemory},
        {"webp-single-symbols-16383x8191", PictureFault::kNoMemory},
        {"jpeg-separate-scans-arithmetic", PictureFault::kNone},
        {"jpeg-arithmetic-scans-without-data", PictureFault::kDamaged},
        {"gif-without-colour-table", PictureFault::kNone},
        {"bmp-cut-before-bit-count", PictureFault::kDamaged},
        {"pnm-number-past-int", PictureFault::kDamaged},
    };
    const fs::path dir = fs::path(ZORVANEL_FUZZ_REGRESSIONS) / "prepare";
    std::size_t files = 0;
    for (const auto& entry : fs::directory_iterator(dir)) {
        const std::string name = entry.path().filename().string();
        if (name == ".keep") {
            continue;
        }
        SCOPED_TRACE(name);
        const auto it = expected.find(name);
        ASSERT_NE(it, expected.end()) << "a regression without its expected fault";
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string bytes{std::istreambuf_iterator<char>(in), {}};
        EXPECT_EQ(read(bytes), it->second);
        ++files;
    }
    EXPECT_EQ(files, expected.size());
    end_reduction(g_grid);
}

// A stream whose size the file system does not give is cut at the limit.
TEST(LinuxDecoders, AStreamPastTheLimitIsTooLarge) {
    PictureStream stream;
    stream.file = std::fopen("/dev/zero", "rb");
    ASSERT_NE(stream.file, nullptr);
    std::uint8_t* bytes = nullptr;
    std::size_t size = 0;
    EXPECT_EQ(read_whole_stream(stream, bytes, size), PictureFault::kFileTooLarge);
    EXPECT_EQ(bytes, nullptr);
    EXPECT_EQ(stream.taken, kMaxInputBytes) << "nothing past the limit handed out";
    std::uint8_t more[16];
    EXPECT_EQ(read_stream(stream, more, sizeof more), 0u);
    std::fclose(stream.file);
}

TEST(LinuxDecoders, EveryFormatCutShortIsDamaged) {
    const Picture rgb = detailed(64, 48, false);
    const Picture rgba = detailed(64, 48, true);
    const std::string files[] = {test::png_of(rgba, 8, true),
                                 test::libjpeg_of(rgb, test::JpegKind::kProgressive),
                                 test::webp_of(rgba),
                                 test::webp_of(rgb, 80),
                                 test::gif(rgb),
                                 test::tiff(rgb)};
    for (const std::string& file : files) {
        // In the header, in the middle, and in the last of the pixels.
        for (const std::size_t cut : {std::size_t{14}, file.size() / 2, file.size() - 8}) {
            SCOPED_TRACE(file.substr(0, 4) + " cut at " + std::to_string(cut));
            EXPECT_EQ(read(file.substr(0, cut)), PictureFault::kDamaged);
        }
    }
}

// libheif and librsvg loaded before libraries are forbidden: each reads
// with the library already loaded, and asks for no other.
TEST(LinuxDecoders, ADecoderLoadedFirstReadsWhenNoLibraryMayBeOpened) {
    ASSERT_TRUE(load_decoder_for(PictureFormat::kSvg));
    ASSERT_TRUE(load_decoder_for(PictureFormat::kHeic));
    g_no_libraries = true;
    EXPECT_TRUE(load_decoder_for(PictureFormat::kJpeg)); // needs none
    EXPECT_TRUE(load_decoder_for(PictureFormat::kAvif)); // libheif, loaded
    EXPECT_EQ(read("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"8\" height=\"8\">"
                   "<rect width=\"4\" height=\"8\"/></svg>"),
              PictureFault::kNone);
    end_reduction(g_grid);
    // A HEIC file of nothing but its brand: damaged, as libheif's reader
    // finds it, not unread for want of the library.
    EXPECT_EQ(read(std::string("\0\0\0\x10"
                               "ftypheic\0\0\0\0",
                               16)),
              PictureFault::kDamaged);
    g_no_libraries = false;
}

} // namespace
} // namespace zorvanel

// Every library this program opens is opened here, and refused while
// g_no_libraries is set.
extern "C" void* dlopen(const char* file, int mode) noexcept {
    if (zorvanel::g_no_libraries) {
        return nullptr;
    }
    using Open = void* (*)(const char*, int);
    static const Open next = [] {
        Open found = nullptr;
        void* symbol = dlsym(RTLD_NEXT, "dlopen");
        std::memcpy(&found, &symbol, sizeof found);
        return found;
    }();
    return next(file, mode);
}
