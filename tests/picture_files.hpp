// Picture files of any size for the preparer's tests, written in memory:
// PNM and BMP by hand, PNG and JPEG with stb_image_write (picture_files.cpp).
#pragma once

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace zorvanel::test {

// Rows top first, `channels` bytes a pixel (1 grey, 2 grey-alpha, 3 RGB,
// 4 RGBA).
struct Picture {
    int width = 0;
    int height = 0;
    int channels = 3;
    std::vector<std::uint8_t> pixels;
};

// A smooth colour picture, like a photo with no flat areas: every grey from
// dark to light appears, so it prepares in seven shades.
inline Picture photo(int width, int height, int channels = 3) {
    Picture p{width, height, channels, {}};
    p.pixels.resize(static_cast<std::size_t>(width) * height * channels);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const double u = static_cast<double>(x) / width;
            const double v = static_cast<double>(y) / height;
            const std::uint8_t rgb[3] = {
                static_cast<std::uint8_t>(255 * u),
                static_cast<std::uint8_t>(255 * v),
                static_cast<std::uint8_t>(127.5 + 127 * std::sin(6 * u + 4 * v)),
            };
            std::uint8_t* px = &p.pixels[(static_cast<std::size_t>(y) * width + x) * channels];
            if (channels >= 3) {
                px[0] = rgb[0];
                px[1] = rgb[1];
                px[2] = rgb[2];
            } else {
                px[0] = static_cast<std::uint8_t>((rgb[0] + rgb[1] + rgb[2]) / 3);
            }
            if (channels == 2 || channels == 4) {
                px[channels - 1] = 255;
            }
        }
    }
    return p;
}

// A picture of one colour.
inline Picture flat(int width, int height, std::uint8_t grey) {
    Picture p{width, height, 1, {}};
    p.pixels.assign(static_cast<std::size_t>(width) * height, grey);
    return p;
}

inline void append_le(std::string& out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) {
        out += static_cast<char>(value >> (8 * i) & 0xFF);
    }
}

// Binary PPM (P6) or PGM (P5); 16-bit samples when `most` is over 255.
inline std::string pnm(const Picture& p, int most = 255) {
    const bool grey = p.channels == 1;
    std::string out = std::string(grey ? "P5" : "P6") + "\n# made by a test\n" +
                      std::to_string(p.width) + " " + std::to_string(p.height) + "\n" +
                      std::to_string(most) + "\n";
    for (const std::uint8_t v : p.pixels) {
        const unsigned sample = v * most / 255;
        if (most > 255) {
            out += static_cast<char>(sample >> 8);
        }
        out += static_cast<char>(sample & 0xFF);
    }
    return out;
}

// A bitmap with a 40-byte header: 24 bits a pixel from an RGB picture, or
// 8 bits through a grey colour table from a grey one; rows bottom first
// unless `top_down`.
inline std::string bmp(const Picture& p, bool top_down = false) {
    const bool paletted = p.channels == 1;
    const int bytes_per_pixel = paletted ? 1 : 3;
    const std::uint32_t row = (p.width * bytes_per_pixel + 3) / 4 * 4;
    const std::uint32_t offset = 54 + (paletted ? 1024 : 0);
    std::string out = "BM";
    append_le(out, offset + row * p.height, 4);
    append_le(out, 0, 4);
    append_le(out, offset, 4);
    append_le(out, 40, 4);
    append_le(out, p.width, 4);
    append_le(out, static_cast<std::uint32_t>(top_down ? -p.height : p.height), 4);
    append_le(out, 1, 2);
    append_le(out, bytes_per_pixel * 8, 2);
    append_le(out, 0, 4);
    append_le(out, row * p.height, 4);
    append_le(out, 2835, 4);
    append_le(out, 2835, 4);
    append_le(out, paletted ? 256 : 0, 4);
    append_le(out, 0, 4);
    for (int i = 0; paletted && i < 256; ++i) {
        append_le(out, static_cast<std::uint32_t>(i * 0x010101), 4);
    }
    for (int r = 0; r < p.height; ++r) {
        const int y = top_down ? r : p.height - 1 - r;
        std::string line(row, '\0');
        for (int x = 0; x < p.width; ++x) {
            const std::uint8_t* px =
                &p.pixels[(static_cast<std::size_t>(y) * p.width + x) * p.channels];
            if (paletted) {
                line[x] = static_cast<char>(px[0]);
            } else {
                line[3 * x] = static_cast<char>(px[2]); // blue, green, red
                line[3 * x + 1] = static_cast<char>(px[1]);
                line[3 * x + 2] = static_cast<char>(px[0]);
            }
        }
        out += line;
    }
    return out;
}

// A grey picture as a bitmap whose pixels are in runs, of 8 bits a pixel
// (256 greys) or 4 (16 greys): each row as runs of one colour, then the end
// of the row, and the end of the picture.
inline std::string run_length_bmp(const Picture& p, int bits) {
    const int colours = 1 << bits;
    const std::uint32_t offset = 54 + 4 * colours;
    std::string runs;
    for (int y = p.height - 1; y >= 0; --y) {
        const std::uint8_t* row = &p.pixels[static_cast<std::size_t>(y) * p.width];
        for (int x = 0; x < p.width;) {
            const int colour = row[x] * (colours - 1) / 255;
            int n = 1;
            while (x + n < p.width && n < 255 && row[x + n] * (colours - 1) / 255 == colour) {
                ++n;
            }
            runs += static_cast<char>(n);
            runs += static_cast<char>(bits == 4 ? colour * 17 : colour);
            x += n;
        }
        runs += std::string("\0\0", 2);
    }
    runs += std::string("\0\1", 2);
    std::string out = "BM";
    append_le(out, offset + static_cast<std::uint32_t>(runs.size()), 4);
    append_le(out, 0, 4);
    append_le(out, offset, 4);
    append_le(out, 40, 4);
    append_le(out, p.width, 4);
    append_le(out, p.height, 4);
    append_le(out, 1, 2);
    append_le(out, bits, 2);
    append_le(out, bits == 8 ? 1 : 2, 4);
    append_le(out, static_cast<std::uint32_t>(runs.size()), 4);
    append_le(out, 2835, 4);
    append_le(out, 2835, 4);
    append_le(out, colours, 4);
    append_le(out, 0, 4);
    for (int i = 0; i < colours; ++i) {
        append_le(out, static_cast<std::uint32_t>(i * 255 / (colours - 1) * 0x010101), 4);
    }
    return out + runs;
}

std::string png(const Picture& p);
std::string jpeg(const Picture& p, int quality = 90);

} // namespace zorvanel::test
