// Asking for the display name and measuring it in the viewer's font.
#pragma once

#include <cstdio>

#include "calcfile/name_types.hpp"

namespace zorvanel {

// Width in pixels of a character from 0x20 to 0x7E in the viewer's small
// font; 0 for any other byte.
int glyph_width(char c);

// True when every character of `name` is printable ASCII and the widths add
// up to at most 92 pixels. Otherwise writes one error line to `err`.
bool check_display_name(const DisplayName& name, std::FILE* err);

// Prompts on `out` and reads one line from `in` until a name passes the
// check. The end of input gives the empty name, which always passes. False
// when `in` cannot be read (an error, not its end).
bool prompt_display_name(std::FILE* in, std::FILE* out, std::FILE* err, DisplayName& name);

} // namespace zorvanel
