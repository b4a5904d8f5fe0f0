// zorvanel-prepare.exe as it reads pictures through the Windows Imaging
// Component, run under Wine: the formats only the Windows build reads, the
// orientation it finds in the file's own bytes, the checks the core makes
// before the component sees a file, and the limits on what the component is
// given. Built only against a Windows build (tests/windows.cmake).
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>

#include "bomb_files.hpp"
#include "decoder_files.hpp"
#include "gif_tiff_files.hpp"
#include "picture/bitmap.hpp"
#include "picture/levels.hpp"
#include "picture_files.hpp"
#include "run_program.hpp"

namespace zorvanel {
namespace {

using test::Outcome;
using test::Picture;

constexpr char kDamaged[] = "Error: Picture is damaged or cut short";
// The line for a side over its format's longest.
constexpr char kTooLarge[] = "Error: Picture has a side longer than its format takes (JPEG "
                             "65500 pixels, PNG, GIF and TIFF 65535, WebP 16383, others 16384)";
constexpr char kNoMemory[] =
    "Error: Picture needs more memory to decode than 512 MB, or than there is";
constexpr char kNotAPicture[] = "Error: Not a picture in a format that is read";
constexpr char kHeicNotRead[] = "Error: HEIC pictures are not read on this system";
constexpr char kSvgNotRead[] =
    "Error: SVG pictures are not read on this system; on Linux and in the browser page they are";

class WindowsPictures : public ::testing::Test {
  protected:
    test::ScratchDir dir;

