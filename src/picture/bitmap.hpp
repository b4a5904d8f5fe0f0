// The one bitmap shape this program handles: the converter's reader of it,
// and the writer of the pictures that the preview shows.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "picture/images.hpp"

namespace zorvanel {

// The headers read first (the 14-byte file header and the 40 bytes of the
// information header that are examined), and the pixel data that follows
// them at the offset the headers give: 64 rows of 96 blue-green-red pixels.
inline constexpr std::size_t kBitmapHeadersSize = 54;
inline constexpr std::size_t kBitmapPixelDataSize = 96 * 64 * 3;

// True when `headers` (kBitmapHeadersSize bytes) describe the one accepted
// shape; then `pixel_offset` is where in the file its pixel data begins.
bool check_bitmap_headers(const std::uint8_t* headers, std::uint32_t& pixel_offset);

// Keeps each pixel's green byte from `pixels` (kBitmapPixelDataSize bytes,
// bottom row first), top row first.
void take_bitmap_keys(const std::uint8_t* pixels, LevelImage& image);

// Both steps on a whole file held in memory. False for any other shape of
// file, and for one that ends before the last pixel byte.
bool parse_bitmap(const std::uint8_t* bytes, std::size_t size, LevelImage& image);

inline constexpr std::size_t kBitmapFileSize = kBitmapHeadersSize + kBitmapPixelDataSize;
using BitmapFile = std::array<std::uint8_t, kBitmapFileSize>;

// A bitmap of the one accepted shape, with a 40-byte information header,
// whose pixel (x, y) is the grey of key image[y * 96 + x].
void build_bitmap(const LevelImage& image, BitmapFile& file);

} // namespace zorvanel
