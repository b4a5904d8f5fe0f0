// PNM: "P4", "P5" or "P6" (binary) or "P1", "P2" or "P3" (the same as
// text), then the width, the height and (but for P4 and P1) the largest
// sample value, as decimal numbers with white space or comments before
// each. In the binary forms, exactly one white-space byte follows, then the
// rows, top first, with no filling between them but for P4, whose rows are
// whole bytes; in the text forms, every sample is a decimal number after
// white space or comments (P1's are single digits, which need nothing
// between them).
#include <cstring>

#include "reading/picture_readers.hpp"

namespace zorvanel {
namespace {

enum class Kind { kBits, kGrey, kColour };

// The kind of a file that is_pnm accepted.
Kind kind_of(std::uint8_t letter) {
    return letter == '1' || letter == '4'   ? Kind::kBits
           : letter == '2' || letter == '5' ? Kind::kGrey
                                            : Kind::kColour;
}

constexpr int kGreyAndColourNumbers = 3; // width, height, largest sample
constexpr int kBitsNumbers = 2;
constexpr std::uint8_t kWhiteSample = 255;

bool is_space(std::uint8_t c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Skips white space and comments ('#' to the end of the line).
void skip_blank(const std::uint8_t* bytes, std::size_t size, std::size_t& at) {
    for (;;) {
        while (at < size && is_space(bytes[at])) {
            ++at;
        }
        if (at >= size || bytes[at] != '#') {
            return;
        }
        while (at < size && bytes[at] != '\n' && bytes[at] != '\r') {
            ++at;
        }
    }
}

// Skips white space and comments, then reads one number. A number past
// `most` stops counting there (so none overflows) and reads as most + 1.
// False when no digit is there.
bool read_number(const std::uint8_t* bytes, std::size_t size, std::size_t& at, std::uint32_t most,
                 std::uint32_t& value) {
    skip_blank(bytes, size, at);
    if (at >= size || bytes[at] < '0' || bytes[at] > '9') {
        return false;
    }
    value = 0;
    for (; at < size && bytes[at] >= '0' && bytes[at] <= '9'; ++at) {
        if (value <= most) {
            value = value * 10 + (bytes[at] - '0');
        }
    }
    if (value > most) {
        value = most + 1;
    }
    return true;
}

// One row of a text PNM's `samples` samples into 8-bit pixels, `at` moving
// past them. False where the file ends first or holds something else.
bool read_text_row(const std::uint8_t* bytes, std::size_t size, std::size_t& at, Kind kind,
                   std::size_t samples, const std::uint8_t* scaled, std::uint8_t* out) {
    for (std::size_t i = 0; i < samples; ++i) {
        if (kind == Kind::kBits) {
            // One digit, 1 black, after white space or comments.
            skip_blank(bytes, size, at);
            if (at >= size || (bytes[at] != '0' && bytes[at] != '1')) {
                return false;
            }
            out[i] = bytes[at++] == '1' ? 0 : kWhiteSample;
            continue;
        }
        std::uint32_t value = 0;
        if (!read_number(bytes, size, at, kMaxPnmSample, value)) {
            return false;
        }
        out[i] = scaled[value > kMaxPnmSample ? kMaxPnmSample : value];
    }
    return true;
}

// What a PNM's header gives: its sides, its largest sample value, and
// where its samples start.
struct PnmHeader {
    std::uint32_t width;
    std::uint32_t height;
    std::uint32_t most;
    std::size_t at;
};

// The header of a PNM of `kind`, its sides held to the limits.
PictureFault read_pnm_header(const std::uint8_t* bytes, std::size_t size, Kind kind,
                             PnmHeader& header) {
    // Sides are counted only to one past the limit: that is enough to refuse them.
    const std::uint32_t side_bound = static_cast<std::uint32_t>(kMaxPictureSide);
    std::uint32_t numbers[kGreyAndColourNumbers] = {0, 0, 1};
    const std::uint32_t bounds[kGreyAndColourNumbers] = {side_bound, side_bound, kMaxPnmSample};
    const int count = kind == Kind::kBits ? kBitsNumbers : kGreyAndColourNumbers;
    std::size_t at = 2;
    for (int i = 0; i < count; ++i) {
        if (!read_number(bytes, size, at, bounds[i], numbers[i])) {
            return PictureFault::kDamaged;
        }
    }
    header = PnmHeader{numbers[0], numbers[1], numbers[2], at + 1};
    if (at >= size || !is_space(bytes[at]) || header.width == 0 || header.height == 0 ||
        header.most == 0 || header.most > kMaxPnmSample) {
        return PictureFault::kDamaged;
    }
    return check_picture_size(PictureFormat::kPnm, header.width, header.height);
}

// One row of a binary PNM (`in`) into 8-bit pixels.
void read_binary_row(const std::uint8_t* in, Kind kind, std::uint32_t width, std::size_t samples,
                     int sample_bytes, const std::uint8_t* scaled, std::uint8_t* out) {
    if (kind == Kind::kBits) {
        for (std::uint32_t x = 0; x < width; ++x) {
            out[x] = (in[x / 8] >> (7 - x % 8) & 1) != 0 ? 0 : kWhiteSample;
        }
    } else if (sample_bytes == 1) {
        for (std::size_t i = 0; i < samples; ++i) {
            out[i] = scaled[in[i]];
        }
    } else {
        for (std::size_t i = 0; i < samples; ++i) {
            out[i] = scaled[in[2 * i] << 8 | in[2 * i + 1]];
        }
    }
}

} // namespace

bool is_pnm(const std::uint8_t* bytes, std::size_t size) {
    return size >= 2 && bytes[0] == 'P' && bytes[1] >= '1' && bytes[1] <= '6';
}

PictureFault read_pnm_rows(const std::uint8_t* bytes, std::size_t size, const PictureRows& rows) {
    if (!is_pnm(bytes, size)) {
        return PictureFault::kNotAPicture;
    }
    const Kind kind = kind_of(bytes[1]);
    const bool text = bytes[1] <= '3';
    PnmHeader header{};
    if (const PictureFault fault = read_pnm_header(bytes, size, kind, header);
        fault != PictureFault::kNone) {
        return fault;
    }
    const std::uint32_t width = header.width;
    const std::uint32_t height = header.height;
    const std::uint32_t most = header.most;
    std::size_t at = header.at;
    const int channels = kind == Kind::kColour ? 3 : 1;
    const int sample_bytes = most > 255 ? 2 : 1;
    const std::size_t row_bytes =
        kind == Kind::kBits ? (width + 7) / 8 : std::size_t{width} * channels * sample_bytes;
    // As text, each sample takes a byte at least (P1's digits) or a digit
    // and white space (the last may end the file).
    const std::uint64_t samples_in_all = std::uint64_t{width} * height * channels;
    const std::uint64_t least = !text                 ? std::uint64_t{row_bytes} * height
                                : kind == Kind::kBits ? samples_in_all
                                                      : samples_in_all * 2 - 1;
    if (least > size - at) {
        return PictureFault::kDamaged;
    }
    if (!rows.begin(rows.context, static_cast<int>(width), static_cast<int>(height))) {
        return PictureFault::kNoMemory;
    }
    // Each sample value to 8 bits, to the nearest (halves up).
    std::uint8_t scaled[kMaxPnmSample + 1];
    for (std::uint32_t s = 0; s <= kMaxPnmSample; ++s) {
        const std::uint32_t v = s < most ? s : most;
        scaled[s] = static_cast<std::uint8_t>((v * 510 + most) / (2 * most));
    }
    const PixelLayout layout = kind == Kind::kColour ? PixelLayout::kRgb : PixelLayout::kGrey;
    const std::size_t samples = std::size_t{width} * channels;
    std::uint8_t out[kMaxPictureSide * 3];
    for (std::uint32_t y = 0; y < height; ++y) {
        if (text) {
            if (!read_text_row(bytes, size, at, kind, samples, scaled, out)) {
                return PictureFault::kDamaged;
            }
        } else {
            read_binary_row(bytes + at + row_bytes * y, kind, width, samples, sample_bytes, scaled,
                            out);
        }
        rows.row(rows.context, static_cast<int>(y), out, layout);
    }
    return PictureFault::kNone;
}

} // namespace zorvanel
