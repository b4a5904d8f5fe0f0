// Builds names and calculator files in memory for the tests.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "bitmap_maker.hpp"
#include "calcfile/program_file.hpp"
#include "picture/levels.hpp"

namespace zorvanel::test {

inline VariableName variable_of(const char* letters) {
    VariableName v{};
    v.length = std::strlen(letters);
    std::memcpy(v.letters.data(), letters, v.length + 1);
    return v;
}

inline DisplayName display_of(const std::string& text) {
    DisplayName d{};
    text.copy(d.chars.data(), kDisplayNameMax);
    d.length = text.size();
    return d;
}

inline std::vector<std::uint8_t> program_file(const char* variable, const std::string& display,
                                              const PlaneImage& planes) {
    ProgramFile file{};
    write_program_file(variable_of(variable), display_of(display), planes, file);
    return {file.bytes.begin(), file.bytes.begin() + static_cast<std::ptrdiff_t>(file.size)};
}

// The file the converter must write for picture `seed` of random_levels,
// worked out with the library's own pieces.
inline std::vector<std::uint8_t> program_file_for(unsigned seed, const char* variable,
                                                  const std::string& display) {
    PlaneImage planes{};
    pack_planes(keys_for(random_levels(seed)), kEvenGreys, planes);
    return program_file(variable, display, planes);
}

} // namespace zorvanel::test
