// The parts of decoding apart that are the same on every system.
#include "platform/decode_apart_parts.hpp"

#include <cstdio>
#include <cstring>

#include "platform/files.hpp"

namespace zorvanel {
namespace {

// Matched as substrings with case counting, which is why "out of memory" and "Out of memory" both
// stand here.
constexpr const char* kOutOfMemoryWords[] = {
    "memory allocation",  // Rust's allocator, under librsvg
    "bad_alloc",          // C++'s new, under libheif and its codecs
    "failed to allocate", // GLib's
    "out of memory",      "Out of memory", "Cannot allocate memory", "Insufficient memory",
};

char g_reason[128];

} // namespace

void keep_decoder_fault_reason(const char* reason) {
    // Copies the words, cut to 127 characters and a terminator, so the caller's string need not
    // outlive the call; the next reason overwrites them.
    std::snprintf(g_reason, sizeof g_reason, "%s", reason);
}

const char* decoder_fault_reason() {
    return g_reason;
}

void keep_messages(DecoderMessages& kept, const char* bytes, std::size_t size) {
    // With 4000 bytes kept and 300 more arriving, 96 are taken and the rest dropped. The
    // terminator still fits, as `text` is one byte longer than kKeptMessage. `size` must start at
    // 0.
    const std::size_t room = kKeptMessage - kept.size;
    const std::size_t taken = size < room ? size : room;
    std::memcpy(kept.text + kept.size, bytes, taken);
    kept.size += taken;
    kept.text[kept.size] = '\0';
}

bool says_out_of_memory(const DecoderMessages& kept) {
    for (const char* words : kOutOfMemoryWords) {
        if (std::strstr(kept.text, words) != nullptr) {
            return true;
        }
    }
    return false;
}

bool give_handback(HandbackWrite write, void* sink, const Reduction& reduction,
                   PictureFault fault) {
    // The child's error number stays in its own process, so it has to travel in the header.
    const HandbackHeader header = handback_header(
        reduction, fault, fault == PictureFault::kUnreadable ? read_fault_errno() : 0);
    HandbackPart parts[kHandbackParts];
    handback_parts(reduction, parts);
    bool written = write(sink, &header, sizeof header);
    for (const HandbackPart& part : parts) {
        // After one failed write no later part is sent.
        written = written && write(sink, part.values, part.count * sizeof(float));
    }
    return written;
}

PictureFault take_handback(HandbackRead read, void* source, Reduction& reduction, bool& whole) {
    whole = false;
    HandbackHeader header{};
    if (!read(source, &header, sizeof header)) {
        return PictureFault::kDecoderStopped;
    }
    if (header.tag == kHandbackTag &&
        header.fault != static_cast<std::int32_t>(PictureFault::kNone)) {
        // The child's own verdict on the picture.
        whole = true;
        const PictureFault fault = take_handback_header(header, reduction);
        if (fault == PictureFault::kUnreadable) {
            keep_read_fault_errno(header.reason);
        }
        // A header that names a fault never comes out as kNone, since no grid has been read for
        // it.
        return fault == PictureFault::kNone ? PictureFault::kDecoderStopped : fault;
    }
    const PictureFault taken = take_handback_header(header, reduction);
    if (taken != PictureFault::kNone) {
        // No memory here for the grid, or a header that describes none.
        whole = taken == PictureFault::kNoMemory;
        keep_decoder_fault_reason("it handed back no sound picture");
        return whole ? taken : PictureFault::kDecoderStopped;
    }
    HandbackPart parts[kHandbackParts];
    handback_parts(reduction, parts);
    whole = true;
    for (const HandbackPart& part : parts) {
        whole = whole && read(source, part.values, part.count * sizeof(float));
    }
    if (!whole || !handback_values_sound(reduction)) {
        // Freed here because decode_apart ends the reduction only when this function gave kNone.
        end_reduction(reduction);
        whole = false;
        return PictureFault::kDecoderStopped;
    }
    return PictureFault::kNone;
}

PictureFault whole_verdict(PictureFault handed, const DecoderMessages& messages,
                           bool out_of_memory) {
    // Only kDamaged is reconsidered: a sound picture stays kNone even if the messages speak of
    // memory.
    return handed == PictureFault::kDamaged && (out_of_memory || says_out_of_memory(messages))
               ? PictureFault::kNoMemory
               : handed;
}

} // namespace zorvanel
