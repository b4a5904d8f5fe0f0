// TIFF through libtiff, from the file held in memory: the first page, in
// strips or tiles, of any depth and kind that libtiff turns into RGBA
// (integers of 1 to 16 bits; grey, RGB, palette, CMYK, YCbCr; with or
// without alpha), read in bands as tall as a strip or a tile so that none
// is decoded twice, in the order the file stores it, with the file's
// orientation handed to the reduction; and grey or RGB of floating-point
// samples, which libtiff decodes and we turn into light ourselves.
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include <tiffio.h>

#include "platform/pictures_linux.hpp"

namespace zorvanel {
namespace {

// The most that libtiff may take in one allocation: a strip or a tile
// decoded, its compressed bytes, a directory's tables.
constexpr std::uint64_t kMaxTiffAllocation = std::uint64_t{128} << 20;
// The most a band of RGBA pixels may take. A band is a strip or a tile
// tall, but no taller than this allows (a picture stored in one huge
// strip is then read in a few bands, each decoding the strip again up to
// its own end).
constexpr std::uint64_t kMaxTiffBandBytes = std::uint64_t{64} << 20;
static_assert(kMaxTiffAllocation + kMaxTiffBandBytes <= kMaxDecoderMemory,
              "a strip or tile and a band within the decoder's memory");
// A tile wider than the widest picture is damaged.
constexpr std::uint32_t kMaxTiffTileSide = kMaxLongSide;
constexpr int kMaxOrientation = 8;

struct TiffFile {
    const std::uint8_t* bytes;
    std::size_t size;
    std::size_t at;
};

tmsize_t read_tiff_bytes(thandle_t handle, void* out, tmsize_t size) {
    TiffFile& file = *static_cast<TiffFile*>(handle);
    if (size < 0) {
        return -1;
    }
    const std::size_t left = file.at < file.size ? file.size - file.at : 0;
    const std::size_t n =
        static_cast<std::size_t>(size) < left ? static_cast<std::size_t>(size) : left;
    std::memcpy(out, file.bytes + file.at, n);
    file.at += n;
    return static_cast<tmsize_t>(n);
}

tmsize_t write_tiff_bytes(thandle_t, void*, tmsize_t) {
    return -1;
}

toff_t seek_tiff(thandle_t handle, toff_t offset, int whence) {
    TiffFile& file = *static_cast<TiffFile*>(handle);
    std::uint64_t base = 0;
    if (whence == SEEK_CUR) {
        base = file.at;
    } else if (whence == SEEK_END) {
        base = file.size;
    }
    const std::uint64_t to = base + offset;
    if (to < base || to > file.size) {
        return static_cast<toff_t>(-1);
    }
    file.at = static_cast<std::size_t>(to);
    return to;
}

int close_tiff(thandle_t) {
    return 0;
}

toff_t tiff_size(thandle_t handle) {
    return static_cast<TiffFile*>(handle)->size;
}

// The bytes are in memory already: libtiff reads them in place.
int map_tiff(thandle_t handle, void** base, toff_t* size) {
    const TiffFile& file = *static_cast<TiffFile*>(handle);
    *base = const_cast<std::uint8_t*>(file.bytes);
    *size = file.size;
    return 1;
}

void unmap_tiff(thandle_t, void*, toff_t) {}

// What libtiff has said of the file. Its messages are not printed: its
// failures become our one line. While opening it warns of what it passes
// over (a tag it does not know, a directory out of order), which leaves
// the picture whole; but a codec's warning while a strip or a tile is
// decoded is data missing or corrupt that it has filled in (libjpeg's
// "premature end of data"), so the picture is damaged.
struct TiffMessages {
    bool decoding = false;
    bool damaged = false;
};

// The warnings that libtiff gives while decoding whole data: a JPEG strip
// at the picture's foot coded taller than the rows left, a progressive
// JPEG strip (the beginnings of their formats).
constexpr const char* kWholeDataWarnings[] = {
    "JPEG strip size exceeds expected dimensions",
    "The JPEG strip/tile is encoded with progressive mode",
};

int on_tiff_message(TIFF*, void* user, const char*, const char* format, va_list) {
    TiffMessages& messages = *static_cast<TiffMessages*>(user);
    if (!messages.decoding) {
        return 1;
    }
    for (const char* whole : kWholeDataWarnings) {
        if (std::strncmp(format, whole, std::strlen(whole)) == 0) {
            return 1;
        }
    }
    messages.damaged = true;
    return 1;
}

// libtiff's own handlers, for a message given to no file's handlers.
void say_nothing(const char*, const char*, va_list) {}

struct TiffReading {
    TIFFOpenOptions* options = nullptr;
    TIFF* tiff = nullptr;
    TiffMessages messages;
    TIFFRGBAImage image{};
    bool image_begun = false;
    std::uint32_t* band = nullptr;
    std::uint8_t* row = nullptr;
    std::uint8_t* block = nullptr; // a strip or a tile of floating-point samples
};

// One row of libtiff's packed pixels as straight RGBA bytes: libtiff gives
// its alpha premultiplied, but for grey with an unassociated alpha, which
// it gives `straight` as stored.
void tiff_row(const std::uint32_t* packed, std::uint32_t width, bool straight, std::uint8_t* row) {
    for (std::uint32_t x = 0; x < width; ++x) {
        const std::uint32_t p = packed[x];
        const std::uint32_t a = TIFFGetA(p);
        std::uint32_t rgb[3] = {TIFFGetR(p), TIFFGetG(p), TIFFGetB(p)};
        if (!straight && a != 0 && a != 255) {
            for (std::uint32_t& c : rgb) {
                c = (c * 255 + a / 2) / a;
                c = c > 255 ? 255 : c;
            }
        }
        std::uint8_t* out = row + std::size_t{x} * kRgbaBytes;
        out[0] = static_cast<std::uint8_t>(rgb[0]);
        out[1] = static_cast<std::uint8_t>(rgb[1]);
        out[2] = static_cast<std::uint8_t>(rgb[2]);
        out[3] = static_cast<std::uint8_t>(a);
    }
}

// Opens the file through libtiff, held to its allocation limit and silent.
PictureFault open_tiff(TiffFile& file, TiffReading& reading) {
    reading.options = TIFFOpenOptionsAlloc();
    if (reading.options == nullptr) {
        return PictureFault::kNoMemory;
    }
    TIFFOpenOptionsSetMaxSingleMemAlloc(reading.options, static_cast<tmsize_t>(kMaxTiffAllocation));
    TIFFOpenOptionsSetErrorHandlerExtR(reading.options, on_tiff_message, &reading.messages);
    TIFFOpenOptionsSetWarningHandlerExtR(reading.options, on_tiff_message, &reading.messages);
    reading.tiff =
        TIFFClientOpenExt("picture", "r", &file, read_tiff_bytes, write_tiff_bytes, seek_tiff,
                          close_tiff, tiff_size, map_tiff, unmap_tiff, reading.options);
    return reading.tiff == nullptr ? PictureFault::kDamaged : PictureFault::kNone;
}

// The bands of rows a picture of `width` x `height` is read in: as tall as
// a tile, or as a strip (within kMaxTiffBandBytes), and as wide as the
// picture or, in a tiled one, every tile whole. libtiff 4.5 reads 16-bit
// grey tiles cut by the picture's right edge from the wrong place (it
// skips the rest of a tile's row as though its samples were bytes); read
// whole, no tile is cut.
struct TiffBands {
    std::uint32_t rows = 0;
    std::uint32_t width = 0;
    std::uint64_t row_bytes = 0;
    std::uint32_t block_rows = 0;   // the rows of a strip or a tile
    std::uint64_t block_bytes = 0;  // a strip or a tile, decoded
    std::uint64_t decoded_rows = 0; // rows decoded in all, a band at a time
};

PictureFault tiff_bands(TIFF* tiff, std::uint32_t width, std::uint32_t height, TiffBands& bands) {
    std::uint32_t band_rows = 0;
    std::uint64_t block_bytes = 0;
    std::uint32_t band_width = width;
    if (TIFFIsTiled(tiff)) {
        std::uint32_t tile_width = 0;
        TIFFGetField(tiff, TIFFTAG_TILEWIDTH, &tile_width);
        TIFFGetField(tiff, TIFFTAG_TILELENGTH, &band_rows);
        block_bytes = TIFFTileSize64(tiff);
        if (tile_width == 0 || tile_width > kMaxTiffTileSide) {
            return PictureFault::kDamaged;
        }
        band_width = (width + tile_width - 1) / tile_width * tile_width;
    } else {
        TIFFGetFieldDefaulted(tiff, TIFFTAG_ROWSPERSTRIP, &band_rows);
        block_bytes = TIFFStripSize64(tiff);
    }
    if (band_rows == 0 || block_bytes == 0) {
        return PictureFault::kDamaged;
    }
    if (block_bytes > kMaxTiffAllocation) {
        return PictureFault::kNoMemory;
    }
    bands.block_rows = band_rows;
    bands.block_bytes = block_bytes;
    const std::uint64_t row_bytes = std::uint64_t{band_width} * kRgbaBytes;
    const std::uint64_t most_rows = kMaxTiffBandBytes / row_bytes;
    band_rows = band_rows < height ? band_rows : height;
    band_rows = band_rows < most_rows ? band_rows : static_cast<std::uint32_t>(most_rows);
    bands.rows = band_rows;
    bands.width = band_width;
    bands.row_bytes = row_bytes;
    // A band shorter than its strip decodes the strip again from its top.
    for (std::uint32_t top = 0; top < height; top += band_rows) {
        const std::uint32_t rows = band_rows < height - top ? band_rows : height - top;
        bands.decoded_rows += top % bands.block_rows + rows;
    }
    return PictureFault::kNone;
}

// One band of libtiff's decoding, rows `top` on: damaged where a codec
// warned of the data while decoding it.
PictureFault get_tiff_band(TiffReading& reading, std::uint32_t top, std::uint32_t rows,
                           const TiffBands& bands) {
    reading.image.row_offset = static_cast<int>(top);
    reading.image.col_offset = 0;
    reading.messages.decoding = true;
    const int got = TIFFRGBAImageGet(&reading.image, reading.band, bands.width, rows);
    reading.messages.decoding = false;
    return got != 1 || reading.messages.damaged ? PictureFault::kDamaged : PictureFault::kNone;
}

// Reads the picture's rows into the reduction, a band at a time, as RGBA.
PictureFault reduce_tiff_bands(TiffReading& reading, std::uint32_t width, std::uint32_t height,
                               const TiffBands& bands, Reduction& reduction) {
    char message[1024] = {};
    if (TIFFRGBAImageOK(reading.tiff, message) != 1 ||
        TIFFRGBAImageBegin(&reading.image, reading.tiff, 1, message) != 1) {
        return PictureFault::kDamaged;
    }
    reading.image_begun = true;
    TIFFRGBAImage& image = reading.image;
    // libtiff premultiplies an unassociated alpha of colour, not of grey.
    const bool grey =
        image.photometric == PHOTOMETRIC_MINISBLACK || image.photometric == PHOTOMETRIC_MINISWHITE;
    const bool straight = grey && image.alpha == EXTRASAMPLE_UNASSALPHA;
    // Rows as the file stores them, first row first: the reduction turns
    // them as the orientation says.
    const int orientation =
        image.orientation >= 1 && image.orientation <= kMaxOrientation ? image.orientation : 1;
    image.req_orientation = image.orientation;
    image.width = bands.width;
    reading.band = static_cast<std::uint32_t*>(std::malloc(bands.row_bytes * bands.rows));
    reading.row = static_cast<std::uint8_t*>(std::malloc(bands.row_bytes));
    if (reading.band == nullptr || reading.row == nullptr) {
        return PictureFault::kNoMemory;
    }
    if (!begin_reduction(reduction, static_cast<int>(width), static_cast<int>(height),
                         orientation)) {
        return PictureFault::kNoMemory;
    }
    for (std::uint32_t top = 0; top < height; top += bands.rows) {
        const std::uint32_t rows = bands.rows < height - top ? bands.rows : height - top;
        if (const PictureFault fault = get_tiff_band(reading, top, rows, bands);
            fault != PictureFault::kNone) {
            return fault;
        }
        for (std::uint32_t y = 0; y < rows; ++y) {
            tiff_row(reading.band + std::size_t{bands.width} * y, width, straight, reading.row);
            reduce_pixels(reduction, static_cast<int>(top + y), 0, 1, static_cast<int>(width),
                          reading.row, PixelLayout::kRgba);
        }
    }
    return PictureFault::kNone;
}

// ------------------------------------------------ floating-point samples

// How a picture of floating-point samples holds its pixels: grey (0 black,
// or 0 white) or RGB, with an alpha sample or without.
struct FloatLayout {
    std::uint16_t bits = 0;    // 16, 32 or 64 a sample
    std::uint16_t samples = 0; // a pixel's
    int colours = 0;           // 1 grey, 3 RGB
    bool alpha = false;        // the sample after the colours
    bool premultiplied = false;
    bool zero_is_white = false;
};

constexpr int kHalfExponentBits = 5;
constexpr int kHalfFractionBits = 10;
constexpr int kHalfBias = 15;

// A sample in this machine's order (libtiff swaps them as it decodes).
double float_sample(const std::uint8_t* at, std::uint16_t bits) {
    if (bits == 64) {
        double v = 0;
        std::memcpy(&v, at, sizeof v);
        return v;
    }
    if (bits == 32) {
        float v = 0;
        std::memcpy(&v, at, sizeof v);
        return v;
    }
    std::uint16_t h = 0; // 1 bit of sign, 5 of exponent, 10 of fraction
    std::memcpy(&h, at, sizeof h);
    const int exponent = h >> kHalfFractionBits & ((1 << kHalfExponentBits) - 1);
    const int fraction = h & ((1 << kHalfFractionBits) - 1);
    double v = 0;
    if (exponent == (1 << kHalfExponentBits) - 1) {
        v = fraction != 0 ? NAN : INFINITY;
    } else if (exponent == 0) {
        v = std::ldexp(fraction, 1 - kHalfBias - kHalfFractionBits);
    } else {
        v = std::ldexp(fraction | 1 << kHalfFractionBits, exponent - kHalfBias - kHalfFractionBits);
    }
    return h >> (kHalfExponentBits + kHalfFractionBits) != 0 ? -v : v;
}

// Light from 0 (black) to 1 (white) as a byte; below 0, and not a number,
// black; above 1 white.
std::uint8_t light_byte(double v) {
    if (!(v > 0)) {
        return 0;
    }
    return v >= 1 ? 255 : static_cast<std::uint8_t>(v * 255 + 0.5);
}

// `width` pixels of samples as straight RGBA bytes.
void float_row(const std::uint8_t* samples, std::uint32_t width, const FloatLayout& layout,
               std::uint8_t* rgba) {
    const std::size_t sample_bytes = layout.bits / 8;
    for (std::uint32_t x = 0; x < width; ++x) {
        const std::uint8_t* pixel = samples + std::size_t{x} * layout.samples * sample_bytes;
        const double alpha =
            layout.alpha ? float_sample(pixel + layout.colours * sample_bytes, layout.bits) : 1;
        std::uint8_t* out = rgba + std::size_t{x} * kRgbaBytes;
        for (int c = 0; c < 3; ++c) {
            double v =
                float_sample(pixel + (layout.colours == 1 ? 0 : c) * sample_bytes, layout.bits);
            v = layout.zero_is_white ? 1 - v : v;
            v = layout.premultiplied && alpha > 0 ? v / alpha : v;
            out[c] = light_byte(v);
        }
        out[3] = light_byte(alpha);
    }
}

// What of floating-point samples is read: grey or RGB, in one plane, of
// 16, 32 or 64 bits a sample; else kTiffFloatLayout.
PictureFault float_layout(TIFF* tiff, FloatLayout& layout) {
    std::uint16_t photometric = 0;
    std::uint16_t planes = PLANARCONFIG_CONTIG;
    std::uint16_t extras = 0;
    std::uint16_t* extra_kinds = nullptr;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &layout.bits);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &layout.samples);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_PLANARCONFIG, &planes);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_EXTRASAMPLES, &extras, &extra_kinds);
    if (TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &photometric) != 1) {
        return PictureFault::kDamaged;
    }
    layout.colours = photometric == PHOTOMETRIC_RGB ? 3 : 1;
    layout.zero_is_white = photometric == PHOTOMETRIC_MINISWHITE;
    const bool known = photometric == PHOTOMETRIC_RGB || photometric == PHOTOMETRIC_MINISBLACK ||
                       photometric == PHOTOMETRIC_MINISWHITE;
    if (!known || planes != PLANARCONFIG_CONTIG || layout.samples < layout.colours ||
        (layout.bits != 16 && layout.bits != 32 && layout.bits != 64)) {
        return PictureFault::kTiffFloatLayout;
    }
    if (extras >= 1 && layout.samples > layout.colours) {
        layout.alpha =
            extra_kinds[0] == EXTRASAMPLE_ASSOCALPHA || extra_kinds[0] == EXTRASAMPLE_UNASSALPHA;
        layout.premultiplied = extra_kinds[0] == EXTRASAMPLE_ASSOCALPHA;
    }
    return PictureFault::kNone;
}

