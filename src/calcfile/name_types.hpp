// The two names a calculator file carries.
#pragma once

#include <array>
#include <cstddef>

namespace zorvanel {

inline constexpr std::size_t kVariableNameMax = 8;
inline constexpr std::size_t kDisplayNameMax = 32;
inline constexpr int kDisplayWidthMax = 92; // pixels of the viewer's small font

// Name of the program variable: 0 to 8 capital letters, zero-terminated.
struct VariableName {
    std::array<char, kVariableNameMax + 1> letters;
    std::size_t length;
};

// True for the characters a display name may hold: printable ASCII, 0x20
// (space) to 0x7E (~).
inline constexpr bool is_display_character(char c) {
    return c >= 0x20 && c <= 0x7E;
}

// Title the viewer shows: 0 to 32 characters from 0x20 to 0x7E, at most 92
// pixels wide, zero-terminated.
struct DisplayName {
    std::array<char, kDisplayNameMax + 1> chars;
    std::size_t length;
};

} // namespace zorvanel
