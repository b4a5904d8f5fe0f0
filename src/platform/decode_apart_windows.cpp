// Decoding apart on Windows: a child process of this same program, held by
// a Job object to the caps of decode_apart.hpp, which reads the picture's
// bytes on its standard input and hands the reduction back on its standard
// output.
//
// The program starts its own executable with kDecodeChildArgument alone,
// suspended, with three pipes for its standard streams and no other handle
// to inherit, and puts it in a Job object before it runs a line: its memory
// and the job's at kChildMemory, its processor time at kDecodeSeconds, one
// process in the job (so it starts none), an exception it does not handle
// ending it at once, and the job's end killing it. Then it runs. The
// program reads the file whole and writes a ChildOrder (the format and the
// size) and the bytes to the child's standard input from a thread of its
// own, so that neither side waits on the other; a second thread drains the
// child's standard error, which is never shown, so that no decoder's
// message reaches the console; a third ends the job once
// kDecodeClockSeconds have passed on the clock. The program reads the
// hand-back as Linux does (decode_apart.cpp), then judges how the child
// ended from its exit code, the job's accounting and the messages the job
// posted.
//
// The child: the entry point (entry_windows.cpp) looks for the argument
// before anything else. A user who gives it by hand meets no decoder: the
// child decodes only with its standard input and output on pipes and in a
// job, and otherwise the argument goes on to the program, which refuses it
// as an unknown option; on pipes and in a job it waits for a ChildOrder and
// ends at once on anything else.
#include "platform/decode_apart.hpp"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <initializer_list>
#include <windows.h>

#include "platform/decode_apart_parts.hpp"
#include "platform/files_windows.hpp"

