// zorvanel-preview as its users meet it, together with the converter.
#include <cerrno>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <set>
#include <sstream>
#include <sys/mount.h>

#include "bitmap_maker.hpp"
#include "calc_maker.hpp"
#include "calcfile/program_file.hpp"
#include "picture/bitmap.hpp"
#include "picture/levels.hpp"
#include "run_program.hpp"

// Where Wine keeps drive C of the Windows build's prefix.
#ifndef ZORVANEL_WINE_DRIVE_C
#define ZORVANEL_WINE_DRIVE_C ""
#endif

namespace zorvanel {
namespace {

using test::Outcome;

class Preview : public ::testing::Test {
  protected:
    test::ScratchDir dir;

    Outcome convert(const std::vector<std::string>& args, const std::string& name) {
        test::RunOptions options;
        options.input = name + "\n";
        return test::run_program(ZORVANEL_EXE, dir.path, args, options);
    }
    Outcome preview(const std::vector<std::string>& args) {
        return test::run_program(ZORVANEL_PREVIEW_EXE, dir.path, args);
    }
    // Converts picture `seed` (keys in any order) into NAME.8xp.
    void make_calculator_file(const std::string& name, unsigned seed) {
        const std::array<std::uint8_t, 7> keys = {30, 240, 77, 200, 5, 150, 111};
        test::spit(dir.path / (name + ".bmp"), [&] {
            const auto b = test::make_bitmap(test::keys_for(test::random_levels(seed), keys));
            return std::string(b.begin(), b.end());
        }());
        ASSERT_EQ(convert({name + ".bmp"}, "Mona Lisa").exit_status, 0);
    }
};

TEST_F(Preview, ShowsThePictureInSevenGreysAndConvertsBackToTheSamePlanes) {
    make_calculator_file("mona", 1);
    const Outcome run = preview({"mona.8xp", "shown.bmp"});
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(run.out,
              "Variable MONA, display name \"Mona Lisa\": \"shown.bmp\" has been written\n");
    EXPECT_EQ(run.err, "");

    // The keys rank 240 200 150 111 77 30 5 as levels 0 to 6, shown as the
    // greys 255 213 170 128 85 43 0: key 30 (drawn as 0) is level 5, grey 43.
    const std::array<std::uint8_t, 7> ranked_greys = {43, 255, 85, 213, 0, 170, 128};
    BitmapFile expected{};
    build_bitmap(test::keys_for(test::random_levels(1), ranked_greys), expected);
    EXPECT_TRUE(test::slurp(dir.path / "shown.bmp") ==
                std::string(expected.begin(), expected.end()));

    // Round trip: the preview converts to a file with the same planes.
    ASSERT_EQ(convert({"shown.bmp", "again"}, "Mona Lisa").exit_status, 0);
    const std::string first = test::slurp(dir.path / "mona.8xp");
    const std::string second = test::slurp(dir.path / "again.8xp");
    EXPECT_TRUE(first.substr(96, 2304) == second.substr(96, 2304));
}

TEST_F(Preview, ShowsTheLevelsInTheSpacingOfLightGiven) {
    make_calculator_file("mona", 5);
    struct Case {
        const char* option;
        LevelPalette greys; // level 0 first
    };
    const Case cases[] = {
        {"--gamma=srgb", kViewerGreys},
        {"--gamma=1", {255, 235, 213, 188, 156, 113, 0}}, // even steps of light
        {"--gamma=2.2", {255, 214, 171, 128, 84, 38, 0}},
    };
    // The keys of make_calculator_file, ranked.
    const std::array<int, 7> level_of_key = {5, 0, 4, 1, 6, 2, 3};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.option);
        const Outcome run = preview({c.option, "mona.8xp", "shown.bmp"});
        ASSERT_EQ(run.exit_status, 0) << run.err;
        std::array<std::uint8_t, 7> shown{};
        for (int k = 0; k < 7; ++k) {
            shown[k] = c.greys[level_of_key[k]];
        }
        BitmapFile expected{};
        build_bitmap(test::keys_for(test::random_levels(5), shown), expected);
        EXPECT_TRUE(test::slurp(dir.path / "shown.bmp") ==
                    std::string(expected.begin(), expected.end()));
        // Any spacing converts back to the same planes.
        ASSERT_EQ(convert({"shown.bmp", "again"}, "Mona Lisa").exit_status, 0);
        EXPECT_TRUE(test::slurp(dir.path / "mona.8xp").substr(96, 2304) ==
                    test::slurp(dir.path / "again.8xp").substr(96, 2304));
    }
}

