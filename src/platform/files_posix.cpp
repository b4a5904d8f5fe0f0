// The files of a run on POSIX systems. Only POSIX calls: no Linux-only ones.
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/files.hpp"
#include "platform/streams.hpp"

namespace zorvanel {
namespace {

constexpr std::size_t kPathMax = 4096;
constexpr char kNullDevice[] = "/dev/null";
constexpr char kTemporaryPattern[] = "%.*s.%s.XXXXXX";     // hidden, beside the target
constexpr std::size_t kTemporarySuffix = sizeof ".XXXXXX"; // and the leading dot
constexpr mode_t kNewFileMode = 0666;                      // less the umask
constexpr mode_t kPermissionBits = 07777;
constexpr int kMostLinks = 40; // links followed before giving up, as the kernel does
// The signals that end a process by default and that a user or a session
// sends: each of them removes the temporary file first.
constexpr int kFatalSignals[] = {SIGHUP,  SIGINT,  SIGQUIT, SIGPIPE,
                                 SIGTERM, SIGALRM, SIGUSR1, SIGUSR2};

using Path = char[kPathMax];

// Read by the signal handler.
char g_temporary_name[kPathMax + kTemporarySuffix];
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
    // Past a file-size limit the write fails and is reported, instead of
    // the process being killed.
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGXFSZ, &ignore, nullptr);
}

void hold_off_fatal_signals() {
    sigset_t set;
    sigemptyset(&set);
    for (const int signal_number : kFatalSignals) {
        sigaddset(&set, signal_number);
    }
    sigprocmask(SIG_BLOCK, &set, nullptr);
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
        if (length < 0 || static_cast<std::size_t>(length) >= kPathMax) {
            return false;
        }
        // A relative link is relative to the directory that holds it.
        const std::size_t kept = link[0] == '/' ? 0 : directory_length(resolved);
        if (kept + static_cast<std::size_t>(length) >= kPathMax) {
            return false;
        }
        std::memcpy(resolved + kept, link, static_cast<std::size_t>(length));
        resolved[kept + static_cast<std::size_t>(length)] = '\0';
    }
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
        if (fchown(descriptor, old.st_uid, old.st_gid) != 0) {
            fchown(descriptor, static_cast<uid_t>(-1), old.st_gid); // the group alone, if we may
        }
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

} // namespace

void prepare_standard_streams() {
    for (int descriptor = 0; descriptor <= 2; ++descriptor) {
        if (fcntl(descriptor, F_GETFD) == -1 && errno == EBADF) {
            // The lowest free number is the one just found closed.
            open(kNullDevice, descriptor == 0 ? O_RDONLY : O_WRONLY);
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
    if (fd >= 0 && fstat(fd, &status) == 0 && !S_ISDIR(status.st_mode)) {
        in = fdopen(fd, "rb");
    }
    if (in == nullptr && fd >= 0) {
        close(fd);
    }
    return in;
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
    if (!resolve_links(target, resolved)) {
        return false;
    }
    directory_of(resolved, directory);
    if (faccessat(AT_FDCWD, directory, W_OK | X_OK, AT_EACCESS) != 0) {
        return false;
    }
    struct stat status {};
    if (stat(resolved, &status) != 0) {
        return errno == ENOENT;
    }
    if (!S_ISREG(status.st_mode)) {
        return false;
    }
    const int fd = open(resolved, O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    close(fd);
    return true;
}

bool replace_file(const char* target, const void* bytes, std::size_t size) {
    Path resolved;
    if (!resolve_links(target, resolved)) {
        return false;
    }
    const std::size_t split = directory_length(resolved);
    if (std::snprintf(g_temporary_name, sizeof g_temporary_name, kTemporaryPattern,
                      static_cast<int>(split), resolved,
                      resolved + split) >= static_cast<int>(sizeof g_temporary_name)) {
        return false;
    }
    guard_temporary_file();
    // Live before it exists: a signal during mkstemp then removes what it made.
    g_temporary_live = 1;
    const int fd = mkstemp(g_temporary_name);
    if (fd < 0) {
        g_temporary_live = 0;
        return false;
    }
    bool done = write_all(fd, static_cast<const std::uint8_t*>(bytes), size) &&
                take_over_status(fd, resolved) && sync_to_disk(fd);
    done = close(fd) == 0 && done;
    if (done) {
        hold_off_fatal_signals();
        done = std::rename(g_temporary_name, resolved) == 0;
    }
    if (!done) {
        unlink(g_temporary_name);
        g_temporary_live = 0;
        return false;
    }
    g_temporary_live = 0;
    // The rename is a change to the directory: flush that too, so that the
    // new file is still there after a power cut.
    Path directory;
    directory_of(resolved, directory);
    const int directory_fd = open(directory, O_RDONLY | O_NOCTTY);
    if (directory_fd >= 0) {
        sync_to_disk(directory_fd);
        close(directory_fd);
    }
    return true;
}

} // namespace zorvanel