namespace zorvanel {
namespace {

// What the program writes before the picture's bytes.
constexpr std::uint32_t kOrderTag = 0x5a524f31; // "ZRO1"
struct ChildOrder {
    std::uint32_t tag;
    std::int32_t format; // a PictureFormat
    std::uint64_t size;  // the bytes that follow
};
static_assert(sizeof(ChildOrder) == 16, "the order has no padding");
constexpr int kLastFormat = static_cast<int>(PictureFormat::kSvg);

// The child's own exit codes: it could not hold to its caps, or was given
// no order it could follow. It decodes nothing then.
constexpr UINT kNotConfined = 90;
constexpr UINT kNoOrder = 91;
// The code the program ends the job with at the clock's deadline.
constexpr UINT kEndedLate = 92;
// Exit codes from here up are exceptions' (NTSTATUS errors).
constexpr DWORD kFirstException = 0xC0000000;

// The processor's time in the units of the job's accounting (100 ns).
constexpr LONGLONG kTicksPerSecond = 10000000;
// The most bytes written to a pipe in one call.
constexpr DWORD kChunk = DWORD{1} << 20;

constexpr DWORD kJobLimits = JOB_OBJECT_LIMIT_PROCESS_MEMORY | JOB_OBJECT_LIMIT_JOB_MEMORY |
                             JOB_OBJECT_LIMIT_PROCESS_TIME | JOB_OBJECT_LIMIT_ACTIVE_PROCESS |
                             JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE |
                             JOB_OBJECT_LIMIT_DIE_ON_UNHANDLED_EXCEPTION;

bool write_all(HANDLE pipe, const void* bytes, std::size_t size) {
    const auto* p = static_cast<const std::uint8_t*>(bytes);
    while (size > 0) {
        DWORD written = 0;
        if (!WriteFile(pipe, p, size < kChunk ? static_cast<DWORD>(size) : kChunk, &written,
                       nullptr) ||
            written == 0) {
            return false;
        }
        p += written;
        size -= written;
    }
    return true;
}

bool read_all(HANDLE pipe, void* bytes, std::size_t size) {
    auto* p = static_cast<std::uint8_t*>(bytes);
    while (size > 0) {
        DWORD got = 0;
        if (!ReadFile(pipe, p, size < kChunk ? static_cast<DWORD>(size) : kChunk, &got, nullptr) ||
            got == 0) {
            return false;
        }
        p += got;
        size -= got;
    }
    return true;
}

bool write_to(void* sink, const void* bytes, std::size_t size) {
    return write_all(static_cast<HANDLE>(sink), bytes, size);
}

bool read_from(void* source, void* bytes, std::size_t size) {
    return read_all(static_cast<HANDLE>(source), bytes, size);
}

// ------------------------------------------------------------ the child

#ifdef ZORVANEL_DECODER_HOOKS
// A test build's ways to make the child fail on purpose, named by the
// environment: run past the memory cap, crash, spin past the processor's
// cap, hand back half the grid, start a process.
void test_hook(const char* when, HANDLE result) {
    const char* hook = decoder_hook(when);
    if (hook == nullptr) {
        return;
    }
    if (std::strcmp(hook, "allocate") == 0) {
        // Twice the cap, and no further where it does not hold: the child
        // says so and ends with kNotConfined.
        constexpr std::size_t kBlock = std::size_t{16} << 20;
        for (std::size_t taken = 0; taken < 2 * kDecodeMemory; taken += kBlock) {
            auto* block = static_cast<char*>(std::malloc(kBlock));
            if (block == nullptr) {
                std::fputs("memory allocation of 16777216 bytes failed\n", stderr);
                std::abort();
            }
            std::memset(block, 1, kBlock);
        }
        std::fputs("the memory cap did not hold\n", stderr);
        ExitProcess(kNotConfined);
    } else if (std::strcmp(hook, "crash") == 0) {
        RaiseException(EXCEPTION_ACCESS_VIOLATION, 0, 0, nullptr);
    } else if (std::strcmp(hook, "spin") == 0) {
        for (volatile unsigned long i = 0;; ++i) {
        }
    } else if (std::strcmp(hook, "short") == 0) {
        const HandbackHeader header{};
        write_all(result, &header, sizeof header / 2);
        ExitProcess(0);
    } else if (std::strcmp(hook, "escape") == 0) {
        // What the job refuses: a second process. The child decodes on when
        // it is refused, and hands back nothing when it is not.
        wchar_t self[MAX_PATH];
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION started{};
        wchar_t line[] = L"zorvanel-prepare";
        if (GetModuleFileNameW(nullptr, self, MAX_PATH) != 0 &&
            CreateProcessW(self, line, nullptr, nullptr, FALSE, CREATE_SUSPENDED, nullptr, nullptr,
                           &startup, &started)) {
            TerminateProcess(started.hProcess, 0);
            ExitProcess(1);
        }
    }
}
#else
void test_hook(const char*, HANDLE) {}
#endif

// An exception nothing handles ends the child with its code, before the
// system would start a debugger or show a dialog.
LONG WINAPI end_on_exception(EXCEPTION_POINTERS* exception) {
    TerminateProcess(GetCurrentProcess(), exception->ExceptionRecord->ExceptionCode);
    return EXCEPTION_EXECUTE_HANDLER;
}

// Whether this process is the program's decoding child: on pipes, in a
// job that holds it to the caps.
bool in_its_place(HANDLE in, HANDLE out) {
    BOOL in_job = FALSE;
    return GetFileType(in) == FILE_TYPE_PIPE && GetFileType(out) == FILE_TYPE_PIPE &&
           IsProcessInJob(GetCurrentProcess(), nullptr, &in_job) && in_job;
}

// Whether the command line is the one start() gives: the program's name
// and the argument alone, after it.
bool started_as_child() {
    const wchar_t* line = GetCommandLineW();
    constexpr std::size_t kLength = sizeof kDecodeChildArgument / sizeof(wchar_t) - 1;
    const std::size_t length = std::wcslen(line);
    return length > kLength + 1 && line[length - kLength - 1] == L' ' &&
           std::wcscmp(line + length - kLength, kDecodeChildArgument) == 0;
}

} // namespace

void decode_as_child() {
    const HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
    const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    if (!started_as_child() || !in_its_place(in, out)) {
        return;
    }
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
    SetUnhandledExceptionFilter(end_on_exception);
    ChildOrder order{};
    if (!read_all(in, &order, sizeof order) || order.tag != kOrderTag || order.format < 0 ||
        order.format > kLastFormat || order.size > kMaxInputBytes) {
        ExitProcess(kNoOrder);
    }
    const std::size_t size = static_cast<std::size_t>(order.size);
    auto* bytes = static_cast<std::uint8_t*>(std::malloc(size > 0 ? size : 1));
    Reduction reduction;
    PictureFault fault = PictureFault::kNoMemory;
    if (bytes != nullptr) {
        if (!read_all(in, bytes, size)) {
            ExitProcess(kNoOrder);
        }
        PictureStream stream;
        stream.size = size;
        stream.held = bytes;
        stream.head_size = size < sizeof stream.head ? size : sizeof stream.head;
        std::memcpy(stream.head, bytes, stream.head_size);
        test_hook("", out);
        fault = read_picture_format(stream, static_cast<PictureFormat>(order.format), reduction);
        test_hook("after-", out);
    }
    ExitProcess(give_handback(write_to, out, reduction, fault) ? 0 : 1);
}

namespace {

// ---------------------------------------------------------- the program

struct Child {
    HANDLE job;
    HANDLE port; // the job's messages
    HANDLE process;
    HANDLE input;    // ours to write
    HANDLE result;   // ours to read
    HANDLE messages; // ours to read
    ULONGLONG deadline;
    bool late;
    ChildOrder order;
    const std::uint8_t* bytes;
    DecoderMessages said;
};

void keep_system_reason(DWORD code) {
    char words[128];
    system_fault_words(code, words, sizeof words);
    keep_decoder_fault_reason(words);
}

void close_handle(HANDLE& handle) {
    if (handle != nullptr && handle != INVALID_HANDLE_VALUE) {
        CloseHandle(handle);
    }
    handle = nullptr;
}

DWORD WINAPI feed(void* context) {
    Child& child = *static_cast<Child*>(context);
    if (write_all(child.input, &child.order, sizeof child.order)) {
        write_all(child.input, child.bytes, static_cast<std::size_t>(child.order.size));
    }
    close_handle(child.input);
    return 0;
}

DWORD WINAPI drain(void* context) {
    Child& child = *static_cast<Child*>(context);
    char chunk[4096];
    DWORD got = 0;
    while (ReadFile(child.messages, chunk, sizeof chunk, &got, nullptr) && got > 0) {
        keep_messages(child.said, chunk, got);
    }
    return 0;
}

// Ends the job at the clock's deadline; returns once the child has ended.
DWORD WINAPI watch(void* context) {
    Child& child = *static_cast<Child*>(context);
    const ULONGLONG now = GetTickCount64();
    const DWORD left = now < child.deadline ? static_cast<DWORD>(child.deadline - now) : 0;
    if (WaitForSingleObject(child.process, left) == WAIT_TIMEOUT) {
        child.late = true;
        TerminateJobObject(child.job, kEndedLate);
        WaitForSingleObject(child.process, INFINITE);
    }
    return 0;
}

// A pipe whose end `theirs` the child inherits.
bool make_pipe(HANDLE& ours, HANDLE& theirs, bool child_reads) {
    SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
    HANDLE read = nullptr;
    HANDLE write = nullptr;
    if (!CreatePipe(&read, &write, &inherited, 0)) {
        return false;
    }
    ours = child_reads ? write : read;
    theirs = child_reads ? read : write;
    return SetHandleInformation(ours, HANDLE_FLAG_INHERIT, 0) != 0;
}

bool make_job(Child& child) {
    child.job = CreateJobObjectW(nullptr, nullptr);
    if (child.job == nullptr) {
        return false;
    }
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = kJobLimits;
    limits.BasicLimitInformation.PerProcessUserTimeLimit.QuadPart =
        kDecodeSeconds * kTicksPerSecond;
    limits.BasicLimitInformation.ActiveProcessLimit = 1;
    limits.ProcessMemoryLimit = kChildMemory;
    limits.JobMemoryLimit = kChildMemory;
    if (!SetInformationJobObject(child.job, JobObjectExtendedLimitInformation, &limits,
                                 sizeof limits)) {
        return false;
    }
    child.port = CreateIoCompletionPort(INVALID_HANDLE_VALUE, nullptr, 0, 1);
    JOBOBJECT_ASSOCIATE_COMPLETION_PORT association{child.job, child.port};
    return child.port != nullptr &&
           SetInformationJobObject(child.job, JobObjectAssociateCompletionPortInformation,
                                   &association, sizeof association);
}

// Starts the child, suspended, inheriting the three handles of `theirs`
// alone, and lets it run once it is in the job.
bool start(Child& child, HANDLE (&theirs)[3]) {
    wchar_t self[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, self, MAX_PATH);
    if (length == 0 || length == MAX_PATH) {
        return false;
    }
    // "SELF" ARGUMENT
    wchar_t line[MAX_PATH + sizeof kDecodeChildArgument / sizeof(wchar_t) + 3] = L"\"";
    std::wmemcpy(line + 1, self, length);
    std::wmemcpy(line + 1 + length, L"\" ", 2);
    std::wmemcpy(line + 3 + length, kDecodeChildArgument,
                 sizeof kDecodeChildArgument / sizeof(wchar_t));
    SIZE_T list_size = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &list_size);
    alignas(8) unsigned char list_bytes[64];
    auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(list_bytes);
    if (list_size > sizeof list_bytes ||
        !InitializeProcThreadAttributeList(list, 1, 0, &list_size)) {
        return false;
    }
    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = sizeof startup;
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = theirs[0];
    startup.StartupInfo.hStdOutput = theirs[1];
    startup.StartupInfo.hStdError = theirs[2];
    startup.lpAttributeList = list;
    PROCESS_INFORMATION started{};
    const bool made =
        UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, theirs, sizeof theirs,
                                  nullptr, nullptr) &&
        CreateProcessW(self, line, nullptr, nullptr, TRUE,
                       CREATE_SUSPENDED | CREATE_NO_WINDOW | EXTENDED_STARTUPINFO_PRESENT, nullptr,
                       nullptr, &startup.StartupInfo, &started);
    const DWORD error = GetLastError();
    DeleteProcThreadAttributeList(list);
    if (!made) {
        SetLastError(error);
        return false;
    }
    child.process = started.hProcess;
    if (!AssignProcessToJobObject(child.job, started.hProcess) ||
        ResumeThread(started.hThread) == static_cast<DWORD>(-1)) {
        const DWORD assign_error = GetLastError();
        TerminateProcess(started.hProcess, kNotConfined);
        CloseHandle(started.hThread);
        SetLastError(assign_error);
        return false;
    }
    CloseHandle(started.hThread);
    return true;
}

