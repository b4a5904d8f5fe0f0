// The files of a run on Windows. Only documented Win32 calls and the C
// runtime's descriptor functions, so that any Windows compiler builds it.
// Paths arrive in UTF-8 and go to the wide (UTF-16) functions.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include "bytes/ascii.hpp"
#include "platform/files.hpp"
#include "platform/files_windows.hpp"
#include "platform/streams.hpp"

namespace zorvanel {
namespace {

constexpr std::size_t kPathMax = 4096; // UTF-16 units
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
constexpr int kMostTemporaryNames = 100; // names tried before giving up
constexpr std::size_t kUniqueDigits = 8; // hexadecimal digits that tell temporary files apart
// The longest name in a folder (UTF-16 units), on NTFS, FAT and exFAT alike.
constexpr std::size_t kNameMax = 255;
// The attributes a replaced file passes on to its successor.
constexpr DWORD kKeptAttributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                  FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
// Names that open a device in any directory, in any case and with any
// extension ("con.8xp" is the console). The superscript digits are
// ISO 8859-1's, here in UTF-8.
constexpr const char* kDeviceNames[] = {
    "CON",         "PRN",        "AUX",         "NUL",         "CONIN$",      "CONOUT$",
    "COM0",        "COM1",       "COM2",        "COM3",        "COM4",        "COM5",
    "COM6",        "COM7",       "COM8",        "COM9",        "LPT0",        "LPT1",
    "LPT2",        "LPT3",       "LPT4",        "LPT5",        "LPT6",        "LPT7",
    "LPT8",        "LPT9",       "COM\xC2\xB9", "COM\xC2\xB2", "COM\xC2\xB3", "LPT\xC2\xB9",
    "LPT\xC2\xB2", "LPT\xC2\xB3"};
// Paths in the device namespace name pipes, drives and devices, never a file.
constexpr char kDeviceNamespace[] = "\\\\.\\";

using WidePath = wchar_t[kPathMax];

// The reason of the last failure, for file_fault_reason: the system's error
// code, or else the C runtime's errno, or else one of our own words for
// what the system has no code for.
DWORD g_system_fault = 0;
int g_runtime_fault = 0;
const char* g_own_fault = "";
char g_reason[512];

// Keeps GetLastError() as the reason of a failure, and gives false.
bool fail_with_last_error() {
    g_system_fault = GetLastError();
    g_runtime_fault = 0;
    g_own_fault = "";
    return false;
}

// Keeps our own words as the reason of a failure, and gives false.
bool fail_with_words(const char* words) {
    g_system_fault = 0;
    g_runtime_fault = 0;
    g_own_fault = words;
    return false;
}

constexpr char kIsADirectory[] = "Is a directory";
constexpr char kNamesADevice[] = "Names a device, not a file";

// The console's events (Ctrl-C, Ctrl-Break, closing the window, logging off)
// arrive on a thread of their own. The lock is held while the temporary
// file exists, so the handler never sees it half made: it waits, and the
// writer, seeing the flag, removes the file and ends the run.
SRWLOCK g_lock = SRWLOCK_INIT;
bool g_held_off = false; // from just before the rename on
volatile LONG g_interrupted = 0;

// Ends the process the way Windows ends a program on Ctrl-C. Terminated,
// not exited: the stream locks of a thread stopped in a read stay held.
[[noreturn]] void end_as_interrupted() {
    TerminateProcess(GetCurrentProcess(), STATUS_CONTROL_C_EXIT);
    ExitProcess(STATUS_CONTROL_C_EXIT); // not reached
}

bool is_wide_separator(wchar_t c) {
    return c < 0x80 && is_directory_separator(static_cast<char>(c));
}

// Length of the directory part of `path`, its last separator included.
std::size_t directory_length(const wchar_t* path) {
    std::size_t length = 0;
    for (std::size_t i = 0; path[i] != L'\0'; ++i) {
        if (is_wide_separator(path[i])) {
            length = i + 1;
        }
    }
    return length;
}

bool to_wide(const char* path, WidePath& wide) {
    return MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path, -1, wide,
                               static_cast<int>(kPathMax)) > 0 ||
           fail_with_last_error();
}

bool equal_ignoring_case(const char* a, const char* b, std::size_t length) {
    for (std::size_t i = 0; i < length; ++i) {
        if (to_capital(a[i]) != b[i]) {
            return false;
        }
    }
    return true;
}

// True when `path` names a device rather than a file: a reserved name as
// its last part (before any dot, less trailing spaces), or a path in the
// device namespace.
bool names_a_device(const char* path) {
    if (std::strncmp(path, kDeviceNamespace, sizeof kDeviceNamespace - 1) == 0) {
        return true;
    }
    const char* base = path;
    for (const char* at = path; *at != '\0'; ++at) {
        if (is_directory_separator(*at)) {
            base = at + 1;
        }
    }
    std::size_t length = 0;
    while (base[length] != '\0' && base[length] != '.') {
        ++length;
    }
    while (length > 0 && base[length - 1] == ' ') {
        --length;
    }
    for (const char* device : kDeviceNames) {
        if (std::strlen(device) == length && equal_ignoring_case(base, device, length)) {
            return true;
        }
    }
    return false;
}

// The file `target` finally names. A link (a reparse point) is followed to
// the file it leads to, which must exist; anything else is its own name.
bool resolve_links(const char* target, WidePath& resolved) {
    if (names_a_device(target)) {
        return fail_with_words(kNamesADevice);
    }
    if (!to_wide(target, resolved)) {
        return false;
    }
    const DWORD attributes = GetFileAttributesW(resolved);
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        return true;
    }
    const HANDLE file = CreateFileW(resolved, FILE_READ_ATTRIBUTES, kShareAll, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return fail_with_last_error();
    }
    WidePath final_path;
    const DWORD length =
        GetFinalPathNameByHandleW(file, final_path, kPathMax, FILE_NAME_NORMALIZED);
    if (length == 0) {
        fail_with_last_error();
    }
    CloseHandle(file);
    if (length >= kPathMax) {
        SetLastError(ERROR_FILENAME_EXCED_RANGE);
        return fail_with_last_error();
    }
    if (length == 0) {
        return false;
    }
    std::memcpy(resolved, final_path, (length + 1) * sizeof(wchar_t));
    return true;
}

