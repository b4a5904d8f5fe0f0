// The programs among the things a POSIX system can do around a run: closed
// or broken standard streams, a terminal that goes away, files owned by
// someone else, symbolic links.
#include <chrono>
#include <gtest/gtest.h>
#include <thread>

#include "bitmap_maker.hpp"
#include "calc_maker.hpp"
#include "run_program.hpp"

namespace zorvanel {
namespace {

using test::Outcome;
using test::RunOptions;

const std::string kPrompt =
    "Name to display in Zorvanel Viewer (maximum 32 characters and 92 pixels): ";
const std::string kCreated = "\"photo.8xp\" has been successfully created\n";
const std::string kNotRead = "Error: Display name could not be read\n";
constexpr unsigned kSeed = 31;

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

} // namespace
} // namespace zorvanel
