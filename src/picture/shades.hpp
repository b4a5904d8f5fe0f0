// How light the screen shows each of the seven levels, and the greys that
// stand for them in a bitmap.
#pragma once

#include <array>

#include "picture/levels.hpp"

namespace zorvanel {

// The sRGB curve, both ways, on 0 (black) to 1 (white).
inline constexpr float kSrgbWhite = 255.0f; // white as an 8-bit sRGB value
float srgb_to_linear(float value);
float linear_to_srgb(float light);

// The spacing of the levels' light. kSrgbSteps: even steps of sRGB values
// (255, 212.5, ..., 0), the viewer's greys. Any other value G, from
// kLeastGamma to kMostGamma, gives level k ((6 - k) / 6)^G of white's
// light: G = 1 is even steps of light. Within those bounds the levels'
// greys, rounded to 8 bits, stay distinct.
inline constexpr float kSrgbSteps = 0;
inline constexpr float kLeastGamma = 0.25f;
inline constexpr float kMostGamma = 4.0f;

// The light of each level, level 0 (white, 1) first, down to level 6
// (black, 0).
using LevelLights = std::array<float, kLevelCount>;

void level_lights(float gamma, LevelLights& lights);

// The 8-bit grey of each level's light, level 0 first: kViewerGreys for
// kSrgbSteps.
void level_greys(float gamma, LevelPalette& greys);

// The name of kSrgbSteps as --gamma= takes it.
inline constexpr char kSrgbName[] = "srgb";

// The value of --gamma=: "srgb" (kSrgbSteps), or a number G written in
// digits with at most one point, from kLeastGamma to kMostGamma. False for
// anything else.
bool read_gamma(const char* text, float& gamma);

// What read_gamma takes, in words.
inline constexpr char kGammaValues[] = "srgb or a number from 0.25 to 4";
static_assert(kLeastGamma == 0.25f && kMostGamma == 4.0f, "the bounds as kGammaValues says them");

} // namespace zorvanel
