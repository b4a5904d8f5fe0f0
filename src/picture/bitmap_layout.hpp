// Where a Windows bitmap's headers keep their fields: the 14-byte file
// header, then an information header of at least 40 bytes.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zorvanel {

inline constexpr std::size_t kFileHeaderSize = 14;
inline constexpr std::size_t kMinInfoHeaderSize = 40;
inline constexpr std::size_t kHeadersSize = kFileHeaderSize + kMinInfoHeaderSize;

inline constexpr std::size_t kFileSizeAt = 2;
inline constexpr std::size_t kPixelOffsetAt = 10;
inline constexpr std::size_t kInfoSizeAt = 14;
inline constexpr std::size_t kWidthAt = 18;
inline constexpr std::size_t kHeightAt = 22;
inline constexpr std::size_t kColourPlanesAt = 26;
inline constexpr std::size_t kBitsPerPixelAt = 28;
inline constexpr std::size_t kCompressionAt = 30;
inline constexpr std::size_t kImageSizeAt = 34;
inline constexpr std::size_t kResolutionAt = 38; // horizontal, then vertical
static_assert(kCompressionAt + 4 <= kHeadersSize);

inline constexpr std::uint8_t kBitmapSignature[] = {'B', 'M'};
inline constexpr std::uint32_t kNoCompression = 0;
inline constexpr std::uint32_t kRunLengths8 = 1; // 8 bits a pixel, in runs
inline constexpr std::uint32_t kRunLengths4 = 2; // 4 bits a pixel, in runs

} // namespace zorvanel
