// The files of a run, and what the operating system must do around them.
// This is the one place where the programs depend on the system: each
// function below has a POSIX version (files_posix.cpp) and a Windows
// version (files_windows.cpp), and the build picks one.
//
// An output file is never written in place. replace_file writes the whole
// new contents under a hidden temporary name beside the target, flushes it
// to the disk and renames it over the target, so a run that fails or is
// interrupted leaves an existing file as it was and nothing new behind.
// Until then nothing of ours is on disk.
#pragma once

#include <cstddef>
#include <cstdio>

namespace zorvanel {

// Called first of all: a standard stream that the caller left closed is
// opened on the null device, so that no file of ours can take its place.
// On Windows, from then on Ctrl-C, Ctrl-Break and closing the console end
// the run the way Windows ends an interrupted program (0xC000013A), after
// removing a temporary file that is being written.
void prepare_standard_streams();

// True for a character that separates directories in a path: '/' on every
// system, and '\' and ':' (a drive) as well on Windows.
bool is_directory_separator(char c);

// Opens `path` (UTF-8) for binary reading; null when it cannot be opened or
// is a directory (on Windows, also when it names a device such as "con").
std::FILE* open_input(const char* path);

// True when `path` names the very file open in `in`.
bool is_same_file(std::FILE* in, const char* path);

// True when `target` can be replaced: what it names (through any symbolic
// links) is absent or a regular file that opens for writing, and its
// directory lets us create a file. Creates nothing, and opens nothing but a
// regular file.
bool can_replace(const char* target);

// Writes `size` bytes as the whole new contents of `target`: a temporary
// file beside the file `target` finally names, written, flushed to the
// disk and renamed over it. A replaced file keeps its permissions (and, on
// POSIX, its owner and group where the process may set them); a new one
// gets the usual ones. An interruption while it works removes the
// temporary file. False, with `target` as it was and nothing left behind,
// when any step fails.
//
// From just before the rename until the process ends, the signals that
// would end the process are held off, so that a run whose file is in place
// always ends with its outcome line.
bool replace_file(const char* target, const void* bytes, std::size_t size);

} // namespace zorvanel
