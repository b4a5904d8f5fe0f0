// The programs among the things a POSIX system can do around a run: closed
// or broken standard streams, a terminal that goes away, files owned by
// someone else, symbolic links, devices, and signals and failures at the
// exact moments of writing the file (through a preloaded library).
#include <chrono>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <thread>
#include <tuple>

#include "bitmap_maker.hpp"
#include "calc_maker.hpp"
#include "run_program.hpp"

#include <sstream>

namespace zorvanel {
namespace {

using test::Outcome;
using test::RunOptions;
namespace fs = test::fs;

const std::string kPrompt =
    "Name to display in Zorvanel Viewer (maximum 32 characters and 92 pixels): ";
const std::string kCreated = "\"photo.8xp\" has been successfully created\n";
const std::string kNotRead = "Error: Display name could not be read\n";
constexpr unsigned kSeed = 31;

// True when `name` is `stem` and six letters or digits, as mkstemp makes
// them (read by hand: std::regex warns under the sanitizers' build).
bool is_temporary_name_of(const std::string& name, const std::string& stem) {
    constexpr std::size_t kMadeUp = 6;
    if (name.size() != stem.size() + kMadeUp || name.compare(0, stem.size(), stem) != 0) {
        return false;
    }
    for (std::size_t i = stem.size(); i < name.size(); ++i) {
        const char c = name[i];
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) {
            return false;
        }
    }
    return true;
}

std::string expected_file(const std::string& display) {
    const std::vector<std::uint8_t> bytes = test::program_file_for(kSeed, "PHOTO", display);
    return {bytes.begin(), bytes.end()};
}

class Surroundings : public ::testing::Test {
  protected:
    test::ScratchDir dir;

