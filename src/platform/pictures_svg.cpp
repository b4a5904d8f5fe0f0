// SVG through librsvg. A drawing has no pixels of its own: it is drawn at
// the size of the grid that a picture of its proportions gets (a few cells
// for each screen pixel), so that a small logo is as sharp as a large
// one, into a viewport of exactly its proportions (librsvg would otherwise
// letterbox it). It is read from memory with no file or address of its
// own, so librsvg resolves no reference to another file and loads none.
// librsvg cannot stop while it draws: check_svg bounds that work first.
#include <cstdint>
#include <cstdlib>
#include <iterator>

#include <librsvg/rsvg.h>

#include "platform/pictures_linux.hpp"
#include "reading/svg_checks.hpp"

namespace zorvanel {
namespace {

#define ZORVANEL_SVG_CALLS(X)                                                                      \
    X(rsvg_handle_new_from_data)                                                                   \
    X(rsvg_handle_get_intrinsic_size_in_pixels)                                                    \
    X(rsvg_handle_get_intrinsic_dimensions)                                                        \
    X(rsvg_handle_render_document)                                                                 \
    X(g_object_unref)                                                                              \
    X(g_clear_error)                                                                               \
    X(cairo_image_surface_create)                                                                  \
    X(cairo_surface_status)                                                                        \
    X(cairo_create)                                                                                \
    X(cairo_destroy)                                                                               \
    X(cairo_surface_flush)                                                                         \
    X(cairo_image_surface_get_data)                                                                \
    X(cairo_image_surface_get_stride)                                                              \
    X(cairo_surface_destroy)

struct SvgCalls {
    ZORVANEL_SVG_CALLS(ZORVANEL_CALL_FIELD)
};

// librsvg's calls, and cairo's and GLib's under it, filled when the
// library is loaded.
SvgCalls loaded_calls;
const LibraryCall kSvgCallSlots[] = {ZORVANEL_SVG_CALLS(ZORVANEL_CALL_SLOT)};
RunTimeLibrary librsvg{"librsvg-2.so.2", kSvgCallSlots, std::size(kSvgCallSlots), false, false};

struct SvgReading {
    RsvgHandle* handle = nullptr;
    cairo_surface_t* surface = nullptr;
    cairo_t* cairo = nullptr;
    std::uint8_t* row = nullptr;
};

// The drawing's proportions: its size in pixels where it has one, its
// view box where it does not, square where it has neither.
void proportions(const SvgCalls& s, RsvgHandle* handle, double& width, double& height) {
    width = 1;
    height = 1;
    double w = 0;
    double h = 0;
    if (s.rsvg_handle_get_intrinsic_size_in_pixels(handle, &w, &h) && w > 0 && h > 0) {
        width = w;
        height = h;
        return;
    }
    gboolean has_width = FALSE;
    gboolean has_height = FALSE;
    gboolean has_box = FALSE;
    RsvgLength lw{};
    RsvgLength lh{};
    RsvgRectangle box{};
    s.rsvg_handle_get_intrinsic_dimensions(handle, &has_width, &lw, &has_height, &lh, &has_box,
                                           &box);
    if (has_box && box.width > 0 && box.height > 0) {
        width = box.width;
        height = box.height;
    }
}

// One row of cairo's premultiplied pixels (B, G, R, A in memory on a
// little-endian machine) as straight BGRA.
void straight_row(const std::uint32_t* packed, int width, std::uint8_t* row) {
    for (int x = 0; x < width; ++x) {
        const std::uint32_t p = packed[x];
        const std::uint32_t a = p >> 24;
        std::uint32_t c[3] = {p & 0xFF, p >> 8 & 0xFF, p >> 16 & 0xFF};
        if (a != 0 && a != 255) {
            for (std::uint32_t& v : c) {
                v = (v * 255 + a / 2) / a;
                v = v > 255 ? 255 : v;
            }
        }
        std::uint8_t* out = row + static_cast<std::size_t>(x) * kBgraBytes;
        out[0] = static_cast<std::uint8_t>(c[0]);
        out[1] = static_cast<std::uint8_t>(c[1]);
        out[2] = static_cast<std::uint8_t>(c[2]);
        out[3] = static_cast<std::uint8_t>(a);
    }
}

PictureFault draw_svg(const SvgCalls& s, const std::uint8_t* bytes, std::size_t size,
                      SvgReading& reading, Reduction& reduction) {
    if (const PictureFault fault = check_svg(bytes, size); fault != PictureFault::kNone) {
        return fault;
    }
    GError* error = nullptr;
    reading.handle = s.rsvg_handle_new_from_data(bytes, size, &error);
    if (reading.handle == nullptr) {
        s.g_clear_error(&error);
        return PictureFault::kDamaged;
    }
    double width = 1;
    double height = 1;
    proportions(s, reading.handle, width, height);
    int columns = 0;
    int rows = 0;
    if (!drawing_size(width, height, columns, rows)) {
        return PictureFault::kNoMemory;
    }
    reading.surface = s.cairo_image_surface_create(CAIRO_FORMAT_ARGB32, columns, rows);
    if (s.cairo_surface_status(reading.surface) != CAIRO_STATUS_SUCCESS) {
        return PictureFault::kNoMemory;
    }
    reading.cairo = s.cairo_create(reading.surface);
    const RsvgRectangle viewport{0, 0, static_cast<double>(columns), static_cast<double>(rows)};
    if (!s.rsvg_handle_render_document(reading.handle, reading.cairo, &viewport, &error)) {
        s.g_clear_error(&error);
        return PictureFault::kDamaged;
    }
    s.cairo_surface_flush(reading.surface);
    const std::uint8_t* pixels = s.cairo_image_surface_get_data(reading.surface);
    const int stride = s.cairo_image_surface_get_stride(reading.surface);
    reading.row = static_cast<std::uint8_t*>(std::malloc(static_cast<std::size_t>(columns) * 4));
    if (pixels == nullptr || reading.row == nullptr) {
        return PictureFault::kNoMemory;
    }
    if (!begin_reduction(reduction, columns, rows, 1)) {
        return PictureFault::kNoMemory;
    }
    for (int y = 0; y < rows; ++y) {
        straight_row(
            reinterpret_cast<const std::uint32_t*>(pixels + static_cast<std::size_t>(stride) * y),
            columns, reading.row);
        reduce_pixels(reduction, y, 0, 1, columns, reading.row, PixelLayout::kBgra);
    }
    return PictureFault::kNone;
}

} // namespace

bool load_librsvg() {
    return load_run_time_library(librsvg);
}

PictureFault read_svg(PictureStream& stream, Reduction& reduction) {
    std::uint8_t* bytes = nullptr;
    std::size_t size = 0;
    PictureFault fault = read_whole_stream(stream, bytes, size);
    if (fault != PictureFault::kNone) {
        return fault;
    }
    if (!load_librsvg()) {
        std::free(bytes);
        return PictureFault::kSvgNotRead;
    }
    const SvgCalls& s = loaded_calls;
    SvgReading reading;
    fault = draw_svg(s, bytes, size, reading, reduction);
    if (fault != PictureFault::kNone && reduction.cells != nullptr) {
        end_reduction(reduction);
    }
    if (reading.cairo != nullptr) {
        s.cairo_destroy(reading.cairo);
    }
    if (reading.surface != nullptr) {
        s.cairo_surface_destroy(reading.surface);
    }
    if (reading.handle != nullptr) {
        s.g_object_unref(reading.handle);
    }
    std::free(reading.row);
    std::free(bytes);
    return fault;
}

} // namespace zorvanel
