// What a Windows console gives, made into UTF-8: the conversion that
// reading a console takes, on units as ReadConsoleW hands them over, in
// pieces that may cut a line end or a pair of surrogates in two. And the
// other way: the UTF-8 the program writes, made into the units that
// WriteConsoleW is given, in pieces of at most a chunk each.
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "platform/console_windows.hpp"

namespace zorvanel {
namespace {

// The bytes that the units read in the given pieces become.
std::string converted(const std::vector<std::wstring>& pieces, bool* ended = nullptr) {
    ConsoleInput input;
    std::string bytes;
    for (const std::wstring& piece : pieces) {
        take_console_units(input, piece.data(), piece.size());
        bytes.append(input.bytes + input.next, input.end - input.next);
    }
    if (ended != nullptr) {
        *ended = input.ended;
    }
    return bytes;
}

TEST(ConsoleInput, GivesUtf8WithLineEndsAsLF) {
    EXPECT_EQ(converted({L"Caf\u00E9\r\n"}), "Caf\xC3\xA9\n");
    EXPECT_EQ(converted({L"\u5199\r\n"}), "\xE5\x86\x99\n");
    EXPECT_EQ(converted({L"a\rb\r\n"}), "a\rb\n") << "a CR within the line stays";
}

TEST(ConsoleInput, JoinsWhatTwoReadsCut) {
    // 😀 is the pair D83D DE00.
    EXPECT_EQ(converted({L"a\xD83D", L"\xDE00\r\n"}), "a\xF0\x9F\x98\x80\n");
    EXPECT_EQ(converted({L"Moon\r", L"\n"}), "Moon\n");
    EXPECT_EQ(converted({L"Moon\r", L"x\r\n"}), "Moon\rx\n");
    EXPECT_EQ(converted({L"a\xDE00\r\n"}), "a\xEF\xBF\xBD\n") << "half a pair is U+FFFD";
}

TEST(ConsoleInput, CtrlZEndsTheInput) {
    bool ended = false;
    EXPECT_EQ(converted({L"Moon\x1A"
                         L"after\r\n"},
                        &ended),
              "Moon");
    EXPECT_TRUE(ended);
    EXPECT_EQ(converted({L"Moon\r\n"}, &ended), "Moon\n");
    EXPECT_FALSE(ended);
}

TEST(ConsoleInput, TakesAWholeChunkOfTheWidestCharacters) {
    const std::wstring chunk(kConsoleChunkUnits, L'\u9B54');
    const std::string bytes = converted({chunk, chunk});
    EXPECT_EQ(bytes.size(), 2 * 3 * kConsoleChunkUnits);
    EXPECT_EQ(bytes.substr(0, 3), "\xE9\xAD\x94");
}

// The units that writing `text` to a console gives it, piece by piece, as
// the program writes them; `pieces` gets the bytes each piece took.
std::wstring shown(const std::string& text, std::vector<std::size_t>* pieces = nullptr) {
    std::wstring units;
    for (std::size_t at = 0; at < text.size();) {
        wchar_t piece_units[kConsoleWriteUnits];
        std::size_t count = 0;
        const std::size_t piece =
            console_units_of(text.data() + at, text.size() - at, piece_units, count);
        if (piece == 0) {
            ADD_FAILURE() << "nothing converted at byte " << at;
            break;
        }
        if (pieces != nullptr) {
            pieces->push_back(piece);
        }
        units.append(piece_units, count);
        at += piece;
    }
    return units;
}

// UTF-8 and the units it is shown as.
struct Text {
    std::string bytes;
    std::wstring units;
};

TEST(ConsoleOutput, GivesUtf16WithLineEndsAsCrLf) {
    const Text cases[] = {
        {"Moon\n", L"Moon\r\n"},
        {"\n\nMoon", L"\r\n\r\nMoon"},
        {"Caf\xC3\xA9\n", L"Caf\u00E9\r\n"},
        {"\xE5\x86\x99\n", L"\u5199\r\n"},
        {"\xF0\x9F\x98\x80\n", L"\xD83D\xDE00\r\n"}, // 😀, a pair of surrogates
    };
    for (const auto& c : cases) {
        EXPECT_EQ(shown(c.bytes), c.units) << c.bytes;
    }
    // A chunk of nothing but line ends fills the units twice over.
    const std::string lines(kConsoleWriteBytes + 1, '\n');
    std::wstring expected;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        expected += L"\r\n";
    }
    std::vector<std::size_t> pieces;
    EXPECT_EQ(shown(lines, &pieces), expected);
    EXPECT_EQ(pieces, (std::vector<std::size_t>{kConsoleWriteBytes, 1}));
}

TEST(ConsoleOutput, KeepsACharacterWholeWhereAChunkEnds) {
    const Text characters[] = {
        {"\xC3\xA9", L"\u00E9"},
        {"\xE5\x86\x99", L"\u5199"},
        {"\xF0\x9F\x98\x80", L"\xD83D\xDE00"},
    };
    for (const auto& character : characters) {
        // Every place from wholly before the chunk's end to just after it.
        for (std::size_t before = kConsoleWriteBytes - 4; before <= kConsoleWriteBytes; ++before) {
            const std::string text = std::string(before, 'a') + character.bytes + "\n";
            std::vector<std::size_t> pieces;
            EXPECT_EQ(shown(text, &pieces), std::wstring(before, L'a') + character.units + L"\r\n")
                << character.bytes.size() << "-byte character after " << before << " bytes";
            for (const std::size_t piece : pieces) {
                EXPECT_LE(piece, kConsoleWriteBytes);
            }
        }
    }
    // Long text of the widest characters of the Basic Multilingual Plane.
    std::string text;
    for (int i = 0; i < 1000; ++i) {
        text += "\xE9\xAD\x94";
    }
    EXPECT_EQ(shown(text), std::wstring(1000, L'\u9B54'));
}

TEST(ConsoleOutput, ShowsAByteThatIsNoPartOfACharacterAsReplacement) {
    EXPECT_EQ(shown("a\x80"
                    "b\n"),
              L"a\uFFFD"
              L"b\r\n");
    EXPECT_EQ(shown("\xFF\n"), L"\uFFFD\r\n");
    EXPECT_EQ(shown("Caf\xC3"), L"Caf\uFFFD") << "a character that the text cuts short";
    EXPECT_EQ(shown(std::string(kConsoleWriteBytes - 1, 'a') + "\xC3"
                                                               "b"),
              std::wstring(kConsoleWriteBytes - 1, L'a') + L"\uFFFD"
                                                           L"b")
        << "a character cut short where a chunk ends";
    // More bytes that continue a character than any character has, across
    // the chunk's end: each shows, and the text after them too.
    EXPECT_EQ(shown(std::string(kConsoleWriteBytes - 2, 'a') + std::string(6, '\x80') + "b"),
              std::wstring(kConsoleWriteBytes - 2, L'a') + std::wstring(6, L'\uFFFD') + L"b");
}

} // namespace
} // namespace zorvanel
