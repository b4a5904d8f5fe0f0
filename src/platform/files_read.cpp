// Reading a file that is open: the same with every system's C library.
#include <climits>
#include <cstdlib>

#include "platform/files.hpp"

namespace zorvanel {
namespace {

constexpr std::size_t kFirstReadSize = std::size_t{1} << 20;

} // namespace

Read read_exactly(std::FILE* in, std::uint8_t* bytes, std::size_t size) {
    if (std::fread(bytes, 1, size, in) == size) {
        return Read::kRead;
    }
    return std::ferror(in) ? Read::kFailed : Read::kEnded;
}

bool seek_to(std::FILE* in, std::uint64_t offset) {
    return offset <= static_cast<std::uint64_t>(LONG_MAX) &&
           std::fseek(in, static_cast<long>(offset), SEEK_SET) == 0;
}

bool read_up_to(std::FILE* in, std::uint8_t* bytes, std::size_t capacity, std::size_t& size) {
    size = std::fread(bytes, 1, capacity, in);
    return !std::ferror(in);
}

WholeFile read_whole_file(std::FILE* in, std::size_t limit, std::uint8_t*& bytes,
                          std::size_t& size) {
    bytes = nullptr;
    size = 0;
    if (is_larger_than(in, limit)) {
        return WholeFile::kTooLarge;
    }
    // One byte more than the limit is room enough to see that a file is over it.
    std::size_t capacity = kFirstReadSize;
    bytes = static_cast<std::uint8_t*>(std::malloc(capacity));
    WholeFile result = WholeFile::kNoMemory;
    while (bytes != nullptr) {
        if (size == capacity) {
            if (size > limit) {
                result = WholeFile::kTooLarge;
                break;
            }
            capacity = capacity * 2 > limit ? limit + 1 : capacity * 2;
            void* grown = std::realloc(bytes, capacity);
            if (grown == nullptr) {
                break;
            }
            bytes = static_cast<std::uint8_t*>(grown);
        }
        const std::size_t wanted = capacity - size;
        const std::size_t got = std::fread(bytes + size, 1, wanted, in);
        size += got;
        if (got < wanted) {
            if (std::ferror(in)) {
                result = WholeFile::kUnreadable;
                break;
            }
            if (size > limit) {
                result = WholeFile::kTooLarge;
                break;
            }
            return WholeFile::kRead;
        }
    }
    std::free(bytes);
    bytes = nullptr;
    size = 0;
    return result;
}

} // namespace zorvanel