// The directory that holds `path`, as a path that opens it: "dir\." or ".".
bool directory_of(const wchar_t* path, WidePath& directory) {
    const std::size_t length = directory_length(path);
    if (length + 2 > kPathMax) {
        SetLastError(ERROR_FILENAME_EXCED_RANGE);
        return fail_with_last_error();
    }
    std::memcpy(directory, path, length * sizeof(wchar_t));
    directory[length] = L'.';
    directory[length + 1] = L'\0';
    return true;
}

// True when the directory that holds `path` lets us add a file to it: the
// directory is opened asking for that right alone, which creates nothing.
bool may_add_file_beside(const wchar_t* path) {
    WidePath directory;
    if (!directory_of(path, directory)) {
        return false;
    }
    const HANDLE handle = CreateFileW(directory, FILE_ADD_FILE, kShareAll, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return fail_with_last_error();
    }
    CloseHandle(handle);
    return true;
}

// A name for the temporary file beside `path`: ".NAME.XXXXXXXX", the digits
// made of `seed`, NAME cut so that the whole is no longer than a folder allows.
bool temporary_name(const wchar_t* path, std::uint32_t seed, WidePath& name) {
    constexpr std::size_t kRoom = kNameMax - (2 + kUniqueDigits);
    const std::size_t split = directory_length(path);
    std::size_t base = std::wcslen(path + split);
    if (base > kRoom) {
        base = kRoom;
    }
    const std::size_t total = split + 1 + base + 1 + kUniqueDigits;
    if (total + 1 > kPathMax) {
        return false;
    }
    wchar_t* at = name;
    std::memcpy(at, path, split * sizeof(wchar_t));
    at += split;
    *at++ = L'.';
    std::memcpy(at, path + split, base * sizeof(wchar_t));
    at += base;
    *at++ = L'.';
    for (std::size_t digit = 0; digit < kUniqueDigits; ++digit) {
        at[kUniqueDigits - 1 - digit] = L"0123456789abcdef"[seed >> (4 * digit) & 0xF];
    }
    at[kUniqueDigits] = L'\0';
    return true;
}

bool write_all(HANDLE file, const std::uint8_t* bytes, std::size_t size) {
    while (size > 0) {
        const DWORD chunk = size > MAXDWORD ? MAXDWORD : static_cast<DWORD>(size);
        DWORD written = 0;
        if (!WriteFile(file, bytes, chunk, &written, nullptr)) {
            return fail_with_last_error();
        }
        if (written == 0) {
            SetLastError(ERROR_DISK_FULL);
            return fail_with_last_error();
        }
        bytes += written;
        size -= written;
    }
    return true;
}

