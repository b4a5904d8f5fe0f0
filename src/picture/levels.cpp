#include "picture/levels.hpp"

#include <cstddef>

namespace zorvanel {
namespace {

constexpr int kKeyCount = 256;

// The bits a level sets: bit 0 for plane 0, bit 1 for plane 1, bit 2 for plane 2.
//                                        level:  0      1      2      3      4      5      6
constexpr std::array<std::uint8_t, kLevelCount> kLevelCode = {0b000, 0b001, 0b010, 0b011,
                                                              0b110, 0b101, 0b100};

} // namespace

bool rank_levels(const LevelImage& image, LevelPalette& palette) {
    std::array<bool, kKeyCount> seen{};
    int found = 0;
    for (const std::uint8_t key : image) {
        if (!seen[key]) {
            if (found == kLevelCount) {
                return false;
            }
            seen[key] = true;
            ++found;
        }
    }
    if (found != kLevelCount) {
        return false;
    }
    int level = 0;
    for (int key = kKeyCount - 1; key >= 0; --key) {
        if (seen[key]) {
            palette[level++] = static_cast<std::uint8_t>(key);
        }
    }
    return true;
}

void pack_planes(const LevelImage& image, const LevelPalette& palette, PlaneImage& planes) {
    std::array<std::uint8_t, kKeyCount> code_of_key{};
    for (int level = 0; level < kLevelCount; ++level) {
        code_of_key[palette[level]] = kLevelCode[level];
    }
    for (int strip = 0; strip < kStripCount; ++strip) {
        for (int y = 0; y < kPictureHeight; ++y) {
            const std::uint8_t* keys = image.data() + y * kPictureWidth + strip * kStripWidth;
            unsigned plane0 = 0;
            unsigned plane1 = 0;
            unsigned plane2 = 0;
            for (int x = 0; x < kStripWidth; ++x) {
                const unsigned code = code_of_key[keys[x]];
                plane0 = plane0 << 1 | (code & 1);
                plane1 = plane1 << 1 | (code >> 1 & 1);
                plane2 = plane2 << 1 | code >> 2;
            }
            std::uint8_t* row = planes.data() + strip * kStripBytes + y * kStripRowBytes;
            row[0] = static_cast<std::uint8_t>(plane0);
            row[1] = static_cast<std::uint8_t>(plane1);
            row[2] = static_cast<std::uint8_t>(plane2);
        }
    }
}

} // namespace zorvanel
