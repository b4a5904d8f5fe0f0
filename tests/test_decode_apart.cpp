// zorvanel-prepare's decoder runs in a process of its own, held to caps:
// each way that process can fail ends the run with its own line, exit
// status -1 and no file written, and what the filter forbids stays
// forbidden. A build of the preparer with test hooks makes the child fail
// on purpose; a preloaded library makes starting it fail. The same table
// runs against the Windows build's hooked preparer under Wine, where the
// lines name the child's exception and what Wine does not hold of the Job
// object skips.
#include <gtest/gtest.h>
#include <string>

#include "picture_files.hpp"
#include "run_program.hpp"

namespace zorvanel {
namespace {

struct ChildCase {
    const char* name;
    const char* environment; // NAME=value
    const char* line;        // the whole error line, or "" for success
    // The Windows program's line, where it differs; nullptr where the case
    // cannot be made there.
    const char* windows_line;
    // The Windows child's line where the job did not hold it (Wine), which
    // skips the case.
    const char* unheld_line;
};

// The line of a Windows child that the job did not hold.
constexpr char kUnconfined[] = "Error: Picture's decoder stopped: it could not be confined";
constexpr char kCrashedWindows[] = "Error: Picture's decoder stopped: exception 0xC0000005";

class DecoderProcess : public ::testing::TestWithParam<ChildCase> {};

TEST_P(DecoderProcess, EndsWithItsLineAndNoFile) {
    const ChildCase& c = GetParam();
#if defined(ZORVANEL_SANITIZED)
    if (std::string(c.environment).find("allocate") != std::string::npos) {
        GTEST_SKIP() << "the sanitizers' builds hold the decoder to no memory cap";
    }
#endif
    const char* line = c.line;
    if (test::kWindowsPrograms) {
        if (c.windows_line == nullptr) {
            GTEST_SKIP() << "the system calls of a Windows program cannot be made to fail here";
        }
        line = c.windows_line;
    }
    test::ScratchDir dir;
    test::spit(dir.path / "in.png", test::png(test::photo(120, 80)));
    test::RunOptions options;
    options.environment = {c.environment};
    if (!test::kWindowsPrograms) {
        options.environment.push_back(std::string("LD_PRELOAD=") + ZORVANEL_FAULTS_LIBRARY);
    }
    const test::Outcome run =
        test::run_program(ZORVANEL_HOOKED_PREPARE_EXE, dir.path, {"in.png", "out.bmp"}, options);
    const auto files = test::snapshot(dir.path);
    if (test::kWindowsPrograms && c.unheld_line != nullptr &&
        run.err == c.unheld_line + std::string("\n")) {
        GTEST_SKIP() << "Wine does not hold the child to this limit of its Job object";
    }
    if (*line == '\0') {
        EXPECT_EQ(run.exit_status, 0) << run.err;
        EXPECT_EQ(files.count("out.bmp"), 1u);
    } else {
        EXPECT_EQ(run.err, std::string(line) + "\n");
        EXPECT_EQ(run.exit_status, 255);
        EXPECT_EQ(files.size(), 1u) << "only the picture is left";
        EXPECT_EQ(run.out, "");
    }
    EXPECT_EQ(files.count("escaped"), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, DecoderProcess,
    ::testing::Values(
        ChildCase{"Crash", "ZORVANEL_DECODER_HOOK=crash",
                  "Error: Picture's decoder stopped: Segmentation fault", kCrashedWindows, nullptr},
        ChildCase{"CrashOnceDecoded", "ZORVANEL_DECODER_HOOK=after-crash",
                  "Error: Picture's decoder stopped: Segmentation fault", kCrashedWindows, nullptr},
        ChildCase{"PastTheMemoryCap", "ZORVANEL_DECODER_HOOK=allocate",
                  "Error: Picture needs more memory to decode than 512 MB, or than there is",
                  "Error: Picture needs more memory to decode than 512 MB, or than there is",
                  kUnconfined},
        // Where the job does not end it at 10 s of the processor, the
        // clock's deadline does.
        ChildCase{"PastTheProcessorCap", "ZORVANEL_DECODER_HOOK=spin",
                  "Error: Picture takes longer to decode than 10 seconds",
                  "Error: Picture takes longer to decode than 10 seconds", nullptr},
        ChildCase{"HalfAHandBack", "ZORVANEL_DECODER_HOOK=short",
                  "Error: Picture's decoder stopped: it handed back no sound picture",
                  "Error: Picture's decoder stopped: it handed back no sound picture", nullptr},
        ChildCase{"NoProcess", "ZORVANEL_FAULT_FORK=fail",
                  "Error: Picture's decoder could not be started: Resource temporarily "
                  "unavailable",
                  nullptr, nullptr},
        ChildCase{"NoPipe", "ZORVANEL_FAULT_PIPE=fail",
                  "Error: Picture's decoder could not be started: Too many open files", nullptr,
                  nullptr},
        // Files for writing, processes and sockets are refused: the child
        // decodes on only when all three are. On Windows, the job refuses
        // a second process.
        ChildCase{"WhatTheFilterRefuses", "ZORVANEL_DECODER_HOOK=escape", "", "",
                  "Error: Picture's decoder stopped: it ended with exit code 1"}),
    [](const ::testing::TestParamInfo<ChildCase>& info) { return std::string(info.param.name); });

} // namespace
} // namespace zorvanel
