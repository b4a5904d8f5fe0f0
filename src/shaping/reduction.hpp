// The reduction: it takes a picture's pixels as a decoder gives them, in
// any order, and keeps them as area averages in linear light on a grid of
// a few times the screen's size. Every decoder, the system's or our own,
// ends here; everything after it works on the grid alone.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zorvanel {

// The longest side of any format that is read (PNG, GIF and TIFF; each
// format has its own, max_picture_side in picture_bound.hpp), which sizes
// every table with an entry for each of a picture's columns.
inline constexpr int kMaxLongSide = 65535;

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

// The distinct colours of any picture, gathered as its pixels pass, up to
// kMostTones of them: each one's key (as the colour count keys it), its
// linear-light luminance and its alpha. A picture of so few colours is
// drawn in flat tones (a logo, a flag, a chart), and each tone keeps its
// own shade (shade_picture), whatever greys its edges take on the way to
// the screen. The count stops one past kMostTones; a pixel of the same
// colour as the one before it costs one comparison.
inline constexpr int kMostTones = 7;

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
    int orientation = 1;      // EXIF 1 to 8; set by the reader before the grid is used
    int grid_orientation = 1; // the orientation the grid was chosen for
    int columns = 0;          // the grid's size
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
    int tones = 0; // the picture's distinct colours up to kMostTones, then one more
    std::uint32_t tone_keys[kMostTones];
    float tone_light[kMostTones];
    float tone_alpha[kMostTones];
    // A drawing (an SVG), whose reader sets this once its pixels are in:
    // the auto fit shows a drawing whole.
    bool drawing = false;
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

inline constexpr int kEighths = 8; // a reduced scale's denominator

// The numerator, over kEighths, for a decoder that can decode at a reduced scale
// (JPEG's, WebP's): the smallest that still gives the grid of the picture,
// stored in `orientation`, at least four pixels for each cell both ways (or
// two, at 1/8, the quickest scale), so that each cell averages in light what
// the decoder averaged on encoded values.
int jpeg_scale_eighths(int width, int height, int orientation);

} // namespace zorvanel
