// How a run ends: one line, and the exit status that goes with it.
#pragma once

#include "platform/files.hpp"

namespace zorvanel {

// Writes `message` as one line on standard error and exits with status -1.
[[noreturn]] void end_with_error(const char* message);

// Writes the line that `format` makes of the arguments after it on standard
// error and exits with status -1.
#if defined(__GNUC__)
[[noreturn]] __attribute__((format(printf, 1, 2))) void end_with_error_line(const char* format,
                                                                            ...);
#else
[[noreturn]] void end_with_error_line(const char* format, ...);
#endif

// Ends the run with `line`, then the name of the file and the system's
// reason for the file call on it that failed: "LINE: NAME: REASON".
[[noreturn]] void end_with_file_fault(const char* line, const char* name);

// Ends the run with `line`, the file's name and `reason` (none when it is
// empty): "LINE: NAME: REASON", a space in the first colon's place after a
// line that ends in a full stop.
[[noreturn]] void end_with_named_line(const char* line, const char* name, const char* reason);

// end_unless_replaced, with the output's name and the system's reason in
// the line, as end_with_file_fault gives them.
void end_unless_replaced_named(Replaced replaced, const char* name);

// Ends the run with its error line unless `replaced` says that the new file
// is in place and on the disk. A file in place whose folder did not reach
// the disk is a failure too, the one that comes after the file is written.
void end_unless_replaced(Replaced replaced);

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
