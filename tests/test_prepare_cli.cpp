// zorvanel-prepare as its users meet it: pictures in every format it reads,
// its bitmap converted by zorvanel, and every way a run can fail.
#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <gtest/gtest.h>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

#include "bitmap_maker.hpp"
#include "calc_maker.hpp"
#include "calcfile/program_layout.hpp"
#include "picture/bitmap.hpp"
#include "picture/levels.hpp"
#include "picture_files.hpp"
#include "run_program.hpp"

namespace zorvanel {
namespace {

using test::Outcome;

// Runs the built programs as separate processes inside a scratch folder and judges them by what a
// user could see: exit status, the two output streams and the files left behind. A typical test
// writes its pictures into the folder, calls prepare with names relative to it, checks the
// bitmap's bytes with expect_seven_shade_bitmap and then hands it to the second program with
// expect_converts. The failure tests take a snapshot of the folder before the run and compare it
// afterwards. Later fixtures add typed input or a table of cases to the same scheme.
class Prepare : public ::testing::Test {
  protected:
    // GoogleTest builds a new fixture object for each test and each parameter, so files left by
    // one test are not seen by the next.
    test::ScratchDir dir;

    Outcome prepare(const std::vector<std::string>& args) {
        return test::run_program(ZORVANEL_PREPARE_EXE, dir.path, args);
    }
    // Converts `bitmap` with zorvanel and says whether it made NAME.8xp.
    void expect_converts(const std::string& bitmap) {
        test::RunOptions options;
        // With no title option here, the converter asks for a display name on its standard input,
        // so one line is given to answer it.
        options.input = "Prepared\n";
        const Outcome run = test::run_program(ZORVANEL_EXE, dir.path, {bitmap, "PIC"}, options);
        EXPECT_EQ(run.exit_status, 0) << run.err;
        EXPECT_EQ(run.err, "");
        EXPECT_TRUE(test::fs::is_regular_file(dir.path / "PIC.8xp"));
        // Removed so that a second call in the same test cannot pass on the first call's file, and
        // so that tests which count the folder's files see only their own.
        test::fs::remove(dir.path / "PIC.8xp");
    }
    // `name` is a 96 x 64, 24-bit bitmap with a 40-byte header in the
    // viewer's seven greys, every pixel grey.
    void expect_seven_shade_bitmap(const std::string& name) {
        const std::string bytes = test::slurp(dir.path / name);
        // A failed ASSERT returns from this helper only; the calling test goes on with its next
        // line.
        ASSERT_EQ(bytes.size(), kBitmapFileSize);
        LevelImage shades;
        EXPECT_TRUE(parse_bitmap(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(),
                                 shades));
        // The shades read from the file are built into a bitmap again and compared byte for byte.
        // That covers the header and the three bytes of each pixel without spelling them out here.
        // Comparing inside EXPECT_TRUE keeps binary data out of a failure message.
        BitmapFile rebuilt;
        build_bitmap(shades, rebuilt);
        EXPECT_TRUE(bytes == std::string(rebuilt.begin(), rebuilt.end()))
            << "the header and grey pixels the preview writes too";
        LevelPalette palette;
        // The ranking must yield exactly the viewer's greys, so this helper suits the default
        // spacing only. Bitmaps made with --gamma=1 have other greys and are checked through
        // levels_of or a palette of their own.
        ASSERT_TRUE(rank_levels(shades, palette));
        EXPECT_TRUE(palette == kViewerGreys);
    }
};

// One picture format for the parameterized test. The maker is a plain function pointer, which a
// lambda without captures converts to, so a picture is built only when its test runs and not while
// the tests are being registered.
struct Format {
    const char* name;
    std::string (*make)();
};

// GoogleTest finds this by argument-dependent lookup and uses it to print a parameter. Without it
// the struct would be shown as raw bytes.
void PrintTo(const Format& f, std::ostream* os) {
    *os << f.name;
}

// Joins the fixture's helpers with GetParam(), which TEST_P needs.
class PrepareFormat : public Prepare, public ::testing::WithParamInterface<Format> {};

TEST_P(PrepareFormat, MakesABitmapThatConverts) {
    // The extension .in names no picture format, so the program has to recognise each one from its
    // contents.
    test::spit(dir.path / "photo.in", GetParam().make());
    const Outcome run = prepare({"photo.in", "photo.bmp"});
    EXPECT_EQ(run.exit_status, 0) << run.err;
    EXPECT_EQ(run.out, "\"photo.bmp\" has been written in 7 shades\n");
    EXPECT_EQ(run.err, "");
    expect_seven_shade_bitmap("photo.bmp");
    expect_converts("photo.bmp");
    // Holds because expect_converts has already deleted the calculator file it made.
    EXPECT_EQ(test::snapshot(dir.path).size(), 2u) << "the picture and the bitmap alone";
}

// The sizes run from 31 x 17, which must be enlarged, through 96 x 64, which needs no scaling, to
// 1024 x 768, which must be reduced. The last lambda turns each name into part of the test's name,
// so names must be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Formats, PrepareFormat,
    ::testing::Values(
        Format{"Png", [] { return test::png(test::photo(640, 480)); }},
        Format{"PngWithAlpha", [] { return test::png(test::photo(120, 200, 4)); }},
        Format{"GreyPng", [] { return test::png(test::photo(50, 50, 1)); }},
        Format{"Jpeg", [] { return test::jpeg(test::photo(1024, 768)); }},
        Format{"GreyJpeg", [] { return test::jpeg(test::photo(300, 300, 1)); }},
        Format{"Bmp", [] { return test::bmp(test::photo(200, 100)); }},
        Format{"TopDownBmp", [] { return test::bmp(test::photo(200, 100), true); }},
        Format{"PalettedBmp", [] { return test::bmp(test::photo(97, 65, 1)); }},
        Format{"RunLengthBmp", [] { return test::run_length_bmp(test::photo(300, 200, 1), 8); }},
        Format{"RunLength4Bmp", [] { return test::run_length_bmp(test::photo(300, 200, 1), 4); }},
        Format{"Ppm", [] { return test::pnm(test::photo(96, 64)); }},
        Format{"Pgm16", [] { return test::pnm(test::photo(31, 17, 1), 65535); }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Prepare, EveryDitherAndFitConverts) {
    // A photo whose every fit holds all seven shades, by the nearest shade
    // too (at 400 x 100, its key kept, that crop left black one pixel).
    test::spit(dir.path / "photo.png", test::png(test::photo(400, 150)));
    std::set<std::string> outputs;
    for (const char* dither : {"search", "floyd-steinberg", "atkinson", "ordered", "none"}) {
        for (const char* fit : {"crop", "pad"}) {
            SCOPED_TRACE(std::string(dither) + " " + fit);
            const Outcome run = prepare({std::string("--dither=") + dither, "photo.png",
                                         std::string("--fit=") + fit, "o.bmp"});
            ASSERT_EQ(run.exit_status, 0) << run.err;
            EXPECT_EQ(run.out, "\"o.bmp\" has been written in 7 shades\n");
            expect_seven_shade_bitmap("o.bmp");
            expect_converts("o.bmp");
            outputs.insert(test::slurp(dir.path / "o.bmp"));
        }
    }
    EXPECT_EQ(outputs.size(), 10u) << "each choice makes its own picture";
    // The defaults are the search and crop.
    ASSERT_EQ(prepare({"photo.png", "d.bmp"}).exit_status, 0);
    ASSERT_EQ(prepare({"--dither=search", "--fit=crop", "photo.png", "o.bmp"}).exit_status, 0);
    EXPECT_EQ(test::slurp(dir.path / "d.bmp"), test::slurp(dir.path / "o.bmp"));
}

TEST_F(Prepare, ReplacesAnExistingBitmapAndReadsANameAfterDashDash) {
    // The leading dash makes the name look like an option; the -- in the call says that what
    // follows are names.
    test::spit(dir.path / "-photo.png", test::png(test::photo(96, 64)));
    // The old contents are far shorter than a bitmap, so the size check in
    // expect_seven_shade_bitmap fails if they are still there after the run.
    test::spit(dir.path / "old.bmp", "an older picture");
    const Outcome run = prepare({"--", "-photo.png", "old.bmp"});
    EXPECT_EQ(run.exit_status, 0) << run.err;
    expect_seven_shade_bitmap("old.bmp");
}

TEST_F(Prepare, ANameWithOneDashIsAFileWithOrWithoutDashDash) {
    test::spit(dir.path / "-a.png", test::png(test::photo(96, 64)));
    const struct {
        std::vector<std::string> args;
        const char* written;
    } cases[] = {
        {{"-a.png", "-a.bmp"}, "-a.bmp"},
        {{"--", "-a.png", "-b.bmp"}, "-b.bmp"},
        {{"-a.png", "--", "-c.bmp"}, "-c.bmp"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.written);
        const Outcome run = prepare(c.args);
        EXPECT_EQ(run.exit_status, 0) << run.err;
        EXPECT_EQ(run.out, "\"" + std::string(c.written) + "\" has been written in 7 shades\n");
        expect_seven_shade_bitmap(c.written);
    }
}

TEST_F(Prepare, ReadsAndWritesUnderFoldersWithAnyLetters) {
    // UTF-8 bytes written as hex escapes. Such an escape swallows every hex digit after it, so
    // each one here has to be followed by a backslash, a slash or the end of the string.
    const std::string folders = "Jos\xC3\xA9/Bilder/\xE6\x97\xA5\xE6\x9C\xAC"; // José/Bilder/日本
    test::fs::create_directories(dir.path / folders);
    test::spit(dir.path / folders / "photo.png", test::png(test::photo(200, 150)));
    // The prefixes are the spellings given to the program; the test itself always looks under
    // `folders`. For the Windows programs the same folder is tried with backslashes too.
    std::vector<std::string> prefixes = {folders + "/"};
    if (test::kWindowsPrograms) {
        std::string windows_folders = folders;
        std::replace(windows_folders.begin(), windows_folders.end(), '/', '\\');
        prefixes.push_back(windows_folders + "\\");
    }
    for (const std::string& prefix : prefixes) {
        const Outcome run = prepare({prefix + "photo.png", prefix + "photo.bmp"});
        EXPECT_EQ(run.exit_status, 0) << prefix << ": " << run.err;
        // The outcome line must repeat the name with the separators it was given, not a normalised
        // form.
        EXPECT_EQ(run.out, "\"" + prefix + "photo.bmp\" has been written in 7 shades\n");
        expect_seven_shade_bitmap(folders + "/photo.bmp");
        // Without this the second spelling could pass on the bitmap the first one wrote.
        test::fs::remove(dir.path / folders / "photo.bmp");
    }
}

// On Windows these name devices in every folder, whatever the case and the
// extension.
TEST_F(Prepare, RefusesDevicesForFiles) {
    if (!test::kWindowsPrograms) {
        GTEST_SKIP() << "device names are Windows's";
    }
    test::spit(dir.path / "photo.png", test::png(test::photo(200, 150)));
    test::spit(dir.path / "con.png", test::png(test::photo(200, 150)));
    const auto before = test::snapshot(dir.path);
    // Refused by name, in any case, before the system is asked to open one
    // (which gives a reason of its own, or opens the console).
    for (const char* name : {"con.bmp", "NUL.bmp", "Aux.bmp", "prn.txt.bmp", "com1.bmp", "LpT9.bmp",
                             "con.8xp", "aux.8xp"}) {
        const test::Outcome run = prepare({"photo.png", name});
        EXPECT_TRUE(
            test::failed_with_file_line(run, "Error: Output file could not be opened.", name, 0))
            << name;
        EXPECT_NE(run.err.find(std::string(name) + ": Names a device, not a file"),
                  std::string::npos)
            << run.err;
    }
    // An input too, under Wine as well (whose own reason is no handle).
    for (const char* name : {"con.png", "NUL", "COM1.jpg", "lpt2.png"}) {
        EXPECT_TRUE(test::failed_with_line(prepare({name, "new.bmp"}),
                                           std::string("Error: Input file could not be opened: ") +
                                               name + ": Names a device, not a file"))
            << name;
    }
    EXPECT_EQ(test::snapshot(dir.path), before);
}

TEST_F(Prepare, SaysWhenMemoryRunsOut) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer needs more address space than the limit leaves";
#endif
    if (test::kWindowsPrograms) {
        GTEST_SKIP() << "a memory limit (ulimit -v) is POSIX's";
    }
    // A picture file of 200 MB, within the size limit: held whole, it does
    // not fit in 64 MB.
    test::spit(dir.path / "large.pgm", "P5\n8192 8192\n255\n");
    test::fs::resize_file(dir.path / "large.pgm", 200u << 20);
    test::RunOptions limited;
    limited.memory_limit = 64u << 20;
    const Outcome run =
        test::run_program(ZORVANEL_PREPARE_EXE, dir.path, {"large.pgm", "new.bmp"}, limited);
    EXPECT_TRUE(test::failed_with_line(
        run,
        "Error: Picture needs more memory to decode than 512 MB, or than there is: large.pgm"));
    EXPECT_FALSE(test::fs::exists(dir.path / "new.bmp"));
}

// The one-step route: zorvanel-prepare writes the calculator file itself.
class PrepareToCalculator : public Prepare {
  protected:
    // Like prepare, with `typed` as the standard input. Runs that give no --title for a .8xp
    // output need it, because they ask for the display name.
    Outcome prepare_typing(const std::vector<std::string>& args, const std::string& typed) {
        test::RunOptions options;
        options.input = typed;
        return test::run_program(ZORVANEL_PREPARE_EXE, dir.path, args, options);
    }
    // The file the two-step route writes: the bitmap prepared with
    // `options`, then converted with the names from `name` and `title` typed.
    std::string two_steps(const std::string& picture, const std::vector<std::string>& options,
                          const std::string& name, const std::string& title) {
        // A copy, because the names are appended to the options and the caller's list is used
        // again.
        std::vector<std::string> args = options;
        args.insert(args.end(), {picture, "two.bmp"});
        // EXPECT and not ASSERT: the ASSERT macros return without a value and do not compile in a
        // function that returns a string.
        EXPECT_EQ(prepare(args).exit_status, 0);
        test::RunOptions typed;
        typed.input = title + "\n";
        // The converter runs in a folder of its own, so its result is the only file there and can
        // be picked up whatever name it was given. The bitmap is therefore reached through the
        // parent folder.
        test::fs::create_directory(dir.path / "two");
        const Outcome run =
            test::run_program(ZORVANEL_EXE, dir.path / "two", {"../two.bmp", name}, typed);
        EXPECT_EQ(run.exit_status, 0) << run.err;
        std::string bytes;
        // Takes the contents of the single file. If the converter made none, the result stays
        // empty and the caller's size check fails.
        for (const auto& [file, contents] : test::snapshot(dir.path / "two")) {
            bytes = contents;
        }
        // Both leftovers must go before the caller counts the files in the scratch folder.
        test::fs::remove_all(dir.path / "two");
        test::fs::remove(dir.path / "two.bmp");
        return bytes;
    }
};

TEST_F(PrepareToCalculator, WritesTheFileTheTwoStepsWriteByteForByte) {
    test::spit(dir.path / "IMG_2041.jpg", test::jpeg(test::photo(640, 480)));
    test::spit(dir.path / "logo.png", test::png(test::photo(120, 200, 4)));
    test::spit(dir.path / "PHOTO.BMP", test::bmp(test::photo(200, 100)));
    // The outputs show how the written name is derived from the argument: My.Logo.8xp keeps only
    // what precedes its first dot and becomes My.8xp, landscape.8Xp is cut to eight letters and
    // becomes landscap.8xp, and PHOTO.8XP keeps the case of its name but gets a lower-case
    // extension.
    const struct {
        std::string picture;
        std::vector<std::string> options;
        std::string output; // the argument
        std::string file;   // what is written, as the outcome line names it
        std::string title;
    } cases[] = {
        {"IMG_2041.jpg", {}, "sunset.8xp", "sunset.8xp", "Sunset at sea"},
        {"IMG_2041.jpg", {"--dither=atkinson", "--fit=pad"}, "PHOTO.8XP", "PHOTO.8xp", ""},
        {"logo.png", {"--dither=ordered"}, "My.Logo.8xp", "My.8xp", "~ Logo ~"},
        {"logo.png", {"--fit=pad"}, "landscape.8Xp", "landscap.8xp", std::string(32, 'i')},
        // A bitmap that zorvanel refuses for its name's case.
        {"PHOTO.BMP", {}, "photo.8xp", "photo.8xp", "Photo"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.output);
        const std::string expected = two_steps(c.picture, c.options, c.output, c.title);
        // An untitled calculator file has 2393 bytes and each character of the title adds one:
        // "Sunset at sea" makes 2406 and the 32 letters i make 2425. ASSERT stops here because
        // comparing against a wrong reference would say nothing.
        ASSERT_EQ(expected.size(), 2393 + c.title.size());
        // The title comes once from the option and once from the keyboard, and both must give the
        // same bytes.
        for (const bool titled : {true, false}) {
            std::vector<std::string> args = c.options;
            // For the case with an empty title this gives --title= with nothing after it, which
            // counts as a title: no prompt may follow.
            if (titled) {
                args.push_back("--title=" + c.title);
            }
            args.insert(args.end(), {c.picture, c.output});
            // The title is typed in both rounds. In the titled one it goes unused, which the
            // missing prompt in the output confirms.
            const Outcome run = prepare_typing(args, c.title + "\n");
            EXPECT_EQ(run.exit_status, 0) << run.err;
            EXPECT_EQ(run.err, "");
            EXPECT_EQ(run.out, (titled ? "" : test::kPrompt) + "\"" + c.file +
                                   "\" has been successfully created\n");
            EXPECT_TRUE(test::slurp(dir.path / c.file) == expected) << "titled: " << titled;
            // Three pictures and one output, so two_steps must have cleared away its bitmap and
            // its folder.
            EXPECT_EQ(test::snapshot(dir.path).size(), 4u) << "the pictures and the file alone";
            // Makes the next round write the file anew and keeps the count at four.
            test::fs::remove(dir.path / c.file);
        }
    }
}

TEST_F(PrepareToCalculator, WritesIntoTheFolderItsOutputNames) {
    test::spit(dir.path / "photo.png", test::png(test::photo(200, 150)));
    std::vector<std::string> folders = {"out/", "out/deeper/"};
    if (test::kWindowsPrograms) {
        // Two more spellings of the same folder. A drive letter with no slash after it is relative
        // to that drive's current folder, so Z:out/ means the out folder in the scratch directory
        // when the run starts there.
        folders.insert(folders.end(), {"out\\", "Z:out/"});
    }
    test::fs::create_directories(dir.path / "out/deeper");
    for (const std::string& folder : folders) {
        const Outcome run = prepare({"--title=Sunset", "photo.png", folder + "sunset.8xp"});
        EXPECT_EQ(run.exit_status, 0) << folder << ": " << run.err;
        EXPECT_EQ(run.out, "\"" + folder + "sunset.8xp\" has been successfully created\n");
        const std::string bytes = test::slurp(
            dir.path / (folder.find("deeper") == std::string::npos ? "out" : "out/deeper") /
            "sunset.8xp");
        // The untitled size plus the six letters of "Sunset".
        EXPECT_EQ(bytes.size(), 2393u + 6) << folder;
        // Eight bytes from offset 60 hold the name in capitals, filled up with zeros. The length
        // is given to the string constructor because a plain literal would end at its first zero.
        EXPECT_EQ(bytes.substr(60, 8), std::string("SUNSET\0\0", 8)) << "the variable";
    }
    // The files are left in place between rounds, so later spellings replace out/sunset.8xp. At
    // the end there are that file, the folder deeper and the file inside it: three entries.
    EXPECT_EQ(test::snapshot(dir.path / "out").size(), 2u + 1u) << "the files and the folder";
}

TEST_F(PrepareToCalculator, AsksForTheNameAsTheConverterDoes) {
    test::spit(dir.path / "photo.png", test::png(test::photo(200, 150)));
    // Three lines are typed and two are refused: the first for a letter beyond ASCII, the second
    // for its width. The 24 letters a stay below 32 characters, yet 32 narrow letters i are
    // accepted in another test, so width is measured apart from the number of characters.
    Outcome run = prepare_typing({"photo.png", "photo.8xp"},
                                 "Caf\xC3\xA9\n" + std::string(24, 'a') + "\nMoon\n");
    EXPECT_EQ(run.exit_status, 0);
    // One prompt for each line read. The refusals go to the error stream and do not spoil the exit
    // status, as the third answer is good.
    EXPECT_EQ(run.out, test::kPrompt + test::kPrompt + test::kPrompt +
                           "\"photo.8xp\" has been successfully created\n");
    EXPECT_EQ(run.err, "Error: Invalid character: '\xC3\xA9'\nError: Name too long\n");
    // Five bytes for a four-letter name: the zero after it shows that nothing of the refused names
    // is left behind it.
    EXPECT_EQ(test::slurp(dir.path / "photo.8xp").substr(layout::kDisplayNameAt, 5),
              std::string("Moon\0", 5));
    // The end of the input gives the empty name, as in the converter.
    run = prepare_typing({"photo.png", "photo.8xp"}, "Caf\xC3\xA9\n");
    EXPECT_EQ(run.exit_status, 0);
    // The size of an untitled file. The earlier run left 2397 bytes under this name, so the check
    // also shows that the file was replaced.
    EXPECT_EQ(test::slurp(dir.path / "photo.8xp").size(), 2393u);
}

TEST_F(PrepareToCalculator, AnInputThatCannotBeReadWritesNothing) {
    if (test::kWindowsPrograms) {
        GTEST_SKIP() << "a folder as standard input is POSIX's";
    }
    test::spit(dir.path / "photo.png", test::png(test::photo(200, 150)));
    test::RunOptions folder;
    // POSIX lets a folder be opened for reading, but reading bytes from it fails. That sets a
    // failed read apart from the end of the input, which counts as an empty name and succeeds.
    folder.input_file = dir.path;
    const Outcome run =
        test::run_program(ZORVANEL_PREPARE_EXE, dir.path, {"photo.png", "photo.8xp"}, folder);
    EXPECT_EQ(run.exit_status, 255);
    // The prompt is already out when the read fails, so it stays in the output even though the run
    // ends in an error.
    EXPECT_EQ(run.out, test::kPrompt);
    EXPECT_EQ(run.err, "Error: Display name could not be read\n");
    EXPECT_FALSE(test::fs::exists(dir.path / "photo.8xp"));
}

// One failing command line and the complaint it must give. The last two fields have defaults, so
// rows whose message names no file leave them out.
struct Failure {
    // Becomes part of the test's name, so it must be unique and hold only letters, digits or
    // underscores.
    const char* what;
    std::vector<std::string> args;
    std::string line;
    // For a line about a file: its name and the reason (errno) that follow.
    std::string file = "";
    // This field alone decides which check is used: at 0 the run must fail with `line` by itself
    // and `file` is ignored, otherwise the file's name and this error's reason must follow.
    int error = 0;
};

// Prints the case's short name in a test report instead of the bytes of the struct.
void PrintTo(const Failure& f, std::ostream* os) {
    *os << f.what;
}

class PrepareFails : public Prepare, public ::testing::WithParamInterface<Failure> {};

constexpr char kUsage[] = "Usage: zorvanel-prepare [OPTION]... picture|--chart out.bmp|out.8xp "
                          "(zorvanel-prepare --help tells more)";
// The converter's line, then the rule.
constexpr char kInvalidName[] = "Error: Invalid output file name: 1 to 8 letters before .8xp";
constexpr char kNotOpened[] = "Error: Output file could not be opened.";
constexpr char kNoInput[] = "Error: Input file could not be opened";
constexpr char kGammaTakes[] = "Error: --gamma takes srgb or a number from 0.25 to 4, not ";
constexpr char kDamaged[] = "Error: Picture is damaged or cut short";
// The line for a side over its format's longest, and for the pixel cap.
constexpr char kTooLarge[] = "Error: Picture has a side longer than its format takes (JPEG "
                             "65500 pixels, PNG, GIF and TIFF 65535, WebP 16383, others 16384)";
constexpr char kTooManyPixels[] = "Error: Picture has more pixels than 16384 x 16384";
constexpr char kNotAPicture[] = "Error: Not a picture in a format that is read";
// After the converter's line about a --title: what of it is refused, and the rule.
const std::string kInTitle = " in --title; printable ASCII from space to ~";
const std::string kTitleRule = "at most 32 characters and 92 pixels";

// Every case gets the same full set of files, whichever of them it uses. A row can therefore name
// any of them, and a change to a file the command never mentioned is noticed too.
TEST_P(PrepareFails, WithOneLineAndLeavesFilesAsTheyWere) {
    const Failure& c = GetParam();
    const test::Picture photo = test::photo(200, 150);
    const std::string png = test::png(photo);
    const std::string jpeg = test::jpeg(photo);
    const std::string bmp = test::bmp(photo);
    test::spit(dir.path / "photo.png", png);
    test::spit(dir.path / "notes.txt", "a shopping list, not a picture\n");
    // Each share leaves the start of a valid file and gives it its name: cut2, cut50 and cut97.
    // The number is truncated and not rounded, so a share such as 0.29, whose product falls just
    // under 29, would be named cut28.
    for (const double share : {0.02, 0.5, 0.97}) {
        const std::string cut = std::to_string(static_cast<int>(share * 100));
        test::spit(dir.path / ("cut" + cut + ".png"), png.substr(0, png.size() * share));
        test::spit(dir.path / ("cut" + cut + ".jpg"), jpeg.substr(0, jpeg.size() * share));
        test::spit(dir.path / ("cut" + cut + ".bmp"), bmp.substr(0, bmp.size() * share));
    }
    // PNG headers alone: one 16385 pixels wide, one as high, and one of
    // 12000 x 12000 pixels, within the limits, whose pixels are not there.
    const auto header = [&](std::uint32_t width, std::uint32_t height) {
        // The first 33 bytes of a PNG: 8 of signature, then the header chunk with 4 of length, 4
        // of type, 13 of data and 4 of CRC. The width starts at byte 16 and the height at byte 20.
        std::string h = png.substr(0, 33);
        for (int i = 0; i < 4; ++i) {
            // PNG stores numbers with the highest byte first. For 65536 the shifts of 24, 16, 8
            // and 0 give the bytes 0, 1, 0 and 0.
            h[16 + i] = static_cast<char>(width >> (24 - 8 * i));
            h[20 + i] = static_cast<char>(height >> (24 - 8 * i));
        }
        // The header chunk's CRC (of its type and data) made again, so
        // that only its size is wrong.
        std::uint32_t crc = 0xFFFFFFFF;
        // Bytes 12 to 28 are the chunk's type and data, 17 in all. The length before them is not
        // part of the sum.
        for (int i = 12; i < 29; ++i) {
            crc ^= static_cast<std::uint8_t>(h[i]);
            for (int bit = 0; bit < 8; ++bit) {
                // One bit of the CRC-32 used by PNG, lowest bit first, with the polynomial in its
                // reversed form. The shift binds tighter than the exclusive or, so the register is
                // shifted before the polynomial is applied.
                crc = crc >> 1 ^ (crc & 1 ? 0xEDB88320 : 0);
            }
        }
        // The register starts as all ones and is inverted at the end; a reader that checks CRCs
        // would reject the header without either step.
        crc = ~crc;
        for (int i = 0; i < 4; ++i) {
            h[29 + i] = static_cast<char>(crc >> (24 - 8 * i));
        }
        return h;
    };
    // One pixel over the 65535 that a PNG side may have. With 64 rows that is 4,194,304 pixels,
    // far below the pixel cap, so only the side can be at fault.
    test::spit(dir.path / "wide.png", header(65536, 64));
    test::spit(dir.path / "tall.png", header(64, 65536));
    // Both sides are allowed, but 65535 x 4097 is 268,496,895 pixels, over the cap of 16384 x
    // 16384, which is 268,435,456. One row fewer would be within it.
    test::spit(dir.path / "many.png", header(65535, 4097));
    // Small enough for its file: 12000 x 12000 from a header alone is a bomb.
    test::spit(dir.path / "vast.png", header(640, 480));
    test::spit(dir.path / "empty.png", "");
    test::spit(dir.path / "old.bmp", "an older picture");
    test::fs::create_directory(dir.path / "folder");
    // A folder whose name ends in .bmp passes the check of the extension, so the run gets as far
    // as trying to open it.
    test::fs::create_directory(dir.path / "folder.bmp");

    // Taken after all the files are in place; anything added, removed or changed by the run shows
    // up in the comparison at the end.
    const auto before = test::snapshot(dir.path);
    const Outcome run = prepare(c.args);
    // The macro accepts either branch because both helpers give a result it can test, together
    // with an explanation when it is false.
    EXPECT_TRUE(c.error != 0 ? test::failed_with_file_line(run, c.line, c.file, c.error)
                             : test::failed_with_line(run, c.line));
    EXPECT_EQ(test::snapshot(dir.path), before);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PrepareFails,
    ::testing::Values(
        Failure{"NoArguments", {}, kUsage}, Failure{"OneArgument", {"photo.png"}, kUsage},
        Failure{"ThreeArguments", {"photo.png", "old.bmp", "more.bmp"}, kUsage},
        // The arguments are read in order: a third picture or output ends
        // the run before a --help that follows it.
        Failure{"ThreeArgumentsThenHelp", {"photo.png", "old.bmp", "more.bmp", "--help"}, kUsage},
        // A wrong value: the option, what it takes, and the value.
        Failure{
            "UnknownDither",
            {"--dither=fs", "photo.png", "old.bmp"},
            "Error: --dither takes search, floyd-steinberg, atkinson, ordered or none, not 'fs'"},
        Failure{"UnknownFit",
                {"--fit=stretch", "photo.png", "old.bmp"},
                "Error: --fit takes auto, crop, pad or pixels, not 'stretch'"},
        Failure{"UnknownContrast",
                {"--contrast=off", "photo.png", "old.bmp"},
                "Error: --contrast takes auto or none, not 'off'"},
        // "center" is a second name of centre, and not listed again.
        Failure{"UnknownGravity",
                {"--gravity=north", "photo.png", "old.bmp"},
                "Error: --gravity takes centre, top, bottom, left, right or auto, not 'north'"},
        Failure{"UnknownBackground",
                {"--background=grey", "photo.png", "old.bmp"},
                "Error: --background takes auto, white or black, not 'grey'"},
        Failure{"EmptyValue",
                {"--fit=", "photo.png", "old.bmp"},
                "Error: --fit takes auto, crop, pad or pixels, not ''"},
        Failure{"GammaTooSmall",
                {"--gamma=0.24", "photo.png", "old.bmp"},
                kGammaTakes + std::string("'0.24'")},
        Failure{"GammaTooLarge",
                {"--gamma=5", "photo.png", "old.bmp"},
                kGammaTakes + std::string("'5'")},
        Failure{"GammaNotANumber",
                {"--gamma=linear", "photo.png", "old.bmp"},
                kGammaTakes + std::string("'linear'")},
        // Digits past those a value is read to do not bring it within the bounds.
        Failure{"GammaJustOverFourInManyDigits",
                {"--gamma=4.0000000000000000001", "photo.png", "old.bmp"},
                kGammaTakes + std::string("'4.0000000000000000001'")},
        Failure{"GammaOfManyDigits",
                {"--gamma=" + std::string(5000, '9'), "photo.png", "old.bmp"},
                kGammaTakes + ("'" + std::string(5000, '9') + "'")},
        // Unknown options are named, without their value.
        Failure{"UnknownOption",
                {"--size=96x64", "photo.png", "old.bmp"},
                "Error: Unknown option --size"},
        Failure{"UnknownColour",
                {"photo.png", "old.bmp", "--colour=red"},
                "Error: Unknown option --colour"},
        // An option that takes a value, given none: what it takes.
        Failure{
            "DitherWithoutAValue",
            {"--dither", "photo.png", "old.bmp"},
            "Error: --dither needs a value: search, floyd-steinberg, atkinson, ordered or none"},
        Failure{"FitWithoutAValue",
                {"photo.png", "old.bmp", "--fit"},
                "Error: --fit needs a value: auto, crop, pad or pixels"},
        Failure{"GravityWithoutAValue",
                {"--gravity", "photo.png", "old.bmp"},
                "Error: --gravity needs a value: centre, top, bottom, left, right or auto"},
        Failure{"BackgroundWithoutAValue",
                {"--background", "photo.png", "old.bmp"},
                "Error: --background needs a value: auto, white or black"},
        Failure{"ContrastWithoutAValue",
                {"--contrast", "photo.png", "old.bmp"},
                "Error: --contrast needs a value: auto or none"},
        Failure{"GammaWithoutAValue",
                {"--gamma", "photo.png", "old.bmp"},
                "Error: --gamma needs a value: srgb or a number from 0.25 to 4"},
        Failure{"TitleWithoutAValue",
                {"--title", "photo.png", "new.8xp"},
                "Error: --title needs a value: the display name, at most 32 characters and 92 "
                "pixels"},
        // A flag that is none of them, or one of them with more to its name.
        Failure{"UnknownFlag",
                {"--ditherer", "photo.png", "old.bmp"},
                "Error: Unknown option --ditherer"},
        Failure{"ChartFlagWithAValue", {"--chart=yes", "old.bmp"}, "Error: Unknown option --chart"},
        // Only "--" starts an option: a name with one dash, or a dash alone,
        // is a file's (never the standard input or output), and after "--"
        // so is every name.
        Failure{"ADashAloneIsNoInput", {"-", "old.bmp"}, kNoInput, "-", ENOENT},
        Failure{"ADashAloneIsNoOutput",
                {"photo.png", "-"},
                "Error: Output file must end in .bmp (a bitmap) or .8xp (a calculator file): -"},
        Failure{"ADashAndLettersIsAThirdName", {"-a", "photo.png", "old.bmp"}, kUsage},
        Failure{"AnOptionAfterDashDashIsAName",
                {"--", "--help", "old.bmp"},
                kNoInput,
                "--help",
                ENOENT},
        // Misplaced ones say why.
        Failure{"ChartAndAPicture",
                {"--chart", "photo.png", "old.bmp"},
                "Error: --chart takes the picture's place: give it the output alone"},
        Failure{"ChartWithNoOutput", {"--chart"}, kUsage},
        Failure{"ChartInAMissingDirectory",
                {"--chart", "gone/chart.bmp"},
                kNotOpened,
                "gone/chart.bmp",
                ENOENT},
        Failure{"MissingPicture", {"gone.png", "old.bmp"}, kNoInput, "gone.png", ENOENT},
        Failure{"PictureIsADirectory", {"folder", "old.bmp"}, kNoInput, "folder", EISDIR},
        // The output's name is checked before the picture is opened.
        Failure{"OutputNameEmpty",
                {"gone.png", ""},
                "Error: Output file could not be opened. Its name is empty"},
        Failure{
            "OutputNeitherBitmapNorCalculatorFile",
            {"photo.png", "out.png"},
            "Error: Output file must end in .bmp (a bitmap) or .8xp (a calculator file): out.png"},
        Failure{
            "ChartNeitherBitmapNorCalculatorFile",
            {"--chart", "chart"},
            "Error: Output file must end in .bmp (a bitmap) or .8xp (a calculator file): chart"},
        Failure{"SameFile", {"old.bmp", "./old.bmp"}, "Error: Output file is the input file"},
        Failure{"NotAPicture", {"notes.txt", "old.bmp"}, kNotAPicture + std::string(": notes.txt")},
        Failure{"EmptyFile", {"empty.png", "old.bmp"}, "Error: Input file is empty: empty.png"},
        Failure{"PngCutInItsHeader", {"cut2.png", "old.bmp"}, kDamaged + std::string(": cut2.png")},
        Failure{"PngCutInHalf", {"cut50.png", "old.bmp"}, kDamaged + std::string(": cut50.png")},
        Failure{
            "PngCutNearItsEnd", {"cut97.png", "old.bmp"}, kDamaged + std::string(": cut97.png")},
        Failure{
            "JpegCutInItsHeader", {"cut2.jpg", "old.bmp"}, kDamaged + std::string(": cut2.jpg")},
        Failure{"JpegCutInHalf", {"cut50.jpg", "old.bmp"}, kDamaged + std::string(": cut50.jpg")},
        Failure{
            "JpegCutNearItsEnd", {"cut97.jpg", "old.bmp"}, kDamaged + std::string(": cut97.jpg")},
        Failure{"BmpCutInItsHeader", {"cut2.bmp", "old.bmp"}, kDamaged + std::string(": cut2.bmp")},
        Failure{"BmpCutInHalf", {"cut50.bmp", "old.bmp"}, kDamaged + std::string(": cut50.bmp")},
        Failure{
            "BmpCutNearItsEnd", {"cut97.bmp", "old.bmp"}, kDamaged + std::string(": cut97.bmp")},
        Failure{"TooWide", {"wide.png", "old.bmp"}, kTooLarge + std::string(": wide.png")},
        Failure{"TooTall", {"tall.png", "old.bmp"}, kTooLarge + std::string(": tall.png")},
        Failure{
            "TooManyPixels", {"many.png", "old.bmp"}, kTooManyPixels + std::string(": many.png")},
        Failure{"AHeaderWithoutItsPixels",
                {"vast.png", "old.bmp"},
                kDamaged + std::string(": vast.png")},
        Failure{
            "OutputIsADirectory", {"photo.png", "folder.bmp"}, kNotOpened, "folder.bmp", EISDIR},
        Failure{"OutputInAMissingDirectory",
                {"photo.png", "gone/new.bmp"},
                kNotOpened,
                "gone/new.bmp",
                ENOENT},
        // Straight to the calculator file: the converter's names and checks.
        Failure{"CameraNameForTheCalculatorFile", {"photo.png", "IMG_2041.8xp"}, kInvalidName},
        Failure{"DigitsInTheName", {"photo.png", "holiday2024.8xp"}, kInvalidName},
        Failure{"SpaceInTheName", {"photo.png", "my cat.8xp"}, kInvalidName},
        Failure{"NoNameBeforeTheExtension", {"photo.png", "folder/.8xp"}, kInvalidName},
        Failure{"CalculatorFileInAMissingDirectory",
                {"--title=x", "photo.png", "gone/new.8xp"},
                kNotOpened,
                "gone/new.8xp",
                ENOENT},
        Failure{"TitleOfABitmap",
                {"--title=Sunset", "photo.png", "old.bmp"},
                "Error: --title is the display name of a .8xp output; a bitmap has none"},
        Failure{"TitleWithALetterBeyondAscii",
                {"--title=Caf\xC3\xA9", "photo.png", "new.8xp"},
                "Error: Invalid character: '\xC3\xA9'" + kInTitle},
        // A Windows command line is UTF-16, in which the byte became U+FFFD.
        Failure{"TitleWithAByteBeyondUtf8",
                {"--title=Caf\x82", "photo.png", "new.8xp"},
                (test::kWindowsPrograms ? "Error: Invalid character: '\xEF\xBF\xBD'"
                                        : "Error: Invalid character: '\\x82'") +
                    kInTitle},
        // Overlong forms and lead bytes past F4 are no UTF-8 either.
        Failure{"TitleWithAnOverlongForm",
                {"--title=\xE0\x80\x80", "photo.png", "new.8xp"},
                (test::kWindowsPrograms ? "Error: Invalid character: '\xEF\xBF\xBD'"
                                        : "Error: Invalid character: '\\xE0'") +
                    kInTitle},
        Failure{"TitleWithLeadByteF5",
                {"--title=a\xF5\x80\x80\x80", "photo.png", "new.8xp"},
                (test::kWindowsPrograms ? "Error: Invalid character: '\xEF\xBF\xBD'"
                                        : "Error: Invalid character: '\\xF5'") +
                    kInTitle},
        Failure{"TitleWithLeadByteF6",
                {"--title=\xF6\x80\x80\x80", "photo.png", "new.8xp"},
                (test::kWindowsPrograms ? "Error: Invalid character: '\xEF\xBF\xBD'"
                                        : "Error: Invalid character: '\\xF6'") +
                    kInTitle},
        Failure{"TitleWithLeadByteF7",
                {"--title=\xF7\xBF\xBF\xBF", "photo.png", "new.8xp"},
                (test::kWindowsPrograms ? "Error: Invalid character: '\xEF\xBF\xBD'"
                                        : "Error: Invalid character: '\\xF7'") +
                    kInTitle},
        Failure{"TitleWithATab",
                {"--title=a\tb", "photo.png", "new.8xp"},
                "Error: Invalid character: '\t'" + kInTitle},
        Failure{"TitleTooWide",
                {"--title=" + std::string(24, 'a'), "photo.png", "new.8xp"},
                "Error: Name too long: --title is 96 pixels wide; " + kTitleRule},
        Failure{"TitleOnePixelTooWide",
                {"--title=" + std::string(23, 'a') + "!", "photo.png", "new.8xp"},
                "Error: Name too long: --title is 94 pixels wide; " + kTitleRule},
        Failure{"TitleOver32Characters",
                {"--title=" + std::string(33, 'i'), "photo.png", "new.8xp"},
                "Error: Name too long: --title is 33 characters; " + kTitleRule},
        Failure{"TitleChecksBeforeDecoding",
                {"--title=" + std::string(24, 'a'), "notes.txt", "new.8xp"},
                "Error: Name too long: --title is 96 pixels wide; " + kTitleRule}),
    [](const auto& info) { return std::string(info.param.what); });

// The levels (0 white to 6 black) of a prepared bitmap, by rank of its keys.
std::vector<int> levels_of(const std::string& bitmap) {
    // The grey values are turned into ranks, so bitmaps made with different spacings can be
    // compared by level.
    LevelImage keys;
    EXPECT_TRUE(
        parse_bitmap(reinterpret_cast<const std::uint8_t*>(bitmap.data()), bitmap.size(), keys));
    // Starts as zeros, so the search below reads defined values even if the ranking fails. EXPECT
    // lets the function go on to return its list.
    LevelPalette palette{};
    EXPECT_TRUE(rank_levels(keys, palette));
    std::vector<int> levels;
    for (const std::uint8_t key : keys) {
        // The palette runs from the lightest grey to the darkest, so a key's place in it is its
        // level: in {255, 235, 213, 188, 156, 113, 0} the key 188 is level 3.
        levels.push_back(
            static_cast<int>(std::find(palette.begin(), palette.end(), key) - palette.begin()));
    }
    return levels;
}

TEST_F(Prepare, APictureOfAnyTonesGetsAllSevenShades) {
    // A drawing in black and white, already 96 x 64: its pixels stay as they
    // are, but for the five that take the shades in between.
    test::Picture drawing = test::flat(96, 64, 0);
    std::fill(drawing.pixels.begin(), drawing.pixels.begin() + 96 * 32, 255);
    struct Case {
        const char* what;
        std::string file;
        std::string line;
    };
    // One grey but for a single pixel is two shades too: it gets the five
    // it lacks.
    test::Picture dot = test::flat(96, 64, 99);
    dot.pixels[40 * 96 + 50] = 240;
    const Case cases[] = {
        {"one grey and a dot", test::png(dot), ", 5 of them on one pixel each"},
        {"black and white", test::png(drawing), ", 5 of them on one pixel each"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::spit(dir.path / "in.png", c.file);
        const Outcome run = prepare({"in.png", "o.bmp"});
        ASSERT_EQ(run.exit_status, 0) << run.err;
        EXPECT_EQ(run.out, "\"o.bmp\" has been written in 7 shades" + c.line + "\n");
        expect_seven_shade_bitmap("o.bmp");
        expect_converts("o.bmp");
        // Straight to the calculator file too.
        const Outcome calculator = prepare({"--title=Any", "in.png", "any.8xp"});
        EXPECT_EQ(calculator.exit_status, 0) << calculator.err;
        EXPECT_EQ(calculator.out, "\"any.8xp\" has been successfully created\n");
    }
    const std::vector<int> levels = levels_of(test::slurp(dir.path / "o.bmp"));
    int changed = 0;
    for (std::size_t i = 0; i < kPixelCount; ++i) {
        changed += levels[i] != (i < 96 * 32 ? 0 : 6);
    }
    EXPECT_EQ(changed, 5);
}

TEST_F(Prepare, APictureOfOneShadeIsRefused) {
    // Nothing to show: one flat colour, nothing but transparency, or a
    // drawing of nothing; whatever the dither, and to either output.
    test::Picture clear = test::photo(120, 80, 4);
    for (std::size_t i = 3; i < clear.pixels.size(); i += 4) {
        clear.pixels[i] = 0;
    }
    const std::pair<const char*, std::string> pictures[] = {
        {"white.png", test::png(test::flat(300, 200, 255))},
        {"grey.bmp", test::bmp(test::flat(300, 200, 99))},
        {"clear.png", test::png(clear)},
        {"empty.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"60\" height=\"40\"/>"},
    };
    for (const auto& [name, file] : pictures) {
        if (test::kWindowsPrograms && std::string(name) == "empty.svg") {
            continue; // no SVG on Windows
        }
        test::spit(dir.path / name, file);
        for (const char* dither : {"--dither=search", "--dither=none"}) {
            for (const char* output : {"o.bmp", "o.8xp"}) {
                SCOPED_TRACE(std::string(name) + " " + dither + " " + output);
                const bool calculator = std::string(output) == "o.8xp";
                const Outcome run = prepare(
                    calculator ? std::vector<std::string>{dither, "--title=Any", name, output}
                               : std::vector<std::string>{dither, name, output});
                EXPECT_EQ(run.exit_status, 255);
                EXPECT_EQ(run.err, "Error: Picture shows nothing but one shade: " +
                                       std::string(name) + "\n");
                EXPECT_EQ(run.out, "");
                EXPECT_FALSE(std::filesystem::exists(dir.path / output));
            }
        }
    }
    // The chart, which has no picture, is not affected.
    EXPECT_EQ(prepare({"--chart", "chart.bmp"}).exit_status, 0);
}

TEST_F(Prepare, APictureOfSevenGreysAtTheScreensSizePassesThrough) {
    // Seven greys in any order, as a PNG and as the bitmap the converter
    // takes: every pixel keeps its rank, whatever the dither and contrast.
    const std::array<std::uint8_t, 7> greys = {30, 240, 77, 200, 5, 150, 111};
    // One number from 0 to 6 for each screen pixel, used as an index into both lists of greys, so
    // the two pictures have the same pattern in different greys.
    const auto random = test::random_levels(7);
    test::Picture p = test::flat(96, 64, 0);
    for (std::size_t i = 0; i < kPixelCount; ++i) {
        p.pixels[i] = greys[random[i]];
    }
    test::spit(dir.path / "seven.png", test::png(p));
    BitmapFile ready;
    // The keys stand in the same order of brightness as `greys`: 30 and 43 are both sixth from the
    // lightest, 240 and 255 both the lightest, 5 and 0 both the darkest. The two pictures thus
    // have equal levels at every pixel though their greys differ.
    build_bitmap(test::keys_for(random, {43, 255, 85, 213, 0, 170, 128}), ready);
    test::spit(dir.path / "ready.bmp", std::string(ready.begin(), ready.end()));
    // Read from the bitmap made here and not from a run of the program, and valid for both
    // pictures.
    const std::vector<int> expected = levels_of(test::slurp(dir.path / "ready.bmp"));
    for (const char* dither : {"search", "floyd-steinberg", "atkinson", "ordered", "none"}) {
        for (const char* contrast : {"auto", "none"}) {
            SCOPED_TRACE(std::string(dither) + " " + contrast);
            for (const char* picture : {"seven.png", "ready.bmp"}) {
                const Outcome run =
                    prepare({std::string("--dither=") + dither,
                             std::string("--contrast=") + contrast, picture, "o.bmp"});
                ASSERT_EQ(run.exit_status, 0) << run.err;
                EXPECT_EQ(run.out, "\"o.bmp\" has been written in 7 shades\n");
                // Compares levels and not bytes, since the PNG's own greys are replaced by those
                // of the screen.
                EXPECT_TRUE(levels_of(test::slurp(dir.path / "o.bmp")) == expected) << picture;
            }
        }
    }
    // The bitmap that already converts comes back byte for byte.
    ASSERT_EQ(prepare({"ready.bmp", "o.bmp"}).exit_status, 0);
    // Possible because this bitmap already has the viewer's greys; a picture in other greys keeps
    // its levels but not its bytes.
    EXPECT_TRUE(test::slurp(dir.path / "o.bmp") == test::slurp(dir.path / "ready.bmp"));
}

// A picture of flat areas drawn in the test: every pixel one of a few
// colours, given by a function of where it lies.
struct Flats {
    int width;
    int height;
    std::vector<std::array<std::uint8_t, 3>> colours;
    int (*colour_at)(double x, double y); // x and y from 0 to 1
};

test::Picture drawn(const Flats& f) {
    test::Picture p{f.width, f.height, 3, std::vector<std::uint8_t>(3 * f.width * f.height)};
    for (int y = 0; y < f.height; ++y) {
        for (int x = 0; x < f.width; ++x) {
            const auto& c = f.colours[f.colour_at((x + 0.5) / f.width, (y + 0.5) / f.height)];
            std::copy(c.begin(), c.end(), p.pixels.begin() + 3 * (y * f.width + x));
        }
    }
    return p;
}

// The level (0 white to 6 black) nearest an sRGB grey.
int level_of_grey(double grey) {
    return 6 - static_cast<int>(std::lround(grey * 6 / 255));
}

// For every screen pixel that lies at least one screen pixel inside a flat
// area of the picture (a 3:2 picture, filling the screen), the area's
// colour and the pixel's level: `check` is called with both.
template <typename Check>
void for_flat_pixels(const Flats& f, const std::vector<int>& levels, Check check) {
    const double scale = static_cast<double>(f.width) / kPictureWidth;
    for (int y = 0; y < kPictureHeight; ++y) {
        for (int x = 0; x < kPictureWidth; ++x) {
            // The picture under the pixel and the pixels around it.
            const int left = std::max(0, static_cast<int>((x - 1) * scale));
            const int right = std::min(f.width, static_cast<int>((x + 2) * scale) + 1);
            const int top = std::max(0, static_cast<int>((y - 1) * scale));
            const int bottom = std::min(f.height, static_cast<int>((y + 2) * scale) + 1);
            std::set<int> seen;
            for (int v = top; v < bottom; ++v) {
                for (int u = left; u < right; ++u) {
                    seen.insert(f.colour_at((u + 0.5) / f.width, (v + 0.5) / f.height));
                }
            }
            if (seen.size() == 1) {
                check(*seen.begin(), levels[y * kPictureWidth + x], x, y);
            }
        }
    }
}

// sRGB grey of an sRGB colour, by its luminance in light.
double grey_of(const std::array<std::uint8_t, 3>& c) {
    const auto light = [](double v) {
        v /= 255;
        return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    const double y = 0.2126 * light(c[0]) + 0.7152 * light(c[1]) + 0.0722 * light(c[2]);
    return 255 * (y <= 0.0031308 ? 12.92 * y : 1.055 * std::pow(y, 1 / 2.4) - 0.055);
}

TEST_F(Prepare, HardEdgesCastNoHalo) {
    // Black shapes on white and white coins on black, their edges anywhere
    // among the screen's pixels: the pixels inside each flat area, one
    // pixel or more from its edge, keep its shade, with no ring of grey
    // along the edge (the sinc's overshoot).
    const auto shapes = [](double x, double y) {
        const bool disc = std::hypot(x - 0.5, (y - 0.5) / 1.5) < 0.24;
        const bool bar = x > 0.113 && x < 0.287 && y > 0.146 && y < 0.856;
        const bool wedge = x > 0.7 && y > 0.15 + (x - 0.7) && y < 0.9 - 2 * (x - 0.7);
        return disc || bar || wedge ? 1 : 0;
    };
    const auto coins = [](double x, double y) {
        const bool one = std::hypot(x - 0.3, (y - 0.5) / 1.5) < 0.163;
        const bool two = std::hypot(x - 0.7, (y - 0.5) / 1.5) < 0.103;
        return one || two ? 0 : 1;
    };
    const std::vector<std::array<std::uint8_t, 3>> white_black = {{255, 255, 255}, {0, 0, 0}};
    const Flats cases[] = {{960, 640, white_black, shapes},
                           {1002, 668, white_black, shapes},
                           {519, 346, white_black, shapes},
                           {1002, 668, white_black, coins},
                           {600, 400, white_black, coins}};
    for (const Flats& f : cases) {
        SCOPED_TRACE(std::to_string(f.width) + " x " + std::to_string(f.height));
        test::spit(dir.path / "in.png", test::png(drawn(f)));
        ASSERT_EQ(prepare({"in.png", "o.bmp"}).exit_status, 0);
        int checked = 0;
        for_flat_pixels(f, levels_of(test::slurp(dir.path / "o.bmp")),
                        [&](int colour, int level, int x, int y) {
                            ++checked;
                            EXPECT_EQ(level, colour == 0 ? 0 : 6) << "pixel " << x << ", " << y;
                        });
        EXPECT_GT(checked, kPixelCount / 2);
    }
}

TEST_F(Prepare, EachFlatToneKeepsItsShade) {
    // Pictures of a few flat tones, with --contrast=none: each tone's area,
    // away from its edges, within one shade of the tone's own grey, however
    // many greys the edges between them take on the way to the screen.
    const Flats cases[] = {
        {480,
         320,
         {{255, 255, 255}, {120, 120, 120}},
         [](double, double y) { return y < 0.535 ? 0 : 1; }},
        {600,
         400,
         {{230, 230, 230}, {160, 160, 160}, {40, 40, 40}},
         [](double x, double y) { return x < 0.31   ? 0
                                         : y < 0.47 ? 1
                                                    : 2; }},
        // A flag of five colours, bands and a disc.
        {960,
         640,
         {{255, 255, 255}, {200, 16, 46}, {0, 56, 168}, {252, 209, 22}, {0, 122, 61}},
         [](double x, double y) {
             if (std::hypot(x - 0.25, (y - 0.5) * 0.66) < 0.13) {
                 return 3;
             }
             return y < 0.2 ? 0 : y < 0.47 ? 1 : y < 0.73 ? 2 : 4;
         }},
    };
    for (const Flats& f : cases) {
        SCOPED_TRACE(std::to_string(f.colours.size()) + " tones");
        test::spit(dir.path / "in.png", test::png(drawn(f)));
        ASSERT_EQ(prepare({"--contrast=none", "in.png", "o.bmp"}).exit_status, 0);
        std::set<int> tones_checked;
        for_flat_pixels(f, levels_of(test::slurp(dir.path / "o.bmp")),
                        [&](int colour, int level, int x, int y) {
                            tones_checked.insert(colour);
                            const double grey = grey_of(f.colours[colour]);
                            EXPECT_LE(std::abs(level - level_of_grey(grey)), 1)
                                << "tone " << colour << " (grey " << grey << ") level " << level
                                << " at " << x << ", " << y;
                        });
        EXPECT_EQ(tones_checked.size(), f.colours.size());
    }
}

// The mean level of a prepared bitmap, 0 (all white) to 6 (all black).
double mean_level(const std::string& bitmap) {
    const std::vector<int> levels = levels_of(bitmap);
    // Levels rise with darkness, so a larger mean is a darker picture.
    double sum = 0;
    for (const int level : levels) {
        sum += level;
    }
    return sum / static_cast<double>(levels.size());
}

TEST_F(Prepare, ContrastNoneKeepsADimPictureDim) {
    // The photo darkened to a third of its greys: the stretch widens its
    // range into the light greys but keeps its key, --contrast=none keeps
    // its own tones.
    test::Picture dim = test::photo(300, 200, 1);
    for (std::uint8_t& v : dim.pixels) {
        v = static_cast<std::uint8_t>(v / 3);
    }
    test::spit(dir.path / "dim.png", test::png(dim));
    ASSERT_EQ(prepare({"dim.png", "auto.bmp"}).exit_status, 0);
    ASSERT_EQ(prepare({"--contrast=auto", "dim.png", "auto2.bmp"}).exit_status, 0);
    EXPECT_EQ(test::slurp(dir.path / "auto.bmp"), test::slurp(dir.path / "auto2.bmp"))
        << "auto is the default";
    const Outcome run = prepare({"--contrast=none", "dim.png", "none.bmp"});
    ASSERT_EQ(run.exit_status, 0) << run.err;
    expect_converts("none.bmp");
    const double stretched = mean_level(test::slurp(dir.path / "auto.bmp"));
    const double kept = mean_level(test::slurp(dir.path / "none.bmp"));
    EXPECT_GT(kept, 5) << "sRGB 28 on average: light 0.011, near black";
    EXPECT_NEAR(stretched, kept, 0.5) << "the key kept";
    // Pixels of level 3 (sRGB 128) or lighter: beyond the shades given
    // one pixel each, only where stretched.
    const auto light = [&](const char* name) {
        const std::vector<int> levels = levels_of(test::slurp(dir.path / name));
        return std::count_if(levels.begin(), levels.end(), [](int l) { return l <= 3; });
    };
    EXPECT_GT(light("auto.bmp"), 100);
    EXPECT_LE(light("none.bmp"), 4);
}

TEST_F(Prepare, TheStretchKeepsAPicturesKey) {
    // The photo's greys taken into a range: a dark one with no highlight, a
    // dull one about the middle. The stretch widens each range towards
    // black and white but keeps the picture's key: its shown mean sRGB
    // value near its own (unkept, the dark one's would be lifted by 45).
    struct Case {
        const char* what;
        int low; // the range's ends, sRGB
        int high;
    };
    for (const Case c : {Case{"dark", 0, 106}, Case{"dull", 110, 150}}) {
        SCOPED_TRACE(c.what);
        test::Picture p = test::photo(300, 200, 1);
        double own = 0;
        for (std::uint8_t& v : p.pixels) {
            v = static_cast<std::uint8_t>(c.low + v * (c.high - c.low) / 255);
            own += v;
        }
        own /= static_cast<double>(p.pixels.size());
        test::spit(dir.path / "p.png", test::png(p));
        // The mean sRGB value shown, and the spread of the screen's light
        // as the eye sees it (each pixel with its 3 x 3 neighbours).
        const auto shown_with = [&](const std::vector<std::string>& args, double& shown) {
            const Outcome run = prepare(args);
            EXPECT_EQ(run.exit_status, 0) << run.err;
            const std::vector<int> levels = levels_of(test::slurp(dir.path / "o.bmp"));
            std::vector<double> seen(levels.size(), 0);
            shown = 0;
            for (int y = 0; y < kPictureHeight; ++y) {
                for (int x = 0; x < kPictureWidth; ++x) {
                    shown += 255.0 * (kLevelCount - 1 - levels[y * kPictureWidth + x]) /
                             (kLevelCount - 1);
                    int n = 0;
                    for (int dy = -1; dy <= 1; ++dy) {
                        for (int dx = -1; dx <= 1; ++dx) {
                            const int yy = std::clamp(y + dy, 0, kPictureHeight - 1);
                            const int xx = std::clamp(x + dx, 0, kPictureWidth - 1);
                            seen[y * kPictureWidth + x] +=
                                kLevelCount - 1 - levels[yy * kPictureWidth + xx];
                            ++n;
                        }
                    }
                    seen[y * kPictureWidth + x] /= n;
                }
            }
            shown /= static_cast<double>(levels.size());
            double mean = 0;
            for (const double v : seen) {
                mean += v / static_cast<double>(seen.size());
            }
            double spread = 0;
            for (const double v : seen) {
                spread += (v - mean) * (v - mean) / static_cast<double>(seen.size());
            }
            return std::sqrt(spread);
        };
        double shown = 0;
        double own_shown = 0;
        const double spread = shown_with({"p.png", "o.bmp"}, shown);
        const double own_spread = shown_with({"--contrast=none", "p.png", "o.bmp"}, own_shown);
        EXPECT_NEAR(shown, own, 25);
        // Widened: the light spreads further than in the picture's own tones.
        EXPECT_GT(spread, own_spread * 1.2);
    }
}

TEST_F(Prepare, GammaSpacesTheShadesAndWritesTheirGreys) {
    // A flat picture of half the light of white, but for one black pixel:
    // in even steps of light (G = 1) level 3, but for that pixel and the
    // shades given one pixel each.
    test::Picture half = test::flat(96, 64, 188);
    half.pixels[0] = 0;
    test::spit(dir.path / "half.png", test::png(half));
    const Outcome run = prepare({"--gamma=1", "--contrast=none", "half.png", "o.bmp"});
    ASSERT_EQ(run.exit_status, 0) << run.err;
    EXPECT_EQ(run.out, "\"o.bmp\" has been written in 7 shades, 5 of them on one pixel each\n");
    const std::string bitmap = test::slurp(dir.path / "o.bmp");
    LevelImage keys;
    ASSERT_TRUE(
        parse_bitmap(reinterpret_cast<const std::uint8_t*>(bitmap.data()), bitmap.size(), keys));
    LevelPalette palette{};
    ASSERT_TRUE(rank_levels(keys, palette));
    EXPECT_TRUE((palette == LevelPalette{255, 235, 213, 188, 156, 113, 0}))
        << "the greys of even steps of light";
    EXPECT_EQ(std::count(keys.begin(), keys.end(), 188), static_cast<long>(kPixelCount) - 6);
    expect_converts("o.bmp");
    // In sRGB steps (the default) the shade nearest that light is level 2
    // (sRGB 170, light 0.40; level 1 is 0.66).
    ASSERT_EQ(prepare({"--contrast=none", "half.png", "d.bmp"}).exit_status, 0);
    const std::vector<int> levels = levels_of(test::slurp(dir.path / "d.bmp"));
    EXPECT_EQ(std::count(levels.begin(), levels.end(), 2), static_cast<long>(kPixelCount) - 6);
}

TEST_F(Prepare, PutsTransparencyAndMarginsOnTheBackgroundChosen) {
    // White artwork, a disc, on transparency.
    test::Picture art{120, 80, 4, {}};
    for (int y = 0; y < 80; ++y) {
        for (int x = 0; x < 120; ++x) {
            const bool disc = (x - 60) * (x - 60) + (y - 40) * (y - 40) < 900;
            art.pixels.insert(art.pixels.end(), {255, 255, 255, std::uint8_t(disc ? 255 : 0)});
        }
    }
    test::spit(dir.path / "art.png", test::png(art));
    struct Case {
        std::vector<std::string> options;
        int white; // pixels of level 0 at least, and at most
        int at_most;
    };
    // On white it vanishes: nothing but one shade, refused.
    const Outcome vanished = prepare({"--background=white", "art.png", "w.bmp"});
    EXPECT_EQ(vanished.exit_status, 255);
    EXPECT_EQ(vanished.err, "Error: Picture shows nothing but one shade: art.png\n");
    EXPECT_FALSE(std::filesystem::exists(dir.path / "w.bmp"));
    const Case cases[] = {
        {{}, 1600, 1900},                    // auto: the disc shows, 24 wide
        {{"--background=auto"}, 1600, 1900}, // the default
        {{"--background=black"}, 1600, 1900},
        {{"--background=black", "--fit=pad"}, 1600, 1900}, // and the margins are black
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = c.options;
        args.insert(args.end(), {"art.png", "o.bmp"});
        SCOPED_TRACE(args.front());
        const Outcome run = prepare(args);
        ASSERT_EQ(run.exit_status, 0) << run.err;
        expect_converts("o.bmp");
        const std::vector<int> levels = levels_of(test::slurp(dir.path / "o.bmp"));
        const auto white = std::count(levels.begin(), levels.end(), 0);
        EXPECT_GE(white, c.white);
        EXPECT_LE(white, c.at_most);
    }
}

// Fine black and white squares along columns (or rows) `from` to `to` of a
// picture, on broad stripes of greys 128 and 96 (so that any part of it
// shows two shades at least).
test::Picture with_subject(int width, int height, int from, int to, bool across) {
    test::Picture p = test::flat(width, height, 128);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            if ((x + y) / 16 % 2 != 0) {
                p.pixels[static_cast<std::size_t>(y) * width + x] = 96;
            }
            const int along = across ? x : y;
            if (along >= from && along < to) {
                p.pixels[static_cast<std::size_t>(y) * width + x] = (x / 8 + y / 8) % 2 ? 0 : 255;
            }
        }
    }
    return p;
}

TEST_F(Prepare, GravityChoosesWhatTheCropKeeps) {
    // 480 x 160 with the subject on the right; 160 x 480 with it at the top.
    test::spit(dir.path / "wide.png", test::png(with_subject(480, 160, 380, 470, true)));
    test::spit(dir.path / "tall.png", test::png(with_subject(160, 480, 10, 90, false)));
    // In the picture's own tones, the ground's shades are neither black nor
    // white.
    const auto shown = [&](const std::string& gravity, const std::string& picture) {
        const Outcome run =
            prepare({"--contrast=none", "--gravity=" + gravity, picture, gravity + ".bmp"});
        EXPECT_EQ(run.exit_status, 0) << run.err;
        // The subject's pixels: black or white.
        const std::vector<int> levels = levels_of(test::slurp(dir.path / (gravity + ".bmp")));
        return std::count_if(levels.begin(), levels.end(), [](int l) { return l == 0 || l == 6; });
    };
    struct Case {
        const char* gravity;
        const char* picture;
        bool subject;
    };
    const Case cases[] = {
        {"centre", "wide.png", false}, {"center", "wide.png", false}, {"left", "wide.png", false},
        {"right", "wide.png", true},   {"auto", "wide.png", true},    {"top", "wide.png", false},
        {"bottom", "wide.png", false}, {"centre", "tall.png", false}, {"top", "tall.png", true},
        {"auto", "tall.png", true},    {"bottom", "tall.png", false}, {"left", "tall.png", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.gravity) + " " + c.picture);
        const auto count = shown(c.gravity, c.picture);
        if (c.subject) {
            EXPECT_GT(count, 1000);
        } else {
            EXPECT_LT(count, 20);
        }
    }
    // Auto is the default.
    for (const char* picture : {"wide.png", "tall.png"}) {
        SCOPED_TRACE(picture);
        ASSERT_EQ(prepare({picture, "default.bmp"}).exit_status, 0);
        ASSERT_EQ(prepare({"--gravity=auto", picture, "auto.bmp"}).exit_status, 0);
        ASSERT_EQ(prepare({"--gravity=centre", picture, "centre.bmp"}).exit_status, 0);
        EXPECT_TRUE(test::slurp(dir.path / "default.bmp") == test::slurp(dir.path / "auto.bmp"));
        EXPECT_TRUE(test::slurp(dir.path / "default.bmp") != test::slurp(dir.path / "centre.bmp"));
    }
}

TEST_F(Prepare, PixelsMakesSharpSquares) {
    // A 16 x 16 icon of four greys in 2 x 2 blocks: enlarged 4 times, each
    // pixel a square of 4 x 4 screen pixels, centred on the background.
    test::Picture icon = test::flat(16, 16, 0);
    const std::uint8_t greys[4] = {0, 90, 170, 255};
    for (int i = 0; i < 256; ++i) {
        // Halving the column and the row gives the block, and the sum of the two picks the grey.
        // Pixel 37 is column 5 and row 2, so block 2 and 1, and takes the fourth grey, 255.
        icon.pixels[i] = greys[(i % 16 / 2 + i / 16 / 2) % 4];
    }
    test::spit(dir.path / "icon.png", test::png(icon));
    for (const char* background : {"white", "black"}) {
        SCOPED_TRACE(background);
        const Outcome run = prepare(
            {"--fit=pixels", std::string("--background=") + background, "icon.png", "o.bmp"});
        ASSERT_EQ(run.exit_status, 0) << run.err;
        expect_converts("o.bmp");
        const std::vector<int> levels = levels_of(test::slurp(dir.path / "o.bmp"));
        // The level that the margins must have: 0 for white, 6 for black.
        const int margin = std::string(background) == "white" ? 0 : 6;
        int unlike = 0; // screen pixels not as the rest of their square, or the margin
        std::set<int> used;
        for (int y = 0; y < 64; ++y) {
            for (int x = 0; x < 96; ++x) {
                // Enlarged 4 times the icon is 64 pixels wide and fills columns 16 to 79, which
                // leaves 16 columns of margin on either side.
                unlike += (x < 16 || x >= 80) && levels[y * 96 + x] != margin;
            }
        }
        for (int top = 0; top < 64; top += 4) {
            for (int left = 16; left < 80; left += 4) {
                std::array<int, 7> count{};
                for (int y = top; y < top + 4; ++y) {
                    for (int x = left; x < left + 4; ++x) {
                        ++count[levels[y * 96 + x]];
                    }
                }
                const int most = *std::max_element(count.begin(), count.end());
                // A square of one shade adds nothing; each pixel that strays from its most common
                // shade adds one.
                unlike += 16 - most;
                used.insert(
                    static_cast<int>(std::max_element(count.begin(), count.end()) - count.begin()));
            }
        }
        // The icon's four greys take four of the seven shades, so at most three are missing and
        // placed on single pixels.
        EXPECT_LE(unlike, 3) << "but the shades given one pixel each";
        // The greys must stay apart as different levels; squares merged into one shade would pass
        // the check above.
        EXPECT_GE(used.size(), 4u);
    }
    // Cropped instead, the squares are 6 wide; the auto fit takes pixels
    // for it.
    ASSERT_EQ(prepare({"--fit=crop", "icon.png", "crop.bmp"}).exit_status, 0);
    ASSERT_EQ(prepare({"--fit=pixels", "icon.png", "pixels.bmp"}).exit_status, 0);
    ASSERT_EQ(prepare({"icon.png", "auto.bmp"}).exit_status, 0);
    // Shows that the two fits differ for this icon; otherwise the comparison of auto with pixels
    // would prove nothing.
    EXPECT_NE(test::slurp(dir.path / "crop.bmp"), test::slurp(dir.path / "pixels.bmp"));
    EXPECT_EQ(test::slurp(dir.path / "auto.bmp"), test::slurp(dir.path / "pixels.bmp"));
}

// How many screen pixels differ from the most common shade of their block,
// for a picture enlarged `k` times into blocks from (x0, y0), `columns` x
// `rows` of them.
int unlike_in_blocks(const std::vector<int>& levels, int x0, int y0, int columns, int rows, int k) {
    int unlike = 0;
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < columns; ++column) {
            std::array<int, 7> count{};
            for (int y = 0; y < k; ++y) {
                for (int x = 0; x < k; ++x) {
                    // The row and column of the block are scaled by k and moved to the start of
                    // the picture before the pixel inside the block is added. With k = 2 and a
                    // start of (34, 7), the first pixel of block (1, 1) is 9 x 96 + 36 = 900.
                    ++count[levels[(y0 + row * k + y) * 96 + x0 + column * k + x]];
                }
            }
            unlike += k * k - *std::max_element(count.begin(), count.end());
        }
    }
    return unlike;
}

