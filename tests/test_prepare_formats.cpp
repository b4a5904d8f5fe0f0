// zorvanel-prepare on Linux with the pictures people bring from phones,
// scanners and drawing programs: TIFF, HEIC, AVIF and SVG give the bitmap
// that the same picture gives as a PNG, stored turned they come out
// upright, and the hostile ones end with one line. The files are made
// here, with libtiff and libheif's own encoders, and with avifenc where it
// is installed.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <libheif/heif.h>
#include <string>
#include <tiffio.h>
#include <unistd.h>
#include <vector>

#include "bomb_files.hpp"
#include "decoder_files.hpp"
#include "gif_tiff_files.hpp"
#include "heif_files.hpp"
#include "picture/bitmap.hpp"
#include "picture/levels.hpp"
#include "picture_files.hpp"
#include "reading/heif_checks.hpp"
#include "reading/svg_checks.hpp"
#include "run_program.hpp"
#include "svg_attacks.hpp"

#if defined(__SANITIZE_ADDRESS__)
// libheif's HEVC encoder, x265, keeps a few buffers of its own to the end
// of the process: they are the library's, made here only to write files.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libx265.so\n";
}
#endif

namespace zorvanel {
namespace {

using test::Outcome;
using test::Picture;
using test::repeated;
namespace fs = std::filesystem;

constexpr char kAvifenc[] = "/usr/bin/avifenc";

class PrepareFormats : public ::testing::Test {
  protected:
    test::ScratchDir dir;
    std::vector<std::string> options; // before the files, in every run

    Outcome prepare(const std::string& picture, const std::string& bitmap = "out.bmp") {
        std::vector<std::string> arguments = options;
        arguments.push_back(picture);
        arguments.push_back(bitmap);
        return test::run_program(ZORVANEL_PREPARE_EXE, dir.path, arguments);
    }
    std::string path(const std::string& name) const { return (dir.path / name).string(); }
    // The shades of the bitmap that the preparer makes of `picture`, as
    // levels 0 to 6; empty when it fails.
    std::vector<int> levels_of(const std::string& picture) {
        const Outcome run = prepare(picture);
        EXPECT_EQ(run.exit_status, 0) << picture << ": " << run.err;
        if (run.exit_status != 0) {
            return {};
        }
        const std::string bytes = test::slurp(dir.path / "out.bmp");
        LevelImage shades{};
        EXPECT_TRUE(parse_bitmap(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(),
                                 shades));
        std::vector<int> levels;
        for (const std::uint8_t s : shades) {
            levels.push_back(static_cast<int>(
                std::find(kViewerGreys.begin(), kViewerGreys.end(), s) - kViewerGreys.begin()));
        }
        return levels;
    }
    // The share, in percent, of the pixels whose shades differ by one at most.
    double near_percent(const std::string& a, const std::string& b) {
        const std::vector<int> x = levels_of(a);
        const std::vector<int> y = levels_of(b);
        if (x.empty() || x.size() != y.size()) {
            return 0;
        }
        std::size_t near = 0;
        for (std::size_t i = 0; i < x.size(); ++i) {
            near += std::abs(x[i] - y[i]) <= 1;
        }
        return 100.0 * near / x.size();
    }
};

// ---------------------------------------------------------------- TIFF

enum class TiffKind { kRgb, kRgba, kGrey, kGrey16, kBilevel, kPalette, kCmyk };

struct TiffRecipe {
    TiffKind kind = TiffKind::kRgb;
    int compression = COMPRESSION_NONE;
    bool tiled = false;
    int orientation = ORIENTATION_TOPLEFT;
    // Another kind of sample, and its bits, for grey, RGB and RGBA: IEEE
    // floating point holds light from 0 to 1, any other is written as 0.
    int sample_format = SAMPLEFORMAT_UINT;
    int bits = 0; // 0: the kind's own
    int strip_rows = 16;
};

// A light from 0 to 1 as a half-precision float: 1 bit of sign, 5 of
// exponent, 10 of fraction.
std::uint16_t half_of(double v) {
    if (v <= 0) {
        return 0;
    }
    int exponent = 0;
    const double fraction = std::frexp(v, &exponent); // v = fraction * 2^exponent, from 0.5
    int stored = static_cast<int>(std::lround((fraction * 2 - 1) * 1024));
    if (stored == 1024) {
        stored = 0;
        ++exponent;
    }
    return static_cast<std::uint16_t>((exponent - 1 + 15) << 10 | stored);
}

// Sample `c` of a pixel, `light` from 0 to 1, as `r` stores it at `out`.
void put_sample(const TiffRecipe& r, int bits, double light, std::uint8_t* out) {
    if (r.sample_format != SAMPLEFORMAT_IEEEFP) {
        return;
    }
    if (bits == 64) {
        std::memcpy(out, &light, 8);
    } else if (bits == 32) {
        const float f = static_cast<float>(light);
        std::memcpy(out, &f, 4);
    } else {
        const std::uint16_t h = half_of(light);
        std::memcpy(out, &h, 2);
    }
}

// The picture as a TIFF of `kind` holds it, as RGB: what the TIFF must
// give (a bilevel or palette picture loses colours, a grey one its hue).
Picture as_stored(const Picture& p, TiffKind kind) {
    Picture out{p.width, p.height, 3, {}};
    out.pixels.resize(static_cast<std::size_t>(p.width) * p.height * 3);
    for (std::size_t i = 0; i < static_cast<std::size_t>(p.width) * p.height; ++i) {
        const std::uint8_t* in = &p.pixels[i * p.channels];
        std::uint8_t* px = &out.pixels[i * 3];
        const int grey = (in[0] + in[1] + in[2]) / 3;
        switch (kind) {
        case TiffKind::kGrey:
        case TiffKind::kGrey16:
            std::fill_n(px, 3, static_cast<std::uint8_t>(grey));
            break;
        case TiffKind::kBilevel:
            std::fill_n(px, 3, static_cast<std::uint8_t>(grey >= 128 ? 255 : 0));
            break;
        case TiffKind::kPalette: // 8 levels of red and green, 4 of blue
            px[0] = static_cast<std::uint8_t>(in[0] / 32 * 255 / 7);
            px[1] = static_cast<std::uint8_t>(in[1] / 32 * 255 / 7);
            px[2] = static_cast<std::uint8_t>(in[2] / 64 * 255 / 3);
            break;
        default:
            std::copy_n(in, 3, px);
            break;
        }
    }
    return out;
}

std::string tiff_of(const fs::path& file, const Picture& p, const TiffRecipe& r) {
    TIFF* tiff = TIFFOpen(file.string().c_str(), "w");
    EXPECT_NE(tiff, nullptr);
    if (tiff == nullptr) {
        return file.filename().string();
    }
    const int w = p.width;
    const int h = p.height;
    int samples = 3;
    int bits = 8;
    int photometric = PHOTOMETRIC_RGB;
    switch (r.kind) {
    case TiffKind::kRgba:
        samples = 4;
        break;
    case TiffKind::kGrey:
        samples = 1;
        photometric = PHOTOMETRIC_MINISBLACK;
        break;
    case TiffKind::kGrey16:
        samples = 1;
        bits = 16;
        photometric = PHOTOMETRIC_MINISBLACK;
        break;
    case TiffKind::kBilevel:
        samples = 1;
        bits = 1;
        photometric = PHOTOMETRIC_MINISWHITE;
        break;
    case TiffKind::kPalette:
        samples = 1;
        photometric = PHOTOMETRIC_PALETTE;
        break;
    case TiffKind::kCmyk:
        samples = 4;
        photometric = PHOTOMETRIC_SEPARATED;
        break;
    case TiffKind::kRgb:
        // JPEG codes RGB as YCbCr, which libtiff converts from RGB rows.
        if (r.compression == COMPRESSION_JPEG) {
            photometric = PHOTOMETRIC_YCBCR;
        }
        break;
    }
    const bool other_samples = r.bits != 0;
    bits = other_samples ? r.bits : bits;
    TIFFSetField(tiff, TIFFTAG_SAMPLEFORMAT, r.sample_format);
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, w);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, h);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, samples);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, bits);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, photometric);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, r.compression);
    TIFFSetField(tiff, TIFFTAG_ORIENTATION, r.orientation);
    if (photometric == PHOTOMETRIC_YCBCR) {
        TIFFSetField(tiff, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
    }
    if (r.kind == TiffKind::kRgba) {
        const std::uint16_t extra[] = {EXTRASAMPLE_UNASSALPHA};
        TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, 1, extra);
    }
    if (r.kind == TiffKind::kPalette) {
        std::vector<std::uint16_t> map[3];
        for (int c = 0; c < 3; ++c) {
            map[c].resize(256);
            for (int i = 0; i < 256; ++i) {
                const int value = c == 0   ? (i >> 5) * 255 / 7
                                  : c == 1 ? (i >> 2 & 7) * 255 / 7
                                           : (i & 3) * 255 / 3;
                map[c][i] = static_cast<std::uint16_t>(value * 257);
            }
        }
        TIFFSetField(tiff, TIFFTAG_COLORMAP, map[0].data(), map[1].data(), map[2].data());
    }
    // Each stored pixel's samples.
    const auto sample_row = [&](int y, std::vector<std::uint8_t>& row) {
        const std::size_t row_bytes = (static_cast<std::size_t>(w) * samples * bits + 7) / 8;
        row.assign(row_bytes, 0);
        for (int x = 0; x < w; ++x) {
            const std::uint8_t* in = &p.pixels[(static_cast<std::size_t>(y) * w + x) * p.channels];
            // A grey picture's one sample stands for each colour.
            const std::uint8_t colour[3] = {in[0], in[p.channels >= 3 ? 1 : 0],
                                            in[p.channels >= 3 ? 2 : 0]};
            const int grey = (colour[0] + colour[1] + colour[2]) / 3;
            std::uint8_t* out = &row[static_cast<std::size_t>(x) * samples * bits / 8];
            if (other_samples) {
                const double lights[] = {(r.kind == TiffKind::kGrey ? grey : colour[0]) / 255.0,
                                         colour[1] / 255.0, colour[2] / 255.0,
                                         p.channels == 4 ? in[3] / 255.0 : 1.0};
                for (int c = 0; c < samples; ++c) {
                    put_sample(r, bits, lights[c], out + c * bits / 8);
                }
                continue;
            }
            switch (r.kind) {
            case TiffKind::kRgb:
                std::copy_n(colour, 3, out);
                break;
            case TiffKind::kRgba:
                std::copy_n(colour, 3, out);
                out[3] = p.channels == 4 ? in[3] : 255;
                break;
            case TiffKind::kGrey:
                out[0] = static_cast<std::uint8_t>(grey);
                break;
            case TiffKind::kGrey16: // most significant byte second, as this machine stores it
                out[0] = out[1] = static_cast<std::uint8_t>(grey);
                break;
            case TiffKind::kBilevel:
                if (grey < 128) {
                    row[x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
                }
                break;
            case TiffKind::kPalette:
                out[0] = static_cast<std::uint8_t>((colour[0] / 32) << 5 | (colour[1] / 32) << 2 |
                                                   colour[2] / 64);
                break;
            case TiffKind::kCmyk:
                for (int c = 0; c < 3; ++c) {
                    out[c] = static_cast<std::uint8_t>(255 - colour[c]);
                }
                out[3] = 0;
                break;
            }
        }
    };
    std::vector<std::uint8_t> row;
    if (r.tiled) {
        constexpr int kTile = 32;
        TIFFSetField(tiff, TIFFTAG_TILEWIDTH, kTile);
        TIFFSetField(tiff, TIFFTAG_TILELENGTH, kTile);
        std::vector<std::uint8_t> tile(static_cast<std::size_t>(TIFFTileSize(tiff)));
        const std::size_t tile_row = tile.size() / kTile;
        for (int ty = 0; ty < h; ty += kTile) {
            for (int tx = 0; tx < w; tx += kTile) {
                std::fill(tile.begin(), tile.end(), 0);
                for (int y = ty; y < std::min(h, ty + kTile); ++y) {
                    sample_row(y, row);
                    const std::size_t from = static_cast<std::size_t>(tx) * samples * bits / 8;
                    const std::size_t n = std::min(tile_row, row.size() - from);
                    std::memcpy(&tile[(y - ty) * tile_row], &row[from], n);
                }
                TIFFWriteTile(tiff, tile.data(), tx, ty, 0, 0);
            }
        }
    } else {
        TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, r.strip_rows);
        for (int y = 0; y < h; ++y) {
            sample_row(y, row);
            TIFFWriteScanline(tiff, row.data(), y, 0);
        }
    }
    TIFFClose(tiff);
    return file.filename().string();
}

