// Our own readers' rows into a reduction.
#include "prepare/picture_readers.hpp"

namespace zorvanel {
namespace {

struct Reducing {
    Reduction& reduction;
    bool begun;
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
    if (fault != PictureFault::kNone && r.begun) {
        end_reduction(reduction);
    }
    return fault;
}

} // namespace

PictureFault read_bmp(const std::uint8_t* bytes, std::size_t size, Reduction& reduction) {
    return read_into(read_bmp_rows, bytes, size, reduction);
}

PictureFault read_pnm(const std::uint8_t* bytes, std::size_t size, Reduction& reduction) {
    return read_into(read_pnm_rows, bytes, size, reduction);
}

} // namespace zorvanel
