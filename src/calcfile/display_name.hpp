// Asking for the display name and measuring it in the viewer's font.
#pragma once

#include <cstddef>

#include "calcfile/name_types.hpp"

namespace zorvanel {

// What read_byte gives besides a byte (0 to 255).
inline constexpr int kEndOfInput = -1;
inline constexpr int kInputError = -2; // the input cannot be read at all

// The console the dialogue runs on, handed in by the program, so that the
// dialogue itself reads and writes nothing: the prompt goes to standard
// output, the refusals to standard error, and each write is flushed.
struct Dialogue {
    int (*read_byte)(void* context);
    void (*write_output)(void* context, const char* bytes, std::size_t size);
    void (*write_error)(void* context, const char* bytes, std::size_t size);
    void* context;
};

// Width in pixels of a character from 0x20 to 0x7E in the viewer's small
// font; 0 for any other byte.
int glyph_width(char c);

// True when the `size` bytes of a name are at most 32, all printable ASCII,
// and their widths add up to at most 92 pixels. Otherwise writes one error
// line through `dialogue`: "Error: Invalid character: 'X'" for the first
// byte that is not printable ASCII, X being the whole character when the
// bytes there are valid UTF-8, the byte itself when it is a control
// character, and "\xNN" (its value in hexadecimal) for any other byte; or
// "Error: Name too long".
bool check_display_name(const char* bytes, std::size_t size, const Dialogue& dialogue);

// Prompts and reads one line until a name passes the check. Of each line
// the first 32 bytes are the name and the rest is dropped; a character that
// begins within the 32 and ends past them is still named whole when it is
// refused (being no ASCII, it always is). The end of input gives the empty
// name, which always passes. False when the input
// cannot be read (an error, not its end).
bool prompt_display_name(const Dialogue& dialogue, DisplayName& name);

} // namespace zorvanel
