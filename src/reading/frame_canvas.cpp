// A frame on its canvas, as the decoders of animations and of GIF's
// logical screen give it: the frame's rows put on rows of the canvas, and
// the canvas's other rows transparent.
#include <algorithm>
#include <cstring>

#include "reading/picture_input.hpp"

namespace zorvanel {
namespace {

constexpr std::size_t kPixelBytes = 4; // kRgba and kBgra, whose zero is transparent

} // namespace

void reduce_frame_row(Reduction& reduction, const FramePlacement& placement, int frame_width, int y,
                      const std::uint8_t* pixels, PixelLayout layout, std::uint8_t* canvas_row) {
    const int row = placement.top + y;
    if (row < 0 || row >= placement.height || placement.left >= placement.width) {
        return;
    }
    const int shown = std::min(frame_width, placement.width - placement.left);
    std::memcpy(canvas_row + kPixelBytes * static_cast<std::size_t>(placement.left), pixels,
                kPixelBytes * static_cast<std::size_t>(shown));
    reduce_pixels(reduction, row, 0, 1, placement.width, canvas_row, layout);
}

void reduce_rows_around_frame(Reduction& reduction, const FramePlacement& placement,
                              int frame_height, PixelLayout layout, std::uint8_t* canvas_row) {
    std::memset(canvas_row, 0, kPixelBytes * static_cast<std::size_t>(placement.width));
    const int top = std::min(placement.top, placement.height);
    const int below = std::min(placement.top + frame_height, placement.height);
    for (int y = 0; y < top; ++y) {
        reduce_pixels(reduction, y, 0, 1, placement.width, canvas_row, layout);
    }
    for (int y = std::max(below, top); y < placement.height; ++y) {
        reduce_pixels(reduction, y, 0, 1, placement.width, canvas_row, layout);
    }
}

} // namespace zorvanel