TEST_F(PrepareFormats, EveryKindOfTiffGivesWhatThePngGives) {
    const Picture p = test::photo(200, 136);
    const struct {
        const char* name;
        TiffRecipe recipe;
    } cases[] = {
        {"RGB in strips", {TiffKind::kRgb, COMPRESSION_NONE, false}},
        {"RGB in strips, LZW", {TiffKind::kRgb, COMPRESSION_LZW, false}},
        {"RGB in tiles, deflate", {TiffKind::kRgb, COMPRESSION_ADOBE_DEFLATE, true}},
        {"RGBA in tiles", {TiffKind::kRgba, COMPRESSION_PACKBITS, true}},
        {"8-bit grey", {TiffKind::kGrey, COMPRESSION_LZW, false}},
        {"16-bit grey in tiles", {TiffKind::kGrey16, COMPRESSION_ADOBE_DEFLATE, true}},
        {"1 bit, fax coded", {TiffKind::kBilevel, COMPRESSION_CCITTFAX4, false}},
        {"palette", {TiffKind::kPalette, COMPRESSION_LZW, false}},
        {"CMYK", {TiffKind::kCmyk, COMPRESSION_NONE, false}},
        {"YCbCr in strips, JPEG", {TiffKind::kRgb, COMPRESSION_JPEG, false}},
        {"YCbCr in tiles, JPEG", {TiffKind::kRgb, COMPRESSION_JPEG, true}},
        {"16-bit floating-point grey",
         {TiffKind::kGrey, COMPRESSION_NONE, false, 1, SAMPLEFORMAT_IEEEFP, 16}},
        {"32-bit floating-point RGB, LZW",
         {TiffKind::kRgb, COMPRESSION_LZW, false, 1, SAMPLEFORMAT_IEEEFP, 32}},
        {"64-bit floating-point RGBA in tiles, deflate",
         {TiffKind::kRgba, COMPRESSION_ADOBE_DEFLATE, true, 1, SAMPLEFORMAT_IEEEFP, 64}},
        {"64-bit floating-point grey in tiles",
         {TiffKind::kGrey, COMPRESSION_NONE, true, 1, SAMPLEFORMAT_IEEEFP, 64}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::spit(dir.path / "same.png", test::png_of(as_stored(p, c.recipe.kind)));
        const std::string tiff = tiff_of(dir.path / "picture.tif", p, c.recipe);
        const double near = near_percent("same.png", tiff);
        // JPEG loses a little, as HEIC and AVIF do.
        EXPECT_GE(near, c.recipe.compression == COMPRESSION_JPEG ? 95.0 : 99.0);
    }
}

// A picture whose every turn and mirror looks different.
Picture lopsided() {
    Picture p = test::photo(192, 128);
    for (int y = 10; y < 40; ++y) {
        for (int x = 20; x < 70; ++x) {
            std::fill_n(&p.pixels[(static_cast<std::size_t>(y) * 192 + x) * 3], 3, 0);
        }
    }
    return p;
}

TEST_F(PrepareFormats, ATiffStoredTurnedGivesTheUprightBitmap) {
    const Picture upright = lopsided();
    test::spit(dir.path / "upright.png", test::png_of(upright));
    ASSERT_EQ(prepare("upright.png", "upright.bmp").exit_status, 0);
    const std::string expected = test::slurp(dir.path / "upright.bmp");
    for (const bool tiled : {false, true}) {
        for (int orientation = 1; orientation <= 8; ++orientation) {
            SCOPED_TRACE(std::to_string(orientation) + (tiled ? " tiled" : " in strips"));
            tiff_of(dir.path / "turned.tif", test::stored_for(upright, orientation),
                    {TiffKind::kRgb, COMPRESSION_LZW, tiled, orientation});
            const Outcome run = prepare("turned.tif");
            ASSERT_EQ(run.exit_status, 0) << run.err;
            EXPECT_TRUE(test::slurp(dir.path / "out.bmp") == expected);
        }
    }
}

// The numbers of a little-endian TIFF, and its first directory's entry for
// `tag`: where it lies, or 0.
std::uint32_t le(const std::string& tiff, std::size_t at, int bytes) {
    std::uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) {
        v = v << 8 | static_cast<std::uint8_t>(tiff[at + i]);
    }
    return v;
}