// Decodes strip or tile `block` into reading.block: damaged where libtiff
// fails, gives fewer than `bytes` or warns of the data.
PictureFault decode_float_block(TiffReading& reading, std::uint32_t block, std::uint64_t bytes,
                                const TiffBands& bands) {
    reading.messages.decoding = true;
    const tmsize_t got = TIFFIsTiled(reading.tiff)
                             ? TIFFReadEncodedTile(reading.tiff, block, reading.block,
                                                   static_cast<tmsize_t>(bands.block_bytes))
                             : TIFFReadEncodedStrip(reading.tiff, block, reading.block,
                                                    static_cast<tmsize_t>(bands.block_bytes));
    reading.messages.decoding = false;
    return got < 0 || static_cast<std::uint64_t>(got) < bytes || reading.messages.damaged
               ? PictureFault::kDamaged
               : PictureFault::kNone;
}

// Reads a picture of floating-point samples into the reduction, a strip or
// a row of tiles at a time.
PictureFault reduce_float_tiff(TiffReading& reading, const FloatLayout& layout, std::uint32_t width,
                               std::uint32_t height, const TiffBands& bands, Reduction& reduction) {
    std::uint16_t orientation = ORIENTATION_TOPLEFT;
    TIFFGetFieldDefaulted(reading.tiff, TIFFTAG_ORIENTATION, &orientation);
    const bool tiled = TIFFIsTiled(reading.tiff) != 0;
    std::uint32_t tile_width = bands.width;
    if (tiled) {
        TIFFGetField(reading.tiff, TIFFTAG_TILEWIDTH, &tile_width);
    }
    const std::uint64_t block_row =
        tiled ? TIFFTileRowSize64(reading.tiff) : TIFFScanlineSize64(reading.tiff);
    // A row of tiles is put together in the band before it is reduced.
    const std::uint64_t band_bytes = tiled ? std::uint64_t{bands.block_rows} * bands.row_bytes : 0;
    if (band_bytes > kMaxTiffBandBytes) {
        return PictureFault::kNoMemory;
    }
    reading.block = static_cast<std::uint8_t*>(std::malloc(bands.block_bytes));
    reading.band = static_cast<std::uint32_t*>(std::malloc(band_bytes));
    reading.row = static_cast<std::uint8_t*>(std::malloc(bands.row_bytes));
    if (reading.block == nullptr || (tiled && reading.band == nullptr) || reading.row == nullptr) {
        return PictureFault::kNoMemory;
    }
    if (!begin_reduction(reduction, static_cast<int>(width), static_cast<int>(height),
                         orientation >= 1 && orientation <= kMaxOrientation ? orientation : 1)) {
        return PictureFault::kNoMemory;
    }
    auto* band = reinterpret_cast<std::uint8_t*>(reading.band);
    for (std::uint32_t top = 0; top < height; top += bands.block_rows) {
        const std::uint32_t rows =
            bands.block_rows < height - top ? bands.block_rows : height - top;
        for (std::uint32_t left = 0; left < width; left += tile_width) {
            const std::uint32_t across = tile_width < width - left ? tile_width : width - left;
            const std::uint32_t block = tiled ? TIFFComputeTile(reading.tiff, left, top, 0, 0)
                                              : TIFFComputeStrip(reading.tiff, top, 0);
            const std::uint64_t needed = (tiled ? bands.block_rows : rows) * block_row;
            if (const PictureFault fault = decode_float_block(reading, block, needed, bands);
                fault != PictureFault::kNone) {
                return fault;
            }
            for (std::uint32_t y = 0; tiled && y < rows; ++y) {
                float_row(reading.block + y * block_row, across, layout,
                          band + y * bands.row_bytes + std::size_t{left} * kRgbaBytes);
            }
        }
        for (std::uint32_t y = 0; y < rows; ++y) {
            std::uint8_t* rgba = tiled ? band + y * bands.row_bytes : reading.row;
            if (!tiled) {
                float_row(reading.block + y * block_row, width, layout, rgba);
            }
            reduce_pixels(reduction, static_cast<int>(top + y), 0, 1, static_cast<int>(width), rgba,
                          PixelLayout::kRgba);
        }
    }
    return PictureFault::kNone;
}

