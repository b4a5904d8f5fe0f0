// The console on POSIX systems: bytes in and out as they are.
#include "platform/console.hpp"

namespace zorvanel {

bool write_text(std::FILE* stream, const char* bytes, std::size_t size) {
    const bool written = std::fwrite(bytes, 1, size, stream) == size;
    return std::fflush(stream) == 0 && written;
}

int read_input_byte() {
    const int c = std::getc(stdin);
    if (c != EOF) {
        return c;
    }
    return std::ferror(stdin) ? kInputError : kEndOfInput;
}

} // namespace zorvanel
