// zorvanel-prepare's decoder runs in a process of its own, held to caps:
// each way that process can fail ends the run with its own line, exit
// status -1 and no file written, and what the filter forbids stays
// forbidden. A build of the preparer with test hooks makes the child fail
// on purpose; a preloaded library makes starting it fail.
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
};

class DecoderProcess : public ::testing::TestWithParam<ChildCase> {};

TEST_P(DecoderProcess, EndsWithItsLineAndNoFile) {
    const ChildCase& c = GetParam();
#if defined(ZORVANEL_SANITIZED)
    if (std::string(c.environment).find("allocate") != std::string::npos) {
        GTEST_SKIP() << "the sanitizers' builds hold the decoder to no memory cap";
    }
#endif
    test::ScratchDir dir;
    test::spit(dir.path / "in.png", test::png(test::photo(120, 80)));
    test::RunOptions options;
    options.environment = {c.environment, std::string("LD_PRELOAD=") + ZORVANEL_FAULTS_LIBRARY};
    const test::Outcome run =
        test::run_program(ZORVANEL_HOOKED_PREPARE_EXE, dir.path, {"in.png", "out.bmp"}, options);
    const auto files = test::snapshot(dir.path);
    if (*c.line == '\0') {
        EXPECT_EQ(run.exit_status, 0) << run.err;
        EXPECT_EQ(files.count("out.bmp"), 1u);
    } else {
        EXPECT_EQ(run.err, std::string(c.line) + "\n");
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
                  "Error: Picture's decoder stopped: in.png: Segmentation fault"},
        ChildCase{"CrashOnceDecoded", "ZORVANEL_DECODER_HOOK=after-crash",
                  "Error: Picture's decoder stopped: in.png: Segmentation fault"},
        ChildCase{
            "PastTheMemoryCap", "ZORVANEL_DECODER_HOOK=allocate",
            "Error: Picture needs more memory to decode than 512 MB, or than there is: in.png"},
        ChildCase{"PastTheProcessorCap", "ZORVANEL_DECODER_HOOK=spin",
                  "Error: Picture takes longer to decode than 10 seconds: in.png"},
        ChildCase{"HalfAHandBack", "ZORVANEL_DECODER_HOOK=short",
                  "Error: Picture's decoder stopped: in.png: it handed back no sound picture"},
        ChildCase{"NoProcess", "ZORVANEL_FAULT_FORK=fail",
                  "Error: Picture's decoder could not be started: in.png: Resource temporarily "
                  "unavailable"},
        ChildCase{"NoPipe", "ZORVANEL_FAULT_PIPE=fail",
                  "Error: Picture's decoder could not be started: in.png: Too many open files"},
        // Files for writing, processes and sockets are refused: the child
        // decodes on only when all three are.
        ChildCase{"WhatTheFilterRefuses", "ZORVANEL_DECODER_HOOK=escape", ""}),
    [](const ::testing::TestParamInfo<ChildCase>& info) { return std::string(info.param.name); });

} // namespace
} // namespace zorvanel
