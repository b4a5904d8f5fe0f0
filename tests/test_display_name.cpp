#include <gtest/gtest.h>
#include <string>

#include "calc_maker.hpp"
#include "calcfile/display_name.hpp"
#include "memory_dialogue.hpp"

namespace zorvanel {
namespace {

using test::kPrompt;

TEST(GlyphWidth, FollowsTheViewerFont) {
    const struct {
        int width;
        const char* chars;
    } table[] = {{1, " "},
                 {2, "!'.:i|"},
                 {3, "(),;]`flst"},
                 {5, "&z~"},
                 {6, "#$*@mw"},
                 {4, "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdeghjknopqruvxy\"%+-/<=>?[\\^_{}"}};
    int listed = 0;
    for (const auto& row : table) {
        for (const char* c = row.chars; *c != '\0'; ++c, ++listed) {
            EXPECT_EQ(glyph_width(*c), row.width) << "'" << *c << "'";
        }
    }
    EXPECT_EQ(listed, 0x7F - 0x20) << "every printable character is in the table once";
    for (const char c : {'\t', '\r', '\x7F', '\x80', '\xFF', '\0'}) {
        EXPECT_EQ(glyph_width(c), 0);
    }
}

struct CheckCase {
    std::string name;
    bool accepted;
    std::string error; // the line written when refused
};

class CheckDisplayName : public ::testing::TestWithParam<CheckCase> {};

TEST_P(CheckDisplayName, AcceptsWhatFitsAndSaysWhyNot) {
    const CheckCase& c = GetParam();
    test::MemoryConsole console;
    EXPECT_EQ(check_display_name(test::display_of(c.name), test::dialogue_over(console)),
              c.accepted);
    EXPECT_EQ(console.err, c.error);
    EXPECT_EQ(console.out, "");
}

const std::string kTooLong = "Error: Name too long\n";

INSTANTIATE_TEST_SUITE_P(
    Table, CheckDisplayName,
    ::testing::Values(
        CheckCase{"", true, ""}, CheckCase{std::string(23, 'a'), true, ""},
        CheckCase{std::string(24, 'a'), false, kTooLong}, CheckCase{std::string(15, 'm'), true, ""},
        CheckCase{std::string(16, 'm'), false, kTooLong}, CheckCase{std::string(32, 'i'), true, ""},
        CheckCase{std::string(32, ' '), true, ""}, CheckCase{"Mona Lisa", true, ""},
        CheckCase{"MMMMMMMMMMMMMMMMMMMMMMM", true, ""}, // 92
        CheckCase{"MMMMMMMMMMMMMMMMMMMMMMM!", false, kTooLong},
        CheckCase{"a\tb", false, "Error: Invalid character: '\t'\n"},
        CheckCase{"Cat\r", false, "Error: Invalid character: '\r'\n"},
        CheckCase{"\x7F", false, "Error: Invalid character: '\x7F'\n"},
        CheckCase{"caf\xC3\xA9", false, "Error: Invalid character: '\xC3'\n"},
        CheckCase{std::string("a\0b", 3), false,
                  std::string("Error: Invalid character: '\0'\n", 30)},
        // Far too wide and invalid: only the character is reported.
        CheckCase{std::string(31, 'w') + "\x01", false, "Error: Invalid character: '\x01'\n"}));

struct Talk {
    DisplayName name;
    std::string out;
    std::string err;
    std::string unread; // what is left of the input afterwards
};

Talk talk(const std::string& input) {
    test::MemoryConsole console;
    console.input = input;
    Talk d{};
    prompt_display_name(test::dialogue_over(console), d.name);
    d.unread = input.substr(console.read);
    d.out = console.out;
    d.err = console.err;
    return d;
}

std::string text_of(const DisplayName& name) {
    return std::string(name.chars.data(), name.length);
}

TEST(PromptDisplayName, AcceptsTheFirstLineThatPasses) {
    const Talk d = talk("Cat\nDog\n");
    EXPECT_EQ(text_of(d.name), "Cat");
    EXPECT_EQ(d.name.chars[d.name.length], '\0');
    EXPECT_EQ(d.out, kPrompt) << "one prompt, no newline";
    EXPECT_EQ(d.err, "");
    EXPECT_EQ(d.unread, "Dog\n") << "lines typed ahead are kept";
}

TEST(PromptDisplayName, AsksAgainAfterEachRefusal) {
    const Talk d = talk(std::string(16, 'm') + "\nTab\there\nMona Lisa\n");
    EXPECT_EQ(text_of(d.name), "Mona Lisa");
    EXPECT_EQ(d.out, kPrompt + kPrompt + kPrompt);
    EXPECT_EQ(d.err, "Error: Name too long\nError: Invalid character: '\t'\n");
}

TEST(PromptDisplayName, KeepsTheFirst32CharactersAndDropsTheRestOfTheLine) {
    const Talk d = talk(std::string(40, 'i') + "\nnext\n");
    EXPECT_EQ(text_of(d.name), std::string(32, 'i'));
    EXPECT_EQ(d.unread, "next\n");
    // What is cut off is never looked at.
    EXPECT_EQ(text_of(talk(std::string(32, 'i') + "\t\n").name), std::string(32, 'i'))
        << "the 33rd character is dropped unseen";
}

TEST(PromptDisplayName, EndOfInputGivesTheEmptyName) {
    for (const std::string& input :
         {std::string(), std::string("\n"), std::string(24, 'a'), std::string(24, 'a') + "\n"}) {
        const Talk d = talk(input);
        EXPECT_EQ(d.name.length, 0u) << "input \"" << input << '"';
        EXPECT_EQ(d.name.chars[0], '\0');
    }
    EXPECT_EQ(text_of(talk("Cat").name), "Cat") << "a last line without its newline";
}

TEST(PromptDisplayName, FailsWhenTheInputCannotBeRead) {
    for (const std::string& input : {std::string(), std::string("Ca"), std::string("\t\nCa")}) {
        test::MemoryConsole console;
        console.input = input;
        console.fails = true;
        DisplayName name{};
        EXPECT_FALSE(prompt_display_name(test::dialogue_over(console), name))
            << "input \"" << input << '"';
    }
}

} // namespace
} // namespace zorvanel
