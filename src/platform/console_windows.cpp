// The console on Windows. A console takes and gives text in UTF-16 through
// WriteConsoleW and ReadConsoleW, whatever its code page; bytes written
// with WriteFile it would show in its code page, and ReadFile would give
// what is typed in it (é as 0x82, 写 as '?'). So a stream that is a
// console goes through those calls, and the rest of the program sees UTF-8
// either way. Any other stream (a file, a pipe) takes and gives the bytes
// as they are.
#include <cstdint>
#include <io.h>
#include <windows.h>

#include "platform/console.hpp"
#include "platform/console_windows.hpp"

namespace zorvanel {
namespace {

constexpr std::size_t kLongestCharacter = 4; // bytes of a UTF-8 character
constexpr wchar_t kEndOfFileKey = 0x1A;      // Ctrl-Z, which ends the input as it does in cmd

HANDLE handle_of(std::FILE* stream) {
    return reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
}

bool is_console(HANDLE handle) {
    DWORD mode = 0;
    return GetConsoleMode(handle, &mode) != 0;
}

bool is_continuation(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

bool write_units(HANDLE console, const wchar_t* units, std::size_t count) {
    while (count > 0) {
        DWORD written = 0;
        if (!WriteConsoleW(console, units, static_cast<DWORD>(count), &written, nullptr) ||
            written == 0) {
            return false;
        }
        units += written;
        count -= written;
    }
    return true;
}

// The text in pieces that end between characters, as console_units_of
// converts them.
bool write_to_console(HANDLE console, const char* bytes, std::size_t size) {
    while (size > 0) {
        wchar_t units[kConsoleWriteUnits];
        std::size_t count = 0;
        const std::size_t piece = console_units_of(bytes, size, units, count);
        if (piece == 0 || !write_units(console, units, count)) {
            return false;
        }
        bytes += piece;
        size -= piece;
    }
    return true;
}

ConsoleInput g_input;

int read_from_console(HANDLE console) {
    while (g_input.next == g_input.end) {
        if (g_input.ended) {
            return kEndOfInput;
        }
        wchar_t read[kConsoleChunkUnits];
        DWORD count = 0;
        if (!ReadConsoleW(console, read, kConsoleChunkUnits, &count, nullptr)) {
            // Ctrl-C breaks off the read, and ends the run from its own
            // thread (see files_windows.cpp): wait for that.
            if (GetLastError() == ERROR_OPERATION_ABORTED) {
                continue;
            }
            return kInputError;
        }
        if (count == 0) {
            g_input.ended = true;
        }
        take_console_units(g_input, read, count);
    }
    return static_cast<unsigned char>(g_input.bytes[g_input.next++]);
}

} // namespace

// Converts what ReadConsoleW gave into `input`, CR LF as LF.
void take_console_units(ConsoleInput& input, const wchar_t* read, std::size_t count) {
    wchar_t units[kConsoleChunkUnits + 2];
    std::size_t used = 0;
    if (input.high_surrogate != 0) {
        units[used++] = input.high_surrogate;
        input.high_surrogate = 0;
    }
    for (std::size_t i = 0; i < count; ++i) {
        const wchar_t unit = read[i];
        if (input.carriage_return && unit != L'\n') {
            units[used++] = L'\r';
        }
        input.carriage_return = unit == L'\r';
        if (unit == kEndOfFileKey) {
            input.ended = true;
            break;
        }
        if (!input.carriage_return) {
            units[used++] = unit;
        }
    }
    if (used > 0 && units[used - 1] >= 0xD800 && units[used - 1] <= 0xDBFF && !input.ended) {
        input.high_surrogate = units[--used];
    }
    input.next = 0;
    input.end = 0;
    if (used > 0) {
        // An unpaired surrogate becomes U+FFFD, which the checks refuse.
        const int bytes = WideCharToMultiByte(CP_UTF8, 0, units, static_cast<int>(used),
                                              input.bytes, sizeof input.bytes, nullptr, nullptr);
        input.end = bytes > 0 ? static_cast<std::size_t>(bytes) : 0;
    }
}

// Converts the first piece of `bytes` for WriteConsoleW, LF as CR LF.
std::size_t console_units_of(const char* bytes, std::size_t size,
                             wchar_t (&units)[kConsoleWriteUnits], std::size_t& count) {
    std::size_t piece = size < kConsoleWriteBytes ? size : kConsoleWriteBytes;
    for (std::size_t back = 0;
         piece < size && back < kLongestCharacter - 1 && is_continuation(bytes[piece]); ++back) {
        --piece;
    }
    count = 0;
    wchar_t converted[kConsoleWriteBytes];
    const int converted_count =
        MultiByteToWideChar(CP_UTF8, 0, bytes, static_cast<int>(piece), converted,
                            static_cast<int>(kConsoleWriteBytes));
    if (converted_count <= 0) {
        return 0;
    }
    for (int i = 0; i < converted_count; ++i) {
        if (converted[i] == L'\n') {
            units[count++] = L'\r';
        }
        units[count++] = converted[i];
    }
    return piece;
}

bool write_text(std::FILE* stream, const char* bytes, std::size_t size) {
    const HANDLE handle = handle_of(stream);
    if (is_console(handle)) {
        // Whatever the stream still holds goes first.
        return std::fflush(stream) == 0 && write_to_console(handle, bytes, size);
    }
    const bool written = std::fwrite(bytes, 1, size, stream) == size;
    return std::fflush(stream) == 0 && written;
}

int read_input_byte() {
    if (!g_input.looked) {
        g_input.console = is_console(handle_of(stdin));
        g_input.looked = true;
    }
    if (g_input.console) {
        return read_from_console(handle_of(stdin));
    }
    const int c = std::getc(stdin);
    if (c != EOF) {
        return c;
    }
    return std::ferror(stdin) ? kInputError : kEndOfInput;
}

} // namespace zorvanel
