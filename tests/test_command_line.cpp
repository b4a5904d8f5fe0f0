// What the three programs say about themselves, and the options every one
// of them knows: --help and --version on standard output with exit status
// 0, a wrong option the usage line on standard error, "--" the end of the
// options.
#include <cerrno>
#include <gtest/gtest.h>

#include "run_program.hpp"

namespace zorvanel {
namespace {

using test::Outcome;

const std::string kUsage = "Usage: zorvanel file.bmp [file.8xp]";
const std::string kPreviewUsage = "Usage: zorvanel-preview [--gamma=srgb|G] file.8xp out.bmp "
                                  "(zorvanel-preview --help tells more)";

struct HelpCase {
    const char* program;
    const char* name;
    std::vector<std::string> listed; // what the help must name
};

void PrintTo(const HelpCase& c, std::ostream* os) {
    *os << c.name;
}

class SaysWhatItIs : public ::testing::TestWithParam<HelpCase> {
  protected:
    test::ScratchDir dir;
};

TEST_P(SaysWhatItIs, HelpListsEveryArgumentAndOption) {
    const HelpCase& c = GetParam();
    const Outcome run = test::run_program(c.program, dir.path, {"--help"});
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out.rfind("Usage: " + std::string(c.name) + " ", 0), 0u) << run.out;
    for (const std::string& word : c.listed) {
        EXPECT_NE(run.out.find(word), std::string::npos) << word << " is not in:\n" << run.out;
    }
    EXPECT_EQ(run.out.back(), '\n');
    EXPECT_EQ(test::snapshot(dir.path).size(), 0u);
}

// The preview's and the preparer's other name for --help; the converter
// takes only its own one.
TEST(ShortHelp, IsTheHelpOfThePreviewAndThePreparer) {
    test::ScratchDir dir;
    for (const char* program : {ZORVANEL_PREVIEW_EXE, ZORVANEL_PREPARE_EXE}) {
        const Outcome shorter = test::run_program(program, dir.path, {"-h"});
        const Outcome longer = test::run_program(program, dir.path, {"--help"});
        EXPECT_EQ(shorter.exit_status, 0) << program;
        EXPECT_EQ(shorter.out, longer.out) << program;
        EXPECT_NE(shorter.out.find("-h, --help"), std::string::npos) << program;
        EXPECT_EQ(test::run_program(program, dir.path, {"a.png", "-h", "b.bmp"}).out, longer.out);
    }
    EXPECT_EQ(test::snapshot(dir.path).size(), 0u);
}

TEST_P(SaysWhatItIs, VersionIsTheProjects) {
    const HelpCase& c = GetParam();
    const Outcome run = test::run_program(c.program, dir.path, {"--version"});
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out, std::string(c.name) + " " ZORVANEL_VERSION "\nMIT licence: see LICENSE\n");
}

INSTANTIATE_TEST_SUITE_P(
    Programs, SaysWhatItIs,
    ::testing::Values(
        HelpCase{ZORVANEL_EXE, "zorvanel", {"file.bmp", "file.8xp", "--help", "--version"}},
        HelpCase{ZORVANEL_PREVIEW_EXE,
                 "zorvanel-preview",
                 {"file.8xp", "out.bmp", "--gamma=srgb|G", "--help", "--version", "  --  "}},
        HelpCase{ZORVANEL_PREPARE_EXE,
                 "zorvanel-prepare",
                 {"picture", "out.bmp", "out.8xp",
                  "--dither=search|floyd-steinberg|atkinson|ordered|none",
                  "--fit=auto|crop|pad|pixels", "--gravity=auto|centre|top|bottom|left|right",
                  "--background=auto|white|black", "--contrast=auto|none", "--gamma=srgb|G",
                  "--chart", "--title=TEXT", "--help", "--version", "  --  "}}),
    [](const auto& info) {
        std::string name = info.param.name;
        name.erase(std::remove(name.begin(), name.end(), '-'), name.end());
        return name;
    });

// Whatever is not exactly one of them keeps its old meaning.
struct ArgumentCase {
    const char* what;
    const char* program;
    std::vector<std::string> args;
    std::string line; // the one line on standard error
    // For a line about a file: its name and the reason (errno) that follow.
    std::string file = "";
    int error = 0;
};

void PrintTo(const ArgumentCase& c, std::ostream* os) {
    *os << c.what;
}

class WrongOrPlain : public ::testing::TestWithParam<ArgumentCase> {
  protected:
    test::ScratchDir dir;
};

TEST_P(WrongOrPlain, GetsTheLineItAlwaysGot) {
    const ArgumentCase& c = GetParam();
    const Outcome run = test::run_program(c.program, dir.path, c.args);
    EXPECT_TRUE(c.error != 0 ? test::failed_with_file_line(run, c.line, c.file, c.error)
                             : test::failed_with_line(run, c.line));
    EXPECT_EQ(test::snapshot(dir.path).size(), 0u);
}

const std::string kNoInput = "Error: Input file could not be opened";

INSTANTIATE_TEST_SUITE_P(
    Cases, WrongOrPlain,
    ::testing::Values(
        // The converter takes them only as its one argument.
        ArgumentCase{"ConverterHelpAndMore", ZORVANEL_EXE, {"--help", "photo.bmp"}, kUsage},
        ArgumentCase{"ConverterVersionAndMore", ZORVANEL_EXE, {"--version", "x"}, kUsage},
        ArgumentCase{"ConverterShortHelp", ZORVANEL_EXE, {"-h"}, kUsage},
        ArgumentCase{"ConverterHelpAfterAPicture", ZORVANEL_EXE, {"photo.bmp", "--help"}, kNoInput},
        ArgumentCase{"PreviewWrongOption",
                     ZORVANEL_PREVIEW_EXE,
                     {"--size", "a.8xp", "b.bmp"},
                     "Error: Unknown option --size"},
        ArgumentCase{"PreviewWrongOptionLast",
                     ZORVANEL_PREVIEW_EXE,
                     {"a.8xp", "b.bmp", "--x=1"},
                     "Error: Unknown option --x"},
        ArgumentCase{
            "PreviewOneFileAfterOptions", ZORVANEL_PREVIEW_EXE, {"--", "a.8xp"}, kPreviewUsage},
        // After "--", an argument that begins with "--" is a file's name.
        ArgumentCase{"PreviewFileAfterDashDash",
                     ZORVANEL_PREVIEW_EXE,
                     {"--", "--help", "out.bmp"},
                     kNoInput,
                     "--help",
                     ENOENT},
        ArgumentCase{"PrepareWrongOption",
                     ZORVANEL_PREPARE_EXE,
                     {"--help=me", "a.png", "b.bmp"},
                     "Error: Unknown option --help"},
        ArgumentCase{"PrepareFileAfterDashDash",
                     ZORVANEL_PREPARE_EXE,
                     {"--", "--help", "out.bmp"},
                     kNoInput,
                     "--help",
                     ENOENT}),
    [](const auto& info) { return std::string(info.param.what); });

} // namespace
} // namespace zorvanel