    Outcome prepare(const std::string& picture, const std::string& bitmap) {
        return test::run_program(ZORVANEL_PREPARE_EXE, dir.path, {picture, bitmap});
    }
    // Prepares `picture` into `bitmap`.
    void expect_prepared(const std::string& picture, const std::string& bitmap) {
        const Outcome run = prepare(picture, bitmap);
        EXPECT_EQ(run.exit_status, 0) << run.err;
        EXPECT_EQ(run.out, "\"" + bitmap + "\" has been written in 7 shades\n");
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(test::slurp(dir.path / bitmap).size(), kBitmapFileSize);
    }
    // And zorvanel.exe converts it.
    void expect_converts(const std::string& bitmap) {
        test::RunOptions options;
        options.input = "Prepared\n";
        const Outcome convert = test::run_program(ZORVANEL_EXE, dir.path, {bitmap, "PIC"}, options);
        EXPECT_EQ(convert.exit_status, 0) << convert.err;
        EXPECT_TRUE(test::fs::is_regular_file(dir.path / "PIC.8xp"));
        test::fs::remove(dir.path / "PIC.8xp");
    }
    // Each pixel's shade (0 white to 6 black) in a prepared bitmap.
    LevelImage shades_of(const std::string& bitmap) {
        LevelImage shades{};
        const std::string bytes = test::slurp(dir.path / bitmap);
        EXPECT_TRUE(
            parse_bitmap(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), shades))
            << bitmap;
        for (std::uint8_t& key : shades) {
            key = static_cast<std::uint8_t>(
                std::find(kViewerGreys.begin(), kViewerGreys.end(), key) - kViewerGreys.begin());
        }
        return shades;
    }
};

struct Kind {
    const char* name;
    std::string (*make)();
};

void PrintTo(const Kind& k, std::ostream* os) {
    *os << k.name;
}

// Half of the picture transparent, so that the alpha counts.
Picture half_clear(Picture p) {
    for (int y = 0; y < p.height; ++y) {
        for (int x = 0; x < p.width / 2; ++x) {
            p.pixels[(static_cast<std::size_t>(y) * p.width + x) * p.channels + p.channels - 1] = 0;
        }
    }
    return p;
}

class WindowsFormat : public WindowsPictures, public ::testing::WithParamInterface<Kind> {};

TEST_P(WindowsFormat, MakesABitmapThatConverts) {
    test::spit(dir.path / "photo.in", GetParam().make());
    expect_prepared("photo.in", "photo.bmp");
    expect_converts("photo.bmp");
    EXPECT_EQ(test::snapshot(dir.path).size(), 2u) << "the picture and the bitmap alone";
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, WindowsFormat,
    ::testing::Values(
        Kind{"Tiff", [] { return test::tiff(test::photo(640, 480)); }},
        Kind{"GreyTiff", [] { return test::tiff(test::photo(97, 65, 1)); }},
        Kind{"TiffWithAlpha", [] { return test::tiff(half_clear(test::photo(300, 200, 4))); }},
        Kind{"GreyTiffWithAlpha", [] { return test::tiff(half_clear(test::photo(201, 99, 2))); }},
        Kind{"Gif", [] { return test::gif(test::photo(400, 300)); }},
        Kind{"GreyGifWithAlpha", [] { return test::gif(half_clear(test::photo(200, 120, 2))); }},
        Kind{"GifFrameInsideItsScreen", [] { return test::gif(test::photo(150, 100), 20); }},
        // Panoramas past the 16384 pixels of the square formats.
        Kind{"PanoramaPng", [] { return test::png(test::photo(20000, 200)); }},
        Kind{"PanoramaJpeg", [] { return test::jpeg(test::photo(20000, 200)); }},
        Kind{"PanoramaTiff", [] { return test::tiff(test::photo(100, 20000)); }}),
    [](const auto& info) { return std::string(info.param.name); });

// Stored so that turning it as EXIF orientation `orientation` (1 to 8)
// shows `upright`.
Picture stored_turned(const Picture& upright, int orientation) {
    const bool sideways = orientation >= 5;
    const int w = upright.width;
    const int h = upright.height;
    Picture stored{sideways ? h : w, sideways ? w : h, upright.channels, {}};
    stored.pixels.resize(upright.pixels.size());
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // Where the shown pixel (x, y) is stored.
            const int at[9][2] = {{0, 0},         {x, y}, {w - 1 - x, y}, {w - 1 - x, h - 1 - y},
                                  {x, h - 1 - y}, {y, x}, {y, w - 1 - x}, {h - 1 - y, w - 1 - x},
                                  {h - 1 - y, x}};
            const std::size_t from = (static_cast<std::size_t>(y) * w + x) * upright.channels;
            const std::size_t to =
                (static_cast<std::size_t>(at[orientation][1]) * stored.width + at[orientation][0]) *
                upright.channels;
            std::copy_n(&upright.pixels[from], upright.channels, &stored.pixels[to]);
        }
    }
    return stored;
}

// A TIFF structure holding the orientation alone, most significant byte
// first (EXIF is written either way).
std::string exif_tiff(int orientation) {
    std::string t = std::string("MM\0*", 4);
    test::append_be(t, 8, 4); // the first directory
    test::append_be(t, 1, 2); // one entry
    test::append_be(t, 0x0112, 2);
    test::append_be(t, 3, 2); // SHORT
    test::append_be(t, 1, 4);
    test::append_be(t, static_cast<std::uint32_t>(orientation), 2);
    test::append_be(t, 0, 2);
    test::append_be(t, 0, 4); // no next directory
    return t;
}

std::uint32_t crc32(const std::string& bytes) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (const char c : bytes) {
        crc ^= static_cast<std::uint8_t>(c);
        for (int bit = 0; bit < 8; ++bit) {
            crc = crc & 1 ? crc >> 1 ^ 0xEDB88320u : crc >> 1;
        }
    }
    return ~crc;
}

std::string png_chunk(const std::string& type, const std::string& data) {
    std::string chunk;
    test::append_be(chunk, static_cast<std::uint32_t>(data.size()), 4);
    chunk += type + data;
    test::append_be(chunk, crc32(type + data), 4);
    return chunk;
}

constexpr std::size_t kPngHeaderEnd = 8 + 25; // the signature and IHDR

