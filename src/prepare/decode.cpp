// The picture decoders are stb_image's, compiled in here alone and only for
// the formats read: every other decoder it has (and the advisories filed
// against them: GIF, PSD, PIC, TGA, HDR) is left out. stb_image does no file
// I/O of its own; it reads the file's bytes, already in memory, through
// callbacks that notice when a decoder wants more bytes than there are.
#include "prepare/decode.hpp"

#include <climits>
#include <cstdlib>
#include <cstring>

#include "picture/bitmap_layout.hpp"
#include "prepare/run_lengths.hpp"

#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#define STBI_ONLY_BMP
#define STBI_ONLY_PNM
#define STBI_NO_STDIO
#define STBI_NO_HDR
#define STBI_NO_LINEAR
#define STBI_NO_FAILURE_STRINGS
// stb_image's own limit only turns away absurd headers; the pictures read
// are limited to kMaxPictureSide below, with a message that says so.
#define STBI_MAX_DIMENSIONS (1 << 24)
// Zero-filled: a decoder that leaves part of its output unwritten leaves
// black there, never earlier contents of the heap.
#define STBI_MALLOC(size) std::calloc(1, size)
#define STBI_REALLOC(pointer, size) std::realloc(pointer, size)
#define STBI_FREE(pointer) std::free(pointer)
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#include <stb_image.h>

