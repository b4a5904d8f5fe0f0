// The command line's bitmap argument, and the names made from an argument.
#pragma once

#include <array>

#include "calcfile/name_types.hpp"

namespace zorvanel {

inline constexpr char kProgramExtension[] = ".8xp";

// Up to 8 letters, then ".8xp" and its terminating zero.
using OutputFileName = std::array<char, kVariableNameMax + sizeof kProgramExtension>;

// True when `argument` contains ".bmp" and its first ".bmp" ends it; case counts.
bool is_bitmap_argument(const char* argument);

// Makes the output file name and the variable name from the first 8
// characters of `source`, cut before the first dot that follows a non-dot.
// False unless what is left is 1 to 8 ASCII letters, and false for a
// `source` with a directory part anywhere in it.
bool derive_names(const char* source, OutputFileName& file_name, VariableName& variable);

// The value of --gamma=: "srgb" (kSrgbSteps), or a number G written in
// digits with at most one point, from kLeastGamma to kMostGamma
// (picture/shades.hpp). False for anything else.
bool read_gamma(const char* text, float& gamma);

} // namespace zorvanel