// The picture stored turned, with an orientation that turns it back: in
// an eXIf chunk (PNG), in the first directory (TIFF), or in an APP1
// segment after a fill byte (JPEG).
std::string turned_file(const std::string& format, const Picture& upright, int orientation) {
    const Picture stored = stored_turned(upright, orientation);
    if (format == "png") {
        const std::string png = test::png(stored);
        return png.substr(0, kPngHeaderEnd) + png_chunk("eXIf", exif_tiff(orientation)) +
               png.substr(kPngHeaderEnd);
    }
    if (format == "tif") {
        return test::tiff(stored, orientation);
    }
    const std::string jpeg = test::jpeg(stored, 95);
    const std::string payload = std::string("Exif\0\0", 6) + exif_tiff(orientation);
    std::string app1 = "\xFF\xFF\xE1";
    test::append_be(app1, static_cast<std::uint32_t>(payload.size() + 2), 2);
    return jpeg.substr(0, 2) + app1 + payload + jpeg.substr(2);
}

TEST_F(WindowsPictures, APictureStoredTurnedGivesTheUprightBitmap) {
    const Picture upright = test::photo(150, 100);
    for (const std::string format : {"png", "tif", "jpg"}) {
        const std::string name = "upright." + format;
        test::spit(dir.path / name, turned_file(format, upright, 1));
        expect_prepared(name, "upright.bmp");
        const LevelImage expected = shades_of("upright.bmp");
        for (int orientation = 1; orientation <= 8; ++orientation) {
            SCOPED_TRACE(format + " in orientation " + std::to_string(orientation));
            test::spit(dir.path / ("turned." + format), turned_file(format, upright, orientation));
            expect_prepared("turned." + format, "turned.bmp");
            const LevelImage shades = shades_of("turned.bmp");
            if (format != "jpg") {
                EXPECT_TRUE(shades == expected);
                continue;
            }
            // A JPEG of the turned pixels is another JPEG, rounded otherwise.
            std::size_t near = 0;
            for (std::size_t i = 0; i < kPixelCount; ++i) {
                near += std::abs(shades[i] - expected[i]) <= 1;
            }
            EXPECT_GE(100.0 * near / kPixelCount, 95.0);
        }
    }
}

// An eXIf chunk after the image data turns the picture too; as on Linux,
// the grid is chosen as if upright, so turns that swap the sides give
// nearly the same bitmap, and the others the same.
TEST_F(WindowsPictures, APngWhoseOrientationComesAfterItsPixelsIsTurnedToo) {
    const Picture upright = test::photo(150, 100);
    test::spit(dir.path / "upright.png", turned_file("png", upright, 1));
    expect_prepared("upright.png", "upright.bmp");
    const LevelImage expected = shades_of("upright.bmp");
    constexpr std::size_t kChunkOverhead = 12;
    for (int orientation = 2; orientation <= 8; ++orientation) {
        SCOPED_TRACE(orientation);
        std::string file = turned_file("png", upright, orientation);
        const auto* length = reinterpret_cast<const std::uint8_t*>(file.data() + kPngHeaderEnd);
        const std::size_t exif =
            kChunkOverhead + (std::size_t{length[0]} << 24 | std::size_t{length[1]} << 16 |
                              std::size_t{length[2]} << 8 | length[3]);
        const std::string chunk = file.substr(kPngHeaderEnd, exif);
        file.erase(kPngHeaderEnd, exif);
        file.insert(file.size() - kChunkOverhead, chunk); // before the end chunk
        test::spit(dir.path / "turned.png", file);
        expect_prepared("turned.png", "turned.bmp");
        const LevelImage shades = shades_of("turned.bmp");
        std::size_t near = 0;
        for (std::size_t i = 0; i < kPixelCount; ++i) {
            near += std::abs(shades[i] - expected[i]) <= 1;
        }
        if (orientation < 5) {
            EXPECT_TRUE(shades == expected);
        } else {
            EXPECT_GE(100.0 * near / kPixelCount, 95.0);
        }
    }
}

