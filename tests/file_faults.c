/* A library the end-to-end tests preload into a program (LD_PRELOAD) to
 * see and steer the calls it makes on its output file, at an exact moment
 * and with no waiting. The environment says what it does:
 *
 *   ZORVANEL_FAULT_LOG=PATH        appends one line per call: "open nameless",
 *                                  "write file", "fsync file", "fsync folder",
 *                                  "link", "rename"
 *   ZORVANEL_FAULT_NO_NAMELESS=1   opening a nameless file (O_TMPFILE) fails
 *                                  as on a file system without them
 *   ZORVANEL_FAULT_SIGNAL=N        raises signal N at each write to a regular
 *                                  file, or with ZORVANEL_FAULT_SIGNAL_AT=link
 *                                  or =rename at that call instead
 *   ZORVANEL_FAULT_FOLDER=fsync    flushing a folder fails with EIO
 *   ZORVANEL_FAULT_FOLDER=open     opening a folder fails with EMFILE
 *   ZORVANEL_FAULT_WRITE=eintr     the first write to a regular file is
 *                                  interrupted (EINTR) before it takes a byte
 *   ZORVANEL_FAULT_RENAME=fail     renaming fails with EACCES
 *   ZORVANEL_FAULT_NAMES=PATH      appends the name each link makes and each
 *                                  rename takes away, one a line
 *   ZORVANEL_FAULT_FORK=fail       starting a process fails with EAGAIN
 *   ZORVANEL_FAULT_PIPE=fail       making a pipe fails with EMFILE
 *   ZORVANEL_FAULT_LIBRARY=NAME    loading a library whose name holds NAME
 *                                  fails, as on a system without it
 */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

typedef ssize_t (*WriteCall)(int, const void*, size_t);
typedef int (*OpenCall)(const char*, int, ...);
typedef int (*FsyncCall)(int);
typedef int (*LinkatCall)(int, const char*, int, const char*, int);
typedef int (*RenameCall)(const char*, const char*);

/* The next definition of `symbol`, the C library's, into `*call` (copied:
 * ISO C has no cast from an object pointer to a function pointer). */
static void find_next(const char* symbol, void* call, size_t size) {
    void* found = dlsym(RTLD_NEXT, symbol);
    memcpy(call, &found, size);
}

static ssize_t real_write(int fd, const void* bytes, size_t size) {
    WriteCall next;
    find_next("write", &next, sizeof next);
    return next(fd, bytes, size);
}

static int is_set(const char* name, const char* value) {
    const char* set = getenv(name);
    return set != NULL && strcmp(set, value) == 0;
}

/* Appends `line` to the file that the environment variable `list` names,
 * when it names one. */
static void append_to(const char* list, const char* line) {
    const char* path = getenv(list);
    if (path == NULL) {
        return;
    }
    OpenCall next_open;
    find_next("open", &next_open, sizeof next_open);
    const int fd = next_open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd >= 0) {
        real_write(fd, line, strlen(line));
        real_write(fd, "\n", 1);
        close(fd);
    }
}

static void note(const char* what) {
    append_to("ZORVANEL_FAULT_LOG", what);
}

/* Raises the signal asked for when `moment` is the one asked for. */
static void signal_at(const char* moment) {
    const char* signal_number = getenv("ZORVANEL_FAULT_SIGNAL");
    const char* at = getenv("ZORVANEL_FAULT_SIGNAL_AT");
    if (signal_number != NULL && strcmp(at != NULL ? at : "write", moment) == 0) {
        raise(atoi(signal_number));
    }
}

static int kind_of(int fd) {
    struct stat status;
    return fstat(fd, &status) == 0 ? (int)(status.st_mode & S_IFMT) : 0;
}

static int is_folder(const char* path) {
    struct stat status;
    return stat(path, &status) == 0 && S_ISDIR(status.st_mode);
}

static int open_with(const char* symbol, const char* path, int flags, mode_t mode) {
    OpenCall next;
    find_next(symbol, &next, sizeof next);
#ifdef O_TMPFILE
    if ((flags & O_TMPFILE) == O_TMPFILE) {
        note("open nameless");
        if (is_set("ZORVANEL_FAULT_NO_NAMELESS", "1")) {
            errno = EOPNOTSUPP;
            return -1;
        }
        return next(path, flags, mode);
    }
#endif
    if (is_set("ZORVANEL_FAULT_FOLDER", "open") && is_folder(path)) {
        errno = EMFILE;
        return -1;
    }
    return next(path, flags, mode);
}

static mode_t mode_argument(int flags, va_list arguments) {
#ifdef O_TMPFILE
    if ((flags & O_TMPFILE) == O_TMPFILE) {
        return (mode_t)va_arg(arguments, int);
    }
#endif
    return (flags & O_CREAT) ? (mode_t)va_arg(arguments, int) : 0;
}

int open(const char* path, int flags, ...) {
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = mode_argument(flags, arguments);
    va_end(arguments);
    return open_with("open", path, flags, mode);
}

int open64(const char* path, int flags, ...) {
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = mode_argument(flags, arguments);
    va_end(arguments);
    return open_with("open64", path, flags, mode);
}

ssize_t write(int fd, const void* bytes, size_t size) {
    if (fd > 2 && kind_of(fd) == S_IFREG) {
        note("write file");
        signal_at("write");
        static int interrupted = 0;
        if (is_set("ZORVANEL_FAULT_WRITE", "eintr") && !interrupted) {
            interrupted = 1;
            errno = EINTR;
            return -1;
        }
    }
    return real_write(fd, bytes, size);
}

int fsync(int fd) {
    FsyncCall next;
    find_next("fsync", &next, sizeof next);
    if (kind_of(fd) == S_IFDIR) {
        note("fsync folder");
        if (is_set("ZORVANEL_FAULT_FOLDER", "fsync")) {
            errno = EIO;
            return -1;
        }
    } else {
        note("fsync file");
    }
    return next(fd);
}

int linkat(int from_fd, const char* from, int to_fd, const char* to, int flags) {
    LinkatCall next;
    find_next("linkat", &next, sizeof next);
    note("link");
    append_to("ZORVANEL_FAULT_NAMES", to);
    signal_at("link");
    return next(from_fd, from, to_fd, to, flags);
}

int rename(const char* from, const char* to) {
    RenameCall next;
    find_next("rename", &next, sizeof next);
    note("rename");
    append_to("ZORVANEL_FAULT_NAMES", from);
    signal_at("rename");
    if (is_set("ZORVANEL_FAULT_RENAME", "fail")) {
        errno = EACCES;
        return -1;
    }
    return next(from, to);
}

pid_t fork(void) {
    if (is_set("ZORVANEL_FAULT_FORK", "fail")) {
        errno = EAGAIN;
        return -1;
    }
    pid_t (*next)(void);
    find_next("fork", &next, sizeof next);
    return next();
}

int pipe2(int fds[2], int flags) {
    if (is_set("ZORVANEL_FAULT_PIPE", "fail")) {
        errno = EMFILE;
        return -1;
    }
    int (*next)(int*, int);
    find_next("pipe2", &next, sizeof next);
    return next(fds, flags);
}

void* dlopen(const char* name, int flags) {
    const char* missing = getenv("ZORVANEL_FAULT_LIBRARY");
    if (missing != NULL && name != NULL && strstr(name, missing) != NULL) {
        return NULL;
    }
    void* (*next)(const char*, int);
    find_next("dlopen", &next, sizeof next);
    return next(name, flags);
}
