// The files of a run on POSIX systems. Only POSIX calls, but for making the
// new file without a name where Linux allows it (O_TMPFILE), with the
// portable way beside it for other systems and file systems.
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/files.hpp"
#include "platform/streams.hpp"

namespace zorvanel {
namespace {

constexpr std::size_t kPathMax = 4096;
constexpr char kNullDevice[] = "/dev/null";
constexpr int kNoStandardStreams = 255; // the exit status -1, as every failure gives
// The temporary file is hidden beside the target: a dot, the target's name
// (as much of it as fits) and a dot with six letters that tell it apart.
constexpr char kTemporaryPattern[] = "%.*s.%.*s.XXXXXX";
constexpr std::size_t kTemporaryExtra = sizeof "..XXXXXX" - 1;
constexpr std::size_t kUniqueLetters = 6;
// The longest name in a folder where the system does not say.
constexpr long kUsualNameMax = 255;
constexpr int kMostTemporaryNames = 100; // names tried before giving up
constexpr mode_t kNewFileMode = 0666;    // less the umask
constexpr mode_t kPermissionBits = 07777;
constexpr int kMostLinks = 40; // links followed before giving up, as the kernel does
// The signals that end a process by default and that a user or a session
// sends: each of them removes the temporary file first.
constexpr int kFatalSignals[] = {SIGHUP,  SIGINT,  SIGQUIT, SIGPIPE,
                                 SIGTERM, SIGALRM, SIGUSR1, SIGUSR2};

using Path = char[kPathMax];

// The reason of the last failure, for file_fault_reason: an errno value, or
// kNotARegularFile.
constexpr int kNotARegularFile = -1;
int g_fault_reason = 0;

// Keeps errno as the reason of a failure, and gives false.
bool fail_with_errno() {
    g_fault_reason = errno;
    return false;
}

// Read by the signal handler.
char g_temporary_name[kPathMax + kTemporaryExtra];
volatile std::sig_atomic_t g_temporary_live = 0;

extern "C" void remove_temporary_and_die(int signal_number) {
    if (g_temporary_live) {
        unlink(g_temporary_name);
    }
    // Installed with SA_RESETHAND: raised again, the signal ends the process
    // as it would have without us once the handler returns.
    raise(signal_number);
}

// From here until the temporary file is gone or renamed, a fatal signal
// removes it. Signals the caller chose to ignore (nohup) stay ignored.
void guard_temporary_file() {
    struct sigaction action {};
    action.sa_handler = remove_temporary_and_die;
    action.sa_flags = SA_RESETHAND;
    for (const int signal_number : kFatalSignals) {
        struct sigaction previous {};
        if (sigaction(signal_number, nullptr, &previous) == 0 && previous.sa_handler != SIG_IGN) {
            sigaction(signal_number, &action, nullptr);
        }
    }
}

// Past a file-size limit the write fails and is reported, instead of the
// process being killed.
void report_file_size_limit() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGXFSZ, &ignore, nullptr);
}

// Holds off the fatal signals; `before` gets the mask to go back to.
void hold_off_fatal_signals(sigset_t& before) {
    sigset_t set;
    sigemptyset(&set);
    for (const int signal_number : kFatalSignals) {
        sigaddset(&set, signal_number);
    }
    sigprocmask(SIG_BLOCK, &set, &before);
}

// Length of the directory part of `path`, its last separator included.
std::size_t directory_length(const char* path) {
    std::size_t length = 0;
    for (std::size_t i = 0; path[i] != '\0'; ++i) {
        if (is_directory_separator(path[i])) {
            length = i + 1;
        }
    }
    return length;
}

bool copy_path(const char* from, std::size_t length, Path& to) {
    if (length >= kPathMax) {
        errno = ENAMETOOLONG;
        return false;
    }
    std::memcpy(to, from, length);
    to[length] = '\0';
    return true;
}

