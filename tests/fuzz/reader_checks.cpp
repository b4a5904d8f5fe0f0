// Properties of our own readers and of the checks before a system decoder,
// for any bytes at all.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "checks.hpp"
#include "reading/picture_readers.hpp"

namespace zorvanel::fuzz {
namespace {

// What a reader handed over, summed up: the picture is not kept (it may
// be a gigabyte), only a hash of every row with its place.
struct Summary {
    int begun = 0;
    int width = 0;
    int height = 0;
    long rows = 0;
    bool row_before_begin = false;
    bool row_out_of_place = false;
    bool row_given_twice = false;
    bool odd_layout = false;
    std::uint64_t hash = 14695981039346656037u;
    std::uint8_t* seen = nullptr; // a byte for each row
};

bool begin_summary(void* context, int width, int height) {
    Summary& s = *static_cast<Summary*>(context);
    ++s.begun;
    s.width = width;
    s.height = height;
    if (s.begun == 1 && height >= 1 && height <= kMaxPictureSide) {
        s.seen = static_cast<std::uint8_t*>(std::calloc(static_cast<std::size_t>(height), 1));
    }
    return s.seen != nullptr;
}

void add_to_summary(void* context, int y, const std::uint8_t* pixels, PixelLayout layout) {
    Summary& s = *static_cast<Summary*>(context);
    if (s.seen == nullptr) {
        s.row_before_begin = true;
        return;
    }
    if (y < 0 || y >= s.height) {
        s.row_out_of_place = true;
        return;
    }
    s.row_given_twice = s.row_given_twice || s.seen[y] != 0;
    s.seen[y] = 1;
    ++s.rows;
    int bytes = 0;
    switch (layout) {
    case PixelLayout::kGrey:
        bytes = 1;
        break;
    case PixelLayout::kRgb:
        bytes = 3;
        break;
    case PixelLayout::kRgba:
        bytes = 4;
        break;
    default:
        s.odd_layout = true;
        return;
    }
    // Every byte of the row is read, so a byte the reader never wrote is
    // one that the sanitizers or the second reading below notice.
    s.hash = (s.hash ^ static_cast<std::uint64_t>(y)) * 1099511628211u;
    for (long i = 0; i < static_cast<long>(s.width) * bytes; ++i) {
        s.hash = (s.hash ^ pixels[i]) * 1099511628211u;
    }
}

using Reader = PictureFault (*)(const std::uint8_t*, std::size_t, const PictureRows&);

// Reads twice: both readings agree, and each keeps the readers' promises.
void check_reader(Reader read, const std::uint8_t* data, std::size_t size) {
    Summary first;
    const PictureFault fault = read(data, size, PictureRows{&first, begin_summary, add_to_summary});
    Summary second;
    const PictureFault again =
        read(data, size, PictureRows{&second, begin_summary, add_to_summary});
    require(fault == again && first.hash == second.hash && first.rows == second.rows,
            "the same bytes read the same way twice");
    require(first.begun <= 1, "begun once at most");
    require(!first.row_before_begin && !first.row_out_of_place && !first.row_given_twice &&
                !first.odd_layout,
            "rows only after begin, each in the picture, once, in a layout of ours");
    if (first.begun == 1) {
        require(first.width >= 1 && first.height >= 1 &&
                    check_picture_size(PictureFormat::kBmp, first.width, first.height) ==
                        PictureFault::kNone,
                "begun only within the limits");
    }
    switch (fault) {
    case PictureFault::kNone:
        require(first.begun == 1 && first.rows == first.height, "a picture has all its rows");
        break;
    case PictureFault::kDamaged:
        break; // runs that end early have handed over some rows
    case PictureFault::kNotAPicture:
    case PictureFault::kTooLarge:
    case PictureFault::kTooManyPixels:
    case PictureFault::kNoMemory:
        require(first.rows == 0, "no rows for a picture refused before its pixels");
        require(fault == PictureFault::kNoMemory || first.begun == 0,
                "not begun for a picture refused by its header");
        break;
    default:
        require(false, "a fault that our readers do not give");
    }
    std::free(first.seen);
    std::free(second.seen);
}

} // namespace

void check_bmp(const std::uint8_t* data, std::size_t size) {
    check_reader(read_bmp_rows, data, size);
}

void check_pnm(const std::uint8_t* data, std::size_t size) {
    check_reader(read_pnm_rows, data, size);
}

void check_exif(const std::uint8_t* data, std::size_t size) {
    const int orientation = exif_orientation(data, size);
    require(orientation >= 1 && orientation <= 8, "an orientation of EXIF's");
    if (orientation == 1 || size == 0) {
        return;
    }
    // An orientation found lies wholly within the bytes, so more bytes
    // after them change nothing.
    std::uint8_t* longer = static_cast<std::uint8_t*>(std::malloc(size + 16));
    require(longer != nullptr, "memory");
    std::memcpy(longer, data, size);
    for (std::size_t i = size; i < size + 16; ++i) {
        longer[i] = static_cast<std::uint8_t>(i * 37);
    }
    require(exif_orientation(longer, size + 16) == orientation, "more bytes after change nothing");
    std::free(longer);
}

void check_picture_checks(const std::uint8_t* data, std::size_t size) {
    JpegFrame frame;
    const PictureFault faults[] = {check_jpeg(data, size, &frame), check_png(data, size),
                                   check_gif(data, size)};
    int recognised = 0;
    for (const PictureFault f : faults) {
        recognised += f != PictureFault::kNotAPicture;
        require(f == PictureFault::kNone || f == PictureFault::kNotAPicture ||
                    f == PictureFault::kTooLarge || f == PictureFault::kTooManyPixels ||
                    f == PictureFault::kDamaged || f == PictureFault::kLosslessJpeg ||
                    f == PictureFault::k12BitJpeg || f == PictureFault::kTooSlow ||
                    f == PictureFault::kNoMemory,
                "a fault of the checks'");
    }
    require(recognised <= 1, "one format at most");
    if (faults[0] == PictureFault::kNone) {
        require(frame.width >= 1 && frame.height >= 1 &&
                    check_picture_size(PictureFormat::kJpeg, frame.width, frame.height) ==
                        PictureFault::kNone,
                "a JPEG frame within the limits");
        require(frame.components >= 1 && frame.components <= 4, "1 to 4 components");
        require(frame.scans >= 1 && frame.scans <= kMaxJpegScans, "1 to kMaxJpegScans scans");
    }
    // Bytes after the end of a JPEG or a PNG that passes are not read.
    if (faults[0] == PictureFault::kNone || faults[1] == PictureFault::kNone) {
        std::uint8_t* longer = static_cast<std::uint8_t*>(std::malloc(size + 16));
        require(longer != nullptr, "memory");
        std::memcpy(longer, data, size);
        std::memset(longer + size, 0xFF, 16);
        require(check_jpeg(longer, size + 16) == faults[0] &&
                    check_png(longer, size + 16) == faults[1],
                "bytes after the end change nothing");
        std::free(longer);
    }
}

} // namespace zorvanel::fuzz
