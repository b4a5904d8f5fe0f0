// Decoding apart on Linux: a forked child, which reads the picture under
// the caps of decode_apart.hpp and a seccomp filter, and hands the
// reduction back over a pipe.
//
// The child: its standard input is /dev/null and its standard output and
// error go to a second pipe that the program drains and never shows, so
// that no decoder's message reaches the terminal; every other descriptor
// but the picture's is closed; its data (RLIMIT_DATA: the heap, private
// mappings, thread stacks) is held to kDecodeMemory less the room the
// program takes for the grid handed back, its processor time to
// kDecodeSeconds, and it may write no file and dump no core. Then the
// filter: it may read what it has and open files for reading only (the
// libraries loaded at run time and the fonts an SVG's text needs), map
// memory, start threads, and write to its pipes; every other call, a
// socket, a process, a file opened for writing, fails.
#include "platform/decode_apart_parts.hpp"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <initializer_list>
#include <malloc.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <seccomp.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include "platform/files.hpp"
#include "platform/pictures_linux.hpp"

namespace zorvanel {
namespace {

// A decoder that gave up on a picture after its memory came this near the
// cap ran out of it, whatever it called the fault: the allocation that
// failed was for a frame or a plane of many megabytes.
constexpr std::size_t kNearTheCapRoom = std::size_t{128} << 20;
// The child's own exit status when it could not put its confinement on; it
// decodes nothing then.
constexpr int kNotConfined = 3;
// The processors the child may run on: codecs start a thread, and buffers
// for it, for each processor they see (dav1d, under libheif), so that a
// picture's memory, and its verdict, would otherwise grow with the machine.
constexpr int kDecodeProcessors = 4;
// The stack of each thread a codec starts, which counts against the
// child's memory: the C library's default would be 8 MiB.
constexpr std::size_t kThreadStack = std::size_t{1} << 20;

#if defined(__SANITIZE_ADDRESS__)
// AddressSanitizer maps terabytes of shadow memory, which the data limit
// counts: its builds hold the child to the processor's cap alone.
constexpr bool kMemoryCapped = false;
#else
constexpr bool kMemoryCapped = true;
#endif

// ------------------------------------------------------------ the child

bool write_all(int fd, const void* bytes, std::size_t size) {
    const auto* p = static_cast<const std::uint8_t*>(bytes);
    while (size > 0) {
        const ssize_t n = write(fd, p, size);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// Closes every descriptor but 0, 1, 2 and those in `kept`: the ranges
// between them at once, or, on a kernel without close_range, each one the
// process lists.
void close_all_but(const int (&kept)[2]) {
    const int low = kept[0] < kept[1] ? kept[0] : kept[1];
    const int high = kept[0] < kept[1] ? kept[1] : kept[0];
    unsigned first = STDERR_FILENO + 1;
    bool closed = true;
    for (const int fd : {low, high}) {
        if (fd >= static_cast<int>(first)) {
            closed =
                closed && (fd == static_cast<int>(first) || close_range(first, fd - 1, 0) == 0);
            first = static_cast<unsigned>(fd) + 1;
        }
    }
    if (closed && close_range(first, ~0U, 0) == 0) {
        return;
    }
    DIR* folder = opendir("/proc/self/fd");
    if (folder == nullptr) {
        return;
    }
    int listed[256];
    int count = 0;
    const int own = dirfd(folder);
    for (dirent* entry = readdir(folder); entry != nullptr; entry = readdir(folder)) {
        const int fd = std::atoi(entry->d_name);
        if (fd > STDERR_FILENO && fd != own && fd != kept[0] && fd != kept[1] && count < 256) {
            listed[count++] = fd;
        }
    }
    closedir(folder);
    for (int i = 0; i < count; ++i) {
        close(listed[i]);
    }
}

// Holds the child to kDecodeProcessors of those it may run on, for the
// codecs that start a thread for each (HEIC's and AVIF's).
void hold_to_processors(PictureFormat format) {
    cpu_set_t processors;
    if ((format != PictureFormat::kHeic && format != PictureFormat::kAvif) ||
        sched_getaffinity(0, sizeof processors, &processors) != 0) {
        return;
    }
    int kept = 0;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (CPU_ISSET(cpu, &processors) && ++kept > kDecodeProcessors) {
            CPU_CLR(cpu, &processors);
        }
    }
    sched_setaffinity(0, sizeof processors, &processors);
}

bool hold_to(int resource, rlim_t soft, rlim_t hard) {
    const rlimit limit{soft, hard};
    return setrlimit(resource, &limit) == 0;
}

bool allow(scmp_filter_ctx filter, const char* name) {
    const int call = seccomp_syscall_resolve_name(name);
    // A call this system does not have needs no rule.
    return call == __NR_SCMP_ERROR || seccomp_rule_add(filter, SCMP_ACT_ALLOW, call, 0) == 0;
}

// The calls that decoding needs and that reach nothing beyond the child:
// reading what it holds, memory, threads and their waits, time, signals to
// itself, and what the libraries ask of the system about itself.
constexpr const char* kAllowed[] = {
    "read",
    "pread64",
    "readv",
    "preadv",
    "lseek",
    "close",
    "fstat",
    "newfstatat",
    "stat",
    "lstat",
    "statx",
    "fstatfs",
    "statfs",
    "access",
    "faccessat",
    "faccessat2",
    "readlink",
    "readlinkat",
    "getdents64",
    "getcwd",
    "fcntl",
    "fadvise64",
    "flock",
    "mmap",
    "munmap",
    "mremap",
    "mprotect",
    "madvise",
    "brk",
    "membarrier",
    "futex",
    "set_robust_list",
    "get_robust_list",
    "rseq",
    "set_tid_address",
    "exit",
    "exit_group",
    "rt_sigaction",
    "rt_sigprocmask",
    "rt_sigreturn",
    "sigaltstack",
    "getpid",
    "gettid",
    "getppid",
    "sched_getaffinity",
    "sched_yield",
    "sched_getparam",
    "sched_getscheduler",
    "getrandom",
    "clock_gettime",
    "clock_getres",
    "clock_nanosleep",
    "nanosleep",
    "gettimeofday",
    "time",
    "getrusage",
    "sysinfo",
    "uname",
    "getuid",
    "geteuid",
    "getgid",
    "getegid",
    "getresuid",
    "getresgid",
    "getrlimit",
    "poll",
    "ppoll",
    "eventfd2",
    "restart_syscall",
};

// A rule's condition on argument `arg` of a call: `value` against `datum`
// by `op`, or, masked by `datum`, against `value`. (libseccomp's SCMP_A0
// and its kind make C's compound literals, which C++ has not.)
scmp_arg_cmp argument(unsigned arg, scmp_compare op, scmp_datum_t datum, scmp_datum_t value = 0) {
    scmp_arg_cmp condition{};
    condition.arg = arg;
    condition.op = op;
    condition.datum_a = datum;
    condition.datum_b = value;
    return condition;
}

bool confine(int result_fd) {
    scmp_filter_ctx filter = seccomp_init(SCMP_ACT_ERRNO(EPERM));
    if (filter == nullptr) {
        return false;
    }
    bool made = true;
    for (const char* name : kAllowed) {
        made = made && allow(filter, name);
    }
    // Writes to its pipes alone (standard output and error go to the
    // messages' pipe).
    for (const int fd : {STDOUT_FILENO, STDERR_FILENO, result_fd}) {
        made =
            made && seccomp_rule_add(filter, SCMP_ACT_ALLOW, SCMP_SYS(write), 1,
                                     argument(0, SCMP_CMP_EQ, static_cast<scmp_datum_t>(fd))) == 0;
        made =
            made && seccomp_rule_add(filter, SCMP_ACT_ALLOW, SCMP_SYS(writev), 1,
                                     argument(0, SCMP_CMP_EQ, static_cast<scmp_datum_t>(fd))) == 0;
    }
    // Files opened for reading alone.
    constexpr scmp_datum_t kWriting = O_ACCMODE | O_CREAT | O_TRUNC | O_APPEND;
    made = made && seccomp_rule_add(filter, SCMP_ACT_ALLOW, SCMP_SYS(openat), 1,
                                    argument(2, SCMP_CMP_MASKED_EQ, kWriting, O_RDONLY)) == 0;
    made = made && seccomp_rule_add(filter, SCMP_ACT_ALLOW, SCMP_SYS(open), 1,
                                    argument(1, SCMP_CMP_MASKED_EQ, kWriting, O_RDONLY)) == 0;
    // Threads, never a process; clone3's arguments lie in memory, where a
    // filter cannot look, so it is refused as unknown and the C library
    // falls back to clone.
    made =
        made && seccomp_rule_add(filter, SCMP_ACT_ALLOW, SCMP_SYS(clone), 1,
                                 argument(0, SCMP_CMP_MASKED_EQ, CLONE_THREAD, CLONE_THREAD)) == 0;
    made = made && seccomp_rule_add(filter, SCMP_ACT_ERRNO(ENOSYS), SCMP_SYS(clone3), 0) == 0;
    // Signals to itself alone (abort), limits read and never set, its
    // threads' names.
    const auto self = static_cast<scmp_datum_t>(getpid());
    made = made && seccomp_rule_add(filter, SCMP_ACT_ALLOW, SCMP_SYS(tgkill), 1,
                                    argument(0, SCMP_CMP_EQ, self)) == 0;
    made = made && seccomp_rule_add(filter, SCMP_ACT_ALLOW, SCMP_SYS(kill), 1,
                                    argument(0, SCMP_CMP_EQ, self)) == 0;
    made = made && seccomp_rule_add(filter, SCMP_ACT_ALLOW, SCMP_SYS(prlimit64), 1,
                                    argument(2, SCMP_CMP_EQ, 0)) == 0;
    made = made && seccomp_rule_add(filter, SCMP_ACT_ALLOW, SCMP_SYS(prctl), 1,
                                    argument(0, SCMP_CMP_EQ, PR_SET_NAME)) == 0;
    made = made && seccomp_load(filter) == 0;
    seccomp_release(filter);
    return made;
}

#ifdef ZORVANEL_DECODER_HOOKS
// A test build's ways to make the child fail on purpose, named by the
// environment: run past the memory cap, crash, spin past the processor's
// cap, hand back half the grid, try what the filter forbids.
void test_hook(const char* when, int result_fd) {
    const char* hook = decoder_hook(when);
    if (hook == nullptr) {
        return;
    }
    if (std::strcmp(hook, "allocate") == 0) {
        for (;;) {
            auto* block = static_cast<char*>(std::malloc(std::size_t{16} << 20));
            if (block == nullptr) {
                std::fputs("memory allocation of 16777216 bytes failed\n", stderr);
                std::abort();
            }
            std::memset(block, 1, std::size_t{16} << 20);
        }
    } else if (std::strcmp(hook, "crash") == 0) {
        std::raise(SIGSEGV);
    } else if (std::strcmp(hook, "spin") == 0) {
        for (volatile unsigned long i = 0;; ++i) {
        }
    } else if (std::strcmp(hook, "short") == 0) {
        const HandbackHeader header{};
        write_all(result_fd, &header, sizeof header / 2);
        _exit(0);
    } else if (std::strcmp(hook, "escape") == 0) {
        // What the filter refuses: a file opened for writing, a process, a
        // socket. The child decodes on when each is refused, and hands
        // back nothing when any is not.
        const int file = open("escaped", O_WRONLY | O_CREAT, 0600);
        const pid_t forked = fork();
        if (forked == 0) {
            _exit(0);
        }
        const int network = socket(AF_INET, SOCK_STREAM, 0);
        if (file >= 0 || forked >= 0 || network >= 0) {
            _exit(1);
        }
    }
}
#else
void test_hook(const char*, int) {}
#endif

// The child's own memory from /proc/self/status, in bytes (0 where it
// cannot be read): its address space, its peak, its data.
struct OwnMemory {
    std::size_t size;
    std::size_t peak;
    std::size_t data;
};

OwnMemory own_memory() {
    OwnMemory memory{};
    std::FILE* status = std::fopen("/proc/self/status", "r");
    if (status == nullptr) {
        return memory;
    }
    const struct {
        const char* field;
        std::size_t* value;
    } fields[] = {{"VmSize:", &memory.size}, {"VmPeak:", &memory.peak}, {"VmData:", &memory.data}};
    char line[256];
    while (std::fgets(line, sizeof line, status) != nullptr) {
        for (const auto& f : fields) {
            const std::size_t length = std::strlen(f.field);
            if (std::strncmp(line, f.field, length) == 0) {
                *f.value = std::strtoull(line + length, nullptr, 10) * 1024;
            }
        }
    }
    std::fclose(status);
    return memory;
}

[[noreturn]] void run_child(int result_fd, int message_fd, PictureStream& stream,
                            PictureFormat format, Reduction& reduction,
                            PictureFault (*read)(PictureStream&, PictureFormat, Reduction&)) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    const int null = open("/dev/null", O_RDONLY);
    if (null < 0 || dup2(null, STDIN_FILENO) < 0 || dup2(message_fd, STDOUT_FILENO) < 0 ||
        dup2(message_fd, STDERR_FILENO) < 0) {
        _exit(kNotConfined);
    }
    const int kept[2] = {stream.file != nullptr ? fileno(stream.file) : -1, result_fd};
    close_all_but(kept);
    mallopt(M_ARENA_MAX, 2);
    hold_to_processors(format);
    pthread_attr_t threads;
    if (pthread_attr_init(&threads) == 0) {
        pthread_attr_setstacksize(&threads, kThreadStack);
        pthread_setattr_default_np(&threads);
        pthread_attr_destroy(&threads);
    }
    // The library that reads the format, loaded before the limits and the
    // filter go on (a library that cannot be loaded is the reader's line).
    load_decoder_for(format);
    if ((kMemoryCapped && !hold_to(RLIMIT_DATA, kChildMemory, kChildMemory)) ||
        !hold_to(RLIMIT_CPU, kDecodeSeconds, kDecodeSeconds + 1) || !hold_to(RLIMIT_FSIZE, 0, 0) ||
        !hold_to(RLIMIT_CORE, 0, 0) || !confine(result_fd)) {
        _exit(kNotConfined);
    }
    test_hook("", result_fd);
    const OwnMemory at_start = own_memory();
    PictureFault fault = read(stream, format, reduction);
    if (fault == PictureFault::kDamaged && kMemoryCapped &&
        own_memory().peak - at_start.size + at_start.data + kNearTheCapRoom >= kChildMemory) {
        fault = PictureFault::kNoMemory;
    }
    test_hook("after-", result_fd);
    int fd = result_fd;
    const auto write_to = [](void* sink, const void* bytes, std::size_t size) {
        return write_all(*static_cast<int*>(sink), bytes, size);
    };
    _exit(give_handback(write_to, &fd, reduction, fault) ? 0 : 1);
}

// ---------------------------------------------------------- the program

struct Child {
    pid_t pid;
    int result_fd;
    int message_fd;
    timespec deadline;
    DecoderMessages messages;
    bool late;
};

long milliseconds_left(const timespec& deadline) {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const long left =
        (deadline.tv_sec - now.tv_sec) * 1000 + (deadline.tv_nsec - now.tv_nsec) / 1000000;
    return left > 0 ? left : 0;
}

// Takes what the child says on its messages' pipe, keeping the first of it.
bool take_messages(Child& child) {
    char chunk[4096];
    const ssize_t n = ::read(child.message_fd, chunk, sizeof chunk);
    if (n <= 0) {
        if (n < 0 && errno == EINTR) {
            return true;
        }
        close(child.message_fd);
        child.message_fd = -1;
        return false;
    }
    keep_messages(child.messages, chunk, static_cast<std::size_t>(n));
    return true;
}

// Reads `size` bytes of the hand-back, taking the child's messages as they
// come: false at its end, on a failure or past the deadline.
bool read_result(Child& child, void* bytes, std::size_t size) {
    auto* p = static_cast<std::uint8_t*>(bytes);
    while (size > 0) {
        pollfd fds[2] = {{child.result_fd, POLLIN, 0}, {child.message_fd, POLLIN, 0}};
        const int ready = poll(fds, child.message_fd >= 0 ? 2 : 1,
                               static_cast<int>(milliseconds_left(child.deadline)));
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready <= 0) {
            child.late = ready == 0;
            return false;
        }
        if (fds[1].revents != 0) {
            take_messages(child);
        }
        if (fds[0].revents == 0) {
            continue;
        }
        const ssize_t n = ::read(child.result_fd, p, size);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// The verdict on a child that has ended, from how it ended and what it
// handed back.
PictureFault verdict(const Child& child, int status, const rusage& usage, PictureFault handed,
                     bool whole) {
    const long seconds = usage.ru_utime.tv_sec + usage.ru_stime.tv_sec;
    const long peak = usage.ru_maxrss; // kilobytes
    const bool near_cap =
        static_cast<std::size_t>(peak) * 1024 >= kChildMemory / 100 * kNearTheCapPercent;
    if (whole) {
        return whole_verdict(handed, child.messages, false);
    }
    if (child.late || seconds >= kDecodeSeconds ||
        (WIFSIGNALED(status) && WTERMSIG(status) == SIGXCPU)) {
        return PictureFault::kTooSlow;
    }
    if (WIFSIGNALED(status)) {
        if (says_out_of_memory(child.messages) || near_cap) {
            return PictureFault::kNoMemory;
        }
        keep_decoder_fault_reason(strsignal(WTERMSIG(status)));
        return PictureFault::kDecoderStopped;
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == kNotConfined) {
        keep_decoder_fault_reason("it could not be confined");
        return PictureFault::kDecoderStopped;
    }
    if (says_out_of_memory(child.messages)) {
        return PictureFault::kNoMemory;
    }
    keep_decoder_fault_reason("it handed back no sound picture");
    return PictureFault::kDecoderStopped;
}

} // namespace

PictureFault decode_apart(PictureStream& stream, PictureFormat format, Reduction& reduction,
                          PictureFault (*read)(PictureStream&, PictureFormat, Reduction&)) {
    int result[2];
    int messages[2];
    if (pipe2(result, O_CLOEXEC) != 0) {
        keep_decoder_fault_reason(std::strerror(errno));
        return PictureFault::kDecoderNotStarted;
    }
    if (pipe2(messages, O_CLOEXEC) != 0) {
        keep_decoder_fault_reason(std::strerror(errno));
        close(result[0]);
        close(result[1]);
        return PictureFault::kDecoderNotStarted;
    }
    std::fflush(nullptr);
    Child child{};
    child.pid = fork();
    if (child.pid == 0) {
        close(result[0]);
        close(messages[0]);
        run_child(result[1], messages[1], stream, format, reduction, read);
    }
    const int fork_error = errno;
    close(result[1]);
    close(messages[1]);
    child.result_fd = result[0];
    child.message_fd = messages[0];
    if (child.pid < 0) {
        close(child.result_fd);
        close(child.message_fd);
        keep_decoder_fault_reason(std::strerror(fork_error));
        return PictureFault::kDecoderNotStarted;
    }
    clock_gettime(CLOCK_MONOTONIC, &child.deadline);
    child.deadline.tv_sec += kDecodeClockSeconds;
    bool whole = false;
    const auto read_from = [](void* source, void* bytes, std::size_t size) {
        return read_result(*static_cast<Child*>(source), bytes, size);
    };
    const PictureFault handed = take_handback(read_from, &child, reduction, whole);
    if (child.late) {
        kill(child.pid, SIGKILL);
    }
    // A child still writing what was refused ends on the closed pipe.
    close(child.result_fd);
    // What it still says, until it ends (it has handed back all it will).
    while (child.message_fd >= 0 && milliseconds_left(child.deadline) > 0) {
        pollfd fd{child.message_fd, POLLIN, 0};
        if (poll(&fd, 1, static_cast<int>(milliseconds_left(child.deadline))) <= 0) {
            break;
        }
        take_messages(child);
    }
    if (child.message_fd >= 0) {
        child.late = child.late || milliseconds_left(child.deadline) == 0;
        kill(child.pid, SIGKILL);
        close(child.message_fd);
    }
    int status = 0;
    rusage usage{};
    while (wait4(child.pid, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    const PictureFault fault = verdict(child, status, usage, handed, whole);
    if (fault != PictureFault::kNone && handed == PictureFault::kNone) {
        end_reduction(reduction);
    }
    return fault;
}

} // namespace zorvanel
