#include "picture/levels.hpp"

#include <cstddef>

namespace zorvanel {
namespace {

constexpr int kKeyCount = 256;

// The bits a level sets: bit 0 for plane 0, bit 1 for plane 1, bit 2 for plane 2.
//                                        level:  0      1      2      3      4      5      6
constexpr std::array<std::uint8_t, kLevelCount> kLevelCode = {0b000, 0b001, 0b010, 0b011,
                                                              0b110, 0b101, 0b100};

constexpr int kCodeCount = 1 << kPlaneCount;
constexpr int kNoLevel = -1;

// The level of each bit pattern: the level code read backwards, and kNoLevel
// for the one pattern that no level has.
constexpr std::array<int, kCodeCount> levels_of_codes() {
    std::array<int, kCodeCount> level_of{};
    for (int& level : level_of) {
        level = kNoLevel;
    }
    for (int level = 0; level < kLevelCount; ++level) {
        level_of[kLevelCode[level]] = level;
    }
    return level_of;
}
constexpr std::array<int, kCodeCount> kLevelOfCode = levels_of_codes();
static_assert(kLevelOfCode[0b111] == kNoLevel, "one pattern is left for no level");

} // namespace

bool rank_levels(const LevelImage& image, LevelPalette& palette) {
    // Marking every key, then counting, gives the same answer as stopping at
    // an eighth key, at a fraction of the cost of a test for each pixel.
    std::array<std::uint8_t, kKeyCount> seen{};
#if defined(__GNUC__) // GCC and clang; MSVC would warn of an unknown pragma
#pragma GCC unroll 16
#endif
    for (const std::uint8_t key : image) {
        seen[key] = 1;
    }
    int level = 0;
    for (int key = kKeyCount - 1; key >= 0; --key) {
        if (seen[key] != 0) {
            if (level == kLevelCount) {
                return false;
            }
            palette[level++] = static_cast<std::uint8_t>(key);
        }
    }
    return level == kLevelCount;
}

void pack_planes(const LevelImage& image, const LevelPalette& palette, PlaneImage& planes) {
    // For each key, its pixel's bit in each plane, one plane a byte lane:
    // plane 0 in bits 0-7, plane 1 in bits 8-15, plane 2 in bits 16-23.
    // Shifting the three lanes together eight times fills each lane without
    // spilling into the next.
    std::array<std::uint32_t, kKeyCount> lanes_of_key{};
    for (int level = 0; level < kLevelCount; ++level) {
        const std::uint32_t code = kLevelCode[level];
        lanes_of_key[palette[level]] = (code & 1) | (code >> 1 & 1) << 8 | (code >> 2) << 16;
    }
    for (int strip = 0; strip < kStripCount; ++strip) {
        std::uint8_t* row = planes.data() + strip * kStripBytes;
        const std::uint8_t* keys = image.data() + strip * kStripWidth;
        for (int y = 0; y < kPictureHeight; ++y, row += kStripRowBytes, keys += kPictureWidth) {
            std::uint32_t lanes = 0;
#if defined(__GNUC__) // GCC and clang; MSVC would warn of an unknown pragma
#pragma GCC unroll 8
#endif
            for (int x = 0; x < kStripWidth; ++x) {
                lanes = lanes * 2 + lanes_of_key[keys[x]]; // the new bits land in zeros
            }
            row[0] = static_cast<std::uint8_t>(lanes);
            row[1] = static_cast<std::uint8_t>(lanes >> 8);
            row[2] = static_cast<std::uint8_t>(lanes >> 16);
        }
    }
}

bool unpack_planes(const PlaneImage& planes, const LevelPalette& palette, LevelImage& image) {
    for (int strip = 0; strip < kStripCount; ++strip) {
        const std::uint8_t* row = planes.data() + strip * kStripBytes;
        std::uint8_t* keys = image.data() + strip * kStripWidth;
        for (int y = 0; y < kPictureHeight; ++y, row += kStripRowBytes, keys += kPictureWidth) {
            for (int x = 0; x < kStripWidth; ++x) {
                const int bit = kStripWidth - 1 - x;
                const int code =
                    (row[0] >> bit & 1) | (row[1] >> bit & 1) << 1 | (row[2] >> bit & 1) << 2;
                if (kLevelOfCode[code] == kNoLevel) {
                    return false;
                }
                keys[x] = palette[kLevelOfCode[code]];
            }
        }
    }
    return true;
}

} // namespace zorvanel
