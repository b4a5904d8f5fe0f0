// Runs a built executable the way a user does: in a directory of its own,
// with arguments, a standard input, and its output caught in files.
#pragma once

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <grp.h>
#include <gtest/gtest.h>
#include <iterator>
#include <map>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <system_error>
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
    std::vector<std::string> environment; // NAME=value, added to the test's own
    uid_t user = 0;                       // run as this user and its own group
    bool as_user = false;                 // (root alone may)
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
    if (kWindowsPrograms) {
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

inline Outcome finish(pid_t pid, const fs::path& io) {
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
    run.out = as_posix_text(slurp(io / "stdout"));
    run.err = as_posix_text(slurp(io / "stderr"));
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
    return finish(pid, io.path);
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

} // namespace zorvanel::test
