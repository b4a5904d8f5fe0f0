// Small files that ask for far more than their size: JPEG frames whose
// coefficients are held whole, scans by the hundred, a WebP of
// single-symbol codes. Each is made here by hand, byte by byte, the way an
// attacker would make it (PNG rows by the billion are in decoder_files.hpp,
// which has zlib).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zorvanel::test {

// ---------------------------------------------------------------- JPEG

inline std::string be16(unsigned value) {
    return {static_cast<char>(value >> 8 & 0xFF), static_cast<char>(value & 0xFF)};
}

inline std::string jpeg_segment(unsigned marker, const std::string& payload) {
    return std::string{'\xFF', static_cast<char>(marker)} +
           be16(static_cast<unsigned>(payload.size() + 2)) + payload;
}

inline const std::string kJpegStart = "\xFF\xD8";
inline const std::string kJpegEnd = "\xFF\xD9";

// One quantisation table of ones.
inline std::string jpeg_quantisation() {
    return jpeg_segment(0xDB, std::string(1, '\0') + std::string(64, '\x01'));
}

// A Huffman table of one code, '0', for symbol 0: a DC difference of 0, or
// the end of a block.
inline std::string jpeg_one_code_table(int table_class) {
    std::string payload(1, static_cast<char>(table_class << 4));
    payload += '\x01';
    payload += std::string(15, '\0');
    payload += '\0';
    return jpeg_segment(0xC4, payload);
}

struct JpegComponent {
    int id;
    int h; // sampling across and down
    int v;
};

inline std::string jpeg_frame(unsigned marker, int width, int height,
                              const std::vector<JpegComponent>& components) {
    std::string payload(1, '\x08');
    payload += be16(static_cast<unsigned>(height)) + be16(static_cast<unsigned>(width));
    payload += static_cast<char>(components.size());
    for (const JpegComponent& c : components) {
        payload += static_cast<char>(c.id);
        payload += static_cast<char>(c.h << 4 | c.v);
        payload += '\0';
    }
    return jpeg_segment(marker, payload);
}

// A scan of the components `ids`, over coefficients `start` to `end`.
inline std::string jpeg_scan(const std::vector<int>& ids, int start, int end) {
    std::string payload(1, static_cast<char>(ids.size()));
    for (const int id : ids) {
        payload += static_cast<char>(id);
        payload += '\0';
    }
    payload += static_cast<char>(start);
    payload += static_cast<char>(end);
    payload += '\0';
    return jpeg_segment(0xDA, payload);
}

inline std::uint64_t blocks_across(int side, int sampling, int most) {
    return ((static_cast<std::uint64_t>(side) * sampling + most - 1) / most + 7) / 8;
}

// A sequential frame of 4:2:0 colour, `width` x `height`, whose three
// components each come in a scan of their own: the decoder must hold every
// coefficient until the last. Huffman-coded, two bits a block (a DC
// difference of 0, the end of the block); or arithmetic-coded, with
// `arithmetic_bytes` of data a scan.
inline std::string jpeg_separate_scans(int width, int height, bool arithmetic,
                                       std::size_t arithmetic_bytes = 1) {
    const std::vector<JpegComponent> components = {{1, 2, 2}, {2, 1, 1}, {3, 1, 1}};
    std::string out = kJpegStart + jpeg_quantisation();
    out += arithmetic ? jpeg_frame(0xC9, width, height, components)
                      : jpeg_frame(0xC0, width, height, components) + jpeg_one_code_table(0) +
                            jpeg_one_code_table(1);
    for (const JpegComponent& c : components) {
        out += jpeg_scan({c.id}, 0, 63);
        const std::uint64_t blocks = blocks_across(width, c.h, 2) * blocks_across(height, c.v, 2);
        out += std::string(arithmetic ? arithmetic_bytes : (blocks * 2 + 7) / 8, '\0');
    }
    return out + kJpegEnd;
}

// A progressive grey frame whose scans go over its DC coefficients alone:
// the first Huffman-coded at a bit a block (or arithmetic-coded in a
// byte), then `more_scans` more of them in a byte each (arithmetic-coded
// refinements, which each pass over every block).
inline std::string jpeg_dc_scans(int width, int height, bool arithmetic, int more_scans = 0) {
    std::string out = kJpegStart + jpeg_quantisation();
    out += arithmetic ? jpeg_frame(0xCA, width, height, {{1, 1, 1}})
                      : jpeg_frame(0xC2, width, height, {{1, 1, 1}}) + jpeg_one_code_table(0);
    const std::uint64_t blocks = blocks_across(width, 1, 1) * blocks_across(height, 1, 1);
    out += jpeg_scan({1}, 0, 0);
    out += std::string(arithmetic ? 1 : (blocks + 7) / 8, '\0');
    for (int i = 0; i < more_scans; ++i) {
        out += jpeg_scan({1}, 0, 0);
        out += std::string(1, '\0');
    }
    return out + kJpegEnd;
}

// ---------------------------------------------------------------- WebP

// A lossless WebP of `width` x `height` whose five prefix codes each have a
// single symbol, so that no pixel takes a bit: a few bytes that decode to
// 4 bytes a pixel, padded with an unknown chunk to `padded` bytes.
inline std::string webp_single_symbols(int width, int height, std::size_t padded = 0) {
    std::uint64_t bits = 0;
    int at = 0;
    const auto put = [&](std::uint64_t value, int count) {
        bits |= value << at;
        at += count;
    };
    put(static_cast<std::uint64_t>(width - 1), 14);
    put(static_cast<std::uint64_t>(height - 1), 14);
    put(0, 1); // no alpha
    put(0, 3); // version 0
    put(0, 1); // no transform
    put(0, 1); // no colour cache
    put(0, 1); // no meta prefix codes
    for (int code = 0; code < 5; ++code) {
        put(1, 1); // a simple code
        put(0, 1); // of one symbol
        put(0, 1); // of one bit
        put(0, 1); // symbol 0
    }
    std::string stream(1, '\x2F');
    for (int i = 0; i < (at + 7) / 8; ++i) {
        stream += static_cast<char>(bits >> (8 * i) & 0xFF);
    }
    if (stream.size() % 2 != 0) {
        stream += '\0';
    }
    const auto le32 = [](std::uint32_t value) {
        std::string out;
        for (int i = 0; i < 4; ++i) {
            out += static_cast<char>(value >> (8 * i) & 0xFF);
        }
        return out;
    };
    std::string body = "VP8L" + le32(static_cast<std::uint32_t>(stream.size())) + stream;
    if (padded > body.size() + 20) {
        const std::size_t pad = (padded - body.size() - 20) & ~std::size_t{1};
        body += "JUNK" + le32(static_cast<std::uint32_t>(pad)) + std::string(pad, '\0');
    }
    return "RIFF" + le32(static_cast<std::uint32_t>(4 + body.size())) + "WEBP" + body;
}

} // namespace zorvanel::test
