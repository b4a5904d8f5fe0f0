// Ranking of the seven shades and packing of the three bit planes.
#pragma once

#include <array>
#include <cstdint>

#include "picture/images.hpp"

namespace zorvanel {

inline constexpr int kLevelCount = 7;

// The seven keys of a picture, highest (lightest, level 0) first.
using LevelPalette = std::array<std::uint8_t, kLevelCount>;

// The greys the viewer shows, level 0 to 6 in seven even steps from white
// to black.
inline constexpr LevelPalette kViewerGreys = {255, 213, 170, 128, 85, 43, 0};

// Finds the distinct keys of `image` and sorts them from highest to lowest.
// False unless there are exactly seven. Every pixel is looked at, whatever
// the picture: the keys are marked first and counted after.
bool rank_levels(const LevelImage& image, LevelPalette& palette);

// Encodes every pixel's level as one bit in each of the three planes. Every
// key of `image` must be in `palette`.
void pack_planes(const LevelImage& image, const LevelPalette& palette, PlaneImage& planes);

// The inverse of pack_planes: each pixel's key from its three plane bits.
// False when some pixel's bits are the one pattern no level has.
bool unpack_planes(const PlaneImage& planes, const LevelPalette& palette, LevelImage& image);

} // namespace zorvanel
