// Windows and OS/2 bitmaps. After the 14-byte file header ("BM", the file's
// size, two reserved words, the offset of the pixels) comes an information
// header that begins with its own size. The 12-byte one of OS/2 1.x holds
// 16-bit width and height, the planes and the bits a pixel, and its colour
// table has 3-byte entries. Every other one begins as the 40-byte Windows
// header does (32-bit width and height, the planes, the bits a pixel, the
// compression, the image's size, two resolutions, the colours used, the
// colours that matter), as far as its size goes, and the fields it does not
// reach are 0; its colour table has 4-byte entries, blue, green, red and
// one unused. From 52 bytes the header holds the red, green and blue masks,
// from 56 the alpha mask; a 40-byte header with bit fields is followed by
// its masks instead. OS/2 2.x headers (16 or 64 bytes) number their
// compressions differently past the runs.
//
// Rows are stored bottom first unless the height is negative, each filled
// to a multiple of 4 bytes; pixels of fewer than 8 bits lie most
// significant first.
#include <climits>
#include <cstring>

#include "bytes/little_endian.hpp"
#include "picture/bitmap_layout.hpp"
#include "reading/picture_readers.hpp"

namespace zorvanel {
namespace {

constexpr std::size_t kInfoAt = kFileHeaderSize;
static_assert(kInfoAt == kBmpFileHeaderSize);

// Fields of the information header, from its start (bitmap_layout.hpp
// gives those of the 40-byte header from the file's).
constexpr std::size_t kCoreWidthAt = 4; // the 12-byte header's, 16 bits each
constexpr std::size_t kCoreHeightAt = 6;
constexpr std::size_t kCoreBitsAt = 10;
constexpr std::size_t kInfoWidthAt = kWidthAt - kInfoAt;
constexpr std::size_t kInfoHeightAt = kHeightAt - kInfoAt;
constexpr std::size_t kInfoBitsAt = kBitsPerPixelAt - kInfoAt;
constexpr std::size_t kInfoCompressionAt = kCompressionAt - kInfoAt;
constexpr std::size_t kColoursUsedAt = 32;
constexpr std::size_t kMasksAt = 40; // red, green, blue, then alpha
constexpr std::size_t kMaskSize = 4;
constexpr std::size_t kFieldSize = 4; // the size, and every field read but the planes and bits
constexpr std::size_t kCoreTableEntry = 3;
constexpr std::size_t kTableEntry = 4;

constexpr std::uint32_t kCoreHeaderSize = 12;
constexpr std::uint32_t kWindowsHeaderSize = 40;
constexpr std::uint32_t kOs2ShortHeaderSize = 16;
constexpr std::uint32_t kOs2HeaderSize = 64;
constexpr std::uint32_t kHeaderSizes[] = {
    kCoreHeaderSize, kOs2ShortHeaderSize, kWindowsHeaderSize, 52, 56, kOs2HeaderSize, 108, 124};

constexpr std::uint32_t kPlain = 0;
constexpr std::uint32_t kRuns8 = 1;
constexpr std::uint32_t kRuns4 = 2;
constexpr std::uint32_t kBitFields = 3; // OS/2 2.x: Huffman codes, not read
constexpr std::uint32_t kAlphaBitFields = 6;

constexpr int kMostTableBits = 8;
constexpr int kMostColours = 1 << kMostTableBits;
constexpr int kRed = 0, kGreen = 1, kBlue = 2, kAlpha = 3, kChannels = 4;

// The runs: a pair (n, c) with n > 0 is n pixels of colour c (at 4 bits,
// the two colours in c by turns). A pair (0, c) is an escape: 0 ends the
// row, 1 ends the picture, 2 moves right and up by the next two bytes, and
// 3 to 255 is that many colours, stored as they are and filled to an even
// number of bytes.
constexpr std::uint8_t kEscape = 0;
constexpr std::uint8_t kEndOfRow = 0;
constexpr std::uint8_t kEndOfPicture = 1;
constexpr std::uint8_t kMove = 2;

// One channel's mask: where its bits lie, and each of its values scaled
// to 8 bits with rounding (wider channels are scaled as they are read).
struct Channel {
    std::uint32_t mask;
    int shift;
    int bits;
    std::uint8_t scaled[256];
};

struct Bitmap {
    const std::uint8_t* bytes;
    std::size_t size;
    int width;
    int height;
    bool top_down;
    int bits;
    std::uint32_t compression;
    std::size_t pixels_at;
    std::size_t stride;
    bool alpha;
    Channel channels[kChannels];
    std::uint8_t palette[kMostColours][3]; // red, green, blue; black past the table
};

// A field of the information header, or 0 past the header's size.
std::uint32_t info_field(const std::uint8_t* info, std::uint32_t info_size, std::size_t at,
                         std::size_t width) {
    if (at + width > info_size) {
        return 0;
    }
    return width == 2 ? get16(info + at) : get32(info + at);
}

int lowest_bit(std::uint32_t mask) {
    int shift = 0;
    while ((mask & 1) == 0) {
        mask >>= 1;
        ++shift;
    }
    return shift;
}

// False for a mask whose bits are not one run.
bool set_channel(Channel& c, std::uint32_t mask) {
    c.mask = mask;
    c.shift = 0;
    c.bits = 0;
    if (mask == 0) {
        return true;
    }
    c.shift = lowest_bit(mask);
    const std::uint64_t run = mask >> c.shift;
    if ((run & (run + 1)) != 0) {
        return false;
    }
    while ((run >> c.bits) != 0) {
        ++c.bits;
    }
    if (c.bits <= 8) {
        const unsigned most = (1u << c.bits) - 1;
        for (unsigned v = 0; v <= most; ++v) {
            c.scaled[v] = static_cast<std::uint8_t>((v * 255 + most / 2) / most);
        }
    }
    return true;
}

std::uint8_t channel_value(const Channel& c, std::uint32_t pixel) {
    const std::uint32_t v = (pixel & c.mask) >> c.shift;
    if (c.bits <= 8) {
        return c.mask == 0 ? 0 : c.scaled[v];
    }
    const std::uint64_t most = (std::uint64_t{1} << c.bits) - 1;
    return static_cast<std::uint8_t>((v * std::uint64_t{255} + most / 2) / most);
}

bool known_header_size(std::uint32_t size) {
    for (const std::uint32_t known : kHeaderSizes) {
        if (size == known) {
            return true;
        }
    }
    return false;
}

// Reads the headers, the masks and the colour table; every limit is
// checked here, before any pixel.
// The masks of the pixels' channels: after a 40-byte header, in a longer
// header from 52 bytes on, or the defaults of 16 and 32 bits; `table_at`
// is moved past masks that follow the header.
PictureFault read_masks(const std::uint8_t* bytes, std::size_t size, std::uint32_t info_size,
                        bool masked, std::size_t& table_at, Bitmap& b) {
    const std::uint8_t* info = bytes + kInfoAt;
    std::uint32_t masks[kChannels] = {};
    if (masked && info_size == kWindowsHeaderSize) {
        const std::size_t count = b.compression == kAlphaBitFields ? 4 : 3;
        if (size - table_at < count * kMaskSize) {
            return PictureFault::kDamaged;
        }
        for (std::size_t i = 0; i < count; ++i) {
            masks[i] = get32(bytes + table_at + i * kMaskSize);
        }
        table_at += count * kMaskSize;
    } else if (masked) {
        for (int i = 0; i < kChannels; ++i) {
            masks[i] = info_field(info, info_size, kMasksAt + i * kMaskSize, kMaskSize);
        }
    } else if (b.bits == 16) {
        masks[kRed] = 0x7C00;
        masks[kGreen] = 0x03E0;
        masks[kBlue] = 0x001F;
    } else {
        masks[kRed] = 0xFF0000;
        masks[kGreen] = 0x00FF00;
        masks[kBlue] = 0x0000FF;
    }
    for (int i = 0; i < kChannels; ++i) {
        if (!set_channel(b.channels[i], masks[i])) {
            return PictureFault::kDamaged;
        }
    }
    b.alpha = masks[kAlpha] != 0;

    return PictureFault::kNone;
}

// The colour table, between the headers and the pixels (a colour it lacks
// is black), and the plain rows, which must all be there.
PictureFault read_table_and_rows(const std::uint8_t* bytes, std::size_t size, std::size_t table_at,
                                 bool core, bool table, std::uint32_t colours_used, Bitmap& b) {
    const std::size_t offset = get32(bytes + kPixelOffsetAt);
    if (offset < table_at || offset > size) {
        return PictureFault::kDamaged;
    }
    std::memset(b.palette, 0, sizeof b.palette);
    if (table) {
        const std::size_t entry = core ? kCoreTableEntry : kTableEntry;
        std::size_t colours = std::size_t{1} << b.bits;
        if (colours_used != 0 && colours_used < colours) {
            colours = colours_used;
        }
        if ((offset - table_at) / entry < colours) {
            colours = (offset - table_at) / entry;
        }
        for (std::size_t i = 0; i < colours; ++i) {
            const std::uint8_t* bgr = bytes + table_at + i * entry;
            b.palette[i][0] = bgr[2];
            b.palette[i][1] = bgr[1];
            b.palette[i][2] = bgr[0];
        }
    }
    b.pixels_at = offset;

    // Plain rows must all be there (the last one's filling may be missing).
    b.stride = (static_cast<std::size_t>(b.width) * b.bits + 31) / 32 * 4;
    if (b.compression != kRuns8 && b.compression != kRuns4) {
        const std::uint64_t last_row = (std::uint64_t{static_cast<std::uint32_t>(b.width)} *
                                            static_cast<std::uint32_t>(b.bits) +
                                        7) /
                                       8;
        const std::uint64_t needed = std::uint64_t{b.stride} * (b.height - 1) + last_row;
        if (needed > size - offset) {
            return PictureFault::kDamaged;
        }
    }
    return PictureFault::kNone;
}

PictureFault read_headers(const std::uint8_t* bytes, std::size_t size, Bitmap& b) {
    b.bytes = bytes;
    b.size = size;
    if (!is_bmp(bytes, size)) {
        return PictureFault::kNotAPicture;
    }
    if (size < kInfoAt + kFieldSize) {
        return PictureFault::kDamaged;
    }
    const std::uint8_t* info = bytes + kInfoAt;
    const std::uint32_t info_size = get32(info);
    if (!known_header_size(info_size) || size - kInfoAt < info_size) {
        return PictureFault::kDamaged;
    }
    const bool core = info_size == kCoreHeaderSize;
    const bool os2 = info_size == kOs2ShortHeaderSize || info_size == kOs2HeaderSize;
    std::int64_t height = 0;
    std::int64_t width = 0;
    std::uint32_t colours_used = 0;
    if (core) {
        width = get16(info + kCoreWidthAt);
        height = get16(info + kCoreHeightAt);
        b.bits = static_cast<int>(get16(info + kCoreBitsAt));
        b.compression = kPlain;
    } else {
        width = static_cast<std::int32_t>(get32(info + kInfoWidthAt));
        height = static_cast<std::int32_t>(get32(info + kInfoHeightAt));
        b.bits = static_cast<int>(get16(info + kInfoBitsAt));
        b.compression = info_field(info, info_size, kInfoCompressionAt, kFieldSize);
        colours_used = info_field(info, info_size, kColoursUsedAt, kFieldSize);
    }
    b.top_down = height < 0;
    height = height < 0 ? -height : height;
    if (width <= 0 || height <= 0) {
        return PictureFault::kDamaged;
    }
    if (const PictureFault fault =
            check_picture_size(PictureFormat::kBmp, static_cast<std::uint64_t>(width),
                               static_cast<std::uint64_t>(height));
        fault != PictureFault::kNone) {
        return fault;
    }
    b.width = static_cast<int>(width);
    b.height = static_cast<int>(height);

    const bool masked = !os2 && (b.compression == kBitFields || b.compression == kAlphaBitFields);
    const bool table = b.bits == 1 || b.bits == 2 || b.bits == 4 || b.bits == 8;
    const bool kind_read =
        (b.compression == kPlain && (table || b.bits == 16 || b.bits == 24 || b.bits == 32)) ||
        (b.compression == kRuns8 && b.bits == 8) || (b.compression == kRuns4 && b.bits == 4) ||
        (masked && (b.bits == 16 || b.bits == 32));
    if (!kind_read) {
        return PictureFault::kDamaged;
    }

    std::size_t table_at = kInfoAt + info_size;
    if (const PictureFault fault = read_masks(bytes, size, info_size, masked, table_at, b);
        fault != PictureFault::kNone) {
        return fault;
    }
    return read_table_and_rows(bytes, size, table_at, core, table, colours_used, b);
}

int picture_row(const Bitmap& b, int stored_row) {
    return b.top_down ? stored_row : b.height - 1 - stored_row;
}

// One row of colour indices through the table.
void look_up(const Bitmap& b, const std::uint8_t* indices, std::uint8_t* rgb) {
    for (int x = 0; x < b.width; ++x) {
        std::memcpy(rgb + 3 * x, b.palette[indices[x]], 3);
    }
}

// One stored row of plain pixels into red, green, blue (and alpha).
void convert_row(const Bitmap& b, const std::uint8_t* in, std::uint8_t* out) {
    if (b.bits <= kMostTableBits) {
        const int per_byte = 8 / b.bits;
        const unsigned low = (1u << b.bits) - 1;
        for (int x = 0; x < b.width; ++x) {
            const int shift = 8 - b.bits * (x % per_byte + 1);
            std::memcpy(out + 3 * x, b.palette[(in[x / per_byte] >> shift) & low], 3);
        }
        return;
    }
    if (b.bits == 24) {
        for (int x = 0; x < b.width; ++x) {
            out[3 * x] = in[3 * x + 2];
            out[3 * x + 1] = in[3 * x + 1];
            out[3 * x + 2] = in[3 * x];
        }
        return;
    }
    const int step = b.alpha ? 4 : 3;
    for (int x = 0; x < b.width; ++x) {
        const std::uint32_t pixel = b.bits == 16 ? get16(in + 2 * x) : get32(in + 4 * x);
        std::uint8_t* o = out + step * x;
        o[0] = channel_value(b.channels[kRed], pixel);
        o[1] = channel_value(b.channels[kGreen], pixel);
        o[2] = channel_value(b.channels[kBlue], pixel);
        if (b.alpha) {
            o[3] = channel_value(b.channels[kAlpha], pixel);
        }
    }
}

// The rows of runs, each handed on as soon as the runs leave it. Rows the
// runs never reach, and pixels they skip, are colour 0.
struct Runs {
    const Bitmap& b;
    const PictureRows& rows;
    std::uint8_t* indices; // the row being painted
    std::uint8_t* rgb;
    int stored_row;
    int x;
};

void finish_row(Runs& r) {
    look_up(r.b, r.indices, r.rgb);
    r.rows.row(r.rows.context, picture_row(r.b, r.stored_row), r.rgb, PixelLayout::kRgb);
    std::memset(r.indices, 0, static_cast<std::size_t>(r.b.width));
    ++r.stored_row;
}

// Puts `count` colours at the current place; those past the row's end are
// dropped. At 4 bits, colour i of `colours` is the high or low half of
// byte i / 2.
void put_colours(Runs& r, const std::uint8_t* colours, int count, bool repeat) {
    const bool four = r.b.compression == kRuns4;
    for (int i = 0; i < count && r.x < r.b.width; ++i, ++r.x) {
        const int k = repeat ? i % 2 : i;
        r.indices[r.x] = !four        ? colours[repeat ? 0 : k]
                         : k % 2 == 0 ? colours[k / 2] >> 4
                                      : colours[k / 2] & 0x0F;
    }
}

PictureFault read_runs(const Bitmap& b, const PictureRows& rows, std::uint8_t* rgb) {
    std::uint8_t indices[kMaxPictureSide] = {};
    Runs r{b, rows, indices, rgb, 0, 0};
    const std::uint8_t* data = b.bytes + b.pixels_at;
    const std::size_t size = b.size - b.pixels_at;
    std::size_t at = 0;
    while (r.stored_row < b.height) {
        if (size - at < 2) {
            return PictureFault::kDamaged;
        }
        const std::uint8_t count = data[at];
        const std::uint8_t code = data[at + 1];
        at += 2;
        if (count != kEscape) {
            const std::uint8_t colours[1] = {code};
            put_colours(r, colours, count, true);
        } else if (code == kEndOfRow) {
            finish_row(r);
            r.x = 0;
        } else if (code == kEndOfPicture) {
            while (r.stored_row < b.height) {
                finish_row(r);
            }
        } else if (code == kMove) {
            if (size - at < 2) {
                return PictureFault::kDamaged;
            }
            const int right = data[at];
            const int up = data[at + 1];
            at += 2;
            r.x = r.x + right < b.width ? r.x + right : b.width;
            for (int i = 0; i < up && r.stored_row < b.height; ++i) {
                finish_row(r);
            }
        } else {
            const std::size_t stored = b.compression == kRuns4 ? (code + 1u) / 2 : code;
            if (size - at < stored) {
                return PictureFault::kDamaged;
            }
            put_colours(r, data + at, code, false);
            at += stored + stored % 2 < size - at ? stored + stored % 2 : size - at;
        }
    }
    return PictureFault::kNone;
}

} // namespace

bool is_bmp(const std::uint8_t* bytes, std::size_t size) {
    return size >= sizeof kBitmapSignature &&
           std::memcmp(bytes, kBitmapSignature, sizeof kBitmapSignature) == 0;
}

PictureFault read_bmp_rows(const std::uint8_t* bytes, std::size_t size, const PictureRows& rows) {
    Bitmap b;
    if (const PictureFault fault = read_headers(bytes, size, b); fault != PictureFault::kNone) {
        return fault;
    }
    if (!rows.begin(rows.context, b.width, b.height)) {
        return PictureFault::kNoMemory;
    }
    std::uint8_t rgb[kMaxPictureSide * 4];
    if (b.compression == kRuns8 || b.compression == kRuns4) {
        return read_runs(b, rows, rgb);
    }
    const PixelLayout layout = b.alpha ? PixelLayout::kRgba : PixelLayout::kRgb;
    for (int stored = 0; stored < b.height; ++stored) {
        convert_row(b, bytes + b.pixels_at + b.stride * stored, rgb);
        rows.row(rows.context, picture_row(b, stored), rgb, layout);
    }
    return PictureFault::kNone;
}

} // namespace zorvanel