// A standard handle that is missing or no longer open.
bool is_missing(DWORD which) {
    const HANDLE handle = GetStdHandle(which);
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE) {
        return true;
    }
    SetLastError(NO_ERROR);
    return GetFileType(handle) == FILE_TYPE_UNKNOWN && GetLastError() != NO_ERROR;
}

} // namespace

BOOL WINAPI on_console_event(DWORD event) {
    InterlockedExchange(&g_interrupted, 1);
    AcquireSRWLockExclusive(&g_lock);
    const bool held_off = g_held_off;
    ReleaseSRWLockExclusive(&g_lock);
    if (!held_off) {
        end_as_interrupted();
    }
    if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) {
        return TRUE; // ignored: the run is about to end by itself
    }
    // Closing the console, logging off or shutting down ends the process
    // once this returns; the run ends it sooner.
    Sleep(INFINITE);
    return TRUE;
}

void prepare_standard_streams() {
    const struct {
        DWORD which;
        std::FILE* stream;
        const wchar_t* mode;
    } standard[] = {{STD_INPUT_HANDLE, stdin, L"r"},
                    {STD_OUTPUT_HANDLE, stdout, L"w"},
                    {STD_ERROR_HANDLE, stderr, L"w"}};
    for (const auto& s : standard) {
        if (is_missing(s.which) && _wfreopen(L"NUL", s.mode, s.stream) != nullptr) {
            SetStdHandle(s.which, reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(s.stream))));
        }
    }
    // From here on, the console's events end the run as described above,
    // and wait for a file being written. Fails harmlessly without a console.
    SetConsoleCtrlHandler(on_console_event, TRUE);
}

bool is_directory_separator(char c) {
    return c == '/' || c == '\\' || c == ':';
}

std::FILE* open_input(const char* path) {
    // Refused by name, before the system opens the console or gives a
    // reason of its own.
    if (names_a_device(path)) {
        fail_with_words(kNamesADevice);
        return nullptr;
    }
    WidePath wide;
    if (!to_wide(path, wide)) {
        return nullptr;
    }
    // A directory does not open without FILE_FLAG_BACKUP_SEMANTICS.
    const HANDLE file = CreateFileW(wide, GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        fail_with_last_error();
        const DWORD attributes = GetFileAttributesW(wide);
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
            fail_with_words(kIsADirectory);
        }
        return nullptr;
    }
    // A picture comes from a file, not from the console or another device.
    if (GetFileType(file) != FILE_TYPE_DISK) {
        fail_with_words(kNamesADevice);
        CloseHandle(file);
        return nullptr;
    }
    const int descriptor =
        _open_osfhandle(reinterpret_cast<std::intptr_t>(file), _O_RDONLY | _O_BINARY);
    if (descriptor < 0) {
        keep_read_fault_reason();
        CloseHandle(file);
        return nullptr;
    }
    std::FILE* in = _fdopen(descriptor, "rb");
    if (in == nullptr) {
        keep_read_fault_reason();
        _close(descriptor);
    }
    return in;
}

bool regular_file_size(std::FILE* in, std::uint64_t& size) {
    const HANDLE file = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(in)));
    LARGE_INTEGER length{};
    if (GetFileType(file) != FILE_TYPE_DISK || !GetFileSizeEx(file, &length)) {
        return false;
    }
    size = static_cast<std::uint64_t>(length.QuadPart);
    return true;
}

bool is_same_file(std::FILE* in, const char* path) {
    WidePath wide;
    if (!to_wide(path, wide)) {
        return false;
    }
    const HANDLE other = CreateFileW(wide, FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                                     FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (other == INVALID_HANDLE_VALUE) {
        return false;
    }
    BY_HANDLE_FILE_INFORMATION input{};
    BY_HANDLE_FILE_INFORMATION output{};
    const bool same =
        GetFileInformationByHandle(reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(in))), &input) &&
        GetFileInformationByHandle(other, &output) &&
        input.dwVolumeSerialNumber == output.dwVolumeSerialNumber &&
        input.nFileIndexHigh == output.nFileIndexHigh &&
        input.nFileIndexLow == output.nFileIndexLow;
    CloseHandle(other);
    return same;
}

