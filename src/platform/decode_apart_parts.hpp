// What decode_apart_posix.cpp and decode_apart_windows.cpp share: the
// child's room, the reason kept for the program's line, what the child says
// while it decodes, and the hand-back (reading/handback.hpp) written and
// read through whatever carries it between the two processes.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "platform/decode_apart.hpp"
#include "reading/handback.hpp"

namespace zorvanel {

// The child's memory: the cap less the room the program takes beside it
// for the grid handed back.
inline constexpr std::size_t kChildMemory = kDecodeMemory - kMaxHandbackBytes;
// A child that died with its peak this near its memory ran out of it,
// whatever it said.
inline constexpr std::size_t kNearTheCapPercent = 90;

// The reason decoder_fault_reason gives from here on.
void keep_decoder_fault_reason(const char* reason);

// What the child says on its standard output and error, of which the first
// is kept: a library that cannot have memory says so before it gives up,
// which tells a child that ran out of memory from one that crashed.
inline constexpr std::size_t kKeptMessage = 4096;
struct DecoderMessages {
    char text[kKeptMessage + 1];
    std::size_t size;
};
void keep_messages(DecoderMessages& kept, const char* bytes, std::size_t size);
bool says_out_of_memory(const DecoderMessages& kept);

// The child's side: the hand-back for what `read` left in `reduction`,
// through `write` (all of `size` bytes, or false).
using HandbackWrite = bool (*)(void* sink, const void* bytes, std::size_t size);
bool give_handback(HandbackWrite write, void* sink, const Reduction& reduction, PictureFault fault);

// The program's side: the hand-back, through `read` (all of `size` bytes,
// or false at its end, on a failure or past the deadline), into
// `reduction`: kNone and the grid, the child's own fault, or
// kDecoderStopped for anything short or unsound (with its reason kept).
// `whole` says whether the child handed back all it meant to, so that how
// it ended does not matter.
using HandbackRead = bool (*)(void* source, void* bytes, std::size_t size);
PictureFault take_handback(HandbackRead read, void* source, Reduction& reduction, bool& whole);

// The verdict on a child that handed back a whole verdict of its own: a
// decoder that gave up for want of memory may call the picture damaged, and
// its messages, or `out_of_memory` (what the system saw), tell.
PictureFault whole_verdict(PictureFault handed, const DecoderMessages& messages,
                           bool out_of_memory);

// A test build's hook (ZORVANEL_DECODER_HOOKS): what the environment's
// ZORVANEL_DECODER_HOOK names after `when` ("" before the decoding,
// "after-" once it is done), or nullptr.
inline const char* decoder_hook(const char* when) {
    const char* hook = std::getenv("ZORVANEL_DECODER_HOOK");
    const std::size_t length = std::strlen(when);
    return hook != nullptr && std::strncmp(hook, when, length) == 0 ? hook + length : nullptr;
}

} // namespace zorvanel
