// Picture files for the tests of the Linux decoders, made in memory: PNG of
// every kind by hand (through zlib), WebP and JPEG (progressive, CMYK, very
// large) through the libraries' own encoders, the EXIF orientation, and
// files made to be hostile.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <jpeglib.h>
#include <string>
#include <vector>
#include <webp/encode.h>
#include <webp/mux.h>
#include <zlib.h>

#include "picture_files.hpp"

namespace zorvanel::test {

inline void append_be32(std::string& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        out += static_cast<char>(value >> shift & 0xFF);
    }
}

inline std::string png_chunk(const char* type, const std::string& data) {
    std::string out;
    append_be32(out, static_cast<std::uint32_t>(data.size()));
    const std::string body = std::string(type, 4) + data;
    out += body;
    append_be32(out, static_cast<std::uint32_t>(
                         crc32(0, reinterpret_cast<const Bytef*>(body.data()), body.size())));
    return out;
}

inline const std::string kPngSignature = "\x89PNG\r\n\x1a\n";

inline std::string png_header(int width, int height, int depth, int colour, bool interlaced) {
    std::string ihdr;
    append_be32(ihdr, width);
    append_be32(ihdr, height);
    ihdr += static_cast<char>(depth);
    ihdr += static_cast<char>(colour);
    ihdr += std::string("\0\0", 2);
    ihdr += static_cast<char>(interlaced ? 1 : 0);
    return kPngSignature + png_chunk("IHDR", ihdr);
}

inline std::string compressed(const std::string& raw) {
    uLongf size = compressBound(raw.size());
    std::string out(size, '\0');
    compress2(reinterpret_cast<Bytef*>(out.data()), &size,
              reinterpret_cast<const Bytef*>(raw.data()), raw.size(), 6);
    out.resize(size);
    return out;
}

// A PNG of the picture at 8 or 16 bits a sample (grey, grey-alpha, RGB or
// RGBA by its channels), optionally interlaced (Adam7), with `chunks`
// (whole chunks) between the header and the data.
inline std::string png_of(const Picture& p, int depth = 8, bool interlaced = false,
                          const std::string& chunks = "") {
    static constexpr int kColourTypes[] = {0, 0, 4, 2, 6};
    static constexpr int kFirstRow[] = {0, 0, 4, 0, 2, 0, 1};
    static constexpr int kRowStep[] = {8, 8, 8, 4, 4, 2, 2};
    static constexpr int kFirstColumn[] = {0, 4, 0, 2, 0, 1, 0};
    static constexpr int kColumnStep[] = {8, 8, 4, 4, 2, 2, 1};
    std::string raw;
    const int passes = interlaced ? 7 : 1;
    for (int pass = 0; pass < passes; ++pass) {
        const int y0 = interlaced ? kFirstRow[pass] : 0;
        const int dy = interlaced ? kRowStep[pass] : 1;
        const int x0 = interlaced ? kFirstColumn[pass] : 0;
        const int dx = interlaced ? kColumnStep[pass] : 1;
        if (x0 >= p.width) {
            continue;
        }
        for (int y = y0; y < p.height; y += dy) {
            raw += '\0';
            for (int x = x0; x < p.width; x += dx) {
                for (int c = 0; c < p.channels; ++c) {
                    const std::uint8_t v =
                        p.pixels[(static_cast<std::size_t>(y) * p.width + x) * p.channels + c];
                    raw += static_cast<char>(v);
                    if (depth == 16) {
                        raw += static_cast<char>(v); // v * 257
                    }
                }
            }
        }
    }
    return png_header(p.width, p.height, depth, kColourTypes[p.channels], interlaced) + chunks +
           png_chunk("IDAT", compressed(raw)) + png_chunk("IEND", "");
}

// An 8-bit palette PNG of the indices, with its palette (RGB triples) and,
// when not empty, its tRNS chunk.
inline std::string png_palette(int width, int height, const std::vector<std::uint8_t>& indices,
                               const std::string& palette, const std::string& alphas = "") {
    std::string raw;
    for (int y = 0; y < height; ++y) {
        raw += '\0';
        raw.append(reinterpret_cast<const char*>(&indices[static_cast<std::size_t>(y) * width]),
                   width);
    }
    return png_header(width, height, 8, 3, false) + png_chunk("PLTE", palette) +
           (alphas.empty() ? "" : png_chunk("tRNS", alphas)) + png_chunk("IDAT", compressed(raw)) +
           png_chunk("IEND", "");
}

