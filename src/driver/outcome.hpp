// How a run ends: one line, and the exit status that goes with it.
#pragma once

namespace zorvanel {

// Writes `message` as one line on standard error and exits with status -1.
[[noreturn]] void end_with_error(const char* message);

// Writes the line that `format` makes of the arguments after it on standard
// output and gives the exit status 0, to be returned from the program's
// body. A line that standard output does not take goes to standard error
// instead: the run did its work, and says so where it still can.
#if defined(__GNUC__)
__attribute__((format(printf, 1, 2)))
#endif
int end_with_success(const char* format, ...);

// Writes `text`, whole lines, on standard output (for --help) and gives the
// exit status 0.
int end_with_text(const char* text);

// Writes "PROGRAM VERSION" on standard output (for --version) and gives the
// exit status 0. The version is the project's, set in CMakeLists.txt.
int end_with_version(const char* program);

} // namespace zorvanel
