// A temporary file for the tests' streams, removed when it is closed.
#pragma once

#include <cstdio>
#ifdef _WIN32
#include <filesystem>
#include <process.h>
#include <string>
#endif

namespace zorvanel::test {

// Windows's tmpfile makes its files in the root folder under names that
// every process counts alike, so that tests running at once can try a name
// whose file another is deleting, and get no file. There the file goes to
// the temporary folder under a name of this process's own, opened with
// msvcrt's "D" (delete when closed).
inline std::FILE* scratch_file() {
#ifdef _WIN32
    static unsigned made = 0;
    const std::wstring name = std::filesystem::temp_directory_path().wstring() + L"zorvanel-" +
                              std::to_wstring(_getpid()) + L"-" + std::to_wstring(made++) + L".tmp";
    return _wfopen(name.c_str(), L"w+bD");
#else
    return std::tmpfile();
#endif
}

} // namespace zorvanel::test