void put_le32(std::string& tiff, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        tiff[at + i] = static_cast<char>(v >> (8 * i) & 0xFF);
    }
}

std::size_t entry_of(const std::string& tiff, unsigned tag) {
    const std::uint32_t directory = le(tiff, 4, 4);
    for (std::uint32_t i = 0; i < le(tiff, directory, 2); ++i) {
        const std::size_t entry = directory + 2 + 12 * i;
        if (le(tiff, entry, 2) == tag) {
            return entry;
        }
    }
    ADD_FAILURE() << "no tag " << tag;
    return 0;
}

// The TIFF in `file`, its first strip's byte count halved: its coded data
// ends half way.
void halve_first_strip(const fs::path& file) {
    std::string tiff = test::slurp(file);
    const std::size_t entry = entry_of(tiff, TIFFTAG_STRIPBYTECOUNTS);
    const int bytes = le(tiff, entry + 2, 2) == TIFF_SHORT ? 2 : 4;
    const std::size_t first =
        le(tiff, entry + 4, 4) * bytes <= 4 ? entry + 8 : le(tiff, entry + 8, 4);
    const std::uint32_t half = le(tiff, first, bytes) / 2;
    tiff[first] = static_cast<char>(half & 0xFF);
    tiff[first + 1] = static_cast<char>(half >> 8 & 0xFF);
    if (bytes == 4) {
        put_le32(tiff, first, half);
    }
    test::spit(file, tiff);
}

// The TIFF in `file` with its ColorMap said to hold `colours` colours.
void shorten_color_map(const fs::path& file, std::uint32_t colours) {
    std::string tiff = test::slurp(file);
    put_le32(tiff, entry_of(tiff, TIFFTAG_COLORMAP) + 4, 3 * colours);
    test::spit(file, tiff);
}

// The ColorMap of the TIFF in `file` said to hold 30 colours, for indices
// of 8 bits.
void shorten_color_map(const fs::path& file) {
    shorten_color_map(file, 30);
}

TEST_F(PrepareFormats, TiffsNotWholeOrOfSamplesNotReadEndWithTheirLine) {
    const char* damaged = "Error: Picture is damaged or cut short";
    const char* floats =
        "Error: TIFF of floating-point samples is not read but in grey or RGB of 16, 32 or 64 bits";
    const struct {
        const char* name;
        TiffRecipe recipe;
        void (*patch)(const fs::path&); // after libtiff has written it
        const char* line;
        bool flat = false; // a grey of 8000 x 8000 pixels for the picture
    } cases[] = {
        {"a JPEG strip cut half way",
         {TiffKind::kRgb, COMPRESSION_JPEG},
         halve_first_strip,
         damaged},
        {"a ColorMap of 30 colours for 8-bit indices",
         {TiffKind::kPalette, COMPRESSION_LZW},
         shorten_color_map,
         damaged},
        {"complex integers",
         {TiffKind::kGrey, COMPRESSION_NONE, false, 1, SAMPLEFORMAT_COMPLEXINT, 32},
         nullptr,
         "Error: TIFF of complex samples is not read"},
        {"32-bit integers",
         {TiffKind::kGrey, COMPRESSION_NONE, false, 1, SAMPLEFORMAT_UINT, 32},
         nullptr,
         "Error: TIFF of integer samples is not read but of 1, 2, 4, 8 or 16 bits"},
        {"24-bit floating point",
         {TiffKind::kRgb, COMPRESSION_NONE, false, 1, SAMPLEFORMAT_IEEEFP, 24},
         nullptr,
         floats},
        {"floating-point CMYK",
         {TiffKind::kCmyk, COMPRESSION_NONE, false, 1, SAMPLEFORMAT_IEEEFP, 32},
         nullptr,
         floats},
        // Its strip and its band take 128 MB, from a file of 70 KB: within
        // the caps, it is read however far it compressed, and only then
        // refused for showing one shade.
        {"a flat picture of 64 megapixels in one deflated strip",
         {TiffKind::kGrey, COMPRESSION_ADOBE_DEFLATE, false, 1, SAMPLEFORMAT_UINT, 0, 8000},
         nullptr,
         "Error: Picture shows nothing but one shade",
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(dir.path / "out.bmp");
        tiff_of(dir.path / "hostile.tif",
                c.flat ? test::flat(8000, 8000, 200) : test::photo(96, 64), c.recipe);
        if (c.patch != nullptr) {
            c.patch(dir.path / "hostile.tif");
        }
        if (c.line == nullptr) {
            EXPECT_EQ(prepare("hostile.tif").exit_status, 0);
            EXPECT_TRUE(fs::exists(dir.path / "out.bmp"));
            continue;
        }
        EXPECT_TRUE(
            test::failed_with_line(prepare("hostile.tif"), c.line + std::string(": hostile.tif")));
        EXPECT_FALSE(fs::exists(dir.path / "out.bmp"));
    }
}

// libtiff warns of a tag it does not know as it opens the file, which
// leaves the picture whole.
TEST_F(PrepareFormats, ATiffWithATagLibtiffDoesNotKnowIsPrepared) {
    std::string tiff = test::tiff(test::photo(96, 64));
    const std::uint32_t directory = le(tiff, 4, 4);
    const std::uint32_t count = le(tiff, directory, 2);
    // Tag 65000, one SHORT: after every other tag, as the directory's order
    // wants.
    const std::string entry("\xE8\xFD\x03\x00\x01\x00\x00\x00\x07\x00\x00\x00", 12);
    tiff.insert(directory + 2 + 12 * count, entry);
    tiff[directory] = static_cast<char>(count + 1);
    test::spit(dir.path / "private.tif", tiff);
    const Outcome run = prepare("private.tif");
    EXPECT_EQ(run.exit_status, 0) << run.err;
    EXPECT_EQ(run.err, "");
}

// A transparent TIFF on the background chosen: black and grey artwork on
// the left (which shows on black too), the rest transparent over grey, with
// its alpha associated or not; in its own tones, so that no stretch makes
// that grey white.
TEST_F(PrepareFormats, ATransparentTiffShowsTheBackgroundChosen) {
    Picture art{120, 80, 4, {}};
    for (int y = 0; y < 80; ++y) {
        for (int x = 0; x < 120; ++x) {
            const bool ink = x < 40;
            const std::uint8_t grey = x < 20 ? 0 : 128;
            art.pixels.insert(art.pixels.end(), {grey, grey, grey, std::uint8_t(ink ? 255 : 0)});
        }
    }
    const struct {
        const char* background;
        int least_white; // pixels of level 0
        int most_white;
    } cases[] = {{"white", 3990, 4096}, {"black", 0, 6}}; // two thirds white, or none
    for (const bool associated : {false, true}) {
        test::spit(dir.path / "art.tif", test::tiff(art, 0, 8, associated));
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.background) + (associated ? ", associated" : ""));
            options = {std::string("--background=") + c.background, "--fit=pad", "--contrast=none"};
            const std::vector<int> levels = levels_of("art.tif");
            const auto white = std::count(levels.begin(), levels.end(), 0);
            EXPECT_GE(white, c.least_white);
            EXPECT_LE(white, c.most_white);
        }
    }
}