// ------------------------------------------------ before any pixel

// Which reading the file's samples take: libtiff's RGBA for integers of
// 1 to 16 bits, ours for floating point (`floating` set); else the fault
// that names what is not read.
PictureFault tiff_samples(TIFF* tiff, bool& floating) {
    std::uint16_t format = SAMPLEFORMAT_UINT;
    std::uint16_t bits = 0;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLEFORMAT, &format);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &bits);
    floating = format == SAMPLEFORMAT_IEEEFP;
    switch (format) {
    case SAMPLEFORMAT_IEEEFP:
        return PictureFault::kNone;
    case SAMPLEFORMAT_COMPLEXINT:
    case SAMPLEFORMAT_COMPLEXIEEEFP:
        return PictureFault::kTiffComplex;
    case SAMPLEFORMAT_UINT:
    case SAMPLEFORMAT_INT:
    case SAMPLEFORMAT_VOID:
        return bits == 1 || bits == 2 || bits == 4 || bits == 8 || bits == 16
                   ? PictureFault::kNone
                   : PictureFault::kTiffIntegerBits;
    default:
        return PictureFault::kDamaged;
    }
}

constexpr unsigned kPhotometricTag = 262;
constexpr unsigned kColorMapTag = 320;
constexpr unsigned kColorMapChannels = 3;

