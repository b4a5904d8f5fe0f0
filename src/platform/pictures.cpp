// The part of reading a picture that is the same on every system: the
// file's size, its format, a bounded stream over it, and the core's own
// readers for bitmaps and binary PNM.
#include "platform/pictures.hpp"

#include <cstdlib>
#include <cstring>

#include "platform/decode_apart.hpp"
#include "platform/files.hpp"
#include "reading/picture_readers.hpp"

namespace zorvanel {
namespace {

// A file read whole starts at this size (or at the size the file system
// gives) and doubles.
constexpr std::size_t kFirstWholeSize = std::size_t{1} << 20;

} // namespace

std::size_t read_stream(PictureStream& stream, void* bytes, std::size_t size) {
    auto* out = static_cast<std::uint8_t*>(bytes);
    std::size_t given = 0;
    if (stream.taken < stream.head_size) {
        const std::size_t left = stream.head_size - static_cast<std::size_t>(stream.taken);
        given = size < left ? size : left;
        std::memcpy(out, stream.head + stream.taken, given);
        stream.taken += given;
    }
    if (given == size || stream.fault != PictureFault::kNone) {
        return given;
    }
    if (stream.held != nullptr) {
        const std::size_t left = static_cast<std::size_t>(stream.size - stream.taken);
        const std::size_t more = size - given < left ? size - given : left;
        std::memcpy(out + given, stream.held + stream.taken, more);
        stream.taken += more;
        return given + more;
    }
    // One byte past the limit is read, to tell a file of exactly the limit
    // from a longer one; that byte is never handed out.
    const std::uint64_t room = kMaxInputBytes + std::uint64_t{1} - stream.taken;
    const std::size_t wanted = size - given < room ? size - given : static_cast<std::size_t>(room);
    const std::size_t got = std::fread(out + given, 1, wanted, stream.file);
    if (got < wanted && std::ferror(stream.file)) {
        keep_read_fault_reason();
        stream.fault = PictureFault::kUnreadable;
    }
    if (stream.taken + got > kMaxInputBytes) {
        stream.fault = PictureFault::kFileTooLarge;
        stream.taken = kMaxInputBytes;
        return given + got - 1;
    }
    stream.taken += got;
    return given + got;
}

PictureFault read_whole_stream(PictureStream& stream, std::uint8_t*& bytes, std::size_t& size) {
    bytes = nullptr;
    size = 0;
    std::uint64_t known = 0;
    std::size_t capacity = kFirstWholeSize;
    // A regular file is read into memory of its own size and one byte more
    // (to see that it has not grown); anything else grows as it comes.
    if (stream.held != nullptr) {
        capacity = static_cast<std::size_t>(stream.size) + 1;
    } else if (regular_file_size(stream.file, known) && known < kMaxInputBytes) {
        capacity = static_cast<std::size_t>(known) + 1;
    }
    auto* buffer = static_cast<std::uint8_t*>(std::malloc(capacity));
    std::size_t held = 0;
    while (buffer != nullptr) {
        held += read_stream(stream, buffer + held, capacity - held);
        if (stream.fault != PictureFault::kNone) {
            std::free(buffer);
            return stream.fault;
        }
        if (held < capacity) {
            bytes = buffer;
            size = held;
            return PictureFault::kNone;
        }
        // read_stream stops at kMaxInputBytes, so this is reached only
        // below the limit.
        capacity = capacity > kMaxInputBytes / 2 ? kMaxInputBytes + 1 : capacity * 2;
        void* grown = std::realloc(buffer, capacity);
        if (grown == nullptr) {
            std::free(buffer);
        }
        buffer = static_cast<std::uint8_t*>(grown);
    }
    return PictureFault::kNoMemory;
}

PictureFault read_picture_format(PictureStream& stream, PictureFormat format,
                                 Reduction& reduction) {
    if (format != PictureFormat::kBmp && format != PictureFormat::kPnm) {
        return read_with_system(stream, format, reduction);
    }
    std::uint8_t* bytes = nullptr;
    std::size_t size = 0;
    PictureFault fault = read_whole_stream(stream, bytes, size);
    if (fault == PictureFault::kNone) {
        fault = format == PictureFormat::kBmp ? read_bmp(bytes, size, reduction)
                                              : read_pnm(bytes, size, reduction);
        std::free(bytes);
    }
    return fault;
}

namespace {

PictureFault read_any(PictureStream& stream, Reduction& reduction, Decoding decoding) {
    const PictureFormat format = picture_format(stream.head, stream.head_size);
    const PictureFault fault = decoding == Decoding::kApart
                                   ? decode_apart(stream, format, reduction, read_picture_format)
                                   : read_picture_format(stream, format, reduction);
    reduction.drawing = format == PictureFormat::kSvg;
    return fault;
}

} // namespace

PictureFault read_picture(std::FILE* in, Reduction& reduction, Decoding decoding) {
    PictureStream stream;
    stream.file = in;
    const bool regular = regular_file_size(in, stream.size);
    if (regular && stream.size > kMaxInputBytes) {
        return PictureFault::kFileTooLarge;
    }
    stream.head_size = std::fread(stream.head, 1, sizeof stream.head, in);
    if (stream.head_size < sizeof stream.head && std::ferror(in)) {
        keep_read_fault_reason();
        return PictureFault::kUnreadable;
    }
    if (stream.head_size == 0) {
        return PictureFault::kEmptyInput;
    }
    if (regular) {
        return read_any(stream, reduction, decoding);
    }
    std::uint8_t* whole = nullptr;
    std::size_t whole_size = 0;
    PictureFault fault = read_whole_stream(stream, whole, whole_size);
    if (fault == PictureFault::kNone) {
        PictureStream held;
        held.size = whole_size;
        held.held = whole;
        held.head_size = whole_size < sizeof held.head ? whole_size : sizeof held.head;
        std::memcpy(held.head, whole, held.head_size);
        fault = read_any(held, reduction, decoding);
        std::free(whole);
    }
    return fault;
}

} // namespace zorvanel
