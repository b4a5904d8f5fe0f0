/*
 * Adapts the console's byte reader and text writer to the callbacks a Dialogue holds; each ignores
 * its pointer argument, so a null one serves.
 */
#include "platform/console.hpp"

namespace zorvanel {
namespace {

int read_standard_input(void*) {
    return read_input_byte();
}

void write_standard_output(void*, const char* bytes, std::size_t size) {
    write_text(stdout, bytes, size);
}

void write_standard_error(void*, const char* bytes, std::size_t size) {
    write_text(stderr, bytes, size);
}

} // namespace

Dialogue console_dialogue() {
    return Dialogue{read_standard_input, write_standard_output, write_standard_error, nullptr};
}

} // namespace zorvanel
