// Run-length-encoded bitmaps, which stb_image does not read, made into the
// plain bitmaps that it does.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zorvanel {

enum class Expansion {
    kNotRunLengths, // any other file: read it as it is
    kExpanded,
    kTooLarge, // wider or higher than kMaxPictureSide
    kDamaged,  // headers that do not fit, or runs that end before the picture does
    kNoMemory,
};

// A bitmap whose pixels are in runs of 8 or 4 bits becomes the same picture
// at 8 bits a pixel, uncompressed, with the same headers and colour table.
// Pixels that the runs skip take colour 0. On kExpanded, `expanded` holds
// `expanded_size` bytes, to be released with std::free.
Expansion expand_run_lengths(const std::uint8_t* bytes, std::size_t size, std::uint8_t*& expanded,
                             std::size_t& expanded_size);

} // namespace zorvanel
