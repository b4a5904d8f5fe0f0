// zorvanel-prepare on Linux as its users meet it, on what its decoders must
// get right: a picture stored turned comes out upright, the worst files
// take bounded memory, and every kind of JPEG not read says so.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

#include "bomb_files.hpp"
#include "decoder_files.hpp"
#include "picture/bitmap.hpp"
#include "picture/levels.hpp"
#include "picture_files.hpp"
#include "reading/picture_bound.hpp"
#include "reading/picture_input.hpp"
#include "run_program.hpp"

namespace zorvanel {
namespace {

using test::Outcome;
namespace fs = std::filesystem;

constexpr char kJpegtran[] = "/usr/bin/jpegtran";
const fs::path kRegressions = fs::path(ZORVANEL_FUZZ_REGRESSIONS) / "prepare";

class PrepareDecoded : public ::testing::Test {
  protected:
    test::ScratchDir dir;

    Outcome prepare(const std::string& picture, const std::string& bitmap = "out.bmp") {
        return test::run_program(ZORVANEL_PREPARE_EXE, dir.path, {picture, bitmap});
    }
    // The shades of a bitmap the preparer wrote, as levels 0 to 6.
    std::vector<int> levels_of(const std::string& bitmap) {
        const std::string bytes = test::slurp(dir.path / bitmap);
        LevelImage shades{};
        EXPECT_TRUE(
            parse_bitmap(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), shades))
            << bitmap;
        std::vector<int> levels;
        for (const std::uint8_t s : shades) {
            levels.push_back(static_cast<int>(
                std::find(kViewerGreys.begin(), kViewerGreys.end(), s) - kViewerGreys.begin()));
        }
        return levels;
    }
};

// A picture whose every turn and mirror looks different.
test::Picture lopsided() {
    test::Picture p = test::photo(192, 128);
    for (int y = 10; y < 40; ++y) {
        for (int x = 20; x < 70; ++x) {
            std::fill_n(&p.pixels[(static_cast<std::size_t>(y) * 192 + x) * 3], 3, 0);
        }
    }
    return p;
}

TEST_F(PrepareDecoded, APngStoredTurnedGivesTheUprightBitmap) {
    const test::Picture upright = lopsided();
    test::spit(dir.path / "upright.png", test::png_of(upright));
    ASSERT_EQ(prepare("upright.png", "upright.bmp").exit_status, 0);
    const std::string expected = test::slurp(dir.path / "upright.bmp");
    for (int orientation = 1; orientation <= 8; ++orientation) {
        SCOPED_TRACE(orientation);
        const test::Picture stored = test::stored_for(upright, orientation);
        test::spit(dir.path / "turned.png", test::with_png_exif(test::png_of(stored), orientation));
        const Outcome run = prepare("turned.png");
        ASSERT_EQ(run.exit_status, 0) << run.err;
        EXPECT_TRUE(test::slurp(dir.path / "out.bmp") == expected);
    }
}

// Pixel art shown pixel for pixel: 12 x 8 pixels of the seven shades, no
// two rows or columns alike, each pixel an 8 x 8 square on the screen,
// whichever way the file stores it. Each orientation's stored pixels shown
// as they are give a bitmap of their own.
TEST_F(PrepareDecoded, PixelArtStoredTurnedShowsEachPixelWhereItBelongs) {
    constexpr int kWidth = 12;
    constexpr int kHeight = 8;
    constexpr int kSide = 8;
    test::Picture upright = test::flat(kWidth, kHeight, 0);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            upright.pixels[y * kWidth + x] = kViewerGreys[(x * x + 3 * y + x * y) % 7];
        }
    }
    const std::vector<std::string> options = {"--fit=pixels", "--dither=none", "--contrast=none"};
    const auto shown = [&](const std::string& file) {
        std::vector<std::string> args = options;
        args.insert(args.end(), {file, "out.bmp"});
        const Outcome run = test::run_program(ZORVANEL_PREPARE_EXE, dir.path, args);
        EXPECT_EQ(run.exit_status, 0) << run.err;
        return levels_of("out.bmp");
    };
    std::vector<int> expected(kPixelCount);
    for (int y = 0; y < kPictureHeight; ++y) {
        for (int x = 0; x < kPictureWidth; ++x) {
            const std::uint8_t grey = upright.pixels[y / kSide * kWidth + x / kSide];
            expected[y * kPictureWidth + x] = static_cast<int>(
                std::find(kViewerGreys.begin(), kViewerGreys.end(), grey) - kViewerGreys.begin());
        }
    }
    std::vector<std::vector<int>> untagged;
    for (int orientation = 1; orientation <= 8; ++orientation) {
        SCOPED_TRACE(orientation);
        const std::string stored = test::png_of(test::stored_for(upright, orientation));
        test::spit(dir.path / "turned.png", test::with_png_exif(stored, orientation));
        EXPECT_TRUE(shown("turned.png") == expected);
        if (orientation < 5) {
            test::spit(dir.path / "as-stored.png", stored);
            const std::vector<int> plain = shown("as-stored.png");
            EXPECT_TRUE(std::find(untagged.begin(), untagged.end(), plain) == untagged.end());
            untagged.push_back(plain);
        }
    }
}

