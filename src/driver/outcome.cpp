#include "driver/outcome.hpp"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/console.hpp"

// The version comes from the build (project() in CMakeLists.txt).
#ifndef ZORVANEL_VERSION
#error "ZORVANEL_VERSION is set by the build"
#endif

#include "text/messages.hpp"

namespace zorvanel {
namespace {

constexpr int kFailure = -1;
constexpr int kSuccess = 0;
// Most lines fit here; a longer one (a long path) is formatted on the heap.
constexpr std::size_t kLineBuffer = 1024;

// Formats the line, its newline included, and writes it to `stream`.
bool put_line(std::FILE* stream, const char* format, std::va_list arguments) {
    char buffer[kLineBuffer];
    std::va_list again;
    va_copy(again, arguments);
    const int length = std::vsnprintf(buffer, sizeof buffer - 1, format, arguments);
    bool written = false;
    if (length >= 0 && static_cast<std::size_t>(length) < sizeof buffer - 1) {
        buffer[length] = '\n';
        written = write_text(stream, buffer, static_cast<std::size_t>(length) + 1);
    } else if (length >= 0) {
        const std::size_t size = static_cast<std::size_t>(length) + 1;
        char* line = static_cast<char*>(std::malloc(size + 1));
        if (line != nullptr) {
            std::vsnprintf(line, size, format, again);
            line[size - 1] = '\n';
            written = write_text(stream, line, size);
            std::free(line);
        }
    }
    va_end(again);
    return written;
}

} // namespace

void end_with_error(const char* message) {
    write_text(stderr, message, std::strlen(message));
    write_text(stderr, "\n", 1);
    std::exit(kFailure);
}

void end_with_error_line(const char* format, ...) {
    std::va_list arguments;
    va_start(arguments, format);
    put_line(stderr, format, arguments);
    va_end(arguments);
    std::exit(kFailure);
}

void end_with_named_line(const char* line, const char* name, const char* reason) {
    const std::size_t length = std::strlen(line);
    const char* const between = length > 0 && line[length - 1] == '.' ? " " : ": ";
    if (*reason == '\0') {
        end_with_error_line(kFileFaultNoReason, line, between, name);
    }
    end_with_error_line(kFileFault, line, between, name, reason);
}

void end_with_file_fault(const char* line, const char* name) {
    end_with_named_line(line, name, file_fault_reason());
}

void end_unless_replaced_named(Replaced replaced, const char* name) {
    switch (replaced) {
    case Replaced::kDone:
        return;
    case Replaced::kNotWritten:
        end_with_file_fault(kOutputNotWritten, name);
    case Replaced::kNotFlushed:
        end_with_file_fault(kOutputNotFlushed, name);
    }
}

void end_unless_replaced(Replaced replaced) {
    switch (replaced) {
    case Replaced::kDone:
        return;
    case Replaced::kNotWritten:
        end_with_error(kOutputNotWritten);
    case Replaced::kNotFlushed:
        end_with_error(kOutputNotFlushed);
    }
}

int end_with_success(const char* format, ...) {
    std::va_list arguments;
    va_start(arguments, format);
    std::va_list again;
    va_copy(again, arguments);
    if (!put_line(stdout, format, arguments)) {
        put_line(stderr, format, again);
    }
    va_end(again);
    va_end(arguments);
    return kSuccess;
}

int end_with_text(const char* text) {
    write_text(stdout, text, std::strlen(text));
    return kSuccess;
}

int end_with_version(const char* program) {
    return end_with_success("%s %s", program, ZORVANEL_VERSION);
}

} // namespace zorvanel