// The file `target` finally names: symbolic links are followed, one after
// the other, to the file they lead to, which need not exist yet.
bool resolve_links(const char* target, Path& resolved) {
    if (!copy_path(target, std::strlen(target), resolved)) {
        return false;
    }
    for (int links = 0; links <= kMostLinks; ++links) {
        struct stat status {};
        if (lstat(resolved, &status) != 0) {
            return errno == ENOENT;
        }
        if (!S_ISLNK(status.st_mode)) {
            return true;
        }
        Path link;
        const ssize_t length = readlink(resolved, link, kPathMax);
        if (length >= 0 && static_cast<std::size_t>(length) >= kPathMax) {
            errno = ENAMETOOLONG;
        }
        if (length < 0 || static_cast<std::size_t>(length) >= kPathMax) {
            return false;
        }
        // A relative link is relative to the directory that holds it.
        const std::size_t kept = link[0] == '/' ? 0 : directory_length(resolved);
        if (kept + static_cast<std::size_t>(length) >= kPathMax) {
            errno = ENAMETOOLONG;
            return false;
        }
        std::memcpy(resolved + kept, link, static_cast<std::size_t>(length));
        resolved[kept + static_cast<std::size_t>(length)] = '\0';
    }
    errno = ELOOP;
    return false;
}

// The directory part of `path`, or "." when it has none.
void directory_of(const char* path, Path& directory) {
    const std::size_t length = directory_length(path);
    if (length == 0) {
        std::memcpy(directory, ".", 2);
    } else {
        copy_path(path, length, directory);
    }
}

// Flushes a file's data, or a directory's entries, to the disk. A file
// system that cannot (some network and user-space ones) says so with these
// errors; that is no reason to fail.
bool sync_to_disk(int descriptor) {
    return fsync(descriptor) == 0 || errno == EINVAL || errno == ENOTSUP || errno == ENOSYS ||
           errno == EBADF;
}