TEST_F(Preview, WritesIntoAnotherDirectory) {
    make_calculator_file("pic", 2);
    test::fs::create_directory(dir.path / "out");
    std::vector<std::string> targets = {"out/pic.bmp"};
    if (test::kWindowsPrograms) {
        // Windows's separators: a backslash, and a drive's colon (Wine's Z:
        // is the root, and its current folder there the test's).
        targets.insert(targets.end(), {"out\\back.bmp", "Z:out/drive.bmp"});
    }
    for (const std::string& target : targets) {
        EXPECT_EQ(preview({"pic.8xp", target}).exit_status, 0) << target;
    }
    for (const auto& [name, bytes] : test::snapshot(dir.path / "out")) {
        EXPECT_EQ(bytes.size(), 18486u) << name;
    }
    EXPECT_EQ(test::snapshot(dir.path / "out").size(), targets.size()) << "no temporary file left";
}

// A file system of its own (a small tmpfs) mounted on `path` while it lives,
// where root may mount one.
struct OwnFileSystem {
    std::string path;
    bool mounted;
    OwnFileSystem(const test::fs::path& at, const char* size)
        : path(at.string()), mounted(test::fs::create_directory(at) &&
                                     mount("tmpfs", path.c_str(), "tmpfs", 0, size) == 0) {}
    ~OwnFileSystem() {
        if (mounted) {
            umount(path.c_str());
        }
    }
};

// A drive's colon alone separates, as a backslash does: "C:NAME" is a file
// in drive C's current folder (its root, under Wine: the prefix's drive_c),
// and the temporary file is made there too. Run from a folder on a file
// system of its own, a temporary file made in the run's folder could not be
// renamed onto drive C.
TEST_F(Preview, AColonAloneSeparatesTheDrive) {
    if (!test::kWindowsPrograms) {
        GTEST_SKIP() << "drives are Windows's";
    }
    make_calculator_file("pic", 9);
    const OwnFileSystem own(dir.path / "own", "size=1m");
    if (!own.mounted) {
        GTEST_SKIP() << "only root may mount the file system this needs";
    }
    test::fs::copy_file(dir.path / "pic.8xp", dir.path / "own/pic.8xp");
    const std::string name = "zorvanel-colon-" + std::to_string(getpid()) + ".bmp";
    const test::fs::path written = test::fs::path(ZORVANEL_WINE_DRIVE_C) / name;
    const Outcome run =
        test::run_program(ZORVANEL_PREVIEW_EXE, dir.path / "own", {"pic.8xp", "C:" + name});
    const std::uintmax_t size = test::fs::exists(written) ? test::fs::file_size(written) : 0;
    test::fs::remove(written);
    EXPECT_EQ(run.exit_status, 0) << run.err;
    EXPECT_EQ(size, 18486u);
    EXPECT_EQ(test::snapshot(dir.path / "own").size(), 1u) << "nothing left beside pic.8xp";
}

// A target name as long as the folder allows is written by both programs
// that write bitmaps, and one longer is refused before any work.
TEST_F(Preview, TargetNamesUpToTheLongestAreWritten) {
    make_calculator_file("pic", 10);
    const auto before = test::snapshot(dir.path);
    const long longest = pathconf(dir.path.c_str(), _PC_NAME_MAX); // Wine's too
    ASSERT_GT(longest, 8);
    for (const long length : {longest - 10, longest - 8, longest - 7, longest}) {
        const std::string name = std::string(static_cast<std::size_t>(length) - 4, 'n') + ".bmp";
        EXPECT_EQ(preview({"pic.8xp", name}).exit_status, 0) << length << " bytes";
        const Outcome prepare =
            test::run_program(ZORVANEL_PREPARE_EXE, dir.path, {"pic.bmp", name});
        EXPECT_EQ(prepare.exit_status, 0) << length << " bytes: " << prepare.err;
        EXPECT_EQ(test::slurp(dir.path / name).size(), 18486u) << length << " bytes";
        EXPECT_EQ(test::snapshot(dir.path).size(), before.size() + 1) << "the bitmap alone";
        test::fs::remove(dir.path / name);
    }
    const std::string too_long = std::string(static_cast<std::size_t>(longest) - 3, 'n') + ".bmp";
    EXPECT_TRUE(test::failed_with_file_line(preview({"pic.8xp", too_long}),
                                            "Error: Output file could not be opened.", too_long,
                                            ENAMETOOLONG));
}

