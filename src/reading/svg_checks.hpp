// What an SVG file must keep to before librsvg draws it. librsvg can stop
// while it loads a file but not while it draws one, and what drawing costs
// follows from what the file holds: how many elements it has, counted
// again wherever <use> draws them once more, and how many of them go
// through a filter or a mask, each of which draws offscreen and works
// over every pixel again. The check counts all of that in one pass over
// the XML, before librsvg sees the file, and refuses a file that would
// cost more than kMaxSvgWork: at the size the preparer draws at (its grid,
// a few hundred pixels a side), every file within it is drawn in well
// under ten seconds.
#pragma once

#include <cstddef>
#include <cstdint>

#include "reading/picture_input.hpp"
#include "reading/svg_drawing.hpp"

namespace zorvanel {

// The work of drawing, in units of one shape filling the canvas: each
// element counts once for every time it is drawn, through <use> and
// <feImage> too (docs/formats.md gives what the limits take to draw).
inline constexpr std::uint64_t kMaxSvgWork = 30000;
// What an element with a filter, a mask or a clipping path adds to that,
// and what each primitive of the filter adds each time it is applied
// (a blur; a turbulence counts once for each octave, a convolution twice, a
// morphology 50 times). A blur over the
// whole canvas costs about 100 shapes.
inline constexpr std::uint64_t kSvgOffscreenWork = 100;
inline constexpr std::uint64_t kSvgPrimitiveWork = 100;
// Elements in the file, each counted once.
inline constexpr std::uint64_t kMaxSvgElements = 50000;
// How deep elements may nest (the XML parser under librsvg stops at 256).
inline constexpr int kMaxSvgDepth = 256;
// Filling a path whose segments cross each other, and laying out a text,
// cost the square of their size: a path of B bytes of data (or a polygon
// of B bytes of points) costs B^2 / kSvgPathSquare shapes, and a text of
// B bytes but white space (all of it inside one <text>) B^2 /
// kSvgTextSquare. So one path is held to some 27 KB and one text to some
// 11,000 letters.
inline constexpr std::uint64_t kSvgPathSquare = 25000;
inline constexpr std::uint64_t kSvgTextSquare = 4000;
// Text between tags in all (laid out, or a style sheet), but white space
// (librsvg lays text out at some 500 bytes of memory for each byte).
inline constexpr std::size_t kMaxSvgTextBytes = 64 << 10;
// The most cells a convolution's kernel may have.
inline constexpr std::uint64_t kMaxSvgKernelCells = 400;
// References from one element to another that it draws, in the file.
inline constexpr std::size_t kMaxSvgReferences = 5000;
// Entities declared in the document type (drawing programs declare a few
// names this way), each with a value of plain text no longer than this,
// and references to them in all. No entity refers to another, so none can
// grow past its own value.
inline constexpr int kMaxSvgEntities = 64;
inline constexpr std::size_t kMaxSvgEntityValue = 256;
inline constexpr std::size_t kMaxSvgEntityReferences = 4096;
// Pictures embedded in the file (<image> or <feImage> with a data:
// address): PNG or JPEG only, each within check_png or check_jpeg and this
// many pixels (more is kTooComplex). An <image> that names another file is
// never loaded (the SVG is read from memory, with no file or address to
// resolve it against).
inline constexpr int kMaxSvgImages = 64;
inline constexpr std::uint64_t kMaxSvgImagePixels = std::uint64_t{16} << 20;

// An SVG file: well-formed enough to walk (every tag, comment, processing
// instruction and character data section closed), its first element an
// <svg>, within every limit above. kNone; kNotAPicture where the first
// element is not an <svg>; kDamaged where the walk fails or an embedded
// picture fails its own check; kTooComplex where a limit is passed.
PictureFault check_svg(const std::uint8_t* bytes, std::size_t size);

} // namespace zorvanel