    void SetUp() override {
        const std::vector<std::uint8_t> bitmap = test::seven_shade_bitmap(kSeed);
        test::spit(dir.path / "photo.bmp", std::string(bitmap.begin(), bitmap.end()));
        test::spit(dir.path / "photo.8xp", "GOOD");
    }
    // Runs `program` with `arguments` in the directory, with the shell's
    // redirections applied to it, standard input holding `input` before them.
    Outcome run_with(const char* program, const std::string& arguments,
                     const std::string& redirections, const std::string& input = "") {
        RunOptions options;
        options.input = input;
        return test::run_program("/bin/sh", dir.path,
                                 {"-c", "exec \"$0\" " + arguments + " " + redirections, program},
                                 options);
    }
    // The converter on photo.bmp.
    Outcome convert_with(const std::string& redirections, const std::string& input) {
        return run_with(ZORVANEL_EXE, "photo.bmp", redirections, input);
    }
    std::string written() { return test::slurp(dir.path / "photo.8xp"); }
};

struct ClosedStreams {
    const char* what;
    const char* redirections;
    bool input_closed;
};

void PrintTo(const ClosedStreams& c, std::ostream* os) {
    *os << c.redirections;
}

class ConverterWithClosedStreams : public Surroundings,
                                   public ::testing::WithParamInterface<ClosedStreams> {};

// No file of ours may take the number of a closed stream: the file holds
// neither the prompt nor an error line, and a closed input is its end.
TEST_P(ConverterWithClosedStreams, WritesOnlyTheCalculatorFile) {
    const ClosedStreams& c = GetParam();
    for (const std::string input : {"Moon\n", "Mo\toon\nMoon\n"}) {
        test::spit(dir.path / "photo.8xp", "GOOD");
        const Outcome run = convert_with(c.redirections, input);
        EXPECT_EQ(run.exit_status, 0) << input;
        EXPECT_TRUE(written() == expected_file(c.input_closed ? "" : "Moon"))
            << c.redirections << " with input " << input << ": " << written().size() << " bytes";
        EXPECT_EQ(test::snapshot(dir.path).size(), 2u) << "no stray files";
    }
}

const ClosedStreams kClosedStreams[] = {{"InputAndOutput", "<&- >&-", true},
                                        {"OutputAndError", ">&- 2>&-", false},
                                        {"AllThree", "<&- >&- 2>&-", true}};

std::string closed_streams_name(const ::testing::TestParamInfo<ClosedStreams>& info) {
    return info.param.what;
}

INSTANTIATE_TEST_SUITE_P(Closed, ConverterWithClosedStreams, ::testing::ValuesIn(kClosedStreams),
                         closed_streams_name);

class PreparerWithClosedStreams : public Surroundings,
                                  public ::testing::WithParamInterface<ClosedStreams> {};

// The preparer reads no input and writes its line only once the bitmap is in
// place: the bitmap is the one it writes with all streams open, and with
// standard output closed the line goes to the null device that takes the
// closed stream's place, not to standard error.
TEST_P(PreparerWithClosedStreams, WritesOnlyTheBitmap) {
    const ClosedStreams& c = GetParam();
    ASSERT_EQ(run_with(ZORVANEL_PREPARE_EXE, "photo.bmp open.bmp", "").exit_status, 0);
    const Outcome run = run_with(ZORVANEL_PREPARE_EXE, "photo.bmp closed.bmp", c.redirections);
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_TRUE(test::slurp(dir.path / "closed.bmp") == test::slurp(dir.path / "open.bmp"));
    EXPECT_EQ(test::snapshot(dir.path).size(), 4u) << "no stray files";
}

INSTANTIATE_TEST_SUITE_P(Closed, PreparerWithClosedStreams, ::testing::ValuesIn(kClosedStreams),
                         closed_streams_name);

// An input that cannot be read is not its end: no file with an empty name
// replaces the old one.
TEST_F(Surroundings, AnUnreadableInputStopsTheRunAndKeepsTheOldFile) {
    for (const std::string redirections : {"0>/dev/null", "<."}) {
        const auto before = test::snapshot(dir.path);
        const Outcome run = convert_with(redirections, "Moon\n");
        EXPECT_EQ(run.exit_status, 255) << redirections;
        EXPECT_EQ(run.out, kPrompt);
        EXPECT_EQ(run.err, kNotRead) << redirections;
        EXPECT_EQ(test::snapshot(dir.path), before) << redirections;
    }
}

// A terminal that goes away while the program waits, with hang-ups ignored
// (nohup): the read fails.
TEST_F(Surroundings, ATerminalThatGoesAwayStopsTheRunAndKeepsTheOldFile) {
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    const std::string terminal = ptsname(master);
    const auto before = test::snapshot(dir.path);
    test::ScratchDir io;
    const std::string out = (io.path / "stdout").string();
    const std::string err = (io.path / "stderr").string();
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        setsid();
        const int tty = open(terminal.c_str(), O_RDWR); // becomes the controlling terminal
        if (tty < 0 || chdir(dir.path.c_str()) != 0) {
            _exit(121);
        }
        dup2(tty, 0);
        dup2(open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), 1);
        dup2(open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), 2);
        close(master);
        signal(SIGHUP, SIG_IGN);
        execl(ZORVANEL_EXE, ZORVANEL_EXE, "photo.bmp", static_cast<char*>(nullptr));
        _exit(127);
    }
    for (int i = 0; i < 500 && test::slurp(out) != kPrompt; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_EQ(test::slurp(out), kPrompt);
    close(master);
    const Outcome run = test::finish(pid, io.path);
    EXPECT_EQ(run.exit_status, 255);
    EXPECT_EQ(run.err, kNotRead);
    EXPECT_EQ(test::snapshot(dir.path), before);
}

