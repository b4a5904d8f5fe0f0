// A JPEG's marker segments, walked by the lengths they give: the one walk
// of the checks, of the Windows build's orientation and of the page's size.
#include "bytes/big_endian.hpp"
#include "reading/picture_readers.hpp"

namespace zorvanel {
namespace {

constexpr std::uint8_t kTemporary = 0x01;
constexpr std::uint8_t kFirstFrame = 0xC0;
constexpr std::uint8_t kLastFrame = 0xCF;
constexpr std::uint8_t kReservedFrame = 0xC8;
constexpr std::uint8_t kArithmeticConditioning = 0xCC;
constexpr std::size_t kLengthSize = 2; // counted in the length

} // namespace

bool is_jpeg_marker_alone(std::uint8_t marker) {
    return marker == 0 || marker == kJpegStartOfImage || marker == kJpegEndOfImage ||
           marker == kTemporary || (marker >= kJpegFirstRestart && marker <= kJpegLastRestart);
}

bool is_jpeg_frame_marker(std::uint8_t marker) {
    return marker >= kFirstFrame && marker <= kLastFrame && marker != kJpegHuffmanTables &&
           marker != kReservedFrame && marker != kArithmeticConditioning;
}

bool next_jpeg_segment(const std::uint8_t* bytes, std::size_t size, std::size_t& at,
                       JpegSegment& segment) {
    if (at >= size || bytes[at] != kJpegMarker) {
        return false;
    }
    while (at < size && bytes[at] == kJpegMarker) {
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
