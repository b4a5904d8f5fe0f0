// The EXIF orientation: a TIFF structure ("II*\0", numbers least
// significant byte first, or "MM\0*", most significant first), whose first
// directory (IFD0) is a count of 12-byte entries (tag, type, count, value
// or offset). The orientation is tag 0x0112, one SHORT, held in the first
// two bytes of the entry's value field. Only IFD0 is read, so no chain of
// directories is followed and none can loop.
#include <cstring>

#include "bytes/big_endian.hpp"
#include "bytes/little_endian.hpp"
#include "reading/picture_input.hpp"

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
constexpr int kLastOrientation = 8;

struct Tiff {
    const std::uint8_t* bytes;
    std::size_t size;
    bool big_endian;
};

// The structure's numbers, in its own byte order. Callers keep `at + 2`
// (or `at + 4`) within the bytes.
unsigned tiff16(const Tiff& t, std::size_t at) {
    return t.big_endian ? get_be16(t.bytes + at) : get16(t.bytes + at);
}

std::uint32_t tiff32(const Tiff& t, std::size_t at) {
    return t.big_endian ? get_be32(t.bytes + at) : get32(t.bytes + at);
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
    const std::uint32_t directory = tiff32(t, kFirstDirectoryAt);
    if (directory < kTiffHeaderSize || directory > size || size - directory < kEntryCountSize) {
        return kUpright;
    }
    const std::size_t count = tiff16(t, directory);
    const std::size_t first = directory + kEntryCountSize;
    // Entries past the end of the bytes are not read; those before them are.
    const std::size_t whole = (size - first) / kEntrySize;
    for (std::size_t i = 0; i < count && i < whole; ++i) {
        const std::size_t entry = first + i * kEntrySize;
        if (tiff16(t, entry) != kOrientationTag) {
            continue;
        }
        if (tiff16(t, entry + kEntryTypeAt) != kShortType ||
            tiff32(t, entry + kEntryCountAt) != 1) {
            return kUpright;
        }
        const unsigned value = tiff16(t, entry + kEntryValueAt);
        return value >= 1 && value <= kLastOrientation ? static_cast<int>(value) : kUpright;
    }
    return kUpright;
}

} // namespace zorvanel
