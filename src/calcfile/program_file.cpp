// Calculator program file (TI-83 series variable file holding one protected
// program). L is the display-name length, 0 to 32; numbers are 16-bit
// little-endian.
//
//   offset   size   content                         bytes
//   ------  -----   ------------------------------  ----------------------------
//        0      8   signature "**TI83**"            2A 2A 54 49 38 33 2A 2A
//        8      3   signature tail                  1A 0A 00
//       11     42   comment                         00 ...
//       53      2   data-section length             L + 2336
//   -- data section: every byte below, up to the checksum, is summed --------
//       55      2   variable header length          0B 00
//       57      2   variable data length            L + 2321
//       59      1   variable type                   06 (protected program)
//       60      8   variable name                   A-Z, then 00 up to 8
//       68      2   variable data length again      L + 2321
//   -- variable data ---------------------------------------------------------
//       70      2   program body length             L + 2319
//   -- program body ----------------------------------------------------------
//       72     13   format tag                      "Zorvanel 1.0" 00
//       85      1   display-name field length       L + 1
//       86  L + 1   display name                    ... 00
//   87 + L   2304   the three bit planes
//   -- end of data section ---------------------------------------------------
// 2391 + L      2   checksum: data-section bytes summed, kept in 16 bits
#include "calcfile/program_file.hpp"

#include <cstring>

namespace zorvanel {
namespace {

constexpr std::uint8_t kSignature[] = {'*', '*', 'T', 'I', '8', '3', '*', '*', 0x1A, 0x0A, 0x00};
constexpr std::size_t kCommentSize = 42;
constexpr std::uint16_t kVariableHeaderLength = 11; // data length, type, name
constexpr std::uint8_t kProtectedProgram = 0x06;
constexpr char kFormatTag[] = "Zorvanel 1.0"; // written with its zero byte
constexpr std::size_t kFormatTagSize = sizeof kFormatTag;
constexpr std::size_t kChecksumSize = 2;

constexpr std::size_t kCommentAt = sizeof kSignature;
constexpr std::size_t kDataSectionLengthAt = kCommentAt + kCommentSize;
constexpr std::size_t kDataSectionAt = kDataSectionLengthAt + 2;
constexpr std::size_t kVariableDataLengthAt = kDataSectionAt + 2;
constexpr std::size_t kVariableTypeAt = kVariableDataLengthAt + 2;
constexpr std::size_t kVariableNameAt = kVariableTypeAt + 1;
constexpr std::size_t kVariableDataLengthAgainAt = kVariableNameAt + kVariableNameMax;
constexpr std::size_t kVariableDataAt = kVariableDataLengthAgainAt + 2;
constexpr std::size_t kProgramBodyAt = kVariableDataAt + 2;
constexpr std::size_t kDisplayFieldLengthAt = kProgramBodyAt + kFormatTagSize;
constexpr std::size_t kDisplayNameAt = kDisplayFieldLengthAt + 1;
// From here on each offset is L bytes later than its constant.
constexpr std::size_t kPlanesAt = kDisplayNameAt + 1;
constexpr std::size_t kChecksumAt = kPlanesAt + kPlaneImageSize;

static_assert(kCommentAt == 11);
static_assert(kDataSectionLengthAt == 53);
static_assert(kDataSectionAt == 55);
static_assert(kVariableDataLengthAt == 57);
static_assert(kVariableTypeAt == 59);
static_assert(kVariableNameAt == 60);
static_assert(kVariableDataLengthAgainAt == 68);
static_assert(kVariableDataAt == 70);
static_assert(kProgramBodyAt == 72);
static_assert(kDisplayFieldLengthAt == 85);
static_assert(kDisplayNameAt == 86);
static_assert(kPlanesAt == 87);
static_assert(kChecksumAt == 2391);
static_assert(kChecksumAt + kChecksumSize == kProgramFileBaseSize);
static_assert(kVariableDataAt - kVariableDataLengthAt == 2 + kVariableHeaderLength);

// The three lengths for an empty display name; each grows by L.
constexpr std::size_t kDataSectionBaseLength = kChecksumAt - kDataSectionAt;
constexpr std::size_t kVariableDataBaseLength = kChecksumAt - kVariableDataAt;
constexpr std::size_t kProgramBodyBaseLength = kChecksumAt - kProgramBodyAt;
static_assert(kDataSectionBaseLength == 2336);
static_assert(kVariableDataBaseLength == 2321);
static_assert(kProgramBodyBaseLength == 2319);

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
    return {
        {static_cast<std::uint8_t>(value & 0xFF), static_cast<std::uint8_t>(value >> 8 & 0xFF)}};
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

void build_program_file(const VariableName& variable, const DisplayName& display,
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

bool write_program_file(std::FILE* out, const VariableName& variable, const DisplayName& display,
                        const PlaneImage& planes) {
    ProgramFile file;
    build_program_file(variable, display, planes, file);
    return std::fwrite(file.bytes.data(), 1, file.size, out) == file.size && std::fflush(out) == 0;
}

} // namespace zorvanel
