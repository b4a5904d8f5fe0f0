// What a Windows console gives, in UTF-16, made into the UTF-8 that the
// program reads, and the UTF-8 it writes made into what the console takes
// (console_windows.cpp); declared here for the unit tests.
#pragma once

#include <cstddef>

namespace zorvanel {

// UTF-16 units read from the console at a time.
inline constexpr std::size_t kConsoleChunkUnits = 1024;

// What has been read from a console and not yet handed on, in UTF-8.
struct ConsoleInput {
    // One chunk, with a CR and half a pair held over from the last: three
    // bytes of UTF-8 at most for each unit (four for a pair of two).
    char bytes[3 * (kConsoleChunkUnits + 2)];
    std::size_t next = 0;         // the next byte to hand on
    std::size_t end = 0;          // and the end of those converted
    wchar_t high_surrogate = 0;   // the first half of a pair whose second is still to come
    bool carriage_return = false; // a CR that a newline may follow in the next chunk
    bool ended = false;           // Ctrl-Z was typed, or the console gave nothing
    bool looked = false;          // whether standard input has been looked at yet
    bool console = false;         // and found to be a console
};

// Converts `count` units (at most kConsoleChunkUnits) that the console gave
// into `input`, from its first byte: CR LF becomes LF, Ctrl-Z ends the
// input, and a pair of surrogates cut between two reads is joined.
void take_console_units(ConsoleInput& input, const wchar_t* units, std::size_t count);

// Bytes of UTF-8 converted for the console at a time, and the UTF-16 units
// they may become: one for each byte, and a CR before each LF.
inline constexpr std::size_t kConsoleWriteBytes = 1024;
inline constexpr std::size_t kConsoleWriteUnits = 2 * kConsoleWriteBytes;

// Converts the first piece of the `size` bytes of UTF-8 at `bytes` (at most
// kConsoleWriteBytes, cut between two characters) into the `count` units
// the console is given for it: each LF as CR LF, and a byte that is no part
// of a UTF-8 character as U+FFFD. Gives the bytes converted, 0 when there
// were none to convert or the conversion failed.
std::size_t console_units_of(const char* bytes, std::size_t size,
                             wchar_t (&units)[kConsoleWriteUnits], std::size_t& count);

} // namespace zorvanel