// A PNG of 8 x 8 grey pixels whose one data stream goes on, after the
// picture, for `extra` bytes of zeros more: a decompression bomb of a few
// megabytes per gigabyte. The zeros are one block of a megabyte, compressed
// once after a full flush (which makes it stand alone) and repeated.
inline std::string png_bomb(std::uint64_t extra) {
    constexpr int kSide = 8;
    constexpr std::size_t kBlock = std::size_t{1} << 20;
    std::string rows;
    for (int y = 0; y < kSide; ++y) {
        rows += '\0';
        for (int x = 0; x < kSide; ++x) {
            rows += static_cast<char>((x * 32 + y * 16) & 0xFF);
        }
    }
    z_stream z{};
    deflateInit(&z, 9);
    std::vector<unsigned char> out(compressBound(kBlock) + 1024);
    const auto run = [&](const void* in, std::size_t size, int flush) {
        z.next_in = static_cast<Bytef*>(const_cast<void*>(in));
        z.avail_in = static_cast<uInt>(size);
        z.next_out = out.data();
        z.avail_out = static_cast<uInt>(out.size());
        deflate(&z, flush);
        return std::string(reinterpret_cast<char*>(out.data()), out.size() - z.avail_out);
    };
    std::string data = run(rows.data(), rows.size(), Z_FULL_FLUSH);
    const std::vector<char> zeros(kBlock, 0);
    const std::string block = run(zeros.data(), kBlock, Z_FULL_FLUSH);
    deflateEnd(&z);
    uLong adler =
        adler32(adler32(0, nullptr, 0), reinterpret_cast<const Bytef*>(rows.data()), rows.size());
    const uLong block_adler =
        adler32(adler32(0, nullptr, 0), reinterpret_cast<const Bytef*>(zeros.data()), kBlock);
    for (std::uint64_t i = 0; i < extra / kBlock; ++i) {
        data += block;
        adler = adler32_combine(adler, block_adler, kBlock);
    }
    data += std::string("\x01\x00\x00\xff\xff", 5); // the last block, empty and stored
    append_be32(data, static_cast<std::uint32_t>(adler));
    return png_header(kSide, kSide, 8, 0, false) + png_chunk("IDAT", data) + png_chunk("IEND", "");
}

// A PNG of `side` x `side` pixels, 16-bit RGBA, whose every row is zeros
// filtered with Paeth: gigabytes of rows from a file of a few megabytes.
// Eight rows are compressed once after a full flush (so that they stand
// alone) and repeated.
inline std::string png_paeth_rows(int side, bool interlaced) {
    constexpr int kRowsAtOnce = 8;
    const std::size_t row = 1 + static_cast<std::size_t>(side) * 8;
    std::string unit;
    for (int r = 0; r < kRowsAtOnce; ++r) {
        unit += '\x04';
        unit += std::string(row - 1, '\0');
    }
    z_stream z{};
    deflateInit(&z, 9);
    std::vector<unsigned char> out(compressBound(unit.size()) + 64);
    z.next_in = reinterpret_cast<Bytef*>(unit.data());
    z.avail_in = static_cast<uInt>(unit.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FULL_FLUSH);
    const std::string block(reinterpret_cast<char*>(out.data()), out.size() - z.avail_out);
    deflateEnd(&z);
    // The zlib header of a level-9 stream, the blocks, an empty last block
    // and the checksum of every byte.
    std::string data = "\x78\xDA";
    uLong adler = adler32(0, nullptr, 0);
    const uLong unit_adler =
        adler32(adler, reinterpret_cast<const Bytef*>(unit.data()), unit.size());
    for (int r = 0; r < side; r += kRowsAtOnce) {
        data += block;
        adler = adler32_combine(adler, unit_adler, static_cast<z_off_t>(unit.size()));
    }
    data += std::string("\x01\x00\x00\xff\xff", 5);
    append_be32(data, static_cast<std::uint32_t>(adler));
    std::string header;
    append_be32(header, static_cast<std::uint32_t>(side));
    append_be32(header, static_cast<std::uint32_t>(side));
    header += std::string("\x10\x06\x00\x00", 4);
    header += static_cast<char>(interlaced ? 1 : 0);
    return "\x89PNG\r\n\x1a\n" + png_chunk("IHDR", header) + png_chunk("IDAT", data) +
           png_chunk("IEND", "");
}

