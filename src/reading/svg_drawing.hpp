// What the command line and the page share about drawing an SVG: telling
// one from its first bytes, and the size it is drawn at. A drawing has no
// pixels of its own, so it is drawn at the size of the grid that the
// preparer reduces a picture of its proportions to, not at its own size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace zorvanel {

inline constexpr std::uint8_t kByteOrderMark[] = {0xEF, 0xBB, 0xBF};

inline bool is_xml_space(std::uint8_t c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// The bytes from `at` start with `what`.
inline bool starts(const std::uint8_t* bytes, std::size_t size, std::size_t at, const char* what) {
    const std::size_t n = std::strlen(what);
    return size - at >= n && std::memcmp(bytes + at, what, n) == 0;
}

// Whether the first bytes could begin an SVG: an XML declaration, a
// comment, a document type or an <svg> element, after a byte order mark
// and white space.
bool may_be_svg(const std::uint8_t* bytes, std::size_t size);

// The size to draw a drawing of `width` x `height` (its proportions) at:
// the grid of a picture of those proportions as large as a picture may be,
// its shorter side then set to the proportions exactly (the grid rounds
// each side up). False when there is no memory for the grid.
bool drawing_size(double width, double height, int& columns, int& rows);

} // namespace zorvanel
