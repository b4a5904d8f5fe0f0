// A JPEG's marker segments, walked by the lengths they give: the one walk
// of the checks, of the Windows build's orientation and of the page's size.
#include "bytes/big_endian.hpp"
#include "prepare/picture_readers.hpp"

namespace zorvanel {
namespace {

constexpr std::uint8_t kMarker = 0xFF;
constexpr std::uint8_t kStartOfImage = 0xD8;
constexpr std::uint8_t kEndOfImage = 0xD9;
constexpr std::uint8_t kTemporary = 0x01;
constexpr std::uint8_t kFirstRestart = 0xD0;
constexpr std::uint8_t kLastRestart = 0xD7;
constexpr std::uint8_t kFirstFrame = 0xC0;
constexpr std::uint8_t kLastFrame = 0xCF;
constexpr std::uint8_t kHuffmanTables = 0xC4;
constexpr std::uint8_t kReservedFrame = 0xC8;
constexpr std::uint8_t kArithmeticConditioning = 0xCC;
constexpr std::size_t kLengthSize = 2; // counted in the length

} // namespace

bool is_jpeg_marker_alone(std::uint8_t marker) {
    return marker == 0 || marker == kStartOfImage || marker == kEndOfImage ||
           marker == kTemporary || (marker >= kFirstRestart && marker <= kLastRestart);
}

bool is_jpeg_frame_marker(std::uint8_t marker) {
    return marker >= kFirstFrame && marker <= kLastFrame && marker != kHuffmanTables &&
           marker != kReservedFrame && marker != kArithmeticConditioning;
}

bool next_jpeg_segment(const std::uint8_t* bytes, std::size_t size, std::size_t& at,
                       JpegSegment& segment) {
    if (at >= size || bytes[at] != kMarker) {
        return false;
    }
    while (at < size && bytes[at] == kMarker) {
        ++at; // fill bytes
    }
    if (at >= size) {
        return false;
    }
    segment.marker = bytes[at++];
    segment.payload = bytes + at;
    segment.length = 0;
    if (is_jpeg_marker_alone(segment.marker)) {
        return true;
    }
    if (size - at < kLengthSize) {
        return false;
    }
    const std::size_t length = get_be16(bytes + at);
    if (length < kLengthSize || size - at < length) {
        return false;
    }
    segment.payload = bytes + at + kLengthSize;
    segment.length = length - kLengthSize;
    at += length;
    return true;
}

} // namespace zorvanel
