// Reading a picture file: PNG, JPEG, BMP or PNM, decoded by stb_image.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zorvanel {

// The limits a picture must keep to. A file of at most kMaxInputBytes is
// read whole into memory, and its decoded pixels (at the file's own bit depth, before any reduction
// to 8 bits) must fit in the byte limit; both are checked before the pixels are decoded.
inline constexpr std::size_t kMaxInputBytes = std::size_t{1} << 28;   // 256 MiB
inline constexpr std::size_t kMaxDecodedBytes = std::size_t{1} << 28; // 256 MiB
inline constexpr int kMaxPictureSide = 1 << 14;                       // 16384 pixels

// A decoded picture as stb_image gives it: rows top first, `channels`
// bytes a pixel (1 grey, 3 red-green-blue, 4 red-green-blue-alpha).
struct DecodedPicture {
    std::uint8_t* pixels = nullptr;
    int width = 0;
    int height = 0;
    int channels = 0;
};

enum class DecodeFault {
    kNone,
    kNotAPicture, // no PNG, JPEG, BMP or PNM header
    kTooLarge,    // wider or higher than kMaxPictureSide, or more than kMaxDecodedBytes
    kDamaged,     // the decoder failed, or the data ends before the picture does
    kNoMemory,
};

// Decodes a picture file held in memory. On success `picture` owns its
// pixels until free_picture.
DecodeFault decode_picture(const std::uint8_t* bytes, std::size_t size, DecodedPicture& picture);

void free_picture(DecodedPicture& picture);

} // namespace zorvanel
