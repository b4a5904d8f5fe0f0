// Properties that must hold for any input, whatever its bytes. Each check
// runs one input through a part of the converter and aborts when a property
// fails; the fuzz targets and the regression replay share them.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zorvanel::fuzz {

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

// Bytes as a picture file, through the preparer's decoding, fitting, tone
// and every quantiser: a refusal that holds no pixels, or a picture within
// the limits whose result is the viewer's greys alone and, in seven shades,
// a bitmap that the converter reads and ranks.
void check_prepare(const std::uint8_t* data, std::size_t size);

// Every fuzz target by its name, which is also the folder of its regressions.
struct Target {
    const char* name;
    void (*check)(const std::uint8_t* data, std::size_t size);
};
inline constexpr Target kTargets[] = {{"picture", check_picture},
                                      {"names", check_names},
                                      {"display_name", check_display_name},
                                      {"program_file", check_program_file},
                                      {"prepare", check_prepare}};

} // namespace zorvanel::fuzz