// Once the file is in place the run ends with its line and status 0, even
// when standard output no longer takes it.
TEST_F(Surroundings, ASuccessLineThatCannotBeDeliveredGoesToStandardError) {
    const Outcome full = convert_with(">/dev/full", "Moon\n");
    EXPECT_EQ(full.exit_status, 0);
    EXPECT_EQ(full.err, kCreated);
    EXPECT_TRUE(written() == expected_file("Moon"));

    // A reader that goes away after the prompt.
    test::spit(dir.path / "photo.8xp", "GOOD");
    test::ScratchDir io;
    int input[2];
    int output[2];
    ASSERT_EQ(pipe(input), 0);
    ASSERT_EQ(pipe(output), 0);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        if (chdir(dir.path.c_str()) != 0) {
            _exit(121);
        }
        dup2(input[0], 0);
        dup2(output[1], 1);
        dup2(open((io.path / "stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), 2);
        close(input[1]);
        close(output[0]);
        execl(ZORVANEL_EXE, ZORVANEL_EXE, "photo.bmp", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(input[0]);
    close(output[1]);
    std::string prompt(kPrompt.size(), '\0');
    std::size_t got = 0;
    while (got < prompt.size()) {
        const ssize_t n = read(output[0], prompt.data() + got, prompt.size() - got);
        ASSERT_GT(n, 0);
        got += static_cast<std::size_t>(n);
    }
    EXPECT_EQ(prompt, kPrompt);
    close(output[0]);
    ASSERT_EQ(write(input[1], "Moon\n", 5), 5);
    close(input[1]);
    test::spit(io.path / "stdout", "");
    const Outcome run = test::finish(pid, io.path);
    EXPECT_EQ(run.signal, 0) << "not killed by the closed pipe";
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(run.err, kCreated);
    EXPECT_TRUE(written() == expected_file("Moon"));
}

// The other programs, likewise.
struct FullOutput {
    const char* what;
    const char* program;
    const char* arguments; // they write shown.bmp
    const char* line;
};

void PrintTo(const FullOutput& c, std::ostream* os) {
    *os << c.what;
}

class FullOutputFor : public Surroundings, public ::testing::WithParamInterface<FullOutput> {};

TEST_P(FullOutputFor, TheSuccessLineGoesToStandardError) {
    const FullOutput& c = GetParam();
    ASSERT_EQ(convert_with("", "Moon\n").exit_status, 0);
    const Outcome run = run_with(c.program, c.arguments, ">/dev/full");
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(run.err, std::string(c.line) + "\n");
    EXPECT_EQ(test::slurp(dir.path / "shown.bmp").size(), 18486u);
}

INSTANTIATE_TEST_SUITE_P(
    Programs, FullOutputFor,
    ::testing::Values(
        FullOutput{"Preview", ZORVANEL_PREVIEW_EXE, "photo.8xp shown.bmp",
                   "Variable PHOTO, display name \"Moon\": \"shown.bmp\" has been written"},
        FullOutput{"Preparer", ZORVANEL_PREPARE_EXE, "photo.bmp shown.bmp",
                   "\"shown.bmp\" has been written in 7 shades"}),
    [](const ::testing::TestParamInfo<FullOutput>& info) { return info.param.what; });

TEST_F(Surroundings, AReplacedFileKeepsItsOwnerAndGroup) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "only root may give a file to another user";
    }
    const std::string target = (dir.path / "photo.8xp").string();
    const uid_t owner = 4242;
    const gid_t group = 4343;
    for (const mode_t mode : {0600, 04755}) {
        ASSERT_EQ(chown(target.c_str(), owner, group), 0);
        ASSERT_EQ(chmod(target.c_str(), mode), 0);
        ASSERT_EQ(convert_with("", "Moon\n").exit_status, 0);
        struct stat status {};
        ASSERT_EQ(stat(target.c_str(), &status), 0);
        EXPECT_EQ(status.st_uid, owner);
        EXPECT_EQ(status.st_gid, group);
        EXPECT_EQ(status.st_mode & 07777, mode) << "mode " << std::oct << mode;
        EXPECT_TRUE(written() == expected_file("Moon"));
    }
}

// A symbolic link is replaced through: the file it leads to gets the new
// contents and the link stays a link.
TEST_F(Surroundings, ALinkedTargetIsReplacedThroughTheLink) {
    namespace fs = test::fs;
    fs::remove(dir.path / "photo.8xp");
    fs::create_directory(dir.path / "transfer");
    test::spit(dir.path / "transfer/real.8xp", "OLD");
    const struct {
        const char* link; // what photo.8xp leads to
        const char* file; // the file that must get the new contents
    } cases[] = {
        {"transfer/real.8xp", "transfer/real.8xp"},
        {"transfer/again.8xp", "transfer/real.8xp"}, // a link to a link, relative to its folder
        {"transfer/new.8xp", "transfer/new.8xp"},    // dangling: the file is made
    };
    fs::create_symlink("real.8xp", dir.path / "transfer/again.8xp");
    for (const auto& c : cases) {
        fs::remove(dir.path / "photo.8xp");
        fs::create_symlink(c.link, dir.path / "photo.8xp");
        const Outcome run = convert_with("", "Moon\n");
        EXPECT_EQ(run.exit_status, 0) << c.link << ": " << run.err;
        EXPECT_TRUE(fs::is_symlink(dir.path / "photo.8xp")) << c.link;
        EXPECT_EQ(fs::read_symlink(dir.path / "photo.8xp"), c.link);
        EXPECT_TRUE(test::slurp(dir.path / c.file) == expected_file("Moon")) << c.link;
        test::spit(dir.path / "transfer/real.8xp", "OLD");
    }
    EXPECT_EQ(test::snapshot(dir.path).size(), 6u)
        << "photo.bmp, photo.8xp, transfer and its three: nothing else";
}

// The programs as another user, who may write in the folder: root makes the
// files, then the run drops to that user.
constexpr uid_t kOtherUser = 65534;

// A replaced file keeps a set-user-ID bit only where it keeps its owner,
// and a set-group-ID bit only where it keeps its group too.
TEST_F(Surroundings, AReplacedFileKeepsSetIdBitsOnlyWithItsOwnerAndGroup) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "only root may make files of other users and run as one";
    }
    const std::string target = (dir.path / "photo.8xp").string();
    ASSERT_EQ(chmod(dir.path.c_str(), 0777), 0);
    // The other user may not reach the build folder (a private checkout is
    // mode 0700): it runs a copy of the program from the scratch folder.
    const fs::path program = dir.path / "zorvanel";
    fs::copy_file(ZORVANEL_EXE, program);
    ASSERT_EQ(chmod(program.c_str(), 0755), 0);
    const struct {
        uid_t owner;
        gid_t group;
        mode_t before;
        mode_t after;
    } cases[] = {
        {0, 0, 06777, 0777},                    // neither kept: both bits go
        {kOtherUser, 0, 06775, 04775},          // the owner kept, the group not
        {kOtherUser, kOtherUser, 06755, 06755}, // both kept: both bits stay
    };
    for (const auto& c : cases) {
        test::spit(target, "GOOD");
        ASSERT_EQ(chown(target.c_str(), c.owner, c.group), 0);
        ASSERT_EQ(chmod(target.c_str(), c.before), 0);
        RunOptions options;
        options.input = "Moon\n";
        options.user = kOtherUser;
        options.as_user = true;
        const Outcome run = test::run_program(program.string(), dir.path, {"photo.bmp"}, options);
        ASSERT_EQ(run.exit_status, 0) << run.err;
        struct stat status {};
        ASSERT_EQ(stat(target.c_str(), &status), 0);
        EXPECT_EQ(status.st_mode & 07777, c.after)
            << std::oct << "0" << c.before << " owned by " << std::dec << c.owner << ":" << c.group;
        EXPECT_TRUE(written() == expected_file("Moon"));
    }
}