// The largest calculator file, with a display name of 32 characters, is
// read; one byte more is refused, not cut to the largest.
TEST_F(Preview, ReadsTheLargestFileAndRefusesOneByteMore) {
    const std::string display(kDisplayNameMax, 'W');
    const std::vector<std::uint8_t> largest = test::program_file_for(5, "BIG", display);
    ASSERT_EQ(largest.size(), kProgramFileMaxSize);
    test::spit(dir.path / "big.8xp", std::string(largest.begin(), largest.end()));
    EXPECT_EQ(preview({"big.8xp", "big.bmp"}).exit_status, 0);
    test::spit(dir.path / "big.8xp", std::string(largest.begin(), largest.end()) + '\0');
    EXPECT_TRUE(test::failed_with_line(preview({"big.8xp", "more.bmp"}),
                                       "Error: File size does not fit its display name"));
    EXPECT_FALSE(test::fs::exists(dir.path / "more.bmp"));
}

// A command of this system (not a program under test: no launcher), run in
// `dir` by the shell, with its exit status and standard streams.
Outcome run_here(const test::fs::path& dir, const std::string& command) {
    test::ScratchDir io;
    Outcome run;
    const int status =
        std::system(("cd '" + dir.string() + "' && " + command + " >'" +
                     (io.path / "out").string() + "' 2>'" + (io.path / "err").string() + "'")
                        .c_str());
    run.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.out = test::slurp(io.path / "out");
    run.err = test::slurp(io.path / "err");
    return run;
}

// The bitmaps the preview and the preparer write, as readers other than our
// own see them: ImageMagick's fields and pixels, and file(1)'s reading of
// the header fields that ImageMagick passes over (the image size, the
// important colours, the pixels' offset).
TEST_F(Preview, AnotherReaderSeesEveryHeaderField) {
    if (run_here(dir.path, "command -v identify && command -v convert && command -v file")
            .exit_status != 0) {
        GTEST_SKIP() << "needs ImageMagick's identify and convert, and file";
    }
    make_calculator_file("pic", 6);
    ASSERT_EQ(preview({"pic.8xp", "shown.bmp"}).exit_status, 0);
    ASSERT_EQ(
        test::run_program(ZORVANEL_PREPARE_EXE, dir.path, {"pic.bmp", "prepared.bmp"}).exit_status,
        0);
    const char* kFields[] = {"Format: BMP3 (Microsoft Windows bitmap image (V3))",
                             "Class: DirectClass",
                             "Geometry: 96x64+0+0",
                             "Resolution: 28.35x28.35",
                             "Units: PixelsPerCentimeter",
                             "Type: Grayscale",
                             "Depth: 8-bit",
                             "Colors: 7",
                             "Compression: None",
                             "Filesize: 18486B"};
    for (const char* bitmap : {"shown.bmp", "prepared.bmp"}) {
        SCOPED_TRACE(bitmap);
        const Outcome seen = run_here(dir.path, std::string("identify -verbose ") + bitmap);
        EXPECT_EQ(seen.exit_status, 0);
        EXPECT_EQ(seen.err, "") << "no complaint about any field";
        std::set<std::string> lines;
        std::istringstream out(seen.out);
        for (std::string line; std::getline(out, line);) {
            lines.insert(line.substr(line.find_first_not_of(' ')));
        }
        for (const char* field : kFields) {
            EXPECT_EQ(lines.count(field), 1u) << field;
        }
        EXPECT_EQ(run_here(dir.path, std::string("file -b ") + bitmap).out,
                  "PC bitmap, Windows 3.x format, 96 x 64 x 24, image size 18432, resolution "
                  "2835 x 2835 px/m, cbSize 18486, bits offset 54\n");
    }
    // ImageMagick's pixels, top row first, are the preview's greys.
    ASSERT_EQ(run_here(dir.path, "convert shown.bmp -depth 8 gray:shown.grey").exit_status, 0);
    const std::array<std::uint8_t, 7> ranked_greys = {43, 255, 85, 213, 0, 170, 128};
    const LevelImage expected = test::keys_for(test::random_levels(6), ranked_greys);
    EXPECT_TRUE(test::slurp(dir.path / "shown.grey") ==
                std::string(expected.begin(), expected.end()));
}

