// Numbers as JPEG, PNG, big-endian TIFF and ISO media files (HEIF, AVIF)
// store them: most significant byte first (beside little_endian.hpp, for
// the formats that store them the other way).
#pragma once

#include <cstdint>

namespace zorvanel {

inline std::uint32_t get_be16(const std::uint8_t* p) {
    return std::uint32_t{p[0]} << 8 | p[1];
}

inline std::uint32_t get_be32(const std::uint8_t* p) {
    return get_be16(p) << 16 | get_be16(p + 2);
}

inline std::uint64_t get_be64(const std::uint8_t* p) {
    return std::uint64_t{get_be32(p)} << 32 | get_be32(p + 4);
}

} // namespace zorvanel
