// Our own readers (bitmaps, binary PNM, the EXIF orientation) and the
// checks that run before a system's decoder, on files written here byte by
// byte.
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>
#include <zlib.h>

#include "picture_files.hpp"
#include "reading/picture_readers.hpp"

namespace zorvanel {
namespace {

using test::append_le;

// Writes the lowest `bytes` bytes of `value`, the most significant of them first: 0x0102 with
// `bytes` 2 gives 01 02. Higher bits are dropped without a word, so a length too big for its field
// is cut down to its low bytes. `bytes` is at most 4, since the shift must stay below the 32 bits
// of `value`.
void append_be(std::string& out, std::uint32_t value, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) {
        out += static_cast<char>(value >> (8 * i) & 0xFF);
    }
}

// ---- What a reader hands over, kept as RGBA ----

struct Rows {
    // -1 stands for "`begin_rows` has not been called". `begin_rows` relies on it to notice a
    // second call, and the tests on refused headers compare with it to prove that a fault came
    // before any output.
    int width = -1;
    int height = -1;
    // Four bytes a pixel, top row first and without filling, so pixel (x, y) starts at (y * width
    // + x) * 4. `take_row`, `pixel` and the checks on whole photos all count on this layout.
    std::vector<std::uint8_t> rgba;
    // Counts calls and not just arrivals, so that a row given twice shows as well as one left out.
    std::vector<int> times_given; // each row's
    // Set by a test before reading, to play a receiver that cannot take the picture; the reader
    // must then answer kNoMemory even for a sound file.
    bool refuse = false;          // `begin` answers false
};

// The `begin` callback of a PictureRows whose context is a Rows. It stores the size and makes room
// even when it is about to refuse, so a test can still tell that it was called. The second-call
// check is an EXPECT because the fatal ASSERT forms return without a value, which a function
// returning bool does not allow.
bool begin_rows(void* context, int width, int height) {
    Rows& r = *static_cast<Rows*>(context);
    EXPECT_EQ(r.width, -1) << "begun twice";
    r.width = width;
    r.height = height;
    // The width is widened before multiplying, so the product is worked out in size_t. The zeros
    // leave a row that is never given as transparent black, a colour that differs from an opaque
    // black one in its alpha.
    r.rgba.assign(static_cast<std::size_t>(width) * height * 4, 0);
    r.times_given.assign(height, 0);
    return !r.refuse;
}

// The row callback: widens whichever layout the reader picked to RGBA, so that the tests compare
// one form. Grey is copied to three channels, and grey and RGB get alpha 255. Rows may come in any
// order, as `y` says where each goes; a bottom-up bitmap can hand over its last row first.
void take_row(void* context, int y, const std::uint8_t* pixels, PixelLayout layout) {
    Rows& r = *static_cast<Rows*>(context);
    // Checked ahead of both uses of `y` as an index. A fatal failure leaves this callback alone,
    // not the reader that called it, so later rows still arrive.
    ASSERT_TRUE(y >= 0 && y < r.height);
    ++r.times_given[y];
    for (int x = 0; x < r.width; ++x) {
        std::uint8_t* out = &r.rgba[(static_cast<std::size_t>(y) * r.width + x) * 4];
        switch (layout) {
        case PixelLayout::kGrey:
            out[0] = out[1] = out[2] = pixels[x];
            out[3] = 255;
            break;
        case PixelLayout::kRgb:
            std::memcpy(out, pixels + 3 * x, 3);
            out[3] = 255;
            break;
        case PixelLayout::kRgba:
            std::memcpy(out, pixels + 4 * x, 4);
            break;
        default:
            // Reached once per call at most: FAIL returns from `take_row` at the first pixel, so
            // an unexpected layout does not report one failure for each pixel of the row.
            FAIL() << "a layout the readers do not give";
        }
    }
}

using Reader = PictureFault (*)(const std::uint8_t*, std::size_t, const PictureRows&);

// Reads from an exact copy of the bytes, so that a read past them is one
// past an allocation (which the sanitizer build catches).
PictureFault read_with(Reader read, const std::string& file, Rows& rows) {
    const std::vector<std::uint8_t> copy(file.begin(), file.end());
    const PictureFault fault =
        read(copy.data(), copy.size(), PictureRows{&rows, begin_rows, take_row});
    // A picture read without fault must have given each row exactly once. After a fault no such
    // promise holds, because a reader may have handed over some rows before it met the damage.
    if (fault == PictureFault::kNone) {
        for (int y = 0; y < rows.height; ++y) {
            EXPECT_EQ(rows.times_given[y], 1) << "row " << y;
        }
    }
    return fault;
}

// Reads one pixel back as red, green, blue, alpha. It checks no bounds: the picture must have been
// begun, and x and y must lie within the size stored in `r`.
std::array<std::uint8_t, 4> pixel(const Rows& r, int x, int y) {
    std::array<std::uint8_t, 4> p{};
    std::memcpy(p.data(), &r.rgba[(static_cast<std::size_t>(y) * r.width + x) * 4], 4);
    return p;
}

using Rgba = std::array<std::uint8_t, 4>;

// ---- Bitmaps ----

struct BmpSpec {
    // Chooses the header kind, and with it the layout that `bmp_file` writes: 12 has 16-bit sides
    // and a 3-byte palette, while the rest start out as the 40-byte header and are cut or filled
    // to this length.
    std::uint32_t info_size = 40;
    std::int32_t width = 0;
    std::int32_t height = 0; // negative for top-down
    int bits = 24;
    std::uint32_t compression = 0;
    std::vector<std::uint32_t> masks;   // in the header from 52 bytes, after a 40-byte one
    std::vector<std::uint32_t> palette; // 0xRRGGBB each
    // Written as it stands, without regard to the length of `palette`, so a test can make the two
    // disagree. 0 leaves the length of the table to be told from elsewhere in the file.
    std::uint32_t colours_used = 0;
    std::string pixels; // as stored
};

// Builds the file in storage order: 14 bytes of file header, the info header, masks, palette,
// pixels. Nothing is checked for sense, since many tests want a header that contradicts its
// pixels. With a 40-byte header and 4 x 4 pixels of 24 bits, the pixels start at 54 and the file
// is 54 + 48 = 102 bytes.
std::string bmp_file(const BmpSpec& s) {
    const bool core = s.info_size == 12;
    std::string info;
    append_le(info, s.info_size, 4);
    if (core) {
        // The 12-byte header keeps each side in two bytes, unsigned. A negative height would
        // therefore be stored as a large positive one, which is why top-down pictures are left out
        // for this header.
        append_le(info, static_cast<std::uint32_t>(s.width), 2);
        append_le(info, static_cast<std::uint32_t>(s.height), 2);
        append_le(info, 1, 2);
        append_le(info, s.bits, 2);
    } else {
        append_le(info, static_cast<std::uint32_t>(s.width), 4);
        append_le(info, static_cast<std::uint32_t>(s.height), 4);
        append_le(info, 1, 2);
        append_le(info, s.bits, 2);
        append_le(info, s.compression, 4);
        append_le(info, static_cast<std::uint32_t>(s.pixels.size()), 4);
        append_le(info, 2835, 4);
        append_le(info, 2835, 4);
        append_le(info, s.colours_used, 4);
        append_le(info, 0, 4);
        // Headers of 52 bytes and more have their masks at offset 40, inside the header. The
        // 64-byte OS/2 one is as long but has other fields there, so it gets zeros instead.
        if (s.info_size >= 52 && s.info_size != 64) {
            for (std::size_t i = 0; i < 4; ++i) {
                append_le(info, i < s.masks.size() ? s.masks[i] : 0, 4);
            }
        }
    }
    // Cuts or fills to the stated length. The 16-byte header keeps size, sides, planes and bits (4
    // + 4 + 4 + 2 + 2); the 52-byte one loses the fourth mask, as 40 + 16 is 56; the 108- and
    // 124-byte ones get zeros behind their masks.
    info.resize(s.info_size, '\0');
    // After a 40-byte header the masks are extra bytes outside it, so they are added once the
    // length is settled; before the resize they would be cut off. They count in info.size(), which
    // moves the pixel offset on by 12 bytes for three masks and 16 for four.
    if (s.info_size == 40) {
        for (const std::uint32_t m : s.masks) {
            append_le(info, m, 4);
        }
    }
    for (const std::uint32_t c : s.palette) {
        append_le(info, c, core ? 3 : 4); // blue, green, red (, 0)
    }
    // The 14 bytes are the file header: "BM", the file's size, four reserved bytes and this
    // offset. The offset is taken after masks and palette are in, so that the pixels follow them
    // directly.
    const std::uint32_t offset = 14 + static_cast<std::uint32_t>(info.size());
    std::string out = "BM";
    append_le(out, offset + static_cast<std::uint32_t>(s.pixels.size()), 4);
    append_le(out, 0, 4);
    append_le(out, offset, 4);
    return out + info + s.pixels;
}

// Rows of `bits`-bit values, stored bottom first (or top first), each
// filled to 4 bytes.
std::string stored_rows(int width, int height, int bits, bool top_down,
                        std::uint32_t (*value)(int x, int y)) {
    // Rounds the bits of a row up to a multiple of 32. For 13 pixels at 1 bit, (13 + 31) / 32 * 4
    // gives 4 bytes; at 24 bits, (312 + 31) / 32 * 4 gives 40, of which 39 hold pixels.
    const std::size_t stride = (static_cast<std::size_t>(width) * bits + 31) / 32 * 4;
    std::string out;
    for (int r = 0; r < height; ++r) {
        // `r` counts rows as stored and `y` as seen, from the top. Bottom-up, the first row stored
        // of 5 is y = 4.
        const int y = top_down ? r : height - 1 - r;
        std::string row(stride, '\0');
        for (int x = 0; x < width; ++x) {
            const std::uint32_t v = value(x, y);
            // The leftmost pixel takes the highest bits of its byte. At 2 bits, x = 5 falls in
            // byte 1, and 8 - 2 * (1 + 1) shifts it by 4, to bits 5 and 4. The value is or-ed in
            // without a mask, so it must fit in `bits`, or it would spill into the pixel before
            // it.
            if (bits < 8) {
                const int per_byte = 8 / bits;
                row[x / per_byte] = static_cast<char>(static_cast<std::uint8_t>(row[x / per_byte]) |
                                                      v << (8 - bits * (x % per_byte + 1)));
            } else {
                // Lowest byte first, so a 0xRRGGBB value is stored as blue, green, red, with a
                // fourth byte of 0 at 32 bits.
                for (int b = 0; b < bits / 8; ++b) {
                    row[x * (bits / 8) + b] = static_cast<char>(v >> (8 * b) & 0xFF);
                }
            }
        }
        out += row;
    }
    return out;
}

// A colour that tells its index: 37 is odd, so the red bytes of indices 0 to 255 are all
// different, and a wrong index cannot pass for the right one. Index 0 gives (11, 3, 200) and 1
// gives (48, 94, 253). The channels differ too, which shows a swap of red and blue. None of the
// 256 is black, the colour expected for indices past the table.
std::uint32_t table_colour(int i) {
    return static_cast<std::uint32_t>((i * 37 + 11) % 256) << 16 |
           static_cast<std::uint32_t>((i * 91 + 3) % 256) << 8 |
           static_cast<std::uint32_t>((i * 53 + 200) % 256);
}

// Turns 0xRRGGBB into the byte order that `pixel` returns; the narrowing casts drop the higher
// channels.
Rgba rgba_of(std::uint32_t rgb, std::uint8_t alpha = 255) {
    return {static_cast<std::uint8_t>(rgb >> 16), static_cast<std::uint8_t>(rgb >> 8),
            static_cast<std::uint8_t>(rgb), alpha};
}

constexpr int kW = 13; // odd, so that rows need filling at every depth
constexpr int kH = 5;

// Changes along both axes by different steps, so a picture flipped or shifted gives other indices.
// Over 13 x 5 pixels it reaches 12 * 7 + 4 * 3 = 96, so callers mask it down to the depth in use;
// at 1 bit that leaves a chequerboard.
std::uint32_t index_at(int x, int y) {
    return static_cast<std::uint32_t>(x * 7 + y * 3);
}

// Each pixel a colour of table_colour's: at 1 to 8 bits by its index, at
// 24 and 32 (unmasked, so opaque) by its value.
TEST(ReadBmp, EveryHeaderSizeAndDepthGivesItsColours) {
    for (const std::uint32_t info_size : {12u, 16u, 40u, 52u, 56u, 64u, 108u, 124u}) {
        for (const int bits : {1, 2, 4, 8, 24, 32}) {
            for (const bool top_down : {false, true}) {
                if (info_size == 12 && (top_down || bits == 32)) {
                    continue; // its height is unsigned, and it has no 32 bits
                }
                SCOPED_TRACE(testing::Message() << info_size << "-byte header, " << bits
                                                << " bits, top-down " << top_down);
                const bool table = bits <= 8;
                BmpSpec s;
                s.info_size = info_size;
                s.width = kW;
                s.height = top_down ? -kH : kH;
                s.bits = bits;
                // Static so that the lambdas below can read it without capturing it: `stored_rows`
                // takes a plain function pointer, and a lambda with a capture does not convert to
                // one. The assignment stands apart because a static's initialiser would run once,
                // for the first depth, and not for each.
                static int mask;
                mask = table ? (1 << bits) - 1 : 255;
                // Fills the whole table, 2 to the power of `bits` entries, and nothing at 24 and
                // 32 bits, where `table` is false from the start.
                for (int i = 0; table && i <= mask; ++i) {
                    s.palette.push_back(table_colour(i));
                }
                s.pixels = stored_rows(
                    kW, kH, bits, top_down,
                    table ? [](int x, int y) { return index_at(x, y) & mask; }
                          : [](int x, int y) { return table_colour(index_at(x, y) & mask); });
                Rows rows;
                ASSERT_EQ(read_with(read_bmp_rows, bmp_file(s), rows), PictureFault::kNone);
                ASSERT_EQ(rows.width, kW);
                ASSERT_EQ(rows.height, kH);
                for (int y = 0; y < kH; ++y) {
                    for (int x = 0; x < kW; ++x) {
                        // The pixel is compared by its place as seen, so the same expectation
                        // serves both storage orders; a reader that ignored the sign of the height
                        // would give the rows upside down.
                        ASSERT_EQ(pixel(rows, x, y), rgba_of(table_colour(index_at(x, y) & mask)))
                            << x << "," << y;
                    }
                }
            }
        }
    }
}

TEST(ReadBmp, ColoursPastAShortTableOrPastColoursUsedAreBlack) {
    struct Case {
        const char* what;
        std::uint32_t info_size;
        int stored;         // entries written
        std::uint32_t used; // the header's colours used
        int known;          // colours that are not black
    };
    // The pixels follow the palette directly. With 3 colours stored, a reader that took 256
    // entries regardless would take the index bytes behind them for colours and give something
    // other than black. In the case with 5 used the table is whole, and the header's count alone
    // must stop the reader.
    const Case cases[] = {
        {"a table of 3 colours", 40, 3, 0, 3},
        {"a table of 3 colours, 3 used", 40, 3, 3, 3},
        {"a full table, 5 used", 40, 256, 5, 5},
        {"an OS/2 table of 3-byte colours, 7 of them", 12, 7, 0, 7},
        {"a 124-byte header and no table", 124, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BmpSpec s;
        s.info_size = c.info_size;
        s.width = 16;
        s.height = 16;
        s.bits = 8;
        s.colours_used = c.used;
        for (int i = 0; i < c.stored; ++i) {
            s.palette.push_back(table_colour(i));
        }
        // 16 * y + x runs through 0 to 255, so the picture shows each index exactly once and the
        // loop below can find index i at (i % 16, i / 16).
        s.pixels = stored_rows(16, 16, 8, false,
                               [](int x, int y) { return static_cast<std::uint32_t>(16 * y + x); });
        Rows rows;
        ASSERT_EQ(read_with(read_bmp_rows, bmp_file(s), rows), PictureFault::kNone);
        for (int i = 0; i < 256; ++i) {
            ASSERT_EQ(pixel(rows, i % 16, i / 16),
                      i < c.known ? rgba_of(table_colour(i)) : rgba_of(0))
                << "index " << i;
        }
    }
}

TEST(ReadBmp, MaskedAndDirectPixelsGiveTheirColours) {
    struct Case {
        const char* what;
        std::uint32_t info_size;
        int bits;
        std::uint32_t compression;
        std::vector<std::uint32_t> masks;
        std::vector<std::pair<std::uint32_t, Rgba>> pixels; // stored value, colour read
    };
    // The expected bytes are field * 255 / largest, to the nearest. At 5-5-5, 0x4210 is 16 in each
    // field: 16 * 255 / 31 is 131.6, so 132. At 5-6-5, 0x0400 is green 32 of 63, 129.5 and a
    // little, so 130. For a mask of 32 bits, 0x80000000 lies just above 127.5 and gives 128, while
    // 0x7FFFFFFF lies just below and gives 127; that product needs more than 32 bits.
    const Case cases[] = {
        {"16 bits, 5-5-5 without masks",
         40,
         16,
         0,
         {},
         {{0x7FFF, {255, 255, 255, 255}},
          {0x7C00, {255, 0, 0, 255}},
          {0x03E0, {0, 255, 0, 255}},
          {0x001F, {0, 0, 255, 255}},
          {0x4210, {132, 132, 132, 255}},
          {0x8000, {0, 0, 0, 255}}}},
        {"16 bits, 5-6-5 after a 40-byte header",
         40,
         16,
         3,
         {0xF800, 0x07E0, 0x001F},
         {{0xF800, {255, 0, 0, 255}}, {0x0400, {0, 130, 0, 255}}, {0x0001, {0, 0, 8, 255}}}},
        {"16 bits, 4-4-4-4 with alpha in a 56-byte header",
         56,
         16,
         3,
         {0x0F00, 0x00F0, 0x000F, 0xF000},
         {{0xF123, {17, 34, 51, 255}}, {0x7FFF, {255, 255, 255, 119}}}},
        {"24 bits", 40, 24, 0, {}, {{0x102030, {0x10, 0x20, 0x30, 255}}}},
        {"32 bits without masks: opaque",
         124,
         32,
         0,
         {0xFF0000, 0xFF00, 0xFF, 0xFF000000},
         {{0x00102030, {0x10, 0x20, 0x30, 255}}, {0x80FFFFFF, {255, 255, 255, 255}}}},
        {"32 bits, masks with alpha in a 124-byte header",
         124,
         32,
         3,
         {0xFF0000, 0xFF00, 0xFF, 0xFF000000},
         {{0x80102030, {0x10, 0x20, 0x30, 0x80}}, {0x00FFFFFF, {255, 255, 255, 0}}}},
        {"32 bits, masks without alpha in a 40-byte header: opaque",
         40,
         32,
         3,
         {0xFF, 0xFF00, 0xFF0000},
         {{0x80102030, {0x30, 0x20, 0x10, 255}}}},
        {"32 bits, four masks after a 40-byte header",
         40,
         32,
         6,
         {0xFF000000, 0xFF0000, 0xFF00, 0xFF},
         {{0x10203040, {0x10, 0x20, 0x30, 0x40}}}},
        {"32 bits, 10-10-10-2",
         108,
         32,
         3,
         {0x3FF00000, 0x000FFC00, 0x000003FF, 0xC0000000},
         {{0xFFFFFFFF, {255, 255, 255, 255}},
          {0x40000000u | 512u << 20 | 1u << 10, {128, 0, 0, 85}}}},
        {"32 bits, a 32-bit mask and none",
         52,
         32,
         3,
         {0xFFFFFFFF, 0, 0},
         {{0x80000000, {128, 0, 0, 255}}, {0x7FFFFFFF, {127, 0, 0, 255}}}},
        {"OS/2 2.x, 24 bits", 64, 24, 0, {}, {{0xFFEEDD, {0xFF, 0xEE, 0xDD, 255}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BmpSpec s;
        s.info_size = c.info_size;
        // The picture is as wide as the case has values, so cases of one, two, three and six
        // pixels also vary the filling at the end of the rows.
        s.width = static_cast<int>(c.pixels.size());
        s.height = 2; // the values on the top row, and on the bottom one reversed
        s.bits = c.bits;
        s.compression = c.compression;
        s.masks = c.masks;
        const std::size_t stride = (s.width * c.bits + 31) / 32 * 4;
        for (int r = 0; r < 2; ++r) {
            std::string row(stride, '\0');
            for (int x = 0; x < s.width; ++x) {
                // Rows are stored bottom first: r = 1 is the top row, in the order listed, and r =
                // 0 the bottom one, reversed. In a case of two or more colours, giving the rows in
                // the wrong order shows as reversed pixels.
                const std::uint32_t v = c.pixels[r == 1 ? x : s.width - 1 - x].first;
                for (int b = 0; b < c.bits / 8; ++b) {
                    row[x * (c.bits / 8) + b] = static_cast<char>(v >> (8 * b) & 0xFF);
                }
            }
            s.pixels += row;
        }
        Rows rows;
        ASSERT_EQ(read_with(read_bmp_rows, bmp_file(s), rows), PictureFault::kNone);
        for (int x = 0; x < s.width; ++x) {
            EXPECT_EQ(pixel(rows, x, 0), c.pixels[x].second) << "value " << c.pixels[x].first;
            EXPECT_EQ(pixel(rows, s.width - 1 - x, 1), c.pixels[x].second);
        }
    }
}

// Wraps hand-written run codes in a bitmap whose compression matches the depth: 1 for 8 bits, 2
// for 4 bits. Palette entry i is the grey 10 * i, from which `as_digits` gets the index back. That
// works for indices up to 9; beyond them the result is no digit, and past 25 the product no longer
// fits in one channel.
std::string runs_file(int width, int height, int bits, const std::string& runs) {
    BmpSpec s;
    s.width = width;
    s.height = height;
    s.bits = bits;
    s.compression = bits == 8 ? 1 : 2;
    for (int i = 0; i < (1 << bits); ++i) {
        s.palette.push_back(static_cast<std::uint32_t>(10 * i * 0x010101));
    }
    s.pixels = runs;
    return bmp_file(s);
}

// The picture as digits, top row first, rows separated by '/'.
std::string as_digits(const Rows& r) {
    std::string out;
    for (int y = 0; y < r.height; ++y) {
        if (y > 0) {
            out += '/';
        }
        for (int x = 0; x < r.width; ++x) {
            // Undoes the palette of `runs_file`: a red of 70 gives '7'. Pixels that no run touched
            // have index 0 and show as '0'.
            out += static_cast<char>('0' + pixel(r, x, y)[0] / 10);
        }
    }
    return out;
}

TEST(ReadBmp, RunsEscapesAndMovesPaintTheRightPixels) {
    using namespace std::string_literals;
    struct Case {
        const char* what;
        int width;
        int height;
        int bits;
        std::string runs;
        std::string picture;
    };
    // The first case, step by step: 03 05 paints 555 on the bottom row; 00 03 stores 1 2 3, with a
    // 00 to make the bytes even; 00 00 ends the row; 00 02 02 01 moves two right and one up, from
    // the middle row to x = 2 on the top one; 02 07 paints 77 there; 00 01 ends the picture. In
    // the first 4-bit case 05 12 takes its two colours by turns, giving 12121.
    const Case cases[] = {
        {"8 bits: a run, stored colours filled to even, the end of a row, a move", 6, 3, 8,
         "\x03\x05"s + "\x00\x03\x01\x02\x03\x00"s + "\x00\x00"s + "\x00\x02\x02\x01"s +
             "\x02\x07"s + "\x00\x01"s,
         "007700/000000/555123"},
        {"8 bits: a run past the row's end is cut; the picture ends early", 4, 2, 8,
         "\x09\x04\x00\x00\x00\x01"s, "0000/4444"},
        {"8 bits: no end of picture after the last row", 2, 2, 8,
         "\x02\x01\x00\x00\x02\x02\x00\x00"s, "22/11"},
        {"4 bits: two colours by turns, then stored halves, then a cut run", 5, 2, 4,
         "\x05\x12\x00\x00"s + "\x00\x03\x34\x50"s + "\x04\x66\x00\x01"s, "34566/12121"},
        {"4 bits: an odd number of stored colours, filled to even bytes", 6, 1, 4,
         "\x00\x05\x12\x34\x50\x00\x01\x77\x00\x01"s, "123457"},
        {"a move up past the top ends the picture", 3, 2, 8, "\x01\x03\x00\x02\x00\x09"s,
         "000/300"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Rows rows;
        ASSERT_EQ(read_with(read_bmp_rows, runs_file(c.width, c.height, c.bits, c.runs), rows),
                  PictureFault::kNone);
        EXPECT_EQ(as_digits(rows), c.picture);
    }
}

TEST(ReadBmp, RefusesWhatItDoesNotReadBeforeAnyPixel) {
    using namespace std::string_literals;
    BmpSpec plain;
    plain.width = 4;
    plain.height = 4;
    // 4 pixels of 3 bytes are 12, which needs no filling, and four such rows make 48. The picture
    // is whole, so each case fails through its one change.
    plain.pixels = std::string(48, '\x7F');
    // Applies one change to a copy of `plain` and builds the file. The pixels stay at 48 bytes
    // unless the change replaces them, so a larger size or depth also leaves too few pixels; the
    // expected fault shows which check has to come first.
    const auto with = [&](auto change) {
        BmpSpec s = plain;
        change(s);
        return bmp_file(s);
    };
    std::string offset_past_end = bmp_file(plain);
    // Byte 10 is the low byte of the pixel offset, after "BM", the file's size and the reserved
    // bytes. It turns 54 into 127, beyond the 102 bytes of the file.
    offset_past_end[10] = '\x7F';
    // 48 bytes: a header size that no system writes, though all the fields
    // read from a 40-byte one are there.
    const std::string unknown_header = with([](BmpSpec& s) { s.info_size = 48; });
    struct Case {
        const char* what;
        std::string file;
        PictureFault fault;
    };
    // One past the limit answers kTooLarge, though the pixels are missing too, so the size is
    // judged first; exactly at the limit the missing pixels decide and the answer is kDamaged. The
    // lowest height is a case of its own because its negation does not fit in 32 signed bits, so a
    // reader cannot simply flip the sign to get the number of rows.
    const Case cases[] = {
        {"wider than the limit", with([](BmpSpec& s) { s.width = kMaxPictureSide + 1; }),
         PictureFault::kTooLarge},
        {"higher than the limit, top-down",
         with([](BmpSpec& s) { s.height = -(kMaxPictureSide + 1); }), PictureFault::kTooLarge},
        {"at the limit both ways, without the pixels",
         with([](BmpSpec& s) { s.width = s.height = kMaxPictureSide; }), PictureFault::kDamaged},
        {"width 0", with([](BmpSpec& s) { s.width = 0; }), PictureFault::kDamaged},
        {"height 0", with([](BmpSpec& s) { s.height = 0; }), PictureFault::kDamaged},
        {"the lowest height", with([](BmpSpec& s) { s.height = INT32_MIN; }),
         PictureFault::kTooLarge},
        {"a mask of two runs of bits", with([](BmpSpec& s) {
             s.bits = 32;
             s.compression = 3;
             // 0xF0F000 has bits 12 to 15 and 20 to 23 set with a gap between them, so it does not
             // describe one number. The 64 bytes of pixels are what 4 x 4 at 32 bits need, which
             // leaves the mask as the sole fault.
             s.masks = {0xF0F000, 0xFF00, 0xFF};
             s.pixels = std::string(64, '\0');
         }),
         PictureFault::kDamaged},
        {"masks on 24 bits", with([](BmpSpec& s) {
             s.compression = 3, s.masks = {1, 2, 4};
         }),
         PictureFault::kDamaged},
        {"runs of 8 bits on 24", with([](BmpSpec& s) { s.compression = 1; }),
         PictureFault::kDamaged},
        {"JPEG inside", with([](BmpSpec& s) { s.compression = 4; }), PictureFault::kDamaged},
        {"OS/2 Huffman codes",
         with([](BmpSpec& s) { s.info_size = 64, s.bits = 1, s.compression = 3; }),
         PictureFault::kDamaged},
        {"64 bits", with([](BmpSpec& s) { s.bits = 64; }), PictureFault::kDamaged},
        {"an unknown header size", unknown_header, PictureFault::kDamaged},
        {"pixels past the end", offset_past_end, PictureFault::kDamaged},
        {"runs that end before the picture", runs_file(4, 4, 8, "\x04\x01\x00\x00"s),
         PictureFault::kDamaged},
        {"not a bitmap", "GIF89a"s, PictureFault::kNotAPicture},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Rows rows;
        EXPECT_EQ(read_with(read_bmp_rows, c.file, rows), c.fault);
        // Runs that stop too soon can come to light while they are being painted, so this case may
        // have begun its picture. The rest must fail on what the headers and the file's length
        // say.
        if (std::strcmp(c.what, "runs that end before the picture") != 0) {
            EXPECT_EQ(rows.width, -1) << "begun before the fault";
        }
    }
    // A sound file whose receiver refuses: the answer must come from `begin` and be told apart
    // from damage.
    Rows refused;
    refused.refuse = true;
    EXPECT_EQ(read_with(read_bmp_rows, bmp_file(plain), refused), PictureFault::kNoMemory);
}

// Every file cut short, one byte at a time: never a crash or a read past
// the bytes; kDamaged, or a whole picture.
void cut_everywhere(Reader read, const std::string& file, std::size_t first_whole) {
    // Tries each length from 0 to one byte short of the whole. From `first_whole` on, either
    // answer will do, for files whose last bytes carry no pixels; passing the file's full size
    // asks that no cut is taken for a picture. Below 2 bytes the two-letter signature is not
    // there, hence kNotAPicture.
    for (std::size_t cut = 0; cut < file.size(); ++cut) {
        Rows rows;
        const PictureFault fault = read_with(read, file.substr(0, cut), rows);
        if (cut < first_whole) {
            ASSERT_EQ(fault, cut < 2 ? PictureFault::kNotAPicture : PictureFault::kDamaged)
                << "cut at " << cut;
        } else {
            ASSERT_TRUE(fault == PictureFault::kDamaged || fault == PictureFault::kNone)
                << "cut at " << cut;
        }
    }
}

TEST(ReadBmp, EveryCutIsDamagedOrAWholePicture) {
    using namespace std::string_literals;
    BmpSpec s;
    s.width = 5;
    s.height = 3;
    s.bits = 4;
    for (int i = 0; i < 16; ++i) {
        s.palette.push_back(table_colour(i));
    }
    // 5 pixels of 4 bits take 2.5 bytes, so each row is 3 bytes and one of filling. The cut at
    // size - 1 loses just the filling of the last row stored.
    s.pixels = stored_rows(5, 3, 4, false, [](int x, int y) { return index_at(x, y) & 15; });
    const std::string plain = bmp_file(s);
    // Only the last row's filling may be missing.
    cut_everywhere(read_bmp_rows, plain, plain.size() - 1);
    BmpSpec masked;
    masked.width = 3;
    masked.height = -2;
    masked.bits = 16;
    masked.compression = 3;
    masked.masks = {0xF800, 0x07E0, 0x001F};
    // 3 pixels of 16 bits are 6 bytes and 2 of filling, twice over: 16. A cut within the last two
    // bytes still has the pixels.
    masked.pixels = std::string(16, '\x55');
    const std::string m = bmp_file(masked);
    cut_everywhere(read_bmp_rows, m, m.size() - 2);
    const std::string runs = runs_file(
        6, 3, 8, "\x03\x05\x00\x03\x01\x02\x03\x00\x00\x00"s + "\x00\x02\x02\x01\x02\x07\x00\x01"s);
    // The runs paint the top row as far as its fourth pixel of six, so the picture is not complete
    // until the closing 00 01 has been read whole, and no cut may pass.
    cut_everywhere(read_bmp_rows, runs, runs.size());
    BmpSpec core;
    core.info_size = 12;
    core.width = 3;
    core.height = 2;
    // 3 pixels of 24 bits are 9 bytes and 3 of filling, so the last three bytes may go missing.
    core.pixels = std::string(24, '\x10');
    const std::string c = bmp_file(core);
    cut_everywhere(read_bmp_rows, c, c.size() - 3);
}

// ---- PNM ----

TEST(ReadPnm, EachKindAndLargestSampleGivesItsPixels) {
    using namespace std::string_literals;
    struct Case {
        const char* what;
        std::string file;
        std::vector<Rgba> pixels; // the top row
    };
    // Samples are scaled to sample * 255 / largest with halves going up: at 1000, 0x01F4 is 500,
    // exactly 127.5, which gives 128. At 65535, 0x8000 / 257 is just above 127.5 and gives 128,
    // 0x7FFF just below and gives 127. In P4 and P1 a 1 is black: A5 is 10100101, so the row
    // starts black, white, black, and its last two pixels come from the top bits of the second
    // byte.
    const Case cases[] = {
        {"P6 at 255",
         "P6 2 1 255\n\x01\x02\x03\xFD\xFE\xFF"s,
         {{1, 2, 3, 255}, {253, 254, 255, 255}}},
        {"P5 at 1",
         "P5 3 1 1\n\x00\x01\x02"s,
         {{0, 0, 0, 255}, {255, 255, 255, 255}, {255, 255, 255, 255}}},
        {"P5 at 3", "P5 2 1 3\n\x01\x02"s, {{85, 85, 85, 255}, {170, 170, 170, 255}}},
        {"P5 at 1000, two bytes a sample, halves up",
         "P5 3 1 1000\n\x01\xF4\x00\x02\x03\xE8"s,
         {{128, 128, 128, 255}, {1, 1, 1, 255}, {255, 255, 255, 255}}},
        {"P5 at 65535", "P5 2 1 65535\n\x80\x00\x00\x81"s, {{128, 128, 128, 255}, {1, 1, 1, 255}}},
        {"P6 at 65535", "P6 1 1 65535\n\xFF\xFF\x00\x00\x7F\xFF"s, {{255, 0, 127, 255}}},
        {"P4, rows of whole bytes",
         "P4 10 1\n\xA5\x40"s,
         {{0, 0, 0, 255},
          {255, 255, 255, 255},
          {0, 0, 0, 255},
          {255, 255, 255, 255},
          {255, 255, 255, 255},
          {0, 0, 0, 255},
          {255, 255, 255, 255},
          {0, 0, 0, 255},
          {255, 255, 255, 255},
          {0, 0, 0, 255}}},
        {"comments and white space everywhere",
         "P5\n# a comment\n 2# another\n\t1\r\n#\n255\n\x10\x20"s,
         {{16, 16, 16, 255}, {32, 32, 32, 255}}},
        {"a comment ended by a carriage return alone",
         "P5 2 1 # a comment\r255\n\x10\x20"s,
         {{16, 16, 16, 255}, {32, 32, 32, 255}}},
        {"P3, as text, over lines and comments",
         "P3 2 1 1000\n500 0 1000 # half red, blue\n 1 2\n3\n"s,
         {{128, 0, 255, 255}, {0, 1, 1, 255}}},
        {"P2, a sample past the largest counting as the largest",
         "P2 3 1 3\n1 2 9"s,
         {{85, 85, 85, 255}, {170, 170, 170, 255}, {255, 255, 255, 255}}},
        {"P1, digits with and without white space",
         "P1 3 1\n1 01"s,
         {{0, 0, 0, 255}, {255, 255, 255, 255}, {0, 0, 0, 255}}},
        {"leading zeros, and bytes after the picture",
         "P5 0002 01 00255\n\x10\x20rest"s,
         {{16, 16, 16, 255}, {32, 32, 32, 255}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Rows rows;
        ASSERT_EQ(read_with(read_pnm_rows, c.file, rows), PictureFault::kNone);
        ASSERT_EQ(rows.width, static_cast<int>(c.pixels.size()));
        ASSERT_EQ(rows.height, 1);
        for (int x = 0; x < rows.width; ++x) {
            EXPECT_EQ(pixel(rows, x, 0), c.pixels[x]) << x;
        }
    }
    // The photo of the other tests, as 16-bit samples, back to 8 bits exactly.
    const test::Picture photo = test::photo(37, 11);
    std::string file = "P6 37 11 65535\n";
    for (const std::uint8_t v : photo.pixels) {
        // 257 * v repeats the byte, so 0xAB becomes 0xABAB and 255 becomes 65535. Scaling by 255 /
        // 65535 is dividing by 257, which gives v back with no rounding; any difference is then
        // the reader's.
        append_be(file, v * 257u, 2);
    }
    Rows rows;
    ASSERT_EQ(read_with(read_pnm_rows, file, rows), PictureFault::kNone);
    for (std::size_t i = 0; i < photo.pixels.size(); ++i) {
        // Finds byte i of the RGB photo in the RGBA copy: i = 7 is the green of the third pixel,
        // at 7 / 3 * 4 + 7 % 3 = 9.
        ASSERT_EQ(rows.rgba[i / 3 * 4 + i % 3], photo.pixels[i]) << i;
    }
}

TEST(ReadPnm, RefusesHeadersOutOfBoundsBeforeAnyPixel) {
    using namespace std::string_literals;
    struct Case {
        const char* what;
        std::string file;
        PictureFault fault;
    };
    // The sides one past the limit come with all their data, so nothing but the limit can refuse
    // them. The very long numbers check that digits are not added up in a type that wraps:
    // 4294967297 is 2^32 + 1 and would read as 1, a size for which the single byte supplied is
    // enough.
    const Case cases[] = {
        {"wider than the limit", "P5 16385 1 255\n"s + std::string(16385, 'x'),
         PictureFault::kTooLarge},
        {"higher than the limit", "P4 1 16385\n"s + std::string(16385, 'x'),
         PictureFault::kTooLarge},
        {"a side of 30 digits", "P6 999999999999999999999999999999 1 255\n"s,
         PictureFault::kTooLarge},
        {"a side that wraps around 32 bits to 1", "P5 4294967297 1 255\n\x01"s,
         PictureFault::kTooLarge},
        {"a largest sample of 30 digits", "P5 1 1 999999999999999999999999999999\n\x01\x01"s,
         PictureFault::kDamaged},
        {"a largest sample past 65535", "P5 1 1 65536\n\x01\x01"s, PictureFault::kDamaged},
        {"a largest sample of 0", "P5 1 1 0\n\x00"s, PictureFault::kDamaged},
        {"width 0", "P5 0 1 255\n"s, PictureFault::kDamaged},
        {"at the limit, without the pixels", "P6 16384 16384 65535\n\x01"s, PictureFault::kDamaged},
        {"no white space after the largest sample", "P5 1 1 255"s, PictureFault::kDamaged},
        {"a sign", "P5 -1 1 255\n\x01"s, PictureFault::kDamaged},
        {"a comment that never ends", "P5 1 # 1 255\n"s, PictureFault::kDamaged},
        {"one byte short", "P6 2 1 255\n\x01\x02\x03\x04\x05"s, PictureFault::kDamaged},
        {"text PNM one sample short", "P2 2 1 255\n1\n"s, PictureFault::kDamaged},
        {"text PNM at the limit, without the samples", "P3 16384 16384 255\n1 2 3\n"s,
         PictureFault::kDamaged},
        {"not a PNM", "P7 1 1 255\n1\n"s, PictureFault::kNotAPicture},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Rows rows;
        EXPECT_EQ(read_with(read_pnm_rows, c.file, rows), c.fault);
        // This covers the files with samples missing as well, the text ones among them: their
        // samples have to be counted before the first row goes out.
        EXPECT_EQ(rows.width, -1) << "begun before the fault";
    }
}

TEST(ReadPnm, EveryCutIsDamagedOrAWholePicture) {
    using namespace std::string_literals;
    for (const std::string& file :
         {"P6\n# c\n3 2\n65535\n"s + std::string(36, '\x42'), "P4 9 2\n\xFF\x80\x01\x00"s}) {
        // Binary rows have no filling to lose: 3 x 2 pixels of three 2-byte samples are 36 bytes,
        // and 9 pixels of one bit take 2 bytes a row. So the full size is passed, and a cut of a
        // single byte must be damage.
        cut_everywhere(read_pnm_rows, file, file.size());
    }
    // As text, a last sample cut to fewer digits is still a sample.
    const std::string p3 = "P3 2 1 255\n10 20 30 40 50 60 "s;
    // The last two bytes are the 0 of 60 and a space. Without the space the 60 is still complete;
    // without the 0 a sample of 6 is left, which a reader cannot tell from an intended one.
    cut_everywhere(read_pnm_rows, p3, p3.size() - 2);
    const std::string p1 = "P1 3 2\n101\n010 "s;
    // Here a sample is one digit, so the closing space alone can be spared; one byte less and the
    // sixth pixel is gone.
    cut_everywhere(read_pnm_rows, p1, p1.size() - 1);
}

// ---- Into a reduction ----

TEST(ReadIntoReduction, GivesTheGridOrNothing) {
    using namespace std::string_literals;
    // One reduction serves all the cases in turn, so what an earlier read or fault left in it
    // would show in the next.
    const auto reduction = std::make_unique<Reduction>();
    BmpSpec white;
    white.width = 3;
    white.height = 2;
    white.pixels = std::string(12, '\xFF') + std::string(12, '\xFF');
    const std::string grey_pnm = "P5 2 2 255\n\x00\x00\x00\x00"s;
    struct Case {
        const char* what;
        PictureFault (*read)(const std::uint8_t*, std::size_t, Reduction&);
        std::string file;
        PictureFault fault;
        float light; // of every cell
    };
    const Case cases[] = {
        {"a white bitmap", read_bmp, bmp_file(white), PictureFault::kNone, 1.0f},
        {"a black PNM", read_pnm, grey_pnm, PictureFault::kNone, 0.0f},
        {"runs that end before the picture, after a row", read_bmp,
         runs_file(4, 4, 8, "\x04\x01\x00\x00"s), PictureFault::kDamaged, 0},
        {"a PNM too wide", read_pnm, "P5 20000 1 255\n"s, PictureFault::kTooLarge, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Some value other than 1, so that the check below proves that the reader sets the
        // orientation itself and does not merely leave it alone.
        reduction->orientation = 5;
        const std::vector<std::uint8_t> copy(c.file.begin(), c.file.end());
        ASSERT_EQ(c.read(copy.data(), copy.size(), *reduction), c.fault);
        if (c.fault != PictureFault::kNone) {
            // After a fault there must be no grid, so there is nothing to give back and the loop
            // goes on without end_reduction. The case of a row read before the damage is the one
            // where a grid may already have been started.
            EXPECT_EQ(reduction->cells, nullptr) << "a grid left after a fault";
            continue;
        }
        ASSERT_NE(reduction->cells, nullptr);
        EXPECT_EQ(reduction->orientation, 1);
        // Each cell is a pair of floats. The first is held against the light of the picture, 1 for
        // white and 0 for black, and the second must be 1 for both.
        for (int i = 0; i < reduction->columns * reduction->rows; ++i) {
            EXPECT_NEAR(reduction->cells[2 * i], c.light, 1e-4) << "cell " << i;
            EXPECT_NEAR(reduction->cells[2 * i + 1], 1.0f, 1e-4) << "cell " << i;
        }
        // Ends the grid before the next case reads into the same object. The pointer is tested
        // while the grid still stands, so this comes last.
        end_reduction(*reduction);
    }
}

// ---- The EXIF orientation ----

struct Entry {
    // Kept as plain numbers and written by `tiff` as 12 bytes: two for the tag, two for the type,
    // four for the count and four for the value. Type 3 is a SHORT, type 4 a LONG and type 2 text.
    std::uint32_t tag, type, count, value;
};

// A TIFF structure whose first directory, `directory` bytes from its start,
// claims `claimed` entries (all of them when -1) and holds `entries`.
std::string tiff(bool big, const std::vector<Entry>& entries, std::uint32_t directory = 8,
                 int claimed = -1, std::uint32_t next = 0) {
    // Picks the byte order once, so the rest of the function is the same for "MM" (big-endian) and
    // "II" (little-endian).
    const auto put = [big](std::string& out, std::uint32_t v, int n) {
        big ? append_be(out, v, n) : append_le(out, v, n);
    };
    std::string out = big ? "MM" : "II";
    put(out, 42, 2);
    put(out, directory, 4);
    // Fills up with zeros to where the directory is said to be. An offset below 8 leaves the
    // header whole and the directory behind it, which makes a file whose offset points into its
    // own header.
    out.resize(std::max<std::size_t>(out.size(), directory), '\0');
    // The count can be claimed apart from the entries written, for directories that promise more
    // than the file holds.
    put(out, claimed < 0 ? static_cast<std::uint32_t>(entries.size()) : claimed, 2);
    for (const Entry& e : entries) {
        put(out, e.tag, 2);
        put(out, e.type, 2);
        put(out, e.count, 4);
        // A SHORT value lies in the field's first two bytes.
        if (e.type == 3) {
            put(out, e.value, 2);
            put(out, 0, 2);
        } else {
            put(out, e.value, 4);
        }
    }
    put(out, next, 4);
    return out;
}

// Works on an exact copy, as `read_with` does, so that a read past the end is one past an
// allocation. 1 is the answer both for an upright picture and for data that gives no usable tag.
int orientation_of(const std::string& s) {
    const std::vector<std::uint8_t> copy(s.begin(), s.end());
    return exif_orientation(copy.data(), copy.size());
}

TEST(ExifOrientation, ReadsTheTagInBothByteOrdersAndNothingMalformed) {
    const Entry width{0x0100, 4, 1, 640};
    const Entry make{0x010F, 2, 20, 200};
    const auto o = [](std::uint32_t v) { return Entry{0x0112, 3, 1, v}; };
    // The two zeros are added as a counted string, because a literal taken as a C string would end
    // at the first of them.
    std::string with_header = "Exif" + std::string(2, '\0') + tiff(true, {o(6)});
    // The directory at 8 names 8 as the next one and has no orientation, so a reader that followed
    // the chain without a bound would not return.
    std::string loop = tiff(false, {width}, 8, -1, 8); // the next directory is itself
    std::string ifd_past_end = tiff(false, {o(3)}, 8);
    // Byte 4 is the low byte of the little-endian directory offset. It becomes 64, while the file
    // has 8 + 2 + 12 + 4 = 26 bytes.
    ifd_past_end[4] = '\x40';
    struct Case {
        const char* what;
        std::string bytes;
        int orientation;
    };
    // Two rules meet here. A tag counts if it is one SHORT from 1 to 8; another type, count or
    // value gives 1. And damage elsewhere does not hide a tag that is whole: with 60000 entries
    // claimed, the second is still found. With 8 + 2 + 12 + 9 bytes, the tag's own entry has 9 of
    // its 12, and the answer is 1.
    const Case cases[] = {
        {"little-endian, among other tags", tiff(false, {width, make, o(6)}), 6},
        {"big-endian", tiff(true, {make, o(8)}), 8},
        {"each value from 1 to 8 (here 2)", tiff(true, {o(2)}), 2},
        {"after a JPEG segment's header", with_header, 6},
        {"the directory further on", tiff(true, {o(5)}, 100), 5},
        {"the first of two tags", tiff(false, {o(7), o(4)}), 7},
        {"value 0", tiff(false, {o(0)}), 1},
        {"value 9", tiff(false, {o(9)}), 1},
        {"a value in the wrong half for its order", tiff(false, {{0x0112, 4, 1, 6u << 16}}), 1},
        {"two values", tiff(false, {{0x0112, 3, 2, 6}}), 1},
        {"no values", tiff(false, {{0x0112, 3, 0, 6}}), 1},
        {"a long", tiff(true, {{0x0112, 4, 1, 6}}), 1},
        {"the directory past the end", ifd_past_end, 1},
        {"the directory inside the header", tiff(false, {o(3)}, 4), 1},
        {"more entries claimed than there are", tiff(false, {width, o(3)}, 8, 60000), 3},
        {"the tag in an entry cut short", tiff(false, {width, o(3)}).substr(0, 8 + 2 + 12 + 9), 1},
        {"a directory that leads back to itself", loop, 1},
        {"no TIFF", "II+\0" + tiff(false, {o(3)}).substr(4), 1},
        {"nothing", "", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(orientation_of(c.bytes), c.orientation);
    }
    // Every cut: a value from 1 to 8, and the tag only once it is whole.
    const std::string whole = tiff(true, {width, o(6)});
    for (std::size_t cut = 0; cut < whole.size(); ++cut) {
        // 8 bytes of header, 2 of count and two entries of 12 make 34. From there on the tag is
        // whole, and the 4-byte offset of the next directory after it need not be there.
        EXPECT_EQ(orientation_of(whole.substr(0, cut)), cut >= 8 + 2 + 24 ? 6 : 1) << cut;
    }
}

// ---- JPEG checks ----

struct JpegSpec {
    // The second byte of the frame's marker, which names the coding: C0 is baseline, C2
    // progressive, C3 lossless, CA progressive with arithmetic coding.
    std::uint8_t frame = 0xC0;
    int precision = 8;
    int width = 8;
    int height = 8;
    // The sampling byte holds the horizontal factor in its high half and the vertical one in its
    // low half: 0x22 is two by two blocks in each MCU.
    std::vector<std::array<int, 2>> components = {{1, 0x11}}; // id, sampling
    bool tables = true;
};

std::string segment(std::uint8_t marker, const std::string& body) {
    std::string out = "\xFF";
    out += static_cast<char>(marker);
    // The length field counts its own two bytes but not the marker, so a body of 14 bytes is
    // written as 16. It has two bytes of room, which limits a body to 65533.
    append_be(out, static_cast<std::uint32_t>(body.size() + 2), 2);
    return out + body;
}

// SOI, tables, the frame; scans to be added, then EOI.
std::string jpeg_head(const JpegSpec& j) {
    std::string out = "\xFF\xD8";
    // The length 14 is given because the body has zeros in it, and a literal without one would
    // stop at the first.
    out += segment(0xE0, std::string("JFIF\0\1\1\0\0\1\0\1\0\0", 14));
    if (j.tables) {
        // One byte of precision and table number, both 0, then 64 divisors of 1: the 65 bytes of a
        // complete 8-bit table.
        out += segment(0xDB, std::string(1, '\0') + std::string(64, '\1'));
        // One code of length 1 in each table: DC category 0, AC end of block.
        std::string dht;
        // The first byte holds the class in its high half, 0 for DC and 1 for AC, and the table
        // number in its low half. Sixteen counts follow, one for each code length, and then the
        // symbols. With one code of length 1, the bit 0 stands for symbol 0.
        for (const char table : {'\x00', '\x10'}) {
            dht += table;
            dht += '\1';
            dht += std::string(15, '\0');
            dht += '\0';
        }
        out += segment(0xC4, dht);
    }
    std::string frame;
    // Precision, height, width, the number of components, then three bytes for each: id, sampling
    // and quantisation table 0. Height comes before width in a JPEG frame. Nothing is checked, so
    // a spec can hold a size or a sampling that no decoder takes.
    frame += static_cast<char>(j.precision);
    append_be(frame, static_cast<std::uint32_t>(j.height), 2);
    append_be(frame, static_cast<std::uint32_t>(j.width), 2);
    frame += static_cast<char>(j.components.size());
    for (const auto& c : j.components) {
        frame += static_cast<char>(c[0]);
        frame += static_cast<char>(c[1]);
        frame += '\0';
    }
    return out + segment(j.frame, frame);
}

// A scan of components `ids`, spectral selection `start` to `end`, and
// `data` as its entropy-coded bytes.
std::string scan(const std::vector<int>& ids, int start, int end, const std::string& data) {
    std::string body;
    body += static_cast<char>(ids.size());
    for (const int id : ids) {
        body += static_cast<char>(id);
        // DC table 0 and AC table 0, the two that `jpeg_head` writes.
        body += '\0';
    }
    body += static_cast<char>(start);
    body += static_cast<char>(end);
    body += '\0';
    // The segment's length covers the scan's header alone. The coded data follows outside it and
    // ends where the next marker begins, so callers must escape an FF in `data` themselves.
    return segment(0xDA, body) + data;
}

const std::string kEnd = "\xFF\xD9";

// Checks an exact copy. `frame` may be left out; the tests that pass one read from it what the
// check found.
PictureFault jpeg_fault(const std::string& file, JpegFrame* frame = nullptr) {
    const std::vector<std::uint8_t> copy(file.begin(), file.end());
    return check_jpeg(copy.data(), copy.size(), frame);
}

TEST(CheckJpeg, PassesPicturesAsEncodersWriteThem) {
    // stb_image_write's baseline, 4:2:0-free.
    JpegFrame frame;
    ASSERT_EQ(jpeg_fault(test::jpeg(test::photo(50, 30)), &frame), PictureFault::kNone);
    EXPECT_EQ(frame.width, 50);
    EXPECT_EQ(frame.height, 30);
    EXPECT_EQ(frame.components, 3);
    EXPECT_EQ(frame.scans, 1);
    EXPECT_FALSE(frame.progressive);
    // A one-block grey picture, by hand: a DC code and an end of block.
    JpegSpec grey;
    // 3F is 00111111. The first 0 is the DC code for "no difference", the second the end of the
    // block, and the six ones fill up the byte: one whole 8 x 8 block in a single byte.
    EXPECT_EQ(jpeg_fault(jpeg_head(grey) + scan({1}, 0, 63, "\x3F") + kEnd), PictureFault::kNone);
    // Progressive, by hand: DC of three 2x2-sampled-luminance components,
    // then AC bands one component at a time, with fill bytes, restarts and a
    // stuffed byte in the data.
    JpegSpec p;
    p.frame = 0xC2;
    p.width = 64;
    p.height = 48;
    p.components = {{1, 0x22}, {2, 0x11}, {3, 0x11}};
    // 4 x 3 MCUs of 6 blocks: 72 blocks, 9 bytes at least.
    std::string file = jpeg_head(p) + scan({1, 2, 3}, 0, 0, std::string(9, '\x11')) + "\xFF\xFF" +
                       scan({1}, 1, 63, "\x12\xFF\x00\x13\xFF\xD0\x14") + scan({2}, 1, 63, "\x01") +
                       scan({3}, 1, 63, "\x01") + kEnd;
    ASSERT_EQ(jpeg_fault(file, &frame), PictureFault::kNone);
    EXPECT_TRUE(frame.progressive);
    EXPECT_EQ(frame.scans, 4);
    // Arithmetic coding may spend less than a bit on a block.
    p.frame = 0xCA;
    // The same 72 blocks with a single byte of data: far below a bit for each, and yet it must
    // pass, so the floor that holds for Huffman coding may not be applied to this frame.
    ASSERT_EQ(jpeg_fault(jpeg_head(p) + scan({1, 2, 3}, 0, 0, "\x01") + kEnd, &frame),
              PictureFault::kNone);
    EXPECT_TRUE(frame.arithmetic);
}

// cjpeg (libjpeg-turbo's) writes the kinds of JPEG that encoders write.
TEST(CheckJpeg, PassesWhatCjpegWrites) {
    // Asks the shell whether the program runs at all, with its output thrown away. Without it the
    // test is skipped, not failed, as it depends on a tool of the system.
    if (std::system("cjpeg -version > /dev/null 2>&1") != 0) {
        GTEST_SKIP() << "cjpeg is not installed";
    }
    const test::Picture photo = test::photo(301, 203);
    const std::string in = testing::TempDir() + "readers_photo.ppm";
    const std::string out = testing::TempDir() + "readers_photo.jpg";
    {
        // The file is closed at the end of this block, before cjpeg is started, so that all of the
        // picture has been flushed to the disk.
        std::FILE* f = std::fopen(in.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        const std::string ppm = test::pnm(photo);
        std::fwrite(ppm.data(), 1, ppm.size(), f);
        std::fclose(f);
    }
    struct Case {
        const char* options;
        int scans;
    };
    // The options go into the command line as they stand. The scan counts are those of libjpeg's
    // standard progressive script, 10 for a colour picture and 6 for a grey one; the sequential
    // kinds put all components in one scan.
    const Case cases[] = {
        {"", 1},
        {"-progressive", 10},
        {"-progressive -sample 1x1", 10},
        {"-progressive -grayscale", 6},
        {"-arithmetic", 1},
        {"-progressive -arithmetic", 10},
        {"-restart 1 -sample 2x1", 1},
        {"-optimize -sample 1x2,1x1,1x1", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options);
        const std::string command =
            std::string("cjpeg ") + c.options + " -outfile " + out + " " + in;
        ASSERT_EQ(std::system(command.c_str()), 0);
        std::FILE* f = std::fopen(out.c_str(), "rb");
        ASSERT_NE(f, nullptr);
        std::string file;
        char buffer[4096];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) {
            file.append(buffer, n);
        }
        std::fclose(f);
        JpegFrame frame;
        EXPECT_EQ(jpeg_fault(file, &frame), PictureFault::kNone);
        EXPECT_EQ(frame.scans, c.scans);
        // A cut anywhere loses the end of the picture.
        for (std::size_t cut = 0; cut < file.size(); cut += 97) {
            ASSERT_NE(jpeg_fault(file.substr(0, cut)), PictureFault::kNone) << cut;
        }
    }
    std::remove(in.c_str());
    std::remove(out.c_str());
}

TEST(CheckJpeg, RefusesFilesThatCostMoreThanTheyHold) {
    JpegSpec big;
    big.width = big.height = kMaxPictureSide;
    // Small enough that a hundred scans are within the work its size allows.
    constexpr int kSide = 2048;
    JpegSpec progressive;
    progressive.width = progressive.height = kSide;
    progressive.frame = 0xC2;
    JpegSpec big_progressive = big;
    big_progressive.frame = 0xC2;
    // 2048 x 2048 is 256 x 256 = 65536 blocks, and a bit for each is 8192 bytes, which is kSide *
    // kSide / 512. This first scan is therefore just long enough, and the fault must come from the
    // number of scans after it.
    std::string many_scans =
        jpeg_head(progressive) + scan({1}, 0, 0, std::string(kSide * kSide / 512, 1));
    for (int i = 0; i < 200; ++i) {
        many_scans += scan({1}, 1, 63, "\x01");
    }
    many_scans += kEnd;
    JpegSpec grey;
    std::string just_enough = jpeg_head(progressive);
    // One scan short of the limit; the DC scan added in the table makes it exact. The DC scan
    // comes last there, which the check accepts.
    for (int i = 0; i < kMaxJpegScans - 1; ++i) {
        just_enough += scan({1}, 1, 63, "\x01");
    }
    const std::string dc = scan({1}, 0, 0, std::string(kSide * kSide / 512, 1));
    // At the full side there are 2^28 / 512 = 524288 bytes, the least that a bit for each of its
    // blocks can be. The table tries this length and one byte less.
    const std::string big_dc =
        scan({1}, 0, 0, std::string(kMaxPictureSide * kMaxPictureSide / 512, 1));
    struct Case {
        const char* what;
        std::string file;
        PictureFault fault;
    };
    // The cases come in pairs about each limit: as many scans as allowed and one more, a bit for
    // each block and one byte fewer. Faults of data or count answer kDamaged, while a frame that
    // is sound but too costly to decode answers kNoMemory, so the order in which the checks are
    // made shows in the answers.
    const Case cases[] = {
        {"200 scans", many_scans, PictureFault::kDamaged},
        {"as many scans as allowed", just_enough + dc + kEnd, PictureFault::kNone},
        {"one scan more", just_enough + dc + scan({1}, 1, 63, "\x01") + kEnd,
         PictureFault::kDamaged},
        {"no scan at all", jpeg_head(big) + kEnd, PictureFault::kDamaged},
        {"a scan without data", jpeg_head(grey) + scan({1}, 0, 63, "") + kEnd,
         PictureFault::kDamaged},
        {"200 empty scans",
         [&] {
             // Neither the frame nor the tables are at fault, and there are more than enough
             // scans; a check that merely asked for some scan to be there would let this through.
             std::string f = jpeg_head(progressive);
             for (int i = 0; i < 200; ++i) {
                 f += scan({1}, 0, 0, "");
             }
             return f + kEnd;
         }(),
         PictureFault::kDamaged},
        {"a 16384-square frame with a few bytes of data",
         jpeg_head(big) + scan({1}, 0, 63, std::string(100, '\x3F')) + kEnd,
         PictureFault::kDamaged},
        {"a bit a block, one byte short",
         jpeg_head(big) +
             scan({1}, 0, 63, std::string(kMaxPictureSide * kMaxPictureSide / 512 - 1, 1)) + kEnd,
         PictureFault::kDamaged},
        {"a bit a block", jpeg_head(big) + big_dc + kEnd, PictureFault::kNone},
        // The same frame progressive: 512 MiB of coefficients held whole,
        // past the memory cap.
        {"a bit a block, progressive", jpeg_head(big_progressive) + big_dc + kEnd,
         PictureFault::kNoMemory},
        // Scans that each pass over every block: their work, not their number.
        {"scans over a big frame",
         [&] {
             std::string f = jpeg_head(big_progressive) + big_dc;
             for (int i = 0; i < 20; ++i) {
                 f += scan({1}, 1, 63, "\x01");
             }
             return f + kEnd;
         }(),
         PictureFault::kNoMemory},
        {"no end", jpeg_head(grey) + scan({1}, 0, 63, "\x3F"), PictureFault::kDamaged},
        {"a scan before the frame", "\xFF\xD8" + scan({1}, 0, 63, "\x3F") + kEnd,
         PictureFault::kDamaged},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(jpeg_fault(c.file), c.fault);
    }
}

TEST(CheckJpeg, NamesTheKindsNotReadAndHoldsTheLimits) {
    // Makes a complete file of one change: head, one scan with 64 bytes for what is by default a
    // single block, and the end. The scan names component 1, which each changed frame still has.
    const auto with = [](auto change) {
        JpegSpec j;
        change(j);
        return jpeg_head(j) + scan({1}, 0, 63, std::string(64, '\x3F')) + kEnd;
    };
    std::string two_frames = with([](JpegSpec&) {});
    // Puts a second head, without its start marker, in front of the two bytes of the end marker.
    // The second frame thus comes after a whole scan, at a place where further segments are
    // allowed.
    two_frames.insert(two_frames.size() - 2, jpeg_head(JpegSpec{}).substr(2));
    struct Case {
        const char* what;
        std::string file;
        PictureFault fault;
    };
    // The kinds of frame that are named apart, lossless and 12-bit, have faults of their own; what
    // is malformed or of no known use answers kDamaged. The height of 65535 fits its two bytes and
    // is refused as too large, because the longest side taken for a JPEG is 65500.
    const Case cases[] = {
        {"lossless", with([](JpegSpec& j) { j.frame = 0xC3; }), PictureFault::kLosslessJpeg},
        {"lossless, arithmetic", with([](JpegSpec& j) { j.frame = 0xCB; }),
         PictureFault::kLosslessJpeg},
        {"12-bit", with([](JpegSpec& j) { j.precision = 12; }), PictureFault::k12BitJpeg},
        {"12-bit progressive", with([](JpegSpec& j) { j.precision = 12, j.frame = 0xC2; }),
         PictureFault::k12BitJpeg},
        {"hierarchical", with([](JpegSpec& j) { j.frame = 0xC5; }), PictureFault::kDamaged},
        {"differential lossless", with([](JpegSpec& j) { j.frame = 0xC7; }),
         PictureFault::kLosslessJpeg},
        {"differential lossless, arithmetic", with([](JpegSpec& j) { j.frame = 0xCF; }),
         PictureFault::kLosslessJpeg},
        {"a frame header longer than its components need",
         [&] {
             std::string f = with([](JpegSpec&) {});
             const std::size_t frame = f.find("\xFF\xC0");
             // The low byte of the frame's length, behind FF C0 and the high byte. One component
             // needs 2 + 6 + 3 = 11; it becomes 12, and the byte put in below makes the segment
             // really that long. So the segments after it still line up, and the length itself is
             // the fault.
             f[frame + 3] = static_cast<char>(f[frame + 3] + 1);
             f.insert(frame + 2 + 8 + 3, 1, '\0'); // after the length, 6 bytes and a component
             return f;
         }(),
         PictureFault::kDamaged},
        {"an APP1 segment of length 1, then 70 KB",
         "\xFF\xD8\xFF\xE1\x00\x01" + std::string(70000, '\0') + with([](JpegSpec&) {}).substr(2),
         PictureFault::kDamaged},
        {"an APP1 segment of length 0",
         "\xFF\xD8\xFF\xE1\x00\x00" + with([](JpegSpec&) {}).substr(2), PictureFault::kDamaged},
        {"16-bit", with([](JpegSpec& j) { j.precision = 16; }), PictureFault::kDamaged},
        {"wider than the limit",
         with([](JpegSpec& j) { j.width = max_picture_side(PictureFormat::kJpeg) + 1; }),
         PictureFault::kTooLarge},
        {"higher than the limit", with([](JpegSpec& j) { j.height = 65535; }),
         PictureFault::kTooLarge},
        {"height 0", with([](JpegSpec& j) { j.height = 0; }), PictureFault::kDamaged},
        {"sampling 5", with([](JpegSpec& j) {
             // A horizontal factor of 5, where JPEG allows 1 to 4.
             j.components = {{1, 0x51}};
         }),
         PictureFault::kDamaged},
        {"five components", with([](JpegSpec& j) {
             j.components = {{1, 0x11}, {2, 0x11}, {3, 0x11}, {4, 0x11}, {5, 0x11}};
         }),
         PictureFault::kDamaged},
        {"a scan of a component the frame lacks",
         jpeg_head(JpegSpec{}) + scan({2}, 0, 63, "\x3F") + kEnd, PictureFault::kDamaged},
        {"two frames", two_frames, PictureFault::kDamaged},
        {"a Huffman table of 300 codes",
         [&] {
             std::string f = with([](JpegSpec&) {});
             // A DC table numbered 1. Of its sixteen counts, eight are 0, the ninth is 255, the
             // tenth 0x2D or 45, and six are 0: 300 codes in all, more than the 256 values a byte
             // can name. The 300 symbols are there, so the segment is not cut short and the count
             // alone is wrong.
             std::string table = std::string(1, '\x01') + std::string(8, '\0') + "\xFF\x2D" +
                                 std::string(6, '\0') + std::string(300, '\0');
             return f.insert(2, segment(0xC4, table));
         }(),
         PictureFault::kDamaged},
        {"a Huffman table of class 2",
         [&] {
             std::string f = with([](JpegSpec&) {});
             // The high half of the first byte is 2, while the classes are 0 and 1. All sixteen
             // counts are 0, so the table is otherwise complete.
             return f.insert(2, segment(0xC4, "\x20" + std::string(16, '\0')));
         }(),
         PictureFault::kDamaged},
        {"a quantisation table cut short",
         [&] {
             std::string f = with([](JpegSpec&) {});
             // 63 divisors where a table has 64. The segment's length agrees with what is there,
             // so the check has to hold the table against the segment's end and not go on into the
             // next one.
             return f.insert(2, segment(0xDB, std::string(1, '\0') + std::string(63, '\1')));
         }(),
         PictureFault::kDamaged},
        {"a segment longer than the file", "\xFF\xD8\xFF\xE1\x40\x00Exif", PictureFault::kDamaged},
        {"bytes between segments", "\xFF\xD8\x00" + jpeg_head(JpegSpec{}).substr(2),
         PictureFault::kDamaged},
        {"FF FF D8", "\xFF\xFF\xD8" + with([](JpegSpec&) {}).substr(2), PictureFault::kNotAPicture},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(jpeg_fault(c.file), c.fault);
    }
}

// ---- PNG checks ----

std::string chunk(const char* type, const std::string& data) {
    std::string out;
    append_be(out, static_cast<std::uint32_t>(data.size()), 4);
    // The CRC of a PNG chunk covers its type and data but not its length, so the two are joined
    // first. `type` must be a string of four letters; `data` may hold zeros, as it keeps its own
    // length.
    const std::string body = type + data;
    out += body;
    append_be(out,
              static_cast<std::uint32_t>(
                  crc32(0, reinterpret_cast<const Bytef*>(body.data()), body.size())),
              4);
    return out;
}

std::string deflated(const std::string& raw) {
    // compressBound gives the most that the data can need. `compress` then sets `size` to the
    // bytes it wrote, and the string is cut to that; the spare bytes left on would follow the end
    // of the zlib stream.
    uLongf size = compressBound(raw.size());
    std::string out(size, '\0');
    EXPECT_EQ(compress(reinterpret_cast<Bytef*>(&out[0]), &size,
                       reinterpret_cast<const Bytef*>(raw.data()), raw.size()),
              Z_OK);
    out.resize(size);
    return out;
}

// The signature and the IHDR chunk. Depth and colour type are written without asking whether they
// go together, so that the tests can pair them wrongly; the CRC is right in any case.
std::string png_header(std::uint32_t width, std::uint32_t height, int depth, int colour_type,
                       bool interlaced = false) {
    std::string h;
    append_be(h, width, 4);
    append_be(h, height, 4);
    h += static_cast<char>(depth);
    h += static_cast<char>(colour_type);
    // This byte and the next are the compression and filter methods, for both of which PNG defines
    // 0.
    h += '\0';
    h += '\0';
    h += static_cast<char>(interlaced ? 1 : 0);
    return "\x89PNG\r\n\x1A\n" + chunk("IHDR", h);
}

// The bytes of the rows, filter type included, that a picture's data must
// inflate to; `value` gives each byte of a row after its filter type.
std::string png_rows(std::uint32_t width, std::uint32_t height, int bits, bool interlaced,
                     char filter = '\0', char value = '\x01') {
    // Where each of the seven Adam7 passes starts and how far apart its pixels lie, across and
    // down. A picture that is not interlaced makes one round of the loop and does not use them.
    static const int x0[] = {0, 4, 0, 2, 0, 1, 0}, y0[] = {0, 0, 4, 0, 2, 0, 1};
    static const int dx[] = {8, 8, 4, 4, 2, 2, 1}, dy[] = {8, 8, 8, 4, 4, 2, 2};
    std::string out;
    for (int p = 0; p < (interlaced ? 7 : 1); ++p) {
        // The pixels of a pass across are (width - x0) / dx rounded up, and none when the picture
        // ends before the pass starts. At width 3, the second pass starts at 4 and is empty; the
        // fourth starts at 2 with steps of 4 and has (3 - 2 + 3) / 4 = 1. The test before the
        // subtraction keeps the unsigned difference from wrapping.
        const std::uint32_t w = !interlaced ? width
                                : width > static_cast<std::uint32_t>(x0[p])
                                    ? (width - x0[p] + dx[p] - 1) / dx[p]
                                    : 0;
        const std::uint32_t h = !interlaced ? height
                                : height > static_cast<std::uint32_t>(y0[p])
                                    ? (height - y0[p] + dy[p] - 1) / dy[p]
                                    : 0;
        // An empty pass adds nothing, not even filter types. Without this, a picture one pixel
        // wide would get rows of a lone filter byte, and the data would be longer than the header
        // implies.
        if (w == 0 || h == 0) {
            continue;
        }
        for (std::uint32_t y = 0; y < h; ++y) {
            out += filter;
            // Rows are filled to whole bytes: 17 pixels of 1 bit take 3. The product is taken in
            // 64 bits, since a wide row of deep pixels could pass 32.
            out += std::string((std::uint64_t{w} * bits + 7) / 8, value);
        }
    }
    return out;
}

const std::string kPngEnd = chunk("IEND", "");

// Checks an exact copy, so that a read past the chunks is one past an allocation.
PictureFault png_fault(const std::string& file) {
    const std::vector<std::uint8_t> copy(file.begin(), file.end());
    return check_png(copy.data(), copy.size());
}

// Three bytes a colour, all the same grey: what matters to the checks is how many entries there
// are, not their colours.
std::string palette(int entries) {
    return chunk("PLTE", std::string(3 * entries, '\x80'));
}

// A palette picture's rows unfiltered as a decoder would (a byte a pixel,
// each byte's neighbours the bytes before it and above it), to find the
// largest index they give.
int largest_index(const std::string& rows, std::size_t row_bytes) {
    // The row above the first one counts as zeros, and so do the bytes left of a row, which is
    // where the filters take their neighbours from.
    std::vector<int> above(row_bytes, 0);
    int largest = 0;
    for (std::size_t at = 0; at < rows.size(); at += 1 + row_bytes) {
        const int filter = rows[at];
        std::vector<int> row(row_bytes);
        for (std::size_t i = 0; i < row_bytes; ++i) {
            const int left = i > 0 ? row[i - 1] : 0;
            const int up = above[i];
            const int corner = i > 0 ? above[i - 1] : 0;
            // Paeth's predictor takes the neighbour nearest to left + up - corner. On a tie the
            // order is left, up, corner, which the conditions below keep by testing with <= in
            // that order.
            const int p = left + up - corner;
            const int pa = std::abs(p - left);
            const int pb = std::abs(p - up);
            const int pc = std::abs(p - corner);
            const int predicted = filter == 1   ? left
                                  : filter == 2 ? up
                                  : filter == 3 ? (left + up) / 2
                                  : filter == 4 ? (pa <= pb && pa <= pc ? left
                                                   : pb <= pc           ? up
                                                                        : corner)
                                                : 0;
            // Sums wrap at 256, as the filters are defined on bytes. The result goes into `row`,
            // so the next pixel sees its left neighbour unfiltered.
            row[i] = (static_cast<std::uint8_t>(rows[at + 1 + i]) + predicted) & 0xFF;
            largest = std::max(largest, row[i]);
        }
        above = row;
    }
    return largest;
}

// Every filter on palette rows: a palette of exactly as many colours as the
// largest index unfiltered needs passes, one colour fewer does not.
TEST(CheckPng, UnfiltersPaletteRowsByEveryFilter) {
    for (const char filter : {'\1', '\2', '\3', '\4'}) {
        SCOPED_TRACE(static_cast<int>(filter));
        // With Sub, eight bytes of 5 unfilter to 5, 10 and so on to 40, so the largest index is 40
        // and the palette needs 41 colours. With Up, three rows give 5, 10 and 15. A check that
        // looked at the stored bytes would see 5 for each filter.
        const std::string rows = png_rows(8, 3, 8, false, filter, '\x05');
        const int largest = largest_index(rows, 8);
        const std::string file_end = chunk("IDAT", deflated(rows)) + kPngEnd;
        EXPECT_EQ(png_fault(png_header(8, 3, 8, 3) + palette(largest + 1) + file_end),
                  PictureFault::kNone);
        EXPECT_EQ(png_fault(png_header(8, 3, 8, 3) + palette(largest) + file_end),
                  PictureFault::kDamaged);
    }
}

// Paeth's ties on palette rows: the left byte wins a tie with the corner,
// the byte above wins one with the corner. The second row predicts its last
// byte from left 3, above 0 and corner 1 (or left 0, above 3, corner 1), then
// adds 10: index 13 where the tie is broken the decoder's way, 11 otherwise.
TEST(CheckPng, BreaksPaethTiesAsDecodersDo) {
    // The first case in numbers: the rows are 1, 0 and, by Paeth, 2, 10. The first byte is
    // predicted from the 1 above it and gives 3. For the second, 3 + 0 - 1 = 2 lies 1 from the
    // left and 1 from the corner; left wins, and 3 + 10 = 13. In the other case FF added to the 1
    // above wraps to 0, and 0 + 3 - 1 = 2 lies 1 from above and 1 from the corner.
    const struct {
        const char* what;
        std::string rows; // two rows of two bytes, each after its filter type
    } cases[] = {
        {"left against corner", std::string("\0\1\0\4\2\x0A", 6)},
        {"above against corner", std::string("\0\1\3\4\xFF\x0A", 6)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string file_end = chunk("IDAT", deflated(c.rows)) + kPngEnd;
        // Index 13 needs 14 colours. With 13 the file must be refused, which a check that reached
        // 11 instead would not do.
        EXPECT_EQ(png_fault(png_header(2, 2, 8, 3) + palette(14) + file_end), PictureFault::kNone);
        EXPECT_EQ(png_fault(png_header(2, 2, 8, 3) + palette(13) + file_end),
                  PictureFault::kDamaged);
    }
}

TEST(CheckPng, HoldsPaletteIndicesAndTransparencyToThePalette) {
    // 2 bits a pixel, every index 3 (bytes of 0xFF).
    const std::string twos = chunk("IDAT", deflated(png_rows(8, 2, 2, false, '\0', '\xFF')));
    const struct {
        const char* what;
        std::string file;
        PictureFault fault;
    } cases[] = {
        {"2-bit indices past a palette of 3", png_header(8, 2, 2, 3) + palette(3) + twos + kPngEnd,
         PictureFault::kDamaged},
        {"2-bit indices within a palette of 4",
         png_header(8, 2, 2, 3) + palette(4) + twos + kPngEnd, PictureFault::kNone},
        {"transparency exactly as long as the palette",
         png_header(8, 2, 2, 3) + palette(4) + chunk("tRNS", std::string(4, '\x80')) + twos +
             kPngEnd,
         PictureFault::kNone},
        {"transparency one longer",
         png_header(8, 2, 2, 3) + palette(4) + chunk("tRNS", std::string(5, '\x80')) + twos +
             kPngEnd,
         PictureFault::kDamaged},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(png_fault(c.file), c.fault);
    }
}

TEST(CheckPng, PassesWhatTheHeaderImplies) {
    EXPECT_EQ(png_fault(test::png(test::photo(61, 23))), PictureFault::kNone);
    struct Case {
        const char* what;
        // `bits` is the size of a whole pixel, the depth times the channels: 16-bit RGBA has 64.
        // It must agree with `depth` and `colour_type`, because `png_rows` works out the data from
        // it while the header is written from the other two.
        std::uint32_t width, height;
        int depth, colour_type, bits;
        bool interlaced;
        std::string before;
    };
    const Case cases[] = {
        {"8-bit RGB", 13, 7, 8, 2, 24, false, ""},
        {"16-bit RGBA, interlaced", 13, 11, 16, 6, 64, true, ""},
        {"16-bit grey and alpha, interlaced, narrower than the passes", 3, 2, 16, 4, 32, true, ""},
        {"1-bit grey, interlaced", 17, 9, 1, 0, 1, true, chunk("tRNS", std::string("\0\1", 2))},
        {"2-bit palette, a short transparency table", 9, 3, 2, 3, 2, false,
         palette(2) + chunk("tRNS", "\x10")},
        {"8-bit palette of 256, interlaced", 10, 10, 8, 3, 8, true, palette(256)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string rows = png_rows(c.width, c.height, c.bits, c.interlaced);
        const std::string head =
            png_header(c.width, c.height, c.depth, c.colour_type, c.interlaced) + c.before;
        EXPECT_EQ(png_fault(head + chunk("IDAT", deflated(rows)) + kPngEnd), PictureFault::kNone);
        // The data in pieces, with an unknown ancillary chunk before it.
        const std::string z = deflated(rows);
        // The data of all IDAT chunks is one zlib stream, so it may be split anywhere, even with
        // an empty chunk in between. The small first letter of teXt marks a chunk that a reader
        // may pass over without knowing it.
        EXPECT_EQ(png_fault(head + chunk("teXt", std::string("a\0b", 3)) +
                            chunk("IDAT", z.substr(0, 5)) + chunk("IDAT", "") +
                            chunk("IDAT", z.substr(5)) + kPngEnd),
                  PictureFault::kNone);
        // Losing the first byte moves each filter type onto a byte of the row, which is 1 and so a
        // filter type too. Without a palette, nothing but the length is then wrong, and the length
        // must be what the check counts.
        EXPECT_EQ(png_fault(head + chunk("IDAT", deflated(rows.substr(1))) + kPngEnd),
                  PictureFault::kDamaged)
            << "a byte short";
        EXPECT_EQ(png_fault(head + chunk("IDAT", deflated(rows + '\0')) + kPngEnd),
                  PictureFault::kDamaged)
            << "a byte over";
    }
}

TEST(CheckPng, RefusesABombAfterThePicturesOwnSize) {
    // 8 x 8 grey: 72 bytes of rows, in data that inflates to 8 MB.
    const std::string rows = png_rows(8, 8, 8, false) + std::string(8 << 20, '\0');
    const std::string bomb = png_header(8, 8, 8, 0) + chunk("IDAT", deflated(rows)) + kPngEnd;
    // Makes sure that the file is small for what it inflates to, as otherwise the case would not
    // test what it is for.
    EXPECT_LT(bomb.size(), 20000u);
    EXPECT_EQ(png_fault(bomb), PictureFault::kDamaged);
}

TEST(CheckPng, HoldsTheLimitsAndTheTables) {
    const std::string grey8 = chunk("IDAT", deflated(png_rows(8, 8, 8, false)));
    const std::string index9 = chunk("IDAT", deflated(png_rows(8, 8, 8, false, '\0', '\x09')));
    // Sub filtering of eight 2s: the indices 2, 4, ... 16.
    const std::string index_by_sub = chunk("IDAT", deflated(png_rows(8, 1, 8, false, '\1', '\2')));
    std::string bad_crc = png_header(8, 8, 8, 0) + grey8 + kPngEnd;
    // The IEND chunk is 12 bytes: length, type and CRC. The byte 13 from the end is thus the last
    // of the data chunk's CRC, and one flipped bit there leaves all else as it was.
    bad_crc[bad_crc.size() - 13] ^= 1;
    struct Case {
        const char* what;
        std::string file;
        PictureFault fault;
    };
    // Several cases give a header and no data behind it: the answer kTooLarge or kTooManyPixels
    // shows that the size is judged before the file is found incomplete. Palette cases come in
    // twos, since indices count from 0: index 9 needs 10 colours, and 9 colours do not do.
    const Case cases[] = {
        {"wider than the limit", png_header(kMaxLongSide + 1, 1, 8, 0), PictureFault::kTooLarge},
        {"over the pixel cap", png_header(kMaxLongSide, 4097, 8, 0), PictureFault::kTooManyPixels},
        {"16-bit RGBA higher than the limit", png_header(1, kMaxLongSide + 1, 16, 6, true),
         PictureFault::kTooLarge},
        {"a side of 2^31", png_header(0x80000000u, 1, 8, 0), PictureFault::kDamaged},
        // Gigabytes of rows from a file of a few bytes: within the caps,
        // and refused when its data ends.
        {"at the limit, 16-bit interlaced, its data cut short",
         png_header(kMaxPictureSide, kMaxPictureSide, 16, 6, true) +
             chunk("IDAT", deflated(std::string(1000, '\0'))) + kPngEnd,
         PictureFault::kDamaged},
        {"smaller, its data cut short",
         png_header(256, 256, 16, 6, true) + chunk("IDAT", deflated(std::string(1000, '\0'))) +
             kPngEnd,
         PictureFault::kDamaged},
        {"width 0", png_header(0, 8, 8, 0) + grey8 + kPngEnd, PictureFault::kDamaged},
        {"depth 16 with a palette", png_header(8, 8, 16, 3) + palette(2) + grey8 + kPngEnd,
         PictureFault::kDamaged},
        {"an index past the palette", png_header(8, 8, 8, 3) + palette(9) + index9 + kPngEnd,
         PictureFault::kDamaged},
        {"the last index of the palette", png_header(8, 8, 8, 3) + palette(10) + index9 + kPngEnd,
         PictureFault::kNone},
        {"an index past the palette once unfiltered",
         png_header(8, 1, 8, 3) + palette(17) + index_by_sub + kPngEnd, PictureFault::kNone},
        {"and one more", png_header(8, 1, 8, 3) + palette(16) + index_by_sub + kPngEnd,
         PictureFault::kDamaged},
        {"no palette", png_header(8, 8, 8, 3) + grey8 + kPngEnd, PictureFault::kDamaged},
        {"more colours than 2 bits name", png_header(8, 8, 2, 3) + palette(5) + grey8 + kPngEnd,
         PictureFault::kDamaged},
        {"257 colours", png_header(8, 8, 8, 2) + palette(257) + grey8 + kPngEnd,
         PictureFault::kDamaged},
        {"a palette for grey", png_header(8, 8, 8, 0) + palette(2) + grey8 + kPngEnd,
         PictureFault::kDamaged},
        {"transparency past the palette",
         png_header(8, 8, 8, 3) + palette(10) + chunk("tRNS", std::string(11, '\0')) + index9 +
             kPngEnd,
         PictureFault::kDamaged},
        {"transparency for RGBA",
         png_header(8, 8, 8, 6) + chunk("tRNS", std::string(6, '\0')) + grey8 + kPngEnd,
         PictureFault::kDamaged},
        {"filter type 5",
         png_header(8, 8, 8, 0) + chunk("IDAT", deflated(png_rows(8, 8, 8, false, '\5'))) + kPngEnd,
         PictureFault::kDamaged},
        {"a wrong CRC", bad_crc, PictureFault::kDamaged},
        {"an unknown critical chunk", png_header(8, 8, 8, 0) + chunk("QUUX", "") + grey8 + kPngEnd,
         PictureFault::kDamaged},
        {"data chunks apart",
         png_header(8, 8, 8, 0) + chunk("IDAT", deflated(png_rows(8, 8, 8, false)).substr(0, 4)) +
             chunk("teXt", std::string("a\0b", 3)) +
             chunk("IDAT", deflated(png_rows(8, 8, 8, false)).substr(4)) + kPngEnd,
         PictureFault::kDamaged},
        {"no data", png_header(8, 8, 8, 0) + kPngEnd, PictureFault::kDamaged},
        {"no end", png_header(8, 8, 8, 0) + grey8, PictureFault::kDamaged},
        {"a chunk longer than 2^31 - 1", png_header(8, 8, 8, 0) + "\x80\0\0\0IDAT",
         PictureFault::kDamaged},
        {"the header second",
         "\x89PNG\r\n\x1A\n" + chunk("teXt", std::string("a\0b", 3)) +
             png_header(8, 8, 8, 0).substr(8) + grey8 + kPngEnd,
         PictureFault::kDamaged},
        {"no PNG", "\x89PNG\r\n\x1A", PictureFault::kNotAPicture},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(png_fault(c.file), c.fault);
    }
    // Every cut of a whole file.
    const std::string whole = png_header(8, 8, 8, 3) + palette(10) + index9 + kPngEnd;
    // The signature is 8 bytes, and shorter cuts are no PNG at all. From there on each cut is
    // damage, down to the last byte of IEND's CRC.
    for (std::size_t cut = 0; cut < whole.size(); ++cut) {
        ASSERT_EQ(png_fault(whole.substr(0, cut)),
                  cut < 8 ? PictureFault::kNotAPicture : PictureFault::kDamaged)
            << cut;
    }
}

// ---- GIF checks ----

std::string gif_file(std::uint32_t screen_w, std::uint32_t screen_h, std::uint32_t w,
                     std::uint32_t h, int code_size = 2) {
    // The smallest GIF with a screen, a colour table, a transparency block and one image. Screen
    // and image have their own sizes, so that each can be taken past a limit by itself. Up to the
    // end of the colour table it is 6 + 7 + 6 = 19 bytes, the place where a test cuts it.
    std::string out = "GIF89a";
    append_le(out, screen_w, 2);
    append_le(out, screen_h, 2);
    out += std::string("\x80\0\0", 3); // a global table of 2 colours
    out += std::string("\0\0\0\xFF\xFF\xFF", 6);
    out += std::string("\x21\xF9\x04\x01\0\0\0\0", 8); // transparency
    out += ',';
    // Four zero bytes for the image's left and top, two each. The zero after the sides below means
    // no colour table of its own and no interlacing.
    append_le(out, 0, 4);
    append_le(out, w, 2);
    append_le(out, h, 2);
    out += '\0';
    out += static_cast<char>(code_size);
    // A block of codes that starts with its length, 2; the 0 after it ends the data, and the
    // semicolon is the trailer.
    out += std::string("\x02\x8C\x05\0;", 5); // two bytes of codes, the end, the trailer
    return out;
}

PictureFault gif_fault(const std::string& file) {
    const std::vector<std::uint8_t> copy(file.begin(), file.end());
    return check_gif(copy.data(), copy.size());
}

TEST(CheckGif, HoldsTheScreenAndTheFirstImageToTheLimits) {
    struct Case {
        const char* what;
        std::string file;
        PictureFault fault;
    };
    // A screen of 0 by 0 passes while an image of width 0 does not, so the two sizes are not held
    // to the same rule. 65535 x 4 passes and 65535 x 4097 does not: the side alone is no fault in
    // a GIF, the product is.
    const Case cases[] = {
        {"a small picture", gif_file(4, 4, 4, 4), PictureFault::kNone},
        {"a screen of 0 by 0", gif_file(0, 0, 4, 4), PictureFault::kNone},
        // GIF's sides are 16 bits, so only the pixel cap can refuse them.
        {"a screen as wide as GIF holds", gif_file(65535, 4, 4, 4), PictureFault::kNone},
        {"a screen over the pixel cap", gif_file(65535, 4097, 4, 4), PictureFault::kTooManyPixels},
        {"an image over the pixel cap", gif_file(4, 4, 4097, 65535), PictureFault::kTooManyPixels},
        {"an image of width 0", gif_file(4, 4, 0, 4), PictureFault::kDamaged},
        {"a code size of 9", gif_file(4, 4, 4, 4, 9), PictureFault::kDamaged},
        {"only the trailer", gif_file(4, 4, 4, 4).substr(0, 19) + ";", PictureFault::kDamaged},
        {"GIF90a", "GIF90a" + gif_file(4, 4, 4, 4).substr(6), PictureFault::kNotAPicture},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(gif_fault(c.file), c.fault);
    }
    const std::string whole = gif_file(4, 4, 4, 4);
    for (std::size_t cut = 0; cut < whole.size(); ++cut) {
        // Whole once the image's data has ended; the trailer is not needed.
        ASSERT_EQ(gif_fault(whole.substr(0, cut)), cut < 6 ? PictureFault::kNotAPicture
                                                   : cut < whole.size() - 1 ? PictureFault::kDamaged
                                                                            : PictureFault::kNone)
            << cut;
    }
}

// The hostile files that the preparer's fuzz replay holds (written by
// make_prepare_regressions.py), as the checks before a system decoder
// answer them: each structural fault refused, and the files whose faults
// lay inside a decoder's arithmetic passed on to it.
TEST(PictureChecks, RefuseTheHostileFilesThatAreTheirs) {
    struct Case {
        const char* file;
        PictureFault (*check)(const std::uint8_t*, std::size_t);
        PictureFault fault;
    };
    // check_jpeg takes a third argument for the frame, so it needs this wrapper to match the
    // function pointer in Case that check_png and check_gif fit as they are.
    const auto jpeg = [](const std::uint8_t* b, std::size_t n) { return check_jpeg(b, n); };
    // An expected kNone is a statement about the checks alone: the structure of the file gives
    // them no ground to refuse it, as with an index that shows only once the codes have been
    // decoded.
    const Case cases[] = {
        {"jpeg-100-empty-scans-16384", jpeg, PictureFault::kDamaged},
        {"jpeg-100-empty-scans-16384x8192", jpeg, PictureFault::kDamaged},
        {"jpeg-no-image-data-16384", jpeg, PictureFault::kDamaged},
        {"jpeg-127-tiny-scans", jpeg, PictureFault::kDamaged},
        {"jpeg-100-tiny-scans", jpeg, PictureFault::kNone}, // as many as allowed
        {"jpeg-12-bit", jpeg, PictureFault::k12BitJpeg},
        {"jpeg-lossless", jpeg, PictureFault::kLosslessJpeg},
        {"jpeg-huffman-table-over-256-codes", jpeg, PictureFault::kDamaged},
        {"jpeg-fill-bytes-then-table-of-300-codes", jpeg, PictureFault::kDamaged},
        {"jpeg-fill-bytes-before-start-then-table-of-300-codes", jpeg, PictureFault::kNotAPicture},
        {"jpeg-dc-predictor-overflow", jpeg, PictureFault::kNone},
        {"png-palette-shorter-than-indices", check_png, PictureFault::kDamaged},
        {"png-empty-first-data-chunk", check_png, PictureFault::kNone},
        {"gif-index-past-colour-map", check_gif, PictureFault::kNone},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = std::string(ZORVANEL_FUZZ_REGRESSIONS) + "/prepare/" + c.file;
        std::FILE* f = std::fopen(path.c_str(), "rb");
        // A missing file fails the test instead of being skipped, so the table and the stored
        // files cannot drift apart unnoticed.
        ASSERT_NE(f, nullptr) << path;
        std::vector<std::uint8_t> bytes;
        // `b` is an int so that EOF stays apart from a byte of FF, which image files are full of.
        for (int b; (b = std::fgetc(f)) != EOF;) {
            bytes.push_back(static_cast<std::uint8_t>(b));
        }
        std::fclose(f);
        EXPECT_EQ(c.check(bytes.data(), bytes.size()), c.fault);
    }
}

TEST(CheckPictureSize, HoldsEachFormatsSideThenThePixels) {
    const struct {
        PictureFormat format;
        // Stated as numbers and not through the library's own constants, so that a changed limit
        // shows up here.
        std::uint64_t side; // the longest taken
    } cases[] = {
        {PictureFormat::kJpeg, 65500},    {PictureFormat::kPng, 65535},
        {PictureFormat::kGif, 65535},     {PictureFormat::kTiff, 65535},
        {PictureFormat::kWebp, 16383},    {PictureFormat::kBmp, 16384},
        {PictureFormat::kPnm, 16384},     {PictureFormat::kHeic, 16384},
        {PictureFormat::kUnknown, 16384},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.side);
        // As far across as the pixel cap lets the longest side go.
        const std::uint64_t across = std::min(c.side, kMaxPicturePixels / c.side);
        EXPECT_EQ(check_picture_size(c.format, c.side, across), PictureFault::kNone);
        EXPECT_EQ(check_picture_size(c.format, across, c.side), PictureFault::kNone);
        EXPECT_EQ(check_picture_size(c.format, c.side + 1, 1), PictureFault::kTooLarge);
        EXPECT_EQ(check_picture_size(c.format, 1, c.side + 1), PictureFault::kTooLarge);
        // Where the longest side goes both ways, one more across would break the side limit first
        // and answer kTooLarge, so the pixel cap can be tried just for the formats with longer
        // sides.
        if (across < c.side) {
            EXPECT_EQ(check_picture_size(c.format, c.side, across + 1),
                      PictureFault::kTooManyPixels);
        }
        EXPECT_LE(c.side, std::uint64_t{kMaxLongSide}); // the reduction's column tables hold it
    }
    // The product of these two is 2^126, which is 0 in 64 bits and would pass the pixel cap. The
    // sides therefore have to be checked before they are multiplied.
    EXPECT_EQ(
        check_picture_size(PictureFormat::kPng, std::uint64_t{1} << 63, std::uint64_t{1} << 63),
        PictureFault::kTooLarge);
}

} // namespace
} // namespace zorvanel