// A file system that is full: the write fails, is reported, and leaves no
// temporary file (on Windows too, through Wine's drive onto this system).
TEST_F(Preview, AFullFileSystemLeavesNoFileAndSaysSo) {
    make_calculator_file("pic", 7);
    const test::fs::path full = dir.path / "full";
    const OwnFileSystem own(full, "size=16k");
    if (!own.mounted) {
        GTEST_SKIP() << "only root may mount the small file system this needs";
    }
    {
        std::ofstream filler(full / "filler", std::ios::binary);
        const std::string block(4096, 'f');
        for (int i = 0; i < 16 && filler.write(block.data(), block.size()); ++i) {
        }
    }
    test::spit(full / "old.bmp", "");
    const auto before = test::snapshot(full);
    EXPECT_TRUE(test::failed_with_file_line(preview({"pic.8xp", "full/old.bmp"}),
                                            "Error: Output file could not be written.",
                                            "full/old.bmp", ENOSPC));
    EXPECT_EQ(test::snapshot(full), before) << "no temporary file left";
}

// A flush of the new file that fails is reported, and leaves nothing.
TEST_F(Preview, AFailedFlushIsReportedAndLeavesNothing) {
    if (run_here(dir.path, "strace -V").exit_status != 0) {
        GTEST_SKIP() << "needs strace, to make the flush fail";
    }
    make_calculator_file("pic", 8);
    test::spit(dir.path / "old.bmp", "an older picture");
    const auto before = test::snapshot(dir.path);
    // The first flush of the run (under Wine, of the process it starts) is
    // the new file's. (A sanitizer's leak check cannot run under strace.)
    const Outcome run =
        run_here(dir.path, std::string("ASAN_OPTIONS=\"$ASAN_OPTIONS:detect_leaks=0\" "
                                       "strace -f -o /dev/null -e "
                                       "inject=fsync:error=EIO:when=1 ") +
                               ZORVANEL_LAUNCHER + " " + ZORVANEL_PREVIEW_EXE + " pic.8xp old.bmp");
    EXPECT_TRUE(test::failed_with_file_line(run, "Error: Output file could not be written.",
                                            "old.bmp", EIO));
    EXPECT_EQ(test::snapshot(dir.path), before);
}

// On Windows these name devices in every folder, whatever the case and the
// extension.
TEST_F(Preview, RefusesDevicesForFiles) {
    if (!test::kWindowsPrograms) {
        GTEST_SKIP() << "device names are Windows's";
    }
    make_calculator_file("pic", 4);
    const auto before = test::snapshot(dir.path);
    for (const char* name :
         {"com1.bmp", "COM9.bmp", "lpt1.bmp", "LpT9.txt.bmp", "con.bmp", "nul.bmp"}) {
        EXPECT_TRUE(test::failed_with_file_line(preview({"pic.8xp", name}),
                                                "Error: Output file could not be opened.", name, 0))
            << name;
    }
    // And for the input, refused by name before the system opens one.
    for (const char* name : {"con.8xp", "NUL", "aux.8xp", "COM1"}) {
        EXPECT_TRUE(test::failed_with_line(preview({name, "new.bmp"}),
                                           std::string("Error: Input file could not be opened: ") +
                                               name + ": Names a device, not a file"))
            << name;
    }
    EXPECT_EQ(test::snapshot(dir.path), before);
}

struct PreviewFailure {
    const char* what;
    std::vector<std::string> args;
    std::function<void(std::string&)> edit; // changes pic.8xp; empty for none
    std::string line;
    rlim_t file_size_limit = RLIM_INFINITY;
    // For a line about a file: its name and the reason (errno) that follow.
    std::string file = "";
    int error = 0;
};

void PrintTo(const PreviewFailure& c, std::ostream* os) {
    *os << c.what;
}

