// Every line the programs end a run with: those that more than one
// program prints, then each program's own.
#pragma once

namespace zorvanel {

// --version, in every program: its name and version, then its licence.
inline constexpr char kVersion[] = "%s %s\nMIT licence: see LICENSE";
inline constexpr char kUsage[] = "Usage: zorvanel file.bmp [file.8xp]";
inline constexpr char kHelp[] =
    "Usage: zorvanel file.bmp [file.8xp]\n"
    "Converts a 96 x 64 Windows bitmap in exactly seven shades into a program\n"
    "file (.8xp) that the Zorvanel Viewer shows on TI-83 Plus calculators.\n"
    "\n"
    "  file.bmp   the picture: 24 bits a pixel, uncompressed, rows bottom-up;\n"
    "             the argument must end in .bmp, in lower case\n"
    "  file.8xp   where the file and variable names come from: 1 to 8 letters\n"
    "             before a dot; without it, the picture's name. Any further\n"
    "             arguments are ignored.\n"
    "\n"
    "It asks on standard output for the name the calculator displays (at most\n"
    "32 characters from space to ~, and 92 pixels), reads it from standard\n"
    "input, and writes NAME.8xp into the current directory.\n"
    "\n"
    "  --help     print this help and exit\n"
    "  --version  print the version and exit\n"
    "Each is recognised only as the one argument.\n"
    "zorvanel-prepare makes such a bitmap, or the .8xp itself, from any picture.\n";
inline constexpr char kInputNotOpened[] = "Error: Input file could not be opened";
inline constexpr char kNoNameFromInput[] = "Error: Could not generate valid output file name";
inline constexpr char kInvalidOutputName[] = "Error: Invalid output file name";
inline constexpr char kOutputNotOpened[] = "Error: Output file could not be opened.";
inline constexpr char kIncompatibleBitmap[] = "Error: Incompatible Bitmap";
inline constexpr char kNotSevenColors[] = "Error: Bitmap must have 7 colors";
inline constexpr char kOutputNotWritten[] = "Error: Output file could not be written.";
// The new file is in place, but its folder could not be flushed to the disk.
inline constexpr char kOutputNotFlushed[] =
    "Error: Output file was written but may not survive a power loss";
inline constexpr char kNameNotRead[] = "Error: Display name could not be read";

// Lines of the preview tool and the preparer, which read a whole file and
// are told the output file's name.
inline constexpr char kOutputIsInput[] = "Error: Output file is the input file";
inline constexpr char kInputNotRead[] = "Error: Input file could not be read";

// To a line about a file, the preview and the preparer add the file's name
// and the system's reason: "LINE: NAME: REASON". After a line that ends in
// a full stop, a space takes the first colon's place.
inline constexpr char kFileFault[] = "%s%s%s: %s";
inline constexpr char kFileFaultNoReason[] = "%s%s%s";
// The lines of theirs about a command line they do not take.
inline constexpr char kUnknownOption[] = "Error: Unknown option %.*s";
inline constexpr char kOptionValue[] = "Error: --%s takes %s, not '%s'";
// An option that takes a value, given without one, and what it takes.
inline constexpr char kOptionNeedsValue[] = "Error: --%s needs a value: %s";
inline constexpr char kEmptyOutputName[] =
    "Error: Output file could not be opened. Its name is empty";
// The converter's line, then the rule it applies: the preparer's, for a
// .8xp output that makes no name.
inline constexpr char kInvalidOutputNameRule[] =
    "Error: Invalid output file name: 1 to 8 letters before .8xp";

// The success line, around the output file name.
inline constexpr char kCreated[] = "\"%s\" has been successfully created";

// The preview tool's lines.
inline constexpr char kPreviewUsage[] = "Usage: zorvanel-preview [--gamma=srgb|G] file.8xp out.bmp "
                                        "(zorvanel-preview --help tells more)";
inline constexpr char kPreviewOutputEnding[] = "Error: Output file must end in .bmp: %s";
inline constexpr char kPreviewHelp[] =
    "Usage: zorvanel-preview [--gamma=srgb|G] file.8xp out.bmp\n"
    "Reads a calculator file written by zorvanel, checks every field of it, and\n"
    "writes its picture as the Zorvanel Viewer shows it: a 96 x 64, 24-bit\n"
    "bitmap in seven greys.\n"
    "\n"
    "  file.8xp   the calculator file to read\n"
    "  out.bmp    the bitmap to write; any further arguments are ignored\n"
    "  --gamma=srgb|G\n"
    "             the greys: even steps of sRGB values (srgb), or level k at\n"
    "             ((6 - k) / 6)^G of white's light, G from 0.25 to 4\n"
    "  -h, --help print this help and exit\n"
    "  --version  print the version and exit\n"
    "  --         end of the options: what follows is a file name even when it\n"
    "             begins with --\n";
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
inline constexpr char kPrepareUsage[] = "Usage: zorvanel-prepare [OPTION]... picture|--chart "
                                        "out.bmp|out.8xp (zorvanel-prepare --help tells more)";
inline constexpr char kPrepareOutputEnding[] =
    "Error: Output file must end in .bmp (a bitmap) or .8xp (a calculator file): %s";
inline constexpr char kPrepareTitleOfABitmap[] =
    "Error: --title is the display name of a .8xp output; a bitmap has none";
inline constexpr char kPrepareChartAndAPicture[] =
    "Error: --chart takes the picture's place: give it the output alone";
// A --title that the converter's check refuses: the converter's line, then
// what --title was and the rule (the lengths are kDisplayNameMax and
// kDisplayWidthMax).
inline constexpr char kPrepareTitleRule[] = "at most 32 characters and 92 pixels";
inline constexpr char kPrepareTitleTooLong[] = "%s: --title is %lu characters; %s";
inline constexpr char kPrepareTitleTooWide[] = "%s: --title is %d pixels wide; %s";
inline constexpr char kPrepareTitleCharacter[] = "%s in --title; printable ASCII from space to ~";
// What --title takes, for the line of a --title without a value.
inline constexpr char kPrepareTitleValues[] =
    "the display name, at most 32 characters and 92 pixels";
// The help: its usage, then its first paragraph, made with the formats that
// the system reads ("%s" for them, "%s" for those it reads with a codec) and
// folded to kHelpColumns, then its options.
inline constexpr char kPrepareHelpUsage[] =
    "Usage: zorvanel-prepare [OPTION]... picture out.bmp|out.8xp\n"
    "  or:  zorvanel-prepare [OPTION]... --chart out.bmp|out.8xp\n";
inline constexpr char kPrepareHelpTurns[] =
    "Turns a %s picture into a 96 x 64 bitmap in the seven shades that zorvanel "
    "converts or, for an output ending in .8xp (in any case), straight into the "
    "calculator file.";
inline constexpr char kPrepareHelpTurnsWithCodec[] =
    "Turns a %s picture (or %s, where the system has their codecs) into a 96 x 64 "
    "bitmap in the seven shades that zorvanel converts or, for an output ending "
    "in .8xp (in any case), straight into the calculator file.";
inline constexpr int kHelpColumns = 76;
inline constexpr char kPrepareHelpOptions[] =
    "\n"
    "  picture    the picture to read\n"
    "  out.bmp    the bitmap to write\n"
    "  out.8xp    the calculator file to write: its file and variable names\n"
    "             come from the last part of the argument as zorvanel makes\n"
    "             them from its second argument (1 to 8 letters before a dot)\n"
    "  --dither=search|floyd-steinberg|atkinson|ordered|none\n"
    "             how the light becomes the seven shades (search)\n"
    "  --fit=auto|crop|pad|pixels\n"
    "             fill the screen and cut the overhang (crop), show the whole\n"
    "             picture on the background (pad), or enlarge pixel art by a\n"
    "             whole factor, every pixel a sharp square (pixels); auto:\n"
    "             pixels for a small picture of few colours, pad for one\n"
    "             with transparency or on a plain ground, else crop\n"
    "  --gravity=auto|centre|top|bottom|left|right\n"
    "             what the crop keeps: the window with the most detail, skin\n"
    "             and colour (auto), the middle (centre), or an end\n"
    "  --background=auto|white|black\n"
    "             what shows through transparency and fills the margins;\n"
    "             auto: black for a light picture, else white\n"
    "  --contrast=auto|none\n"
    "             stretch the light towards black and white (auto), or keep\n"
    "             the picture's own tones (none)\n"
    "  --gamma=srgb|G\n"
    "             how light the screen shows each level: even steps of sRGB\n"
    "             values (srgb), or level k at ((6 - k) / 6)^G of white's\n"
    "             light, G from 0.25 to 4; the chart tells which\n"
    "  --chart    write the calibration chart instead of a picture: six bands\n"
    "             for G = 1.0, 1.4, 1.8, 2.2, 2.6 and 3.0, marked by one to six\n"
    "             dots; on the screen of a band's G its squares blend in\n"
    "  --title=TEXT\n"
    "             the display name of a .8xp; without it, it is asked for on\n"
    "             standard output and read from standard input, as zorvanel does\n"
    "  -h, --help print this help and exit\n"
    "  --version  print the version and exit\n"
    "  --         end of the options: what follows is a file name even when it\n"
    "             begins with --\n";
// Each line about a picture is followed by its file's name ("LINE: NAME",
// kFileFaultNoReason), on the page the name of the file chosen.
inline constexpr char kPrepareFileTooLarge[] = "Error: Input file is larger than 256 MB";
inline constexpr char kPrepareEmptyInput[] = "Error: Input file is empty";
// Which formats are read differs between systems (see the manual page).
inline constexpr char kPrepareNotAPicture[] = "Error: Not a picture in a format that is read";
// Each format's longest side (max_picture_side), and on the page the
// browser's canvas, which holds every picture to 16384 pixels a side.
inline constexpr char kPrepareTooLarge[] =
    "Error: Picture has a side longer than its format takes (JPEG 65500 pixels, PNG, GIF and "
    "TIFF 65535, WebP 16383, others 16384)";
inline constexpr char kPageTooLarge[] = "Error: Picture is larger than 16384 pixels a side";
inline constexpr char kPrepareTooManyPixels[] = "Error: Picture has more pixels than 16384 x 16384";
inline constexpr char kPrepareDamaged[] = "Error: Picture is damaged or cut short";
inline constexpr char kPrepareNoMemory[] =
    "Error: Picture needs more memory to decode than 512 MB, or than there is";
// A read that gave no grid, which no decoder's success leaves.
inline constexpr char kPrepareNoPicture[] = "Error: No picture was read to prepare";
inline constexpr char kPrepareOneShade[] = "Error: Picture shows nothing but one shade";
inline constexpr char kPrepareLosslessJpeg[] = "Error: Lossless JPEG is not read";
inline constexpr char kPrepare12BitJpeg[] = "Error: 12-bit JPEG is not read";
inline constexpr char kPrepareTiffComplex[] = "Error: TIFF of complex samples is not read";
inline constexpr char kPrepareTiffFloatLayout[] =
    "Error: TIFF of floating-point samples is not read but in grey or RGB of 16, 32 or 64 bits";
inline constexpr char kPrepareTiffIntegerBits[] =
    "Error: TIFF of integer samples is not read but of 1, 2, 4, 8 or 16 bits";
inline constexpr char kPrepareTooComplex[] =
    "Error: SVG drawing has more elements, filters or references than are drawn";
// The process that decodes a picture, apart from the program, ended
// without handing it back: the line, the file's name, then what stopped it
// ("LINE: NAME: REASON", kFileFault).
inline constexpr char kPrepareTooSlow[] = "Error: Picture takes longer to decode than 10 seconds";
inline constexpr char kPrepareDecoderStopped[] = "Error: Picture's decoder stopped";
inline constexpr char kPrepareDecoderNotStarted[] = "Error: Picture's decoder could not be started";
// The bitmap written and its number of shades, and how many of them the
// preparation gave one pixel each.
inline constexpr char kPrepareWritten[] = "\"%s\" has been written in %d shades";
inline constexpr char kPrepareWrittenGivenOne[] =
    "\"%s\" has been written in %d shades, 1 of them on one pixel";
inline constexpr char kPrepareWrittenGiven[] =
    "\"%s\" has been written in %d shades, %d of them on one pixel each";

} // namespace zorvanel