bool write_all(int descriptor, const std::uint8_t* bytes, std::size_t size) {
    while (size > 0) {
        const ssize_t written = write(descriptor, bytes, size);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written == 0) {
            errno = ENOSPC; // a write that takes nothing: the disk is full
        }
        if (written <= 0) {
            return false;
        }
        bytes += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

// Gives the temporary file the owner, group and permissions that the file
// it replaces has, or the usual permissions of a new file. The owner and
// group are kept where the process may set them; a set-user-ID or
// set-group-ID bit only where its owner or group is.
bool take_over_status(int descriptor, const char* target) {
    struct stat old {};
    if (stat(target, &old) != 0) {
        if (errno != ENOENT) {
            return false;
        }
        const mode_t mask = umask(0);
        umask(mask);
        return fchmod(descriptor, kNewFileMode & ~mask) == 0;
    }
    mode_t mode = old.st_mode & kPermissionBits;
    struct stat made {};
    if (fstat(descriptor, &made) != 0) {
        return false;
    }
    if (made.st_uid != old.st_uid || made.st_gid != old.st_gid) {
        // The owner and the group, or else the group alone if we may; what
        // could not be given shows in the fstat below.
        const bool given = fchown(descriptor, old.st_uid, old.st_gid) == 0 ||
                           fchown(descriptor, static_cast<uid_t>(-1), old.st_gid) == 0;
        static_cast<void>(given);
        if (fstat(descriptor, &made) != 0) {
            return false;
        }
    }
    if (made.st_uid != old.st_uid) {
        mode &= ~static_cast<mode_t>(S_ISUID | S_ISGID);
    }
    if (made.st_gid != old.st_gid) {
        mode &= ~static_cast<mode_t>(S_ISGID);
    }
    return fchmod(descriptor, mode) == 0;
}

// Sets g_temporary_name to the pattern of the temporary file beside
// `resolved`, and `directory` to its folder. The target's name is cut so
// that the temporary one is no longer than the folder allows.
bool name_temporary_file(const char* resolved, Path& directory) {
    directory_of(resolved, directory);
    const std::size_t split = directory_length(resolved);
    long name_max = pathconf(directory, _PC_NAME_MAX);
    if (name_max <= 0) {
        name_max = kUsualNameMax;
    }
    const std::size_t room = static_cast<std::size_t>(name_max) > kTemporaryExtra
                                 ? static_cast<std::size_t>(name_max) - kTemporaryExtra
                                 : 0;
    const std::size_t name_length = std::strlen(resolved + split);
    const int kept = static_cast<int>(name_length < room ? name_length : room);
    if (std::snprintf(g_temporary_name, sizeof g_temporary_name, kTemporaryPattern,
                      static_cast<int>(split), resolved, kept,
                      resolved + split) >= static_cast<int>(sizeof g_temporary_name)) {
        errno = ENAMETOOLONG;
        return false;
    }
    return true;
}

// The portable way: the new file is made under its temporary name, which a
// fatal signal removes, and renamed over the target once it is on the disk.
bool replace_with_named_file(const char* resolved, const std::uint8_t* bytes, std::size_t size) {
    guard_temporary_file();
    // The fatal signals wait while mkstemp fills in the name and makes the
    // file: the name is live only once the file under it is ours, so a
    // signal never removes another file that happened to have that name.
    sigset_t outside;
    hold_off_fatal_signals(outside);
    const int fd = mkstemp(g_temporary_name);
    g_temporary_live = fd >= 0 ? 1 : 0;
    sigprocmask(SIG_SETMASK, &outside, nullptr);
    if (fd < 0) {
        return fail_with_errno();
    }
    bool done = write_all(fd, bytes, size) && take_over_status(fd, resolved) && sync_to_disk(fd);
    done = close(fd) == 0 && done;
    if (done) {
        sigset_t before;
        hold_off_fatal_signals(before);
        done = std::rename(g_temporary_name, resolved) == 0;
    }
    if (!done) {
        fail_with_errno();
        unlink(g_temporary_name);
    }
    g_temporary_live = 0;
    return done;
}

enum class Nameless {
    kReplaced,
    kFailed,
    kUnavailable, // the system cannot make such a file here: the portable way does
};

#ifdef O_TMPFILE
// Linux: the new file is made without a name, so that a run that ends at
// any moment before the rename, even by SIGKILL, leaves nothing behind. It
// is written and flushed, then given the temporary name and renamed over
// the target with the signals held off.
Nameless replace_with_nameless_file(const char* resolved, const char* directory,
                                    const std::uint8_t* bytes, std::size_t size) {
    const int fd = open(directory, O_TMPFILE | O_WRONLY | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (fd < 0) {
        return Nameless::kUnavailable; // an older kernel, or a file system without them
    }
    if (!write_all(fd, bytes, size) || !take_over_status(fd, resolved) || !sync_to_disk(fd)) {
        fail_with_errno();
        close(fd);
        return Nameless::kFailed;
    }
    sigset_t before;
    hold_off_fatal_signals(before);
    // The file is linked through its entry in /proc, which needs no privilege.
    char self[sizeof "/proc/self/fd/" + 3 * sizeof(int)];
    std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
    char* const letters = g_temporary_name + std::strlen(g_temporary_name) - kUniqueLetters;
    std::uint32_t seed = static_cast<std::uint32_t>(getpid()) * 2654435761u ^
                         static_cast<std::uint32_t>(std::clock());
    bool linked = false;
    for (int attempt = 0; attempt < kMostTemporaryNames && !linked; ++attempt) {
        seed = seed * 1664525u + 1013904223u;
        for (std::size_t i = 0; i < kUniqueLetters; ++i) {
            letters[i] = "abcdefghijklmnopqrstuvwxyz0123456789"[(seed >> (5 * i)) % 36];
        }
        linked = linkat(AT_FDCWD, self, AT_FDCWD, g_temporary_name, AT_SYMLINK_FOLLOW) == 0;
        if (!linked && errno != EEXIST) {
            break;
        }
    }
    close(fd);
    if (!linked) {
        // Without /proc the portable way does it; a signal held off until
        // now ends the run with nothing written.
        std::memset(letters, 'X', kUniqueLetters);
        sigprocmask(SIG_SETMASK, &before, nullptr);
        return Nameless::kUnavailable;
    }
    if (std::rename(g_temporary_name, resolved) != 0) {
        fail_with_errno();
        unlink(g_temporary_name);
        return Nameless::kFailed;
    }
    return Nameless::kReplaced;
}
#else
Nameless replace_with_nameless_file(const char*, const char*, const std::uint8_t*, std::size_t) {
    return Nameless::kUnavailable;
}
#endif

} // namespace

void prepare_standard_streams() {
    for (int descriptor = 0; descriptor <= 2; ++descriptor) {
        if (fcntl(descriptor, F_GETFD) == -1 && errno == EBADF) {
            // The lowest free number is the one just found closed. Where
            // the null device cannot fill it, a file of ours could take its
            // place and receive the program's lines: the run ends at once,
            // with nothing written anywhere.
            if (open(kNullDevice, descriptor == 0 ? O_RDONLY : O_WRONLY) != descriptor) {
                _exit(kNoStandardStreams);
            }
        }
    }
}

bool is_directory_separator(char c) {
    return c == '/';
}

std::FILE* open_input(const char* path) {
    const int fd = open(path, O_RDONLY | O_NOCTTY);
    struct stat status {};
    std::FILE* in = nullptr;
    if (fd >= 0 && fstat(fd, &status) == 0) {
        if (S_ISDIR(status.st_mode)) {
            errno = EISDIR;
        } else {
            in = fdopen(fd, "rb");
        }
    }
    if (in == nullptr) {
        fail_with_errno();
        if (fd >= 0) {
            close(fd);
        }
    }
    return in;
}

bool regular_file_size(std::FILE* in, std::uint64_t& size) {
    struct stat status {};
    if (fstat(fileno(in), &status) != 0 || !S_ISREG(status.st_mode)) {
        return false;
    }
    size = static_cast<std::uint64_t>(status.st_size);
    return true;
}

bool is_same_file(std::FILE* in, const char* path) {
    struct stat input {};
    struct stat output {};
    return fstat(fileno(in), &input) == 0 && stat(path, &output) == 0 &&
           input.st_dev == output.st_dev && input.st_ino == output.st_ino;
}

bool can_replace(const char* target) {
    Path resolved;
    Path directory;
    if (*target == '\0') {
        errno = ENOENT;
        return fail_with_errno();
    }
    if (!resolve_links(target, resolved)) {
        return fail_with_errno();
    }
    directory_of(resolved, directory);
    if (faccessat(AT_FDCWD, directory, W_OK | X_OK, AT_EACCESS) != 0) {
        return fail_with_errno();
    }
    struct stat status {};
    if (stat(resolved, &status) != 0) {
        return errno == ENOENT || fail_with_errno();
    }
    if (!S_ISREG(status.st_mode)) {
        if (S_ISDIR(status.st_mode)) {
            errno = EISDIR;
            return fail_with_errno();
        }
        g_fault_reason = kNotARegularFile;
        return false;
    }
    const int fd = open(resolved, O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return fail_with_errno();
    }
    close(fd);
    return true;
}

Replaced replace_file(const char* target, const void* bytes, std::size_t size) {
    Path resolved;
    Path directory;
    if (!resolve_links(target, resolved) || !name_temporary_file(resolved, directory)) {
        fail_with_errno();
        return Replaced::kNotWritten;
    }
    report_file_size_limit();
    const auto* data = static_cast<const std::uint8_t*>(bytes);
    Nameless nameless = replace_with_nameless_file(resolved, directory, data, size);
    if (nameless == Nameless::kUnavailable) {
        nameless =
            replace_with_named_file(resolved, data, size) ? Nameless::kReplaced : Nameless::kFailed;
    }
    if (nameless == Nameless::kFailed) {
        return Replaced::kNotWritten;
    }
    // The rename is a change to the folder: flush that too, so that the new
    // file is still there after a power cut.
    const int directory_fd = open(directory, O_RDONLY | O_NOCTTY | O_CLOEXEC);
    if (directory_fd < 0) {
        fail_with_errno();
        return Replaced::kNotFlushed;
    }
    const bool flushed = sync_to_disk(directory_fd) || fail_with_errno();
    close(directory_fd);
    return flushed ? Replaced::kDone : Replaced::kNotFlushed;
}

const char* file_fault_reason() {
    if (g_fault_reason == kNotARegularFile) {
        return "Not a regular file";
    }
    return g_fault_reason == 0 ? "" : std::strerror(g_fault_reason);
}

void keep_read_fault_reason() {
    fail_with_errno();
}

int read_fault_errno() {
    return g_fault_reason;
}

void keep_read_fault_errno(int error_number) {
    g_fault_reason = error_number;
}

} // namespace zorvanel