// Edits of pic.8xp, a picture named "Mona Lisa": the planes begin at 96.
std::function<void(std::string&)> flip(std::size_t at) {
    return [at](std::string& bytes) { bytes[at] = static_cast<char>(bytes[at] ^ 0x40); };
}
std::function<void(std::string&)> replace_with(const std::vector<std::uint8_t>& file) {
    return [file](std::string& bytes) { bytes.assign(file.begin(), file.end()); };
}

class PreviewFails : public Preview, public ::testing::WithParamInterface<PreviewFailure> {};

TEST_P(PreviewFails, WithOneLineAndLeavesFilesAlone) {
    const PreviewFailure& c = GetParam();
    if (!c.args.empty() && c.args[0].rfind("/proc/", 0) == 0 && !test::fs::exists(c.args[0])) {
        GTEST_SKIP() << c.args[0] << " is not on this system";
    }
    if (c.file_size_limit != RLIM_INFINITY && test::kWindowsPrograms) {
        GTEST_SKIP() << "a file size limit (ulimit -f) is POSIX's";
    }
    make_calculator_file("pic", 3);
    test::spit(dir.path / "old.bmp", "an older picture");
    test::fs::create_directory(dir.path / "folder");
    test::fs::create_directory(dir.path / "folder.bmp");
    if (c.edit) {
        std::string bytes = test::slurp(dir.path / "pic.8xp");
        c.edit(bytes);
        test::spit(dir.path / "pic.8xp", bytes);
    }
    const auto before = test::snapshot(dir.path);
    test::RunOptions options;
    options.file_size_limit = c.file_size_limit;
    const Outcome run = test::run_program(ZORVANEL_PREVIEW_EXE, dir.path, c.args, options);
    EXPECT_TRUE(c.error != 0 ? test::failed_with_file_line(run, c.line, c.file, c.error)
                             : test::failed_with_line(run, c.line));
    EXPECT_EQ(test::snapshot(dir.path), before);
}

const std::vector<std::string> kPicToOld = {"pic.8xp", "old.bmp"};
constexpr char kPreviewUsage[] = "Usage: zorvanel-preview [--gamma=srgb|G] file.8xp out.bmp "
                                 "(zorvanel-preview --help tells more)";
constexpr char kGammaTakes[] = "Error: --gamma takes srgb or a number from 0.25 to 4, not ";
const std::string kDisp = "\xDE\x2AHELLO"; // a program's tokens: Disp "HELLO

