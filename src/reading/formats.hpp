// Which picture formats each system reads: the one table behind the
// preparer's help, its lines for a format that a system does not read, and
// the page's.
#pragma once

#include <cstddef>

namespace zorvanel {

enum class Reads : unsigned char {
    kNo,
    kYes,
    kWithCodec, // where the system has the codec installed
};

enum FormatSystem : unsigned char { kLinux, kWindows, kPage, kSystemCount };

struct FormatRow {
    const char* name;
    Reads reads[kSystemCount]; // by FormatSystem
    // The Debian and Ubuntu package of the library that Linux loads when a
    // picture of the format needs it (the package recommends it); nullptr
    // for a library the program is linked with.
    const char* loaded_from;
};

inline constexpr FormatRow kFormats[] = {
    {"JPEG", {Reads::kYes, Reads::kYes, Reads::kYes}, nullptr},
    {"PNG", {Reads::kYes, Reads::kYes, Reads::kYes}, nullptr},
    {"GIF", {Reads::kYes, Reads::kYes, Reads::kYes}, nullptr},
    {"WebP", {Reads::kYes, Reads::kWithCodec, Reads::kYes}, nullptr},
    {"TIFF", {Reads::kYes, Reads::kYes, Reads::kNo}, nullptr},
    {"HEIC", {Reads::kYes, Reads::kWithCodec, Reads::kNo}, "libheif1"},
    {"AVIF", {Reads::kYes, Reads::kWithCodec, Reads::kYes}, "libheif1"},
    {"SVG", {Reads::kYes, Reads::kNo, Reads::kYes}, "librsvg2-2"},
    {"BMP", {Reads::kYes, Reads::kYes, Reads::kYes}, nullptr},
    {"PNM", {Reads::kYes, Reads::kYes, Reads::kYes}, nullptr},
};

inline constexpr std::size_t kFormatTextMax = 160;

// Writes the names of the formats that `system` reads as `reads` into
// `text`, in the table's order, as "A, B or C" with `last` (" or ",
// " and ") before the last; "" when there is none.
void list_formats(FormatSystem system, Reads reads, const char* last, char (&text)[kFormatTextMax]);

// Writes the line for a picture in `format` that `system` does not read,
// "Error: SVG pictures are not read on this system", with the systems that
// never read it naming those that do, and Linux, which reads it where its
// library can be loaded, naming the package to install.
void not_read_line(const char* format, FormatSystem system, char (&text)[kFormatTextMax]);
// The two forms of that line: the format, and where it is read.
inline constexpr char kNotReadLine[] = "Error: %s pictures are not read on this system";
inline constexpr char kNotReadHereLine[] =
    "Error: %s pictures are not read on this system; %s they are";
inline constexpr char kNotReadInstallLine[] =
    "Error: %s pictures are not read on this system (install %s)";

} // namespace zorvanel
