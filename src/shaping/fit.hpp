// Fitting a picture to the 96 x 64 screen, in grey: from the reduction grid
// (src/reading/picture_input.hpp), turned upright, placed, and averaged in
// linear light over each screen pixel.
#pragma once

#include "picture/images.hpp"
#include "picture/shades.hpp"
#include "shaping/grey.hpp"

namespace zorvanel {

struct Reduction;

// Rec. 709 / sRGB luminance of linear red, green and blue.
inline constexpr float kRedWeight = 0.2126f;
inline constexpr float kGreenWeight = 0.7152f;
inline constexpr float kBlueWeight = 0.0722f;

enum class Fit {
    kCrop,   // fill the screen, keeping proportions, and cut the overhang
    kPad,    // show the whole picture, keeping proportions, on the background
    kPixels, // every pixel a sharp square of a whole number of screen pixels
    kAuto,   // kPixels for pixel art, kPad for logos and drawings, kCrop for photos (chosen_fit)
};

// Which part of the picture a crop keeps: along the side that overhangs,
// its middle, one end, or (kAuto) the window with the most detail.
enum class Gravity { kCentre, kTop, kBottom, kLeft, kRight, kAuto };

// Where a crop's window lies in the overhang: 0 at the left or top end, 1 at
// the right or bottom end.
inline constexpr float kCentred = 0.5f;

// Where the picture goes: the part of it used, in fractions of its width
// and height (left, top, right, bottom), and the screen rectangle, in
// pixels, that this part fills. `width` and `height` are the picture's
// sides as the screen shows it, after any turn.
struct Placement {
    float left = 0;
    float top = 0;
    float right = 1;
    float bottom = 1;
    int x = 0;
    int y = 0;
    int width = kPictureWidth;
    int height = kPictureHeight;
};

// For kCrop, the window lies at `offset` along the side that overhangs;
// for kPixels, the picture is enlarged by the largest whole factor that
// fits (or reduced by the smallest that fits, for a picture larger than the
// screen) and centred.
Placement place_picture(int width, int height, Fit fit, float offset = kCentred);

// The whole factor of a kPixels fit: how many screen pixels a side each
// picture pixel takes (`enlarged`), or how many picture pixels a side each
// screen pixel stands for.
int pixel_factor(int width, int height, bool& enlarged);

// The background that the picture stands out from (chosen_background).
inline constexpr float kAutoBackground = -1;

// How a picture meets the screen. The background is what shows through
// transparent parts and fills the margins of a pad and of pixels.
struct FitOptions {
    Fit fit = Fit::kAuto;
    float background = kAutoBackground; // linear light, 0 (black) to 1 (white), or auto
    Gravity gravity = Gravity::kAuto;
};

// kAuto's fit: kPixels for a picture that fits on the screen whole and has
// at most three distinct colours for every four pixels (the reduction
// counts them as they pass); kPad for a logo or a drawing, a picture with
// transparency (at least 1 % of its area) or on a plain ground (nine
// tenths of its edge within 2 sRGB values of white or black, or of any
// one colour for a drawing, an SVG); kCrop for any other. Icons and sprites have
// fewer colours than pixels (in Debian's icon themes, at most 0.7 of them
// from 16 x 16 up); a photo with detail, even a small one, has a new colour
// for nearly every pixel (over 0.9). A smooth, dull photo of icon size may
// have fewer, and shows whole, in blocks. Any other fit is kept.
Fit chosen_fit(const Reduction& reduction, Fit fit);

// The auto background: black for a picture whose visible part is light
// (its alpha-weighted average light, as sRGB, above the middle grey), so
// that a white logo on transparency shows, and white for the rest. Any
// other background is kept.
float chosen_background(const Reduction& reduction, float background);

// For a kPixels fit enlarged by a factor of 2 or more, where the blocks
// lie: their screen rectangle and the side of each, in screen pixels.
struct Blocks {
    int x = 0;
    int y = 0;
    int columns = 0; // the picture's pixels across and down
    int rows = 0;
    int side = 1; // 1: no blocks
};
Blocks pixel_blocks(const Reduction& reduction, const FitOptions& options);

// Where the crop keeps the reduction's picture, turned upright, as
// place_picture's offset (kCentred for a fit that is no crop): kAuto
// takes, among the windows the crop can keep, the one of most interest:
// its share of the picture's detail (the sum of the differences in sRGB
// value between neighbouring cells, on the background), with its shares of
// skin-coloured and of saturated pixels from the reduction's tint map
// weighted in, leaning towards the middle across and the top down, the one
// nearest the middle among equals; the others, their ends (top and bottom move only a window that
// overhangs up and down, left and right one that overhangs sideways).
float crop_offset(const Reduction& reduction, const FitOptions& options);

// Where fit_reduction places the reduction's picture, turned upright: the
// part of it kept (all of it but for a crop) and the screen rectangle it
// fills.
Placement fit_placement(const Reduction& reduction, const FitOptions& options);

// Turns the grid upright by its EXIF orientation, places it on the screen,
// averages the grid's cells over each screen pixel (edges split exactly;
// for kPixels, takes the cell of one picture pixel for each screen pixel),
// puts the light over the background and gives each pixel's grey. Into
// `by_area`, when given, each pixel's plain average of the cells it covers,
// as the screen's square pixels show the picture with no filter's
// sharpening (an enlarged picture's, and pixel art's, as in `grey`). False
// when the reduction holds no grid.
bool fit_reduction(const Reduction& reduction, const FitOptions& options, GreyImage& grey,
                   GreyImage* by_area = nullptr);
bool fit_reduction(const Reduction& reduction, Fit fit, GreyImage& grey); // on white

} // namespace zorvanel