// A frame that fills the screen but lies at an offset on it is shifted:
// what shows is what a frame of only its shown part gives.
TEST_F(WindowsPictures, AFullSizeGifFrameAtAnOffsetIsShifted) {
    constexpr int kWidth = 150;
    constexpr int kHeight = 100;
    constexpr int kLeft = 60;
    constexpr int kTop = 20;
    const Picture whole = test::photo(kWidth, kHeight);
    Picture shown{kWidth - kLeft, kHeight - kTop, whole.channels, {}};
    for (int y = 0; y < shown.height; ++y) {
        const auto row = whole.pixels.begin() + static_cast<long>(y) * kWidth * whole.channels;
        shown.pixels.insert(shown.pixels.end(), row, row + shown.width * whole.channels);
    }
    const test::GifScreen screen{kLeft, kTop, kWidth, kHeight};
    test::spit(dir.path / "offset.gif", test::gif(whole, screen));
    test::spit(dir.path / "shown.gif", test::gif(shown, screen));
    ASSERT_EQ(prepare("offset.gif", "offset.bmp").exit_status, 0);
    ASSERT_EQ(prepare("shown.gif", "shown.bmp").exit_status, 0);
    EXPECT_TRUE(shades_of("offset.bmp") == shades_of("shown.bmp"));
}

// A GIF with no colour table at all is black where Linux's reading makes it
// black, never handed to the component as it is (which fails on it).
TEST_F(WindowsPictures, AGifWithoutAnyColourTableIsReadAsOnLinux) {
    // A screen of 1 x 1 with no table, one frame of 1 x 1 with none: the
    // LZW codes clear, index 0, end.
    test::spit(
        dir.path / "bare.gif",
        std::string("GIF89a\x01\0\x01\0\0\0\0,\0\0\0\0\x01\0\x01\0\0\x02\x02\x44\x01\0;", 29));
    // Read, black alone: a picture of one shade, refused as on Linux.
    const Outcome run = prepare("bare.gif", "bare.bmp");
    EXPECT_EQ(run.exit_status, 255);
    EXPECT_EQ(run.err, "Error: Picture shows nothing but one shade: bare.gif\n");
    test::RunOptions native;
    native.native = true;
    const Outcome linux =
        test::run_program(ZORVANEL_LINUX_PREPARE_EXE, dir.path, {"bare.gif", "bare.bmp"}, native);
    EXPECT_EQ(linux.err, run.err);
}

// The pixels come from the component a band of rows at a time, so a run
// takes no more than the file, the frame as the component holds it (Wine's
// codecs hold it whole, at 3 bytes a pixel here) and a few MB beside; a
// whole decoded picture of ours, at 4 bytes a pixel, would be 96 MB more.
TEST_F(WindowsPictures, HoldsNoWholeDecodedPictureOfItsOwn) {
    test::spit(dir.path / "small.jpg", test::jpeg(test::photo(96, 64)));
    const Outcome small = prepare("small.jpg", "small.bmp");
    ASSERT_EQ(small.exit_status, 0) << small.err;
    constexpr int kWidth = 6000;
    constexpr int kHeight = 4000;
    const std::string big = test::jpeg(test::photo(kWidth, kHeight));
    test::spit(dir.path / "big.jpg", big);
    const Outcome run = prepare("big.jpg", "big.bmp");
    ASSERT_EQ(run.exit_status, 0) << run.err;
    constexpr long kFrameKb = long{kWidth} * kHeight * 3 / 1024;
    constexpr long kSlackKb = 16 * 1024;
    EXPECT_LT(run.max_rss_kb,
              small.max_rss_kb + kFrameKb + static_cast<long>(big.size() / 1024) + kSlackKb)
        << "peak memory in KB";
}

struct Refusal {
    const char* what;
    std::string (*make)();
    const char* line;
};

void PrintTo(const Refusal& r, std::ostream* os) {
    *os << r.what;
}