// Each program refuses a target that is no regular file, before any work,
// and leaves it as it was.
TEST_F(Surroundings, EachProgramRefusesATargetThatIsNoRegularFile) {
    ASSERT_EQ(run_with(ZORVANEL_EXE, "photo.bmp shown", "", "Moon\n").exit_status, 0);
    const struct {
        const char* program;
        const char* arguments;
        const char* target;
    } programs[] = {{ZORVANEL_EXE, "photo.bmp", "photo.8xp"},
                    {ZORVANEL_PREVIEW_EXE, "shown.8xp node.bmp", "node.bmp"},
                    {ZORVANEL_PREPARE_EXE, "photo.bmp node.bmp", "node.bmp"}};
    const struct {
        const char* what;
        mode_t type;
        dev_t device;
    } nodes[] = {{"a character device like /dev/null", S_IFCHR, makedev(1, 3)},
                 {"a named pipe", S_IFIFO, 0}};
    for (const auto& p : programs) {
        for (const auto& n : nodes) {
            const std::string target = (dir.path / p.target).string();
            test::fs::remove(target);
            if (mknod(target.c_str(), n.type | 0666, n.device) != 0) {
                EXPECT_NE(n.type, S_IFIFO) << "anyone may make a named pipe";
                continue; // a device needs root
            }
            const Outcome run = run_with(p.program, p.arguments, "", "Moon\n");
            // The converter's line as it stands; the others name the file and say why.
            EXPECT_TRUE(p.program == std::string(ZORVANEL_EXE)
                            ? test::failed_with_line(run, "Error: Output file could not be opened.")
                            : test::failed_with_file_line(run,
                                                          "Error: Output file could not be opened.",
                                                          p.target, "Not a regular file"))
                << p.program << " onto " << n.what;
            struct stat status {};
            ASSERT_EQ(lstat(target.c_str(), &status), 0);
            EXPECT_EQ(status.st_mode & S_IFMT, n.type) << p.program << " onto " << n.what;
            EXPECT_EQ(status.st_rdev, n.device) << p.program << " onto " << n.what;
        }
        test::fs::remove(dir.path / p.target);
    }
}

