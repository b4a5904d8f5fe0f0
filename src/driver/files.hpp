// The two files of a run. The output file is written under a temporary name
// in the same directory and renamed over the real name only when everything
// has been written, so a run that fails or is interrupted leaves an existing
// file as it was and no new file behind.
#pragma once

#include <cstdio>

namespace zorvanel {

// Opens `path` for binary reading; null when it cannot be opened or is a
// directory.
std::FILE* open_input(const char* path);

struct OutputFile {
    std::FILE* stream; // the temporary file, open for writing
    int descriptor;    // the same file's descriptor
};

// Checks that `target` can be written (an existing file must be a regular
// file that opens for writing) and creates the temporary file beside it.
// Until commit or discard, a fatal signal removes the temporary file.
bool open_output(const char* target, OutputFile& out);

// Flushes the temporary file to disk, closes it and renames it to `target`.
// On failure the temporary file is removed and `target` is untouched.
bool commit_output(OutputFile& out, const char* target);

// Closes and removes the temporary file.
void discard_output(OutputFile& out);

// Discards the output file (if one is open), writes `message` as one line
// on standard error and exits with status -1.
[[noreturn]] void end_run_with_error(const char* message, OutputFile& out);

} // namespace zorvanel
