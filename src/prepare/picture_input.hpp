// A picture coming in: the limits it must keep to, the one fault that ends
// its reading, and the reduction that takes its pixels as a decoder gives
// them, in any order, and keeps them as area averages in linear light on a
// grid of a few times the screen's size. Every decoder, the system's or our
// own, ends here; everything after it works on the grid alone.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zorvanel {

// What a picture must keep to, checked before any pixel is decoded.
inline constexpr std::size_t kMaxInputBytes = std::size_t{1} << 28; // 256 MiB of file
// The longest side of any format that is read (PNG, GIF and TIFF; each
// format has its own, max_picture_side in picture_bound.hpp), which sizes
// every table with an entry for each of a picture's columns.
inline constexpr int kMaxLongSide = 65535;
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
    kTooLarge,      // a side over its format's limit (max_picture_side)
    kTooManyPixels, // more than kMaxPicturePixels
    kDamaged,       // the decoder failed, or the data ends before the picture does
    kNoMemory,      // more than kMaxDecoderMemory, or the memory could not be had
    kBomb,          // more memory or work than the file's size allows (picture_bound.hpp)
    kLosslessJpeg,  // a kind of JPEG that is not read
    k12BitJpeg,
    kTooComplex, // an SVG that would take longer to draw than is allowed
    // Known formats that this system cannot read (its library or codec is
    // missing, or it has none for the format).
    kHeicNotRead,
    kAvifNotRead,
    kSvgNotRead,
};

// How the 8-bit samples of the pixels handed to reduce_pixels are stored.
enum class PixelLayout {
    kGrey,
    kGreyAlpha,
    kRgb,
    kRgba,
    kBgra,         // as the Windows Imaging Component gives it
    kCmykInverted, // as libjpeg gives an Adobe JPEG: 255 is no ink
};
// The bytes of one pixel in the layouts that decoders are asked for.
inline constexpr int kRgbaBytes = 4;
inline constexpr int kBgraBytes = 4;

// Reads the EXIF orientation (1 to 8) from a TIFF structure as EXIF
// carries it ("II*\0" or "MM\0*" first), or from a JPEG APP1 segment's
// payload ("Exif\0\0" then the TIFF structure). 1 (upright) for anything
// that holds no valid orientation. Reads nothing outside the bytes given.
int exif_orientation(const std::uint8_t* bytes, std::size_t size);
inline constexpr int kUpright = 1; // the EXIF orientation of a picture stored upright

inline constexpr int kFirstTurned = 5; // EXIF orientations 5 to 8 swap width and height

// The grid: the picture as the screen shows it, at least kGridFactor cells
// across for each of the screen's 96 columns and down for each of its 64
// rows, in cells as near square as whole numbers allow (so a crop, a pad or
// a search for detail can all be taken from it); never more cells than the
// picture has pixels, and never more than kMaxGridSide cells a side.
inline constexpr int kGridFactor = 4;
inline constexpr int kMaxGridSide = 4096;

// The distinct colours of a picture small enough to be pixel art (no side
// over the screen's width), gathered as its pixels pass: red, green, blue
// and alpha as the decoder gives them, every fully transparent pixel one
// colour. Counted up to kMostCountedColours, three quarters of the
// screen's pixels: fit_reduction's kAuto asks whether a picture has at most
// three colours for every four pixels.
inline constexpr int kMostCountedColours = 4608;
inline constexpr int kColourSlots = 8192; // a hash set, never much over half full
inline constexpr int kNotCounted = -1;

// Beside the grid, what the grid's light does not keep of a picture's
// colour, for the crop's auto gravity: a map of one tint cell for each
// kTintFactor x kTintFactor cells of the grid, each holding, over a sample
// of its pixels (about one for each 2 x 2 grid cells), weighted by alpha, the
// share of skin-coloured pixels, the colours' saturation, and the weight.
inline constexpr int kTintFactor = 4;
inline constexpr int kTintValues = 3; // skin, saturation, weight

// A picture being reduced. Each cell holds the average, over the part of
// the picture it covers (edges split exactly between cells), of the
// pixel's linear-light luminance times its alpha, and of its alpha; so any
// background can be put under it later.
struct Reduction {
    int width = 0; // the picture as the decoder gives it, before orientation
    int height = 0;
    int orientation = 1; // EXIF 1 to 8; set by the reader before the grid is used
    int columns = 0;     // the grid's size
    int rows = 0;
    float* cells = nullptr; // rows x columns pairs (light x alpha, alpha), top row first
    // Where each column of the picture falls: its first cell, and the share
    // of the pixel that lies in that cell (the rest lies in the next).
    std::uint16_t column_cell[kMaxLongSide];
    float column_share[kMaxLongSide];
    float linear[256]; // the linear light of each 8-bit sRGB value
    // Its colours so far (kNotCounted for a larger picture); the count
    // stops one past kMostCountedColours.
    int colours = kNotCounted;
    float* tints = nullptr; // tint_rows x tint_columns cells of kTintValues, top row first
    int tint_columns = 0;
    int tint_rows = 0;
    int tint_step_x = 1; // the pixels sampled: every tint_step_x-th of every tint_step_y-th row
    int tint_step_y = 1;
    std::uint32_t colour_keys[kColourSlots];
    bool colour_held[kColourSlots];
};

// Chooses the grid for a picture of `width` x `height` pixels as decoded,
// stored in EXIF `orientation` (1 where it is not known yet), and takes its
// memory (at most kMaxGridSide squared pairs of floats). Sets the
// reduction's orientation, which a reader may still change before the grid
// is used. False when the memory cannot be had.
bool begin_reduction(Reduction& reduction, int width, int height, int orientation);

// Adds `count` pixels of row `y`, at x = x0, x0 + step, x0 + 2 step, ...
// Rows and pixels may come in any order (interlaced pictures), each once.
void reduce_pixels(Reduction& reduction, int y, int x0, int step, int count,
                   const std::uint8_t* pixels, PixelLayout layout);

// Releases the grid.
void end_reduction(Reduction& reduction);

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

inline constexpr int kEighths = 8; // a reduced scale's denominator

// The numerator, over kEighths, for a decoder that can decode at a reduced scale
// (JPEG's, WebP's): the smallest that still gives the grid of the picture,
// stored in `orientation`, at least four pixels for each cell both ways (or
// two, at 1/8, the quickest scale), so that each cell averages in light what
// the decoder averaged on encoded values.
int jpeg_scale_eighths(int width, int height, int orientation);

} // namespace zorvanel