// An eXIf chunk after the image data is read once the rows are: the grid,
// chosen as if upright, is turned after it is filled. Turns that keep the
// sides give the same bitmap; those that swap them, a grid of other
// cells, so nearly the same.
TEST_F(PrepareDecoded, APngWhoseOrientationComesAfterItsPixelsIsTurnedToo) {
    const test::Picture upright = lopsided();
    test::spit(dir.path / "upright.png", test::png_of(upright));
    ASSERT_EQ(prepare("upright.png", "upright.bmp").exit_status, 0);
    const std::vector<int> expected = levels_of("upright.bmp");
    constexpr std::size_t kEndChunk = 12;
    for (int orientation = 2; orientation <= 8; ++orientation) {
        SCOPED_TRACE(orientation);
        const std::string stored = test::png_of(test::stored_for(upright, orientation));
        const std::string file = stored.substr(0, stored.size() - kEndChunk) +
                                 test::png_chunk("eXIf", test::exif_tiff(orientation)) +
                                 stored.substr(stored.size() - kEndChunk);
        test::spit(dir.path / "turned.png", file);
        const Outcome run = prepare("turned.png");
        ASSERT_EQ(run.exit_status, 0) << run.err;
        const std::vector<int> got = levels_of("out.bmp");
        std::size_t near = 0;
        for (std::size_t i = 0; i < got.size(); ++i) {
            near += std::abs(got[i] - expected[i]) <= 1;
        }
        if (orientation < 5) {
            EXPECT_TRUE(got == expected);
        } else {
            EXPECT_GE(near * 100, got.size() * 95) << near << " of " << got.size();
        }
    }
}

// jpegtran turns a JPEG without decoding it; its chroma is rounded
// differently from the upright file's, so the bitmaps may differ a little.
TEST_F(PrepareDecoded, AJpegTurnedLosslesslyGivesNearlyTheUprightBitmap) {
    if (access(kJpegtran, X_OK) != 0) {
        GTEST_SKIP() << "jpegtran is not installed (Debian: libjpeg-turbo-progs)";
    }
    // The file that shows a picture upright when the tag says `orientation`
    // is the upright one turned back.
    const char* const kTurnBack[] = {nullptr,          "-flip horizontal", "-rotate 180",
                                     "-flip vertical", "-transpose",       "-rotate 270",
                                     "-transverse",    "-rotate 90"};
    test::spit(dir.path / "upright.jpg", test::libjpeg_of(lopsided(), test::JpegKind::kBaseline));
    ASSERT_EQ(prepare("upright.jpg", "upright.bmp").exit_status, 0);
    const std::vector<int> expected = levels_of("upright.bmp");
    for (int orientation = 2; orientation <= 8; ++orientation) {
        SCOPED_TRACE(orientation);
        const std::string command =
            std::string(kJpegtran) + " -perfect -copy none " + kTurnBack[orientation - 1] + " " +
            (dir.path / "upright.jpg").string() + " > " + (dir.path / "stored.jpg").string();
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        test::spit(dir.path / "turned.jpg",
                   test::with_jpeg_exif(test::slurp(dir.path / "stored.jpg"), orientation));
        const Outcome run = prepare("turned.jpg");
        ASSERT_EQ(run.exit_status, 0) << run.err;
        const std::vector<int> got = levels_of("out.bmp");
        std::size_t near = 0;
        std::size_t same = 0;
        for (std::size_t i = 0; i < got.size(); ++i) {
            near += std::abs(got[i] - expected[i]) <= 1;
            same += got[i] == expected[i];
        }
        EXPECT_GE(near * 100, got.size() * 95) << near << " of " << got.size();
        std::printf("orientation %d: %.2f%% within one shade, %.2f%% the same\n", orientation,
                    100.0 * near / got.size(), 100.0 * same / got.size());
    }
}

