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

#include "prepare/picture_input.hpp"

namespace zorvanel {

// Elements drawn, each counted once for every time it is drawn.
inline constexpr std::uint64_t kMaxSvgWork = 50000;
// What an element with a filter, a mask or a clipping path adds to that.
inline constexpr std::uint64_t kSvgOffscreenWork = 100;
// Elements in the file, each counted once.
inline constexpr std::uint64_t kMaxSvgElements = 50000;
// How deep elements may nest (the XML parser under librsvg stops at 256).
inline constexpr int kMaxSvgDepth = 256;
// <use> elements in the file.
inline constexpr std::size_t kMaxSvgUses = 5000;
// Entities declared in the document type (drawing programs declare a few
// names this way), each with a value of plain text no longer than this,
// and references to them in all. No entity refers to another, so none can
// grow past its own value.
inline constexpr int kMaxSvgEntities = 64;
inline constexpr std::size_t kMaxSvgEntityValue = 256;
inline constexpr std::size_t kMaxSvgEntityReferences = 4096;
// Pictures embedded in the file (<image> with a data: address): PNG or
// JPEG only, each within check_png or check_jpeg and this many pixels. An
// <image> that names another file is never loaded (the SVG is read from
// memory, with no file or address to resolve it against).
inline constexpr int kMaxSvgImages = 64;
inline constexpr std::uint64_t kMaxSvgImagePixels = std::uint64_t{16} << 20;

// An SVG file: well-formed enough to walk (every tag, comment, processing
// instruction and character data section closed), its first element an
// <svg>, within every limit above. kNone; kNotAPicture where the first
// element is not an <svg>; kDamaged where the walk fails or an embedded
// picture fails its own check; kTooComplex where a limit is passed.
PictureFault check_svg(const std::uint8_t* bytes, std::size_t size);

// Whether the first bytes could begin an SVG: an XML declaration, a
// comment, a document type or an <svg> element, after a byte order mark
// and white space.
bool may_be_svg(const std::uint8_t* bytes, std::size_t size);

} // namespace zorvanel
