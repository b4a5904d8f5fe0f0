// The decoders of a Linux build, each held to the limits of
// picture_input.hpp before it decodes a pixel, each handing its rows to the
// reduction as they come: libjpeg-turbo for JPEG, libspng for PNG, giflib
// for GIF and libwebp for WebP here; libtiff, libheif and librsvg for TIFF,
// HEIC and AVIF, and SVG in files of their own (pictures_linux.hpp).
#include <csetjmp>
#include <cstdio> // before jpeglib.h, which needs FILE
#include <cstdlib>
#include <cstring>

#include <dlfcn.h>
#include <gif_lib.h>
#include <jerror.h>
#include <jpeglib.h>
#include <spng.h>
#include <webp/decode.h>
#include <webp/demux.h>

#include "bytes/big_endian.hpp"
#include "platform/pictures_linux.hpp"
#include "reading/picture_readers.hpp"

namespace zorvanel {

const FormatSystem kThisSystem = kLinux;
namespace {

constexpr int kJpegReadSize = 1 << 16;
// An APP1 segment's payload, read to find the orientation: at most this
// long, since its length field is 16 bits and counts itself.
constexpr std::size_t kMaxSegmentPayload = 0xFFFF - 2;
constexpr std::uint8_t kExifPrefix[] = {'E', 'x', 'i', 'f', 0, 0};
// The start-of-frame markers of lossless JPEG: plain, differential, and
// each with arithmetic coding.
constexpr int kLosslessMarkers[] = {0xC3, 0xC7, 0xCB, 0xCF};
constexpr int kTwelveBits = 12;

// PNG: no ancillary chunk longer than this is kept (a larger one is an
// allocation the picture does not need), and no more than this in all.
constexpr std::size_t kMaxPngChunk = std::size_t{1} << 20;
constexpr std::size_t kMaxPngChunkCache = std::size_t{8} << 20;

constexpr int kWholeEighths = 8; // a JPEG or WebP decoded at 8/8 is decoded whole

// The ends of a read that failed: what the stream says, if it failed;
// otherwise the data ran out before the picture did.
PictureFault short_read_fault(const PictureStream& stream) {
    return stream.fault != PictureFault::kNone ? stream.fault : PictureFault::kDamaged;
}

// Sets the orientation and takes the grid for a picture already checked
// against the limits.
PictureFault take_grid(Reduction& reduction, int width, int height, int orientation) {
    return begin_reduction(reduction, width, height, orientation) ? PictureFault::kNone
                                                                  : PictureFault::kNoMemory;
}

int scaled_side(int side, int eighths) {
    const int scaled = static_cast<int>((static_cast<long long>(side) * eighths + 7) / 8);
    return scaled < 1 ? 1 : scaled;
}

// ---------------------------------------------------------------- JPEG

struct JpegReading {
    jpeg_decompress_struct info;
    jpeg_error_mgr errors;
    jpeg_source_mgr source;
    jpeg_progress_mgr progress;
    std::jmp_buf failed;
    PictureFault fault;
    PictureStream* stream;
    int orientation;
    bool exif_seen;
    // Set before any call that can fail after them, and read after a
    // failure: held here, not in locals that setjmp would not keep.
    bool created;
    std::uint8_t* row;
    JOCTET buffer[kJpegReadSize];
    std::uint8_t segment[kMaxSegmentPayload];
};

JpegReading& reading_of(j_common_ptr info) {
    return *static_cast<JpegReading*>(info->client_data);
}

[[noreturn]] void fail_jpeg(j_common_ptr info, PictureFault fault) {
    JpegReading& reading = reading_of(info);
    reading.fault = fault;
    std::longjmp(reading.failed, 1);
}

bool is_lossless_marker(int marker) {
    for (const int m : kLosslessMarkers) {
        if (marker == m) {
            return true;
        }
    }
    return false;
}

void on_jpeg_error(j_common_ptr info) {
    const jpeg_error_mgr& errors = *info->err;
    PictureFault fault = PictureFault::kDamaged;
    if (errors.msg_code == JERR_BAD_PRECISION && errors.msg_parm.i[0] == kTwelveBits) {
        fault = PictureFault::k12BitJpeg;
    } else if (errors.msg_code == JERR_SOF_UNSUPPORTED &&
               is_lossless_marker(errors.msg_parm.i[0])) {
        fault = PictureFault::kLosslessJpeg;
    } else if (errors.msg_code == JERR_OUT_OF_MEMORY || errors.msg_code == JERR_NO_BACKING_STORE) {
        fault = PictureFault::kNoMemory;
    }
    fail_jpeg(info, fault);
}

// Every warning but those about metadata is about data missing or
// corrupt, which the decoder would otherwise fill in with grey: fatal.
void on_jpeg_message(j_common_ptr info, int level) {
    constexpr int kWarning = -1;
    const int code = info->err->msg_code;
    if (level == kWarning && code != JWRN_JFIF_MAJOR && code != JWRN_ADOBE_XFORM &&
        code != JWRN_BOGUS_ICC) {
        fail_jpeg(info, PictureFault::kDamaged);
    }
}

void say_nothing(j_common_ptr) {}

void on_jpeg_progress(j_common_ptr info) {
    if (reinterpret_cast<j_decompress_ptr>(info)->input_scan_number > kMaxJpegScans) {
        fail_jpeg(info, PictureFault::kDamaged);
    }
}

void start_source(j_decompress_ptr) {}
void end_source(j_decompress_ptr) {}

boolean fill_source(j_decompress_ptr info) {
    JpegReading& reading = reading_of(reinterpret_cast<j_common_ptr>(info));
    const std::size_t got = read_stream(*reading.stream, reading.buffer, sizeof reading.buffer);
    if (got == 0) {
        fail_jpeg(reinterpret_cast<j_common_ptr>(info), short_read_fault(*reading.stream));
    }
    reading.source.next_input_byte = reading.buffer;
    reading.source.bytes_in_buffer = got;
    return TRUE;
}

void skip_source(j_decompress_ptr info, long count) {
    jpeg_source_mgr& source = *info->src;
    while (count > 0 && static_cast<std::size_t>(count) > source.bytes_in_buffer) {
        count -= static_cast<long>(source.bytes_in_buffer);
        fill_source(info);
    }
    if (count > 0) {
        source.next_input_byte += count;
        source.bytes_in_buffer -= static_cast<std::size_t>(count);
    }
}

std::uint8_t next_byte(j_decompress_ptr info) {
    if (info->src->bytes_in_buffer == 0) {
        fill_source(info);
    }
    --info->src->bytes_in_buffer;
    return *info->src->next_input_byte++;
}

// An APP1 segment: the first that holds EXIF gives the orientation. Read
// here rather than saved by the library, which would keep every one.
boolean read_app1(j_decompress_ptr info) {
    JpegReading& reading = reading_of(reinterpret_cast<j_common_ptr>(info));
    const int high = next_byte(info);
    const int length = high << 8 | next_byte(info);
    if (length < 2) {
        fail_jpeg(reinterpret_cast<j_common_ptr>(info), PictureFault::kDamaged);
    }
    const std::size_t payload = static_cast<std::size_t>(length) - 2;
    if (reading.exif_seen) {
        skip_source(info, static_cast<long>(payload));
        return TRUE;
    }
    for (std::size_t i = 0; i < payload; ++i) {
        reading.segment[i] = next_byte(info);
    }
    if (payload >= sizeof kExifPrefix &&
        std::memcmp(reading.segment, kExifPrefix, sizeof kExifPrefix) == 0) {
        reading.exif_seen = true;
        reading.orientation = exif_orientation(reading.segment, payload);
    }
    return TRUE;
}

// Decodes into the reduction; the caller has set up `reading`, catches a
// failure and releases what `reading` holds.
void decode_jpeg(JpegReading& reading, Reduction& reduction) {
    jpeg_decompress_struct& info = reading.info;
    const auto common = reinterpret_cast<j_common_ptr>(&info);
    jpeg_read_header(&info, TRUE);
    if (const PictureFault fault =
            check_picture_size(PictureFormat::kJpeg, info.image_width, info.image_height);
        fault != PictureFault::kNone) {
        fail_jpeg(common, fault);
    }
    PixelLayout layout = PixelLayout::kRgb;
    bool invert = false;
    switch (info.jpeg_color_space) {
    case JCS_GRAYSCALE:
        info.out_color_space = JCS_GRAYSCALE;
        layout = PixelLayout::kGrey;
        break;
    case JCS_CMYK:
    case JCS_YCCK:
        // Adobe's files store CMYK inverted (255 is no ink), as most do;
        // any other is turned to that.
        info.out_color_space = JCS_CMYK;
        layout = PixelLayout::kCmykInverted;
        invert = !info.saw_Adobe_marker;
        break;
    default:
        info.out_color_space = JCS_RGB;
        break;
    }
    info.scale_num = static_cast<unsigned>(jpeg_scale_eighths(static_cast<int>(info.image_width),
                                                              static_cast<int>(info.image_height),
                                                              reading.orientation));
    info.scale_denom = kWholeEighths;
    jpeg_calc_output_dimensions(&info);
    const int width = static_cast<int>(info.output_width);
    const int height = static_cast<int>(info.output_height);
    const std::size_t row_bytes = static_cast<std::size_t>(width) * info.output_components;
    reading.row = static_cast<std::uint8_t*>(std::malloc(row_bytes));
    std::uint8_t* row = reading.row;
    if (row == nullptr) {
        fail_jpeg(common, PictureFault::kNoMemory);
    }
    if (const PictureFault fault = take_grid(reduction, width, height, reading.orientation);
        fault != PictureFault::kNone) {
        fail_jpeg(common, fault);
    }
    jpeg_start_decompress(&info);
    while (info.output_scanline < info.output_height) {
        const int y = static_cast<int>(info.output_scanline);
        JSAMPROW rows[1] = {row};
        if (jpeg_read_scanlines(&info, rows, 1) != 1) {
            fail_jpeg(common, PictureFault::kDamaged);
        }
        if (invert) {
            for (std::size_t i = 0; i < row_bytes; ++i) {
                row[i] = static_cast<std::uint8_t>(255 - row[i]);
            }
        }
        reduce_pixels(reduction, y, 0, 1, width, row, layout);
    }
    // The file is not read on to its end marker: every pixel has come, and
    // what follows them is not looked at.
}

PictureFault decode_held_jpeg(PictureStream& stream, Reduction& reduction) {
    auto* reading = static_cast<JpegReading*>(std::calloc(1, sizeof(JpegReading)));
    if (reading == nullptr) {
        return PictureFault::kNoMemory;
    }
    reading->stream = &stream;
    reading->orientation = 1;
    jpeg_decompress_struct& info = reading->info;
    info.err = jpeg_std_error(&reading->errors);
    info.client_data = reading;
    reading->errors.error_exit = on_jpeg_error;
    reading->errors.emit_message = on_jpeg_message;
    reading->errors.output_message = say_nothing;
    if (setjmp(reading->failed) == 0) {
        jpeg_create_decompress(&info);
        reading->created = true;
        info.mem->max_memory_to_use = static_cast<long>(kMaxDecoderMemory);
        reading->source.init_source = start_source;
        reading->source.fill_input_buffer = fill_source;
        reading->source.skip_input_data = skip_source;
        reading->source.resync_to_restart = jpeg_resync_to_restart;
        reading->source.term_source = end_source;
        info.src = &reading->source;
        reading->progress.progress_monitor = on_jpeg_progress;
        info.progress = &reading->progress;
        jpeg_set_marker_processor(&info, JPEG_APP0 + 1, read_app1);
        decode_jpeg(*reading, reduction);
    } else if (reduction.cells != nullptr) {
        end_reduction(reduction);
    }
    if (reading->created) {
        jpeg_destroy_decompress(&info);
    }
    std::free(reading->row);
    const PictureFault fault = reading->fault;
    std::free(reading);
    return fault;
}

// The file is held whole and passes check_jpeg, with the bound for its
// size, before the library sees it; the library then reads it from memory.
PictureFault read_jpeg(PictureStream& file, Reduction& reduction) {
    std::uint8_t* bytes = nullptr;
    std::size_t size = 0;
    PictureFault fault = read_whole_stream(file, bytes, size);
    if (fault == PictureFault::kNone) {
        fault = check_jpeg(bytes, size);
    }
    if (fault == PictureFault::kNone) {
        PictureStream held;
        held.size = size;
        held.held = bytes;
        fault = decode_held_jpeg(held, reduction);
    }
    std::free(bytes);
    return fault;
}

// ---------------------------------------------------------------- PNG

// The file as libspng reads it: every ancillary chunk but the two the
// picture needs (tRNS, and eXIf up to kMaxPngChunk) is skipped on the way,
// so that none is inflated or kept (libspng would refuse a picture whose
// colour profile or compressed text inflates past its chunk limits).
struct PngSource {
    PictureStream* stream;
    std::uint64_t passing; // bytes of the signature or a kept chunk still to pass
    std::uint8_t header[kPngChunkHeaderSize];
    std::size_t header_left; // bytes of a kept chunk's header still to pass
};

bool keeps_png_chunk(const std::uint8_t* header, std::uint32_t length) {
    const std::uint8_t* type = header + 4;
    if ((type[0] & kPngAncillaryBit) == 0) {
        return true;
    }
    return std::memcmp(type, "tRNS", 4) == 0 ||
           (std::memcmp(type, "eXIf", 4) == 0 && length <= kMaxPngChunk);
}

bool skip_stream(PictureStream& stream, std::uint64_t count) {
    std::uint8_t scratch[4096];
    while (count > 0) {
        const std::size_t n =
            count < sizeof scratch ? static_cast<std::size_t>(count) : sizeof scratch;
        if (read_stream(stream, scratch, n) != n) {
            return false;
        }
        count -= n;
    }
    return true;
}

int read_png_bytes(spng_ctx*, void* user, void* bytes, std::size_t size) {
    PngSource& source = *static_cast<PngSource*>(user);
    PictureStream& stream = *source.stream;
    const int short_read = stream.fault != PictureFault::kNone ? SPNG_IO_ERROR : SPNG_IO_EOF;
    auto* out = static_cast<std::uint8_t*>(bytes);
    while (size > 0) {
        if (source.header_left > 0) {
            const std::size_t n = size < source.header_left ? size : source.header_left;
            std::memcpy(out, source.header + kPngChunkHeaderSize - source.header_left, n);
            source.header_left -= n;
            out += n;
            size -= n;
        } else if (source.passing > 0) {
            const std::size_t n =
                size < source.passing ? size : static_cast<std::size_t>(source.passing);
            if (read_stream(stream, out, n) != n) {
                return stream.fault != PictureFault::kNone ? SPNG_IO_ERROR : short_read;
            }
            source.passing -= n;
            out += n;
            size -= n;
        } else {
            if (read_stream(stream, source.header, kPngChunkHeaderSize) != kPngChunkHeaderSize) {
                return stream.fault != PictureFault::kNone ? SPNG_IO_ERROR : short_read;
            }
            const std::uint32_t length = get_be32(source.header);
            if (keeps_png_chunk(source.header, length)) {
                source.header_left = kPngChunkHeaderSize;
                source.passing = std::uint64_t{length} + kPngCrcSize;
            } else if (!skip_stream(stream, std::uint64_t{length} + kPngCrcSize)) {
                return stream.fault != PictureFault::kNone ? SPNG_IO_ERROR : SPNG_IO_EOF;
            }
        }
    }
    return 0;
}

PictureFault png_fault(int error, const PictureStream& stream) {
    switch (error) {
    case SPNG_IO_ERROR:
    case SPNG_IO_EOF:
        return short_read_fault(stream);
    case SPNG_EUSER_WIDTH:
    case SPNG_EUSER_HEIGHT:
        return PictureFault::kTooLarge;
    case SPNG_EMEM:
        return PictureFault::kNoMemory;
    default:
        return PictureFault::kDamaged;
    }
}

// How the rows of a PNG come out of the decoder: as the file stores them
// where that is 8-bit grey or colour (with or without alpha) and no
// transparency chunk, which saves converting every pixel; as RGBA
// otherwise (palettes, 16 bits, a transparent colour, fewer bits).
struct PngRows {
    int format;
    PixelLayout layout;
    int bytes_a_pixel;
};

PngRows png_rows(spng_ctx* png, const spng_ihdr& header) {
    constexpr int kEightBits = 8;
    spng_trns transparency{};
    if (header.bit_depth == kEightBits && spng_get_trns(png, &transparency) != 0) {
        switch (header.color_type) {
        case SPNG_COLOR_TYPE_GRAYSCALE:
            return {SPNG_FMT_PNG, PixelLayout::kGrey, 1};
        case SPNG_COLOR_TYPE_GRAYSCALE_ALPHA:
            return {SPNG_FMT_PNG, PixelLayout::kGreyAlpha, 2};
        case SPNG_COLOR_TYPE_TRUECOLOR:
            return {SPNG_FMT_PNG, PixelLayout::kRgb, 3};
        case SPNG_COLOR_TYPE_TRUECOLOR_ALPHA:
            return {SPNG_FMT_PNG, PixelLayout::kRgba, kRgbaBytes};
        default:
            break;
        }
    }
    return {SPNG_FMT_RGBA8, PixelLayout::kRgba, kRgbaBytes};
}

// The orientation of the eXIf chunk read so far, 1 without one.
int png_orientation(spng_ctx* png) {
    spng_exif exif{};
    if (spng_get_exif(png, &exif) != 0) {
        return 1;
    }
    return exif_orientation(reinterpret_cast<const std::uint8_t*>(exif.data), exif.length);
}

PictureFault decode_png(spng_ctx* png, PictureStream& stream, Reduction& reduction,
                        std::uint8_t*& row) {
    spng_set_image_limits(png, kMaxLongSide, kMaxLongSide);
    spng_set_chunk_limits(png, kMaxPngChunk, kMaxPngChunkCache);
    spng_ihdr header{};
    if (const int error = spng_get_ihdr(png, &header); error != 0) {
        return png_fault(error, stream);
    }
    if (const PictureFault fault =
            check_picture_size(PictureFormat::kPng, header.width, header.height);
        fault != PictureFault::kNone) {
        return fault;
    }
    if (const PictureFault fault = check_picture_cost(
            png_cost(header.width, header.height, header.bit_depth, header.color_type,
                     header.interlace_method == SPNG_INTERLACE_ADAM7));
        fault != PictureFault::kNone) {
        return fault;
    }
    const int orientation = png_orientation(png);
    const PngRows rows = png_rows(png, header);
    if (const int error = spng_decode_image(png, nullptr, 0, rows.format,
                                            SPNG_DECODE_TRNS | SPNG_DECODE_PROGRESSIVE);
        error != 0) {
        return png_fault(error, stream);
    }
    const int width = static_cast<int>(header.width);
    const int height = static_cast<int>(header.height);
    const std::size_t row_bytes = static_cast<std::size_t>(width) * rows.bytes_a_pixel;
    row = static_cast<std::uint8_t*>(std::malloc(row_bytes));
    if (row == nullptr) {
        return PictureFault::kNoMemory;
    }
    if (const PictureFault fault = take_grid(reduction, width, height, orientation);
        fault != PictureFault::kNone) {
        return fault;
    }
    // Scanline by scanline: an interlaced picture's passes come as they
    // are stored, each pixel of a pass at its own column.
    const bool interlaced = header.interlace_method == SPNG_INTERLACE_ADAM7;
    for (;;) {
        spng_row_info where{};
        if (const int error = spng_get_row_info(png, &where); error != 0) {
            return png_fault(error, stream);
        }
        const int status = spng_decode_scanline(png, row, row_bytes);
        if (status != 0 && status != SPNG_EOI) {
            return png_fault(status, stream);
        }
        const InterlacePass& pass = interlaced ? kAdam7[where.pass] : kWholePass;
        const int first = pass.x;
        const int step = pass.step_x;
        const int count = width > first ? (width - first + step - 1) / step : 0;
        reduce_pixels(reduction, static_cast<int>(where.row_num), first, step, count, row,
                      rows.layout);
        if (status == SPNG_EOI) {
            // The chunks after the data, up to the end: a file cut short
            // after its last row is still cut short. An eXIf among them
            // turns the grid, which was chosen as if upright.
            if (const int error = spng_decode_chunks(png); error != 0) {
                return png_fault(error, stream);
            }
            reduction.orientation = png_orientation(png);
            return PictureFault::kNone;
        }
    }
}

PictureFault read_png(PictureStream& stream, Reduction& reduction) {
    spng_ctx* png = spng_ctx_new(0);
    if (png == nullptr) {
        return PictureFault::kNoMemory;
    }
    std::uint8_t* row = nullptr;
    PictureFault fault = PictureFault::kDamaged;
    PngSource source{&stream, sizeof kPngSignature, {}, 0};
    if (spng_set_png_stream(png, read_png_bytes, &source) == 0) {
        fault = decode_png(png, stream, reduction, row);
    }
    if (fault != PictureFault::kNone && reduction.cells != nullptr) {
        end_reduction(reduction);
    }
    std::free(row);
    spng_ctx_free(png);
    return fault;
}

// ---------------------------------------------------------------- GIF

constexpr int kGifPassFirstRow[] = {0, 4, 2, 1};
constexpr int kGifPassRowStep[] = {8, 8, 4, 2};
constexpr int kGifTransparencyFlag = 0x01;
constexpr int kGraphicControlLength = 4;
constexpr int kNoTransparency = -1;

int read_gif_bytes(GifFileType* gif, GifByteType* bytes, int size) {
    PictureStream& stream = *static_cast<PictureStream*>(gif->UserData);
    return static_cast<int>(read_stream(stream, bytes, static_cast<std::size_t>(size)));
}

// The pixels of one row of the frame, as colours; an index past the colour
// map (or with none) is opaque black, the transparent index transparent.
void gif_colours(const GifPixelType* indices, int count, const ColorMapObject* map, int transparent,
                 std::uint8_t* rgba) {
    const int colours = map != nullptr ? map->ColorCount : 0;
    for (int i = 0; i < count; ++i) {
        std::uint8_t* px = rgba + static_cast<std::size_t>(i) * kRgbaBytes;
        const int index = indices[i];
        if (index == transparent) {
            std::memset(px, 0, kRgbaBytes);
        } else if (index < colours) {
            px[0] = map->Colors[index].Red;
            px[1] = map->Colors[index].Green;
            px[2] = map->Colors[index].Blue;
            px[3] = 255;
        } else {
            px[0] = px[1] = px[2] = 0;
            px[3] = 255;
        }
    }
}

struct GifBuffers {
    GifPixelType* indices = nullptr;
    std::uint8_t* canvas_row = nullptr; // the canvas's width
    std::uint8_t* frame_row = nullptr;  // the frame's width, as colours
};

PictureFault gif_fault(const GifFileType* gif, const PictureStream& stream) {
    if (stream.fault != PictureFault::kNone) {
        return stream.fault;
    }
    return gif->Error == D_GIF_ERR_NOT_ENOUGH_MEM ? PictureFault::kNoMemory
                                                  : PictureFault::kDamaged;
}

// The blocks up to the first image descriptor, which is read: the
// transparent index of the graphic control extension before it, if any.
PictureFault read_to_first_image(GifFileType* gif, const PictureStream& stream, int& transparent) {
    transparent = kNoTransparency;
    for (;;) {
        GifRecordType record = UNDEFINED_RECORD_TYPE;
        if (DGifGetRecordType(gif, &record) != GIF_OK) {
            return gif_fault(gif, stream);
        }
        if (record == IMAGE_DESC_RECORD_TYPE) {
            break;
        }
        if (record != EXTENSION_RECORD_TYPE) {
            return PictureFault::kDamaged; // ends before any picture
        }
        int code = 0;
        GifByteType* block = nullptr;
        if (DGifGetExtension(gif, &code, &block) != GIF_OK) {
            return gif_fault(gif, stream);
        }
        if (code == GRAPHICS_EXT_FUNC_CODE && block != nullptr &&
            block[0] >= kGraphicControlLength) {
            transparent = (block[1] & kGifTransparencyFlag) != 0 ? block[4] : kNoTransparency;
        }
        while (block != nullptr) {
            if (DGifGetExtensionNext(gif, &block) != GIF_OK) {
                return gif_fault(gif, stream);
            }
        }
    }
    return DGifGetImageDesc(gif) == GIF_OK ? PictureFault::kNone : gif_fault(gif, stream);
}

// The first frame of a GIF, on its canvas.
PictureFault decode_gif(GifFileType* gif, PictureStream& stream, Reduction& reduction,
                        GifBuffers& buffers) {
    // The screen the file names is checked first, as the checks before the
    // Windows decoder check it.
    if (const PictureFault fault =
            check_picture_size(PictureFormat::kGif, gif->SWidth, gif->SHeight);
        fault != PictureFault::kNone) {
        return fault;
    }
    int transparent = kNoTransparency;
    if (const PictureFault fault = read_to_first_image(gif, stream, transparent);
        fault != PictureFault::kNone) {
        return fault;
    }
    const GifImageDesc& frame = gif->Image;
    // The canvas is the screen the file names, or the frame's reach when it
    // names none.
    const int width = gif->SWidth > 0 ? gif->SWidth : frame.Left + frame.Width;
    const int height = gif->SHeight > 0 ? gif->SHeight : frame.Top + frame.Height;
    if (const PictureFault fault = check_picture_size(PictureFormat::kGif, width, height);
        fault != PictureFault::kNone) {
        return fault;
    }
    if (const PictureFault fault =
            check_picture_size(PictureFormat::kGif, frame.Width, frame.Height);
        fault != PictureFault::kNone) {
        return fault;
    }
    if (width <= 0 || height <= 0 || frame.Width <= 0 || frame.Height <= 0) {
        return PictureFault::kDamaged;
    }
    // The frame's pixels are decoded and the canvas's reduced, a row of
    // each at a time.
    PictureCost cost;
    cost.memory = static_cast<std::uint64_t>(frame.Width) + std::uint64_t{2} * kRgbaBytes * width;
    cost.work = static_cast<std::uint64_t>(frame.Width) * frame.Height +
                static_cast<std::uint64_t>(width) * height;
    if (const PictureFault fault = check_picture_cost(cost); fault != PictureFault::kNone) {
        return fault;
    }
    buffers.indices = static_cast<GifPixelType*>(std::malloc(frame.Width));
    buffers.canvas_row =
        static_cast<std::uint8_t*>(std::calloc(static_cast<std::size_t>(width), kRgbaBytes));
    buffers.frame_row =
        static_cast<std::uint8_t*>(std::malloc(static_cast<std::size_t>(frame.Width) * kRgbaBytes));
    if (buffers.indices == nullptr || buffers.canvas_row == nullptr ||
        buffers.frame_row == nullptr) {
        return PictureFault::kNoMemory;
    }
    if (const PictureFault fault = take_grid(reduction, width, height, 1);
        fault != PictureFault::kNone) {
        return fault;
    }
    const ColorMapObject* map = frame.ColorMap != nullptr ? frame.ColorMap : gif->SColorMap;
    const FramePlacement placement{width, height, frame.Left, frame.Top};
    reduce_rows_around_frame(reduction, placement, frame.Height, PixelLayout::kRgba,
                             buffers.canvas_row);
    const int passes = frame.Interlace ? 4 : 1;
    for (int pass = 0; pass < passes; ++pass) {
        const int first = frame.Interlace ? kGifPassFirstRow[pass] : 0;
        const int step = frame.Interlace ? kGifPassRowStep[pass] : 1;
        for (int line = first; line < frame.Height; line += step) {
            if (DGifGetLine(gif, buffers.indices, frame.Width) != GIF_OK) {
                return gif_fault(gif, stream);
            }
            gif_colours(buffers.indices, frame.Width, map, transparent, buffers.frame_row);
            reduce_frame_row(reduction, placement, frame.Width, line, buffers.frame_row,
                             PixelLayout::kRgba, buffers.canvas_row);
        }
    }
    return PictureFault::kNone;
}

PictureFault read_gif(PictureStream& stream, Reduction& reduction) {
    int error = 0;
    GifFileType* gif = DGifOpen(&stream, read_gif_bytes, &error);
    if (gif == nullptr) {
        if (stream.fault != PictureFault::kNone) {
            return stream.fault;
        }
        return error == D_GIF_ERR_NOT_ENOUGH_MEM ? PictureFault::kNoMemory : PictureFault::kDamaged;
    }
    GifBuffers buffers;
    const PictureFault fault = decode_gif(gif, stream, reduction, buffers);
    if (fault != PictureFault::kNone && reduction.cells != nullptr) {
        end_reduction(reduction);
    }
    std::free(buffers.indices);
    std::free(buffers.canvas_row);
    std::free(buffers.frame_row);
    DGifCloseFile(gif, &error);
    return fault;
}

// ---------------------------------------------------------------- WebP

// Lossless WebP is decoded whole, at 4 bytes a pixel and a few rows more,
// whatever the scale asked for; so is a lossy frame's alpha plane, at a
// byte a pixel, and 4 more where the plane is itself compressed losslessly.
constexpr std::uint64_t kLosslessBytesPerPixel = 4;
constexpr std::uint64_t kAlphaBytesPerPixel = 1 + kLosslessBytesPerPixel;
constexpr std::uint64_t kLosslessCacheRows = 16;
constexpr int kWebpLossless = 2; // WebPBitstreamFeatures::format

// What decoding a frame of `width` x `height` costs, from a file of
// `file_size` bytes held whole, into `scaled_width` x `scaled_height`.
PictureCost webp_cost(const WebPBitstreamFeatures& features, int width, int height,
                      std::uint64_t file_size, int scaled_width, int scaled_height) {
    const std::uint64_t pixels =
        std::uint64_t{static_cast<std::uint32_t>(width)} * static_cast<std::uint32_t>(height);
    const std::uint64_t out = std::uint64_t{static_cast<std::uint32_t>(scaled_width)} *
                              static_cast<std::uint32_t>(scaled_height) * kRgbaBytes;
    std::uint64_t decoder = 0;
    if (features.format == kWebpLossless) {
        decoder = (pixels + kLosslessCacheRows * static_cast<std::uint32_t>(width)) *
                  kLosslessBytesPerPixel;
    } else if (features.has_alpha) {
        decoder = pixels * kAlphaBytesPerPixel;
    }
    PictureCost cost;
    cost.memory = file_size + out + decoder;
    cost.work = pixels;
    return cost;
}

PictureFault webp_fault(VP8StatusCode status) {
    return status == VP8_STATUS_OUT_OF_MEMORY ? PictureFault::kNoMemory : PictureFault::kDamaged;
}

struct WebpBuffers {
    std::uint8_t* file = nullptr;
    std::uint8_t* pixels = nullptr;
    std::uint8_t* canvas_row = nullptr;
    WebPDemuxer* demux = nullptr;
    WebPIterator frame{};
    bool has_frame = false;
};

int smaller(int a, int b) {
    return a < b ? a : b;
}

// A WebP file's canvas and the orientation its EXIF chunk gives.
struct WebpCanvas {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    int orientation = 1;
};

// Opens a WebP file held whole: its canvas, within the limits, and its
// first frame (in buffers.frame).
PictureFault open_webp(WebpBuffers& buffers, std::size_t size, WebpCanvas& canvas) {
    const WebPData data{buffers.file, size};
    buffers.demux = WebPDemux(&data);
    if (buffers.demux == nullptr) {
        return PictureFault::kDamaged;
    }
    canvas.width = WebPDemuxGetI(buffers.demux, WEBP_FF_CANVAS_WIDTH);
    canvas.height = WebPDemuxGetI(buffers.demux, WEBP_FF_CANVAS_HEIGHT);
    if (const PictureFault fault =
            check_picture_size(PictureFormat::kWebp, canvas.width, canvas.height);
        fault != PictureFault::kNone) {
        return fault;
    }
    if (canvas.width == 0 || canvas.height == 0) {
        return PictureFault::kDamaged;
    }
    WebPChunkIterator chunk;
    if (WebPDemuxGetChunk(buffers.demux, "EXIF", 1, &chunk)) {
        canvas.orientation = exif_orientation(chunk.chunk.bytes, chunk.chunk.size);
        WebPDemuxReleaseChunkIterator(&chunk);
    }
    buffers.has_frame = WebPDemuxGetFrame(buffers.demux, 1, &buffers.frame) != 0;
    return buffers.has_frame ? PictureFault::kNone : PictureFault::kDamaged;
}

// The place on a canvas of `width` x `height` of the frame at `eighths`
// of its size (rounding may take a column or a row of it past the canvas,
// which is not shown).
FramePlacement webp_frame_placement(const WebPIterator& frame, int eighths, int width, int height) {
    const int left =
        smaller(static_cast<int>(static_cast<long long>(frame.x_offset) * eighths / kWholeEighths),
                width - 1);
    const int top =
        smaller(static_cast<int>(static_cast<long long>(frame.y_offset) * eighths / kWholeEighths),
                height - 1);
    return FramePlacement{width, height, left, top};
}

// Decodes the frame, scaled to `frame_width` x `frame_height`, into
// buffers.pixels (RGBA rows of `stride` bytes), and gives it a canvas row
// (buffers.canvas_row) `canvas_width` pixels wide.
PictureFault decode_webp_frame(WebpBuffers& buffers, WebPDecoderConfig& config, bool scaled,
                               int frame_width, int frame_height, int canvas_width,
                               std::size_t stride) {
    buffers.pixels = static_cast<std::uint8_t*>(std::malloc(stride * frame_height));
    buffers.canvas_row =
        static_cast<std::uint8_t*>(std::calloc(static_cast<std::size_t>(canvas_width), kRgbaBytes));
    if (buffers.pixels == nullptr || buffers.canvas_row == nullptr) {
        return PictureFault::kNoMemory;
    }
    config.options.use_scaling = scaled;
    config.options.scaled_width = frame_width;
    config.options.scaled_height = frame_height;
    config.output.colorspace = MODE_RGBA;
    config.output.is_external_memory = 1;
    config.output.u.RGBA.rgba = buffers.pixels;
    config.output.u.RGBA.stride = static_cast<int>(stride);
    config.output.u.RGBA.size = stride * frame_height;
    const WebPIterator& frame = buffers.frame;
    const VP8StatusCode status = WebPDecode(frame.fragment.bytes, frame.fragment.size, &config);
    WebPFreeDecBuffer(&config.output);
    return status == VP8_STATUS_OK ? PictureFault::kNone : webp_fault(status);
}

// The first frame of a WebP file held whole, on its canvas, decoded at the
// scale the grid needs.
PictureFault decode_webp(WebpBuffers& buffers, std::size_t size, Reduction& reduction) {
    WebpCanvas canvas;
    if (const PictureFault fault = open_webp(buffers, size, canvas); fault != PictureFault::kNone) {
        return fault;
    }
    const WebPIterator& frame = buffers.frame;
    WebPDecoderConfig config;
    if (!WebPInitDecoderConfig(&config)) {
        return PictureFault::kDamaged;
    }
    const VP8StatusCode status =
        WebPGetFeatures(frame.fragment.bytes, frame.fragment.size, &config.input);
    if (status != VP8_STATUS_OK) {
        return webp_fault(status);
    }
    const int eighths = jpeg_scale_eighths(static_cast<int>(canvas.width),
                                           static_cast<int>(canvas.height), canvas.orientation);
    const int frame_width = scaled_side(frame.width, eighths);
    const int frame_height = scaled_side(frame.height, eighths);
    if (const PictureFault fault = check_picture_cost(
            webp_cost(config.input, frame.width, frame.height, size, frame_width, frame_height));
        fault != PictureFault::kNone) {
        return fault;
    }
    const FramePlacement placement =
        webp_frame_placement(frame, eighths, scaled_side(static_cast<int>(canvas.width), eighths),
                             scaled_side(static_cast<int>(canvas.height), eighths));
    const std::size_t stride = static_cast<std::size_t>(frame_width) * kRgbaBytes;
    if (const PictureFault fault =
            decode_webp_frame(buffers, config, eighths < kWholeEighths, frame_width, frame_height,
                              placement.width, stride);
        fault != PictureFault::kNone) {
        return fault;
    }
    if (const PictureFault fault =
            take_grid(reduction, placement.width, placement.height, canvas.orientation);
        fault != PictureFault::kNone) {
        return fault;
    }
    reduce_rows_around_frame(reduction, placement, frame_height, PixelLayout::kRgba,
                             buffers.canvas_row);
    for (int y = 0; y < frame_height; ++y) {
        reduce_frame_row(reduction, placement, frame_width, y, buffers.pixels + stride * y,
                         PixelLayout::kRgba, buffers.canvas_row);
    }
    return PictureFault::kNone;
}

PictureFault read_webp(PictureStream& stream, Reduction& reduction) {
    WebpBuffers buffers;
    std::size_t size = 0;
    PictureFault fault = read_whole_stream(stream, buffers.file, size);
    if (fault == PictureFault::kNone) {
        fault = decode_webp(buffers, size, reduction);
    }
    if (fault != PictureFault::kNone && reduction.cells != nullptr) {
        end_reduction(reduction);
    }
    if (buffers.has_frame) {
        WebPDemuxReleaseIterator(&buffers.frame);
    }
    WebPDemuxDelete(buffers.demux);
    std::free(buffers.pixels);
    std::free(buffers.canvas_row);
    std::free(buffers.file);
    return fault;
}

} // namespace

// A slot is a function's address, copied from what dlsym finds.
static_assert(sizeof(void*) == sizeof(void (*)()), "a call's address fits a pointer");

bool load_run_time_library(RunTimeLibrary& library) {
    if (!library.tried) {
        library.tried = true;
        void* handle = dlopen(library.file, RTLD_NOW | RTLD_LOCAL);
        bool loaded = handle != nullptr;
        for (std::size_t i = 0; i < library.call_count; ++i) {
            void* found = handle != nullptr ? dlsym(handle, library.calls[i].name) : nullptr;
            std::memcpy(library.calls[i].slot, &found, sizeof found);
            loaded = loaded && found != nullptr;
        }
        library.loaded = loaded;
    }
    return library.loaded;
}

bool load_decoder_for(PictureFormat format) {
    switch (format) {
    case PictureFormat::kHeic:
    case PictureFormat::kAvif:
        return load_libheif();
    case PictureFormat::kSvg:
        return load_librsvg();
    default:
        return true;
    }
}

PictureFault read_with_system(PictureStream& stream, PictureFormat format, Reduction& reduction) {
    switch (format) {
    case PictureFormat::kJpeg:
        return read_jpeg(stream, reduction);
    case PictureFormat::kPng:
        return read_png(stream, reduction);
    case PictureFormat::kGif:
        return read_gif(stream, reduction);
    case PictureFormat::kWebp:
        return read_webp(stream, reduction);
    case PictureFormat::kTiff:
        return read_tiff(stream, reduction);
    case PictureFormat::kHeic:
    case PictureFormat::kAvif:
        return read_heif(stream, format, reduction);
    case PictureFormat::kSvg:
        return read_svg(stream, reduction);
    default:
        return PictureFault::kNotAPicture;
    }
}

} // namespace zorvanel
