// The ASCII letters, as names and paths use them: no locale, no other
// alphabet.
#pragma once

namespace zorvanel {

inline constexpr bool is_ascii_letter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

inline constexpr char to_capital(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

} // namespace zorvanel
