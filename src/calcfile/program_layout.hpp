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
#pragma once

#include <cstddef>
#include <cstdint>

#include "calcfile/name_types.hpp"
#include "picture/images.hpp"

namespace zorvanel::layout {

inline constexpr std::uint8_t kSignature[] = {'*', '*', 'T',  'I',  '8', '3',
                                              '*', '*', 0x1A, 0x0A, 0x00};
inline constexpr std::size_t kCommentSize = 42;
inline constexpr std::uint16_t kVariableHeaderLength = 11; // data length, type, name
inline constexpr std::uint8_t kProtectedProgram = 0x06;
inline constexpr char kFormatTag[] = "Zorvanel 1.0"; // written with its zero byte
inline constexpr std::size_t kFormatTagSize = sizeof kFormatTag;
inline constexpr std::size_t kChecksumSize = 2;

inline constexpr std::size_t kCommentAt = sizeof kSignature;
inline constexpr std::size_t kDataSectionLengthAt = kCommentAt + kCommentSize;
inline constexpr std::size_t kDataSectionAt = kDataSectionLengthAt + 2;
inline constexpr std::size_t kVariableDataLengthAt = kDataSectionAt + 2;
inline constexpr std::size_t kVariableTypeAt = kVariableDataLengthAt + 2;
inline constexpr std::size_t kVariableNameAt = kVariableTypeAt + 1;
inline constexpr std::size_t kVariableDataLengthAgainAt = kVariableNameAt + kVariableNameMax;
inline constexpr std::size_t kVariableDataAt = kVariableDataLengthAgainAt + 2;
inline constexpr std::size_t kProgramBodyAt = kVariableDataAt + 2;
inline constexpr std::size_t kDisplayFieldLengthAt = kProgramBodyAt + kFormatTagSize;
inline constexpr std::size_t kDisplayNameAt = kDisplayFieldLengthAt + 1;
// From here on each offset is L bytes later than its constant.
inline constexpr std::size_t kPlanesAt = kDisplayNameAt + 1;
inline constexpr std::size_t kChecksumAt = kPlanesAt + kPlaneImageSize;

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

static_assert(kVariableDataAt - kVariableDataLengthAt == 2 + kVariableHeaderLength);

// The three lengths for an empty display name; each grows by L.
inline constexpr std::size_t kDataSectionBaseLength = kChecksumAt - kDataSectionAt;
inline constexpr std::size_t kVariableDataBaseLength = kChecksumAt - kVariableDataAt;
inline constexpr std::size_t kProgramBodyBaseLength = kChecksumAt - kProgramBodyAt;
static_assert(kDataSectionBaseLength == 2336);
static_assert(kVariableDataBaseLength == 2321);
static_assert(kProgramBodyBaseLength == 2319);

} // namespace zorvanel::layout
