// The Windows entry point: the command line comes in UTF-16 and is handed
// to the program in UTF-8, the form the rest of the code and the file
// functions take. The preparer's (built with ZORVANEL_DECODE_CHILD) first
// looks for the argument that makes it its own decoding child.
#include <array>
#include <cstddef>
#include <cwchar>
#include <windows.h>

#include "platform/entry.hpp"
#include "platform/streams.hpp"
#ifdef ZORVANEL_DECODE_CHILD
#include "platform/decode_apart.hpp"
#endif

namespace {

// A command line holds at most 32,767 UTF-16 units; each becomes at most
// three bytes of UTF-8 (a pair of surrogates four), and each argument ends
// in a zero. Every argument is at least one unit and a space apart.
constexpr std::size_t kCommandLineUnits = 32767;
constexpr std::size_t kArgumentBytes = 3 * kCommandLineUnits + kCommandLineUnits;
constexpr std::size_t kMostArguments = kCommandLineUnits / 2 + 1;

std::array<char, kArgumentBytes> g_argument_bytes;
std::array<char*, kMostArguments + 1> g_arguments;

} // namespace

int wmain(int argc, wchar_t** wide_argv) {
#ifdef ZORVANEL_DECODE_CHILD
    // The preparer started as its own decoding child decodes and ends there.
    if (argc == 2 && std::wcscmp(wide_argv[1], zorvanel::kDecodeChildArgument) == 0) {
        zorvanel::decode_as_child();
    }
#endif
    zorvanel::prepare_standard_streams();
    int count = 0;
    std::size_t used = 0;
    for (; count < argc && static_cast<std::size_t>(count) < kMostArguments; ++count) {
        // An unpaired surrogate becomes U+FFFD, which no file name made here holds.
        const int bytes =
            WideCharToMultiByte(CP_UTF8, 0, wide_argv[count], -1, g_argument_bytes.data() + used,
                                static_cast<int>(g_argument_bytes.size() - used), nullptr, nullptr);
        if (bytes <= 0) {
            break;
        }
        g_arguments[static_cast<std::size_t>(count)] = g_argument_bytes.data() + used;
        used += static_cast<std::size_t>(bytes);
    }
    g_arguments[static_cast<std::size_t>(count)] = nullptr;
    return zorvanel_main(count, g_arguments.data());
}