// EXIF's TIFF structure holding one tag, the orientation.
inline std::string exif_tiff(int orientation) {
    std::string out("MM\0*\0\0\0\x08", 8);
    out += std::string("\0\x01\x01\x12\0\x03\0\0\0\x01", 10);
    out += static_cast<char>(0);
    out += static_cast<char>(orientation);
    out += std::string(6, '\0'); // the value's padding, and no next directory
    return out;
}

// The file with an eXIf chunk right after its header.
inline std::string with_png_exif(const std::string& png, int orientation) {
    constexpr std::size_t kAfterHeader = 8 + 25;
    return png.substr(0, kAfterHeader) + png_chunk("eXIf", exif_tiff(orientation)) +
           png.substr(kAfterHeader);
}

// The file with an EXIF APP1 segment right after its start marker.
inline std::string with_jpeg_exif(const std::string& jpeg, int orientation) {
    const std::string payload = std::string("Exif\0\0", 6) + exif_tiff(orientation);
    std::string segment = "\xff\xe1";
    segment += static_cast<char>((payload.size() + 2) >> 8);
    segment += static_cast<char>((payload.size() + 2) & 0xFF);
    return jpeg.substr(0, 2) + segment + payload + jpeg.substr(2);
}

// The pixels to store so that a viewer that turns them by the EXIF
// `orientation` shows `upright`.
inline Picture stored_for(const Picture& upright, int orientation) {
    const bool swaps = orientation >= 5;
    const int w = upright.width;
    const int h = upright.height;
    Picture s{swaps ? h : w, swaps ? w : h, upright.channels,
              std::vector<std::uint8_t>(upright.pixels.size())};
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // Where the upright pixel (x, y) is stored.
            int sx = x;
            int sy = y;
            switch (orientation) {
            case 2:
                sx = w - 1 - x;
                break;
            case 3:
                sx = w - 1 - x;
                sy = h - 1 - y;
                break;
            case 4:
                sy = h - 1 - y;
                break;
            case 5:
                sx = y;
                sy = x;
                break;
            case 6:
                sx = y;
                sy = w - 1 - x;
                break;
            case 7:
                sx = h - 1 - y;
                sy = w - 1 - x;
                break;
            case 8:
                sx = h - 1 - y;
                sy = x;
                break;
            default:
                break;
            }
            std::memcpy(&s.pixels[(static_cast<std::size_t>(sy) * s.width + sx) * s.channels],
                        &upright.pixels[(static_cast<std::size_t>(y) * w + x) * s.channels],
                        s.channels);
        }
    }
    return s;
}

// WebP by libwebp: lossless, or lossy at `quality`, from RGB or RGBA.
inline std::string webp_of(const Picture& p, int quality = -1) {
    std::uint8_t* out = nullptr;
    const int stride = p.width * p.channels;
    std::size_t size = 0;
    if (p.channels == 4) {
        size = quality < 0
                   ? WebPEncodeLosslessRGBA(p.pixels.data(), p.width, p.height, stride, &out)
                   : WebPEncodeRGBA(p.pixels.data(), p.width, p.height, stride,
                                    static_cast<float>(quality), &out);
    } else {
        size = quality < 0 ? WebPEncodeLosslessRGB(p.pixels.data(), p.width, p.height, stride, &out)
                           : WebPEncodeRGB(p.pixels.data(), p.width, p.height, stride,
                                           static_cast<float>(quality), &out);
    }
    std::string file(reinterpret_cast<char*>(out), size);
    WebPFree(out);
    return file;
}

// A frame of an animation, and where it lies on the canvas (even
// offsets: WebP stores their halves).
struct Frame {
    Picture picture; // RGBA
    int x = 0;
    int y = 0;
};

