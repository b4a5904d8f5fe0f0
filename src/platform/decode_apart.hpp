// Decoding a picture in a process of its own. Every decoder runs in a
// child process held to the caps below, so that no file, however made, can
// take more of the machine than they allow, nor reach anything but the
// picture it is reading: on Linux a forked child under setrlimit and a
// seccomp filter, on Windows a child process of the same program in a Job
// object. The child hands the reduction back (reading/handback.hpp); the
// program checks what comes back and carries on as if it had decoded the
// picture itself.
#pragma once

#include "platform/pictures.hpp"

namespace zorvanel {

// The caps on the decoding: the memory of the whole process tree, and the
// processor's time. The clock's time is capped too, well past the
// processor's, for a child that waits on nothing.
inline constexpr std::size_t kDecodeMemory = kMaxDecoderMemory;
inline constexpr int kDecodeSeconds = 10;
inline constexpr int kDecodeClockSeconds = 3 * kDecodeSeconds;

// Reads `stream` (nothing of it taken yet but its head) in a child
// process, through `read` there, and hands the result back into
// `reduction`: the same contract as read_picture's. Faults of its own:
// kDecoderNotStarted (decoder_fault_reason says why), kTooSlow, kNoMemory
// for a child that ran out of its memory, and kDecoderStopped for one that
// died or handed back nothing sound (decoder_fault_reason names what
// happened).
PictureFault decode_apart(PictureStream& stream, PictureFormat format, Reduction& reduction,
                          PictureFault (*read)(PictureStream&, PictureFormat, Reduction&));

#ifdef _WIN32
// The one argument that starts a program as its own decoding child on
// Windows (decode_apart_windows.cpp): hidden, and made so that no one types
// it by accident. Every program that decodes apart calls decode_as_child
// before anything else (the preparer's entry point, and the tests' that
// read pictures), which returns only where the process is not a child
// started by decode_apart: its command line is not the program's name and
// this argument, its standard streams are not pipes, or it is in no job.
// The preparer then refuses the argument as an unknown option.
inline constexpr wchar_t kDecodeChildArgument[] = L"--decode-child-of-zorvanel-prepare";
void decode_as_child();
#endif

// Why the last decode_apart that failed did so, in the system's words (the
// signal that stopped the child, or why it could not be started).
const char* decoder_fault_reason();

} // namespace zorvanel
