// The SVG attacks of svg_attacks.hpp through the built preparer: each ends
// with one line (the memory cap's, the time cap's or the check's own) and
// no output file, or is prepared within the caps; none ends in a signal,
// another line or a hang. What each run took is printed, not judged.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>

#include "platform/decode_apart.hpp"
#include "run_program.hpp"
#include "svg_attacks.hpp"
#include "text/messages.hpp"

namespace zorvanel {
namespace {

namespace fs = std::filesystem;

TEST(SvgAttacks, EachEndsWithOneLineOrIsPreparedWithinTheCaps) {
    const std::string lines[] = {kPrepareNoMemory, kPrepareTooSlow, kPrepareTooComplex};
    test::ScratchDir dir;
    for (const test::SvgAttack& attack : test::svg_attacks()) {
        SCOPED_TRACE(attack.what);
        test::spit(dir.path / "attack.svg", attack.file);
        fs::remove(dir.path / "out.bmp");
        const auto start = std::chrono::steady_clock::now();
        const test::Outcome run =
            test::run_program(ZORVANEL_PREPARE_EXE, dir.path, {"attack.svg", "out.bmp"});
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        std::printf("%-80s exit %d, %ld KB at peak, %.2f s: %s", attack.what, run.exit_status,
                    run.max_rss_kb, took.count(), run.err.empty() ? "prepared\n" : run.err.c_str());
        EXPECT_EQ(run.signal, 0);
        EXPECT_LE(run.max_rss_kb * 1024, static_cast<long long>(kDecodeMemory));
        if (run.exit_status == 0) {
            EXPECT_TRUE(fs::exists(dir.path / "out.bmp"));
            continue;
        }
        bool one_of_them = false;
        for (const std::string& line : lines) {
            one_of_them = one_of_them || test::failed_with_line(run, line + ": attack.svg");
        }
        EXPECT_TRUE(one_of_them) << "exit status " << run.exit_status << ", " << run.err;
        EXPECT_FALSE(fs::exists(dir.path / "out.bmp"));
    }
}

} // namespace
} // namespace zorvanel