// What the job saw of the child: its processor time, its peak of memory,
// and the messages it posted.
struct JobAccount {
    LONGLONG ticks;
    SIZE_T peak;
    bool out_of_time;
    bool out_of_memory;
};

JobAccount account(const Child& child) {
    JobAccount seen{};
    JOBOBJECT_BASIC_ACCOUNTING_INFORMATION times{};
    if (QueryInformationJobObject(child.job, JobObjectBasicAccountingInformation, &times,
                                  sizeof times, nullptr)) {
        seen.ticks = times.TotalUserTime.QuadPart + times.TotalKernelTime.QuadPart;
    }
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    if (QueryInformationJobObject(child.job, JobObjectExtendedLimitInformation, &limits,
                                  sizeof limits, nullptr)) {
        seen.peak = limits.PeakProcessMemoryUsed > limits.PeakJobMemoryUsed
                        ? limits.PeakProcessMemoryUsed
                        : limits.PeakJobMemoryUsed;
    }
    DWORD message = 0;
    ULONG_PTR key = 0;
    OVERLAPPED* detail = nullptr;
    while (GetQueuedCompletionStatus(child.port, &message, &key, &detail, 0)) {
        seen.out_of_time = seen.out_of_time || message == JOB_OBJECT_MSG_END_OF_PROCESS_TIME;
        seen.out_of_memory = seen.out_of_memory || message == JOB_OBJECT_MSG_PROCESS_MEMORY_LIMIT ||
                             message == JOB_OBJECT_MSG_JOB_MEMORY_LIMIT;
    }
    return seen;
}

