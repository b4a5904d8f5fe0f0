// A TIFF structure's first directory, and the EXIF orientation in it: a
// TIFF structure ("II*\0", numbers least significant byte first, or
// "MM\0*", most significant first), whose first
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
constexpr unsigned kLongType = 4;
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

bool tiff_entry(const std::uint8_t* bytes, std::size_t size, unsigned tag, TiffEntry& entry) {
    if (size < kTiffHeaderSize) {
        return false;
    }
    Tiff t{bytes, size, false};
    if (std::memcmp(bytes, kBigEndian, sizeof kBigEndian) == 0) {
        t.big_endian = true;
    } else if (std::memcmp(bytes, kLittleEndian, sizeof kLittleEndian) != 0) {
        return false;
    }
    const std::uint32_t directory = tiff32(t, kFirstDirectoryAt);
    if (directory < kTiffHeaderSize || directory > size || size - directory < kEntryCountSize) {
        return false;
    }
    const std::size_t count = tiff16(t, directory);
    const std::size_t first = directory + kEntryCountSize;
    // Entries past the end of the bytes are not read; those before them are.
    const std::size_t whole = (size - first) / kEntrySize;
    for (std::size_t i = 0; i < count && i < whole; ++i) {
        const std::size_t at = first + i * kEntrySize;
        if (tiff16(t, at) != tag) {
            continue;
        }
        entry.type = tiff16(t, at + kEntryTypeAt);
        entry.count = tiff32(t, at + kEntryCountAt);
        // A value field holds two SHORTs or one LONG; more are elsewhere.
        const bool in_place = entry.count >= 1 && entry.count <= (entry.type == kShortType ? 2 : 1);
        entry.value = !in_place                  ? 0
                      : entry.type == kShortType ? tiff16(t, at + kEntryValueAt)
                      : entry.type == kLongType  ? tiff32(t, at + kEntryValueAt)
                                                 : 0;
        return true;
    }
    return false;
}

int exif_orientation(const std::uint8_t* bytes, std::size_t size) {
    if (size >= sizeof kExifHeader && std::memcmp(bytes, kExifHeader, sizeof kExifHeader) == 0) {
        bytes += sizeof kExifHeader;
        size -= sizeof kExifHeader;
    }
    TiffEntry entry;
    if (!tiff_entry(bytes, size, kOrientationTag, entry) || entry.type != kShortType ||
        entry.count != 1) {
        return kUpright;
    }
    return entry.value >= 1 && entry.value <= kLastOrientation ? static_cast<int>(entry.value)
                                                               : kUpright;
}

} // namespace zorvanel
