// TIFF through libtiff, from the file held in memory: the first page, in
// strips or tiles, of any depth and kind that libtiff turns into RGBA
// (1 to 16 bits; grey, RGB, palette, CMYK, YCbCr; with or without alpha),
// read in bands as tall as a strip or a tile so that none is decoded twice,
// in the order the file stores it, with the file's orientation handed to
// the reduction.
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

// libtiff's messages are not printed: its failures become our one line.
int say_nothing(TIFF*, void*, const char*, const char*, va_list) {
    return 1;
}

struct TiffReading {
    TIFFOpenOptions* options = nullptr;
    TIFF* tiff = nullptr;
    TIFFRGBAImage image{};
    bool image_begun = false;
    std::uint32_t* band = nullptr;
    std::uint8_t* row = nullptr;
};

// One row of libtiff's packed pixels as straight RGBA bytes (libtiff gives
// its alpha premultiplied).
void tiff_row(const std::uint32_t* packed, std::uint32_t width, std::uint8_t* row) {
    for (std::uint32_t x = 0; x < width; ++x) {
        const std::uint32_t p = packed[x];
        const std::uint32_t a = TIFFGetA(p);
        std::uint32_t rgb[3] = {TIFFGetR(p), TIFFGetG(p), TIFFGetB(p)};
        if (a != 0 && a != 255) {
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
    TIFFOpenOptionsSetErrorHandlerExtR(reading.options, say_nothing, nullptr);
    TIFFOpenOptionsSetWarningHandlerExtR(reading.options, say_nothing, nullptr);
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
    const std::uint64_t row_bytes = std::uint64_t{band_width} * kRgbaBytes;
    const std::uint64_t most_rows = kMaxTiffBandBytes / row_bytes;
    band_rows = band_rows < height ? band_rows : height;
    band_rows = band_rows < most_rows ? band_rows : static_cast<std::uint32_t>(most_rows);
    bands.rows = band_rows;
    bands.width = band_width;
    bands.row_bytes = row_bytes;
    return PictureFault::kNone;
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
        image.row_offset = static_cast<int>(top);
        image.col_offset = 0;
        if (TIFFRGBAImageGet(&image, reading.band, bands.width, rows) != 1) {
            return PictureFault::kDamaged;
        }
        for (std::uint32_t y = 0; y < rows; ++y) {
            tiff_row(reading.band + std::size_t{bands.width} * y, width, reading.row);
            reduce_pixels(reduction, static_cast<int>(top + y), 0, 1, static_cast<int>(width),
                          reading.row, PixelLayout::kRgba);
        }
    }
    return PictureFault::kNone;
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
    TiffBands bands;
    if (const PictureFault fault = tiff_bands(reading.tiff, width, height, bands);
        fault != PictureFault::kNone) {
        return fault;
    }
    return reduce_tiff_bands(reading, width, height, bands, reduction);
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
    std::free(bytes);
    return fault;
}

} // namespace zorvanel
