// What an SVG file must keep to before librsvg draws it. Memory and time
// are held by the caps on the decoding child (platform/decode_apart.hpp);
// this check is for what librsvg would refuse, or end the whole program
// on, or what the caps bound only late: an element drawn again and again
// through <use>, url() references and markers, a convolution's kernel too
// large for librsvg, elements nested past the XML parser's depth,
// entities, embedded pictures, and content brought in that the check
// cannot see (an XInclude, a data: address but a picture's, a CSS escape).
// It is one pass over the XML, before librsvg sees the file; each value it
// reads is read as XML reads it, its character and entity references
// replaced.
#pragma once

#include <cstddef>
#include <cstdint>

#include "reading/picture_input.hpp"
#include "reading/svg_drawing.hpp"

namespace zorvanel {

// Elements drawn in all, each counted once for every time it is drawn,
// through <use>, <feImage>, markers and url() references too (librsvg
// refuses a file that draws more than some hundreds of thousands, after
// drawing them; this gives the line at once).
inline constexpr std::uint64_t kMaxSvgWork = 30000;
// Elements in the file, each counted once.
inline constexpr std::uint64_t kMaxSvgElements = 50000;
// How deep elements may nest (the XML parser under librsvg stops at 256).
inline constexpr int kMaxSvgDepth = 256;
// The most cells a convolution's kernel may have (librsvg 2.54 ends the
// whole program on a larger one).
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
// <svg>, within every limit above, bringing in nothing from elsewhere.
// kNone; kNotAPicture where the first element is not an <svg>; kDamaged
// where the walk fails or an embedded picture fails its own check;
// kTooComplex where a limit is passed or something would be brought in.
PictureFault check_svg(const std::uint8_t* bytes, std::size_t size);

} // namespace zorvanel
