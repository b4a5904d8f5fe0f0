// Reading a file that is open: the same with every system's C library.
#include <climits>

#include "platform/files.hpp"

namespace zorvanel {

Read read_exactly(std::FILE* in, std::uint8_t* bytes, std::size_t size) {
    if (std::fread(bytes, 1, size, in) == size) {
        return Read::kRead;
    }
    // A short count with the error mark clear means the file ended: asked for 10 bytes with 4
    // left, this gives kEnded.
    if (!std::ferror(in)) {
        return Read::kEnded;
    }
    keep_read_fault_reason();
    return Read::kFailed;
}

bool seek_to(std::FILE* in, std::uint64_t offset) {
    // Tested before the cast: where long has 32 bits, 3000000000 is refused instead of turning
    // negative.
    return offset <= static_cast<std::uint64_t>(LONG_MAX) &&
           std::fseek(in, static_cast<long>(offset), SEEK_SET) == 0;
}

bool read_up_to(std::FILE* in, std::uint8_t* bytes, std::size_t capacity, std::size_t& size) {
    // A short count is a success here, so the caller must look at size.
    size = std::fread(bytes, 1, capacity, in);
    if (std::ferror(in)) {
        keep_read_fault_reason();
        return false;
    }
    return true;
}

} // namespace zorvanel
