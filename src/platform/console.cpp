#include "platform/console.hpp"

#include <cstdio>

namespace zorvanel {
namespace {

int read_standard_input(void*) {
    const int c = std::getc(stdin);
    if (c != EOF) {
        return c;
    }
    return std::ferror(stdin) ? kInputError : kEndOfInput;
}

void write_to(std::FILE* stream, const char* bytes, std::size_t size) {
    std::fwrite(bytes, 1, size, stream);
    std::fflush(stream);
}

void write_standard_output(void*, const char* bytes, std::size_t size) {
    write_to(stdout, bytes, size);
}

void write_standard_error(void*, const char* bytes, std::size_t size) {
    write_to(stderr, bytes, size);
}

} // namespace

Dialogue console_dialogue() {
    return Dialogue{read_standard_input, write_standard_output, write_standard_error, nullptr};
}

} // namespace zorvanel
