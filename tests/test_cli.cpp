// The converter as its users meet it: the built executable, run in a
// directory of its own with arguments, files and standard input.
#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <random>
#include <sys/xattr.h>
#include <thread>

#include "bitmap_maker.hpp"
#include "calc_maker.hpp"
#include "calcfile/program_file.hpp"
#include "link_check.hpp"
#include "picture/levels.hpp"
#include "run_program.hpp"

#ifndef ZORVANEL_HOLD_OPEN_EXE
#define ZORVANEL_HOLD_OPEN_EXE ""
#endif

namespace zorvanel {
namespace {

// Windows's hidden and system attributes, and where Wine keeps a file's
// attributes on Linux.
constexpr unsigned kHiddenAttribute = 0x2;
constexpr unsigned kSystemAttribute = 0x4;
constexpr char kDosAttributes[] = "user.DOSATTRIB";

using test::kPrompt;
using test::Outcome;
using test::RunOptions;
using test::fs::path;

std::string as_text(const std::vector<std::uint8_t>& bytes) {
    return {bytes.begin(), bytes.end()};
}

RunOptions typed(const std::string& input) {
    RunOptions options;
    options.input = input;
    return options;
}

class Converter : public ::testing::Test {
  protected:
    test::ScratchDir dir;

    void put(const std::string& name, const std::vector<std::uint8_t>& bytes) {
        test::spit(dir.path / name, as_text(bytes));
    }
    Outcome convert(const std::vector<std::string>& args, const RunOptions& options = {}) {
        return test::run_program(ZORVANEL_EXE, dir.path, args, options);
    }
    // The file `name` holds picture `seed` as the converter must write it;
    // link software reads it, and its planes decode back to the picture.
    void expect_written(const std::string& name, unsigned seed, const char* variable,
                        const std::string& display) {
        const std::string bytes = test::slurp(dir.path / name);
        const std::string expected = as_text(test::program_file_for(seed, variable, display));
        const auto [differs, _] =
            std::mismatch(bytes.begin(), bytes.end(), expected.begin(), expected.end());
        EXPECT_TRUE(bytes == expected)
            << name << ": " << bytes.size() << " bytes, " << expected.size()
            << " expected, first difference at " << (differs - bytes.begin());
        test::expect_link_software_reads(dir.path / name, variable, bytes);
        ASSERT_EQ(bytes.size(), 2393 + display.size());
        EXPECT_EQ(test::wrong_pixel(test::planes_in_file(bytes, display.size()),
                                    test::random_levels(seed)),
                  "")
            << name;
    }
    // A failed run: one line on standard error, status -1, nothing else said.
    void expect_failure(const Outcome& run, const std::string& line) {
        EXPECT_EQ(run.exit_status, 255);
        EXPECT_EQ(run.err, line + "\n");
        EXPECT_EQ(run.out, "");
    }
};

TEST_F(Converter, ConvertsAPictureAndReportsTheFile) {
    put("photo.bmp", test::seven_shade_bitmap(1));
    const Outcome run = convert({"photo.bmp"}, typed("Cat\n"));
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out, kPrompt + "\"photo.8xp\" has been successfully created\n");
    expect_written("photo.8xp", 1, "PHOTO", "Cat");
    EXPECT_EQ(test::snapshot(dir.path).size(), 2u) << "no stray files";
}

TEST_F(Converter, LongerInformationHeadersGiveTheSameFile) {
    for (const auto& [info, offset] : {std::pair{108u, 122u}, std::pair{124u, 138u}}) {
        put("wide.bmp", test::seven_shade_bitmap(2, {info, offset}));
        const Outcome run = convert({"wide.bmp"}, typed("\n"));
        ASSERT_EQ(run.exit_status, 0) << run.err;
        expect_written("wide.8xp", 2, "WIDE", "");
    }
}

TEST_F(Converter, SecondArgumentNamesTheFileInTheCurrentDirectory) {
    test::fs::create_directory(dir.path / "pics");
    put("pics/photo.bmp", test::seven_shade_bitmap(3));
    expect_failure(convert({"pics/photo.bmp"}), "Error: Could not generate valid output file name");
    const Outcome run = convert({"pics/photo.bmp", "My.Pic.8xp", "ignored", "too"}, typed("x\n"));
    EXPECT_EQ(run.exit_status, 0) << run.err;
    EXPECT_EQ(run.out, kPrompt + "\"My.8xp\" has been successfully created\n");
    expect_written("My.8xp", 3, "MY", "x");
}

TEST_F(Converter, AsksUntilANamePassesAndEndOfInputGivesTheEmptyName) {
    put("pic.bmp", test::seven_shade_bitmap(4));
    Outcome run = convert(
        {"pic.bmp"}, typed(std::string(24, 'a') + "\nTab\there\n" + std::string(40, 'i') + "\n"));
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(run.out, kPrompt + kPrompt + kPrompt + "\"pic.8xp\" has been successfully created\n");
    EXPECT_EQ(run.err, "Error: Name too long\nError: Invalid character: '\t'\n");
    expect_written("pic.8xp", 4, "PIC", std::string(32, 'i'));

    RunOptions closed;
    closed.close_input = true;
    for (const RunOptions& no_name : {typed(""), closed}) {
        if (no_name.close_input && test::kWindowsPrograms) {
            continue; // Wine hands a closed descriptor over as a handle that fails to read
        }
        run = convert({"pic.bmp"}, no_name);
        EXPECT_EQ(run.exit_status, 0) << "standard input closed: " << no_name.close_input;
        EXPECT_EQ(run.out, kPrompt + "\"pic.8xp\" has been successfully created\n");
        expect_written("pic.8xp", 4, "PIC", "");
    }
}

TEST_F(Converter, AHugeNameLineIsDroppedWithoutMemoryGrowing) {
    put("pic.bmp", test::seven_shade_bitmap(5));
    const Outcome small = convert({"pic.bmp"}, typed("Cat\n"));
    test::ScratchDir io;
    {
        std::ofstream line(io.path / "line", std::ios::binary);
        const std::string chunk(100'000, 'i');
        for (int i = 0; i < 100; ++i) {
            line << chunk;
        }
        line << '\n';
    }
    RunOptions huge_line;
    huge_line.input_file = io.path / "line";
    const Outcome huge = convert({"pic.bmp"}, huge_line);
    ASSERT_EQ(huge.exit_status, 0);
    expect_written("pic.8xp", 5, "PIC", std::string(32, 'i'));
    // Holding the line would take 10 MB. Under Wine the peak also counts
    // Wine's own pages, which vary by several hundred KB from run to run.
    const long slack_kb = test::kWindowsPrograms ? 4096 : 512;
    EXPECT_LT(huge.max_rss_kb, small.max_rss_kb + slack_kb) << "peak memory in KB";
}

struct FailureCase {
    const char* what;
    std::vector<std::string> args;
    std::vector<std::pair<std::string, std::vector<std::uint8_t>>> files;
    std::vector<std::string> directories;
    std::string line;
};

void PrintTo(const FailureCase& c, std::ostream* os) {
    *os << c.what;
}

std::vector<std::uint8_t> with_colours(int count) {
    LevelImage keys{};
    for (std::size_t i = 0; i < keys.size(); ++i) {
        keys[i] = static_cast<std::uint8_t>(20 * (i % static_cast<std::size_t>(count)));
    }
    return test::make_bitmap(keys);
}

std::vector<std::uint8_t> random_bytes(std::size_t size) {
    std::mt19937 rng(99);
    std::vector<std::uint8_t> bytes(size);
    for (auto& b : bytes) {
        b = static_cast<std::uint8_t>(rng());
    }
    return bytes;
}

std::vector<std::uint8_t> cut(std::vector<std::uint8_t> bytes, std::size_t size) {
    bytes.resize(size);
    return bytes;
}

const std::string kUsage = "Usage: zorvanel file.bmp [file.8xp]";
const std::string kNoInput = "Error: Input file could not be opened";
const std::string kNoName = "Error: Could not generate valid output file name";
const std::string kBadName = "Error: Invalid output file name";
const std::string kNoOutput = "Error: Output file could not be opened.";
const std::string kIncompatible = "Error: Incompatible Bitmap";
const std::string kNotSeven = "Error: Bitmap must have 7 colors";

class ConverterFails : public Converter, public ::testing::WithParamInterface<FailureCase> {};

// Each failure: its one line, status -1, and the directory as it was.
TEST_P(ConverterFails, WithItsOneLineAndLeavesFilesAlone) {
    const FailureCase& c = GetParam();
    for (const std::string& d : c.directories) {
        test::fs::create_directory(dir.path / d);
    }
    for (const auto& [name, bytes] : c.files) {
        put(name, bytes);
    }
    const auto before = test::snapshot(dir.path);
    expect_failure(convert(c.args, typed("Cat\n")), c.line);
    EXPECT_EQ(test::snapshot(dir.path), before);
}

const std::vector<std::uint8_t> kGood = test::seven_shade_bitmap(6);

INSTANTIATE_TEST_SUITE_P(
    Steps, ConverterFails,
    ::testing::Values(
        FailureCase{"NoArguments", {}, {}, {}, kUsage},
        FailureCase{"UpperCaseExtension", {"photo.BMP"}, {{"photo.BMP", kGood}}, {}, kUsage},
        FailureCase{"TextAfterBmp", {"photo.bmpx"}, {{"photo.bmpx", kGood}}, {}, kUsage},
        FailureCase{"EarlierBmp", {"photo.bmp.bmp"}, {{"photo.bmp.bmp", kGood}}, {}, kUsage},
        FailureCase{"MissingInputBeforeBadName", {"missing.bmp", "2bad"}, {}, {}, kNoInput},
        FailureCase{"InputIsADirectory", {"folder.bmp"}, {}, {"folder.bmp"}, kNoInput},
        FailureCase{"DigitInName", {"pic2.bmp"}, {{"pic2.bmp", kGood}}, {}, kNoName},
        FailureCase{"LeadingDot", {".hidden.bmp"}, {{".hidden.bmp", kGood}}, {}, kNoName},
        FailureCase{"DirectoryInSecondArgument",
                    {"photo.bmp", "out/photo.8xp"},
                    {{"photo.bmp", kGood}},
                    {"out"},
                    kBadName},
        FailureCase{"EmptySecondArgument", {"photo.bmp", ""}, {{"photo.bmp", kGood}}, {}, kBadName},
        FailureCase{"OutputIsADirectoryAndBitmapIsBad",
                    {"photo.bmp"},
                    {{"photo.bmp", {1, 2, 3}}},
                    {"photo.8xp"},
                    kNoOutput},
        FailureCase{"EmptyFile", {"photo.bmp"}, {{"photo.bmp", {}}}, {}, kIncompatible},
        FailureCase{
            "CutInTheHeader", {"photo.bmp"}, {{"photo.bmp", cut(kGood, 30)}}, {}, kIncompatible},
        FailureCase{
            "CutInThePixels", {"photo.bmp"}, {{"photo.bmp", cut(kGood, 18485)}}, {}, kIncompatible},
        FailureCase{"TopDown",
                    {"photo.bmp"},
                    {{"photo.bmp", test::make_bitmap({}, {40, 54, 96, -64})}},
                    {},
                    kIncompatible},
        FailureCase{"SixColours", {"photo.bmp"}, {{"photo.bmp", with_colours(6)}}, {}, kNotSeven},
        FailureCase{"EightColours", {"photo.bmp"}, {{"photo.bmp", with_colours(8)}}, {}, kNotSeven},
        FailureCase{
            "RandomBytes", {"photo.bmp"}, {{"photo.bmp", random_bytes(20000)}}, {}, kIncompatible},
        FailureCase{"PixelOffsetOf4GB",
                    {"photo.bmp"},
                    {{"photo.bmp", test::make_bitmap({}, {40, 0xFFFFFFF0})}},
                    {},
                    kIncompatible},
        FailureCase{"NegativeWidth",
                    {"photo.bmp"},
                    {{"photo.bmp", test::make_bitmap({}, {40, 54, -96})}},
                    {},
                    kIncompatible},
        FailureCase{"InformationHeaderSizeZero",
                    {"photo.bmp"},
                    {{"photo.bmp", test::make_bitmap({}, {0, 54})}},
                    {},
                    kIncompatible},
        FailureCase{"InformationHeaderSizeHuge",
                    {"photo.bmp"},
                    {{"photo.bmp", test::make_bitmap({}, {0xFFFFFFFF, 54})}},
                    {},
                    kIncompatible},
        FailureCase{"BadPictureKeepsOldFile",
                    {"photo.bmp"},
                    {{"photo.bmp", with_colours(2)}, {"photo.8xp", {'o', 'l', 'd'}}},
                    {},
                    kNotSeven}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return info.param.what; });

TEST_F(Converter, AFileCutAnywhereIsIncompatible) {
    const std::vector<std::uint8_t> plain = test::seven_shade_bitmap(11);
    const std::vector<std::uint8_t> wide = test::seven_shade_bitmap(11, {108, 122});
    const std::pair<const std::vector<std::uint8_t>*, std::vector<std::size_t>> cuts[] = {
        {&plain, {1, 2, 10, 13, 14, 17, 18, 22, 29, 33, 53, 54, 55, 342, 18485}},
        {&wide, {54, 121, 122, 123, 18553}}};
    for (const auto& [whole, sizes] : cuts) {
        for (const std::size_t size : sizes) {
            put("photo.bmp", cut(*whole, size));
            expect_failure(convert({"photo.bmp"}, typed("\n")), kIncompatible);
            EXPECT_FALSE(test::fs::exists(dir.path / "photo.8xp")) << "cut to " << size;
        }
    }
}

// A huge file is handled at once: only the headers and the pixels are read,
// and never held whole in memory.
TEST_F(Converter, AHugeSparseFileIsReadOnlyWhereItsPixelsAre) {
    constexpr std::size_t kGigabyte = std::size_t{1} << 30;
    const std::string path = (dir.path / "huge.bmp").string();
    const auto write_sparse = [&](std::uint32_t pixel_offset) {
        std::vector<std::uint8_t> bitmap = test::seven_shade_bitmap(12);
        test::put32(bitmap, 10, pixel_offset);
        const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(pwrite(fd, bitmap.data(), 54, 0), 54);
        ASSERT_EQ(pwrite(fd, bitmap.data() + 54, 18432, pixel_offset), 18432);
        ASSERT_EQ(ftruncate(fd, kGigabyte), 0);
        close(fd);
    };
    // What the run may read of the gigabyte. Under Wine the count also holds
    // what Wine reads of its own libraries and of the program, about 1 MB.
    const long long read_bound = test::kWindowsPrograms ? 4 << 20 : 1 << 20;
    // Pixels at the very end: the picture converts.
    write_sparse(static_cast<std::uint32_t>(kGigabyte - 18432));
    const Outcome run = convert({"huge.bmp"}, typed("\n"));
    EXPECT_EQ(run.exit_status, 0) << run.err;
    EXPECT_LT(run.max_rss_kb, 64 * 1024) << "peak memory in KB";
    if (run.bytes_read >= 0) {
        EXPECT_LT(run.bytes_read, read_bound) << "bytes read";
    }
    expect_written("huge.8xp", 12, "HUGE", "");
    // Pixels at 54 in a file of zeros beyond: one shade.
    test::fs::remove(dir.path / "huge.8xp");
    write_sparse(54);
    {
        std::vector<std::uint8_t> zeros(18432);
        const int fd = open(path.c_str(), O_WRONLY);
        ASSERT_EQ(pwrite(fd, zeros.data(), zeros.size(), 54), 18432);
        close(fd);
    }
    const Outcome one_shade = convert({"huge.bmp"}, typed("\n"));
    expect_failure(one_shade, kNotSeven);
    if (one_shade.bytes_read >= 0) {
        EXPECT_LT(one_shade.bytes_read, read_bound) << "bytes read";
    }
    EXPECT_FALSE(test::fs::exists(dir.path / "huge.8xp"));
}

TEST_F(Converter, RoundTripsRandomPicturesWithAnyKeys) {
    for (unsigned seed = 20; seed < 26; ++seed) {
        // Keys in any order and spacing; the lightest is always level 0.
        std::mt19937 rng(seed);
        std::array<std::uint8_t, 7> keys{};
        std::array<bool, 256> used{};
        for (auto& key : keys) {
            do {
                key = static_cast<std::uint8_t>(rng());
            } while (used[key]);
            used[key] = true;
        }
        std::array<std::uint8_t, 7> sorted = keys;
        std::sort(sorted.begin(), sorted.end(), std::greater<>());
        const auto levels = test::random_levels(seed);
        LevelImage image{};
        for (std::size_t i = 0; i < image.size(); ++i) {
            image[i] = sorted[levels[i]];
        }
        put("round.bmp", test::make_bitmap(image));
        ASSERT_EQ(convert({"round.bmp"}, typed("Round trip\n")).exit_status, 0);
        const std::string bytes = test::slurp(dir.path / "round.8xp");
        ASSERT_EQ(bytes.size(), 2393u + 10);
        test::expect_link_software_reads(dir.path / "round.8xp", "ROUND", bytes);
        EXPECT_EQ(test::wrong_pixel(test::planes_in_file(bytes, 10), levels), "")
            << "seed " << seed;
    }
}

TEST_F(Converter, ABinaryNameLineIsRefusedAndTheEndOfInputEndsTheDialogue) {
    put("pic.bmp", test::seven_shade_bitmap(13));
    std::string line;
    for (int b = 1; b < 256; ++b) {
        if (b != '\n') {
            line += static_cast<char>(b);
        }
    }
    const Outcome run = convert({"pic.bmp"}, typed(line + "\n"));
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(run.err, "Error: Invalid character: '\x01'\n");
    EXPECT_EQ(run.out, kPrompt + kPrompt + "\"pic.8xp\" has been successfully created\n");
    expect_written("pic.8xp", 13, "PIC", "");
}

// From a pipe the bytes come as they are: a UTF-8 character is named whole,
// any other byte beyond ASCII as \xNN (é in code page 850 is 0x82).
TEST_F(Converter, NamesTheRefusedCharacterAsItCame) {
    put("pic.bmp", test::seven_shade_bitmap(13));
    const Outcome run = convert({"pic.bmp"}, typed("Caf\xC3\xA9\n\xE5\x86\x99\nCaf\x82\nMoon\n"));
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(run.err, "Error: Invalid character: '\xC3\xA9'\n"
                       "Error: Invalid character: '\xE5\x86\x99'\n"
                       "Error: Invalid character: '\\x82'\n");
    EXPECT_EQ(run.out, kPrompt + kPrompt + kPrompt + kPrompt +
                           "\"pic.8xp\" has been successfully created\n");
    expect_written("pic.8xp", 13, "PIC", "Moon");
}

TEST_F(Converter, ReplacesAnExistingFileWhole) {
    put("photo.bmp", test::seven_shade_bitmap(7));
    test::spit(dir.path / "photo.8xp", std::string(10'000, 'x'));
    test::fs::permissions(dir.path / "photo.8xp", test::fs::perms(0640));
    ASSERT_EQ(convert({"photo.bmp"}, typed("\n")).exit_status, 0);
    expect_written("photo.8xp", 7, "PHOTO", "");
    if (!test::kWindowsPrograms) { // Windows files have attributes, not modes
        EXPECT_EQ(test::fs::status(dir.path / "photo.8xp").permissions(), test::fs::perms(0640))
            << "the replaced file keeps its mode";
    }
}

TEST_F(Converter, ANewFileHasTheModeTheUmaskLeaves) {
    if (test::kWindowsPrograms) {
        GTEST_SKIP() << "Windows files have attributes, not modes";
    }
    put("photo.bmp", test::seven_shade_bitmap(7));
    for (const auto& [mask, mode] :
         {std::pair{0, 0666}, std::pair{022, 0644}, std::pair{077, 0600}, std::pair{0751, 026}}) {
        const mode_t before = umask(static_cast<mode_t>(mask)); // the run inherits it
        const Outcome run = convert({"photo.bmp"}, typed("\n"));
        umask(before);
        ASSERT_EQ(run.exit_status, 0);
        const int got = static_cast<int>(test::fs::status(dir.path / "photo.8xp").permissions());
        EXPECT_EQ(got, mode) << std::oct << "mode 0" << got << " under umask 0" << mask;
        test::fs::remove(dir.path / "photo.8xp");
    }
}

TEST_F(Converter, AFailedWriteIsReportedAndLosesNothing) {
    if (test::kWindowsPrograms) {
        GTEST_SKIP() << "a file size limit (ulimit -f) is POSIX's";
    }
    put("photo.bmp", test::seven_shade_bitmap(8));
    test::spit(dir.path / "photo.8xp", "old contents");
    const auto before = test::snapshot(dir.path);
    RunOptions limited = typed("Cat\n");
    limited.file_size_limit = 1024;
    const Outcome run = convert({"photo.bmp"}, limited);
    EXPECT_EQ(run.exit_status, 255);
    EXPECT_EQ(run.out, kPrompt);
    EXPECT_EQ(run.err, "Error: Output file could not be written.\n");
    EXPECT_EQ(test::snapshot(dir.path), before);
}

// On Windows the target has the read-only attribute, which Wine shows for a
// file without write permission, to root too.
TEST_F(Converter, UnwritableOutputIsReportedBeforeTheBitmapIsRead) {
    if (geteuid() == 0 && !test::kWindowsPrograms) {
        GTEST_SKIP() << "file modes do not bind root";
    }
    put("photo.bmp", {1, 2});
    test::spit(dir.path / "photo.8xp", "read only");
    test::fs::permissions(dir.path / "photo.8xp", test::fs::perms(0444));
    expect_failure(convert({"photo.bmp"}), kNoOutput);
    EXPECT_EQ(test::slurp(dir.path / "photo.8xp"), "read only");
    if (test::kWindowsPrograms) {
        return; // a folder's mode is no Windows attribute
    }
    test::fs::remove(dir.path / "photo.8xp");
    test::fs::permissions(dir.path, test::fs::perms(0555));
    expect_failure(convert({"photo.bmp"}), kNoOutput);
}

TEST_F(Converter, InterruptAtThePromptLeavesTheDirectoryAsItWas) {
    put("photo.bmp", test::seven_shade_bitmap(9));
    test::spit(dir.path / "photo.8xp", "old contents");
    const auto before = test::snapshot(dir.path);

    // Wine hands SIGINT to a Windows program as Ctrl-C, which ends it with
    // status 0xC000013A, of which a POSIX parent sees the low byte.
    constexpr int kInterruptedStatus = 0xC000013A & 0xFF;
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGKILL}) {
        test::ScratchDir io;
        int input[2];
        ASSERT_EQ(pipe(input), 0);
        const pid_t pid = test::start(ZORVANEL_EXE, dir.path, io.path, {"photo.bmp"}, {}, input[0]);
        close(input[0]);
        // Wait for the prompt, then interrupt as Ctrl-C (or a closed terminal) would.
        for (int i = 0; i < 500 && test::slurp(io.path / "stdout") != kPrompt; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ASSERT_EQ(test::slurp(io.path / "stdout"), kPrompt);
        EXPECT_EQ(test::snapshot(dir.path), before) << "nothing new while the program waits";
        kill(pid, signal);
        const Outcome run = test::finish(pid, io.path);
        close(input[1]);
        if (test::kWindowsPrograms && signal == SIGINT) {
            EXPECT_EQ(run.exit_status, kInterruptedStatus) << "ends as Windows ends it on Ctrl-C";
        } else {
            EXPECT_EQ(run.signal, signal) << "ends as an interrupted program does";
        }
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(test::snapshot(dir.path), before) << "signal " << signal;
    }
}

TEST_F(Converter, ReadsAPictureUnderFoldersWithAnyLetters) {
    const std::string folders = "Jos\xC3\xA9/Bilder/\xE6\x97\xA5\xE6\x9C\xAC"; // José/Bilder/日本
    test::fs::create_directories(dir.path / folders);
    put(folders + "/photo.bmp", test::seven_shade_bitmap(14));
    std::vector<std::string> paths = {folders + "/photo.bmp"};
    if (test::kWindowsPrograms) {
        std::string windows_path = paths[0];
        std::replace(windows_path.begin(), windows_path.end(), '/', '\\');
        paths.push_back(windows_path);
    }
    for (const std::string& path : paths) {
        const Outcome run = convert({path, "photo"}, typed("Moon\n"));
        EXPECT_EQ(run.exit_status, 0) << path << ": " << run.err;
        expect_written("photo.8xp", 14, "PHOTO", "Moon");
        test::fs::remove(dir.path / "photo.8xp");
    }
}

// On Windows these name devices in every folder, whatever the case and the
// extension: "con.8xp" is the console. (The preview's tests try the ones
// with a digit, which no name made here holds.)
TEST_F(Converter, RefusesDevicesForFiles) {
    if (!test::kWindowsPrograms) {
        GTEST_SKIP() << "device names are Windows's";
    }
    put("photo.bmp", test::seven_shade_bitmap(15));
    for (const char* name : {"con", "PRN", "Aux", "nul"}) {
        expect_failure(convert({"photo.bmp", name}, typed("Cat\n")), kNoOutput);
    }
    put("con.bmp", test::seven_shade_bitmap(15));
    expect_failure(convert({"con.bmp"}, typed("Cat\n")), kNoInput);
    EXPECT_EQ(test::snapshot(dir.path).size(), 2u) << "nothing written";
}

// A target that another program holds open cannot be replaced, even when
// that program shares it for reading, writing and deleting: refused before
// the picture is read, and before the prompt.
TEST_F(Converter, ATargetHeldOpenIsRefusedBeforeThePictureIsRead) {
    if (!test::kWindowsPrograms) {
        GTEST_SKIP() << "sharing modes are Windows's";
    }
    put("photo.bmp", {1, 2});
    test::spit(dir.path / "photo.8xp", "held open");
    test::ScratchDir io;
    int input[2];
    ASSERT_EQ(pipe(input), 0);
    // Its input ends when this end closes, and no other process holds it.
    ASSERT_EQ(fcntl(input[1], F_SETFD, FD_CLOEXEC), 0);
    const pid_t holder =
        test::start(ZORVANEL_HOLD_OPEN_EXE, dir.path, io.path, {"photo.8xp"}, {}, input[0]);
    close(input[0]);
    for (int i = 0; i < 500 && test::slurp(io.path / "stdout").empty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_EQ(test::as_posix_text(test::slurp(io.path / "stdout")), "held\n");
    expect_failure(convert({"photo.bmp"}, typed("Cat\n")), kNoOutput);
    close(input[1]);
    EXPECT_EQ(test::finish(holder, io.path).exit_status, 0);
    EXPECT_EQ(test::slurp(dir.path / "photo.8xp"), "held open");
}

// The hidden and system attributes (which Wine keeps in the extended
// attribute user.DOSATTRIB, in hexadecimal) pass to the new file.
TEST_F(Converter, AReplacedFileKeepsItsHiddenAndSystemAttributes) {
    if (!test::kWindowsPrograms) {
        GTEST_SKIP() << "hidden and system are Windows's attributes";
    }
    constexpr unsigned kHiddenAndSystem = kHiddenAttribute | kSystemAttribute;
    put("photo.bmp", test::seven_shade_bitmap(17));
    const std::string target = (dir.path / "photo.8xp").string();
    test::spit(target, "old");
    char hex[16];
    const int length = std::snprintf(hex, sizeof hex, "0x%x", kHiddenAndSystem);
    if (setxattr(target.c_str(), kDosAttributes, hex, static_cast<std::size_t>(length), 0) != 0) {
        GTEST_SKIP() << "this file system keeps no extended attributes";
    }
    ASSERT_EQ(convert({"photo.bmp"}, typed("\n")).exit_status, 0);
    expect_written("photo.8xp", 17, "PHOTO", "");
    char value[32] = {};
    ASSERT_GT(getxattr(target.c_str(), kDosAttributes, value, sizeof value - 1), 0);
    EXPECT_EQ(std::strtoul(value, nullptr, 16) & kHiddenAndSystem, kHiddenAndSystem) << value;
}

TEST_F(Converter, ACarriageReturnEndingTheNameLineIsNotPartOfTheName) {
    if (!test::kWindowsPrograms) {
        GTEST_SKIP() << "a carriage return ends the name line on Windows alone";
    }
    put("photo.bmp", test::seven_shade_bitmap(16));
    const Outcome run = convert({"photo.bmp"}, typed("Mo\ron\r\nMoon\r\n"));
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(run.err, "Error: Invalid character: '\r'\n") << "one inside the line is a character";
    EXPECT_EQ(run.out, kPrompt + kPrompt + "\"photo.8xp\" has been successfully created\n");
    expect_written("photo.8xp", 16, "PHOTO", "Moon");
}

} // namespace
} // namespace zorvanel
