// The pictures read by our own bounded readers (bitmaps, PNM), and
// the checks that a JPEG, PNG or GIF file passes before a decoder with no
// limits of its own sees it. All of them read bytes already in memory and
// nothing outside them, and give the same answer on every system.
#pragma once

#include <cstddef>
#include <cstdint>

#include "reading/picture_bound.hpp"
#include "reading/picture_input.hpp"

namespace zorvanel {

// ---- Telling the formats apart ----
//
// The format that a file's first bytes give (kFormatBytes of them tell
// every format apart; a shorter file is told by what it has), as
// picture_bound.hpp lists them: the same answer for every system and for
// the page.
inline constexpr std::size_t kFormatBytes = 12;
PictureFormat picture_format(const std::uint8_t* bytes, std::size_t size);

inline constexpr std::uint8_t kJpegSignature[] = {0xFF, 0xD8, 0xFF};
inline constexpr std::uint8_t kTiffLittle[] = {'I', 'I', 0x2A, 0x00};
inline constexpr std::uint8_t kTiffBig[] = {'M', 'M', 0x00, 0x2A};
// A WebP file: "RIFF", the length, "WEBP", then its chunks, each its type
// and its length.
inline constexpr char kRiff[] = "RIFF";
inline constexpr char kWebp[] = "WEBP";
inline constexpr std::size_t kWebpAt = 8;        // after "RIFF" and the length
inline constexpr std::size_t kWebpChunksAt = 12; // after "WEBP"

// Where a reader's rows go. `begin` is called once, with the picture's
// size, after every limit is checked and before any pixel is read; false
// refuses the picture for want of memory. Then `row` is called once for
// each row `y` (0 the top), in any order, with `width` pixels in `layout`.
struct PictureRows {
    void* context;
    bool (*begin)(void* context, int width, int height);
    void (*row)(void* context, int y, const std::uint8_t* pixels, PixelLayout layout);
};

// ---- Windows and OS/2 bitmaps ("BM") ----
//
// Every information header size (12: OS/2 1.x; 16 and 64: OS/2 2.x; 40,
// 52, 56, 108, 124: Windows), bottom-up and top-down; 1, 2, 4 and 8 bits
// through a colour table, where a colour the table lacks (a short table,
// an index past it) is black; 16 and 32 bits through masks (any contiguous
// mask of up to 32 bits; alpha only where a mask in force gives it: plain
// 32-bit pixels are opaque), 24 bits; runs of 8 or 4 bits, where the pixels
// that the runs skip, and every row after the runs end, take colour 0 of
// the table (as the converter's earlier reading gave them). Any other kind
// (compressed with JPEG, PNG or Huffman codes, 24-bit runs, 64 bits) is
// kDamaged, as is a file that ends before its pixels do.
inline constexpr std::size_t kBmpFileHeaderSize = 14;

bool is_bmp(const std::uint8_t* bytes, std::size_t size);
PictureFault read_bmp_rows(const std::uint8_t* bytes, std::size_t size, const PictureRows& rows);

// ---- PNM: P4 (1 bit, 1 is black), P5 (grey), P6 (colour), and the same
// as text: P1, P2, P3 ----
//
// Header numbers, and the samples of the text forms, are decimal, between
// white space and comments ('#' to the end of the line; P1's digits need
// nothing between them); the largest sample value runs from 1 to 65535, and
// samples above 255 take two bytes, most significant first. Each sample is
// scaled to 8 bits with rounding (s * 255 / largest, to the nearest); a
// sample above the largest counts as the largest. Only the first picture of a
// file is read.
inline constexpr int kMaxPnmSample = 65535;

bool is_pnm(const std::uint8_t* bytes, std::size_t size);
PictureFault read_pnm_rows(const std::uint8_t* bytes, std::size_t size, const PictureRows& rows);

// The same two readers into a reduction: each takes the grid itself
// (begin_reduction, kNoMemory when it cannot be had), sets orientation 1
// and hands it every row. On any fault the grid is released again; on
// kNone the caller releases it with end_reduction.
PictureFault read_bmp(const std::uint8_t* bytes, std::size_t size, Reduction& reduction);
PictureFault read_pnm(const std::uint8_t* bytes, std::size_t size, Reduction& reduction);

// ---- Checks before a decoder of the system's sees a file ----
//
// Each gives kNone, or the fault that the decoders give for the same file.

// The most scans a JPEG may have. The usual progressive scripts write 6 to
// 10 scans for a colour picture and a few more for CMYK; encoders that
// search for the smallest script stay well under 30. Each scan costs a pass
// over the picture's coefficients, so a file of hundreds of tiny scans is
// refused.
inline constexpr int kMaxJpegScans = 100;

// What a JPEG's frame header says, for choosing how to decode it.
struct JpegFrame {
    int width = 0;
    int height = 0;
    int components = 0;
    bool progressive = false;
    bool arithmetic = false; // arithmetic-coded, which not every decoder reads
    int scans = 0;
    int adobe_transform = -1; // the Adobe segment's colour transform, -1 without one
    // Whether a decoder holds every coefficient at once (a progressive
    // frame, or a first scan of fewer components than the frame), and
    // each component's blocks as it holds them.
    bool whole_coefficients = false;
    std::uint64_t blocks[4] = {};
    std::uint64_t work = 0; // every scan's pass over its blocks, as picture_bound.hpp counts it
};

// JPEG markers (each 0xFF, then its code) that more than one walk of the
// segments looks for.
inline constexpr std::uint8_t kJpegMarker = 0xFF;
inline constexpr std::uint8_t kJpegStartOfImage = 0xD8;
inline constexpr std::uint8_t kJpegEndOfImage = 0xD9;
inline constexpr std::uint8_t kJpegStartOfScan = 0xDA;
inline constexpr std::uint8_t kJpegFirstRestart = 0xD0;
inline constexpr std::uint8_t kJpegLastRestart = 0xD7;
inline constexpr std::uint8_t kJpegHuffmanTables = 0xC4;
// Where a start of frame's payload keeps the picture's height and width
// (16 bits each, after the sample precision).
inline constexpr std::size_t kJpegFrameHeightAt = 1;
inline constexpr std::size_t kJpegFrameWidthAt = 3;

// A JPEG's marker segment: its marker, and the payload after its length
// (none for a marker that stands alone: SOI, EOI, TEM, the restarts, and
// 0, which is no marker).
struct JpegSegment {
    std::uint8_t marker = 0;
    const std::uint8_t* payload = nullptr;
    std::size_t length = 0;
};

bool is_jpeg_marker_alone(std::uint8_t marker);
// A start of frame: C0 to CF but for C4 (Huffman tables), C8 (reserved)
// and CC (arithmetic coding conditions).
bool is_jpeg_frame_marker(std::uint8_t marker);

// The segment whose marker (after any fill bytes) is at `at`, and `at`
// moved past it; false where no whole segment is there.
bool next_jpeg_segment(const std::uint8_t* bytes, std::size_t size, std::size_t& at,
                       JpegSegment& segment);

// A JPEG: segments walked by their lengths from the first marker to the end
// of the picture (which must be there), Huffman and quantisation tables
// that fill their segments exactly (no Huffman table of more than 256
// codes); one frame of 8-bit samples,
// sequential or progressive (kLosslessJpeg, k12BitJpeg for kinds not
// read), of 1 to 4 components, within the limits; 1 to kMaxJpegScans
// scans, each after the frame and each with entropy-coded data; the scans
// that begin a block's coefficients (a sequential scan, a progressive
// scan's first pass over DC) with at least one bit for every block they
// cover, so that a big frame without the data for it is refused; and then
// within the early bound of picture_bound.hpp (kNoMemory where its
// coefficients alone are over kMaxDecoderMemory, kTooSlow past kMaxWork),
// its work counted scan by scan. `frame`, when given, receives what the frame said.
PictureFault check_jpeg(const std::uint8_t* bytes, std::size_t size, JpegFrame* frame = nullptr);

// The bytes of a JPEG's coefficients held whole, and what decoding it
// costs when its file of `file_size` bytes is held whole.
std::uint64_t jpeg_coefficient_bytes(const JpegFrame& frame);
PictureCost jpeg_cost(const JpegFrame& frame, std::uint64_t file_size);

// Adam7, PNG's interlacing: where each of its seven passes starts, across
// and down, and its steps; a picture that is not interlaced is one pass,
// kWholePass.
struct InterlacePass {
    int x;
    int y;
    int step_x;
    int step_y;
};
inline constexpr int kAdam7Passes = 7;
inline constexpr InterlacePass kAdam7[kAdam7Passes] = {
    {0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
    {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2},
};
inline constexpr InterlacePass kWholePass = {0, 0, 1, 1};

// The pixels of a side of `side` pixels that a pass takes, from `start`
// every `step`.
std::uint32_t pass_side(std::uint32_t side, int start, int step);

// The bytes a PNG's image data inflates to, `bits_per_pixel` a pixel:
// each pass's rows, each with its filter type. What decoding a PNG costs
// by its header's figures (depth and colour type as the header gives
// them), a row at a time: a few rows of 8 bytes a pixel; its work, the
// inflated bytes and two for each pixel.
std::uint64_t png_image_bytes(std::uint32_t width, std::uint32_t height, int bits_per_pixel,
                              bool interlaced);
PictureCost png_cost(std::uint32_t width, std::uint32_t height, int depth, int colour_type,
                     bool interlaced);

// A PNG: the signature; every chunk whole, with its length at most 2^31 - 1
// and its CRC right; the header first, with a size within the limits and a
// valid colour type and depth; a palette where it must be (1 to 256
// colours, no more than the depth can name) and a transparency chunk no
// longer than its colour type allows (for a palette, no longer than the
// palette); the image data in consecutive chunks, inflated with zlib in a
// fixed buffer and never kept, to exactly the size the header implies
// (interlacing included): inflation stops one byte past it, so a
// decompression bomb costs no more than the picture would; every row's
// filter type valid, and in a palette picture every index within the
// palette; no critical chunk but these four; and the picture, from its
// header, within the bound of picture_bound.hpp for the file's size
// (before anything is inflated). Bytes after the end chunk are not read.
PictureFault check_png(const std::uint8_t* bytes, std::size_t size);

// A PNG file: its signature, then chunks, each its data's length and its
// type, the data, and a CRC; the header chunk first, its width and its
// height (32 bits each) first in its data.
inline constexpr std::uint8_t kPngSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
inline constexpr std::size_t kPngChunkHeaderSize = 8; // the length and the type
inline constexpr std::size_t kPngCrcSize = 4;
inline constexpr std::uint8_t kPngAncillaryBit = 0x20; // in the type's first letter
inline constexpr std::size_t kPngWidthAt = sizeof kPngSignature + kPngChunkHeaderSize;
inline constexpr std::size_t kPngHeightAt = kPngWidthAt + 4;

// A GIF: the signature, the logical screen within the limits, and the
// first image's descriptor (blocks before it walked by their lengths)
// within the limits, with its data whole.
PictureFault check_gif(const std::uint8_t* bytes, std::size_t size);

// A GIF file: its signature, then the logical screen: its width and its
// height (16 bits each), its flags, its background and its aspect; then
// the global colour table, where the flags give one, and the blocks. An
// image descriptor's flags give its own colour table alike.
inline constexpr std::uint8_t kGif87[] = {'G', 'I', 'F', '8', '7', 'a'};
inline constexpr std::uint8_t kGif89[] = {'G', 'I', 'F', '8', '9', 'a'};
inline constexpr std::size_t kGifWidthAt = 6;
inline constexpr std::size_t kGifHeightAt = 8;
inline constexpr std::size_t kGifFlagsAt = 10;
inline constexpr std::size_t kGifScreenSize = 13; // the signature and the logical screen
inline constexpr std::uint8_t kGifColourTableFlag = 0x80;
inline constexpr std::uint8_t kGifColourTableSizeBits = 0x07;

// The bytes of the colour table that a screen's or an image's flags give.
inline std::size_t gif_colour_table_bytes(std::uint8_t flags) {
    return (flags & kGifColourTableFlag) != 0
               ? 3 * (std::size_t{2} << (flags & kGifColourTableSizeBits))
               : 0;
}

// The images in a GIF, its blocks walked by their lengths up to the trailer
// or to the end of the bytes given (a decoder that reads every frame holds
// something of each).
std::uint64_t count_gif_images(const std::uint8_t* bytes, std::size_t size);

} // namespace zorvanel