// An 8 x 8 grey PNG whose image data inflates to `rows` rows of it (each a
// filter byte and eight zeros), in stored deflate blocks.
std::string png_inflating_to(std::size_t rows) {
    std::string header;
    test::append_be(header, 8, 4);
    test::append_be(header, 8, 4);
    header += std::string("\x08\x00\x00\x00\x00", 5); // 8 bits of grey, not interlaced
    const std::string raw(rows * 9, '\0');
    std::string data = "\x78\x01";
    constexpr std::size_t kStoredMost = 65535;
    for (std::size_t at = 0; at < raw.size(); at += kStoredMost) {
        const std::size_t n = std::min(kStoredMost, raw.size() - at);
        data += static_cast<char>(at + n == raw.size() ? 1 : 0);
        test::append_le(data, static_cast<std::uint32_t>(n), 2);
        test::append_le(data, static_cast<std::uint32_t>(~n & 0xFFFF), 2);
        data += raw.substr(at, n);
    }
    test::append_be(data, static_cast<std::uint32_t>(raw.size() % 65521) << 16 | 1,
                    4); // Adler-32 of zeros
    return std::string("\x89PNG\r\n\x1A\n", 8) + png_chunk("IHDR", header) +
           png_chunk("IDAT", data) + png_chunk("IEND", "");
}

// A JPEG whose frame says 8000 x 8000 pixels, with the data of 8 x 8.
std::string jpeg_without_its_data() {
    std::string jpeg = test::jpeg(test::photo(8, 8, 1));
    const std::size_t frame = jpeg.find("\xFF\xC0");
    jpeg.replace(frame + 5, 4, "\x1F\x40\x1F\x40");
    return jpeg;
}

// A grey TIFF of 300 x 200 pixels whose data ends half way, where its
// directory follows.
std::string tiff_cut_short() {
    const std::string tiff = test::tiff(test::photo(300, 200, 1));
    constexpr std::size_t kData = 300 * 200;
    std::string cut = tiff.substr(0, 4);
    test::append_le(cut, 8 + kData / 2, 4);
    return cut + tiff.substr(8, kData / 2) + tiff.substr(8 + kData);
}

// The memory the component may take for a frame: the frame in its own
// format, or at 4 bytes a pixel where that is less, and the file it reads.
// Headers without their data: 576 MB of 8-bit grey as 32-bit pixels.
std::string tiff_past_the_decoder_memory() {
    return test::tiff(Picture{12000, 12000, 1, {}});
}

// 288 MB at 4 bytes a pixel, but 576 MB in its own format of 16-bit RGBA.
std::string tiff_of_16_bit_samples_past_it() {
    return test::tiff(Picture{9000, 8000, 4, {}}, 0, 16);
}

// 529 MB of frame and 16 MiB of file: a file large enough to be allowed
// 512 MB, which needs more.
std::string tiff_whose_frame_and_file_pass_it() {
    return test::tiff(Picture{11500, 11500, 1, std::vector<std::uint8_t>(16 << 20)});
}

// A GIF of 100,000 frames of one pixel each, a megabyte and a half.
std::string gif_of_many_frames() {
    std::string gif("GIF89a\x01\0\x01\0\x80\0\0\0\0\0\xFF\xFF\xFF", 19);
    for (int i = 0; i < 100000; ++i) {
        gif += std::string(",\0\0\0\0\x01\0\x01\0\0\x02\x02\x44\x01\0", 15);
    }
    return gif + ";";
}

class WindowsRefuses : public WindowsPictures, public ::testing::WithParamInterface<Refusal> {};

