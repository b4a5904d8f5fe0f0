// zorvanel-preview as its users meet it, together with the converter.
#include <cstring>
#include <functional>
#include <gtest/gtest.h>

#include "bitmap_maker.hpp"
#include "calc_maker.hpp"
#include "picture/bitmap.hpp"
#include "picture/levels.hpp"
#include "run_program.hpp"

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

// On Windows these name devices in every folder, whatever the case and the
// extension.
TEST_F(Preview, RefusesDevicesForOutputFiles) {
    if (!test::kWindowsPrograms) {
        GTEST_SKIP() << "device names are Windows's";
    }
    make_calculator_file("pic", 4);
    const auto before = test::snapshot(dir.path);
    for (const char* name : {"com1.bmp", "COM9.bmp", "lpt1.bmp", "LpT9.txt", "con", "nul.bmp"}) {
        const Outcome run = preview({"pic.8xp", name});
        EXPECT_EQ(run.exit_status, 255) << name;
        EXPECT_EQ(run.err, "Error: Output file could not be opened.\n") << name;
    }
    EXPECT_EQ(test::snapshot(dir.path), before);
}

struct PreviewFailure {
    const char* what;
    std::vector<std::string> args;
    std::function<void(std::string&)> edit; // changes pic.8xp; empty for none
    std::string line;
    rlim_t file_size_limit = RLIM_INFINITY;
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
    if (c.edit) {
        std::string bytes = test::slurp(dir.path / "pic.8xp");
        c.edit(bytes);
        test::spit(dir.path / "pic.8xp", bytes);
    }
    const auto before = test::snapshot(dir.path);
    test::RunOptions options;
    options.file_size_limit = c.file_size_limit;
    const Outcome run = test::run_program(ZORVANEL_PREVIEW_EXE, dir.path, c.args, options);
    EXPECT_TRUE(test::failed_with_line(run, c.line));
    EXPECT_EQ(test::snapshot(dir.path), before);
}

const std::vector<std::string> kPicToOld = {"pic.8xp", "old.bmp"};
constexpr char kPreviewUsage[] = "Usage: zorvanel-preview [--gamma=srgb|G] file.8xp out.bmp";
const std::string kDisp = "\xDE\x2AHELLO"; // a program's tokens: Disp "HELLO

INSTANTIATE_TEST_SUITE_P(
    Cases, PreviewFails,
    ::testing::Values(
        PreviewFailure{"NoArguments", {}, {}, kPreviewUsage},
        PreviewFailure{"OneArgument", {"pic.8xp"}, {}, kPreviewUsage},
        PreviewFailure{"UnknownOption", {"--size=2", "pic.8xp", "old.bmp"}, {}, kPreviewUsage},
        // Below, above and beside the bounds of G: 0.25 to 4.
        PreviewFailure{"GammaTooSmall", {"--gamma=0.2", "pic.8xp", "old.bmp"}, {}, kPreviewUsage},
        PreviewFailure{"GammaTooLarge", {"pic.8xp", "--gamma=4.5", "old.bmp"}, {}, kPreviewUsage},
        PreviewFailure{"GammaNotANumber", {"--gamma=2,2", "pic.8xp", "old.bmp"}, {}, kPreviewUsage},
        PreviewFailure{
            "MissingInput", {"gone.8xp", "old.bmp"}, {}, "Error: Input file could not be opened"},
        PreviewFailure{"InputIsADirectory",
                       {"folder", "old.bmp"},
                       {},
                       "Error: Input file could not be opened"},
        // Opens, but reading it fails.
        PreviewFailure{"UnreadableInput",
                       {"/proc/self/mem", "old.bmp"},
                       {},
                       "Error: Input file could not be read"},
        PreviewFailure{"ABitmapInstead",
                       {"pic.bmp", "old.bmp"},
                       {},
                       "Error: Not a TI-83 series variable file"},
        PreviewFailure{"AFlashModelFile", kPicToOld,
                       replace_with(test::other_program_file(true, kDisp)),
                       "Error: TI-83 Plus flash-model file; only the TI-83 layout is read"},
        // Other programs: shorter than the picture's fixed fields, and longer.
        PreviewFailure{"AnotherProgram", kPicToOld,
                       replace_with(test::other_program_file(false, kDisp)),
                       "Error: Not a Zorvanel 1.0 picture"},
        PreviewFailure{"ALongerProgram", kPicToOld,
                       replace_with(test::other_program_file(false, std::string(3000, '\x3F'))),
                       "Error: Not a Zorvanel 1.0 picture"},
        PreviewFailure{
            "SameFile", {"pic.8xp", "./pic.8xp"}, {}, "Error: Output file is the input file"},
        PreviewFailure{"BadTag", kPicToOld, flip(73), "Error: Not a Zorvanel 1.0 picture"},
        PreviewFailure{"BadType", kPicToOld, flip(59),
                       "Error: Variable is not a protected program"},
        PreviewFailure{"BadDisplayName", kPicToOld, flip(86), "Error: Display name is malformed"},
        PreviewFailure{"BadSize", kPicToOld, [](std::string& bytes) { bytes += '\0'; },
                       "Error: File size does not fit its display name"},
        PreviewFailure{"BadLength", kPicToOld, flip(57),
                       "Error: Length fields do not fit the display name"},
        PreviewFailure{"BadVariableName", kPicToOld, flip(60),
                       "Error: Variable name is not 1 to 8 capital letters"},
        PreviewFailure{"BadChecksum", kPicToOld, flip(500),
                       "Error: Checksum does not match the data"},
        // Eight pixels with their bit set in all three planes, the checksum made right.
        PreviewFailure{"PlanesOfNoLevel", kPicToOld,
                       [](std::string& bytes) {
                           bytes.replace(96, 3, "\xFF\xFF\xFF");
                           test::fix_checksum(bytes);
                       },
                       "Error: Planes hold a pixel of no level"},
        PreviewFailure{"OutputIsADirectory",
                       {"pic.8xp", "folder"},
                       {},
                       "Error: Output file could not be opened."},
        // The bitmap is larger than the process may write.
        PreviewFailure{
            "OutputNotWritten", kPicToOld, {}, "Error: Output file could not be written.", 1024}),
    [](const ::testing::TestParamInfo<PreviewFailure>& info) { return info.param.what; });

} // namespace
} // namespace zorvanel
