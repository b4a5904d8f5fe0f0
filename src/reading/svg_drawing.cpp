/*
 * Tells from a file's opening bytes whether it may be an SVG, and finds the size to draw one at by
 * setting up a reduction for its proportions and reading back the grid.
 */
#include "reading/svg_drawing.hpp"

#include <cstdlib>

#include "reading/picture_input.hpp"

namespace zorvanel {

bool may_be_svg(const std::uint8_t* bytes, std::size_t size) {
    std::size_t at = starts(bytes, size, 0, "\xEF\xBB\xBF") ? sizeof kByteOrderMark : 0;
    while (at < size && is_xml_space(bytes[at])) {
        ++at;
    }
    return starts(bytes, size, at, "<?xml") || starts(bytes, size, at, "<svg") ||
           starts(bytes, size, at, "<!--") || starts(bytes, size, at, "<!DOCTYPE");
}

bool drawing_size(double width, double height, int& columns, int& rows) {
    const double scale = kMaxPictureSide / (width > height ? width : height);
    const auto side = [](double s) {
        const double rounded = s + 0.5;
        // Clamped before the cast, so the shorter side of a very thin drawing still gets a pixel:
        // 0.2 becomes 0.7, then 1.
        return rounded < 1                 ? 1
               : rounded > kMaxPictureSide ? kMaxPictureSide
                                           : static_cast<int>(rounded);
    };
    auto* probe = static_cast<Reduction*>(std::malloc(sizeof(Reduction)));
    if (probe == nullptr ||
        !begin_reduction(*probe, side(width * scale), side(height * scale), 1)) {
        std::free(probe);
        return false;
    }
    columns = probe->columns;
    rows = probe->rows;
    end_reduction(*probe);
    std::free(probe);
    // The longer side stays as the grid gave it: a 3 by 1 drawing on 96 columns gets 96 * 1 / 3 =
    // 32 rows.
    if (width >= height) {
        rows = side(columns * height / width);
    } else {
        columns = side(rows * width / height);
    }
    return true;
}

} // namespace zorvanel
