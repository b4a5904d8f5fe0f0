// Reading back a calculator program file that holds a converted picture.
#pragma once

#include <cstddef>
#include <cstdint>

#include "calcfile/name_types.hpp"
#include "calcfile/program_file.hpp"
#include "picture/images.hpp"

namespace zorvanel {

// What a file holds: everything else in it follows from these three.
struct ProgramContents {
    VariableName variable;
    DisplayName display;
    PlaneImage planes;
};

// The first thing found wrong with a file. They are checked in this order,
// save that the display name's length field is read before the size, which
// it fixes, and its characters after.
enum class ProgramFault {
    kNone,
    kFlashModel,   // a TI-83 Plus flash-model file, laid out differently
    kSignature,    // not a TI-83 series variable file
    kFormatTag,    // not a picture in this format: some other program or variable
    kType,         // not a protected program
    kDisplayName,  // display-name length, characters or zero byte
    kSize,         // the file is not 2393 + L bytes
    kLengths,      // a length field disagrees with the display name
    kVariableName, // not 1 to 8 capital letters padded with zeros
    kChecksum,     // the checksum is not the sum of the data section
};

// A reader needs to look at no more of a file than this: one byte past the
// largest valid file shows that a file is too long.
inline constexpr std::size_t kProgramFileReadLimit = kProgramFileMaxSize + 1;

// Checks every field of a whole file held in memory and takes out its contents.
ProgramFault parse_program_file(const std::uint8_t* bytes, std::size_t size,
                                ProgramContents& contents);

} // namespace zorvanel