// An animated WebP of lossless frames on a canvas of `width` x `height`,
// each shown for 100 ms, with an EXIF chunk of the orientation when it is
// not 0.
inline std::string animated_webp(int width, int height, const std::vector<Frame>& frames,
                                 int orientation = 0) {
    WebPMux* mux = WebPMuxNew();
    WebPMuxSetCanvasSize(mux, width, height);
    const WebPMuxAnimParams looping{0xFFFFFFFF, 0};
    WebPMuxSetAnimationParams(mux, &looping);
    for (const Frame& f : frames) {
        const std::string bitstream = webp_of(f.picture);
        WebPMuxFrameInfo info{};
        info.bitstream = {reinterpret_cast<const std::uint8_t*>(bitstream.data()),
                          bitstream.size()};
        info.x_offset = f.x;
        info.y_offset = f.y;
        info.duration = 100;
        info.id = WEBP_CHUNK_ANMF;
        info.dispose_method = WEBP_MUX_DISPOSE_NONE;
        info.blend_method = WEBP_MUX_NO_BLEND;
        WebPMuxPushFrame(mux, &info, 1);
    }
    const std::string tiff = exif_tiff(orientation);
    if (orientation != 0) {
        const WebPData exif{reinterpret_cast<const std::uint8_t*>(tiff.data()), tiff.size()};
        WebPMuxSetChunk(mux, "EXIF", &exif, 1);
    }
    WebPData data;
    WebPDataInit(&data);
    WebPMuxAssemble(mux, &data);
    WebPMuxDelete(mux);
    std::string file(reinterpret_cast<const char*>(data.bytes), data.size);
    WebPDataClear(&data);
    return file;
}

// What libjpeg is to write: the rows come from `row`, in the colour space
// given, and the file goes to `out`.
struct JpegRecipe {
    int width = 0;
    int height = 0;
    int components = 3;
    J_COLOR_SPACE space = JCS_RGB;
    bool progressive = false;
    int quality = 90;
    bool arithmetic = false; // arithmetic coding instead of Huffman codes
    bool ycck = false;       // CMYK stored as YCCK, as Adobe's programs may
};

template <typename Row> void write_jpeg(std::FILE* out, const JpegRecipe& r, Row row) {
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    jpeg_stdio_dest(&info, out);
    info.image_width = r.width;
    info.image_height = r.height;
    info.input_components = r.components;
    info.in_color_space = r.space;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, r.quality, TRUE);
    if (r.progressive) {
        jpeg_simple_progression(&info);
    }
    info.arith_code = r.arithmetic ? TRUE : FALSE;
    if (r.ycck) {
        jpeg_set_colorspace(&info, JCS_YCCK);
    }
    jpeg_start_compress(&info, TRUE);
    std::vector<JSAMPLE> line(static_cast<std::size_t>(r.width) * r.components);
    while (info.next_scanline < info.image_height) {
        row(static_cast<int>(info.next_scanline), line.data());
        JSAMPROW rows[1] = {line.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
}

// The kinds of JPEG the tests write with libjpeg.
enum class JpegKind {
    kBaseline,
    kProgressive,
    kArithmetic, // progressive, with arithmetic coding
    kCmyk,       // as Adobe's programs store it: inverted, 255 is no ink
    kYcck,       // the same, stored as YCCK
};

// A picture as a JPEG by libjpeg, CMYK ones made from its RGB.
inline std::string libjpeg_of(const Picture& p, JpegKind kind) {
    const bool cmyk = kind == JpegKind::kCmyk || kind == JpegKind::kYcck;
    char* bytes = nullptr;
    std::size_t size = 0;
    std::FILE* out = open_memstream(&bytes, &size);
    JpegRecipe recipe{p.width,
                      p.height,
                      cmyk ? 4 : p.channels,
                      cmyk ? JCS_CMYK : (p.channels == 1 ? JCS_GRAYSCALE : JCS_RGB),
                      kind == JpegKind::kProgressive || kind == JpegKind::kArithmetic,
                      95,
                      kind == JpegKind::kArithmetic,
                      kind == JpegKind::kYcck};
    write_jpeg(out, recipe, [&](int y, JSAMPLE* line) {
        for (int x = 0; x < p.width; ++x) {
            const std::uint8_t* px =
                &p.pixels[(static_cast<std::size_t>(y) * p.width + x) * p.channels];
            if (!cmyk) {
                std::memcpy(line + x * p.channels, px, p.channels);
                continue;
            }
            const int most = std::max({px[0], px[1], px[2]});
            JSAMPLE* ink = line + 4 * x;
            for (int c = 0; c < 3; ++c) {
                // Ink (most - v) / most of the way, under black 255 - most;
                // stored inverted.
                ink[c] = static_cast<JSAMPLE>(255 - (most == 0 ? 0 : (most - px[c]) * 255 / most));
            }
            ink[3] = static_cast<JSAMPLE>(most);
        }
    });
    std::fclose(out);
    std::string file(bytes, size);
    std::free(bytes);
    return file;
}

} // namespace zorvanel::test
