// The command line's bitmap argument, and the names made from an argument.
#pragma once

#include <array>
#include <cstddef>

#include "calcfile/name_types.hpp"

namespace zorvanel {

inline constexpr char kProgramExtension[] = ".8xp";

// The options every program knows. The first two print and end the run
// (zorvanel takes each only as its one argument); after "--" an argument
// is a file name even when it begins with "--".
inline constexpr char kHelpOption[] = "--help";
// zorvanel-prepare's and zorvanel-preview's other name for --help.
inline constexpr char kShortHelpOption[] = "-h";
inline constexpr char kVersionOption[] = "--version";
inline constexpr char kEndOfOptions[] = "--";

// True for an argument that looks like an option: it begins with "--".
bool is_option(const char* argument);

// The length of an option's name, "--" included: up to its '=', or the
// whole argument.
int option_name_length(const char* argument);

// Up to 8 letters, then ".8xp" and its terminating zero.
using OutputFileName = std::array<char, kVariableNameMax + sizeof kProgramExtension>;

// True when `argument` contains ".bmp" and its first ".bmp" ends it; case counts.
bool is_bitmap_argument(const char* argument);

// Makes the output file name and the variable name from the first 8
// characters of `source`, cut before the first dot.
// False unless what is left is 1 to 8 ASCII letters, and false for a
// `source` with a directory part anywhere in it.
bool derive_names(const char* source, OutputFileName& file_name, VariableName& variable);

// True when `path` ends in ".8xp", in any case.
bool has_program_extension(const char* path);

// True when `path` ends in ".bmp", in any case.
bool has_bitmap_extension(const char* path);

// derive_names on the last part of `path`, what follows its last directory
// separator, for a path that says where the file goes; `directory_length`
// is the length of the part before (0 when there is none).
bool derive_names_from_last_part(const char* path, std::size_t& directory_length,
                                 OutputFileName& file_name, VariableName& variable);
} // namespace zorvanel