// A palette picture whose ColorMap, in the file's own first directory, is
// missing or holds other than a red, a green and a blue for every index
// its bits can hold is damaged: libtiff drops such a map and reads the
// indices of 8 bits or more as grey.
PictureFault check_tiff_palette(const TiffFile& file, TIFF* tiff) {
    TiffEntry photometric;
    if (!tiff_entry(file.bytes, file.size, kPhotometricTag, photometric) ||
        photometric.value != PHOTOMETRIC_PALETTE) {
        return PictureFault::kNone;
    }
    std::uint16_t bits = 0;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &bits);
    TiffEntry map;
    const bool whole = bits <= 16 && tiff_entry(file.bytes, file.size, kColorMapTag, map) &&
                       map.count == kColorMapChannels << bits;
    return whole ? PictureFault::kNone : PictureFault::kDamaged;
}

// What libtiff and we hold while the picture is decoded: the file, a strip
// or a tile decoded (and, in JPEG, its coefficients, which libjpeg may
// hold whole at 2 bytes a sample), a band and a row of RGBA; the samples
// decoded, each band's strip decoded again up to its own foot.
PictureCost tiff_cost(TIFF* tiff, const TiffBands& bands, std::uint64_t file_size) {
    std::uint16_t samples = 1;
    std::uint16_t compression = COMPRESSION_NONE;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_COMPRESSION, &compression);
    const bool jpeg = compression == COMPRESSION_JPEG || compression == COMPRESSION_OJPEG;
    PictureCost cost;
    cost.memory = file_size + bands.block_bytes * (jpeg ? 3 : 1) +
                  bands.row_bytes * (std::uint64_t{bands.rows} + 1);
    cost.work = bands.decoded_rows * bands.width * samples;
    return cost;
}

