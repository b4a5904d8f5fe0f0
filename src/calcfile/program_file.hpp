// The calculator program file that carries a converted picture.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "calcfile/name_types.hpp"
#include "picture/images.hpp"

namespace zorvanel {

// The file for a display name of L characters is kProgramFileBaseSize + L bytes.
inline constexpr std::size_t kProgramFileBaseSize = 2393;
inline constexpr std::size_t kProgramFileMaxSize = kProgramFileBaseSize + kDisplayNameMax;

// A file being built: its bytes so far and how many there are.
struct ProgramFile {
    std::array<std::uint8_t, kProgramFileMaxSize> bytes;
    std::size_t size;
};

// Appends `count` bytes to `file` and adds each, unsigned, to the running
// 16-bit `sum`; carries out of 16 bits are dropped.
void write_summed(const std::uint8_t* bytes, std::size_t count, ProgramFile& file,
                  std::uint16_t& sum);

// The checksum that a whole file with a display name of `display_length`
// characters must carry: its data-section bytes (from offset 55 up to the
// checksum) added up unsigned, kept in 16 bits.
std::uint16_t data_section_sum(const std::uint8_t* file, std::size_t display_length);

// Writes the whole file into `file`, checksum included, from offset 0.
void write_program_file(const VariableName& variable, const DisplayName& display,
                        const PlaneImage& planes, ProgramFile& file);

} // namespace zorvanel
