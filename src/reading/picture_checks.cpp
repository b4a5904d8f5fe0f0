// What a JPEG, PNG or GIF file must keep to before a decoder with no limits
// of its own sees it: its structure walked by the lengths it gives, its
// sizes against the limits, and a PNG's image data inflated (and thrown
// away) to see that it is what its header says. Numbers in JPEG and PNG
// files are stored most significant byte first, in GIF files least.
#include <cstring>
#include <zlib.h>

#include "bytes/big_endian.hpp"
#include "bytes/little_endian.hpp"
#include "reading/picture_readers.hpp"

namespace zorvanel {

namespace {

std::uint64_t ceil_div(std::uint64_t a, std::uint64_t b) {
    return (a + b - 1) / b;
}

// ---- JPEG ----

constexpr std::uint8_t kQuantisationTables = 0xDB;
constexpr std::uint8_t kAdobe = 0xEE; // APP14
constexpr std::uint8_t kAdobeName[] = {'A', 'd', 'o', 'b', 'e'};
constexpr std::size_t kAdobeTransformAt = 11;
constexpr int kSamplePrecision = 8;
constexpr int kTwelveBitPrecision = 12;
constexpr int kMostComponents = 4;
constexpr int kMostSampling = 4;
constexpr int kBlockSide = 8;
constexpr std::uint64_t kCoefficientsPerBlock = kBlockSide * kBlockSide;
constexpr std::uint64_t kCoefficientBytes = 2; // as a decoder holds them
// The work of one scan's pass over a block, in the units of picture_bound.hpp:
// what inflating 16 bytes of a PNG takes (docs/limits.md).
constexpr std::uint64_t kWorkPerBlock = 16;
// The frame header: precision, height, width, the number of components,
// then 3 bytes for each (its id, its sampling across and down, its table).
constexpr std::size_t kFrameComponentsAt = 5;
constexpr std::size_t kFrameFixedSize = 6;
constexpr std::size_t kFrameComponentSize = 3;
constexpr std::size_t kScanFixedSize = 4; // components, then spectral start and end, approximation
constexpr std::size_t kScanComponentSize = 2;

// The frame markers' low four bits: 0 baseline, 1 extended, 2 progressive,
// 3 lossless; 5 to 7 the same three as differential frames of a
// hierarchical picture; 8 and up the same with arithmetic coding.
constexpr int kProgressiveKind = 2;
constexpr int kLosslessKind = 3;
constexpr int kFirstDifferentialKind = 5;
constexpr int kDifferentialLosslessKind = 7;
constexpr int kArithmeticKinds = 8;

struct Component {
    int id;
    int h;
    int v;
};

struct Frame {
    JpegFrame facts;
    bool seen = false;
    int components = 0;
    Component component[kMostComponents];
    int most_h = 1;
    int most_v = 1;
};

PictureFault read_frame(std::uint8_t marker, const std::uint8_t* s, std::size_t length, Frame& f) {
    const int kind = marker & 0x0F;
    const int mode = kind % kArithmeticKinds;
    if (f.seen) {
        return PictureFault::kDamaged;
    }
    if (mode == kLosslessKind || mode == kDifferentialLosslessKind) {
        return PictureFault::kLosslessJpeg;
    }
    if (mode >= kFirstDifferentialKind) {
        return PictureFault::kDamaged; // a hierarchical picture, which is not read
    }
    if (length < kFrameFixedSize) {
        return PictureFault::kDamaged;
    }
    const int precision = s[0];
    if (precision == kTwelveBitPrecision) {
        return PictureFault::k12BitJpeg;
    }
    const int components = s[kFrameComponentsAt];
    if (precision != kSamplePrecision || components < 1 || components > kMostComponents ||
        length != kFrameFixedSize + kFrameComponentSize * components) {
        return PictureFault::kDamaged;
    }
    const std::uint32_t height = get_be16(s + kJpegFrameHeightAt);
    const std::uint32_t width = get_be16(s + kJpegFrameWidthAt);
    if (width == 0 || height == 0) {
        return PictureFault::kDamaged; // a height given later, by a DNL segment, is not read
    }
    if (const PictureFault fault = check_picture_size(PictureFormat::kJpeg, width, height);
        fault != PictureFault::kNone) {
        return fault;
    }
    for (int i = 0; i < components; ++i) {
        const std::uint8_t* c = s + kFrameFixedSize + kFrameComponentSize * i;
        Component& k = f.component[i];
        k = Component{c[0], c[1] >> 4, c[1] & 0x0F};
        if (k.h < 1 || k.h > kMostSampling || k.v < 1 || k.v > kMostSampling) {
            return PictureFault::kDamaged;
        }
        f.most_h = k.h > f.most_h ? k.h : f.most_h;
        f.most_v = k.v > f.most_v ? k.v : f.most_v;
    }
    // Each component's blocks as a decoder holds them: its samples in
    // whole blocks, rounded up to whole MCUs.
    for (int i = 0; i < components; ++i) {
        const Component& k = f.component[i];
        const std::uint64_t across =
            ceil_div(ceil_div(std::uint64_t{width} * k.h, f.most_h), kBlockSide);
        const std::uint64_t down =
            ceil_div(ceil_div(std::uint64_t{height} * k.v, f.most_v), kBlockSide);
        f.facts.blocks[i] = (ceil_div(across, k.h) * k.h) * (ceil_div(down, k.v) * k.v);
    }
    f.seen = true;
    f.components = components;
    f.facts.width = static_cast<int>(width);
    f.facts.height = static_cast<int>(height);
    f.facts.components = components;
    f.facts.progressive = mode == kProgressiveKind;
    f.facts.arithmetic = kind >= kArithmeticKinds;
    return PictureFault::kNone;
}

// A segment of Huffman tables: each a class (0 DC, 1 AC) and a number (0
// to 3) in one byte, 16 counts of codes by their length, then the codes'
// values, no more than 256 of them; the tables fill the segment exactly.
constexpr int kCodeLengths = 16;
constexpr int kMostCodes = 256;
constexpr int kMostTableNumber = 3;

bool huffman_tables_fit(const std::uint8_t* s, std::size_t length) {
    std::size_t at = 0;
    while (at < length) {
        if (length - at < 1 + kCodeLengths || (s[at] >> 4) > 1 ||
            (s[at] & 0x0F) > kMostTableNumber) {
            return false;
        }
        std::size_t codes = 0;
        for (int i = 1; i <= kCodeLengths; ++i) {
            codes += s[at + i];
        }
        if (codes > kMostCodes || length - at - 1 - kCodeLengths < codes) {
            return false;
        }
        at += 1 + kCodeLengths + codes;
    }
    return true;
}

// A segment of quantisation tables: each a precision (0 for 8-bit values,
// 1 for 16-bit) and a number in one byte, then 64 values.
constexpr std::size_t kQuantisationValues = 64;

bool quantisation_tables_fit(const std::uint8_t* s, std::size_t length) {
    std::size_t at = 0;
    while (at < length) {
        const int precision = s[at] >> 4;
        if (precision > 1 || (s[at] & 0x0F) > kMostTableNumber ||
            length - at < 1 + kQuantisationValues * (precision + 1)) {
            return false;
        }
        at += 1 + kQuantisationValues * (precision + 1);
    }
    return true;
}

// The blocks a scan covers: a component's own blocks when it is alone in
// the scan, otherwise every block of its components in whole MCUs.
std::uint64_t scan_blocks(const Frame& f, const Component* const* in_scan, int count) {
    const std::uint64_t width = static_cast<std::uint64_t>(f.facts.width);
    const std::uint64_t height = static_cast<std::uint64_t>(f.facts.height);
    if (count == 1) {
        const Component& c = *in_scan[0];
        const std::uint64_t samples_across = ceil_div(width * c.h, f.most_h);
        const std::uint64_t samples_down = ceil_div(height * c.v, f.most_v);
        return ceil_div(samples_across, kBlockSide) * ceil_div(samples_down, kBlockSide);
    }
    const std::uint64_t mcus =
        ceil_div(width, kBlockSide * f.most_h) * ceil_div(height, kBlockSide * f.most_v);
    std::uint64_t per_mcu = 0;
    for (int i = 0; i < count; ++i) {
        per_mcu += static_cast<std::uint64_t>(in_scan[i]->h * in_scan[i]->v);
    }
    return mcus * per_mcu;
}

// What a scan asks of the decoder: the blocks it passes over, and of them
// the blocks whose coefficients it begins (0 when it only adds to
// coefficients already begun).
struct ScanBlocks {
    std::uint64_t covered = 0;
    std::uint64_t begun = 0;
};

// The scan header.
PictureFault read_scan(const std::uint8_t* s, std::size_t length, Frame& f, ScanBlocks& blocks) {
    if (!f.seen || length < 1) {
        return PictureFault::kDamaged;
    }
    const int count = s[0];
    if (count < 1 || count > kMostComponents ||
        length != kScanFixedSize + kScanComponentSize * count) {
        return PictureFault::kDamaged;
    }
    const Component* in_scan[kMostComponents];
    for (int i = 0; i < count; ++i) {
        const int id = s[1 + kScanComponentSize * i];
        in_scan[i] = nullptr;
        for (int k = 0; k < f.components; ++k) {
            if (f.component[k].id == id) {
                in_scan[i] = &f.component[k];
            }
        }
        if (in_scan[i] == nullptr) {
            return PictureFault::kDamaged;
        }
    }
    if (++f.facts.scans > kMaxJpegScans) {
        return PictureFault::kDamaged;
    }
    // A first scan of fewer components than the frame's, like a
    // progressive frame, has the decoder hold every coefficient.
    if (f.facts.scans == 1) {
        f.facts.whole_coefficients = f.facts.progressive || count < f.components;
    }
    const std::uint8_t spectral_start = s[1 + kScanComponentSize * count];
    blocks.covered = scan_blocks(f, in_scan, count);
    // Arithmetic coding may spend less than a bit on a block.
    blocks.begun = spectral_start == 0 && !f.facts.arithmetic ? blocks.covered : 0;
    return PictureFault::kNone;
}

// From the byte after a scan's header to the marker that ends its data:
// every 0xFF in the data is followed by 0 (a stuffed byte) or a restart.
std::size_t entropy_coded_end(const std::uint8_t* bytes, std::size_t size, std::size_t at) {
    while (at < size) {
        if (bytes[at] != kJpegMarker) {
            ++at;
            continue;
        }
        if (at + 1 >= size) {
            return size;
        }
        const std::uint8_t next = bytes[at + 1];
        if (next != 0 && (next < kJpegFirstRestart || next > kJpegLastRestart)) {
            return at;
        }
        at += 2;
    }
    return size;
}

// A scan: its header (`s`), then its entropy-coded data from `at`, which
// moves to the marker that ends them; the scan's work is added to the
// frame's.
PictureFault walk_scan(const std::uint8_t* bytes, std::size_t size, const JpegSegment& s,
                       std::size_t& at, Frame& f) {
    ScanBlocks blocks;
    if (const PictureFault fault = read_scan(s.payload, s.length, f, blocks);
        fault != PictureFault::kNone) {
        return fault;
    }
    // Every scan has entropy-coded data: an arithmetic decoder
    // would decode a scan of none as a flat picture, saying nothing.
    const std::size_t end = entropy_coded_end(bytes, size, at);
    const std::uint64_t data = end - at;
    if (data == 0 || data * 8 < blocks.begun) {
        return PictureFault::kDamaged;
    }
    f.facts.work += blocks.covered * kWorkPerBlock;
    if (f.facts.work > kMaxWork) {
        return PictureFault::kTooSlow; // no need to walk it to its end
    }
    at = end;
    return PictureFault::kNone;
}

// A segment that is neither a frame nor a scan: tables must fill it
// exactly, and Adobe's gives the colour transform; the rest pass.
PictureFault read_other_segment(const JpegSegment& s, Frame& f) {
    if ((s.marker == kJpegHuffmanTables && !huffman_tables_fit(s.payload, s.length)) ||
        (s.marker == kQuantisationTables && !quantisation_tables_fit(s.payload, s.length))) {
        return PictureFault::kDamaged;
    }
    if (s.marker == kAdobe && s.length > kAdobeTransformAt &&
        std::memcmp(s.payload, kAdobeName, sizeof kAdobeName) == 0) {
        f.facts.adobe_transform = s.payload[kAdobeTransformAt];
    }
    return PictureFault::kNone;
}

} // namespace

PictureFault check_jpeg(const std::uint8_t* bytes, std::size_t size, JpegFrame* facts) {
    if (size < 2 || bytes[0] != kJpegMarker || bytes[1] != kJpegStartOfImage) {
        return PictureFault::kNotAPicture;
    }
    Frame f;
    std::size_t at = 2;
    for (;;) {
        JpegSegment s;
        if (!next_jpeg_segment(bytes, size, at, s)) {
            return PictureFault::kDamaged;
        }
        const std::uint8_t marker = s.marker;
        if (marker == kJpegEndOfImage) {
            break;
        }
        if (marker == 0 || marker == kJpegStartOfImage) {
            return PictureFault::kDamaged;
        }
        if (is_jpeg_marker_alone(marker)) {
            continue; // a restart, or TEM
        }
        PictureFault fault = PictureFault::kNone;
        if (is_jpeg_frame_marker(marker)) {
            fault = read_frame(marker, s.payload, s.length, f);
        } else if (marker == kJpegStartOfScan) {
            fault = walk_scan(bytes, size, s, at, f);
        } else {
            fault = read_other_segment(s, f);
        }
        if (fault != PictureFault::kNone) {
            return fault;
        }
    }
    if (!f.seen || f.facts.scans == 0) {
        return PictureFault::kDamaged;
    }
    if (facts != nullptr) {
        *facts = f.facts;
    }
    return check_picture_cost(jpeg_cost(f.facts, size));
}

std::uint64_t jpeg_coefficient_bytes(const JpegFrame& frame) {
    std::uint64_t bytes = 0;
    for (int c = 0; c < frame.components; ++c) {
        bytes += std::uint64_t{frame.blocks[c]} * kCoefficientsPerBlock * kCoefficientBytes;
    }
    return bytes;
}

PictureCost jpeg_cost(const JpegFrame& frame, std::uint64_t file_size) {
    // Beside the file, held whole: a few rows of every component's blocks
    // at the most sampling, and the coefficients where they are held whole.
    const std::uint64_t rows = std::uint64_t{static_cast<std::uint32_t>(frame.width)} *
                               kMostComponents * kBlockSide * kMostSampling * 2;
    PictureCost cost;
    cost.memory = file_size + rows + (frame.whole_coefficients ? jpeg_coefficient_bytes(frame) : 0);
    cost.work = frame.work;
    return cost;
}

namespace {

// ---- PNG ----

constexpr std::size_t kChunkOverhead = kPngChunkHeaderSize + kPngCrcSize;
constexpr std::size_t kChunkTypeAt = 4;
constexpr std::size_t kChunkDataAt = kPngChunkHeaderSize;
constexpr std::uint32_t kMostChunkLength = 0x7FFFFFFF;
// The header chunk: width, height, bit depth, colour type, compression,
// filter method, interlace method.
constexpr std::size_t kHeaderLength = 13;
constexpr std::size_t kHeightAt = 4;
constexpr std::size_t kDepthAt = 8;
constexpr std::size_t kColourTypeAt = 9;
constexpr std::size_t kCompressionAt = 10;
constexpr std::size_t kFilterMethodAt = 11;
constexpr std::size_t kInterlaceAt = 12;
constexpr int kAdam7Method = 1; // the header's interlace method
constexpr std::size_t kPaletteEntry = 3;
constexpr std::size_t kMostPaletteEntries = 256;
constexpr int kFilterTypes = 5;

enum ColourType : int {
    kGreyType = 0,
    kTrueColourType = 2,
    kPaletteType = 3,
    kGreyAlphaType = 4,
    kTrueColourAlphaType = 6,
};

bool chunk_is(const std::uint8_t* type, const char (&name)[5]) {
    return std::memcmp(type, name, 4) == 0;
}

int channels_of(int colour_type) {
    switch (colour_type) {
    case kTrueColourType:
        return 3;
    case kGreyAlphaType:
        return 2;
    case kTrueColourAlphaType:
        return 4;
    default:
        return 1;
    }
}

bool valid_depth(int colour_type, int depth) {
    switch (colour_type) {
    case kGreyType:
        return depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16;
    case kPaletteType:
        return depth == 1 || depth == 2 || depth == 4 || depth == 8;
    case kTrueColourType:
    case kGreyAlphaType:
    case kTrueColourAlphaType:
        return depth == 8 || depth == 16;
    default:
        return false;
    }
}

// The rows of the image data as they are inflated: each row's filter type
// checked and, in a palette picture, the row unfiltered and its indices
// checked against the palette. Only two rows are kept.
struct PngScan {
    std::uint32_t width;
    std::uint32_t height;
    int depth;
    bool interlaced;
    bool palette_picture;
    std::size_t palette_entries;
    int pass;
    std::uint32_t pass_width;
    std::uint32_t pass_rows_left;
    std::size_t row_bytes;                  // without the filter type
    std::size_t filled;                     // of the row being read, filter type included
    std::uint8_t rows[2][1 + kMaxLongSide]; // a palette picture's rows (8 bits at most)
    int current;
};

std::uint64_t row_bytes_for(std::uint32_t width, int bits) {
    return (std::uint64_t{width} * static_cast<std::uint32_t>(bits) + 7) / 8;
}

const InterlacePass& pass_of(bool interlaced, int pass) {
    return interlaced ? kAdam7[pass] : kWholePass;
}

// Moves to the next pass that has pixels; false after the last one.
bool next_pass(PngScan& r) {
    const int passes = r.interlaced ? kAdam7Passes : 1;
    while (++r.pass < passes) {
        const InterlacePass& p = pass_of(r.interlaced, r.pass);
        const std::uint32_t w = pass_side(r.width, p.x, p.step_x);
        const std::uint32_t h = pass_side(r.height, p.y, p.step_y);
        if (w != 0 && h != 0) {
            r.pass_width = w;
            r.pass_rows_left = h;
            r.row_bytes = static_cast<std::size_t>(row_bytes_for(w, r.depth));
            r.filled = 0;
            if (r.palette_picture) { // the row above the first is zeros
                std::memset(r.rows[1 - r.current], 0, 1 + r.row_bytes);
            }
            return true;
        }
    }
    return false;
}

int paeth(int a, int b, int c) {
    const int p = a + b - c;
    const int pa = p > a ? p - a : a - p;
    const int pb = p > b ? p - b : b - p;
    const int pc = p > c ? p - c : c - p;
    return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

// Unfilters a palette row (a byte a pixel at most, so each byte's left
// neighbour is the byte before it) and checks its indices.
bool palette_row_fits(PngScan& r) {
    std::uint8_t* row = r.rows[r.current] + 1;
    const std::uint8_t* above = r.rows[1 - r.current] + 1;
    const int filter = r.rows[r.current][0];
    for (std::size_t i = 0; i < r.row_bytes; ++i) {
        const int left = i > 0 ? row[i - 1] : 0;
        const int up = above[i];
        const int corner = i > 0 ? above[i - 1] : 0;
        const int add = filter == 1   ? left
                        : filter == 2 ? up
                        : filter == 3 ? (left + up) / 2
                        : filter == 4 ? paeth(left, up, corner)
                                      : 0;
        row[i] = static_cast<std::uint8_t>(row[i] + add);
    }
    const int per_byte = 8 / r.depth;
    const unsigned low = (1u << r.depth) - 1;
    for (std::uint32_t x = 0; x < r.pass_width; ++x) {
        const int shift = 8 - r.depth * (static_cast<int>(x % per_byte) + 1);
        if (((row[x / per_byte] >> shift) & low) >= r.palette_entries) {
            return false;
        }
    }
    return true;
}

// Takes `n` more inflated bytes. False for a filter type past the last,
// an index past the palette, or bytes past the last row.
bool take_rows(PngScan& r, const std::uint8_t* bytes, std::size_t n) {
    while (n > 0) {
        if (r.pass_rows_left == 0 && !next_pass(r)) {
            return false;
        }
        std::uint8_t* row = r.rows[r.current];
        if (r.filled == 0) {
            if (bytes[0] >= kFilterTypes) {
                return false;
            }
            row[0] = bytes[0];
            r.filled = 1;
            ++bytes;
            --n;
            continue;
        }
        const std::size_t wanted = 1 + r.row_bytes - r.filled;
        const std::size_t take = n < wanted ? n : wanted;
        if (r.palette_picture) {
            std::memcpy(row + r.filled, bytes, take);
        }
        r.filled += take;
        bytes += take;
        n -= take;
        if (r.filled == 1 + r.row_bytes) {
            if (r.palette_picture && !palette_row_fits(r)) {
                return false;
            }
            r.current = 1 - r.current;
            r.filled = 0;
            --r.pass_rows_left;
        }
    }
    return true;
}

// The inflation of the image data, into a fixed buffer whose contents go
// to take_rows and no further.
struct Inflation {
    z_stream stream;
    bool started = false;
    bool ended = false;
    std::uint64_t expected = 0;
    std::uint64_t produced = 0;
    std::uint8_t out[1 << 15];
};

PictureFault inflate_more(Inflation& z, PngScan& rows, const std::uint8_t* data, std::size_t size) {
    if (z.ended) {
        return PictureFault::kNone; // bytes after the end of the stream are not read
    }
    z.stream.next_in = const_cast<Bytef*>(data);
    z.stream.avail_in = static_cast<uInt>(size);
    for (;;) {
        // Never more than one byte past what the header implies.
        const std::uint64_t room = z.expected + 1 - z.produced;
        const uInt space = room < sizeof z.out ? static_cast<uInt>(room) : sizeof z.out;
        const uInt in_before = z.stream.avail_in;
        z.stream.next_out = z.out;
        z.stream.avail_out = space;
        const int result = inflate(&z.stream, Z_NO_FLUSH);
        const uInt got = space - z.stream.avail_out;
        z.produced += got;
        if (z.produced > z.expected || !take_rows(rows, z.out, got)) {
            return PictureFault::kDamaged;
        }
        if (result == Z_STREAM_END) {
            z.ended = true;
            return PictureFault::kNone;
        }
        if (result == Z_MEM_ERROR) {
            return PictureFault::kNoMemory;
        }
        if (result != Z_OK && result != Z_BUF_ERROR) {
            return PictureFault::kDamaged;
        }
        if (got == 0 && z.stream.avail_in == in_before) {
            return PictureFault::kNone; // it wants more data
        }
    }
}

struct Png {
    std::size_t file_size = 0;
    bool header = false;
    int colour_type = 0;
    std::size_t palette_entries = 0;
    bool transparency = false;
    int image_data = 0; // 0 none yet, 1 in the chunks of image data, 2 after them
};

PictureFault read_png_header(const std::uint8_t* d, std::size_t length, Png& png, PngScan& rows,
                             Inflation& z) {
    if (png.header || length != kHeaderLength) {
        return PictureFault::kDamaged;
    }
    const std::uint32_t width = get_be32(d);
    const std::uint32_t height = get_be32(d + kHeightAt);
    const int depth = d[kDepthAt];
    png.colour_type = d[kColourTypeAt];
    if (width == 0 || height == 0 || width > kMostChunkLength || height > kMostChunkLength ||
        !valid_depth(png.colour_type, depth) || d[kCompressionAt] != 0 || d[kFilterMethodAt] != 0 ||
        d[kInterlaceAt] > kAdam7Method) {
        return PictureFault::kDamaged;
    }
    if (const PictureFault fault = check_picture_size(PictureFormat::kPng, width, height);
        fault != PictureFault::kNone) {
        return fault;
    }
    png.header = true;
    rows.width = width;
    rows.height = height;
    rows.depth = depth * channels_of(png.colour_type); // bits a pixel
    rows.interlaced = d[kInterlaceAt] == kAdam7Method;
    rows.palette_picture = png.colour_type == kPaletteType;
    rows.pass = -1;
    rows.pass_rows_left = 0;
    rows.current = 0;
    z.expected = png_image_bytes(width, height, rows.depth, rows.interlaced);
    return check_picture_cost(png_cost(width, height, depth, png.colour_type, rows.interlaced));
}

PictureFault read_png_chunk(const std::uint8_t* type, const std::uint8_t* d, std::size_t length,
                            Png& png, PngScan& rows, Inflation& z) {
    if (chunk_is(type, "IHDR")) {
        return read_png_header(d, length, png, rows, z);
    }
    if (!png.header) {
        return PictureFault::kDamaged;
    }
    if (png.image_data == 1 && !chunk_is(type, "IDAT")) {
        png.image_data = 2;
    }
    if (chunk_is(type, "PLTE")) {
        const std::size_t entries = length / kPaletteEntry;
        if (png.palette_entries != 0 || png.image_data != 0 || png.transparency ||
            length % kPaletteEntry != 0 || entries == 0 || entries > kMostPaletteEntries ||
            png.colour_type == kGreyType || png.colour_type == kGreyAlphaType ||
            (png.colour_type == kPaletteType && entries > (std::size_t{1} << rows.depth))) {
            return PictureFault::kDamaged;
        }
        png.palette_entries = entries;
        rows.palette_entries = entries;
        return PictureFault::kNone;
    }
    if (chunk_is(type, "tRNS")) {
        const bool fits = (png.colour_type == kGreyType && length == 2) ||
                          (png.colour_type == kTrueColourType && length == 6) ||
                          (png.colour_type == kPaletteType && png.palette_entries != 0 &&
                           length <= png.palette_entries);
        if (!fits || png.transparency || png.image_data != 0) {
            return PictureFault::kDamaged;
        }
        png.transparency = true;
        return PictureFault::kNone;
    }
    if (chunk_is(type, "IDAT")) {
        if (png.image_data == 2 || (png.colour_type == kPaletteType && png.palette_entries == 0)) {
            return PictureFault::kDamaged;
        }
        if (!z.started) {
            std::memset(&z.stream, 0, sizeof z.stream);
            if (inflateInit(&z.stream) != Z_OK) {
                return PictureFault::kNoMemory;
            }
            z.started = true;
        }
        png.image_data = 1;
        return inflate_more(z, rows, d, length);
    }
    // Any other critical chunk is one that a decoder must understand.
    return (type[0] & kPngAncillaryBit) != 0 ? PictureFault::kNone : PictureFault::kDamaged;
}

bool is_letter(std::uint8_t c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

PictureFault walk_png(const std::uint8_t* bytes, std::size_t size, Png& png, PngScan& rows,
                      Inflation& z) {
    std::size_t at = sizeof kPngSignature;
    for (;;) {
        if (size - at < kChunkOverhead) {
            return PictureFault::kDamaged;
        }
        const std::uint32_t length = get_be32(bytes + at);
        const std::uint8_t* type = bytes + at + kChunkTypeAt;
        const std::uint8_t* data = bytes + at + kChunkDataAt;
        if (length > kMostChunkLength || size - at - kChunkOverhead < length ||
            !is_letter(type[0]) || !is_letter(type[1]) || !is_letter(type[2]) ||
            !is_letter(type[3])) {
            return PictureFault::kDamaged;
        }
        const uLong crc = crc32(crc32(0, nullptr, 0), type, 4 + length);
        if (crc != get_be32(data + length)) {
            return PictureFault::kDamaged;
        }
        at += kChunkOverhead + length;
        if (chunk_is(type, "IEND")) {
            if (length != 0 || png.image_data == 0) {
                return PictureFault::kDamaged;
            }
            // What the stream still holds, then its end, at the size expected.
            if (const PictureFault fault = inflate_more(z, rows, nullptr, 0);
                fault != PictureFault::kNone) {
                return fault;
            }
            return z.ended && z.produced == z.expected ? PictureFault::kNone
                                                       : PictureFault::kDamaged;
        }
        if (const PictureFault fault = read_png_chunk(type, data, length, png, rows, z);
            fault != PictureFault::kNone) {
            return fault;
        }
    }
}

} // namespace

std::uint32_t pass_side(std::uint32_t side, int start, int step) {
    return side > static_cast<std::uint32_t>(start) ? (side - start + step - 1) / step : 0;
}

std::uint64_t png_image_bytes(std::uint32_t width, std::uint32_t height, int bits_per_pixel,
                              bool interlaced) {
    std::uint64_t bytes = 0;
    for (int pass = 0; pass < (interlaced ? kAdam7Passes : 1); ++pass) {
        const InterlacePass& p = pass_of(interlaced, pass);
        const std::uint32_t w = pass_side(width, p.x, p.step_x);
        const std::uint32_t h = pass_side(height, p.y, p.step_y);
        if (w != 0 && h != 0) {
            bytes += std::uint64_t{h} * (1 + row_bytes_for(w, bits_per_pixel));
        }
    }
    return bytes;
}

PictureCost png_cost(std::uint32_t width, std::uint32_t height, int depth, int colour_type,
                     bool interlaced) {
    constexpr std::uint64_t kRowsHeld = 4;       // the row, the one above, and the converted
    constexpr std::uint64_t kMostPixelBytes = 8; // 16-bit RGBA
    // Each pixel's conversion and reduction, beside its inflated bytes,
    // takes what inflating two bytes more does.
    constexpr std::uint64_t kWorkPerPixel = 2;
    PictureCost cost;
    cost.memory = kRowsHeld * (1 + std::uint64_t{width} * kMostPixelBytes);
    cost.work = png_image_bytes(width, height, depth * channels_of(colour_type), interlaced) +
                kWorkPerPixel * width * height;
    return cost;
}

PictureFault check_png(const std::uint8_t* bytes, std::size_t size) {
    if (size < sizeof kPngSignature ||
        std::memcmp(bytes, kPngSignature, sizeof kPngSignature) != 0) {
        return PictureFault::kNotAPicture;
    }
    Png png;
    png.file_size = size;
    PngScan rows{};
    Inflation z;
    const PictureFault fault = walk_png(bytes, size, png, rows, z);
    if (z.started) {
        inflateEnd(&z.stream);
    }
    return fault;
}

namespace {

// ---- GIF ----

// The image descriptor after its 0x2C: left, top, width, height, flags.
constexpr std::size_t kImageWidthAt = 4;
constexpr std::size_t kImageHeightAt = 6;
constexpr std::size_t kImageFlagsAt = 8;
constexpr std::size_t kImageDescriptorSize = 9;
constexpr std::uint8_t kExtension = 0x21;
constexpr std::uint8_t kImage = 0x2C;
constexpr int kMostCodeSize = 8;

// Skips sub-blocks up to their terminator; false when the file ends first.
bool skip_sub_blocks(const std::uint8_t* bytes, std::size_t size, std::size_t& at) {
    for (;;) {
        if (at >= size) {
            return false;
        }
        const std::size_t n = bytes[at++];
        if (n == 0) {
            return true;
        }
        if (size - at < n) {
            return false;
        }
        at += n;
    }
}

} // namespace

PictureFault check_gif(const std::uint8_t* bytes, std::size_t size) {
    if (size < sizeof kGif89 || (std::memcmp(bytes, kGif87, sizeof kGif87) != 0 &&
                                 std::memcmp(bytes, kGif89, sizeof kGif89) != 0)) {
        return PictureFault::kNotAPicture;
    }
    if (size < kGifScreenSize) {
        return PictureFault::kDamaged;
    }
    if (const PictureFault fault = check_picture_size(
            PictureFormat::kGif, get16(bytes + kGifWidthAt), get16(bytes + kGifHeightAt));
        fault != PictureFault::kNone) {
        return fault;
    }
    std::size_t at = kGifScreenSize;
    const std::size_t global = gif_colour_table_bytes(bytes[kGifFlagsAt]);
    if (size - at < global) {
        return PictureFault::kDamaged;
    }
    at += global;
    for (;;) {
        if (at >= size) {
            return PictureFault::kDamaged;
        }
        const std::uint8_t block = bytes[at++];
        if (block == kExtension) {
            if (at >= size) {
                return PictureFault::kDamaged;
            }
            ++at; // the label
            if (!skip_sub_blocks(bytes, size, at)) {
                return PictureFault::kDamaged;
            }
            continue;
        }
        if (block != kImage || size - at < kImageDescriptorSize) {
            return PictureFault::kDamaged; // the trailer, or anything else, before any image
        }
        const std::uint32_t width = get16(bytes + at + kImageWidthAt);
        const std::uint32_t height = get16(bytes + at + kImageHeightAt);
        const std::size_t local = gif_colour_table_bytes(bytes[at + kImageFlagsAt]);
        at += kImageDescriptorSize;
        if (width == 0 || height == 0) {
            return PictureFault::kDamaged;
        }
        if (const PictureFault fault = check_picture_size(PictureFormat::kGif, width, height);
            fault != PictureFault::kNone) {
            return fault;
        }
        if (size - at < local + 1) {
            return PictureFault::kDamaged;
        }
        at += local;
        const int code_size = bytes[at++];
        if (code_size < 1 || code_size > kMostCodeSize || !skip_sub_blocks(bytes, size, at)) {
            return PictureFault::kDamaged;
        }
        return PictureFault::kNone;
    }
}

std::uint64_t count_gif_images(const std::uint8_t* bytes, std::size_t size) {
    if (size < kGifScreenSize) {
        return 0;
    }
    std::size_t at = kGifScreenSize;
    const std::size_t global = gif_colour_table_bytes(bytes[kGifFlagsAt]);
    if (size - at < global) {
        return 0;
    }
    at += global;
    std::uint64_t images = 0;
    while (at < size) {
        const std::uint8_t block = bytes[at++];
        if (block == kExtension) {
            if (at >= size) {
                break;
            }
            ++at; // the label
        } else if (block == kImage && size - at >= kImageDescriptorSize) {
            const std::size_t local = gif_colour_table_bytes(bytes[at + kImageFlagsAt]);
            at += kImageDescriptorSize;
            if (size - at < local + 1) {
                break;
            }
            at += local + 1; // the table and the code size
            ++images;
        } else {
            break; // the trailer, or anything else
        }
        if (!skip_sub_blocks(bytes, size, at)) {
            break;
        }
    }
    return images;
}

} // namespace zorvanel