TEST_F(Prepare, TheAutoFitShowsIconsAndSpritesAsBlocksAndCropsPhotos) {
    // A 16 x 16 icon of many colours, shaded and soft-edged on
    // transparency; a 14 x 25 sprite of greys between the screen's shades
    // (and more than seven of them); a photo of 40 x 30 and one of 300 x 200.
    test::Picture icon{16, 16, 4, {}};
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            // The squared distance from the point (8, 8), which avoids a square root.
            const int r2 = (x - 8) * (x - 8) + (y - 8) * (y - 8);
            // From x + y = 22 on the sum passes 255 and the conversion wraps it round: 40 + 220 =
            // 260 becomes 4. The shading therefore has one sharp step near the lower right corner.
            const auto v = static_cast<std::uint8_t>(40 + 10 * (x + y));
            // Alpha falls in three steps: opaque within a radius of 6, 120 from there to a radius
            // of 7, and clear beyond.
            icon.pixels.insert(icon.pixels.end(), {v, static_cast<std::uint8_t>(255 - v), 90,
                                                   static_cast<std::uint8_t>(r2 < 36   ? 255
                                                                             : r2 < 49 ? 120
                                                                                       : 0)});
        }
    }
    test::Picture sprite = test::flat(14, 25, 0);
    const std::uint8_t greys[] = {245, 200, 160, 128, 96, 60, 15, 110, 180};
    for (int i = 0; i < 14 * 25; ++i) {
        // Patches 3 pixels wide and 4 high step through the nine greys by the sum of their column
        // and row numbers.
        sprite.pixels[i] = greys[(i % 14 / 3 + i / 14 / 4) % 9];
    }
    test::spit(dir.path / "icon.png", test::png(icon));
    test::spit(dir.path / "sprite.png", test::png(sprite));
    test::spit(dir.path / "small.png", test::png(test::photo(40, 30)));
    test::spit(dir.path / "photo.png", test::png(test::photo(300, 200)));
    struct Case {
        const char* picture;
        int x0, y0, columns, rows, k; // the blocks it must come out as
    };
    // The largest whole enlargement that fits, centred. The icon takes 4 times, 64 x 64, and
    // starts at column 16. The sprite takes 2 times, 28 x 50, and starts at (34, 7); at 3 times it
    // would be 75 rows high, more than the screen's 64.
    for (const Case& c :
         {Case{"icon.png", 16, 0, 16, 16, 4}, Case{"sprite.png", 34, 7, 14, 25, 2}}) {
        SCOPED_TRACE(c.picture);
        const Outcome run = prepare({c.picture, "o.bmp"});
        ASSERT_EQ(run.exit_status, 0) << run.err;
        expect_converts("o.bmp");
        const std::vector<int> levels = levels_of(test::slurp(dir.path / "o.bmp"));
        // At most six shades can be missing, each put on one pixel, so more strays than that mean
        // the blocks are not clean squares.
        EXPECT_LE(unlike_in_blocks(levels, c.x0, c.y0, c.columns, c.rows, c.k), 6)
            << "but the shades given one pixel each";
        ASSERT_EQ(prepare({"--fit=pixels", c.picture, "pixels.bmp"}).exit_status, 0);
        EXPECT_EQ(test::slurp(dir.path / "o.bmp"), test::slurp(dir.path / "pixels.bmp"));
    }
    // The 40 x 30 photo is smaller than the screen and is cropped all the same, so smallness alone
    // does not make a picture an icon.
    for (const char* photo : {"small.png", "photo.png"}) {
        SCOPED_TRACE(photo);
        ASSERT_EQ(prepare({photo, "o.bmp"}).exit_status, 0);
        ASSERT_EQ(prepare({"--fit=crop", photo, "crop.bmp"}).exit_status, 0);
        EXPECT_EQ(test::slurp(dir.path / "o.bmp"), test::slurp(dir.path / "crop.bmp"));
    }
}