// ---------------------------------------------------------------- HEIF

struct HeifRecipe {
    heif_compression_format format = heif_compression_HEVC;
    int orientation = 1; // written as the file's irot and imir
    int exif = 0;        // an EXIF orientation written beside them, 0 for none
};

// HEIC or AVIF of `p` at quality 90 by libheif's own encoders.
void heif_of(const fs::path& file, const Picture& p, const HeifRecipe& r) {
    heif_context* context = heif_context_alloc();
    heif_encoder* encoder = nullptr;
    ASSERT_EQ(heif_context_get_encoder_for_format(context, r.format, &encoder).code, heif_error_Ok);
    heif_encoder_set_lossy_quality(encoder, 90);
    heif_image* image = nullptr;
    ASSERT_EQ(heif_image_create(p.width, p.height, heif_colorspace_RGB, heif_chroma_interleaved_RGB,
                                &image)
                  .code,
              heif_error_Ok);
    heif_image_add_plane(image, heif_channel_interleaved, p.width, p.height, 8);
    int stride = 0;
    std::uint8_t* plane = heif_image_get_plane(image, heif_channel_interleaved, &stride);
    for (int y = 0; y < p.height; ++y) {
        std::memcpy(plane + static_cast<std::size_t>(stride) * y,
                    &p.pixels[static_cast<std::size_t>(y) * p.width * 3],
                    static_cast<std::size_t>(p.width) * 3);
    }
    heif_encoding_options* options = heif_encoding_options_alloc();
    options->image_orientation = static_cast<heif_orientation>(r.orientation);
    heif_image_handle* handle = nullptr;
    ASSERT_EQ(heif_context_encode_image(context, image, encoder, options, &handle).code,
              heif_error_Ok);
    if (r.exif != 0) {
        const std::string exif = test::exif_tiff(r.exif);
        heif_context_add_exif_metadata(context, handle, exif.data(), static_cast<int>(exif.size()));
    }
    ASSERT_EQ(heif_context_write_to_file(context, file.string().c_str()).code, heif_error_Ok);
    heif_image_handle_release(handle);
    heif_encoding_options_free(options);
    heif_image_release(image);
    heif_encoder_release(encoder);
    heif_context_free(context);
}

TEST_F(PrepareFormats, HeicAndAvifGiveNearlyWhatThePngGives) {
    const Picture p = lopsided();
    test::spit(dir.path / "same.png", test::png_of(p));
    heif_of(dir.path / "picture.heic", p, {heif_compression_HEVC});
    heif_of(dir.path / "picture.avif", p, {heif_compression_AV1});
    EXPECT_GE(near_percent("same.png", "picture.heic"), 95.0);
    EXPECT_GE(near_percent("same.png", "picture.avif"), 95.0);
    if (access(kAvifenc, X_OK) != 0) {
        GTEST_SKIP() << "avifenc is not installed (Debian: libavif-bin)";
    }
    const std::string command = std::string(kAvifenc) + " -s 8 " + path("same.png") + " " +
                                path("avifenc.avif") + " > /dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    EXPECT_GE(near_percent("same.png", "avifenc.avif"), 95.0);
}

// The file's own turn and mirror hold; an EXIF orientation beside them is
// not applied a second time.
TEST_F(PrepareFormats, AHeicStoredTurnedGivesTheUprightBitmap) {
    const Picture upright = lopsided();
    heif_of(dir.path / "upright.heic", upright, {});
    for (int orientation = 2; orientation <= 8; ++orientation) {
        SCOPED_TRACE(orientation);
        heif_of(dir.path / "turned.heic", test::stored_for(upright, orientation),
                {heif_compression_HEVC, orientation, orientation});
        EXPECT_GE(near_percent("upright.heic", "turned.heic"), 95.0);
    }
    heif_of(dir.path / "exif.heic", upright, {heif_compression_HEVC, 1, 6});
    EXPECT_GE(near_percent("upright.heic", "exif.heic"), 99.0);
}

using test::box;
using test::coded_data;
using test::heif_file;
using test::HeifLayout;
using test::hvcc;
using test::ispe;
using test::TestItem;

// A coded picture of 8 bits, 4:2:0, as a phone makes it.
TestItem coded(std::uint32_t id, std::uint32_t width, std::uint32_t height) {
    return {id, "hvc1", {hvcc(1, 8), ispe(width, height)}, {}, 0, {}};
}

// A file of one coded picture, item 1, of `width` x `height`, and `more`
// items.
std::string heif_boxes(std::uint32_t width, std::uint32_t height, std::uint32_t primary = 1,
                       const std::vector<TestItem>& more = {}, const HeifLayout& layout = {}) {
    std::vector<TestItem> items{{1, "hvc1", {ispe(width, height), box("irot", "\x01")}, {}, 0, {}}};
    items.insert(items.end(), more.begin(), more.end());
    return heif_file(items, primary, layout);
}