INSTANTIATE_TEST_SUITE_P(Cases, PreviewFails,
                         ::testing::
                             Values(PreviewFailure{"NoArguments", {}, {}, kPreviewUsage},
                                    PreviewFailure{"OneArgument", {"pic.8xp"}, {}, kPreviewUsage},
                                    PreviewFailure{"UnknownOption",
                                                   {"--size=2", "pic.8xp", "old.bmp"},
                                                   {},
                                                   "Error: Unknown option --size"},
                                    // The option that takes a value, without one; with more to its
                                    // name.
                                    PreviewFailure{"GammaWithoutAValue",
                                                   {"pic.8xp", "--gamma", "old.bmp"},
                                                   {},
                                                   "Error: --gamma needs a value: srgb or a number "
                                                   "from 0.25 to 4"},
                                    PreviewFailure{"GammasOption",
                                                   {"--gammas", "pic.8xp", "old.bmp"},
                                                   {},
                                                   "Error: Unknown option --gammas"},
                                    // Below, above and beside the bounds of G: 0.25 to 4.
                                    PreviewFailure{"GammaTooSmall",
                                                   {"--gamma=0.2", "pic.8xp", "old.bmp"},
                                                   {},
                                                   kGammaTakes + std::string("'0.2'")},
                                    PreviewFailure{"GammaTooLarge",
                                                   {"pic.8xp", "--gamma=4.5", "old.bmp"},
                                                   {},
                                                   kGammaTakes + std::string("'4.5'")},
                                    PreviewFailure{"GammaNotANumber",
                                                   {"--gamma=2,2", "pic.8xp", "old.bmp"},
                                                   {},
                                                   kGammaTakes + std::string("'2,2'")},
                                    // Only a bitmap is written; a name that says otherwise is
                                    // refused.
                                    PreviewFailure{
                                        "OutputNotABitmap",
                                        {"pic.8xp", "shown.png"},
                                        {},
                                        "Error: Output file must end in .bmp: shown.png"},
                                    PreviewFailure{"OutputNameEmpty",
                                                   {"pic.8xp", ""},
                                                   {},
                                                   "Error: Output file could not be opened. Its "
                                                   "name is empty"},
                                    PreviewFailure{"MissingInput",
                                                   {"gone.8xp", "old.bmp"},
                                                   {},
                                                   "Error: Input file could not be opened",
                                                   RLIM_INFINITY,
                                                   "gone.8xp",
                                                   ENOENT},
                                    PreviewFailure{"InputIsADirectory",
                                                   {"folder", "old.bmp"},
                                                   {},
                                                   "Error: Input file could not be opened",
                                                   RLIM_INFINITY,
                                                   "folder",
                                                   EISDIR},
                                    // Opens, but reading it fails.
                                    PreviewFailure{"UnreadableInput",
                                                   {"/proc/self/mem", "old.bmp"},
                                                   {},
                                                   "Error: Input file could not be read",
                                                   RLIM_INFINITY,
                                                   "/proc/self/mem",
                                                   EIO},
                                    PreviewFailure{"ABitmapInstead",
                                                   {"pic.bmp", "old.bmp"},
                                                   {},
                                                   "Error: Not a TI-83 series variable file"},
                                    PreviewFailure{
                                        "AFlashModelFile", kPicToOld,
                                        replace_with(test::other_program_file(true, kDisp)),
                                        "Error: TI-83 Plus flash-model file; only the TI-83 layout "
                                        "is read"},
                                    // Other programs: shorter than the picture's fixed fields, and
                                    // longer.
                                    PreviewFailure{
                                        "AnotherProgram", kPicToOld,
                                        replace_with(test::other_program_file(false, kDisp)),
                                        "Error: Not a Zorvanel 1.0 picture"},
                                    PreviewFailure{"ALongerProgram", kPicToOld,
                                                   replace_with(test::other_program_file(
                                                       false, std::string(3000, '\x3F'))),
                                                   "Error: Not a Zorvanel 1.0 picture"},
                                    PreviewFailure{"SameFile",
                                                   {"old.bmp", "./old.bmp"},
                                                   {},
                                                   "Error: Output file is the input file"},
                                    PreviewFailure{"BadTag", kPicToOld, flip(73),
                                                   "Error: Not a Zorvanel 1.0 picture"},
                                    PreviewFailure{
                                        "BadType",
                                        kPicToOld,
                                        flip(59), "Error: Variable is not a protected program"},
                                    PreviewFailure{"BadDisplayName", kPicToOld,
                                                   flip(86), "Error: Display name is malformed"},
                                    PreviewFailure{
                                        "BadSize",
                                        kPicToOld,
                                        [](std::string& bytes) { bytes += '\0'; },
                                        "Error: File size does not fit its display name"},
                                    PreviewFailure{"BadLength", kPicToOld, flip(57),
                                                   "Error: Length fields do not fit the display "
                                                   "name"},
                                    PreviewFailure{"BadVariableName", kPicToOld, flip(60),
                                                   "Error: Variable name is not 1 to 8 capital "
                                                   "letters"},
                                    PreviewFailure{"BadChecksum", kPicToOld, flip(500),
                                                   "Error: Checksum does not match the data"},
                                    // Eight pixels with their bit set in all three planes, the
                                    // checksum made right.
                                    PreviewFailure{"PlanesOfNoLevel", kPicToOld,
                                                   [](std::string& bytes) {
                                                       bytes.replace(96, 3, "\xFF\xFF\xFF");
                                                       test::fix_checksum(bytes);
                                                   },
                                                   "Error: Planes hold a pixel of no level"},
                                    PreviewFailure{"OutputIsADirectory",
                                                   {"pic.8xp", "folder.bmp"},
                                                   {},
                                                   "Error: Output file could not be opened.",
                                                   RLIM_INFINITY,
                                                   "folder.bmp",
                                                   EISDIR},
                                    // The bitmap is larger than the process may write.
                                    PreviewFailure{"OutputNotWritten",
                                                   kPicToOld,
                                                   {},
                                                   "Error: Output file could not be written.",
                                                   1024,
                                                   "old.bmp",
                                                   EFBIG}),
                         [](const ::testing::TestParamInfo<PreviewFailure>& info) {
                             return info.param.what;
                         });

} // namespace
} // namespace zorvanel
