// The EXIF orientation: a TIFF structure ("II*\0", numbers least
// significant byte first, or "MM\0*", most significant first), whose first
// directory (IFD0) is a count of 12-byte entries (tag, type, count, value
// or offset). The orientation is tag 0x0112, one SHORT, held in the first
// two bytes of the entry's value field. Only IFD0 is read, so no chain of
// directories is followed and none can loop.
#include <cstring>

#include "prepare/picture_input.hpp"

namespace zorvanel {
namespace {

constexpr std::uint8_t kExifHeader[] = {'E', 'x', 'i', 'f', 0, 0};
constexpr std::uint8_t kLittleEndian[] = {'I', 'I', 42, 0};
constexpr std::uint8_t kBigEndian[] = {'M', 'M', 0, 42};
constexpr std::size_t kTiffHeaderSize = 8;
constexpr std::size_t kFirstDirectoryAt = 4;
constexpr std::size_t kEntryCountSize = 2;
constexpr std::size_t kEntrySize = 12;
constexpr std::size_t kEntryTypeAt = 2;
constexpr std::size_t kEntryCountAt = 4;
constexpr std::size_t kEntryValueAt = 8;
constexpr unsigned kOrientationTag = 0x0112;
constexpr unsigned kShortType = 3;
constexpr int kUpright = 1;
constexpr int kLastOrientation = 8;

struct Tiff {
    const std::uint8_t* bytes;
    std::size_t size;
    bool big_endian;
};

// Callers keep `at + 2` (or `at + 4`) within the bytes.
unsigned get16(const Tiff& t, std::size_t at) {
    const unsigned a = t.bytes[at];
    const unsigned b = t.bytes[at + 1];
    return t.big_endian ? a << 8 | b : b << 8 | a;
}

std::uint32_t get32(const Tiff& t, std::size_t at) {
    const std::uint32_t high = get16(t, t.big_endian ? at : at + 2);
    const std::uint32_t low = get16(t, t.big_endian ? at + 2 : at);
    return high << 16 | low;
}

} // namespace

int exif_orientation(const std::uint8_t* bytes, std::size_t size) {
    if (size >= sizeof kExifHeader && std::memcmp(bytes, kExifHeader, sizeof kExifHeader) == 0) {
        bytes += sizeof kExifHeader;
        size -= sizeof kExifHeader;
    }
    if (size < kTiffHeaderSize) {
        return kUpright;
    }
    Tiff t{bytes, size, false};
    if (std::memcmp(bytes, kBigEndian, sizeof kBigEndian) == 0) {
        t.big_endian = true;
    } else if (std::memcmp(bytes, kLittleEndian, sizeof kLittleEndian) != 0) {
        return kUpright;
    }
    const std::uint32_t directory = get32(t, kFirstDirectoryAt);
    if (directory < kTiffHeaderSize || directory > size || size - directory < kEntryCountSize) {
        return kUpright;
    }
    const std::size_t count = get16(t, directory);
    const std::size_t first = directory + kEntryCountSize;
    // Entries past the end of the bytes are not read; those before them are.
    const std::size_t whole = (size - first) / kEntrySize;
    for (std::size_t i = 0; i < count && i < whole; ++i) {
        const std::size_t entry = first + i * kEntrySize;
        if (get16(t, entry) != kOrientationTag) {
            continue;
        }
        if (get16(t, entry + kEntryTypeAt) != kShortType || get32(t, entry + kEntryCountAt) != 1) {
            return kUpright;
        }
        const unsigned value = get16(t, entry + kEntryValueAt);
        return value >= 1 && value <= kLastOrientation ? static_cast<int>(value) : kUpright;
    }
    return kUpright;
}

} // namespace zorvanel