PictureFault checked(const std::string& file, HeifSize* size = nullptr) {
    return check_heif(reinterpret_cast<const std::uint8_t*>(file.data()), file.size(), size);
}

TEST(HeifChecks, HoldTheDeclaredSizeToTheLimitsBeforeLibheif) {
    const struct {
        const char* what;
        std::string file;
        PictureFault fault;
    } cases[] = {
        // With the coded data a phone gives it, or its boxes alone: no
        // picture is refused for being small on disk (the decoder finds
        // the data missing).
        {"a phone's 12 megapixels", heif_boxes(4032, 3024) + coded_data(2 << 20),
         PictureFault::kNone},
        {"a phone's 12 megapixels with no data", heif_boxes(4032, 3024), PictureFault::kNone},
        {"wider than the limit", heif_boxes(kMaxPictureSide + 1, 8), PictureFault::kTooLarge},
        {"within each side, past the memory bound",
         heif_boxes(kMaxPictureSide, 4096) + coded_data(16 << 20), PictureFault::kNoMemory},
        {"another item's size past the limit", heif_boxes(64, 48, 1, {coded(2, 100000, 1)}),
         PictureFault::kTooLarge},
        {"the primary item with no declared size", heif_boxes(64, 48, 2), PictureFault::kDamaged},
        {"a box longer than the file", heif_boxes(64, 48).substr(0, 60), PictureFault::kDamaged},
        {"no meta box", box("ftyp", "heic" + std::string(4, '\0')), PictureFault::kDamaged},
        // The ways of writing the same file that the checks read too.
        {"32-bit ids in every box",
         heif_boxes(4032, 3024, 1, {}, {true, "heic", coded_data(2 << 20)}), PictureFault::kNone},
        {"a last box of length 0",
         heif_boxes(4032, 3024) + test::be32(0) + "mdat" + std::string(2 << 20, '\0'),
         PictureFault::kNone},
        {"the declared size listed last",
         heif_file({{1, "hvc1", {hvcc(1, 8), box("irot", "\x01"), ispe(4032, 3024)}, {}, 0, {}}}, 1,
                   {false, "heic", coded_data(2 << 20)}),
         PictureFault::kNone},
        {"a sequence with a still picture",
         heif_boxes(4032, 3024, 1, {}, {false, "avis", coded_data(2 << 20)}), PictureFault::kNone},
        {"a sequence with none",
         box("ftyp", "avis" + std::string(4, '\0') + "msf1") + coded_data(1000),
         PictureFault::kNotAPicture},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        HeifSize size;
        EXPECT_EQ(checked(c.file, &size), c.fault);
        if (c.fault == PictureFault::kNone) {
            EXPECT_EQ(size.width, 4032u);
            EXPECT_EQ(size.height, 3024u);
        }
    }
}

// An 'iden' chain of `links` items over a coded picture: item 1 the top.
std::vector<TestItem> iden_chain(std::uint32_t links, std::uint32_t side) {
    std::vector<TestItem> items;
    for (std::uint32_t id = 1; id <= links; ++id) {
        items.push_back({id, "iden", {ispe(side, side)}, {id + 1}, 0, {}});
    }
    items.push_back(coded(links + 1, side, side));
    return items;
}

// What decoding the primary picture costs is every item it decodes: a
// grid's tiles each time they are placed, an alpha plane, the planes at
// their depth and chroma, at the largest size any item decodes to.
TEST(HeifChecks, CountEveryItemThePrimaryPictureDecodes) {
    const std::string data = coded_data(16 << 20);
    const HeifLayout with_data{false, "heic", data};
    // 44 MP takes 11 bytes a pixel as 8-bit 4:2:0 RGB, 14 with an alpha plane.
    const std::uint32_t w = 8000;
    const std::uint32_t h = 5500;
    const TestItem alpha{2, "hvc1", {hvcc(0, 8), ispe(w, h), test::alpha_kind()}, {}, 1, {}};
    // 30 MP takes 14 bytes a pixel as 8-bit 4:4:4, 23 as 10-bit.
    const auto av1 = [&](bool high_depth) {
        return heif_file({{1, "av01", {test::av1c(high_depth, true), ispe(6000, 5000)}, {}, 0, {}}},
                         1, with_data);
    };
    // One tile of 1024 x 1024 placed 14 x 14 times over a grid that says
    // it is as small as the tile.
    std::vector<std::uint32_t> tiles(14 * 14, 2);
    const TestItem one_tile = coded(2, 1024, 1024);
    const auto grid = [&](std::vector<std::uint32_t> parts, std::uint32_t canvas) {
        return heif_file(
            {{1, "grid", {ispe(1024, 1024)}, parts, 0, test::grid_data(14, 14, canvas, canvas)},
             one_tile},
            1, with_data);
    };
    const struct {
        const char* what;
        std::string file;
        PictureFault fault;
    } cases[] = {
        {"44 MP", heif_file({coded(1, w, h)}, 1, with_data), PictureFault::kNone},
        {"44 MP with an alpha plane", heif_file({coded(1, w, h), alpha}, 1, with_data),
         PictureFault::kNoMemory},
        {"30 MP of 8 bits", av1(false), PictureFault::kNone},
        {"30 MP of 10 bits", av1(true), PictureFault::kNoMemory},
        {"a grid of one tile placed once", grid({2}, 1024), PictureFault::kNone},
        {"a grid of one tile placed 196 times", grid(tiles, 1024), PictureFault::kNoMemory},
        {"a grid's canvas past its declared size", grid({2}, 16384), PictureFault::kNoMemory},
        // A rotation that says 64 x 64 of a picture coded at 16384 x 4096.
        {"an iden over a larger picture",
         heif_file({{1, "iden", {ispe(64, 64)}, {2}, 0, {}}, coded(2, 16384, 4096)}, 1,
                   {false, "heic", coded_data(1 << 20)}),
         PictureFault::kNoMemory},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(checked(c.file), c.fault);
    }
}

// A picture coded at another size than it declares is damaged, as its
// coding set-up says it before any of it is decoded: HEVC's sequence
// parameter set, AV1's sequence header. Its sides the other way round are
// its size turned, which libheif 1.15 declares for a picture it turns.
TEST(HeifChecks, RefuseAPictureCodedAtAnotherSizeThanDeclared) {
    const HeifLayout with_data{false, "heic", coded_data(1 << 20)};
    const auto hevc = [&](std::uint32_t width, std::uint32_t height) {
        return heif_file({{1, "hvc1", {test::hvcc_coded(width, height), ispe(64, 48)}, {}, 0, {}}},
                         1, with_data);
    };
    const auto av1 = [&](std::uint32_t width, std::uint32_t height) {
        return heif_file({{1, "av01", {test::av1c_coded(width, height), ispe(64, 48)}, {}, 0, {}}},
                         1, with_data);
    };
    EXPECT_EQ(checked(hevc(64, 48)), PictureFault::kNone);
    EXPECT_EQ(checked(hevc(48, 64)), PictureFault::kNone);
    EXPECT_EQ(checked(hevc(8192, 8192)), PictureFault::kDamaged);
    EXPECT_EQ(checked(av1(64, 48)), PictureFault::kNone);
    EXPECT_EQ(checked(av1(8192, 6144)), PictureFault::kDamaged);
}