// Preloads the library that watches and steers the calls on the output file
// (tests/file_faults.c) into the run.
void preload_faults(std::vector<std::string>& environment) {
    environment.push_back(std::string("LD_PRELOAD=") + ZORVANEL_FAULTS_LIBRARY);
    // A sanitizer's runtime would refuse to start after the preloaded library.
    const char* sanitizer = std::getenv("ASAN_OPTIONS");
    environment.push_back(std::string("ASAN_OPTIONS=") + (sanitizer ? sanitizer : "") +
                          ":verify_asan_link_order=0");
}

// Runs with the library that watches and steers the calls on the output
// file (tests/file_faults.c): each case says what the library does, how the
// run ends, the calls it made, and whether the new file is in place.
struct FileFault {
    std::string what;
    std::vector<std::string> environment;
    int signal;       // that ends the run; 0: it exits
    const char* line; // its error line; empty: success
    bool new_file;    // the new file in place; otherwise everything as it was
    std::vector<std::string> calls;
    int strays = 0; // files left beside the target
};

void PrintTo(const FileFault& c, std::ostream* os) {
    *os << c.what;
}

class WritingTheFile : public Surroundings, public ::testing::WithParamInterface<FileFault> {};

TEST_P(WritingTheFile, EndsAsItMustAtEachMoment) {
#ifndef O_TMPFILE
    GTEST_SKIP() << "the calls listed are those of a system with nameless files (Linux)";
#endif
    const FileFault& c = GetParam();
    const auto before = test::snapshot(dir.path);
    test::ScratchDir io;
    RunOptions options;
    options.input = "Moon\n";
    options.environment = c.environment;
    preload_faults(options.environment);
    options.environment.push_back("ZORVANEL_FAULT_LOG=" + (io.path / "calls").string());
    const Outcome run = test::run_program(ZORVANEL_EXE, dir.path, {"photo.bmp"}, options);
    EXPECT_EQ(run.signal, c.signal);
    if (c.signal == 0) {
        EXPECT_EQ(run.exit_status, *c.line ? 255 : 0);
        EXPECT_EQ(run.err, *c.line ? std::string(c.line) + "\n" : "");
    }
    std::vector<std::string> calls;
    std::istringstream log(test::slurp(io.path / "calls"));
    for (std::string call; std::getline(log, call);) {
        calls.push_back(call);
    }
    EXPECT_EQ(calls, c.calls);
    auto after = test::snapshot(dir.path);
    EXPECT_EQ(after.size(), before.size() + c.strays) << "files beside the target";
    if (c.new_file) {
        EXPECT_TRUE(written() == expected_file("Moon"));
    } else if (c.strays == 0) {
        EXPECT_EQ(after, before);
    }
}

constexpr char kNotWritten[] = "Error: Output file could not be written.";
constexpr char kNotFlushed[] = "Error: Output file was written but may not survive a power loss";
const std::vector<std::string> kNameless = {"open nameless", "write file", "fsync file",
                                            "link",          "rename",     "fsync folder"};
const std::vector<std::string> kNamed = {"open nameless", "write file", "fsync file", "rename",
                                         "fsync folder"};
const std::vector<std::string> kStoppedWriting = {"open nameless", "write file"};
const char kPortable[] = "ZORVANEL_FAULT_NO_NAMELESS=1";

