// Builds names and calculator files in memory for the tests.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "bitmap_maker.hpp"
#include "calcfile/program_file.hpp"
#include "picture/levels.hpp"

namespace zorvanel::test {

// The question the converter asks, as its user sees it.
inline const std::string kPrompt =
    "Name to display in Zorvanel Viewer (maximum 32 characters and 92 pixels): ";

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

// The data section of a whole calculator file (offset 55 up to the two
// checksum bytes) added up, every carry kept; its checksum is this % 65536.
template <class Bytes> std::uint64_t data_section_total(const Bytes& file) {
    std::uint64_t total = 0;
    for (std::size_t i = 55; i + 2 < file.size(); ++i) {
        total += static_cast<std::uint8_t>(file[i]);
    }
    return total;
}

// The planes of a whole calculator file whose display name is L characters.
inline PlaneImage planes_in_file(const std::string& file, std::size_t display_length) {
    PlaneImage planes{};
    std::memcpy(planes.data(), file.data() + 87 + display_length, planes.size());
    return planes;
}

// Sets a file's checksum right again after an edit, so that only the edit is wrong.
template <class Bytes> void fix_checksum(Bytes& file) {
    const std::uint64_t total = data_section_total(file);
    file[file.size() - 2] = static_cast<typename Bytes::value_type>(total & 0xFF);
    file[file.size() - 1] = static_cast<typename Bytes::value_type>(total >> 8 & 0xFF);
}

// A file of one ordinary program, HELLO, holding `body`, as link software
// writes it: in the classic TI-83 layout (11-byte variable entry) or in the
// TI-83 Plus flash-model one (signature **TI83F*, 13-byte entry).
inline std::vector<std::uint8_t> other_program_file(bool flash_model, const std::string& body) {
    const auto put16 = [](std::vector<std::uint8_t>& f, std::size_t value) {
        f.push_back(static_cast<std::uint8_t>(value & 0xFF));
        f.push_back(static_cast<std::uint8_t>(value >> 8 & 0xFF));
    };
    const std::string signature = flash_model ? "**TI83F*" : "**TI83**";
    std::vector<std::uint8_t> f(signature.begin(), signature.end());
    f.insert(f.end(), {0x1A, 0x0A, 0x00});
    f.resize(f.size() + 42, 0); // comment
    const std::size_t entry = flash_model ? 13 : 11;
    const std::size_t data = 2 + body.size();
    put16(f, 2 + entry + 2 + data); // data section
    const std::size_t section = f.size();
    put16(f, entry);
    put16(f, data);
    f.push_back(0x05); // program
    for (const char c : std::string("HELLO\0\0\0", 8)) {
        f.push_back(static_cast<std::uint8_t>(c));
    }
    if (flash_model) {
        f.insert(f.end(), {0x00, 0x00}); // version, flag
    }
    put16(f, data);
    put16(f, body.size());
    f.insert(f.end(), body.begin(), body.end());
    std::size_t sum = 0;
    for (std::size_t i = section; i < f.size(); ++i) {
        sum += f[i];
    }
    put16(f, sum & 0xFFFF);
    return f;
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
