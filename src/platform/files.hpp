// The files of a run, and what the operating system must do around them.
// Each function below has a POSIX version (files_posix.cpp) and a Windows
// version (files_windows.cpp), and the build picks one; reading an open
// file is the same on both (files_read.cpp). A picture is read through
// pictures.hpp, which bounds what it reads itself.
//
// An output file is never written in place. replace_file writes the whole
// new contents beside the target, flushes it to the disk and renames it over
// the target, so a run that fails or is interrupted leaves an existing file
// as it was and nothing new behind. Where the system can make a file without
// a name (Linux), the new file gets its hidden temporary name only just
// before the rename, so that even a kill leaves nothing; elsewhere it is
// written under that name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace zorvanel {

// True for a character that separates directories in a path: '/' on every
// system, and '\' and ':' (a drive) as well on Windows.
bool is_directory_separator(char c);

// Opens `path` (UTF-8) for binary reading; null when it cannot be opened or
// is a directory (on Windows, also when it names a device such as "con").
std::FILE* open_input(const char* path);

// True when `path` names the very file open in `in`.
bool is_same_file(std::FILE* in, const char* path);

enum class Read {
    kRead,
    kEnded,  // the file ends before the bytes asked for
    kFailed, // reading failed
};

// Reads the next `size` bytes of the file open in `in`.
Read read_exactly(std::FILE* in, std::uint8_t* bytes, std::size_t size);

// Moves to `offset` bytes from the start of the file open in `in`. False
// when the file cannot be positioned there.
bool seek_to(std::FILE* in, std::uint64_t offset);

// Reads from the file open in `in` until its end or `capacity` bytes,
// whichever comes first, and says how many in `size`. False when reading
// fails.
bool read_up_to(std::FILE* in, std::uint8_t* bytes, std::size_t capacity, std::size_t& size);

// True when `target` can be replaced: what it names (through any symbolic
// links) is absent or a regular file that opens for writing, and its
// directory lets us create a file. Creates nothing, and opens nothing but a
// regular file.
bool can_replace(const char* target);

// The size the file system gives the file open in `in`; false unless it is
// a regular file on a disk (a pipe or a device has no size to trust).
bool regular_file_size(std::FILE* in, std::uint64_t& size);

enum class Replaced {
    kDone,
    kNotWritten, // the target as it was, and nothing left behind
    kNotFlushed, // the new file is in place, but its folder did not reach the disk
};

// Writes `size` bytes as the whole new contents of `target`: a temporary
// file beside the file `target` finally names, written, flushed to the
// disk and renamed over it, and then the folder flushed. A replaced file
// keeps its permissions (and, on POSIX, its owner and group where the
// process may set them, and its set-user-ID and set-group-ID bits only
// then); a new one gets the usual ones. An interruption while it works
// removes the temporary file. The temporary name fits beside any name the
// folder takes.
//
// From just before the rename until the process ends, the signals that
// would end the process are held off, so that a run whose file is in place
// always ends with its outcome line.
Replaced replace_file(const char* target, const void* bytes, std::size_t size);

// Why the last of the calls above that failed did fail, in the system's own
// words ("No such file or directory" on Linux); the empty string when the
// system gave no reason.
const char* file_fault_reason();

// Keeps the C library's reason (errno) for a read of an open file that has
// just failed, as the one file_fault_reason gives.
void keep_read_fault_reason();

// That reason as the C library's error number, and the same kept from a
// number: for a read that failed in the process that decoded the picture.
int read_fault_errno();
void keep_read_fault_errno(int error_number);

} // namespace zorvanel
