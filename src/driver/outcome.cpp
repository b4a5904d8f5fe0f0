#include "driver/outcome.hpp"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "driver/messages.hpp"

namespace zorvanel {
namespace {

constexpr int kFailure = -1;
constexpr int kSuccess = 0;

bool put_line(std::FILE* stream, const char* format, std::va_list arguments) {
    return std::vfprintf(stream, format, arguments) >= 0 && std::fputs("\n", stream) >= 0 &&
           std::fflush(stream) == 0;
}

} // namespace

void end_with_error(const char* message) {
    std::fputs(message, stderr);
    std::fputs("\n", stderr);
    std::fflush(stderr);
    std::exit(kFailure);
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

} // namespace zorvanel
