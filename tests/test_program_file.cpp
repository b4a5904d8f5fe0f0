#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "calc_maker.hpp"
#include "calcfile/program_file.hpp"

namespace zorvanel {
namespace {

using test::display_of;
using test::variable_of;

std::vector<std::uint8_t> build(const char* variable, const std::string& display,
                                const PlaneImage& planes) {
    return test::program_file(variable, display, planes);
}

std::uint32_t le16_at(const std::vector<std::uint8_t>& f, std::size_t at) {
    return f[at] | f[at + 1] << 8;
}

TEST(ProgramFile, MatchesTheWorkedExampleByteForByte) {
    PlaneImage planes{};
    planes[0] = 0x54;
    planes[1] = 0x38;
    planes[2] = 0x0E;
    const std::vector<std::uint8_t> f = build("PIC", "Cat", planes);
    ASSERT_EQ(f.size(), 2396u);

    std::vector<std::uint8_t> expected = {0x2A, 0x2A, 0x54, 0x49, 0x38, 0x33,
                                          0x2A, 0x2A, 0x1A, 0x0A, 0x00};
    expected.resize(53, 0x00);
    for (const int b : {0x23, 0x09, 0x0B, 0x00, 0x14, 0x09, 0x06, 0x50, 0x49, 0x43, 0x00, 0x00,
                        0x00, 0x00, 0x00, 0x14, 0x09, 0x12, 0x09}) {
        expected.push_back(static_cast<std::uint8_t>(b));
    }
    for (const char c : std::string("Zorvanel 1.0")) {
        expected.push_back(static_cast<std::uint8_t>(c));
    }
    expected.push_back(0x00);
    for (const int b : {0x04, 0x43, 0x61, 0x74, 0x00, 0x54, 0x38, 0x0E}) {
        expected.push_back(static_cast<std::uint8_t>(b));
    }
    expected.resize(expected.size() + 2301, 0x00);
    expected.push_back(0xF8);
    expected.push_back(0x06);
    EXPECT_EQ(f, expected);
}

TEST(ProgramFile, LengthsFollowTheDisplayName) {
    PlaneImage planes{};
    for (std::size_t i = 0; i < planes.size(); ++i) {
        planes[i] = static_cast<std::uint8_t>(i * 13);
    }
    for (const std::size_t l : {0u, 1u, 31u, 32u}) {
        const std::vector<std::uint8_t> f = build("AB", std::string(l, 'i'), planes);
        ASSERT_EQ(f.size(), 2393 + l);
        EXPECT_EQ(le16_at(f, 53), 2336 + l);
        EXPECT_EQ(le16_at(f, 57), 2321 + l);
        EXPECT_EQ(le16_at(f, 68), 2321 + l);
        EXPECT_EQ(le16_at(f, 70), 2319 + l);
        EXPECT_EQ(f[85], l + 1);
        EXPECT_EQ(f[86 + l], 0x00);
        EXPECT_TRUE(std::equal(planes.begin(), planes.end(), f.begin() + 87 + l));
        // The checksum covers the data section alone: offsets 55 to 2390 + L.
        EXPECT_EQ(le16_at(f, 2391 + l), test::data_section_total(f) & 0xFFFF);
    }
}

TEST(ProgramFile, VariableNameIsPaddedWithZeros) {
    const PlaneImage planes{};
    const std::vector<std::uint8_t> pic = build("PIC", "", planes);
    EXPECT_EQ(std::vector<std::uint8_t>(pic.begin() + 60, pic.begin() + 68),
              (std::vector<std::uint8_t>{'P', 'I', 'C', 0, 0, 0, 0, 0}));
    const std::vector<std::uint8_t> full = build("ABCDEFGH", "", planes);
    EXPECT_EQ(std::string(full.begin() + 60, full.begin() + 68), "ABCDEFGH");
    EXPECT_EQ(full[68], 0x11) << "the name runs straight into the repeated data length";
    const std::vector<std::uint8_t> empty = build("", "", planes);
    EXPECT_EQ(std::vector<std::uint8_t>(empty.begin() + 60, empty.begin() + 68),
              std::vector<std::uint8_t>(8, 0));
}

TEST(ProgramFile, ChecksumDropsCarries) {
    // 2304 bytes of 0xFF alone add up to 587,520: far past 16 bits.
    PlaneImage planes{};
    planes.fill(0xFF);
    const std::vector<std::uint8_t> f = build("ZZZZZZZZ", std::string(32, '~'), planes);
    const std::uint64_t total = test::data_section_total(f);
    ASSERT_GT(total, 0xFFFFu);
    EXPECT_EQ(le16_at(f, f.size() - 2), total % 65536);
    EXPECT_EQ(data_section_sum(f.data(), 32), total % 65536) << "the sum the reader checks";

    ProgramFile file{};
    file.size = 0;
    std::uint16_t running = 0xFFF0;
    const std::uint8_t bytes[] = {0x10, 0x25};
    write_summed(bytes, 2, file, running);
    EXPECT_EQ(running, 0x0025);
    EXPECT_EQ(file.size, 2u);
    EXPECT_EQ(file.bytes[1], 0x25);
}

} // namespace
} // namespace zorvanel
