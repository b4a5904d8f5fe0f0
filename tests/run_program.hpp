// Runs a built executable the way a user does: in a directory of its own,
// with arguments, a standard input, and its output caught in files.
#pragma once

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <grp.h>
#include <gtest/gtest.h>
#include <iterator>
#include <map>
#include <poll.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <system_error>
#include <termios.h>
#include <unistd.h>
#include <vector>

// The programs under test are this build's, or a Windows build's run under
// a launcher (Wine): ZORVANEL_LAUNCHER names it.
#ifndef ZORVANEL_LAUNCHER
#define ZORVANEL_LAUNCHER ""
#endif

namespace zorvanel::test {

namespace fs = std::filesystem;

// True when the programs under test are Windows programs.
inline constexpr bool kWindowsPrograms = sizeof ZORVANEL_LAUNCHER > 1;

struct RunOptions {
    std::string input;        // standard input
    fs::path input_file;      // or this file as standard input
    bool close_input = false; // start with standard input closed
    rlim_t file_size_limit = RLIM_INFINITY;
    rlim_t memory_limit = RLIM_INFINITY;  // bytes of address space
    std::vector<std::string> environment; // NAME=value, added to the test's own
    uid_t user = 0;                       // run as this user and its own group
    bool as_user = false;                 // (root alone may)
    bool native = false;                  // a program of this system, not through the launcher
};

struct Outcome {
    int exit_status = -1; // -1 when ended by a signal
    int signal = 0;
    std::string out;
    std::string err;
    long max_rss_kb = 0;
    long long bytes_read = -1; // by read calls, where the system counts them
};

inline std::string slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void spit(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// Every regular file below `dir` with its contents, to see what a run changed.
inline std::map<std::string, std::string> snapshot(const fs::path& dir) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
        files[entry.path().lexically_relative(dir).string()] =
            entry.is_regular_file() ? slurp(entry.path()) : std::string("<not a file>");
    }
    return files;
}

// A fresh temporary directory, removed with all it holds at the end.
struct ScratchDir {
    fs::path path;
    ScratchDir() {
        std::string pattern = (fs::temp_directory_path() / "zorvanel-test-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) {
            throw std::system_error(errno, std::generic_category(), "mkdtemp " + pattern);
        }
        path = pattern;
    }
    ~ScratchDir() {
        std::error_code ignored;
        fs::permissions(path, fs::perms::owner_all, fs::perm_options::add, ignored);
        fs::remove_all(path, ignored);
    }
};

// Starts `program` in `dir` with standard output and error sent to files
// in `io`; returns the child's process id.
inline pid_t start(const std::string& program, const fs::path& dir, const fs::path& io,
                   const std::vector<std::string>& args, const RunOptions& options, int input_fd) {
    const std::string out = (io / "stdout").string();
    const std::string err = (io / "stderr").string();
    std::vector<char*> argv;
    std::vector<std::string> words = args;
    words.insert(words.begin(), program);
    if (kWindowsPrograms && !options.native) {
        words.insert(words.begin(), ZORVANEL_LAUNCHER);
    }
    for (std::string& w : words) {
        argv.push_back(w.data());
    }
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        if (chdir(dir.c_str()) != 0) {
            _exit(121);
        }
        dup2(input_fd, 0);
        dup2(open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), 1);
        dup2(open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), 2);
        if (options.close_input) {
            close(0);
        }
        if (options.file_size_limit != RLIM_INFINITY) {
            const rlimit limit{options.file_size_limit, options.file_size_limit};
            setrlimit(RLIMIT_FSIZE, &limit);
        }
        if (options.memory_limit != RLIM_INFINITY) {
            const rlimit limit{options.memory_limit, options.memory_limit};
            setrlimit(RLIMIT_AS, &limit);
        }
        const rlimit no_core{0, 0}; // a run ended by SIGQUIT leaves no core file behind
        setrlimit(RLIMIT_CORE, &no_core);
        for (const std::string& variable : options.environment) {
            const std::size_t equals = variable.find('=');
            setenv(variable.substr(0, equals).c_str(), variable.substr(equals + 1).c_str(), 1);
        }
        if (options.as_user && (setgroups(0, nullptr) != 0 || setgid(options.user) != 0 ||
                                setuid(options.user) != 0)) {
            _exit(122);
        }
        execv(argv[0], argv.data());
        _exit(127);
    }
    return pid;
}

// What an ended process `pid`, not yet reaped, read through read calls: -1
// where the system does not say (it does in /proc/PID/io).
inline long long bytes_read_by(pid_t pid) {
    std::ifstream io("/proc/" + std::to_string(pid) + "/io");
    std::string field;
    while (io >> field && field != "rchar:") {
    }
    long long count = 0;
    return io >> count ? count : -1;
}

