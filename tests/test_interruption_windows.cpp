// Ctrl-C and the console's other events on Windows, before, while and after
// a file is replaced. Each case runs in a process of its own (a death test,
// which on Windows starts this program again), where a thread raises the
// event as Windows would, by calling the handler the run installs; the test
// then looks at how that process ended and at what it left in its folder.
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "platform/files.hpp"
#include "platform/files_windows.hpp"

namespace zorvanel {
namespace {

namespace fs = std::filesystem;

// How the process of a case ends: as Windows ends an interrupted program,
// or by the case itself, saying what it saw.
constexpr int kInterrupted = static_cast<int>(STATUS_CONTROL_C_EXIT);
constexpr int kReplaced = 3;    // the file was replaced
constexpr int kNotReplaced = 4; // the writer gave up without being ended
constexpr int kCarriedOn = 5;   // the handler came back, and the run went on

// Large enough that writing it and flushing it to the disk take far longer
// than a thread takes to see the temporary file appear.
constexpr std::size_t kLargeSize = 48u << 20;
// Cases run again when the event landed after the writer's last look at it.
constexpr int kMostAttempts = 5;

// The folder of a case is made by the test and handed down to the process
// that runs the case through the environment.
constexpr wchar_t kFolderVariable[] = L"ZORVANEL_INTERRUPTION_FOLDER";

std::string utf8_of(const fs::path& path) {
    const std::wstring& wide = path.native();
    const int size = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()),
                                         nullptr, 0, nullptr, nullptr);
    std::string bytes(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), bytes.data(), size,
                        nullptr, nullptr);
    return bytes;
}

// The names in `folder`, found as Windows lists them.
std::vector<std::wstring> names_in(const fs::path& folder) {
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW found;
    const HANDLE search = FindFirstFileW((folder / L"*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) {
        return names;
    }
    do {
        const std::wstring name = found.cFileName;
        if (name != L"." && name != L"..") {
            names.push_back(name);
        }
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return names;
}

void write_file(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Raises `event` as Windows does, on a thread of its own, and waits for the
// handler to come back (when it does not end the process).
void raise_event(DWORD event) {
    std::thread([event] { on_console_event(event); }).join();
}

// Replaces `target` with a large file while another thread raises Ctrl-C
// as soon as the temporary file appears beside it.
[[noreturn]] void replace_while_interrupted(const fs::path& target) {
    const std::vector<std::uint8_t> bytes(kLargeSize, 0x5A);
    std::atomic<bool> finished{false};
    std::thread raiser([&] {
        while (!finished && names_in(target.parent_path()).size() < 2) {
            Sleep(0);
        }
        if (!finished) {
            on_console_event(CTRL_C_EVENT);
        }
    });
    const Replaced replaced = replace_file(utf8_of(target).c_str(), bytes.data(), bytes.size());
    finished = true;
    raiser.join();
    std::_Exit(replaced == Replaced::kDone ? kReplaced : kNotReplaced);
}

class Interruption : public ::testing::Test {
  protected:
    void SetUp() override {
        wchar_t inherited[MAX_PATH];
        const DWORD length = GetEnvironmentVariableW(kFolderVariable, inherited, MAX_PATH);
        if (length > 0 && length < MAX_PATH) {
            folder_ = inherited; // the process of a case
            made_ = false;
        } else {
            wchar_t temporary[MAX_PATH];
            ASSERT_GT(GetTempPathW(MAX_PATH, temporary), 0u);
            folder_ = fs::path(temporary) /
                      (L"zorvanel-interruption-" + std::to_wstring(GetCurrentProcessId()));
            fs::create_directories(folder_);
            ASSERT_TRUE(SetEnvironmentVariableW(kFolderVariable, folder_.c_str()));
            made_ = true;
        }
        target_ = folder_ / L"picture.8xp";
    }

    void TearDown() override {
        if (made_) {
            SetEnvironmentVariableW(kFolderVariable, nullptr);
            std::error_code ignored;
            fs::remove_all(folder_, ignored);
        }
    }

    fs::path folder_;
    fs::path target_;
    bool made_ = false;
};

// (Closing the console is left out: a handler that failed to end the run
// would wait there for the system to end it, and the case would never end.)
TEST_F(Interruption, AnEventBeforeAnyWriteEndsTheRunAtOnce) {
    for (const DWORD event : {CTRL_C_EVENT, CTRL_BREAK_EVENT}) {
        EXPECT_EXIT((raise_event(event), std::_Exit(kCarriedOn)),
                    ::testing::ExitedWithCode(kInterrupted), "")
            << "event " << event;
    }
    EXPECT_TRUE(names_in(folder_).empty());
}

TEST_F(Interruption, CtrlCWhileTheFileIsWrittenLeavesTheOldOneAndNothingElse) {
    const std::string old = "the file as it was\r\n";
    // How the last attempt ended. An attempt whose event came after the
    // writer's last look at it replaces the file, rightly; the next one
    // tries again. (The process of an attempt runs this test too, skipping
    // the attempts before its own: it must take them as replaced to reach
    // its own.)
    int status = kReplaced;
    for (int attempt = 0; attempt < kMostAttempts && status == kReplaced; ++attempt) {
        write_file(target_, old);
        EXPECT_EXIT(
            replace_while_interrupted(target_),
            [&status](int exit_status) {
                status = exit_status;
                return true;
            },
            "");
    }
    ASSERT_EQ(status, kInterrupted) << "3: the file was replaced each time, the event too late; "
                                       "4: the writer gave up";
    EXPECT_EQ(read_file(target_), old);
    EXPECT_EQ(names_in(folder_), std::vector<std::wstring>{L"picture.8xp"});
}

TEST_F(Interruption, CtrlCOnceTheFileIsInPlaceLetsTheRunEnd) {
    const std::string new_bytes = "the new file\r\n";
    write_file(target_, "the file as it was\r\n");
    EXPECT_EXIT(
        {
            const bool replaced = replace_file(utf8_of(target_).c_str(), new_bytes.data(),
                                               new_bytes.size()) == Replaced::kDone;
            raise_event(CTRL_C_EVENT);
            std::_Exit(replaced ? kCarriedOn : kNotReplaced);
        },
        ::testing::ExitedWithCode(kCarriedOn), "");
    EXPECT_EQ(read_file(target_), new_bytes);
    EXPECT_EQ(names_in(folder_), std::vector<std::wstring>{L"picture.8xp"});
}

} // namespace
} // namespace zorvanel