// libheif decodes a derived item by a call for each level: a chain deeper
// than 8 (15,000 levels crash it), or a cycle, is damaged, and found so
// without a deep walk of our own.
TEST(HeifChecks, RefuseDeepChainsAndCyclesOfDerivedItems) {
    const HeifLayout with_data{false, "heic", coded_data(1 << 20)};
    const struct {
        const char* what;
        std::vector<TestItem> items;
        PictureFault fault;
    } cases[] = {
        {"8 levels", iden_chain(8, 256), PictureFault::kNone},
        {"9 levels", iden_chain(9, 256), PictureFault::kDamaged},
        {"15,000 levels", iden_chain(15000, 256), PictureFault::kDamaged},
        {"a cycle",
         {{1, "iden", {ispe(256, 256)}, {2}, 0, {}}, {2, "iden", {ispe(256, 256)}, {1}, 0, {}}},
         PictureFault::kDamaged},
        {"a grid placing itself",
         {{1, "grid", {ispe(256, 256)}, {2, 1}, 0, {}}, coded(2, 256, 256)},
         PictureFault::kDamaged},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(checked(heif_file(c.items, 1, with_data)), c.fault);
    }
}

// The hostile files end with one line from the program, before libheif
// sees them: a chain of 15,000 derived items (which crashes libheif) and a
// cycle quickly, not by a deep walk; a grid of one tile placed 196 times.
TEST_F(PrepareFormats, HostileHeifFilesEndWithOneLine) {
    const std::string damaged = "Error: Picture is damaged or cut short";
    std::vector<std::uint32_t> tiles(14 * 14, 2);
    const struct {
        const char* what;
        std::string file;
        std::string line;
    } cases[] = {
        {"15,000 levels", heif_file(iden_chain(15000, 256), 1, {false, "heic", coded_data(4096)}),
         damaged},
        {"a cycle",
         heif_file({{1, "iden", {ispe(256, 256)}, {2}, 0, {}},
                    {2, "grid", {ispe(256, 256)}, {3, 1}, 0, {}},
                    coded(3, 256, 256)},
                   1),
         damaged},
        {"one tile placed 196 times",
         heif_file({{1, "grid", {ispe(1024, 1024)}, tiles, 0, {}}, coded(2, 1024, 1024)}, 1),
         "Error: Picture needs more memory to decode than 512 MB, or than there is"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test::spit(dir.path / "hostile.heic", c.file);
        EXPECT_TRUE(test::failed_with_line(prepare("hostile.heic"), c.line + ": hostile.heic"));
        EXPECT_FALSE(fs::exists(dir.path / "out.bmp"));
    }
}

// Real files, as avifenc and heif-enc write them (with an alpha plane),
// rewritten in the ways other writers have: each gives the same bitmap,
// as does the picture under an 'iden' item, except where a declared size
// is not the coded one, which is damaged.
TEST_F(PrepareFormats, HeifFilesWrittenOtherWaysAreRead) {
    // Of odd sides, which HEVC codes larger and crops.
    test::spit(dir.path / "in.png", test::png(test::photo(251, 189, 4)));
    const struct {
        const char* program;
        const char* file;
        const char* options;
    } encoders[] = {{kAvifenc, "real.avif", " -s 8 in.png "},
                    {"/usr/bin/heif-enc", "real.heic", " -q 60 in.png -o "}};
    const struct {
        const char* what;
        std::string (*rewrite)(std::string);
    } ways[] = {
        {"a last box of length 0", test::last_box_open},
        {"an image sequence's brand", test::as_sequence},
        {"32-bit item ids", [](std::string f) { return test::ids_widened(f); }},
        {"the declared size listed last", test::declared_size_last},
    };
    int made = 0;
    for (const auto& e : encoders) {
        if (access(e.program, X_OK) != 0) {
            continue;
        }
        ++made;
        SCOPED_TRACE(e.file);
        const std::string command =
            "cd " + dir.path.string() + " && " + e.program + e.options + e.file + " > /dev/null";
        ASSERT_EQ(std::system(command.c_str()), 0);
        const std::string real = test::slurp(dir.path / e.file);
        const std::vector<int> expected = levels_of(e.file);
        for (const auto& w : ways) {
            SCOPED_TRACE(w.what);
            const std::string rewritten = w.rewrite(real);
            ASSERT_NE(rewritten, real);
            test::spit(dir.path / "other.heif", rewritten);
            EXPECT_EQ(levels_of("other.heif"), expected);
        }
        // Declared smaller than coded: the checks find it in the coding
        // set-up or the coded bytes; where a derived item declares it, the
        // program once the picture is decoded.
        const std::string smaller = test::declared_as(real, 64, 48);
        EXPECT_EQ(checked(smaller), PictureFault::kDamaged);
        for (const std::string& file : {smaller, test::under_iden(real, 64, 48)}) {
            test::spit(dir.path / "other.heif", file);
            EXPECT_TRUE(test::failed_with_line(
                prepare("other.heif"), "Error: Picture is damaged or cut short: other.heif"));
        }
        test::spit(dir.path / "other.heif", test::under_iden(real, 251, 189));
        EXPECT_EQ(levels_of("other.heif"), expected);
    }
    if (made == 0) {
        GTEST_SKIP() << "neither avifenc nor heif-enc is installed (Debian: libavif-bin, "
                        "libheif-examples)";
    }
}

// ---------------------------------------------------------------- SVG

// Blocks of `cell` x `cell` pixels, 24 x 16 of them, each of one grey:
// what a drawing of rectangles gives exactly at any whole scale.
Picture blocks(int cell) {
    const int width = 24 * cell;
    const int height = 16 * cell;
    Picture p{width, height, 3, {}};
    p.pixels.resize(static_cast<std::size_t>(width) * height * 3);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const int grey = ((x / cell) * 37 + (y / cell) * 91) % 256;
            std::fill_n(&p.pixels[(static_cast<std::size_t>(y) * width + x) * 3], 3,
                        static_cast<std::uint8_t>(grey));
        }
    }
    return p;
}

std::string svg_of_blocks(int width, int height) {
    std::string svg =
        "<?xml version=\"1.0\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" +
        std::to_string(width) + "\" height=\"" + std::to_string(height) + "\">\n";
    for (int y = 0; y < height; y += 8) {
        for (int x = 0; x < width; x += 8) {
            char rect[160];
            const int grey = ((x / 8) * 37 + (y / 8) * 91) % 256;
            std::snprintf(
                rect, sizeof rect,
                "<rect x=\"%d\" y=\"%d\" width=\"8\" height=\"8\" fill=\"rgb(%d,%d,%d)\"/>\n", x, y,
                grey, grey, grey);
            svg += rect;
        }
    }
    return svg + "</svg>\n";
}

// Drawn at four cells a screen pixel, as a PNG of that size gives them.
TEST_F(PrepareFormats, AnSvgGivesWhatThePngOfTheSameDrawingGives) {
    test::spit(dir.path / "drawing.svg", svg_of_blocks(192, 128));
    test::spit(dir.path / "same.png", test::png_of(blocks(16)));
    EXPECT_EQ(near_percent("same.png", "drawing.svg"), 100.0);
    // A PNG of half that size has fewer cells to give: nearly the same.
    test::spit(dir.path / "smaller.png", test::png_of(blocks(8)));
    EXPECT_GE(near_percent("smaller.png", "drawing.svg"), 95.0);
}