bool can_replace(const char* target) {
    WidePath resolved;
    if (!resolve_links(target, resolved) || !may_add_file_beside(resolved)) {
        return false;
    }
    const DWORD attributes = GetFileAttributesW(resolved);
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        // Absent: it can be made, unless its name is longer than any folder takes.
        if (GetLastError() != ERROR_FILE_NOT_FOUND) {
            return fail_with_last_error();
        }
        if (std::wcslen(resolved + directory_length(resolved)) > kNameMax) {
            SetLastError(ERROR_FILENAME_EXCED_RANGE);
            return fail_with_last_error();
        }
        return true;
    }
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
        return fail_with_words(kIsADirectory);
    }
    if (attributes & FILE_ATTRIBUTE_DEVICE) {
        return fail_with_words(kNamesADevice);
    }
    if (attributes & FILE_ATTRIBUTE_READONLY) {
        SetLastError(ERROR_FILE_READ_ONLY);
        return fail_with_last_error();
    }
    // Replacing deletes the old file, both rights show here. A file that
    // another program holds open cannot be replaced, even when that program
    // shares it for deleting: opened sharing nothing, such a file shows here.
    const HANDLE file = CreateFileW(resolved, GENERIC_WRITE | DELETE, 0, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return fail_with_last_error();
    }
    const bool regular = GetFileType(file) == FILE_TYPE_DISK || fail_with_words(kNamesADevice);
    CloseHandle(file);
    return regular;
}

Replaced replace_file(const char* target, const void* bytes, std::size_t size) {
    WidePath resolved;
    if (!resolve_links(target, resolved)) {
        return Replaced::kNotWritten;
    }
    const DWORD old_attributes = GetFileAttributesW(resolved);
    DWORD attributes =
        old_attributes == INVALID_FILE_ATTRIBUTES ? 0 : old_attributes & kKeptAttributes;
    if (attributes == 0) {
        attributes = FILE_ATTRIBUTE_NORMAL;
    }
    AcquireSRWLockExclusive(&g_lock);
    WidePath temporary;
    HANDLE file = INVALID_HANDLE_VALUE;
    const std::uint32_t seed = GetCurrentProcessId() * 0x10000u + (GetTickCount() & 0xFFFFu);
    for (int attempt = 0; attempt < kMostTemporaryNames && file == INVALID_HANDLE_VALUE;
         ++attempt) {
        if (!temporary_name(resolved, seed + static_cast<std::uint32_t>(attempt), temporary)) {
            break;
        }
        file = CreateFileW(temporary, GENERIC_WRITE, 0, nullptr, CREATE_NEW, attributes, nullptr);
        if (file == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS) {
            break;
        }
    }
    if (file == INVALID_HANDLE_VALUE) {
        fail_with_last_error();
        ReleaseSRWLockExclusive(&g_lock);
        return Replaced::kNotWritten;
    }
    bool done = write_all(file, static_cast<const std::uint8_t*>(bytes), size) &&
                (FlushFileBuffers(file) || fail_with_last_error());
    done = (CloseHandle(file) || fail_with_last_error()) && done;
    if (!done || g_interrupted) {
        DeleteFileW(temporary);
        if (g_interrupted) {
            end_as_interrupted();
        }
        ReleaseSRWLockExclusive(&g_lock);
        return Replaced::kNotWritten;
    }
    g_held_off = true;
    ReleaseSRWLockExclusive(&g_lock);
    if (!MoveFileExW(temporary, resolved, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        fail_with_last_error();
        DeleteFileW(temporary);
        return Replaced::kNotWritten;
    }
    return Replaced::kDone;
}

void system_fault_words(DWORD code, char* words, std::size_t room) {
    // The system's message, in UTF-8, without its closing full stop and
    // line break; the code itself where the system has no message for it.
    wchar_t wide[256];
    const DWORD length =
        FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
                       wide, sizeof wide / sizeof wide[0], nullptr);
    int size = length == 0 ? 0
                           : WideCharToMultiByte(CP_UTF8, 0, wide, static_cast<int>(length), words,
                                                 static_cast<int>(room - 1), nullptr, nullptr);
    while (size > 0 && (words[size - 1] == '\r' || words[size - 1] == '\n' ||
                        words[size - 1] == ' ' || words[size - 1] == '.')) {
        --size;
    }
    if (size <= 0) {
        std::snprintf(words, room, "Windows error %lu", static_cast<unsigned long>(code));
    } else {
        words[size] = '\0';
    }
}

const char* file_fault_reason() {
    if (g_system_fault == 0) {
        return g_runtime_fault != 0 ? std::strerror(g_runtime_fault) : g_own_fault;
    }
    system_fault_words(g_system_fault, g_reason, sizeof g_reason);
    return g_reason;
}

void keep_read_fault_reason() {
    keep_read_fault_errno(errno);
}

int read_fault_errno() {
    return g_runtime_fault;
}

void keep_read_fault_errno(int error_number) {
    g_system_fault = 0;
    g_runtime_fault = error_number;
    g_own_fault = "";
}

} // namespace zorvanel