// The verdict on a child that has ended, from how it ended and what it
// handed back.
PictureFault verdict(const Child& child, DWORD code, PictureFault handed, bool whole) {
    const JobAccount seen = account(child);
    if (whole) {
        return whole_verdict(handed, child.said, seen.out_of_memory);
    }
    if (child.late || seen.out_of_time || seen.ticks >= kDecodeSeconds * kTicksPerSecond) {
        return PictureFault::kTooSlow;
    }
    if (seen.out_of_memory || says_out_of_memory(child.said) ||
        seen.peak >= kChildMemory / 100 * kNearTheCapPercent) {
        return PictureFault::kNoMemory;
    }
    char reason[64];
    if (code >= kFirstException) {
        std::snprintf(reason, sizeof reason, "exception 0x%08lX", static_cast<unsigned long>(code));
    } else if (code == kNotConfined) {
        std::snprintf(reason, sizeof reason, "it could not be confined");
    } else if (code != 0) {
        std::snprintf(reason, sizeof reason, "it ended with exit code %lu",
                      static_cast<unsigned long>(code));
    } else {
        std::snprintf(reason, sizeof reason, "it handed back no sound picture");
    }
    keep_decoder_fault_reason(reason);
    return PictureFault::kDecoderStopped;
}

void close_all(Child& child) {
    for (HANDLE* handle :
         {&child.input, &child.result, &child.messages, &child.process, &child.port, &child.job}) {
        close_handle(*handle);
    }
}