TEST_F(Prepare, WritesTheChart) {
    const Outcome run = prepare({"--chart", "chart.bmp"});
    ASSERT_EQ(run.exit_status, 0) << run.err;
    EXPECT_EQ(run.out, "\"chart.bmp\" has been written in 7 shades\n");
    expect_seven_shade_bitmap("chart.bmp");
    expect_converts("chart.bmp");
    // Band b has b + 1 marks along its top; below them its squares of the
    // levels 1 to 5, one row each.
    const std::vector<int> levels = levels_of(test::slurp(dir.path / "chart.bmp"));
    for (int band = 0; band < 6; ++band) {
        int marks = 0;
        for (int x = 16 * band; x < 16 * band + 16; ++x) {
            // Row 1 of the bitmap, in the 16 columns of this band; the marks are its black pixels.
            marks += levels[96 + x] == 6;
        }
        EXPECT_EQ(marks, band + 1);
        for (int level = 1; level <= 5; ++level) {
            // Reads the middle of each square. The squares are 12 rows high from row 4 on, so
            // level 1 is read at row 10 and level 5 at row 58, in column 8 of the band.
            EXPECT_EQ(levels[(4 + 12 * (level - 1) + 6) * 96 + 16 * band + 8], level);
        }
    }
    // Straight to the calculator file: the one zorvanel makes of the bitmap.
    test::fs::create_directory(dir.path / "calc");
    const Outcome calculator = prepare({"--chart", "--title=Which G", "calc/chart.8xp"});
    ASSERT_EQ(calculator.exit_status, 0) << calculator.err;
    EXPECT_EQ(calculator.out, "\"calc/chart.8xp\" has been successfully created\n");
    test::RunOptions name;
    name.input = "Which G\n";
    // No output name is given, so the converter takes it from the bitmap. The title typed is the
    // one given to the other route, or the files could not be equal.
    ASSERT_EQ(test::run_program(ZORVANEL_EXE, dir.path, {"chart.bmp"}, name).exit_status, 0);
    EXPECT_TRUE(test::slurp(dir.path / "calc/chart.8xp") == test::slurp(dir.path / "chart.8xp"));
    // In the greys of the spacing given.
    ASSERT_EQ(prepare({"--gamma=1", "--chart", "chart1.bmp"}).exit_status, 0);
    EXPECT_TRUE(levels_of(test::slurp(dir.path / "chart1.bmp")) == levels);
    // The levels are the same and only the greys differ, so the spacing changed how the chart
    // looks and not what it shows.
    EXPECT_NE(test::slurp(dir.path / "chart1.bmp"), test::slurp(dir.path / "chart.bmp"));
}

