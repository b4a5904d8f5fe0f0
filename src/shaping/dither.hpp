// Quantising the picture's light to the seven shades the calculator shows.
#pragma once

#include <array>
#include <cstdint>

#include "picture/images.hpp"
#include "picture/levels.hpp"
#include "shaping/grey.hpp"

namespace zorvanel {

enum class Dither {
    kSearch,         // Floyd-Steinberg, then the search for the least error the eye sees
    kFloydSteinberg, // error diffusion, rows in alternate directions
    kAtkinson,       // error diffusion of three quarters of the error, rows alternating too
    kOrdered,        // Bayer 8 x 8 thresholds
    kNone,           // the nearest shade
};

// The threshold order of an 8 x 8 Bayer matrix, 0 to 63: the ordered
// dither's, and the finest even mix of two shades.
inline constexpr int kBayerSide = 8;
inline constexpr std::uint8_t kBayer[kBayerSide][kBayerSide] = {
    {0, 32, 8, 40, 2, 34, 10, 42},  {48, 16, 56, 24, 50, 18, 58, 26},
    {12, 44, 4, 36, 14, 46, 6, 38}, {60, 28, 52, 20, 62, 30, 54, 22},
    {3, 35, 11, 43, 1, 33, 9, 41},  {51, 19, 59, 27, 49, 17, 57, 25},
    {15, 47, 7, 39, 13, 45, 5, 37}, {63, 31, 55, 23, 61, 29, 53, 21},
};
inline constexpr int kBayerCells = kBayerSide * kBayerSide;

// Shade 0 (black) to 6 (white) for each pixel, index y * 96 + x.
using ShadeImage = std::array<std::uint8_t, kPixelCount>;
inline constexpr int kTopShade = kLevelCount - 1;

// The light of each shade on the screen, shade 0 (black, 0) first, up to
// shade 6 (white, 1): the levels' lights (picture/shades.hpp) from the
// other end.
using ShadeLights = std::array<float, kLevelCount>;

void shade_lights(float gamma, ShadeLights& lights);

// Each pixel's light, on the scale of the shades' (0 black, 1 white).
void grey_to_light(const GreyImage& grey, LightImage& light);

// Each pixel becomes one of the seven shades. The dithering works in light,
// as the eye averages it: the error carried from pixel to pixel is light,
// against each shade's own light.
void quantise(const LightImage& light, Dither dither, const ShadeLights& lights,
              ShadeImage& shades);
// The same for a picture of `width` x `height` pixels (at most the
// screen's), held row by row from the start of `light`, into the start of
// `shades`: pixel art at its own size, before its pixels become blocks.
void quantise(const LightImage& light, int width, int height, Dither dither,
              const ShadeLights& lights, ShadeImage& shades);

// The search for the halftone whose light, as the eye blurs it, lies
// nearest the picture's (a direct binary search). The eye is a Gaussian of
// one screen pixel (sigma) over linear light; the error is the squared
// difference of the two blurred pictures. Pass after pass, each pixel in
// turn takes the best of the moves that lower that error: one shade
// lighter, one shade darker, or a swap with one of its eight neighbours.
// It stops after a pass that changes nothing or after `most_passes`.
// Everything is in integers, so every platform gives the same shades.
// With kRefused, no move may make a speck (speck_at) that was not there.
enum class Specks {
    kRefused,
    kAllowed, // for the bench's long search, the best the measure allows
};
// The default's passes: enough to settle nearly every picture.
inline constexpr int kSearchPasses = 12;

// Starts from `shades` and improves them; returns the passes made.
int search_halftone(const LightImage& light, const ShadeLights& lights, int most_passes,
                    Specks specks, ShadeImage& shades);

// A pixel two or more shades from each of its neighbours: a lone dot that
// the eye picks out.
bool speck_at(const ShadeImage& shades, int x, int y);
int count_specks(const ShadeImage& shades);

// The most greys a picture may hold and still be quantised without
// dithering.
inline constexpr int kMostPlainGreys = kLevelCount;

// A picture of at most seven distinct greys in `picture` (its light before
// any change of contrast): each grey becomes the shade nearest to its light
// in `light` (after it), distinct greys staying distinct and in order, even
// where the contrast clipped them together (among the orders that keep them
// so, the one that moves the least light, pixel by pixel). False, with
// `shades` untouched, for more greys.
bool quantise_plain(const LightImage& picture, const LightImage& light, const ShadeLights& lights,
                    ShadeImage& shades);

// The flat tones of a picture of few colours, as the reduction counted
// them before it averaged any: their light on the screen's background
// (0 black, 1 white), before any change of contrast.
struct PlainTones {
    int count = 0; // 0: not a picture of so few tones
    std::array<float, kMostPlainGreys> light{};
};
// How near its tone's light a screen pixel lies to be of that tone: well
// past the rounding of the grid's averages, well within half the light
// between sRGB 0 and 1.
inline constexpr float kToneMatch = 1.0f / 16384;

using PixelFlags = std::array<bool, kPixelCount>;

// The flat tones of a drawing whose colours were not counted (an SVG, or a
// picture drawn with smoothed edges in many colours): the lights of its
// plain areas, each pixel as light as its neighbours to the right and below
// within kToneMatch, each of kDrawnToneShare of the screen or more; none
// (count 0) where they are fewer than two or more than kMostPlainGreys.
inline constexpr double kDrawnToneShare = 1.0 / 32;
PlainTones drawn_tones(const LightImage& picture);

// The pixels of `picture` (its light before any change of contrast) that
// lie on one of `tones`: each takes the shade of its tone, the tones
// distinct and in order, each as near its light in `light` (after the
// contrast) as that allows, as quantise_plain orders its greys; those
// pixels are `pinned`. The rest (the edges between tones, where the
// screen's pixels mix them, and margins) are left to the halftone. False,
// with nothing touched, when fewer than half the pixels lie on a tone (a
// texture of few colours finer than the screen's pixels).
bool quantise_tones(const LightImage& picture, const LightImage& light, const ShadeLights& lights,
                    const PlainTones& tones, ShadeImage& shades, PixelFlags& pinned);

// Gives each shade that no pixel has to one pixel, so that every shade the
// picture had stays: the pixel, among those whose shade others share,
// where the shade adds the least error the eye sees (as the search
// measures it), which lies in busy parts rather than flat ones; the pixels
// given keep apart and, where they can, are no specks. Missing shades are
// filled black first. Returns how
// many were given.
int give_missing_shades(const LightImage& light, const ShadeLights& lights, ShadeImage& shades);

// The picture's shades as the greys of a bitmap, level 0 (white) first.
void shades_to_keys(const ShadeImage& shades, const LevelPalette& greys, LevelImage& keys);

} // namespace zorvanel
