// The calibration chart: a picture to convert and send, which shows on the
// calculator which spacing of light (--gamma=G) its screen has.
#pragma once

#include "picture/levels.hpp"
#include "shaping/dither.hpp"

namespace zorvanel {

// The chart's bands, left to right, each 16 pixels wide, one for each G.
inline constexpr float kChartGammas[] = {1.0f, 1.4f, 1.8f, 2.2f, 2.6f, 3.0f};
inline constexpr int kChartBands = sizeof kChartGammas / sizeof kChartGammas[0];

// Band b (0 to 5) has b + 1 black marks along its top, on white. Below
// them, one row of squares for each of the levels 1 to 5 (lightest first):
// in band b, a solid square of the level on a fine mix of black and white
// pixels whose light is what G = kChartGammas[b] says that level gives.
// On the screen whose G that is, the squares blend into their mix.
void draw_chart(ShadeImage& shades);

// The chart as a picture in the greys of the spacing `gamma` (as
// prepare_picture gives a picture's keys).
void chart_keys(float gamma, LevelImage& keys);

} // namespace zorvanel