// On Windows the target has the read-only attribute, which Wine shows for a
// file without write permission, to root too.
TEST_F(Prepare, AnUnreadableOrUnwritableFileIsRefused) {
    test::spit(dir.path / "photo.png", test::png(test::photo(200, 150)));
    // Linux has this file and other systems may not. Its first bytes stand for address 0 of the
    // reading process, which is not mapped, so the open succeeds and the read fails with EIO.
    if (!test::kWindowsPrograms && access("/proc/self/mem", F_OK) == 0) {
        // Opens, but reading its start fails.
        EXPECT_TRUE(test::failed_with_file_line(prepare({"/proc/self/mem", "new.bmp"}),
                                                "Error: Input file could not be read",
                                                "/proc/self/mem", EIO));
    }
    // Placed after the read error above, which needs no file modes and so runs for root as well.
    if (geteuid() == 0 && !test::kWindowsPrograms) {
        GTEST_SKIP() << "file modes do not bind root";
    }
    test::spit(dir.path / "old.bmp", "an older picture");
    test::fs::permissions(dir.path / "old.bmp", test::fs::perms::owner_read);
    EXPECT_TRUE(test::failed_with_file_line(prepare({"photo.png", "old.bmp"}), kNotOpened,
                                            "old.bmp", EACCES));
    // The refusal must come before the old contents are cut off or replaced.
    EXPECT_EQ(test::slurp(dir.path / "old.bmp"), "an older picture");
    if (test::kWindowsPrograms) {
        return; // the rest are modes, which are no Windows attributes
    }
    test::fs::permissions(dir.path / "photo.png", test::fs::perms::none);
    EXPECT_TRUE(test::failed_with_file_line(prepare({"photo.png", "new.bmp"}), kNoInput,
                                            "photo.png", EACCES));
    // Readable again, so that the next failure can only come from the folder.
    test::fs::permissions(dir.path / "photo.png", test::fs::perms::owner_read);
    // The folder can be searched and listed but not written to, so its files can be read and no
    // new one can be made.
    test::fs::permissions(dir.path, test::fs::perms(0555));
    EXPECT_TRUE(test::failed_with_file_line(prepare({"photo.png", "new.bmp"}), kNotOpened,
                                            "new.bmp", EACCES));
    // Deleting files needs write permission on their folder, so it is given back before the
    // scratch folder is cleared. The checks in between are EXPECTs, which do not end the test
    // before this line.
    test::fs::permissions(dir.path, test::fs::perms::owner_all);
    EXPECT_EQ(test::slurp(dir.path / "old.bmp"), "an older picture");
    EXPECT_FALSE(test::fs::exists(dir.path / "new.bmp"));
}

