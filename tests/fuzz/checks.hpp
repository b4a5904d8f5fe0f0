// Properties that must hold for any input, whatever its bytes. Each check
// runs one input through a part of the converter and aborts when a property
// fails; the fuzz targets and the regression replay share them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace zorvanel::fuzz {

// Aborts, naming the property, when `property` does not hold.
inline void require(bool property, const char* what) {
    if (!property) {
        std::fprintf(stderr, "property failed: %s\n", what);
        std::abort();
    }
}

// Bytes as a bitmap file, through the reader, ranking, packing and the file
// writer: a failure, or a file whose lengths agree, whose checksum is the
// sum of its data section, and whose planes decode back to the picture.
void check_picture(const std::uint8_t* data, std::size_t size);

// Bytes as a command-line argument, through the name derivation.
void check_names(const std::uint8_t* data, std::size_t size);

// Bytes as standard input, through the display-name dialogue.
void check_display_name(const std::uint8_t* data, std::size_t size);

// Bytes as a calculator file, through the preview's reader: a valid file is
// rebuilt byte for byte from what was read out of it.
void check_program_file(const std::uint8_t* data, std::size_t size);

// Bytes as a picture file, read from a stream as the preparer reads one
// (through the system's decoders and our own readers), then fitted, toned
// and put through every quantiser: a refusal that holds no grid, or a
// picture within the limits whose result is the viewer's greys alone and,
// in seven shades, a bitmap that the converter reads and ranks.
void check_prepare(const std::uint8_t* data, std::size_t size);

// Bytes as a bitmap or a binary PNM file, through our own readers, twice:
// the same result both times; rows only after the reader has begun the
// picture (and that only within the limits), each once; on success, all
// of them; no rows for a picture refused before its pixels.
void check_bmp(const std::uint8_t* data, std::size_t size);
void check_pnm(const std::uint8_t* data, std::size_t size);

// Bytes as EXIF: an orientation from 1 to 8, which more bytes after do not
// change.
void check_exif(const std::uint8_t* data, std::size_t size);

// Bytes through the JPEG, PNG and GIF checks: one format at most, a JPEG
// frame within the limits, and a JPEG or PNG that passes unchanged by more
// bytes after its end.
void check_picture_checks(const std::uint8_t* data, std::size_t size);

// Bytes through the checks before libheif and librsvg: a fault of theirs,
// the same twice; a HEIF file that passes has a primary picture within the
// limits and the memory bound.
void check_heif_checks(const std::uint8_t* data, std::size_t size);
void check_svg_checks(const std::uint8_t* data, std::size_t size);

// Bytes as a child's hand-back of the grid: refused with nothing held, or
// a grid of sound values that prepares as a read one does.
void check_handback(const std::uint8_t* data, std::size_t size);

// Every fuzz target by its name, which is also the folder of its regressions.
struct Target {
    const char* name;
    void (*check)(const std::uint8_t* data, std::size_t size);
};
inline constexpr Target kTargets[] = {{"picture", check_picture},
                                      {"names", check_names},
                                      {"display_name", check_display_name},
                                      {"program_file", check_program_file},
                                      {"prepare", check_prepare},
                                      {"bmp", check_bmp},
                                      {"pnm", check_pnm},
                                      {"exif", check_exif},
                                      {"picture_checks", check_picture_checks},
                                      {"heif_checks", check_heif_checks},
                                      {"svg_checks", check_svg_checks},
                                      {"handback", check_handback}};

} // namespace zorvanel::fuzz
