// Every line the converter ends a run with, but the success line.
#pragma once

namespace zorvanel {

inline constexpr char kUsage[] = "Usage: zorvanel file.bmp [file.8xp]";
inline constexpr char kInputNotOpened[] = "Error: Input file could not be opened";
inline constexpr char kNoNameFromInput[] = "Error: Could not generate valid output file name";
inline constexpr char kInvalidOutputName[] = "Error: Invalid output file name";
inline constexpr char kOutputNotOpened[] = "Error: Output file could not be opened.";
inline constexpr char kIncompatibleBitmap[] = "Error: Incompatible Bitmap";
inline constexpr char kNotSevenColors[] = "Error: Bitmap must have 7 colors";
inline constexpr char kOutputNotWritten[] = "Error: Output file could not be written.";

// Printed around the output file name on success.
inline constexpr char kCreatedOpen[] = "\"";
inline constexpr char kCreatedClose[] = "\" has been successfully created";

} // namespace zorvanel
