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
#include "prepare/bitmap_rewrite.hpp"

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

// Binary grey (P5) or colour (P6).
bool is_pnm(const std::uint8_t* bytes, std::size_t size) {
    return size >= 2 && bytes[0] == 'P' && (bytes[1] == '5' || bytes[1] == '6');
}

// The first bytes of a file in one of the formats read: a file that
// begins so and still does not decode is a damaged picture.
bool starts_like_a_picture(const std::uint8_t* bytes, std::size_t size) {
    return is_pnm(bytes, size) || is_png(bytes, size) || starts_with(bytes, size, kJpegSignature) ||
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

// stb_image 2.27, the version Debian ships, builds each Huffman table of a
// JPEG into arrays of 256 codes without checking that the table holds no
// more: a table claiming more writes past them (fixed upstream in 2.28).
// Such a file is refused before stb_image sees it.
constexpr std::uint8_t kMarker = 0xFF;
constexpr std::uint8_t kHuffmanTables = 0xC4;
constexpr std::uint8_t kStartOfScan = 0xDA;
constexpr std::uint8_t kFirstRestart = 0xD0; // D0 to D7, then start and end of image
constexpr std::uint8_t kEndOfImage = 0xD9;
constexpr int kCodeLengths = 16;
constexpr int kMostCodes = 256;

std::size_t get16_big_endian(const std::uint8_t* bytes, std::size_t size, std::size_t at) {
    // Past the end, stb_image reads zeros.
    const auto byte = [&](std::size_t i) { return i < size ? bytes[i] : 0; };
    return static_cast<std::size_t>(byte(at)) << 8 | byte(at + 1);
}

// The Huffman tables of the segment whose length field is at `at`, read as
// stb_image reads them: false when one holds more codes than it can.
bool huffman_tables_fit(const std::uint8_t* bytes, std::size_t size, std::size_t at) {
    long left = static_cast<long>(get16_big_endian(bytes, size, at)) - 2;
    at += 2;
    while (left > 0 && at < size) {
        const int table_class = bytes[at] >> 4;
        const int table = bytes[at] & 0x0F;
        if (table_class > 1 || table > 3) {
            return true; // stb_image stops here
        }
        long codes = 0;
        for (std::size_t i = at + 1; i <= at + kCodeLengths && i < size; ++i) {
            codes += bytes[i];
        }
        if (codes > kMostCodes) {
            return false;
        }
        left -= 1 + kCodeLengths + codes;
        at += 1 + kCodeLengths + static_cast<std::size_t>(codes);
    }
    return true;
}

// Every Huffman table segment that stb_image may read in a JPEG file. The
// segments before the first scan are walked by their lengths, as it walks
// them; from the first scan on, or from anything out of order (where it
// searches for the next marker), every marker for Huffman tables counts.
bool jpeg_tables_fit(const std::uint8_t* bytes, std::size_t size) {
    if (!starts_with(bytes, size, kJpegSignature)) {
        return true;
    }
    std::size_t at = sizeof kJpegSignature;
    while (at + 4 <= size && bytes[at] == kMarker) {
        const std::uint8_t marker = bytes[at + 1];
        if (marker == kMarker) {
            ++at; // a fill byte
            continue;
        }
        if (marker == kStartOfScan || marker == 0 ||
            (marker >= kFirstRestart && marker <= kEndOfImage)) {
            break;
        }
        if (marker == kHuffmanTables && !huffman_tables_fit(bytes, size, at + 2)) {
            return false;
        }
        at += 2 + get16_big_endian(bytes, size, at + 2);
    }
    for (; at + 2 <= size; ++at) {
        if (bytes[at] == kMarker && bytes[at + 1] == kHuffmanTables &&
            !huffman_tables_fit(bytes, size, at + 2)) {
            return false;
        }
    }
    return true;
}

// stb_image 2.27 reads the numbers of a PNM header into an int without a
// bound, so a number of ten digits or more overflows it. The header is read
// here as stb_image reads it (white space and comments between the magic,
// the width, the height and the largest sample), and a number past the
// largest int refused. stb_image stops at the end of the file, and before
// the last byte: this reading takes no fewer digits than it does.
bool is_pnm_space(std::uint8_t c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

DecodeFault pnm_header_fault(const std::uint8_t* bytes, std::size_t size) {
    if (!is_pnm(bytes, size)) {
        return DecodeFault::kNone;
    }
    std::size_t at = 2;
    constexpr int kNumbers = 3; // width, height, largest sample
    for (int number = 0; number < kNumbers; ++number) {
        for (;;) {
            while (at < size && is_pnm_space(bytes[at])) {
                ++at;
            }
            if (at >= size || bytes[at] != '#') {
                break;
            }
            while (at < size && bytes[at] != '\n' && bytes[at] != '\r') {
                ++at;
            }
        }
        std::uint64_t value = 0;
        for (; at < size && bytes[at] >= '0' && bytes[at] <= '9'; ++at) {
            value = value * 10 + (bytes[at] - '0');
            if (value > INT_MAX) {
                return number < 2 ? DecodeFault::kTooLarge : DecodeFault::kDamaged;
            }
        }
    }
    return DecodeFault::kNone;
}

} // namespace

DecodeFault decode_picture(const std::uint8_t* bytes, std::size_t size, DecodedPicture& picture) {
    picture = DecodedPicture{};
    std::uint8_t* rewritten = nullptr;
    std::size_t rewritten_size = 0;
    switch (rewrite_bitmap(bytes, size, rewritten, rewritten_size)) {
    case Rewrite::kAsItIs:
        break;
    case Rewrite::kRewritten: {
        const DecodeFault fault = decode_picture(rewritten, rewritten_size, picture);
        std::free(rewritten);
        return fault;
    }
    case Rewrite::kTooLarge:
        return DecodeFault::kTooLarge;
    case Rewrite::kDamaged:
        return DecodeFault::kDamaged;
    case Rewrite::kNoMemory:
        return DecodeFault::kNoMemory;
    }
    if (!jpeg_tables_fit(bytes, size)) {
        return DecodeFault::kDamaged;
    }
    if (const DecodeFault fault = pnm_header_fault(bytes, size); fault != DecodeFault::kNone) {
        return fault;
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
