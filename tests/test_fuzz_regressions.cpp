// Every input that ever made a fuzz target fail, run again through the same
// checks: a crash or an abort here is a fault come back.
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "fuzz/checks.hpp"

namespace zorvanel::fuzz {

void PrintTo(const Target& target, std::ostream* os) {
    *os << target.name;
}

namespace {

namespace fs = std::filesystem;

const fs::path kRegressions = ZORVANEL_FUZZ_REGRESSIONS;

// Each target built, each target checked, and each folder of regressions
// are the same set of names, so that no target goes without its replay.
TEST(FuzzRegressions, EveryTargetHasItsFolderAndEveryFolderItsTarget) {
    std::istringstream built(ZORVANEL_FUZZ_TARGETS);
    const std::set<std::string> built_names{std::istream_iterator<std::string>(built),
                                            std::istream_iterator<std::string>()};
    std::set<std::string> checked;
    for (const Target& target : kTargets) {
        checked.insert(target.name);
    }
    std::set<std::string> folders;
    for (const auto& entry : fs::directory_iterator(kRegressions)) {
        folders.insert(entry.path().filename().string());
    }
    EXPECT_EQ(checked, built_names) << "the targets built and the targets checked";
    EXPECT_EQ(folders, checked) << "the folders in " << kRegressions;
}

class FuzzReplay : public ::testing::TestWithParam<Target> {};

TEST_P(FuzzReplay, EveryRegressionPassesItsChecks) {
    const fs::path dir = kRegressions / GetParam().name;
    ASSERT_TRUE(fs::is_directory(dir)) << dir;
    for (const auto& entry : fs::directory_iterator(dir)) {
        if (entry.path().filename() == ".keep") {
            continue;
        }
        std::ifstream in(entry.path(), std::ios::binary);
        const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in),
                                              std::istreambuf_iterator<char>()};
        SCOPED_TRACE(entry.path().string());
        GetParam().check(bytes.data(), bytes.size());
    }
}

INSTANTIATE_TEST_SUITE_P(Targets, FuzzReplay, ::testing::ValuesIn(kTargets),
                         [](const ::testing::TestParamInfo<Target>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
} // namespace zorvanel::fuzz
