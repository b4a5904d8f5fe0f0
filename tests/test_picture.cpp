#include <gtest/gtest.h>
#include <vector>

#include "bitmap_maker.hpp"
#include "picture/bitmap.hpp"
#include "picture/levels.hpp"

namespace zorvanel {
namespace {

using test::BitmapShape;
using test::make_bitmap;

bool read_bytes(const std::vector<std::uint8_t>& bytes, LevelImage& image) {
    return parse_bitmap(bytes.data(), bytes.size(), image);
}

LevelImage numbered_keys() {
    LevelImage keys{};
    for (std::size_t i = 0; i < keys.size(); ++i) {
        keys[i] = static_cast<std::uint8_t>(i * 31 + i / 96);
    }
    return keys;
}

TEST(ReadBitmap, TakesGreenKeysWithTheBottomStoredRowLast) {
    const LevelImage keys = numbered_keys();
    const std::vector<std::uint8_t> file = make_bitmap(keys);
    LevelImage image{};
    ASSERT_TRUE(read_bytes(file, image));
    EXPECT_EQ(image, keys);
    // The first stored row is the bottom of the picture.
    EXPECT_EQ(image[63 * 96 + 0], file[54 + 1]);
    EXPECT_EQ(image[0 * 96 + 95], file[54 + 63 * 288 + 95 * 3 + 1]);
}

// Longer information headers, as image tools write them, put the pixels at
// the offset stored in the file header.
class ReadBitmapHeaders : public ::testing::TestWithParam<BitmapShape> {};

TEST_P(ReadBitmapHeaders, ReadsPixelsFromTheStoredOffset) {
    const LevelImage keys = numbered_keys();
    LevelImage image{};
    ASSERT_TRUE(read_bytes(make_bitmap(keys, GetParam()), image));
    EXPECT_EQ(image, keys);
}

INSTANTIATE_TEST_SUITE_P(Shapes, ReadBitmapHeaders,
                         ::testing::Values(BitmapShape{40, 54}, BitmapShape{108, 122},
                                           BitmapShape{124, 138}, BitmapShape{40, 1078},
                                           BitmapShape{40, 54, 96, 64, 24, 0, 4096}));

class ReadBitmapRefuses : public ::testing::TestWithParam<BitmapShape> {};

TEST_P(ReadBitmapRefuses, ShapeItCannotHold) {
    LevelImage image{};
    EXPECT_FALSE(read_bytes(make_bitmap(numbered_keys(), GetParam()), image));
}

INSTANTIATE_TEST_SUITE_P(Shapes, ReadBitmapRefuses,
                         ::testing::Values(BitmapShape{40, 54, 96, -64},    // top-down rows
                                           BitmapShape{40, 54, 95, 64},     // narrower
                                           BitmapShape{40, 54, 96, 65},     // taller
                                           BitmapShape{40, 54, 96, 64, 8},  // colour table
                                           BitmapShape{40, 54, 96, 64, 32}, // four bytes a pixel
                                           BitmapShape{40, 54, 96, 64, 24, 1},
                                           BitmapShape{40, 54, 96, 64, 24, 3}, // bit fields
                                           BitmapShape{12, 54},                // old core header
                                           BitmapShape{0, 54},                 // no header size
                                           BitmapShape{108, 54}, // pixels inside the header
                                           BitmapShape{40, 53},  // pixels inside the header
                                           BitmapShape{0xFFFFFFFF,
                                                       0xFFFFFFFF},       // absurd header size
                                           BitmapShape{40, 0x7FFFFFFF})); // pixels beyond the end

TEST(ReadBitmap, EveryShorterFileIsRefused) {
    for (const BitmapShape& shape : {BitmapShape{40, 54}, BitmapShape{108, 122}}) {
        const std::vector<std::uint8_t> whole = make_bitmap(numbered_keys(), shape);
        LevelImage image{};
        ASSERT_TRUE(read_bytes(whole, image));
        for (std::size_t size = 0; size < whole.size(); ++size) {
            const std::vector<std::uint8_t> cut(whole.begin(), whole.begin() + size);
            ASSERT_FALSE(read_bytes(cut, image)) << "file cut to " << size << " bytes";
        }
    }
}

TEST(ReadBitmap, KeysAreGreenAlone) {
    LevelImage keys{};
    keys.fill(100);
    std::vector<std::uint8_t> file = make_bitmap(keys);
    file[54] = 0; // blue and red of one pixel differ from all the others
    file[56] = 255;
    LevelImage image{};
    ASSERT_TRUE(read_bytes(file, image));
    EXPECT_EQ(image, keys);
}

TEST(RankLevels, OrdersKeysFromHighestToLowest) {
    const std::array<std::uint8_t, 7> scrambled = {90, 10, 250, 130, 50, 210, 170};
    const LevelImage image = test::keys_for(test::random_levels(3), scrambled);
    LevelPalette palette{};
    ASSERT_TRUE(rank_levels(image, palette));
    EXPECT_EQ(palette, (LevelPalette{250, 210, 170, 130, 90, 50, 10}));

    const std::array<std::uint8_t, 7> extremes = {0, 255, 128, 127, 1, 254, 200};
    ASSERT_TRUE(rank_levels(test::keys_for(test::random_levels(4), extremes), palette));
    EXPECT_EQ(palette, (LevelPalette{255, 254, 200, 128, 127, 1, 0})) << "compared unsigned";
}

TEST(RankLevels, RefusesAnyOtherNumberOfKeys) {
    LevelPalette palette{};
    LevelImage image{};
    image.fill(7);
    EXPECT_FALSE(rank_levels(image, palette)) << "one colour";
    for (int i = 0; i < 5; ++i) {
        image[i * 1000] = static_cast<std::uint8_t>(i);
    }
    EXPECT_FALSE(rank_levels(image, palette)) << "six colours";
    image[6000] = 5;
    EXPECT_TRUE(rank_levels(image, palette)) << "seven colours";
    image[kPixelCount - 1] = 99;
    EXPECT_FALSE(rank_levels(image, palette)) << "eight colours, the last in the last pixel";
    for (std::size_t i = 0; i < kPixelCount; ++i) {
        image[i] = static_cast<std::uint8_t>(i);
    }
    EXPECT_FALSE(rank_levels(image, palette)) << "256 colours";
}

// Ranking stops at the eighth key: nothing is written past the palette,
// which here has bytes of its own behind it to show it.
TEST(RankLevels, StopsAtTheEighthKey) {
    struct {
        LevelPalette palette;
        std::array<std::uint8_t, 256> behind;
    } guarded{};
    static_assert(sizeof guarded == kLevelCount + 256, "the bytes follow the palette");
    guarded.behind.fill(0xA5);
    LevelImage image{};
    for (std::size_t i = 0; i < kPixelCount; ++i) {
        image[i] = static_cast<std::uint8_t>(i);
    }
    EXPECT_FALSE(rank_levels(image, guarded.palette));
    for (const std::uint8_t b : guarded.behind) {
        ASSERT_EQ(b, 0xA5) << "a key written past the seven";
    }
}

// The plane bytes of one strip row whose eight pixels have the given levels.
std::array<std::uint8_t, 3> strip_row_bytes(const std::array<std::uint8_t, 8>& row_levels) {
    std::array<std::uint8_t, kPixelCount> levels{};
    for (std::size_t x = 0; x < 8; ++x) {
        levels[x] = row_levels[x];
    }
    for (std::uint8_t level = 0; level < 7; ++level) {
        levels[kPixelCount - 1 - level] = level; // keep all seven keys present
    }
    const LevelPalette palette = test::kEvenGreys;
    PlaneImage planes{};
    planes.fill(0xA5); // nothing of the old contents may survive
    pack_planes(test::keys_for(levels), palette, planes);
    return {planes[0], planes[1], planes[2]};
}

TEST(PackPlanes, EncodesStripRowsByTheLevelCode) {
    using Row = std::array<std::uint8_t, 8>;
    using Bytes = std::array<std::uint8_t, 3>;
    EXPECT_EQ(strip_row_bytes(Row{0, 1, 2, 3, 4, 5, 6, 0}), (Bytes{0x54, 0x38, 0x0E}));
    EXPECT_EQ(strip_row_bytes(Row{6, 6, 6, 6, 6, 6, 6, 6}), (Bytes{0x00, 0x00, 0xFF}));
    EXPECT_EQ(strip_row_bytes(Row{0, 0, 0, 0, 0, 0, 0, 0}), (Bytes{0x00, 0x00, 0x00}));
    EXPECT_EQ(strip_row_bytes(Row{3, 3, 3, 3, 5, 5, 4, 4}), (Bytes{0xFC, 0xF3, 0x0F}));
}

TEST(PackPlanes, EachPixelOwnsOneBitOfItsTriple) {
    struct Case {
        int x, y;
        std::size_t first_byte;
        int bit;
    };
    const Case cases[] = {{0, 0, 0, 7},     {7, 0, 0, 0},    {0, 1, 3, 7},     {8, 0, 192, 7},
                          {95, 0, 2112, 0}, {0, 63, 189, 7}, {95, 63, 2301, 0}};
    const LevelPalette palette = test::kEvenGreys;
    for (const Case& c : cases) {
        // The pixel under test is level 6 (plane 2 only) among level 0; the
        // other levels stand in a strip row far away.
        std::array<std::uint8_t, kPixelCount> levels{};
        levels[c.y * 96 + c.x] = 6;
        const int far = (c.y < 32 ? 60 : 3) * 96 + (c.x < 48 ? 80 : 10);
        for (std::uint8_t level = 1; level < 6; ++level) {
            levels[far + level] = level;
        }
        PlaneImage planes{};
        pack_planes(test::keys_for(levels), palette, planes);
        const std::array<std::uint8_t, 3> triple = {planes[c.first_byte], planes[c.first_byte + 1],
                                                    planes[c.first_byte + 2]};
        EXPECT_EQ(triple, (std::array<std::uint8_t, 3>{0, 0, std::uint8_t(1u << c.bit)}))
            << "pixel " << c.x << "," << c.y;
    }
}

TEST(PackPlanes, DecodingThePlanesGivesBackEveryLevel) {
    for (unsigned seed = 10; seed < 20; ++seed) {
        const auto levels = test::random_levels(seed);
        PlaneImage planes{};
        pack_planes(test::keys_for(levels), test::kEvenGreys, planes);
        EXPECT_EQ(test::wrong_pixel(planes, levels), "") << "seed " << seed;
    }
}

} // namespace
} // namespace zorvanel
