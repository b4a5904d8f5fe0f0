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
// pixels go, down to none; then the first taken part of the way, down to
// three tenths of it. None of it is not among them: a drawing's light
// ground, left a light grey, shows the halftone's texture where the
// stretch makes it white.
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
    {kLowPercentile, kHighPercentile, 0.5f},
    {kLowPercentile, kHighPercentile, 0.3f},
};
// A drawing (mostly_flat) tries the first kStretchesForDrawings alone: a
// stretch part of the way could leave a flat area between two shades, a
// texture where the full stretch leaves it plain.
inline constexpr int kStretchesForDrawings = 7;
// A picture is mostly flat where kFlatShare of its pixels or more lie
// within kFlatStep of light of their neighbours to the right and below: a
// drawing's plain areas, which a photograph's grain and gradients hardly
// ever have.
inline constexpr double kFlatShare = 0.5;
inline constexpr float kFlatStep = 1.0f / 1024;
bool mostly_flat(const LightImage& picture);

// How much more error in light than the least a stretch may show and still
// be judged in sRGB values: about how far the error moves between
// stretches whose results look alike.
inline constexpr double kErrorLeeway = 0.1;
// The search's passes that judge a stretch: the halftone's error has
// mostly settled by then (its last passes move a few pixels), and a full
// search of every stretch would cost the run nine searches.
inline constexpr int kJudgingPasses = 4;

// `picture` stretched in key (stretch_in_key) by each of kStretchesTried,
// quantised by Floyd-Steinberg and then, but for a drawing's, by the first
// kJudgingPasses of the halftone search (the same judge whatever the
// dithering, so that every dithering shows the same stretch) and seen by
// the eye (eye_view). Of the stretches whose tone error (seen_tone) is no
// more than the first's, those whose error in light (seen_error) is within
// kErrorLeeway of the least among them are near enough, and of these a
// photograph keeps the one that bends its tones least: the least error in
// sRGB values (seen_error of the encoded views, seen_srgb), against
// `by_area`, the picture as the screen's square pixels show it; a drawing,
// and a photograph among equals, the nearest tone. Letting a few pixels go
// lifts the rest of the picture, but where those few carry it (the sun
// through trees, a few light spots) clipping them costs more than it
// lifts; and a stretch of light that moves the black point bends the
// tones as the eye scales them (its darks spread, the rest pressed
// together), which the error in light, unmoved by any linear change of
// light, cannot see, but the error in sRGB values, a scale near to the
// eye's lightness, does. The kept light goes to `light`, and its shades by `dither`
// to `shades`.
void stretch_and_quantise(const LightImage& picture, const LightImage& by_area, Dither dither,
                          const ShadeLights& lights, LightImage& light, ShadeImage& shades);

// The picture as the eye sees it from a little way off: its light blurred
// by a Gaussian of sigma one pixel (to 3 pixels each way, the edge pixels
// repeated past the edges). `seen` may be `light` itself.
void eye_view(const LightImage& light, LightImage& seen);

// How far apart two pictures, each as eye_view sees it, look: 1 less the
// correlation of their light, which no change of brightness or contrast
// moves (1 when either is flat).
double seen_error(const LightImage& a, const LightImage& b);

// `light` as sRGB values (0 to 1), in place: the eye's scale of tones,
// near to lightness.
void seen_srgb(LightImage& light);

// How far apart their tones are: the mean absolute difference of their
// sRGB values, 0 to 255.
double seen_tone(const LightImage& a, const LightImage& b);

} // namespace zorvanel
