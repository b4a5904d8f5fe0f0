// Every line the programs end a run with: those that more than one
// program prints, then each program's own.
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
inline constexpr char kNameNotRead[] = "Error: Display name could not be read";

// Lines of the preview tool and the preparer, which read a whole file and
// are told the output file's name.
inline constexpr char kOutputIsInput[] = "Error: Output file is the input file";
inline constexpr char kInputNotRead[] = "Error: Input file could not be read";

// The success line, around the output file name.
inline constexpr char kCreated[] = "\"%s\" has been successfully created";

// The preview tool's lines.
inline constexpr char kPreviewUsage[] = "Usage: zorvanel-preview [--gamma=srgb|G] file.8xp out.bmp";
inline constexpr char kPreviewFlashModel[] =
    "Error: TI-83 Plus flash-model file; only the TI-83 layout is read";
inline constexpr char kPreviewSignature[] = "Error: Not a TI-83 series variable file";
inline constexpr char kPreviewFormatTag[] = "Error: Not a Zorvanel 1.0 picture";
inline constexpr char kPreviewType[] = "Error: Variable is not a protected program";
inline constexpr char kPreviewDisplayName[] = "Error: Display name is malformed";
inline constexpr char kPreviewSize[] = "Error: File size does not fit its display name";
inline constexpr char kPreviewLengths[] = "Error: Length fields do not fit the display name";
inline constexpr char kPreviewVariableName[] = "Error: Variable name is not 1 to 8 capital letters";
inline constexpr char kPreviewChecksum[] = "Error: Checksum does not match the data";
inline constexpr char kPreviewPlanes[] = "Error: Planes hold a pixel of no level";
// The variable name, the display name and the bitmap written.
inline constexpr char kPreviewWritten[] =
    "Variable %s, display name \"%s\": \"%s\" has been written";

// The preparer's lines, besides the shared ones above.
inline constexpr char kPrepareUsage[] =
    "Usage: zorvanel-prepare [--dither=floyd-steinberg|atkinson|ordered|none] "
    "[--fit=crop|pad] [--contrast=auto|none] [--gamma=srgb|G] picture|--chart out.bmp";
inline constexpr char kPrepareFileTooLarge[] = "Error: Input file is larger than 256 MB";
inline constexpr char kPrepareNotAPicture[] = "Error: Not a PNG, JPEG, BMP or PNM picture";
inline constexpr char kPrepareTooLarge[] =
    "Error: Picture is larger than 16384 pixels a side or 256 MB decoded";
inline constexpr char kPrepareDamaged[] = "Error: Picture is damaged or cut short";
inline constexpr char kPrepareNoMemory[] = "Error: Not enough memory for the picture";
// The bitmap written and its number of shades, and how many of them the
// preparation gave one pixel each.
inline constexpr char kPrepareWritten[] = "\"%s\" has been written in %d shades";
inline constexpr char kPrepareWrittenGivenOne[] =
    "\"%s\" has been written in %d shades, 1 of them on one pixel";
inline constexpr char kPrepareWrittenGiven[] =
    "\"%s\" has been written in %d shades, %d of them on one pixel each";

} // namespace zorvanel