// A drawing is drawn at the grid's size, not at the size it names: a logo
// 16 pixels a side comes out as sharp as one of 1600.
TEST_F(PrepareFormats, AnSvgIsDrawnAtTheScreensSizeNotItsOwn) {
    const auto logo = [](int side) {
        return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + std::to_string(side) +
               "\" height=\"" + std::to_string(side) +
               "\" viewBox=\"0 0 16 16\"><rect width=\"16\" height=\"16\" fill=\"#fff\"/>"
               "<circle cx=\"8\" cy=\"8\" r=\"6\" fill=\"#000\"/>"
               "<path d=\"M3 8h10\" stroke=\"#777\" stroke-width=\"0.5\"/></svg>";
    };
    test::spit(dir.path / "small.svg", logo(16));
    test::spit(dir.path / "large.svg", logo(1600));
    const std::vector<int> small = levels_of("small.svg");
    EXPECT_EQ(small, levels_of("large.svg"));
    // And the line across it, a 32nd of its side, is drawn in a shade
    // between the two, not lost.
    EXPECT_TRUE(std::find(small.begin(), small.end(), 3) != small.end() ||
                std::find(small.begin(), small.end(), 2) != small.end() ||
                std::find(small.begin(), small.end(), 4) != small.end());
}

// No file but the one named is read: a picture it names is not loaded.
TEST_F(PrepareFormats, AnSvgLoadsNoOtherFile) {
    test::spit(dir.path / "secret.png", test::png_of(test::flat(64, 64, 0)));
    // White with a grey half: two shades, so that it is no picture of one.
    const std::string white = "<rect width=\"96\" height=\"64\" fill=\"#fff\"/>"
                              "<rect width=\"48\" height=\"64\" fill=\"#888\"/>";
    const std::string open =
        "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
        "width=\"96\" height=\"64\">";
    test::spit(dir.path / "plain.svg", open + white + "</svg>");
    for (const std::string& href :
         {std::string("secret.png"), "file://" + path("secret.png"), path("secret.png")}) {
        SCOPED_TRACE(href);
        test::spit(dir.path / "naming.svg",
                   open + white + "<image width=\"96\" height=\"64\" href=\"" + href +
                       "\"/><image width=\"96\" height=\"64\" xlink:href=\"" + href + "\"/></svg>");
        EXPECT_EQ(levels_of("naming.svg"), levels_of("plain.svg"));
    }
}

// Each limit of the check before librsvg, a file just at it and one just
// past it.
TEST(CheckSvg, HoldsEachLimitToTheElement) {
    const std::string open = "<svg xmlns=\"http://www.w3.org/2000/svg\" "
                             "xmlns:xlink=\"http://www.w3.org/1999/xlink\" width=\"96\" "
                             "height=\"64\">";
    const std::string close = "</svg>";
    const std::string image = "<image width=\"9\" height=\"9\" href=\"data:image/png;base64," +
                              test::base64(test::png_of(test::flat(4, 4, 9))) + "\"/>";
    // A convolution's kernel of `order` in a filter a square draws.
    const auto convolution = [&](const std::string& attributes) {
        return open + "<filter id=\"k\"><feConvolveMatrix " + attributes +
               "/></filter><rect width=\"9\" height=\"9\" filter=\"url(#k)\"/>" + close;
    };
    // A group of ten elements (itself and nine squares) drawn by `uses`
    // <use> elements, each of which counts once and draws it once more,
    // and `more` squares: 1 + 10 + 11 uses + more in all.
    const auto uses = [&](int times, int more) {
        return open + "<g id=\"r\">" + repeated("<rect width=\"1\" height=\"1\"/>", 9) + "</g>" +
               repeated("<use xlink:href=\"#r\"/>", times) + repeated("<rect/>", more) + close;
    };
    // The svg element and `depth` - 1 groups, each inside the one before.
    const auto nested = [&](int depth) {
        return open + repeated("<g>", depth - 1) + repeated("</g>", depth - 1) + close;
    };
    const auto entities = [&](int declared, int referenced) {
        std::string doctype = "<?xml version=\"1.0\"?>\n<!DOCTYPE svg [\n";
        for (int i = 0; i < declared; ++i) {
            doctype += "<!ENTITY e" + std::to_string(i) + " \"x\">\n";
        }
        return doctype + "]>\n" + open + "<rect class=\"" + repeated("&e0;", referenced) + "\"/>" +
               close;
    };
    const struct {
        const char* what;
        std::string file;
        PictureFault fault;
    } cases[] = {
        {"64 embedded pictures", open + repeated(image, kMaxSvgImages) + close,
         PictureFault::kNone},
        {"65 embedded pictures", open + repeated(image, kMaxSvgImages + 1) + close,
         PictureFault::kTooComplex},
        {"a kernel of order 20", convolution("order=\"20\""), PictureFault::kNone},
        {"a kernel of order 21: 441 cells", convolution("order=\"21\""), PictureFault::kTooComplex},
        {"a kernel of order 20 x 20", convolution("order=\"20 20\""), PictureFault::kNone},
        {"a kernel of order 20 x 21", convolution("order=\"20,21\""), PictureFault::kTooComplex},
        {"a matrix of 400", convolution("kernelMatrix=\"" + repeated("1 ", 400) + "\""),
         PictureFault::kNone},
        {"a matrix of 401", convolution("kernelMatrix=\"" + repeated("1,", 401) + "\""),
         PictureFault::kTooComplex},
        {"a group drawn 2700 times: 30000", uses(2700, 289), PictureFault::kNone},
        {"a group drawn 2700 times: 30001", uses(2700, 290), PictureFault::kTooComplex},
        {"elements nested 256 deep", nested(kMaxSvgDepth), PictureFault::kNone},
        {"elements nested 257 deep", nested(kMaxSvgDepth + 1), PictureFault::kTooComplex},
        {"64 entities", entities(kMaxSvgEntities, 1), PictureFault::kNone},
        {"65 entities", entities(kMaxSvgEntities + 1, 1), PictureFault::kTooComplex},
        {"4096 references to an entity", entities(1, 4096), PictureFault::kNone},
        {"4097 references to an entity", entities(1, 4097), PictureFault::kTooComplex},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(check_svg(reinterpret_cast<const std::uint8_t*>(c.file.data()), c.file.size()),
                  c.fault);
    }
}

