// What a Windows console gives, made into UTF-8: the conversion that
// reading a console takes, on units as ReadConsoleW hands them over, in
// pieces that may cut a line end or a pair of surrogates in two.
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

} // namespace
} // namespace zorvanel