TEST_F(PrepareDecoded, KindsOfJpegNotReadSaySo) {
    const struct {
        const char* file;
        const char* line;
    } cases[] = {{"jpeg-lossless", "Error: Lossless JPEG is not read"},
                 {"jpeg-12-bit", "Error: 12-bit JPEG is not read"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        fs::copy_file(kRegressions / c.file, dir.path / "in.jpg",
                      fs::copy_options::overwrite_existing);
        EXPECT_TRUE(test::failed_with_line(prepare("in.jpg"), c.line + std::string(": in.jpg")));
    }
}

// A file past the limit is refused by the size the file system gives,
// before it is read: a sparse file, which takes no disk.
TEST_F(PrepareDecoded, AFileLargerThanTheLimitIsRefusedUnread) {
    for (const char* name : {"big.png", "big.bmp"}) {
        SCOPED_TRACE(name);
        const std::string head = name[4] == 'p' ? test::png_of(test::photo(8, 8)) : "BM";
        test::spit(dir.path / name, head);
        fs::resize_file(dir.path / name, kMaxInputBytes + 1);
        const Outcome run = prepare(name);
        EXPECT_TRUE(test::failed_with_line(
            run, std::string("Error: Input file is larger than 256 MB: ") + name));
        if (run.bytes_read >= 0) {
            EXPECT_LT(run.bytes_read, 1 << 20);
        }
    }
}

// The peak memory a picture may take: 64 MB, the pixels decoded (at 4
// bytes each, and a tenth more) and a progressive JPEG's coefficients.
constexpr long kBaseKb = 64 * 1024;
constexpr long kCapKb = static_cast<long>(kMaxDecoderMemory / 1024);

long bound_kb(std::uint64_t pixels_decoded, std::uint64_t coefficient_bytes) {
    return kBaseKb + static_cast<long>((pixels_decoded * 4 * 11 / 10 + coefficient_bytes) / 1024);
}

// A JPEG's side at the scale the preparer decodes it.
std::uint64_t scaled(int side, int eighths) {
    return (static_cast<std::uint64_t>(side) * eighths + 7) / 8;
}

TEST_F(PrepareDecoded, TheWorstFilesTakeBoundedMemory) {
#ifdef ZORVANEL_SANITIZED
    GTEST_SKIP() << "the sanitizers' own memory would count in the peaks";
#endif
    struct Case {
        std::string file;
        std::string line; // the end of what it prints
        long bound_kb;
    };
    std::vector<Case> cases;

    // A PNG of 8 x 8 pixels whose data inflates to 2.37 GB.
    test::spit(dir.path / "bomb.png", test::png_bomb(std::uint64_t{2370} << 20));
    cases.push_back({"bomb.png", "", bound_kb(64, 0)});

    // A progressive JPEG of 16384 x 5461, colour at half resolution both
    // ways: its coefficients are held whole, wherever the scale.
    constexpr int kWidth = 16384;
    constexpr int kHeight = 5461;
    {
        std::FILE* out = std::fopen((dir.path / "wide.jpg").c_str(), "wb");
        ASSERT_NE(out, nullptr);
        test::write_jpeg(out, {kWidth, kHeight, 3, JCS_RGB, true, 75}, [](int y, JSAMPLE* line) {
            for (int x = 0; x < kWidth; ++x) {
                line[3 * x] = static_cast<JSAMPLE>(x / 64);
                line[3 * x + 1] = static_cast<JSAMPLE>(y / 22);
                line[3 * x + 2] = static_cast<JSAMPLE>((x + y) / 86);
            }
        });
        std::fclose(out);
    }
    const std::uint64_t mcu_columns = (kWidth + 15) / 16;
    const std::uint64_t mcu_rows = (kHeight + 15) / 16;
    const std::uint64_t blocks = mcu_columns * mcu_rows * (4 + 1 + 1);
    const int eighths = jpeg_scale_eighths(kWidth, kHeight, 1);
    cases.push_back(
        {"wide.jpg", "",
         bound_kb(scaled(kWidth, eighths) * scaled(kHeight, eighths), blocks * 64 * 2)});

    // A frame of 16384 x 16384 with no data, and with 100 empty scans.
    const int big = jpeg_scale_eighths(16384, 16384, 1);
    const std::uint64_t big_pixels = scaled(16384, big) * scaled(16384, big);
    for (const char* name : {"jpeg-no-image-data-16384", "jpeg-100-empty-scans-16384",
                             "jpeg-100-empty-scans-16384x8192", "webp-lossless-16383-square"}) {
        fs::copy_file(kRegressions / name, dir.path / name);
        cases.push_back({name, "", bound_kb(big_pixels, 0)});
    }

    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const Outcome run = prepare(c.file);
        EXPECT_TRUE(run.exit_status == 0 || run.exit_status == 255) << run.err;
        EXPECT_EQ(run.signal, 0);
        EXPECT_LE(run.max_rss_kb, c.bound_kb) << run.err;
        EXPECT_LE(run.max_rss_kb, kCapKb);
        std::printf("%s: %ld KB at most (bound %ld KB): %s", c.file.c_str(), run.max_rss_kb,
                    c.bound_kb, (run.out + run.err).c_str());
    }
}

