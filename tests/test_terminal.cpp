// The programs on a terminal, as a user at a console meets them: lines
// that name files with any letters, and a display name typed with letters
// beyond ASCII. A Windows program under Wine finds a console there, and
// must write and read it in UTF-16 for it to show what was written.
#include <gtest/gtest.h>

#include "bitmap_maker.hpp"
#include "calc_maker.hpp"
#include "calcfile/program_layout.hpp"
#include "picture_files.hpp"
#include "run_program.hpp"

namespace zorvanel {
namespace {

using test::TerminalOutcome;

const std::string kMagic = "\xE9\xAD\x94\xE6\xB3\x95"; // 魔法
const std::string kCafe = "Caf\xC3\xA9";               // Café
const std::string kWrite = "\xE5\x86\x99";             // 写
const std::string kSmile = "\xF0\x9F\x98\x80";         // 😀, a pair of UTF-16 units
// Folders whose path makes the preview's line longer than the console is
// written at once: its 1024th byte is in the middle of a 魔.
const std::string kDeep = [] {
    std::string path;
    for (int level = 0; level < 5; ++level) {
        path += "ab" + [] {
            std::string magic;
            for (int i = 0; i < 40; ++i) {
                magic += kMagic;
            }
            return magic;
        }() + "/";
    }
    return path;
}();

struct TerminalCase {
    const char* what;
    const char* program;
    std::vector<std::string> args;
    std::vector<std::string> typed; // a line after each prompt
    std::vector<std::string> shown; // each appears in what the terminal shows
    int exit_status;
    std::string written;      // a calculator file the run writes, or empty
    std::string display_name; // and the display name it holds
    bool wine_shows_it_otherwise = false;
};

void PrintTo(const TerminalCase& c, std::ostream* os) {
    *os << c.what;
}

class OnATerminal : public ::testing::TestWithParam<TerminalCase> {
  protected:
    test::ScratchDir dir;
};

TEST_P(OnATerminal, ShowsEveryCharacterAsWritten) {
    const TerminalCase& c = GetParam();
    const auto bitmap = test::seven_shade_bitmap(1);
    test::spit(dir.path / "photo.bmp", std::string(bitmap.begin(), bitmap.end()));
    test::spit(dir.path / "photo.png", test::png(test::photo(200, 150)));
    test::fs::create_directory(dir.path / kMagic);
    test::fs::create_directories(dir.path / kDeep);
    test::RunOptions name;
    name.input = "Mona\n";
    ASSERT_EQ(test::run_program(ZORVANEL_EXE, dir.path, {"photo.bmp", "mona"}, name).exit_status,
              0);

    // The prompt as a console shows it, which may draw its last space later.
    const std::string prompt = test::kPrompt.substr(0, test::kPrompt.size() - 1);
    if (c.wine_shows_it_otherwise && test::kWindowsPrograms) {
        GTEST_SKIP() << "Wine's console on a terminal draws each half of a pair of UTF-16 units "
                        "as U+FFFD, whatever the program writes";
    }
    const TerminalOutcome run = test::run_on_terminal(c.program, dir.path, c.args, c.typed, prompt);
    EXPECT_EQ(run.exit_status, c.exit_status) << run.shown;
    // Wine's console breaks a line that is wider than its 80 columns.
    const auto unwrapped = [](std::string text) {
        if (test::kWindowsPrograms) {
            text.erase(std::remove(text.begin(), text.end(), '\n'), text.end());
        }
        return text;
    };
    for (const std::string& line : c.shown) {
        EXPECT_NE(unwrapped(run.shown).find(unwrapped(line)), std::string::npos)
            << "not shown: " << line << "\nthe terminal shows:\n"
            << run.shown;
    }
    if (!c.written.empty()) {
        const std::string bytes = test::slurp(dir.path / c.written);
        ASSERT_EQ(bytes.size(), 2393 + c.display_name.size()) << c.written;
        EXPECT_EQ(bytes.substr(layout::kDisplayNameAt, c.display_name.size()), c.display_name);
    }
}

const std::string kCreated = "\" has been successfully created";

INSTANTIATE_TEST_SUITE_P(
    Cases, OnATerminal,
    ::testing::Values(
        TerminalCase{
            "PreviewNamesItsBitmap",
            ZORVANEL_PREVIEW_EXE,
            {"mona.8xp", kMagic + ".bmp"},
            {},
            {"Variable MONA, display name \"Mona\": \"" + kMagic + ".bmp\" has been written\n"},
            0,
            "",
            ""},
        TerminalCase{"PreparerNamesItsBitmap",
                     ZORVANEL_PREPARE_EXE,
                     {"photo.png", kMagic + "/photo.bmp"},
                     {},
                     {"\"" + kMagic + "/photo.bmp\" has been written in 7 shades\n"},
                     0,
                     "",
                     ""},
        TerminalCase{"PreparerNamesItsCalculatorFile",
                     ZORVANEL_PREPARE_EXE,
                     {"--title=Sunset", "photo.png", kMagic + "/sunset.8xp"},
                     {},
                     {"\"" + kMagic + "/sunset.8xp" + kCreated + "\n"},
                     0,
                     kMagic + "/sunset.8xp",
                     "Sunset"},
        TerminalCase{"PreparerNamesTheCharacterOfATitle",
                     ZORVANEL_PREPARE_EXE,
                     {"--title=" + kCafe, "photo.png", "cafe.8xp"},
                     {},
                     {"Error: Invalid character: '\xC3\xA9' in --title; printable ASCII from "
                      "space to ~\n"},
                     255,
                     "",
                     ""},
        // Each character typed reaches the checks whole, and is named whole.
        TerminalCase{"ConverterReadsWhatIsTyped",
                     ZORVANEL_EXE,
                     {"photo.bmp"},
                     {kCafe, kWrite, "Moon"},
                     {"Error: Invalid character: '\xC3\xA9'\n",
                      "Error: Invalid character: '" + kWrite + "'\n", "\"photo.8xp" + kCreated},
                     0,
                     "photo.8xp",
                     "Moon"},
        TerminalCase{"PreparerReadsWhatIsTyped",
                     ZORVANEL_PREPARE_EXE,
                     {"photo.png", "Photo.8XP"},
                     {kWrite, "Sea"},
                     {"Error: Invalid character: '" + kWrite + "'\n", "\"Photo.8xp" + kCreated},
                     0,
                     "Photo.8xp",
                     "Sea"},
        TerminalCase{"ConverterReadsACharacterOfTwoUnits",
                     ZORVANEL_EXE,
                     {"photo.bmp", "smile"},
                     {"a" + kSmile, ":-)"},
                     {"Error: Invalid character: '" + kSmile + "'\n", "\"smile.8xp" + kCreated},
                     0,
                     "smile.8xp",
                     ":-)",
                     true},
        TerminalCase{"PreviewWritesALongLineWhole",
                     ZORVANEL_PREVIEW_EXE,
                     {"mona.8xp", kDeep + "mona.bmp"},
                     {},
                     {"\"" + kDeep + "mona.bmp\" has been written\n"},
                     0,
                     "",
                     ""},
        // A line longer than the console hands over at once is still one
        // line: its first 32 characters are the name.
        TerminalCase{"ConverterTakesTheStartOfALongLine",
                     ZORVANEL_EXE,
                     {"photo.bmp", "long"},
                     {std::string(3000, 'i')},
                     {"\"long.8xp" + kCreated},
                     0,
                     "long.8xp",
                     std::string(32, 'i')}),
    [](const auto& info) { return std::string(info.param.what); });

} // namespace
} // namespace zorvanel