// A file over the size limit is refused by its size, at once: none of it
// is read, and no memory is taken for it.
TEST_F(Prepare, AFileOverTheSizeLimitIsRefusedUnread) {
    const std::string path = (dir.path / "vast.png").string();
    test::spit(path, test::png(test::photo(200, 150)));
    test::fs::resize_file(path, (std::uintmax_t{256} << 20) + 1); // sparse: no disk taken
    const Outcome run = prepare({"vast.png", "new.bmp"});
    EXPECT_TRUE(test::failed_with_line(run, "Error: Input file is larger than 256 MB: vast.png"));
    EXPECT_LT(run.max_rss_kb, 64 * 1024) << "peak memory in KB";
    if (run.bytes_read >= 0) {
        // Under Wine the count takes in Wine's own reads too.
        EXPECT_LT(run.bytes_read, 16 << 20) << "bytes read, of 256 MB";
    }
    EXPECT_FALSE(test::fs::exists(dir.path / "new.bmp"));
}

TEST_F(Prepare, AFullDiskLeavesNoFile) {
    if (test::kWindowsPrograms) {
        GTEST_SKIP() << "a file size limit (ulimit -f) is POSIX's";
    }
    test::spit(dir.path / "photo.png", test::png(test::photo(200, 150)));
    test::RunOptions options;
    // A 24-bit bitmap of 96 x 64 has 18,432 bytes of pixels alone, so the write fails after the
    // file has been opened. The limit is for the program only; the picture was written by the test
    // before it.
    options.file_size_limit = 4096;
    const Outcome run =
        test::run_program(ZORVANEL_PREPARE_EXE, dir.path, {"photo.png", "new.bmp"}, options);
    EXPECT_TRUE(test::failed_with_file_line(run, "Error: Output file could not be written.",
                                            "new.bmp", EFBIG));
    // Only photo.png is left: the part of new.bmp that did fit has to be removed.
    EXPECT_EQ(test::snapshot(dir.path).size(), 1u);
}

} // namespace
} // namespace zorvanel
