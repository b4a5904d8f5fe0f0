// Bitmaps that stb_image would misread, rewritten in memory as plain
// bitmaps that it reads right.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zorvanel {

enum class Rewrite {
    kAsItIs, // any other file: read it as it is
    kRewritten,
    kTooLarge, // wider or higher than kMaxPictureSide
    kDamaged,  // headers that do not fit, or runs that end before the picture does
    kNoMemory,
};

// Two kinds of bitmap are rewritten:
// - one whose pixels are in runs of 8 or 4 bits, which stb_image does not
//   read, becomes the same picture at 8 bits a pixel, uncompressed, with
//   the same headers and colour table; pixels that the runs skip take
//   colour 0;
// - one of 1, 4 or 8 bits a pixel whose colour table holds fewer colours
//   than its pixels can name gets the table filled with black up to all of
//   them, because stb_image looks every pixel up in a table that it fills
//   only as far as the file's own table goes.
// Then every colour a pixel names is in the table, and a pixel that names
// one the file lacks is black. On kRewritten, `rewritten` holds
// `rewritten_size` bytes, to be released with std::free.
Rewrite rewrite_bitmap(const std::uint8_t* bytes, std::size_t size, std::uint8_t*& rewritten,
                       std::size_t& rewritten_size);

} // namespace zorvanel