PictureFault not_started(Child& child, HANDLE (&theirs)[3]) {
    keep_system_reason(GetLastError());
    for (HANDLE& handle : theirs) {
        close_handle(handle);
    }
    if (child.job != nullptr) {
        TerminateJobObject(child.job, kNotConfined);
    }
    close_all(child);
    return PictureFault::kDecoderNotStarted;
}

} // namespace

PictureFault decode_apart(PictureStream& stream, PictureFormat format, Reduction& reduction,
                          PictureFault (*)(PictureStream&, PictureFormat, Reduction&)) {
    // The child reads with read_picture_format, which is what the program
    // passes as the reader.
    std::uint8_t* read_bytes = nullptr;
    std::size_t size = static_cast<std::size_t>(stream.size);
    if (stream.held == nullptr) {
        const PictureFault fault = read_whole_stream(stream, read_bytes, size);
        if (fault != PictureFault::kNone) {
            return fault;
        }
    }
    Child child{};
    child.order = {kOrderTag, static_cast<std::int32_t>(format), size};
    child.bytes = stream.held != nullptr ? stream.held : read_bytes;
    HANDLE theirs[3] = {};
    HANDLE threads[3] = {};
    if (!make_pipe(child.input, theirs[0], true) || !make_pipe(child.result, theirs[1], false) ||
        !make_pipe(child.messages, theirs[2], false) || !make_job(child) || !start(child, theirs)) {
        std::free(read_bytes);
        return not_started(child, theirs);
    }
    for (HANDLE& handle : theirs) {
        close_handle(handle);
    }
    child.deadline = GetTickCount64() + kDecodeClockSeconds * 1000ULL;
    LPTHREAD_START_ROUTINE bodies[3] = {feed, drain, watch};
    for (int i = 0; i < 3; ++i) {
        threads[i] = CreateThread(nullptr, 0, bodies[i], &child, 0, nullptr);
        if (threads[i] == nullptr) {
            keep_system_reason(GetLastError());
            TerminateJobObject(child.job, kNotConfined);
            child.late = true;
        }
    }
    bool whole = false;
    PictureFault handed = PictureFault::kDecoderNotStarted;
    if (!child.late) {
        handed = take_handback(read_from, child.result, reduction, whole);
    }
    // A child still writing what was refused ends on the closed pipe.
    close_handle(child.result);
    if (threads[2] == nullptr) {
        WaitForSingleObject(child.process, INFINITE);
    }
    for (HANDLE& thread : threads) {
        if (thread != nullptr) {
            WaitForSingleObject(thread, INFINITE);
            CloseHandle(thread);
        }
    }
    std::free(read_bytes);
    PictureFault fault = handed;
    if (handed != PictureFault::kDecoderNotStarted) {
        DWORD code = 0;
        GetExitCodeProcess(child.process, &code);
        fault = verdict(child, code, handed, whole);
    }
    if (fault != PictureFault::kNone && handed == PictureFault::kNone) {
        end_reduction(reduction);
    }
    close_all(child);
    return fault;
}

} // namespace zorvanel
