// Reader for the one bitmap shape the converter accepts.
#pragma once

#include <cstdio>

#include "picture/images.hpp"

namespace zorvanel {

// Checks the headers of the bitmap open in `in`, reads its pixels and keeps
// each pixel's green byte, top row first. False for any other shape of file,
// and for a file that ends before the last pixel byte. Leaves `in` open.
bool read_bitmap(std::FILE* in, LevelImage& image);

} // namespace zorvanel
