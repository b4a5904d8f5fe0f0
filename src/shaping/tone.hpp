// Contrast: the picture's light stretched towards the whole range.
#pragma once

#include "shaping/dither.hpp"
#include "shaping/grey.hpp"

namespace zorvanel {

enum class Contrast {
    kAuto, // stretched by stretch_in_key's rule
    kNone, // the picture's own tones: its light goes straight onto the shades
};

// The share of pixels let go dark at the low end and light at the high end
// of the stretch, so that a few stray pixels do not flatten the picture,
// and the light and dark ends that carry it are kept (docs/quality.md
// gives how they were chosen).
inline constexpr float kLowPercentile = 0.002f;
inline constexpr float kHighPercentile = 0.998f;
// The most the stretch multiplies the picture's range of light by: enough
// to bring out a flat texture, short of the full stretch that would turn it
// into salt and pepper (docs/quality.md gives the figures).
inline constexpr float kMostGain = 6;

// How far, in sRGB values (0 to 255), the stretch may move a picture's
// mean: it widens the range but keeps the key, so that a dusk stays dark,
// a light picture light (docs/quality.md gives the figures). Half the
// mean, from 4 to 20: a night of mean 6 may move 4, a dusk of 81 20.
inline constexpr double kKeyShare = 0.5;
inline constexpr double kLeastKeyLeeway = 4;
inline constexpr double kMostKeyLeeway = 20;

// Maps the light between the `low` and `high` shares of pixels (0 to 1,
// each taken at the rank share x (pixels - 1), rounded) onto a range at most
// `most_gain` times as wide, linearly, clipping what lies beyond: onto the
// whole range from black to white when that is no wider, or else about the
// same middle light, moved as little as keeps it within black and white.
// Stretching light, not sRGB values, keeps the proportions of light that
// the eye averages. A picture whose light there is one is left as it is.
void stretch_contrast(LightImage& light, float low = kLowPercentile, float high = kHighPercentile,
                      float most_gain = kMostGain);

// The mean sRGB value of `light`, 0 to 255.
double mean_srgb(const LightImage& light);

// How far a picture of mean sRGB value `key` may move: kKeyShare of it,
// within kLeastKeyLeeway and kMostKeyLeeway.
double key_leeway(double key);

// Where `light`, `picture` stretched, has a mean sRGB value further than
// key_leeway from `picture`'s, takes only as much of the stretch as keeps
// it within: each pixel that share of the way from its own light to the
// stretch's, so that no tone is bent and the stretch's order is kept.
void keep_key(LightImage& light, const LightImage& picture);

// The auto contrast: stretch_contrast (with kMostGain), then keep_key with
// the picture's own mean, so that the stretch widens the range but keeps
// the key: a dusk stays dark, a light picture light.
void stretch_in_key(LightImage& light, float low = kLowPercentile, float high = kHighPercentile);

void adjust_contrast(LightImage& light, Contrast contrast);

// The stretches the auto contrast tries for a picture it dithers: the
// shares of pixels let go dark and light, and how far each pixel is taken
// from its own light towards that stretch's (1: all the way).
// stretch_in_key's own rule first; then gentler ones, letting fewer
// pixels go, down to none; then the first taken part of the way.
struct StretchTried {
    float low;
    float high;
    float way;
};
inline constexpr StretchTried kStretchesTried[] = {
    {kLowPercentile, kHighPercentile, 1},
    {0.001f, 0.999f, 1},
    {0.0005f, 0.9995f, 1},
    {0, 1, 1},
    {kLowPercentile, kHighPercentile, 0.9f},
    {kLowPercentile, kHighPercentile, 0.8f},
    {kLowPercentile, kHighPercentile, 0.7f},
};
// How much more error than the least a stretch may show and still be kept
// for its nearer tone: about how far Floyd-Steinberg's error moves between
// stretches whose results look alike.
inline constexpr double kErrorLeeway = 0.1;

// `picture` stretched in key (stretch_in_key) by each of kStretchesTried,
// quantised by Floyd-Steinberg (quick, and the same judge whatever the
// dithering) and seen by the eye (eye_view). Of the stretches whose tone
// error (seen_tone) is no more than the first's, those whose error
// (seen_error) is within kErrorLeeway of the least among them are near
// enough, and of these the one nearest the picture's tone is kept (the
// first among equals). Letting a few pixels go lifts the rest of
// the picture, but where those few carry it (the sun through trees, a few
// light spots) clipping them costs more than it lifts; and where a
// stretch gains little, the picture's own tone is worth more. The kept
// light goes to `light`, and its shades by `dither` to `shades`.
void stretch_and_quantise(const LightImage& picture, Dither dither, const ShadeLights& lights,
                          LightImage& light, ShadeImage& shades);

// The picture as the eye sees it from a little way off: its light blurred
// by a Gaussian of sigma one pixel (to 3 pixels each way, the edge pixels
// repeated past the edges). `seen` may be `light` itself.
void eye_view(const LightImage& light, LightImage& seen);

// How far apart two pictures, each as eye_view sees it, look: 1 less the
// correlation of their light, which no change of brightness or contrast
// moves (1 when either is flat).
double seen_error(const LightImage& a, const LightImage& b);

// How far apart their tones are: the mean absolute difference of their
// sRGB values, 0 to 255.
double seen_tone(const LightImage& a, const LightImage& b);

} // namespace zorvanel
