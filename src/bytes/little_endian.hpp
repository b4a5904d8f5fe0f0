// Numbers as the files read and written here store them: little-endian,
// least significant byte first.
#pragma once

#include <cstdint>

namespace zorvanel {

inline std::uint32_t get16(const std::uint8_t* p) {
    return p[0] | std::uint32_t{p[1]} << 8;
}

inline std::uint32_t get24(const std::uint8_t* p) {
    return get16(p) | std::uint32_t{p[2]} << 16;
}

inline std::uint32_t get32(const std::uint8_t* p) {
    return get16(p) | get16(p + 2) << 16;
}

inline void put16(std::uint8_t* p, std::uint32_t value) {
    p[0] = static_cast<std::uint8_t>(value);
    p[1] = static_cast<std::uint8_t>(value >> 8);
}

inline void put32(std::uint8_t* p, std::uint32_t value) {
    put16(p, value & 0xFFFF);
    put16(p + 2, value >> 16);
}

} // namespace zorvanel
