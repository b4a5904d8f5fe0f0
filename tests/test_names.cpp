#include <gtest/gtest.h>
#include <string>

#include "picture/shades.hpp"
#include "text/arguments.hpp"

namespace zorvanel {
namespace {

struct NameCase {
    const char* source;
    const char* file_name; // nullptr: the derivation fails
    const char* variable;
};

void PrintTo(const NameCase& c, std::ostream* os) {
    *os << '"' << c.source << "\" gives " << (c.file_name != nullptr ? c.file_name : "no name");
}

class DeriveNames : public ::testing::TestWithParam<NameCase> {};

TEST_P(DeriveNames, MakesBothNamesFromTheSameLetters) {
    const NameCase& c = GetParam();
    OutputFileName file_name{};
    VariableName variable{};
    const bool ok = derive_names(c.source, file_name, variable);
    if (c.file_name == nullptr) {
        EXPECT_FALSE(ok) << '"' << c.source << '"';
        return;
    }
    ASSERT_TRUE(ok) << '"' << c.source << '"';
    EXPECT_STREQ(file_name.data(), c.file_name);
    EXPECT_STREQ(variable.letters.data(), c.variable);
    EXPECT_EQ(variable.length, std::string(c.variable).size());
}

INSTANTIATE_TEST_SUITE_P(
    Table, DeriveNames,
    ::testing::Values(
        NameCase{"picture.bmp", "picture.8xp", "PICTURE"},
        NameCase{"landscape.bmp", "landscap.8xp", "LANDSCAP"},
        NameCase{"My.Pic.bmp", "My.8xp", "MY"}, NameCase{"sunset", "sunset.8xp", "SUNSET"},
        NameCase{"abcdefghij.8xp", "abcdefgh.8xp", "ABCDEFGH"}, NameCase{"ab.cd", "ab.8xp", "AB"},
        NameCase{"abcdefgh1.bmp", "abcdefgh.8xp", "ABCDEFGH"}, NameCase{"x", "x.8xp", "X"},
        NameCase{"Zz.", "Zz.8xp", "ZZ"}, NameCase{"pic2.bmp", nullptr, nullptr},
        NameCase{"my pic.bmp", nullptr, nullptr}, NameCase{".hidden.bmp", nullptr, nullptr},
        NameCase{"..ab", nullptr, nullptr}, NameCase{"C:\\pics\\a.bmp", nullptr, nullptr},
        NameCase{"pics/photo.bmp", nullptr, nullptr}, NameCase{"out/photo.8xp", nullptr, nullptr},
        NameCase{"a_b", nullptr, nullptr}, NameCase{"a-b", nullptr, nullptr},
        NameCase{"caf\xC3\xA9", nullptr, nullptr},
        // No nameless variables: nothing left before the dot.
        NameCase{"", nullptr, nullptr}, NameCase{".", nullptr, nullptr},
        NameCase{"........x", nullptr, nullptr},
        // A folder's name never names the file, wherever the separator is.
        NameCase{"Pictures/sunset.bmp", nullptr, nullptr},
        NameCase{"landscapes/beach.bmp", nullptr, nullptr},
        NameCase{"abcdefgh/x.bmp", nullptr, nullptr}, NameCase{"sunset.d/x", nullptr, nullptr}));

TEST(IsBitmapArgument, FirstDotBmpMustEndTheArgument) {
    EXPECT_TRUE(is_bitmap_argument("photo.bmp"));
    EXPECT_TRUE(is_bitmap_argument("pics/photo.bmp"));
    EXPECT_TRUE(is_bitmap_argument(".bmp"));
    EXPECT_FALSE(is_bitmap_argument("photo.BMP")) << "the comparison is case-sensitive";
    EXPECT_FALSE(is_bitmap_argument("photo.bmpx"));
    EXPECT_FALSE(is_bitmap_argument("photo.bmp.bmp")) << "an earlier .bmp wins";
    EXPECT_FALSE(is_bitmap_argument("photo"));
    EXPECT_FALSE(is_bitmap_argument(""));
}

TEST(ReadGamma, TakesSrgbOrANumberWithinTheBounds) {
    const std::pair<const char*, float> good[] = {
        {"srgb", kSrgbSteps}, {"1", 1.0f},  {"2.2", 2.2f}, {"0.25", 0.25f}, {"4", 4.0f},
        {"4.0", 4.0f},        {".5", 0.5f}, {"3.", 3.0f},  {"01.50", 1.5f}, {"1.2345", 1.2345f}};
    for (const auto& [text, value] : good) {
        float gamma = -1;
        EXPECT_TRUE(read_gamma(text, gamma)) << text;
        EXPECT_FLOAT_EQ(gamma, value) << text;
    }
    for (const char* text : {"", "SRGB", "0.24", "4.01", "0", "-1", "+2", "1e1", "2,2", "1.2.3",
                             ".", "2 ", "inf", "nan", "123456789", "0.000000001"}) {
        float gamma = -1;
        EXPECT_FALSE(read_gamma(text, gamma)) << '"' << text << '"';
        EXPECT_EQ(gamma, -1) << text;
    }
}

// Digits past those the value is read to: a number just outside a bound
// stays outside it however many digits say so, and no string, however
// long, is taken for a number it is not.
TEST(ReadGamma, RefusesLongNumbersOutsideTheBounds) {
    const std::string cases[] = {
        "4.0000000000000000001",     // over 4 by less than a float's step
        "4.00000001",                // over 4 in the ninth digit
        "0.24999999999999999999",    // under 0.25 by less than a double's step
        "0.249999999",               // under 0.25 in the ninth digit
        "1" + std::string(400, '0'), // past what a double holds
        std::string(400, '9'),       //
        "4." + std::string(10000, '0') + "1",
        "0." + std::string(10000, '0') + "3",
    };
    for (const std::string& text : cases) {
        float gamma = -1;
        EXPECT_FALSE(read_gamma(text.c_str(), gamma)) << '"' << text.substr(0, 40) << '"';
        EXPECT_EQ(gamma, -1) << text.substr(0, 40);
    }
}

} // namespace
} // namespace zorvanel
