// Windows bitmap, as accepted here and as written for previews (numbers
// little-endian):
//
//   file   size  field                      required
//   ----   ----  -------------------------  ----------------------------------
//      0      2  signature "BM"             not examined
//      2      4  file size                  not examined
//      6      4  reserved                   not examined
//     10      4  pixel data offset          at least 14 + information size
//     14      4  information header size    at least 40
//     18      4  width, signed              96
//     22      4  height, signed             64 (positive: rows stored bottom-up)
//     26      2  colour planes              not examined
//     28      2  bits per pixel             24
//     30      4  compression                0 (none)
//     34     20  image size, resolutions,   not examined
//                colour counts
//
// Pixel data: 64 rows of 288 bytes, bottom row first; each pixel is blue,
// green, red. At 96 pixels a row needs no fill bytes. Bytes after the pixel
// data are ignored.
#include "picture/bitmap.hpp"

#include <cstdint>

#include "bytes/little_endian.hpp"
#include "picture/bitmap_layout.hpp"

namespace zorvanel {
namespace {

constexpr std::uint32_t kBitsPerPixel = 24;
constexpr std::uint32_t kPixelsPerMetre = 2835; // 72 dots per inch

constexpr std::size_t kBytesPerPixel = 3;
constexpr std::size_t kGreenInPixel = 1; // blue, green, red
constexpr std::size_t kRowBytes = kPictureWidth * kBytesPerPixel;
static_assert(kRowBytes == 288 && kRowBytes % 4 == 0, "rows carry no fill bytes");
static_assert(kBitmapPixelDataSize == 18432);
static_assert(kBitmapFileSize == kHeadersSize + kBitmapPixelDataSize);
static_assert(kBitmapHeadersSize == kHeadersSize);

bool headers_fit(const std::uint8_t* h) {
    const std::uint64_t info_size = get32(h + kInfoSizeAt);
    const std::uint64_t pixel_offset = get32(h + kPixelOffsetAt);
    // Width and height are signed; comparing their raw bits with 96 and 64
    // also refuses a negative (top-down) height.
    return info_size >= kMinInfoHeaderSize && pixel_offset >= kFileHeaderSize + info_size &&
           get32(h + kWidthAt) == kPictureWidth && get32(h + kHeightAt) == kPictureHeight &&
           get16(h + kBitsPerPixelAt) == kBitsPerPixel &&
           get32(h + kCompressionAt) == kNoCompression;
}

} // namespace

bool check_bitmap_headers(const std::uint8_t* headers, std::uint32_t& pixel_offset) {
    if (!headers_fit(headers)) {
        return false;
    }
    pixel_offset = get32(headers + kPixelOffsetAt);
    return true;
}

void take_bitmap_keys(const std::uint8_t* pixels, LevelImage& image) {
    for (int y = 0; y < kPictureHeight; ++y) {
        const std::uint8_t* row = pixels + (kPictureHeight - 1 - y) * kRowBytes + kGreenInPixel;
        std::uint8_t* keys = image.data() + y * kPictureWidth;
#if defined(__GNUC__) // GCC and clang; MSVC would warn of an unknown pragma
#pragma GCC unroll 16
#endif
        for (int x = 0; x < kPictureWidth; ++x) {
            keys[x] = row[x * kBytesPerPixel];
        }
    }
}

bool parse_bitmap(const std::uint8_t* bytes, std::size_t size, LevelImage& image) {
    std::uint32_t pixel_offset = 0;
    if (size < kHeadersSize || !check_bitmap_headers(bytes, pixel_offset) || pixel_offset > size ||
        size - pixel_offset < kBitmapPixelDataSize) {
        return false;
    }
    take_bitmap_keys(bytes + pixel_offset, image);
    return true;
}

void build_bitmap(const LevelImage& image, BitmapFile& file) {
    file.fill(0);
    std::uint8_t* h = file.data();
    h[0] = kBitmapSignature[0];
    h[1] = kBitmapSignature[1];
    put32(h + kFileSizeAt, kBitmapFileSize);
    put32(h + kPixelOffsetAt, kHeadersSize);
    put32(h + kInfoSizeAt, kMinInfoHeaderSize);
    put32(h + kWidthAt, kPictureWidth);
    put32(h + kHeightAt, kPictureHeight);
    put16(h + kColourPlanesAt, 1);
    put16(h + kBitsPerPixelAt, kBitsPerPixel);
    put32(h + kCompressionAt, kNoCompression);
    put32(h + kImageSizeAt, kBitmapPixelDataSize);
    put32(h + kResolutionAt, kPixelsPerMetre);
    put32(h + kResolutionAt + 4, kPixelsPerMetre);
    for (int y = 0; y < kPictureHeight; ++y) {
        std::uint8_t* row = h + kHeadersSize + (kPictureHeight - 1 - y) * kRowBytes;
        for (int x = 0; x < kPictureWidth; ++x) {
            const std::uint8_t grey = image[y * kPictureWidth + x];
            row[x * kBytesPerPixel + 0] = grey;
            row[x * kBytesPerPixel + 1] = grey;
            row[x * kBytesPerPixel + 2] = grey;
        }
    }
}

} // namespace zorvanel
