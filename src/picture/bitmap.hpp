// The one bitmap shape this program handles: the converter's reader of it,
// and the writer of the pictures that the preview shows.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "picture/images.hpp"

namespace zorvanel {

// Checks the headers of the bitmap open in `in`, reads its pixels and keeps
// each pixel's green byte, top row first. False for any other shape of file,
// and for a file that ends before the last pixel byte. Leaves `in` open.
bool read_bitmap(std::FILE* in, LevelImage& image);

inline constexpr std::size_t kBitmapFileSize = 54 + 96 * 64 * 3;
using BitmapFile = std::array<std::uint8_t, kBitmapFileSize>;

// A bitmap of the one accepted shape, with a 40-byte information header,
// whose pixel (x, y) is the grey of key image[y * 96 + x].
void build_bitmap(const LevelImage& image, BitmapFile& file);

} // namespace zorvanel