PictureFault decode_tiff(TiffFile& file, TiffReading& reading, Reduction& reduction) {
    if (const PictureFault fault = open_tiff(file, reading); fault != PictureFault::kNone) {
        return fault;
    }
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    if (TIFFGetField(reading.tiff, TIFFTAG_IMAGEWIDTH, &width) != 1 ||
        TIFFGetField(reading.tiff, TIFFTAG_IMAGELENGTH, &height) != 1 || width == 0 ||
        height == 0) {
        return PictureFault::kDamaged;
    }
    if (const PictureFault fault = check_picture_size(PictureFormat::kTiff, width, height);
        fault != PictureFault::kNone) {
        return fault;
    }
    bool floating = false;
    FloatLayout layout;
    if (const PictureFault fault = tiff_samples(reading.tiff, floating);
        fault != PictureFault::kNone) {
        return fault;
    }
    if (const PictureFault fault =
            floating ? float_layout(reading.tiff, layout) : check_tiff_palette(file, reading.tiff);
        fault != PictureFault::kNone) {
        return fault;
    }
    TiffBands bands;
    if (const PictureFault fault = tiff_bands(reading.tiff, width, height, bands);
        fault != PictureFault::kNone) {
        return fault;
    }
    if (const PictureFault fault = check_picture_cost(tiff_cost(reading.tiff, bands, file.size));
        fault != PictureFault::kNone) {
        return fault;
    }
    return floating ? reduce_float_tiff(reading, layout, width, height, bands, reduction)
                    : reduce_tiff_bands(reading, width, height, bands, reduction);
}

} // namespace

PictureFault read_tiff(PictureStream& stream, Reduction& reduction) {
    std::uint8_t* bytes = nullptr;
    std::size_t size = 0;
    PictureFault fault = read_whole_stream(stream, bytes, size);
    if (fault != PictureFault::kNone) {
        return fault;
    }
    TiffFile file{bytes, size, 0};
    TIFFSetErrorHandler(say_nothing);
    TIFFSetWarningHandler(say_nothing);
    TiffReading reading;
    fault = decode_tiff(file, reading, reduction);
    if (fault != PictureFault::kNone && reduction.cells != nullptr) {
        end_reduction(reduction);
    }
    if (reading.image_begun) {
        TIFFRGBAImageEnd(&reading.image);
    }
    if (reading.tiff != nullptr) {
        TIFFClose(reading.tiff);
    }
    if (reading.options != nullptr) {
        TIFFOpenOptionsFree(reading.options);
    }
    std::free(reading.band);
    std::free(reading.row);
    std::free(reading.block);
    std::free(bytes);
    return fault;
}

} // namespace zorvanel