TEST_F(PrepareFormats, HostileSvgsEndWithOneLine) {
    const std::string svg =
        "<svg xmlns=\"http://www.w3.org/2000/svg\" "
        "xmlns:xlink=\"http://www.w3.org/1999/xlink\" width=\"96\" height=\"64\">";
    std::string laughs = "<?xml version=\"1.0\"?>\n<!DOCTYPE svg [\n<!ENTITY a0 \"ha\">\n";
    for (int i = 1; i < 10; ++i) {
        laughs += "<!ENTITY a" + std::to_string(i) + " \"" + std::string() + "&a" +
                  std::to_string(i - 1) + ";&a" + std::to_string(i - 1) + ";&a" +
                  std::to_string(i - 1) + ";&a" + std::to_string(i - 1) + ";\">\n";
    }
    laughs += "]>\n" + svg + "<text y=\"20\">&a9;</text></svg>";
    // Each level of <use> draws the one below ten times.
    std::string uses = svg + "<defs><rect id=\"u0\" width=\"1\" height=\"1\"/>";
    for (int level = 1; level < 9; ++level) {
        uses += "<g id=\"u" + std::to_string(level) + "\">";
        for (int i = 0; i < 10; ++i) {
            uses += "<use xlink:href=\"#u" + std::to_string(level - 1) + "\"/>";
        }
        uses += "</g>";
    }
    uses += "</defs><use xlink:href=\"#u8\"/></svg>";
    std::string kernel = svg + "<filter id=\"k\"><feConvolveMatrix order=\"21\" kernelMatrix=\"";
    for (int i = 0; i < 21 * 21; ++i) {
        kernel += "1 ";
    }
    kernel += "\"/></filter><rect width=\"9\" height=\"9\" filter=\"url(#k)\"/></svg>";
    // Pictures embedded in the drawing pass the checks of their own format,
    // and a size limit: librsvg would decode them whole.
    const std::string large =
        "data:image/png;base64," + test::base64(test::png_of(test::flat(5000, 4000, 9)));
    const std::string cut =
        "data:image/png;base64," + test::base64(test::png_of(test::flat(64, 64, 9)).substr(0, 60));
    const std::string image =
        svg + "<image width=\"9\" height=\"9\" href=\"" + large + "\"/></svg>";
    const std::string fe_image =
        svg + "<filter id=\"i\"><feImage href=\"" + cut +
        "\"/></filter><rect width=\"9\" height=\"9\" filter=\"url(#i)\"/></svg>";
    const std::string loop = svg + "<g id=\"a\"><use xlink:href=\"#b\"/></g>"
                                   "<g id=\"b\"><use xlink:href=\"#a\"/></g></svg>";
    const struct {
        const char* name;
        std::string file;
        const char* line;
    } cases[] = {
        {"entities that grow", laughs,
         "Error: SVG drawing has more elements, filters or references than are drawn"},
        {"uses that grow", uses,
         "Error: SVG drawing has more elements, filters or references than are drawn"},
        {"a kernel that librsvg cannot hold", kernel,
         "Error: SVG drawing has more elements, filters or references than are drawn"},
        {"an embedded picture of 20 megapixels", image,
         "Error: SVG drawing has more elements, filters or references than are drawn"},
        {"a filter's embedded picture cut short", fe_image,
         "Error: Picture is damaged or cut short"},
        {"uses in a loop", loop,
         "Error: SVG drawing has more elements, filters or references than are drawn"},
        {"an XML file of another kind", "<?xml version=\"1.0\"?><html><body/></html>",
         "Error: Not a picture in a format that is read"},
        {"cut short", svg + "<rect width=\"5\"", "Error: Picture is damaged or cut short"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::spit(dir.path / "hostile.svg", c.file);
        EXPECT_TRUE(
            test::failed_with_line(prepare("hostile.svg"), c.line + std::string(": hostile.svg")));
        EXPECT_FALSE(fs::exists(dir.path / "out.bmp"));
    }
    // A canvas of 10^8 pixels a side is drawn at the screen's size like any
    // other.
    test::spit(
        dir.path / "vast.svg",
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"100000000\" "
        "height=\"100000000\"><circle cx=\"50000000\" cy=\"50000000\" r=\"40000000\"/></svg>");
    const Outcome run = prepare("vast.svg");
    EXPECT_EQ(run.exit_status, 0) << run.err;
}

// ---------------------------------------------------------------- PNM

// PNM as text gives what the same picture in binary PNM gives.
TEST_F(PrepareFormats, TextPnmGivesWhatBinaryPnmGives) {
    const Picture colour = test::photo(120, 80);
    std::string p3 = "P3\n# a comment\n120 80\n255\n";
    std::string p2 = "P2 120 80 255\n";
    Picture grey{120, 80, 1, {}};
    for (std::size_t i = 0; i < colour.pixels.size(); ++i) {
        p3 += std::to_string(colour.pixels[i]) + (i % 12 == 11 ? "\n" : " ");
        if (i % 3 == 2) {
            const int g = (colour.pixels[i - 2] + colour.pixels[i - 1] + colour.pixels[i]) / 3;
            grey.pixels.push_back(static_cast<std::uint8_t>(g));
            p2 += std::to_string(g) + "\t";
        }
    }
    test::spit(dir.path / "binary.ppm", test::pnm(colour));
    test::spit(dir.path / "text.ppm", p3);
    test::spit(dir.path / "binary.pgm", test::pnm(grey));
    test::spit(dir.path / "text.pgm", p2);
    EXPECT_EQ(levels_of("text.ppm"), levels_of("binary.ppm"));
    EXPECT_EQ(levels_of("text.pgm"), levels_of("binary.pgm"));
}

// ---------------------------------------------------------------- Long pictures

// A panorama past the 16384 pixels of the square formats is read a row at
// a time into the grid, as any picture is: it gives what the same picture
// gives at a tenth of its size.
TEST_F(PrepareFormats, APanoramaGivesWhatTheSamePictureSmallerGives) {
    test::spit(dir.path / "small.png", test::png(test::photo(2000, 100)));
    const Picture panorama = test::photo(20000, 1000);
    test::spit(dir.path / "panorama.png", test::png(panorama));
    test::spit(dir.path / "panorama.jpg", test::jpeg(panorama));
    tiff_of(dir.path / "panorama.tif", panorama, {TiffKind::kRgb, COMPRESSION_LZW, false});
    // Error diffusion, which carries no search that a small difference
    // could tip; cropped to the screen, and whole on a background.
    for (const char* fit : {"--fit=crop", "--fit=pad"}) {
        options = {"--dither=floyd-steinberg", fit};
        for (const char* name : {"panorama.png", "panorama.jpg", "panorama.tif"}) {
            SCOPED_TRACE(std::string(fit) + " " + name);
            EXPECT_GE(near_percent("small.png", name), 99.0);
        }
    }
    options = {};
    // As tall as it is wide elsewhere: the rows' tables are not the columns'.
    test::spit(dir.path / "tall.png", test::png(test::photo(100, 20000)));
    EXPECT_EQ(prepare("tall.png").exit_status, 0);
}

TEST_F(PrepareFormats, APicturePastItsFormatsLongestSideIsRefused) {
    constexpr char kTooLarge[] =
        "Error: Picture has a side longer than its format takes (JPEG 65500 "
        "pixels, PNG, GIF and TIFF 65535, WebP 16383, others 16384)";
    const struct {
        const char* name;
        std::string file;
        const char* line;
    } cases[] = {
        {"widest.png", test::png(test::photo(65535, 2)), ""},
        {"wide.png", test::png(test::photo(65536, 2)), kTooLarge},
        {"wide.webp", test::webp_single_symbols(16384, 1), kTooLarge},
        {"wide.pgm", test::pnm(test::photo(16385, 1, 1)), kTooLarge},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::spit(dir.path / c.name, c.file);
        const Outcome run = prepare(c.name);
        EXPECT_EQ(run.err, *c.line == '\0' ? "" : c.line + (": " + std::string(c.name) + "\n"));
        EXPECT_EQ(run.exit_status, *c.line == '\0' ? 0 : 255);
    }
}

} // namespace
} // namespace zorvanel
