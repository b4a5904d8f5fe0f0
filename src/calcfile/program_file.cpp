#include "calcfile/program_file.hpp"

#include <cstring>

#include "calcfile/program_layout.hpp"
#include "bytes/little_endian.hpp"

namespace zorvanel {
namespace {

using namespace layout;
static_assert(kChecksumAt + kChecksumSize == kProgramFileBaseSize);

void put(const void* bytes, std::size_t count, ProgramFile& file) {
    std::memcpy(file.bytes.data() + file.size, bytes, count);
    file.size += count;
}

void put_zeros(std::size_t count, ProgramFile& file) {
    std::memset(file.bytes.data() + file.size, 0, count);
    file.size += count;
}

// A 16-bit number in file order.
struct Le16 {
    std::uint8_t bytes[2];
};

Le16 le16(std::size_t value) {
    Le16 number;
    put16(number.bytes, static_cast<std::uint32_t>(value));
    return number;
}

void write_summed(Le16 value, ProgramFile& file, std::uint16_t& sum) {
    write_summed(value.bytes, sizeof value.bytes, file, sum);
}

} // namespace

void write_summed(const std::uint8_t* bytes, std::size_t count, ProgramFile& file,
                  std::uint16_t& sum) {
    for (std::size_t i = 0; i < count; ++i) {
        sum = static_cast<std::uint16_t>(sum + bytes[i]);
    }
    put(bytes, count, file);
}

std::uint16_t data_section_sum(const std::uint8_t* file, std::size_t display_length) {
    std::uint16_t sum = 0;
    for (std::size_t i = kDataSectionAt; i < kChecksumAt + display_length; ++i) {
        sum = static_cast<std::uint16_t>(sum + file[i]);
    }
    return sum;
}

void write_program_file(const VariableName& variable, const DisplayName& display,
                        const PlaneImage& planes, ProgramFile& file) {
    const std::size_t l = display.length;
    const auto* name = reinterpret_cast<const std::uint8_t*>(display.chars.data());
    const auto* letters = reinterpret_cast<const std::uint8_t*>(variable.letters.data());
    const auto* tag = reinterpret_cast<const std::uint8_t*>(kFormatTag);
    const std::uint8_t type = kProtectedProgram;
    const std::uint8_t display_field_length = static_cast<std::uint8_t>(l + 1);
    const std::uint8_t zero = 0;

    file.size = 0;
    put(kSignature, sizeof kSignature, file);
    put_zeros(kCommentSize, file);
    put(le16(kDataSectionBaseLength + l).bytes, 2, file);

    std::uint16_t sum = 0;
    write_summed(le16(kVariableHeaderLength), file, sum);
    write_summed(le16(kVariableDataBaseLength + l), file, sum);
    write_summed(&type, 1, file, sum);
    write_summed(letters, variable.length, file, sum);
    put_zeros(kVariableNameMax - variable.length, file);
    write_summed(le16(kVariableDataBaseLength + l), file, sum);
    write_summed(le16(kProgramBodyBaseLength + l), file, sum);
    write_summed(tag, kFormatTagSize, file, sum);
    write_summed(&display_field_length, 1, file, sum);
    write_summed(name, l, file, sum);
    write_summed(&zero, 1, file, sum);
    write_summed(planes.data(), planes.size(), file, sum);
    put(le16(sum).bytes, 2, file);
}

} // namespace zorvanel
