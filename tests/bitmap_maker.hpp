// Builds bitmap files in memory for the tests.
#pragma once

#include <array>
#include <cstdint>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "picture/images.hpp"

namespace zorvanel::test {

// The fields a test may bend; the defaults make a file the converter accepts.
struct BitmapShape {
    std::uint32_t info_size = 40;
    std::uint32_t pixel_offset = 54; // where the pixels start; 14 + info_size leaves no gap
    std::int32_t width = 96;
    std::int32_t height = 64;
    std::uint16_t bits_per_pixel = 24;
    std::uint32_t compression = 0;
    std::size_t trailing_bytes = 0;
};

inline void PrintTo(const BitmapShape& s, std::ostream* os) {
    *os << "info " << s.info_size << ", offset " << s.pixel_offset << ", " << s.width << "x"
        << s.height << ", " << s.bits_per_pixel << " bits, compression " << s.compression << ", "
        << s.trailing_bytes << " bytes after";
}

inline void put16(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
    b[at] = v & 0xFF;
    b[at + 1] = v >> 8 & 0xFF;
}

inline void put32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
    put16(b, at, v & 0xFFFF);
    put16(b, at + 2, v >> 16);
}

// A bitmap whose pixel (x, y), y = 0 at the top, has green key greens[y * 96 + x].
// Blue and red vary with the position, so only green can make the keys.
inline std::vector<std::uint8_t> make_bitmap(const LevelImage& greens, const BitmapShape& s = {}) {
    const std::size_t pixel_data = 96 * 64 * 3;
    const std::size_t header_end = 14 + std::size_t{s.info_size};
    // Pixels claimed to lie far out are not there: the file is its headers.
    const bool far_out = s.pixel_offset > (1u << 20);
    std::vector<std::uint8_t> b(far_out ? 54 : s.pixel_offset + pixel_data + s.trailing_bytes,
                                0xEE);
    for (std::size_t i = 0; i < header_end && i < b.size(); ++i) {
        b[i] = 0;
    }
    b[0] = 'B';
    b[1] = 'M';
    put32(b, 2, static_cast<std::uint32_t>(b.size()));
    put32(b, 10, s.pixel_offset);
    put32(b, 14, s.info_size);
    put32(b, 18, static_cast<std::uint32_t>(s.width));
    put32(b, 22, static_cast<std::uint32_t>(s.height));
    put16(b, 26, 1);
    put16(b, 28, s.bits_per_pixel);
    put32(b, 30, s.compression);
    for (int y = 0; y < 64 && !far_out; ++y) {
        for (int x = 0; x < 96; ++x) {
            std::uint8_t* p = &b[s.pixel_offset + (63 - y) * 288 + x * 3];
            p[0] = static_cast<std::uint8_t>(x * 7 + y);
            p[1] = greens[y * 96 + x];
            p[2] = static_cast<std::uint8_t>(y * 5 + x);
        }
    }
    return b;
}

inline constexpr std::array<std::uint8_t, 7> kEvenGreys = {250, 210, 170, 130, 90, 50, 10};

// A picture whose pixel levels (0 to 6) are random but use all seven.
inline std::array<std::uint8_t, kPixelCount> random_levels(unsigned seed) {
    std::mt19937 rng(seed);
    std::array<std::uint8_t, kPixelCount> levels{};
    for (auto& level : levels) {
        level = static_cast<std::uint8_t>(rng() % 7);
    }
    for (std::uint8_t level = 0; level < 7; ++level) {
        levels[rng() % kPixelCount] = level;
    }
    return levels;
}

// Keys for the given levels, taking level n to keys[n].
inline LevelImage keys_for(const std::array<std::uint8_t, kPixelCount>& levels,
                           const std::array<std::uint8_t, 7>& keys = kEvenGreys) {
    LevelImage image{};
    for (std::size_t i = 0; i < kPixelCount; ++i) {
        image[i] = keys[levels[i]];
    }
    return image;
}

// A valid seven-shade bitmap.
inline std::vector<std::uint8_t> seven_shade_bitmap(unsigned seed = 1,
                                                    const BitmapShape& shape = {}) {
    return make_bitmap(keys_for(random_levels(seed)), shape);
}

// The level (0 to 6) of pixel (x, y) in packed planes, read the way the
// viewer reads them; 7 for a bit pattern no level has.
inline int decode_level(const PlaneImage& planes, int x, int y) {
    const std::size_t at = static_cast<std::size_t>(x / 8 * 192 + y * 3);
    const int bit = 7 - x % 8;
    const int code = (planes[at] >> bit & 1) | (planes[at + 1] >> bit & 1) << 1 |
                     (planes[at + 2] >> bit & 1) << 2;
    //                          code:  000 001 010 011 100 101 110 111
    constexpr int kLevelOfCode[8] = {0, 1, 2, 3, 6, 5, 4, 7};
    return kLevelOfCode[code];
}

// "" when every pixel of `planes` has its level in `levels`; otherwise the
// first one that does not, and what it has, for a failure message.
inline std::string wrong_pixel(const PlaneImage& planes,
                               const std::array<std::uint8_t, kPixelCount>& levels) {
    for (int y = 0; y < kPictureHeight; ++y) {
        for (int x = 0; x < kPictureWidth; ++x) {
            const int level = decode_level(planes, x, y);
            if (level != levels[y * kPictureWidth + x]) {
                return "pixel " + std::to_string(x) + "," + std::to_string(y) + " is level " +
                       std::to_string(level) + ", not " +
                       std::to_string(levels[y * kPictureWidth + x]);
            }
        }
    }
    return "";
}

} // namespace zorvanel::test
