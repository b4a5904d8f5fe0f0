// GIF and TIFF files for the tests, written by hand in memory: a GIF of
// one frame through a colour table, and an uncompressed TIFF, either with
// its orientation tag.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "picture_files.hpp"

namespace zorvanel::test {

inline void append_be(std::string& out, std::uint32_t value, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) {
        out += static_cast<char>(value >> (8 * i) & 0xFF);
    }
}

// The colour of index `i` in the GIFs' table: 256 greys for a grey picture,
// a cube of 6 x 7 x 6 colours for any other.
inline void gif_colour(bool grey, int i, std::uint8_t rgb[3]) {
    if (grey) {
        rgb[0] = rgb[1] = rgb[2] = static_cast<std::uint8_t>(i);
        return;
    }
    const int steps[3] = {6, 7, 6};
    const int index[3] = {i / 42 % 6, i / 6 % 7, i % 6};
    for (int c = 0; c < 3; ++c) {
        rgb[c] = static_cast<std::uint8_t>(index[c] * 255 / (steps[c] - 1));
    }
}

// The index for a pixel; with `alpha`, 255 is the transparent colour, which
// a grey picture's white then leaves for the grey below it.
inline int gif_index(bool grey, bool alpha, const std::uint8_t* px) {
    if (grey) {
        return alpha && px[0] == 255 ? 254 : px[0];
    }
    return (px[0] * 5 + 127) / 255 * 42 + (px[1] * 6 + 127) / 255 * 6 + (px[2] * 5 + 127) / 255;
}

// Where a GIF's frame lies: its first pixel on the logical screen, and the
// screen's size (which may be 0, or cut the frame off).
struct GifScreen {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
};

// A GIF89a of one frame, the picture's colours taken to the nearest in the
// table, on `screen`, which the frame leaves transparent where it does not
// reach. A picture with alpha (2 or 4 channels) makes every pixel of alpha
// under 128 transparent, through index 255 (which the colour cube leaves
// unused). The image data is LZW codes of 9 bits, one a pixel, with a clear
// code often enough that the code size never grows.
inline std::string gif(const Picture& p, const GifScreen& screen) {
    const bool grey = p.channels <= 2;
    const bool alpha = p.channels == 2 || p.channels == 4;
    constexpr int kTransparent = 255;
    constexpr int kClear = 256;
    constexpr int kEnd = 257;
    constexpr int kCodesBetweenClears = 250;
    std::string out = "GIF89a";
    append_le(out, screen.width, 2);
    append_le(out, screen.height, 2);
    out += static_cast<char>(0xF7); // a global table of 256 colours
    out += '\0';                    // background colour
    out += '\0';                    // square pixels
    for (int i = 0; i < 256; ++i) {
        std::uint8_t rgb[3];
        gif_colour(grey, i, rgb);
        out.append(reinterpret_cast<const char*>(rgb), 3);
    }
    if (alpha) {
        out += std::string("\x21\xF9\x04\x01\0\0", 6); // transparency, no delay
        out += static_cast<char>(kTransparent);
        out += '\0';
    }
    out += ',';
    append_le(out, screen.left, 2);
    append_le(out, screen.top, 2);
    append_le(out, p.width, 2);
    append_le(out, p.height, 2);
    out += '\0'; // no local table, not interlaced
    out += '\x08';
    std::string data;
    std::uint32_t bits = 0;
    int held = 0;
    const auto put = [&](int code) {
        bits |= static_cast<std::uint32_t>(code) << held;
        held += 9;
        while (held >= 8) {
            data += static_cast<char>(bits & 0xFF);
            bits >>= 8;
            held -= 8;
        }
    };
    const std::size_t pixels = static_cast<std::size_t>(p.width) * p.height;
    for (std::size_t i = 0; i < pixels; ++i) {
        if (i % kCodesBetweenClears == 0) {
            put(kClear);
        }
        const std::uint8_t* px = &p.pixels[i * p.channels];
        const bool clear = alpha && px[p.channels - 1] < 128;
        put(clear ? kTransparent : gif_index(grey, alpha, px));
    }
    put(kEnd);
    if (held > 0) {
        data += static_cast<char>(bits & 0xFF);
    }
    for (std::size_t at = 0; at < data.size(); at += 255) {
        const std::string block = data.substr(at, 255);
        out += static_cast<char>(block.size());
        out += block;
    }
    out += '\0';
    out += ';';
    return out;
}

// The frame `margin` pixels in from every edge of its screen.
inline std::string gif(const Picture& p, int margin = 0) {
    return gif(p, GifScreen{margin, margin, p.width + 2 * margin, p.height + 2 * margin});
}

// An uncompressed TIFF, least significant byte first, of 8-bit samples in
// one strip: grey, grey and alpha, RGB or RGBA (the alpha unassociated),
// with the orientation tag when `orientation` is not 0. With other `bits`
// a sample, the header says so and the pixels are written as they are
// (for a header whose data is missing). With `associated`, the alpha is
// said to be associated (the colours stored premultiplied by it).
inline std::string tiff(const Picture& p, int orientation = 0, std::uint32_t bits = 8,
                        bool associated = false) {
    struct Entry {
        std::uint16_t tag;
        std::uint16_t type; // 3 SHORT, 4 LONG
        std::uint32_t count;
        std::uint32_t value;
    };
    const bool colour = p.channels >= 3;
    const bool alpha = p.channels == 2 || p.channels == 4;
    const std::uint32_t data_size = static_cast<std::uint32_t>(p.pixels.size());
    constexpr std::uint32_t kDataAt = 8;
    // The bits of each sample: in the entry itself for up to two samples,
    // after the data for more.
    const bool bits_inline = p.channels <= 2;
    const std::uint32_t bits_at = kDataAt + data_size + (data_size & 1);
    const std::uint32_t directory_at = bits_at + (bits_inline ? 0 : 2 * p.channels);
    std::vector<Entry> entries = {
        {256, 4, 1, static_cast<std::uint32_t>(p.width)},
        {257, 4, 1, static_cast<std::uint32_t>(p.height)},
        {258, 3, static_cast<std::uint32_t>(p.channels),
         bits_inline ? (p.channels == 2 ? bits | bits << 16 : bits) : bits_at},
        {259, 3, 1, 1},                // no compression
        {262, 3, 1, colour ? 2u : 1u}, // RGB, or grey with 0 black
        {273, 4, 1, kDataAt},
    };
    if (orientation != 0) {
        entries.push_back({274, 3, 1, static_cast<std::uint32_t>(orientation)});
    }
    entries.push_back({277, 3, 1, static_cast<std::uint32_t>(p.channels)});
    entries.push_back({278, 4, 1, static_cast<std::uint32_t>(p.height)});
    entries.push_back({279, 4, 1, data_size});
    if (alpha) {
        entries.push_back({338, 3, 1, associated ? 1u : 2u}); // the kind of alpha
    }
    std::string out = "II*";
    out += '\0';
    append_le(out, directory_at, 4);
    out.append(p.pixels.begin(), p.pixels.end());
    if (data_size & 1) {
        out += '\0';
    }
    for (int c = 0; !bits_inline && c < p.channels; ++c) {
        append_le(out, bits, 2);
    }
    append_le(out, static_cast<std::uint32_t>(entries.size()), 2);
    for (const Entry& e : entries) {
        append_le(out, e.tag, 2);
        append_le(out, e.type, 2);
        append_le(out, e.count, 4);
        append_le(out, e.value, 4); // a SHORT in the first two bytes, as little-endian puts it
    }
    append_le(out, 0, 4); // no further directory
    return out;
}

} // namespace zorvanel::test
