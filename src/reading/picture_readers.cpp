// Telling the formats apart, and our own readers' rows into a reduction.
#include "reading/picture_readers.hpp"

#include <cstring>

#include "reading/heif_checks.hpp"
#include "reading/svg_drawing.hpp"

namespace zorvanel {
namespace {

// The length is tested before memcmp runs, so a file too short for the text gives false and no
// byte past its end is read: "WEBP" at 8 needs 12 bytes, and a file of 11 fails.
bool has_at(const std::uint8_t* bytes, std::size_t size, std::size_t at, const void* what,
            std::size_t n) {
    return size >= at + n && std::memcmp(bytes + at, what, n) == 0;
}

// N comes from the array's type, so a signature is compared whole, zero bytes included, as in
// TIFF's.
template <std::size_t N>
bool has_bytes(const std::uint8_t* bytes, std::size_t size, const std::uint8_t (&what)[N]) {
    return has_at(bytes, size, 0, what, N);
}

// A string constant without its terminating zero.
template <std::size_t N>
bool has_text(const std::uint8_t* bytes, std::size_t size, std::size_t at, const char (&what)[N]) {
    // N counts the literal's closing zero: "RIFF" has N = 5 and 4 bytes are compared.
    return has_at(bytes, size, at, what, N - 1);
}

// What the two callbacks below share through PictureRows::context; it lives on read_into's stack,
// for the length of one read.
struct Reducing {
    Reduction& reduction;
    bool begun;
    // Kept from begin_reducing, because the row callback is not told the width.
    int width;
};

// PictureRows::begin: takes the grid for the picture, which our own readers
// give upright.
bool begin_reducing(void* context, int width, int height) {
    Reducing& r = *static_cast<Reducing*>(context);
    r.begun = begin_reduction(r.reduction, width, height, 1);
    r.width = width;
    return r.begun;
}

void add_row(void* context, int y, const std::uint8_t* pixels, PixelLayout layout) {
    Reducing& r = *static_cast<Reducing*>(context);
    reduce_pixels(r.reduction, y, 0, 1, r.width, pixels, layout);
}

using RowReader = PictureFault (*)(const std::uint8_t*, std::size_t, const PictureRows&);

PictureFault read_into(RowReader read, const std::uint8_t* bytes, std::size_t size,
                       Reduction& reduction) {
    Reducing r{reduction, false, 0};
    const PictureFault fault = read(bytes, size, PictureRows{&r, begin_reducing, add_row});
    // A fault found before begin_reducing ran, or its own refusal, leaves `begun` false, and then
    // there is no grid to release.
    if (fault != PictureFault::kNone && r.begun) {
        end_reduction(reduction);
    }
    return fault;
}

} // namespace

// The first match wins, so the order of the tests matters.
PictureFormat picture_format(const std::uint8_t* bytes, std::size_t size) {
    if (has_bytes(bytes, size, kJpegSignature)) {
        return PictureFormat::kJpeg;
    }
    if (has_bytes(bytes, size, kPngSignature)) {
        return PictureFormat::kPng;
    }
    if (has_bytes(bytes, size, kGif87) || has_bytes(bytes, size, kGif89)) {
        return PictureFormat::kGif;
    }
    // Other formats, such as WAV and AVI, also start with "RIFF"; the name after the length
    // settles it.
    if (has_text(bytes, size, 0, kRiff) && has_text(bytes, size, kWebpAt, kWebp)) {
        return PictureFormat::kWebp;
    }
    if (has_bytes(bytes, size, kTiffLittle) || has_bytes(bytes, size, kTiffBig)) {
        return PictureFormat::kTiff;
    }
    if (is_bmp(bytes, size)) {
        return PictureFormat::kBmp;
    }
    if (is_pnm(bytes, size)) {
        return PictureFormat::kPnm;
    }
    if (const HeifBrand brand = heif_brand(bytes, size); brand != HeifBrand::kNone) {
        return brand == HeifBrand::kHeic ? PictureFormat::kHeic : PictureFormat::kAvif;
    }
    // SVG is text without a fixed signature, so it is tried only after the others.
    if (may_be_svg(bytes, size)) {
        return PictureFormat::kSvg;
    }
    return PictureFormat::kUnknown;
}

PictureFault read_bmp(const std::uint8_t* bytes, std::size_t size, Reduction& reduction) {
    return read_into(read_bmp_rows, bytes, size, reduction);
}

PictureFault read_pnm(const std::uint8_t* bytes, std::size_t size, Reduction& reduction) {
    return read_into(read_pnm_rows, bytes, size, reduction);
}

} // namespace zorvanel