TEST_P(WindowsRefuses, WithOneLineAndNoFile) {
    test::spit(dir.path / "picture.in", GetParam().make());
    const auto before = test::snapshot(dir.path);
    EXPECT_TRUE(test::failed_with_line(prepare("picture.in", "out.bmp"),
                                       std::string(GetParam().line) + ": picture.in"));
    EXPECT_EQ(test::snapshot(dir.path), before);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WindowsRefuses,
    ::testing::Values(
        // The core's checks, before the component sees the file: it would
        // decode both.
        Refusal{"PngInflatingPastItsPicture", [] { return png_inflating_to(100000); }, kDamaged},
        Refusal{"JpegWithoutTheDataOfItsFrame", jpeg_without_its_data, kDamaged},
        // The frame's size, before any pixel is copied.
        Refusal{"TiffTooWide", [] { return test::tiff(test::photo(65536, 2, 1)); }, kTooLarge},
        // Headers alone that ask for more than the memory cap.
        Refusal{"TiffOfMoreThanTheDecoderMemory", tiff_past_the_decoder_memory, kNoMemory},
        Refusal{"TiffOf16BitSamplesPastTheDecoderMemory", tiff_of_16_bit_samples_past_it,
                kNoMemory},
        Refusal{"TiffWhoseFrameAndFileTogetherPassTheDecoderMemory",
                tiff_whose_frame_and_file_pass_it, kNoMemory},
        Refusal{"TiffCutShort", tiff_cut_short, kDamaged},
        Refusal{"UnknownToTheComponent", [] { return std::string(5000, '\x42'); }, kNotAPicture},
        // Files that ask for more than the caps, or that are damaged,
        // refused by the core's checks as on Linux: the component holds
        // the whole frame, past the memory cap.
        Refusal{"JpegOfOneScanAComponent",
                [] { return test::jpeg_separate_scans(16384, 10000, false); }, kNoMemory},
        Refusal{"ArithmeticJpegWithoutData",
                [] { return test::jpeg_separate_scans(64, 64, true, 0); }, kDamaged},
        Refusal{"PngOfGigabytesOfRows",
                [] {
                    std::string header;
                    test::append_be(header, 16384, 4);
                    test::append_be(header, 16384, 4);
                    header += std::string("\x10\x06\x00\x00\x01", 5); // 16-bit RGBA, interlaced
                    return std::string("\x89PNG\r\n\x1A\n", 8) + png_chunk("IHDR", header) +
                           png_chunk("IDAT", std::string(100, '\0')) + png_chunk("IEND", "");
                },
                kDamaged},
        Refusal{"Svg",
                [] {
                    return std::string("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"9\" "
                                       "height=\"9\"><rect width=\"9\" height=\"9\"/></svg>");
                },
                kSvgNotRead}),
    [](const auto& info) { return std::string(info.param.what); });

