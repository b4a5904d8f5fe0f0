#include "calcfile/program_reader.hpp"

#include <cstring>

#include "bytes/little_endian.hpp"
#include "calcfile/program_file.hpp"
#include "calcfile/program_layout.hpp"

namespace zorvanel {
namespace {

using namespace layout;

// The TI-83 Plus flash-model files begin so; their variable entry is laid
// out differently, and this reader does not read them.
constexpr char kFlashModelSignature[] = "**TI83F*";

bool is_capital(std::uint8_t c) {
    return c >= 'A' && c <= 'Z';
}

} // namespace

ProgramFault parse_program_file(const std::uint8_t* bytes, std::size_t size,
                                ProgramContents& contents) {
    // What kind of file this is comes first, so that another model's file or
    // another program is named as such rather than as a damaged picture.
    if (size >= sizeof kFlashModelSignature - 1 &&
        std::memcmp(bytes, kFlashModelSignature, sizeof kFlashModelSignature - 1) == 0) {
        return ProgramFault::kFlashModel;
    }
    if (size < sizeof kSignature || std::memcmp(bytes, kSignature, sizeof kSignature) != 0) {
        return ProgramFault::kSignature;
    }
    if (size < kProgramBodyAt + kFormatTagSize ||
        std::memcmp(bytes + kProgramBodyAt, kFormatTag, kFormatTagSize) != 0) {
        return ProgramFault::kFormatTag;
    }
    if (bytes[kVariableTypeAt] != kProtectedProgram) {
        return ProgramFault::kType;
    }
    if (size <= kDisplayFieldLengthAt) {
        return ProgramFault::kSize;
    }
    // The display-name field counts the name and its zero byte.
    const std::size_t field = bytes[kDisplayFieldLengthAt];
    if (field < 1 || field > kDisplayNameMax + 1) {
        return ProgramFault::kDisplayName;
    }
    const std::size_t l = field - 1;
    if (size != kProgramFileBaseSize + l) {
        return ProgramFault::kSize;
    }
    const std::uint8_t* display = bytes + kDisplayNameAt;
    for (std::size_t i = 0; i < l; ++i) {
        if (!is_display_character(static_cast<char>(display[i]))) {
            return ProgramFault::kDisplayName;
        }
    }
    if (display[l] != 0) {
        return ProgramFault::kDisplayName;
    }
    if (get16(bytes + kDataSectionLengthAt) != kDataSectionBaseLength + l ||
        get16(bytes + kDataSectionAt) != kVariableHeaderLength ||
        get16(bytes + kVariableDataLengthAt) != kVariableDataBaseLength + l ||
        get16(bytes + kVariableDataLengthAgainAt) != kVariableDataBaseLength + l ||
        get16(bytes + kVariableDataAt) != kProgramBodyBaseLength + l) {
        return ProgramFault::kLengths;
    }
    const std::uint8_t* name = bytes + kVariableNameAt;
    std::size_t letters = 0;
    while (letters < kVariableNameMax && is_capital(name[letters])) {
        ++letters;
    }
    for (std::size_t i = letters; i < kVariableNameMax; ++i) {
        if (name[i] != 0) {
            return ProgramFault::kVariableName;
        }
    }
    if (letters == 0) {
        return ProgramFault::kVariableName;
    }
    if (get16(bytes + kChecksumAt + l) != data_section_sum(bytes, l)) {
        return ProgramFault::kChecksum;
    }

    std::memcpy(contents.variable.letters.data(), name, letters);
    contents.variable.letters[letters] = '\0';
    contents.variable.length = letters;
    std::memcpy(contents.display.chars.data(), display, l + 1);
    contents.display.length = l;
    std::memcpy(contents.planes.data(), bytes + kPlanesAt + l, kPlaneImageSize);
    return ProgramFault::kNone;
}

} // namespace zorvanel