namespace zorvanel {
namespace {

static_assert(kMaxPictureSide < STBI_MAX_DIMENSIONS);

constexpr std::size_t kFirstReadSize = std::size_t{1} << 20;
// stb_image refills its read buffer in blocks of this size; any other
// request is for that many bytes exactly.
constexpr int kRefillSize = 128;
constexpr std::uint8_t kPngSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr std::uint8_t kJpegSignature[] = {0xFF, 0xD8};

struct ByteSource {
    const std::uint8_t* bytes;
    std::size_t size;
    std::size_t at;
    bool ran_out; // a decoder asked for bytes past the end
};

int read_bytes(void* user, char* data, int wanted) {
    ByteSource& source = *static_cast<ByteSource*>(user);
    const std::size_t left = source.size - source.at;
    const std::size_t count = left < static_cast<std::size_t>(wanted) ? left : wanted;
    // A refill that finds the last few bytes is the normal end of a file;
    // a refill that finds none, or a short exact request, is a file cut short.
    if (count == 0 || (count < static_cast<std::size_t>(wanted) && wanted != kRefillSize)) {
        source.ran_out = true;
    }
    std::memcpy(data, source.bytes + source.at, count);
    source.at += count;
    return static_cast<int>(count);
}

void skip_bytes(void* user, int n) {
    ByteSource& source = *static_cast<ByteSource*>(user);
    if (n < 0) {
        const std::size_t back = static_cast<std::size_t>(-static_cast<long long>(n));
        source.at = back > source.at ? 0 : source.at - back;
    } else {
        const std::size_t left = source.size - source.at;
        source.at += static_cast<std::size_t>(n) < left ? static_cast<std::size_t>(n) : left;
    }
}

int at_end(void* user) {
    const ByteSource& source = *static_cast<const ByteSource*>(user);
    return source.at >= source.size;
}

constexpr stbi_io_callbacks kCallbacks = {read_bytes, skip_bytes, at_end};

template <std::size_t N>
bool starts_with(const std::uint8_t* bytes, std::size_t size, const std::uint8_t (&signature)[N]) {
    return size >= N && std::memcmp(bytes, signature, N) == 0;
}

bool is_png(const std::uint8_t* bytes, std::size_t size) {
    return starts_with(bytes, size, kPngSignature);
}

// The first bytes of a file in one of the formats read: a file that
// begins so and still does not decode is a damaged picture.
bool starts_like_a_picture(const std::uint8_t* bytes, std::size_t size) {
    const bool pnm = size >= 2 && bytes[0] == 'P' && (bytes[1] == '5' || bytes[1] == '6');
    return pnm || is_png(bytes, size) || starts_with(bytes, size, kJpegSignature) ||
           starts_with(bytes, size, kBitmapSignature);
}

// The channels to ask the decoder for. A PNG may carry transparency in a
// separate chunk that its header does not announce, so it is always asked
// for four. Every other format is asked for the channels it has, which
// keeps stb_image from converting channels itself (its PNM loader converts
// 16-bit samples with the wrong sample size).
int channels_to_ask(const std::uint8_t* bytes, std::size_t size, int channels_in_file) {
    if (is_png(bytes, size) || channels_in_file == 2 || channels_in_file == 4) {
        return 4;
    }
    return channels_in_file == 1 ? 1 : 3;
}

} // namespace

bool read_whole_file(std::FILE* in, std::uint8_t*& bytes, std::size_t& size, DecodeFault& fault) {
    // One byte more than the limit is room enough to see that a file is over it.
    std::size_t capacity = kFirstReadSize;
    bytes = static_cast<std::uint8_t*>(std::malloc(capacity));
    size = 0;
    fault = DecodeFault::kNoMemory;
    while (bytes != nullptr) {
        if (size == capacity) {
            if (size > kMaxInputBytes) {
                fault = DecodeFault::kFileTooLarge;
                break;
            }
            capacity = capacity * 2 > kMaxInputBytes ? kMaxInputBytes + 1 : capacity * 2;
            void* grown = std::realloc(bytes, capacity);
            if (grown == nullptr) {
                break;
            }
            bytes = static_cast<std::uint8_t*>(grown);
        }
        const std::size_t wanted = capacity - size;
        const std::size_t got = std::fread(bytes + size, 1, wanted, in);
        size += got;
        if (got < wanted) {
            if (std::ferror(in)) {
                fault = DecodeFault::kUnreadable;
                break;
            }
            if (size > kMaxInputBytes) {
                fault = DecodeFault::kFileTooLarge;
                break;
            }
            fault = DecodeFault::kNone;
            return true;
        }
    }
    std::free(bytes);
    bytes = nullptr;
    size = 0;
    return false;
}

DecodeFault decode_picture(const std::uint8_t* bytes, std::size_t size, DecodedPicture& picture) {
    picture = DecodedPicture{};
    std::uint8_t* expanded = nullptr;
    std::size_t expanded_size = 0;
    switch (expand_run_lengths(bytes, size, expanded, expanded_size)) {
    case Expansion::kNotRunLengths:
        break;
    case Expansion::kExpanded: {
        const DecodeFault fault = decode_picture(expanded, expanded_size, picture);
        std::free(expanded);
        return fault;
    }
    case Expansion::kTooLarge:
        return DecodeFault::kTooLarge;
    case Expansion::kDamaged:
        return DecodeFault::kDamaged;
    case Expansion::kNoMemory:
        return DecodeFault::kNoMemory;
    }
    ByteSource source{bytes, size, 0, false};
    int width = 0;
    int height = 0;
    int channels_in_file = 0;
    if (!stbi_info_from_callbacks(&kCallbacks, &source, &width, &height, &channels_in_file)) {
        return starts_like_a_picture(bytes, size) ? DecodeFault::kDamaged
                                                  : DecodeFault::kNotAPicture;
    }
    // A top-down bitmap's header gives its height as a negative number.
    if (height < 0 && height != INT_MIN && starts_with(bytes, size, kBitmapSignature)) {
        height = -height;
    }
    if (width <= 0 || height <= 0) {
        return DecodeFault::kDamaged;
    }
    if (width > kMaxPictureSide || height > kMaxPictureSide) {
        return DecodeFault::kTooLarge;
    }
    source = ByteSource{bytes, size, 0, false};
    const std::size_t sample_bytes = stbi_is_16_bit_from_callbacks(&kCallbacks, &source) ? 2 : 1;
    const int channels = channels_to_ask(bytes, size, channels_in_file);
    // Checked in 64 bits: 16384 x 16384 x 4 x 2 fits.
    const std::uint64_t decoded = std::uint64_t{static_cast<std::uint32_t>(width)} *
                                  static_cast<std::uint32_t>(height) * channels * sample_bytes;
    if (decoded > kMaxDecodedBytes) {
        return DecodeFault::kTooLarge;
    }
    source = ByteSource{bytes, size, 0, false};
    int decoded_width = 0;
    int decoded_height = 0;
    int ignored = 0;
    stbi_uc* pixels = stbi_load_from_callbacks(&kCallbacks, &source, &decoded_width,
                                               &decoded_height, &ignored, channels);
    if (pixels == nullptr || source.ran_out || decoded_width != width || decoded_height != height) {
        stbi_image_free(pixels);
        return DecodeFault::kDamaged;
    }
    picture.pixels = pixels;
    picture.width = width;
    picture.height = height;
    picture.channels = channels;
    return DecodeFault::kNone;
}

void free_picture(DecodedPicture& picture) {
    stbi_image_free(picture.pixels);
    picture = DecodedPicture{};
}

} // namespace zorvanel
