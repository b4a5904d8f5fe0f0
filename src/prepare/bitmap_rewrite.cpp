// The runs: a pair (n, c) with n > 0 is n pixels of colour c (at 4 bits, the
// two colours in c by turns). A pair (0, c) is an escape: 0 ends the row, 1
// ends the picture, 2 moves right and up by the next two bytes, and 3 to
// 255 is that many colours, stored as they are and filled to an even
// number of bytes. Rows are stored bottom first.
#include "prepare/bitmap_rewrite.hpp"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "bytes/little_endian.hpp"
#include "picture/bitmap_layout.hpp"
#include "prepare/decode.hpp"

namespace zorvanel {
namespace {

constexpr std::uint8_t kEscape = 0;
constexpr std::uint8_t kEndOfRow = 0;
constexpr std::uint8_t kEndOfPicture = 1;
constexpr std::uint8_t kMove = 2;
constexpr std::size_t kPaletteEntryBytes = 4;
constexpr std::size_t kMostPaletteBytes = 256 * kPaletteEntryBytes;
constexpr std::uint32_t kExpandedBits = 8;
// The 12-byte information header of the oldest bitmaps: 16-bit width and
// height, and colours of 3 bytes.
constexpr std::uint32_t kOldestInfoSize = 12;
constexpr std::size_t kOldestBitsPerPixelAt = 24;
constexpr std::size_t kOldestPaletteEntryBytes = 3;
// stb_image counts the colours of that table from 24 bytes past the file
// header, 12 bytes after where the table begins and where it reads it from.
constexpr std::size_t kOldestCountedFrom = 24;

struct Canvas {
    std::uint8_t* rows; // bottom row first
    std::size_t stride;
    int width;
    int height;
    int x;
    int y;
    bool four_bits;
};

// The `i`th colour of a run or of stored colours.
std::uint8_t colour_at(const std::uint8_t* colours, int i, bool four_bits) {
    if (!four_bits) {
        return colours[i];
    }
    const std::uint8_t pair = colours[i / 2];
    return i % 2 == 0 ? pair >> 4 : pair & 0x0F;
}

// Puts `count` colours at the current place; those past the row's end are
// dropped.
void put_colours(Canvas& c, const std::uint8_t* colours, int count, bool repeat) {
    std::uint8_t* row = c.rows + static_cast<std::size_t>(c.y) * c.stride;
    for (int i = 0; i < count && c.x < c.width; ++i, ++c.x) {
        row[c.x] = colour_at(colours, repeat ? i % 2 : i, c.four_bits);
    }
}

// Runs `data` onto the canvas. False when they end before the picture does.
bool paint(const std::uint8_t* data, std::size_t size, Canvas& c) {
    std::size_t at = 0;
    while (c.y < c.height) {
        if (size - at < 2) {
            return false;
        }
        const std::uint8_t count = data[at];
        const std::uint8_t code = data[at + 1];
        at += 2;
        if (count != kEscape) {
            // One colour byte, repeated (at 4 bits, its two colours by turns).
            const std::uint8_t colours[2] = {code, code};
            put_colours(c, colours, count, true);
        } else if (code == kEndOfRow) {
            c.x = 0;
            ++c.y;
        } else if (code == kEndOfPicture) {
            return true;
        } else if (code == kMove) {
            if (size - at < 2) {
                return false;
            }
            c.x = std::min(c.x + data[at], c.width);
            c.y += data[at + 1];
            at += 2;
        } else {
            const std::size_t stored = c.four_bits ? (code + 1u) / 2 : code;
            if (size - at < stored) {
                return false;
            }
            put_colours(c, data + at, code, false);
            at += std::min(size - at, stored + stored % 2);
        }
    }
    return true;
}

// The headers of a run-length bitmap checked and the picture expanded.
Rewrite expand_run_lengths(const std::uint8_t* bytes, std::size_t size, bool four_bits,
                           std::uint8_t*& rewritten, std::size_t& rewritten_size) {
    const std::uint64_t header_end = kFileHeaderSize + std::uint64_t{get32(bytes + kInfoSizeAt)};
    const std::uint64_t offset = get32(bytes + kPixelOffsetAt);
    // Signed fields; runs are always stored bottom first, so the height is
    // positive.
    const auto width = static_cast<std::int32_t>(get32(bytes + kWidthAt));
    const auto height = static_cast<std::int32_t>(get32(bytes + kHeightAt));
    if (header_end < kHeadersSize || offset < header_end || offset > size || width <= 0 ||
        height <= 0) {
        return Rewrite::kDamaged;
    }
    if (width > kMaxPictureSide || height > kMaxPictureSide) {
        return Rewrite::kTooLarge;
    }
    // The colour table as stored, then black up to all 256 colours, so that
    // no colour a run names is missing from it.
    const std::size_t palette = std::min<std::size_t>(offset - header_end, kMostPaletteBytes) /
                                kPaletteEntryBytes * kPaletteEntryBytes;
    const std::size_t pixels_at = header_end + kMostPaletteBytes;
    const std::size_t stride = (static_cast<std::size_t>(width) + 3) / 4 * 4;
    const std::size_t pixel_bytes = stride * static_cast<std::size_t>(height);
    const std::size_t total = pixels_at + pixel_bytes;
    auto* out = static_cast<std::uint8_t*>(std::calloc(total, 1));
    if (out == nullptr) {
        return Rewrite::kNoMemory;
    }
    std::memcpy(out, bytes, header_end + palette);
    put32(out + kFileSizeAt, static_cast<std::uint32_t>(total));
    put32(out + kPixelOffsetAt, static_cast<std::uint32_t>(pixels_at));
    put16(out + kBitsPerPixelAt, kExpandedBits);
    put32(out + kCompressionAt, kNoCompression);
    put32(out + kImageSizeAt, static_cast<std::uint32_t>(pixel_bytes));
    Canvas canvas{out + pixels_at, stride, width, height, 0, 0, four_bits};
    if (!paint(bytes + offset, size - offset, canvas)) {
        std::free(out);
        return Rewrite::kDamaged;
    }
    rewritten = out;
    rewritten_size = total;
    return Rewrite::kRewritten;
}

// The colour table of an uncompressed bitmap of 1, 4 or 8 bits a pixel,
// filled with black to all the colours its pixels can name. stb_image
// takes the table to run from the end of the headers to the pixels, in
// entries of 4 bytes, or of 3 after the 12-byte header of the oldest
// bitmaps (whose colours it counts from 12 bytes too far on, so that it
// takes the last four colours of a full table to be missing).
Rewrite complete_colour_table(const std::uint8_t* bytes, std::size_t size, std::uint32_t info_size,
                              std::uint8_t*& rewritten, std::size_t& rewritten_size) {
    const bool oldest = info_size == kOldestInfoSize;
    const std::uint32_t bits = get16(bytes + (oldest ? kOldestBitsPerPixelAt : kBitsPerPixelAt));
    if (bits != 1 && bits != 4 && bits != 8) {
        return Rewrite::kAsItIs;
    }
    if (!oldest && (size < kHeadersSize || get32(bytes + kCompressionAt) != kNoCompression)) {
        return Rewrite::kAsItIs;
    }
    const std::size_t entry = oldest ? kOldestPaletteEntryBytes : kPaletteEntryBytes;
    const std::size_t counted_from =
        kFileHeaderSize + (oldest ? kOldestCountedFrom : std::size_t{info_size});
    const std::size_t offset = get32(bytes + kPixelOffsetAt);
    if (offset < counted_from || offset > size) {
        return Rewrite::kDamaged;
    }
    const std::size_t colours = std::size_t{1} << bits;
    if ((offset - counted_from) / entry >= colours) {
        return Rewrite::kAsItIs;
    }
    const std::size_t pixels_at = counted_from + colours * entry;
    const std::size_t total = pixels_at + (size - offset);
    auto* out = static_cast<std::uint8_t*>(std::calloc(total, 1));
    if (out == nullptr) {
        return Rewrite::kNoMemory;
    }
    std::memcpy(out, bytes, offset);
    std::memcpy(out + pixels_at, bytes + offset, size - offset);
    put32(out + kFileSizeAt, static_cast<std::uint32_t>(total));
    put32(out + kPixelOffsetAt, static_cast<std::uint32_t>(pixels_at));
    rewritten = out;
    rewritten_size = total;
    return Rewrite::kRewritten;
}

} // namespace

Rewrite rewrite_bitmap(const std::uint8_t* bytes, std::size_t size, std::uint8_t*& rewritten,
                       std::size_t& rewritten_size) {
    rewritten = nullptr;
    rewritten_size = 0;
    if (size < kFileHeaderSize + kOldestInfoSize ||
        std::memcmp(bytes, kBitmapSignature, sizeof kBitmapSignature) != 0) {
        return Rewrite::kAsItIs;
    }
    const std::uint32_t info_size = get32(bytes + kInfoSizeAt);
    if (info_size >= kMinInfoHeaderSize && size >= kHeadersSize) {
        const std::uint32_t compression = get32(bytes + kCompressionAt);
        const std::uint32_t bits = get16(bytes + kBitsPerPixelAt);
        if (compression == kRunLengths4 && bits == 4) {
            return expand_run_lengths(bytes, size, true, rewritten, rewritten_size);
        }
        if (compression == kRunLengths8 && bits == 8) {
            return expand_run_lengths(bytes, size, false, rewritten, rewritten_size);
        }
    }
    // The header sizes stb_image reads; it refuses any other.
    constexpr std::uint32_t kReadInfoSizes[] = {kOldestInfoSize, 40, 56, 108, 124};
    for (const std::uint32_t known : kReadInfoSizes) {
        if (info_size == known) {
            return complete_colour_table(bytes, size, info_size, rewritten, rewritten_size);
        }
    }
    return Rewrite::kAsItIs;
}

} // namespace zorvanel
