#include "driver/files.hpp"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zorvanel {
namespace {

constexpr char kTemporaryPattern[] = "%.*s.%s.XXXXXX"; // hidden, beside the target
constexpr mode_t kNewFileMode = 0666;                  // less the umask, as for any new file
constexpr int kFailure = -1; // exit status of a run that ends with an error line
constexpr int kFatalSignals[] = {SIGHUP, SIGINT, SIGQUIT, SIGPIPE, SIGTERM};

// Read by the signal handler.
char g_temporary_name[4096 + 16];
volatile std::sig_atomic_t g_temporary_live = 0;

extern "C" void remove_temporary_and_die(int signal_number) {
    if (g_temporary_live) {
        unlink(g_temporary_name);
    }
    // The handler was installed with SA_RESETHAND: the signal, raised again,
    // ends the process as it would have without us once the handler returns.
    raise(signal_number);
}

void guard_temporary_file() {
    struct sigaction action {}; // an empty mask: no other signal is held off
    action.sa_handler = remove_temporary_and_die;
    action.sa_flags = SA_RESETHAND;
    for (const int signal_number : kFatalSignals) {
        struct sigaction previous {};
        // A signal the caller chose to ignore (nohup, a background job) stays ignored.
        if (sigaction(signal_number, nullptr, &previous) == 0 && previous.sa_handler != SIG_IGN) {
            sigaction(signal_number, &action, nullptr);
        }
    }
    // Past a file-size limit, let the write fail and be reported instead of
    // the process being killed with the temporary file left behind.
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGXFSZ, &ignore, nullptr);
}

// The mode the finished file should have: that of the file it replaces, or
// the usual one for a new file.
bool target_mode(const char* target, mode_t& mode) {
    const int fd = open(target, O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (errno != ENOENT) {
            return false;
        }
        const mode_t mask = umask(0);
        umask(mask);
        mode = kNewFileMode & ~mask;
        return true;
    }
    struct stat status {};
    const bool regular = fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
    close(fd);
    mode = status.st_mode & 07777;
    return regular;
}

// Flushes the file's data to the disk. A file system that cannot (some
// network and user-space ones) says so with these errors; that is no
// reason to fail the write.
bool sync_to_disk(int descriptor) {
    return fsync(descriptor) == 0 || errno == EINVAL || errno == ENOTSUP || errno == ENOSYS;
}

} // namespace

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

bool open_output(const char* target, OutputFile& out) {
    out.stream = nullptr;
    mode_t mode = 0;
    // The temporary file goes in the target's directory, so the rename
    // stays within one file system.
    int directory_length = 0;
    for (int i = 0; target[i] != '\0'; ++i) {
        if (target[i] == '/') {
            directory_length = i + 1;
        }
    }
    if (!target_mode(target, mode) ||
        std::snprintf(g_temporary_name, sizeof g_temporary_name, kTemporaryPattern,
                      directory_length, target,
                      target + directory_length) >= static_cast<int>(sizeof g_temporary_name)) {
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
    out.descriptor = fd;
    out.stream = fdopen(fd, "wb");
    if (out.stream == nullptr || fchmod(fd, mode) != 0) {
        if (out.stream == nullptr) {
            close(fd);
        }
        discard_output(out);
        return false;
    }
    return true;
}

bool commit_output(OutputFile& out, const char* target) {
    const bool written = std::fflush(out.stream) == 0 && sync_to_disk(out.descriptor);
    const bool closed = std::fclose(out.stream) == 0;
    out.stream = nullptr;
    if (!written || !closed || std::rename(g_temporary_name, target) != 0) {
        discard_output(out);
        return false;
    }
    g_temporary_live = 0;
    return true;
}

void end_run_with_error(const char* message, OutputFile& out) {
    discard_output(out);
    std::fputs(message, stderr);
    std::fputs("\n", stderr);
    std::fflush(stderr);
    std::exit(kFailure);
}

void discard_output(OutputFile& out) {
    if (out.stream != nullptr) {
        std::fclose(out.stream);
        out.stream = nullptr;
    }
    if (g_temporary_live) {
        unlink(g_temporary_name);
        g_temporary_live = 0;
    }
}

} // namespace zorvanel