// A Windows program's text as the same program's on POSIX: its lines end
// in CR LF, read here as LF. A line ending in LF alone shows as "<LF>".
inline std::string as_posix_text(const std::string& text) {
    if (!kWindowsPrograms) {
        return text;
    }
    std::string lines;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            continue;
        }
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) {
            lines += "<LF>";
        }
        lines += text[i];
    }
    return lines;
}

inline Outcome finish(pid_t pid, const fs::path& io, bool native = false) {
    Outcome run;
    // Wait for the end without reaping, while the counts can still be read.
    siginfo_t info{};
    while (waitid(P_PID, pid, &info, WEXITED | WNOWAIT) != 0) {
        if (errno != EINTR) {
            throw std::system_error(errno, std::generic_category(), "waitid");
        }
    }
    run.bytes_read = bytes_read_by(pid);
    int status = 0;
    rusage usage{};
    pid_t reaped = 0;
    while ((reaped = wait4(pid, &status, 0, &usage)) < 0 && errno == EINTR) {
    }
    if (reaped != pid) {
        throw std::system_error(errno, std::generic_category(), "wait4");
    }
    if (WIFEXITED(status)) {
        run.exit_status = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        run.signal = WTERMSIG(status);
    }
    run.max_rss_kb = usage.ru_maxrss;
    run.out = native ? slurp(io / "stdout") : as_posix_text(slurp(io / "stdout"));
    run.err = native ? slurp(io / "stderr") : as_posix_text(slurp(io / "stderr"));
    return run;
}

// Runs `program` in `dir` to its end.
inline Outcome run_program(const std::string& program, const fs::path& dir,
                           const std::vector<std::string>& args, const RunOptions& options = {}) {
    ScratchDir io;
    // The child starts as a copy of this process, so a large input is best
    // passed as a file: held here, it would count in the child's peak memory.
    fs::path input = options.input_file;
    if (input.empty()) {
        input = io.path / "stdin";
        spit(input, options.input);
    }
    const int input_fd = open(input.c_str(), O_RDONLY);
    const pid_t pid = start(program, dir, io.path, args, options, input_fd);
    close(input_fd);
    return finish(pid, io.path, options.native);
}

// What a run on a terminal showed, and how it ended.
struct TerminalOutcome {
    int exit_status = -1;
    std::string shown; // the text, without the terminal's control sequences
};

// What a terminal shows of `raw`: Wine's console draws its text with control
// sequences (the cursor hidden and shown around each character, a move to
// the right for a run of spaces, the window's title), which are left out
// here, the moves as the spaces they stand for; CR LF reads as LF, and a
// line drawn again after a carriage return is kept as drawn last.
inline std::string as_shown(const std::string& raw) {
    constexpr char kEscape = '\x1B';
    constexpr char kBell = '\x07';
    const auto is_parameter = [](char c) { return (c >= '0' && c <= '9') || c == ';' || c == '?'; };
    const auto is_final = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
    std::string shown;
    for (std::size_t i = 0; i < raw.size();) {
        if (raw[i] == kEscape && i + 1 < raw.size() && raw[i + 1] == '[') {
            std::size_t end = i + 2;
            while (end < raw.size() && is_parameter(raw[end])) {
                ++end;
            }
            if (end < raw.size() && is_final(raw[end])) {
                if (raw[end] == 'C') {
                    const std::string count = raw.substr(i + 2, end - i - 2);
                    shown += std::string(count.empty() ? 1 : std::stoul(count), ' ');
                }
                i = end + 1;
                continue;
            }
        } else if (raw[i] == kEscape && i + 1 < raw.size() && raw[i + 1] == ']') {
            const std::size_t end = raw.find(kBell, i + 2);
            if (end != std::string::npos) {
                i = end + 1;
                continue;
            }
        }
        shown += raw[i++];
    }
    // Line by line: CR LF ends a line, and a carriage return within a line
    // starts it again, as Wine's console does to draw a line anew.
    std::string lines;
    std::size_t start = 0;
    while (start < shown.size()) {
        std::size_t end = shown.find('\n', start);
        const bool ended = end != std::string::npos;
        std::string line = shown.substr(start, ended ? end - start : std::string::npos);
        while (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        const std::size_t again = line.rfind('\r');
        lines += again == std::string::npos ? line : line.substr(again + 1);
        if (ended) {
            lines += '\n';
        }
        start = ended ? end + 1 : shown.size();
    }
    return lines;
}

inline std::size_t count_of(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos;
         at = text.find(part, at + part.size())) {
        ++count;
    }
    return count;
}