// Killed while writing: the nameless file goes with the process; the
// portable way's temporary file is removed by each fatal signal it can
// catch, and left by the one it cannot. Signalled once the file is named,
// the run ends with the file in place and its line.
std::vector<FileFault> file_faults() {
    std::vector<FileFault> cases = {
        {"Nameless", {}, 0, "", true, kNameless},
        {"Portable", {kPortable}, 0, "", true, kNamed},
        {"NamelessKilled", {"ZORVANEL_FAULT_SIGNAL=9"}, SIGKILL, "", false, kStoppedWriting},
        {"NamelessTerminated", {"ZORVANEL_FAULT_SIGNAL=15"}, SIGTERM, "", false, kStoppedWriting},
        {"PortableKilled",
         {kPortable, "ZORVANEL_FAULT_SIGNAL=9"},
         SIGKILL,
         "",
         false,
         kStoppedWriting,
         1},
        // From the naming of the file on, the signals wait for the end.
        {"NamelessSignalledAtItsNaming",
         {"ZORVANEL_FAULT_SIGNAL=15", "ZORVANEL_FAULT_SIGNAL_AT=link"},
         0,
         "",
         true,
         kNameless},
        {"PortableSignalledAtTheRename",
         {kPortable, "ZORVANEL_FAULT_SIGNAL=15", "ZORVANEL_FAULT_SIGNAL_AT=rename"},
         0,
         "",
         true,
         kNamed},
        {"NamelessFolderNotFlushed",
         {"ZORVANEL_FAULT_FOLDER=fsync"},
         0,
         kNotFlushed,
         true,
         kNameless},
        {"PortableFolderNotFlushed",
         {kPortable, "ZORVANEL_FAULT_FOLDER=fsync"},
         0,
         kNotFlushed,
         true,
         kNamed},
        {"FolderNotOpened",
         {"ZORVANEL_FAULT_FOLDER=open"},
         0,
         kNotFlushed,
         true,
         {"open nameless", "write file", "fsync file", "link", "rename"}},
        // A write interrupted before it takes a byte is made again.
        {"NamelessWriteInterrupted",
         {"ZORVANEL_FAULT_WRITE=eintr"},
         0,
         "",
         true,
         {"open nameless", "write file", "write file", "fsync file", "link", "rename",
          "fsync folder"}},
        {"PortableWriteInterrupted",
         {kPortable, "ZORVANEL_FAULT_WRITE=eintr"},
         0,
         "",
         true,
         {"open nameless", "write file", "write file", "fsync file", "rename", "fsync folder"}},
        // A rename that fails takes the temporary name away with it.
        {"NamelessRenameFailed",
         {"ZORVANEL_FAULT_RENAME=fail"},
         0,
         kNotWritten,
         false,
         {"open nameless", "write file", "fsync file", "link", "rename"}},
        {"PortableRenameFailed",
         {kPortable, "ZORVANEL_FAULT_RENAME=fail"},
         0,
         kNotWritten,
         false,
         {"open nameless", "write file", "fsync file", "rename"}},
    };
    static const struct {
        const char* name;
        int number;
    } signals[] = {{"Hangup", SIGHUP},      {"Interrupt", SIGINT},  {"Quit", SIGQUIT},
                   {"BrokenPipe", SIGPIPE}, {"Terminate", SIGTERM}, {"Alarm", SIGALRM},
                   {"User1", SIGUSR1},      {"User2", SIGUSR2}};
    for (const auto& s : signals) {
        cases.push_back({std::string("Portable") + s.name,
                         {kPortable, "ZORVANEL_FAULT_SIGNAL=" + std::to_string(s.number)},
                         s.number,
                         "",
                         false,
                         kStoppedWriting});
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Moments, WritingTheFile, ::testing::ValuesIn(file_faults()),
                         [](const ::testing::TestParamInfo<FileFault>& info) {
                             return info.param.what;
                         });

// The temporary file is hidden beside its target and named after it: a dot,
// the target's name, a dot and six letters; the nameless file is linked
// under the name that it is then renamed from.
TEST_F(Surroundings, TheTemporaryNameIsHiddenBesideTheTarget) {
#ifndef O_TMPFILE
    GTEST_SKIP() << "the nameless file is Linux's";
#endif
    const struct {
        const char* what;
        std::vector<std::string> environment;
        std::size_t names; // each link's new name, then each rename's old one
    } cases[] = {{"nameless", {}, 2}, {"portable", {kPortable}, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test::ScratchDir io;
        RunOptions options;
        options.input = "Moon\n";
        options.environment = c.environment;
        preload_faults(options.environment);
        options.environment.push_back("ZORVANEL_FAULT_NAMES=" + (io.path / "names").string());
        const Outcome run = test::run_program(ZORVANEL_EXE, dir.path, {"photo.bmp"}, options);
        EXPECT_EQ(run.exit_status, 0);
        std::vector<std::string> names;
        std::istringstream list(test::slurp(io.path / "names"));
        for (std::string name; std::getline(list, name);) {
            names.push_back(name);
        }
        ASSERT_EQ(names.size(), c.names);
        EXPECT_TRUE(is_temporary_name_of(names[0], ".photo.8xp.")) << names[0];
        EXPECT_EQ(names.back(), names[0]);
    }
}

// The preparer's line for a folder not flushed is the converter's, with the
// file's name and the system's reason after it.
TEST_F(Surroundings, ThePreparerNamesTheFileWhoseFolderWasNotFlushed) {
    for (const auto& [fault, reason] : {std::pair{"fsync", EIO}, std::pair{"open", EMFILE}}) {
        RunOptions options;
        options.environment = {std::string("ZORVANEL_FAULT_FOLDER=") + fault};
        preload_faults(options.environment);
        const Outcome run =
            test::run_program(ZORVANEL_PREPARE_EXE, dir.path, {"photo.bmp", "out.bmp"}, options);
        EXPECT_TRUE(test::failed_with_file_line(run, kNotFlushed, "out.bmp", reason)) << fault;
        EXPECT_TRUE(test::fs::exists(dir.path / "out.bmp")) << "the new file is in place";
        test::fs::remove(dir.path / "out.bmp");
    }
}

// A picture whose library cannot be loaded says so, and what to install.
TEST_F(Surroundings, APictureWhoseLibraryIsMissingNamesItsPackage) {
    test::spit(dir.path / "in.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"9\" "
                                    "height=\"6\"><rect width=\"9\" height=\"3\"/></svg>");
    test::spit(dir.path / "in.heic", std::string("\0\0\0\x18"
                                                 "ftypheic\0\0\0\0mif1heic",
                                                 24));
    for (const auto& [file, library, line] :
         {std::tuple{"in.svg", "rsvg",
                     "Error: SVG pictures are not read on this system (install "
                     "librsvg2-2): in.svg"},
          std::tuple{"in.heic", "heif",
                     "Error: HEIC pictures are not read on this system (install "
                     "libheif1): in.heic"}}) {
        RunOptions options;
        options.environment = {std::string("ZORVANEL_FAULT_LIBRARY=") + library};
        preload_faults(options.environment);
        const Outcome run =
            test::run_program(ZORVANEL_PREPARE_EXE, dir.path, {file, "out.bmp"}, options);
        EXPECT_TRUE(test::failed_with_line(run, line)) << file;
        EXPECT_FALSE(test::fs::exists(dir.path / "out.bmp"));
    }
}

// A bitmap that opens but cannot be read is no incompatible bitmap: its
// first read fails (/proc/self/mem at its start), or, where strace can make
// it so, the read of its pixels.
TEST_F(Surroundings, ABitmapThatCannotBeReadIsNotOpened) {
    if (!test::fs::exists("/proc/self/mem")) {
        GTEST_SKIP() << "/proc/self/mem is not on this system";
    }
    // The link is kept out of the folder, whose snapshot would read it.
    test::ScratchDir io;
    const std::string memory = (io.path / "mem.bmp").string();
    test::fs::create_symlink("/proc/self/mem", memory);
    const auto before = test::snapshot(dir.path);
    EXPECT_TRUE(test::failed_with_line(run_with(ZORVANEL_EXE, memory + " photo", "", "Moon\n"),
                                       "Error: Input file could not be opened"));
    EXPECT_EQ(test::snapshot(dir.path), before);
    if (std::system("strace -V >/dev/null 2>&1") != 0) {
        return;
    }
    // The reads of a run, counted: the one that returns the headers (and
    // the pixels' start) is followed by the read of the rest of the pixels.
    // (A sanitizer's leak check cannot run under strace.)
    const std::string traced = "\"ASAN_OPTIONS=$ASAN_OPTIONS:detect_leaks=0\" strace ";
    const std::string trace = (io.path / "reads").string();
    const Outcome counted =
        run_with("env", traced + "-o " + trace + " -e trace=read " + ZORVANEL_EXE + " photo.bmp",
                 "", "Moon\n");
    ASSERT_EQ(counted.exit_status, 0) << counted.err;
    std::istringstream reads(test::slurp(trace));
    int count = 0;
    int headers = 0;
    for (std::string line; headers == 0 && std::getline(reads, line);) {
        ++count;
        if (line.find(", \"BM") != std::string::npos) {
            headers = count;
        }
    }
    ASSERT_GT(headers, 0) << test::slurp(trace);
    test::spit(dir.path / "photo.8xp", "GOOD");
    const Outcome failed = run_with(
        "env",
        traced + "-o /dev/null -e inject=read:error=EIO:when=" + std::to_string(headers + 1) + " " +
            ZORVANEL_EXE + " photo.bmp",
        "", "Moon\n");
    EXPECT_TRUE(test::failed_with_line(failed, "Error: Input file could not be opened"));
    EXPECT_EQ(test::snapshot(dir.path), before);
}

} // namespace
} // namespace zorvanel
