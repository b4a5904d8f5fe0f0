#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "bitmap_maker.hpp"
#include "calc_maker.hpp"
#include "calcfile/program_file.hpp"
#include "calcfile/program_reader.hpp"
#include "picture/bitmap.hpp"
#include "picture/levels.hpp"

namespace zorvanel {
namespace {

std::vector<std::uint8_t> file_for(const char* variable, const std::string& display,
                                   unsigned seed = 1) {
    return test::program_file_for(seed, variable, display);
}

ProgramFault parse(const std::vector<std::uint8_t>& bytes) {
    ProgramContents contents{};
    return parse_program_file(bytes.data(), bytes.size(), contents);
}

TEST(ParseProgramFile, GivesBackWhatWasWritten) {
    for (const auto& [variable, display] :
         {std::pair{"PIC", std::string("Cat")}, std::pair{"ABCDEFGH", std::string()},
          std::pair{"Z", std::string(32, '~')}}) {
        const std::vector<std::uint8_t> f = file_for(variable, display, 5);
        ProgramContents contents{};
        ASSERT_EQ(parse_program_file(f.data(), f.size(), contents), ProgramFault::kNone);
        EXPECT_STREQ(contents.variable.letters.data(), variable);
        EXPECT_EQ(std::string(contents.display.chars.data(), contents.display.length), display);
        EXPECT_EQ(contents.display.chars[contents.display.length], '\0');
        EXPECT_TRUE(std::equal(contents.planes.begin(), contents.planes.end(),
                               f.begin() + 87 + static_cast<std::ptrdiff_t>(display.size())));
    }
}

struct Corruption {
    const char* what;
    std::size_t at; // offset in a file with the display name "Cat"
    std::uint8_t value;
    bool keep_checksum; // leave the checksum as it was
    ProgramFault fault;
};

void PrintTo(const Corruption& c, std::ostream* os) {
    *os << c.what;
}

class ParseProgramFileRefuses : public ::testing::TestWithParam<Corruption> {};

TEST_P(ParseProgramFileRefuses, EachFieldThatIsWrong) {
    const Corruption& c = GetParam();
    std::vector<std::uint8_t> f = file_for("PIC", "Cat");
    f[c.at] = c.value;
    if (!c.keep_checksum) {
        test::fix_checksum(f);
    }
    EXPECT_EQ(parse(f), c.fault) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Fields, ParseProgramFileRefuses,
    ::testing::Values(Corruption{"Signature", 0, '#', true, ProgramFault::kSignature},
                      Corruption{"FlashModelSignature", 6, 'F', true, ProgramFault::kFlashModel},
                      Corruption{"SignatureTail", 9, 0x0D, true, ProgramFault::kSignature},
                      Corruption{"DisplayFieldZero", 85, 0, false, ProgramFault::kDisplayName},
                      Corruption{"DisplayFieldTooBig", 85, 34, false, ProgramFault::kDisplayName},
                      Corruption{"DisplayFieldShort", 85, 3, false, ProgramFault::kSize},
                      Corruption{"DataSectionLength", 53, 0x24, true, ProgramFault::kLengths},
                      Corruption{"HeaderLength", 55, 0x0D, false, ProgramFault::kLengths},
                      Corruption{"VariableDataLength", 57, 0x15, false, ProgramFault::kLengths},
                      Corruption{"RepeatedDataLength", 68, 0x13, false, ProgramFault::kLengths},
                      Corruption{"BodyLength", 71, 0x08, false, ProgramFault::kLengths},
                      Corruption{"Type", 59, 0x05, false, ProgramFault::kType},
                      Corruption{"LowerCaseName", 60, 'p', false, ProgramFault::kVariableName},
                      Corruption{"EmptyName", 60, 0, false, ProgramFault::kVariableName},
                      Corruption{"GapInName", 64, 'X', false, ProgramFault::kVariableName},
                      Corruption{"FormatTag", 80, '2', false, ProgramFault::kFormatTag},
                      Corruption{"TagNotEnded", 84, ' ', false, ProgramFault::kFormatTag},
                      Corruption{"DisplayCharacter", 87, '\t', false, ProgramFault::kDisplayName},
                      Corruption{"DisplayNotEnded", 89, 'x', false, ProgramFault::kDisplayName},
                      Corruption{"Checksum", 2394, 0x00, true, ProgramFault::kChecksum},
                      Corruption{"PlaneByte", 100, 0x5A, true, ProgramFault::kChecksum}),
    [](const ::testing::TestParamInfo<Corruption>& info) { return info.param.what; });

TEST(ParseProgramFile, EveryOtherLengthIsRefused) {
    const std::vector<std::uint8_t> whole = file_for("PIC", "Cat");
    for (std::size_t size = 0; size < whole.size(); ++size) {
        const std::vector<std::uint8_t> cut(whole.begin(),
                                            whole.begin() + static_cast<std::ptrdiff_t>(size));
        ASSERT_NE(parse(cut), ProgramFault::kNone) << "cut to " << size;
    }
    std::vector<std::uint8_t> longer = whole;
    longer.push_back(0);
    EXPECT_EQ(parse(longer), ProgramFault::kSize);
}

TEST(UnpackPlanes, IsTheInverseOfPacking) {
    const LevelPalette greys = {255, 213, 170, 128, 85, 43, 0};
    for (unsigned seed = 30; seed < 34; ++seed) {
        const LevelImage image = test::keys_for(test::random_levels(seed), greys);
        PlaneImage planes{};
        pack_planes(image, greys, planes);
        LevelImage back{};
        ASSERT_TRUE(unpack_planes(planes, greys, back));
        EXPECT_EQ(back, image);
    }
}

TEST(UnpackPlanes, RefusesThePatternNoLevelHas) {
    PlaneImage planes{};
    planes[2301] = planes[2302] = planes[2303] = 0x01; // pixel (95, 63): all three planes
    LevelImage image{};
    EXPECT_FALSE(unpack_planes(planes, test::kEvenGreys, image));
}

TEST(BuildBitmap, WritesTheShapeTheReaderAccepts) {
    const LevelImage image = test::keys_for(test::random_levels(40));
    BitmapFile file{};
    build_bitmap(image, file);
    const auto u32 = [&](std::size_t at) {
        return file[at] | file[at + 1] << 8 | file[at + 2] << 16 | file[at + 3] << 24;
    };
    EXPECT_EQ(file[0], 'B');
    EXPECT_EQ(file[1], 'M');
    EXPECT_EQ(u32(2), 18486);
    EXPECT_EQ(u32(10), 54);
    EXPECT_EQ(u32(14), 40);
    EXPECT_EQ(file[26], 1) << "one colour plane";
    EXPECT_EQ(u32(34), 18432);
    // The bottom row is stored first; every pixel is grey.
    EXPECT_EQ(file[54], image[63 * 96]);
    for (std::size_t i = 54; i < file.size(); i += 3) {
        ASSERT_TRUE(file[i] == file[i + 1] && file[i + 1] == file[i + 2]) << "offset " << i;
    }
    LevelImage back{};
    EXPECT_TRUE(parse_bitmap(file.data(), file.size(), back));
    EXPECT_EQ(back, image);
}

} // namespace
} // namespace zorvanel