// Runs `program` in `dir` on a terminal of its own: a pseudo-terminal is its
// standard input, output and error. Each of the `lines` is typed, followed
// by the Enter key, once the terminal shows `prompt` once more, as a user
// answers a question: typed sooner, a line would reach Wine before its
// console takes over the terminal. A Windows program under Wine finds a
// console there.
inline TerminalOutcome run_on_terminal(const std::string& program, const fs::path& dir,
                                       const std::vector<std::string>& args,
                                       const std::vector<std::string>& lines = {},
                                       const std::string& prompt = {}) {
    const int terminal = posix_openpt(O_RDWR | O_NOCTTY);
    if (terminal < 0 || grantpt(terminal) != 0 || unlockpt(terminal) != 0) {
        throw std::system_error(errno, std::generic_category(), "posix_openpt");
    }
    const std::string other_end = ptsname(terminal);
    std::vector<std::string> words = args;
    words.insert(words.begin(), program);
    if (kWindowsPrograms) {
        words.insert(words.begin(), ZORVANEL_LAUNCHER);
    }
    std::vector<char*> argv;
    for (std::string& w : words) {
        argv.push_back(w.data());
    }
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        setsid();
        const int fd = open(other_end.c_str(), O_RDWR);
        if (fd < 0 || chdir(dir.c_str()) != 0) {
            _exit(121);
        }
        ioctl(fd, TIOCSCTTY, 0);
        if (kWindowsPrograms) {
            // Wine's console edits the line itself and takes the Enter key
            // as a carriage return: the terminal passes every key on as it
            // comes, as a Windows console's would.
            termios raw{};
            tcgetattr(fd, &raw);
            cfmakeraw(&raw);
            tcsetattr(fd, TCSANOW, &raw);
        }
        dup2(fd, 0);
        dup2(fd, 1);
        dup2(fd, 2);
        close(terminal);
        execv(argv[0], argv.data());
        _exit(127);
    }
    // Read until the other end is closed (EIO), or for a minute at most.
    std::string raw;
    std::size_t typed = 0;
    for (;;) {
        while (typed < lines.size() && count_of(as_shown(raw), prompt) > typed) {
            const std::string line = lines[typed++] + "\r";
            if (write(terminal, line.data(), line.size()) < 0) {
                throw std::system_error(errno, std::generic_category(), "typing");
            }
        }
        pollfd ready{terminal, POLLIN, 0};
        if (poll(&ready, 1, 60'000) <= 0) {
            kill(pid, SIGKILL);
            break;
        }
        char chunk[4096];
        const ssize_t got = read(terminal, chunk, sizeof chunk);
        if (got <= 0) {
            break;
        }
        raw.append(chunk, static_cast<std::size_t>(got));
    }
    close(terminal);
    int status = 0;
    waitpid(pid, &status, 0);
    TerminalOutcome run;
    run.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.shown = as_shown(raw);
    return run;
}

// A run that failed as every failure must: exit status 255 (-1), nothing on
// standard output and `line` alone on standard error.
inline ::testing::AssertionResult failed_with_line(const Outcome& run, const std::string& line) {
    if (run.exit_status == 255 && run.out.empty() && run.err == line + "\n") {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure()
           << "exit status " << run.exit_status << ", standard output \"" << run.out
           << "\", standard error \"" << run.err << "\", not the line \"" << line << "\"";
}

// The line of a file that could not be opened, read or written, as the
// preparer and the preview give it: `line`, the file's name, and the
// system's reason, here `reason` or the C library's words for `error`.
// Windows words its reasons its own way: under Wine any reason passes.
inline ::testing::AssertionResult failed_with_file_line(const Outcome& run, const std::string& line,
                                                        const std::string& name,
                                                        const std::string& reason) {
    const std::string between = !line.empty() && line.back() == '.' ? " " : ": ";
    const std::string start = line + between + name + ": ";
    if (!kWindowsPrograms) {
        return failed_with_line(run, start + reason);
    }
    if (run.exit_status == 255 && run.out.empty() && run.err.rfind(start, 0) == 0 &&
        run.err.size() > start.size() + 1 && run.err.find('\n') == run.err.size() - 1) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure()
           << "exit status " << run.exit_status << ", standard output \"" << run.out
           << "\", standard error \"" << run.err << "\", not one line that begins \"" << start
           << "\" and gives a reason";
}

inline ::testing::AssertionResult failed_with_file_line(const Outcome& run, const std::string& line,
                                                        const std::string& name, int error) {
    return failed_with_file_line(run, line, name, std::string(std::strerror(error)));
}

} // namespace zorvanel::test
