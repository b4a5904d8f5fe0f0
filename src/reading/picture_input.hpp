// A picture coming in: the limits it must keep to, the one fault that ends
// its reading, its EXIF orientation and where a frame lies on its canvas.
// Its pixels go to the reduction (shaping/reduction.hpp).
#pragma once

#include <cstddef>
#include <cstdint>

#include "shaping/reduction.hpp"

namespace zorvanel {

// What a picture must keep to, checked before any pixel is decoded.
inline constexpr std::size_t kMaxInputBytes = std::size_t{1} << 28; // 256 MiB of file
// The side of the formats without a longer one (BMP, PNM, HEIC, AVIF, the
// page's browser-decoded pictures): their row buffers are sized for it.
inline constexpr int kMaxPictureSide = 1 << 14;                            // 16384 pixels
inline constexpr std::uint64_t kMaxPicturePixels = std::uint64_t{1} << 28; // 16384 x 16384 in all
// The most memory a decoder may take for one picture (a progressive JPEG's
// coefficients, a decoder's own buffers); a picture that needs more is
// refused before it is taken.
inline constexpr std::size_t kMaxDecoderMemory = std::size_t{512} << 20; // 512 MiB

// The first thing that stops a picture from being read.
enum class PictureFault {
    kNone,
    kUnreadable,    // reading the file failed
    kFileTooLarge,  // more than kMaxInputBytes
    kNotAPicture,   // no format this build reads
    kEmptyInput,    // the file holds no byte
    kTooLarge,      // a side over its format's limit (max_picture_side)
    kTooManyPixels, // more than kMaxPicturePixels
    kDamaged,       // the decoder failed, or the data ends before the picture does
    kNoMemory,      // more than kMaxDecoderMemory, or the memory could not be had
    kLosslessJpeg,  // a kind of JPEG that is not read
    k12BitJpeg,
    kTooComplex, // an SVG that would take longer to draw than is allowed
    // TIFF samples of kinds that are not read: complex numbers; floating
    // point but in grey or RGB of 16, 32 or 64 bits; integers but of 1, 2,
    // 4, 8 or 16 bits.
    kTiffComplex,
    kTiffFloatLayout,
    kTiffIntegerBits,
    // Known formats that this system cannot read (its library or codec is
    // missing, or it has none for the format).
    kJpegNotRead,
    kPngNotRead,
    kGifNotRead,
    kWebpNotRead,
    kTiffNotRead,
    kHeicNotRead,
    kAvifNotRead,
    kSvgNotRead,
    // The process that decodes a picture apart from the program's own
    // (decode_apart.hpp) ended without handing it back.
    kTooSlow,           // it would take, or took, more than kDecodeSeconds of the processor
    kDecoderStopped,    // it was stopped by a signal, or handed back nothing sound
    kDecoderNotStarted, // it could not be started
    kLastFault = kDecoderNotStarted,
};

// Reads the EXIF orientation (1 to 8) from a TIFF structure as EXIF
// carries it ("II*\0" or "MM\0*" first), or from a JPEG APP1 segment's
// payload ("Exif\0\0" then the TIFF structure). 1 (upright) for anything
// that holds no valid orientation. Reads nothing outside the bytes given.
int exif_orientation(const std::uint8_t* bytes, std::size_t size);

// An entry of a TIFF structure's first directory: its type, its count and,
// where its value field holds one or two SHORTs or one LONG, the first of
// them (0 otherwise).
struct TiffEntry {
    unsigned type = 0;
    std::uint32_t count = 0;
    std::uint32_t value = 0;
};

// The first entry for `tag` in the first directory of the TIFF structure
// (no "Exif" header before it); false where it holds none before its
// bytes end. Reads nothing outside the bytes given.
bool tiff_entry(const std::uint8_t* bytes, std::size_t size, unsigned tag, TiffEntry& entry);

// Where a frame lies on its canvas (a GIF's image on its logical screen, an
// animation's first frame): the canvas's size, which the reduction was
// begun with, and the frame's first pixel on it. What of the frame lies
// past the canvas is not shown; what of the canvas the frame does not
// reach is transparent.
struct FramePlacement {
    int width = 0;
    int height = 0;
    int left = 0;
    int top = 0;
};

// Row `y` of a frame `frame_width` pixels wide, of 4-byte pixels in
// `layout` (kRgba or kBgra), put on `canvas_row` (the canvas's width,
// transparent where no frame row has been put) at its place and reduced as
// the canvas's row; a row past the canvas is passed over.
void reduce_frame_row(Reduction& reduction, const FramePlacement& placement, int frame_width, int y,
                      const std::uint8_t* pixels, PixelLayout layout, std::uint8_t* canvas_row);

// The canvas's rows above and below a frame of `frame_height` rows, reduced
// as transparent; `canvas_row` (the canvas's width) is cleared first.
void reduce_rows_around_frame(Reduction& reduction, const FramePlacement& placement,
                              int frame_height, PixelLayout layout, std::uint8_t* canvas_row);

} // namespace zorvanel