// Formats whose codecs come with Windows 10 and later (WebP) or from the
// Store (HEIC), and are missing from Wine's component: made by ImageMagick.
// The same file gets the same verdict from the Linux and the Windows
// programs, the same line or the same success, for every kind of hostile
// file that both read; where the systems' decoders differ (docs/limits.md
// says how), the table says so and the two lines are only shown.
TEST_F(WindowsPictures, EachHostileFileGetsTheVerdictItGetsOnLinux) {
    const struct {
        const char* name;
        std::string bytes;
        const char* differs; // why, where the verdicts differ
    } cases[] = {
        {"PNG inflating past its picture", png_inflating_to(100000),
         "the core's check before the component inflates the whole stream; libspng stops at the "
         "picture's end"},
        {"JPEG without the data of its frame", jpeg_without_its_data(), nullptr},
        {"TIFF too wide", test::tiff(test::photo(65536, 2, 1)), nullptr},
        {"TIFF past the memory cap", tiff_past_the_decoder_memory(),
         "the component holds the whole frame, past the cap; libtiff reads it in bands and finds "
         "its data missing"},
        {"TIFF of 16-bit samples past the cap", tiff_of_16_bit_samples_past_it(), "the same"},
        {"TIFF cut short", tiff_cut_short(), nullptr},
        {"bytes of no format", std::string(5000, '\x42'), nullptr},
        {"arithmetic JPEG without data", test::jpeg_separate_scans(64, 64, true, 0), nullptr},
        {"JPEG of 95 scans over every block", test::jpeg_dc_scans(4096, 4096, true, 94), nullptr},
        {"progressive JPEG of a DC scan alone", test::jpeg_dc_scans(16384, 16000, false), nullptr},
        {"PNG of gigabytes of rows, cut short", test::png_paeth_rows(16384, true), nullptr},
        {"GIF of a hundred thousand frames", gif_of_many_frames(), nullptr},
        {"JPEG of one scan a component, 16384 x 10000",
         test::jpeg_separate_scans(16384, 10000, false),
         "the component holds the whole frame: past the cap, where libjpeg's rows fit"},
        {"lossless WebP of single symbols", test::webp_single_symbols(8191, 8191),
         "Wine's component has no WebP codec"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::spit(dir.path / "picture.in", c.bytes);
        const Outcome windows = prepare("picture.in", "out.bmp");
        test::fs::remove(dir.path / "out.bmp");
        test::RunOptions native;
        native.native = true;
        const Outcome linux = test::run_program(ZORVANEL_LINUX_PREPARE_EXE, dir.path,
                                                {"picture.in", "out.bmp"}, native);
        test::fs::remove(dir.path / "out.bmp");
        if (c.differs != nullptr) {
            std::printf("%s (%s): Linux: %sWindows: %s", c.name, c.differs,
                        linux.err.empty() ? "prepared\n" : linux.err.c_str(),
                        windows.err.empty() ? "prepared\n" : windows.err.c_str());
            continue;
        }
        EXPECT_EQ(windows.err, linux.err);
        EXPECT_EQ(windows.exit_status, linux.exit_status);
    }
}

// Files small for what they ask, within the caps: read, as on Linux.
TEST_F(WindowsPictures, FilesSmallForWhatTheyAskAreReadWithinTheCaps) {
    const struct {
        const char* name;
        std::string bytes;
        const char* err; // prepared, or read whole but of one shade
    } cases[] = {
        {"JPEG of 95 scans over every block", test::jpeg_dc_scans(4096, 4096, true, 94), ""},
        {"GIF of a hundred thousand frames", gif_of_many_frames(),
         "Error: Picture shows nothing but one shade: picture.in\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::spit(dir.path / "picture.in", c.bytes);
        const Outcome run = prepare("picture.in", "out.bmp");
        EXPECT_EQ(run.err, c.err);
        EXPECT_EQ(run.exit_status, *c.err == '\0' ? 0 : 255);
    }
}

// Where the codec is missing, the line says that the system does not read
// the format.
TEST_F(WindowsPictures, WebpAndHeicWhereTheSystemHasTheirCodecs) {
    test::spit(dir.path / "photo.png", test::png(test::photo(400, 300)));
    std::string missing;
    const struct {
        std::string format;
        std::string line; // where the system lacks its codec
    } formats[] = {{"webp", "Error: WebP pictures are not read on this system: photo.webp\n"},
                   {"heic", std::string(kHeicNotRead) + ": photo.heic\n"}};
    for (const auto& [format, not_read] : formats) {
        const std::string name = "photo." + format;
        const std::string command =
            "cd '" + dir.path.string() + "' && convert photo.png " + name + " >/dev/null 2>&1";
        if (std::system(command.c_str()) != 0) {
            missing += " " + format + " (convert does not write it here)";
            continue;
        }
        const Outcome run = prepare(name, "photo.bmp");
        if (run.exit_status == 255 && run.err == not_read) {
            missing += " " + format + " (no codec)";
            continue;
        }
        EXPECT_EQ(run.exit_status, 0) << format << ": " << run.err;
        EXPECT_EQ(run.out, "\"photo.bmp\" has been written in 7 shades\n") << format;
    }
    if (!missing.empty()) {
        GTEST_SKIP() << "not read here:" << missing;
    }
}

} // namespace
} // namespace zorvanel
