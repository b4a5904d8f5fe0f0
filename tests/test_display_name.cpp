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

// The case by its name, each byte beyond printable ASCII as \xNN, so that
// each test's name says what it checks.
void PrintTo(const CheckCase& c, std::ostream* os) {
    *os << '"';
    for (const char ch : c.name) {
        const auto byte = static_cast<unsigned char>(ch);
        if (byte >= 0x20 && byte < 0x7F) {
            *os << ch;
        } else {
            constexpr char kHex[] = "0123456789ABCDEF";
            *os << "\\x" << kHex[byte >> 4] << kHex[byte & 0xF];
        }
    }
    *os << '"';
}

class CheckDisplayName : public ::testing::TestWithParam<CheckCase> {};

TEST_P(CheckDisplayName, AcceptsWhatFitsAndSaysWhyNot) {
    const CheckCase& c = GetParam();
    test::MemoryConsole console;
    EXPECT_EQ(check_display_name(c.name.data(), c.name.size(), test::dialogue_over(console)),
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
        CheckCase{"MMMMMMMMMMMMMMMMMMMMMMM", true, ""},         // 92
        CheckCase{"MMMMMMMMMMMMMMMMMMMMMMM ", false, kTooLong}, // 93
        CheckCase{"MMMMMMMMMMMMMMMMMMMMMMM!", false, kTooLong},
        CheckCase{"a\tb", false, "Error: Invalid character: '\t'\n"},
        CheckCase{"Cat\r", false, "Error: Invalid character: '\r'\n"},
        CheckCase{"\x7F", false, "Error: Invalid character: '\x7F'\n"},
        // A character beyond ASCII is named whole when its bytes are UTF-8,
        // and byte by byte, as \xNN, where they are not.
        CheckCase{"caf\xC3\xA9", false, "Error: Invalid character: '\xC3\xA9'\n"},
        CheckCase{"\xE5\x86\x99", false, "Error: Invalid character: '\xE5\x86\x99'\n"},
        CheckCase{"a\xF0\x9F\x98\x80", false, "Error: Invalid character: '\xF0\x9F\x98\x80'\n"},
        CheckCase{"caf\x82", false, "Error: Invalid character: '\\x82'\n"},
        CheckCase{"caf\xC3", false, "Error: Invalid character: '\\xC3'\n"},
        CheckCase{"\xC3"
                  "a",
                  false, "Error: Invalid character: '\\xC3'\n"},
        CheckCase{"\xE5\x86", false, "Error: Invalid character: '\\xE5'\n"},
        CheckCase{"\xC0\x80", false, "Error: Invalid character: '\\xC0'\n"},     // overlong
        CheckCase{"\xED\xA0\x80", false, "Error: Invalid character: '\\xED'\n"}, // a surrogate
        // Overlong three-byte forms (below E0 A0 80) and lead bytes past F4.
        CheckCase{"\xE0\x80\x80", false, "Error: Invalid character: '\\xE0'\n"},
        CheckCase{"\xE0\x9F\xBF", false, "Error: Invalid character: '\\xE0'\n"},
        CheckCase{"\xE0\xA0\x80", false, "Error: Invalid character: '\xE0\xA0\x80'\n"},
        CheckCase{"\xF0\x8F\xBF\xBF", false, "Error: Invalid character: '\\xF0'\n"},
        CheckCase{"\xF5\x80\x80\x80", false, "Error: Invalid character: '\\xF5'\n"},
        CheckCase{"\xF6\x80\x80\x80", false, "Error: Invalid character: '\\xF6'\n"},
        CheckCase{"\xF7\xBF\xBF\xBF", false, "Error: Invalid character: '\\xF7'\n"},
        CheckCase{"\xF4\x90\x80\x80", false,
                  "Error: Invalid character: '\\xF4'\n"}, // past U+10FFFF
        CheckCase{"\xFF", false, "Error: Invalid character: '\\xFF'\n"},
        CheckCase{std::string(33, 'i'), false, kTooLong},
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
    EXPECT_EQ(text_of(talk(std::string(32, 'i') + "\xC3\xA9\n").name), std::string(32, 'i'));
}

TEST(PromptDisplayName, NamesACharacterCutByThe32ndByteWhole) {
    Talk d = talk(std::string(31, 'a') + "\xC3\xA9\nok\n");
    EXPECT_EQ(d.err, "Error: Invalid character: '\xC3\xA9'\n");
    EXPECT_EQ(text_of(d.name), "ok");
    d = talk(std::string(30, 'a') + "\xE5\x86\x99" + std::string(10, 'b') + "\n");
    EXPECT_EQ(d.err, "Error: Invalid character: '\xE5\x86\x99'\n");
    d = talk(std::string(29, 'a') + "\xF0\x9F\x98\x80\n");
    EXPECT_EQ(d.err, "Error: Invalid character: '\xF0\x9F\x98\x80'\n");
    EXPECT_EQ(d.name.length, 0u) << "the end of input after the refusal";
    d = talk(std::string(31, 'a') + "\xC3" + "b\n");
    EXPECT_EQ(d.err, "Error: Invalid character: '\\xC3'\n") << "no character: the byte alone";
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
