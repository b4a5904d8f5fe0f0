// Every input that ever made a fuzz target fail, run again through the same
// checks: a crash or an abort here is a fault come back.
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <iterator>
#include <vector>

#include "fuzz/checks.hpp"

namespace zorvanel {
namespace {

namespace fs = std::filesystem;

void replay(const char* target,
            const std::function<void(const std::uint8_t*, std::size_t)>& check) {
    const fs::path dir = fs::path(ZORVANEL_FUZZ_REGRESSIONS) / target;
    ASSERT_TRUE(fs::is_directory(dir)) << dir;
    for (const auto& entry : fs::directory_iterator(dir)) {
        if (entry.path().filename() == ".keep") {
            continue;
        }
        std::ifstream in(entry.path(), std::ios::binary);
        const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in),
                                              std::istreambuf_iterator<char>()};
        SCOPED_TRACE(entry.path().string());
        check(bytes.data(), bytes.size());
    }
}

TEST(FuzzRegressions, Picture) {
    replay("picture", fuzz::check_picture);
}
TEST(FuzzRegressions, Names) {
    replay("names", fuzz::check_names);
}
TEST(FuzzRegressions, DisplayName) {
    replay("display_name", fuzz::check_display_name);
}

} // namespace
} // namespace zorvanel
