// The console a run talks to: standard input, output and error, and the
// dialogue with the user over them.
#pragma once

#include <cstddef>
#include <cstdio>

#include "calcfile/display_name.hpp"

namespace zorvanel {

// Writes `size` bytes of UTF-8 text to `stream` (standard output or
// standard error) and flushes it. Where the stream is a Windows console,
// the text goes to it in UTF-16 through the console's own call, so that
// the console shows every character whatever its code page; anywhere else
// (a file, a pipe, a POSIX terminal) the bytes go as they are. False when
// the stream does not take them all.
bool write_text(std::FILE* stream, const char* bytes, std::size_t size);

// The next byte of standard input (0 to 255), kEndOfInput or kInputError.
// Where standard input is a Windows console, what is typed is read in
// UTF-16 through the console's own call and handed on in UTF-8, a carriage
// return before a line's newline left out; anywhere else the bytes come
// as they are.
int read_input_byte();

// Reads standard input and writes standard output and standard error
// through the two functions above.
Dialogue console_dialogue();

} // namespace zorvanel