// Files made to ask for more than any picture may have are refused, from
// their headers where these say so, with the line that says why (the
// processor's cap, the memory's, or damaged), and take no more than the
// memory cap.
TEST_F(PrepareDecoded, BombsAreRefusedWithinTheCaps) {
#ifdef ZORVANEL_SANITIZED
    GTEST_SKIP() << "the sanitizers' own memory would count in the peaks";
#endif
    const std::string written = ""; // within the caps: decoded, and prepared
    // Within the caps, decoded whole, but of one colour: nothing to show.
    const std::string one_shade = "Error: Picture shows nothing but one shade";
    const std::string damaged = "Error: Picture is damaged or cut short";
    const std::string too_much =
        "Error: Picture needs more memory to decode than 512 MB, or than there is";
    const struct {
        const char* name;
        PictureFormat format;
        std::string bytes;
        std::string line;
    } cases[] = {
        {"one scan a component", PictureFormat::kJpeg,
         test::jpeg_separate_scans(16384, 10000, false), one_shade},
        {"arithmetic, one scan a component", PictureFormat::kJpeg,
         test::jpeg_separate_scans(16384, 10000, true), written},
        {"arithmetic, scans of no data", PictureFormat::kJpeg,
         test::jpeg_separate_scans(16384, 10000, true, 0), damaged},
        {"arithmetic 64 x 64, scans of no data", PictureFormat::kJpeg,
         test::jpeg_separate_scans(64, 64, true, 0), damaged},
        {"progressive, DC alone", PictureFormat::kJpeg, test::jpeg_dc_scans(16384, 16000, false),
         too_much},
        {"progressive arithmetic, DC alone", PictureFormat::kJpeg,
         test::jpeg_dc_scans(16384, 16000, true), too_much},
        {"progressive arithmetic, DC alone, a bigger frame", PictureFormat::kJpeg,
         test::jpeg_dc_scans(16384, 16384, true), too_much},
        // Large enough to be allowed 512 MB, and needing more.
        {"progressive, DC alone, a bigger frame from a bigger file", PictureFormat::kJpeg,
         [] {
             const std::string dc = test::jpeg_dc_scans(16384, 16384, false);
             std::string comments;
             for (int i = 0; i < 120; ++i) {
                 comments += test::jpeg_segment(0xFE, std::string(65000, 'x'));
             }
             return dc.substr(0, 2) + comments + dc.substr(2);
         }(),
         too_much},
        {"progressive arithmetic, 95 scans", PictureFormat::kJpeg,
         test::jpeg_dc_scans(4096, 4096, true, 94), written},
        {"lossless WebP of single symbols", PictureFormat::kWebp,
         test::webp_single_symbols(16383, 8191), too_much},
        {"lossless WebP of single symbols, smaller", PictureFormat::kWebp,
         test::webp_single_symbols(8191, 8191), one_shade},
        {"16-bit PNG, every row Paeth", PictureFormat::kPng, test::png_paeth_rows(16384, false),
         damaged},
        {"16-bit PNG, interlaced", PictureFormat::kPng, test::png_paeth_rows(16384, true), damaged},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::spit(dir.path / "bomb", c.bytes);
        const Outcome run = prepare("bomb");
        if (c.line.empty()) {
            EXPECT_EQ(run.exit_status, 0) << run.err;
        } else {
            EXPECT_TRUE(test::failed_with_line(run, c.line + ": bomb")) << run.err;
        }
        EXPECT_LE(run.max_rss_kb, kCapKb);
        std::printf("%s, %zu bytes: %ld KB at most (cap %ld KB): %s", c.name, c.bytes.size(),
                    run.max_rss_kb, kCapKb, run.err.c_str());
    }
}

} // namespace
} // namespace zorvanel
