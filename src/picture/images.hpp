// The two picture buffers of a conversion: one level key per pixel, and the
// three packed bit planes that the calculator viewer reads.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace zorvanel {

inline constexpr int kPictureWidth = 96; // the calculator screen
inline constexpr int kPictureHeight = 64;
inline constexpr std::size_t kPixelCount = kPictureWidth * kPictureHeight;

// One key per pixel, the pixel's green byte; index y * 96 + x, top row first.
using LevelImage = std::array<std::uint8_t, kPixelCount>;

// Twelve strips of 8 pixels' width, left to right; a strip is 64 rows, top
// row first, of three bytes (plane 0, plane 1, plane 2). The most significant
// bit of a byte is the strip's leftmost pixel.
inline constexpr int kStripWidth = 8;
inline constexpr int kStripCount = kPictureWidth / kStripWidth;
inline constexpr int kPlaneCount = 3;
inline constexpr std::size_t kStripRowBytes = kPlaneCount;
inline constexpr std::size_t kStripBytes = kPictureHeight * kStripRowBytes;
inline constexpr std::size_t kPlaneImageSize = kStripCount * kStripBytes;
static_assert(kStripBytes == 192);
static_assert(kPlaneImageSize == 2304);

using PlaneImage = std::array<std::uint8_t, kPlaneImageSize>;

} // namespace zorvanel
