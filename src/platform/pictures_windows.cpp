// The pictures that Windows itself reads, by the Windows Imaging Component:
// JPEG, PNG, GIF and TIFF everywhere, WebP, HEIC and others where the
// system has their codecs. The component sets no limits of its own, so a
// JPEG, PNG or GIF is checked by the core first (picture_readers.hpp), and
// no frame reaches the grid before its sides have passed check_picture_size
// and the memory the component may take for it has passed
// kMaxDecoderMemory. The file is read into memory whole (within
// kMaxInputBytes) and decoded from there; the pixels come out a band of
// rows at a time, never as a whole decoded picture of ours.
//
// What the component does not say alike on every system is read from the
// file's own bytes: the EXIF orientation (Wine's component reports none),
// and where a GIF's first frame lies on its screen (the component gives
// the frame alone), so that a picture gives the same grid as on Linux.
//
// Every frame is decoded at its own size, never at a reduced scale
// (docs/limits.md says why).
//
// The factory is created through ole32 (CoCreateInstance), which is the one
// DLL this adds to the program's imports.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <windows.h>

// initguid.h before wincodec.h defines the component's GUIDs in this file,
// rather than taking them from an import library.
#include <initguid.h>

#include <wincodec.h>

#include "bytes/big_endian.hpp"
#include "bytes/little_endian.hpp"
#include "platform/pictures.hpp"
#include "reading/heif_checks.hpp"
#include "reading/picture_readers.hpp"

namespace zorvanel {

const FormatSystem kThisSystem = kWindows;
namespace {

// The bits of a pixel in the frame's own format, where the component does
// not say: the most that any of its formats holds (128-bit floating point).
constexpr UINT kMostBitsPerPixel = 128;
// Rows copied from the component at a time: a band of at most
// kBandRows x kMaxLongSide BGRA pixels (4 MiB).
constexpr UINT kBandRows = 16;

// Where the EXIF orientation is kept in each format.
constexpr std::uint8_t kJpegApp1 = 0xE1;
constexpr std::size_t kJpegStartSize = 2; // FF D8
constexpr std::uint8_t kExifName[] = {'E', 'x', 'i', 'f', 0, 0};
constexpr std::size_t kChunkTypeSize = 4;
constexpr char kPngExif[] = "eXIf";
constexpr char kPngImageData[] = "IDAT";
constexpr std::size_t kRiffChunkHead = 8; // the type and the length
constexpr char kWebpExif[] = "EXIF";

// A GIF: the logical screen's size, its flags, then blocks up to the first
// image descriptor.
constexpr std::uint8_t kGifExtension = 0x21;
constexpr std::uint8_t kGifImage = 0x2C;
constexpr std::size_t kGifExtensionHead = 2; // the introducer and the label
constexpr std::size_t kGifImageHead = 10;    // the separator, the place and the size

// The orientation in a JPEG's first APP1 segment that holds EXIF, its
// segments walked from the start of the picture to the first scan.
int jpeg_orientation(const std::uint8_t* bytes, std::size_t size) {
    std::size_t at = kJpegStartSize;
    JpegSegment segment;
    while (next_jpeg_segment(bytes, size, at, segment) && segment.marker != kJpegStartOfScan) {
        if (segment.marker == kJpegApp1 && segment.length >= sizeof kExifName &&
            std::memcmp(segment.payload, kExifName, sizeof kExifName) == 0) {
            return exif_orientation(segment.payload, segment.length);
        }
    }
    return kUpright;
}

// The orientation in a PNG's eXIf chunk, before the image data or after
// it; `before` says which, since a grid is chosen as if upright when the
// orientation comes after the pixels (as it does where the file is read
// as it comes).
int png_orientation(const std::uint8_t* bytes, std::size_t size, bool& before) {
    std::size_t at = sizeof kPngSignature;
    before = true;
    while (at + kPngChunkHeaderSize <= size) {
        const std::size_t left = size - at - kPngChunkHeaderSize;
        const std::uint32_t length = get_be32(bytes + at);
        if (length > left || left - length < kPngCrcSize) {
            break;
        }
        const std::uint8_t* type = bytes + at + kChunkTypeSize;
        if (std::memcmp(type, kPngExif, kChunkTypeSize) == 0) {
            return exif_orientation(bytes + at + kPngChunkHeaderSize, length);
        }
        if (std::memcmp(type, kPngImageData, kChunkTypeSize) == 0) {
            before = false;
        }
        at += kPngChunkHeaderSize + length + kPngCrcSize;
    }
    return kUpright;
}

// The orientation in a WebP's EXIF chunk; chunks are padded to an even size.
int webp_orientation(const std::uint8_t* bytes, std::size_t size) {
    std::size_t at = kWebpChunksAt;
    while (at + kRiffChunkHead <= size) {
        const std::uint32_t length = get32(bytes + at + kChunkTypeSize);
        if (length > size - at - kRiffChunkHead) {
            break;
        }
        if (std::memcmp(bytes + at, kWebpExif, kChunkTypeSize) == 0) {
            return exif_orientation(bytes + at + kRiffChunkHead, length);
        }
        at += kRiffChunkHead + length + (length & 1);
    }
    return kUpright;
}

// The EXIF orientation from the file's own bytes, 1 where it holds none;
// `before` false where it comes after the pixels.
int file_orientation(PictureFormat format, const std::uint8_t* bytes, std::size_t size,
                     bool& before) {
    before = true;
    switch (format) {
    case PictureFormat::kJpeg:
        return jpeg_orientation(bytes, size);
    case PictureFormat::kPng:
        return png_orientation(bytes, size, before);
    case PictureFormat::kWebp:
        return webp_orientation(bytes, size);
    case PictureFormat::kTiff:
        // The first directory holds the orientation tag as EXIF's does.
        return exif_orientation(bytes, size);
    case PictureFormat::kGif:
    case PictureFormat::kUnknown:
    case PictureFormat::kBmp:
    case PictureFormat::kPnm:
    case PictureFormat::kHeic: // turned, if at all, by the component itself
    case PictureFormat::kAvif:
    case PictureFormat::kSvg:
        break;
    }
    return kUpright;
}

// The checks the core makes before the component sees a file whose header
// it knows; any other file goes to the component unchecked, held to the
// limits of its frame's size alone.
PictureFault check_before_decoding(PictureFormat format, const std::uint8_t* bytes,
                                   std::size_t size) {
    switch (format) {
    case PictureFormat::kJpeg:
        return check_jpeg(bytes, size);
    case PictureFormat::kPng:
        return check_png(bytes, size);
    case PictureFormat::kGif:
        return check_gif(bytes, size);
    case PictureFormat::kHeic:
    case PictureFormat::kAvif:
        return check_heif(bytes, size);
    case PictureFormat::kSvg:
        return PictureFault::kSvgNotRead; // the component has no codec for it
    case PictureFormat::kWebp:
    case PictureFormat::kTiff:
    case PictureFormat::kUnknown:
    case PictureFormat::kBmp:
    case PictureFormat::kPnm:
        break;
    }
    return PictureFault::kNone;
}

// Where the frame lies on the picture (FramePlacement): on its own for
// every format but GIF, whose first frame lies on the logical screen,
// which it may not fill.

// A GIF's screen and its first frame's place on it, from a file that
// check_gif has passed; false when the file holds no image descriptor. A
// screen of no size is the frame's reach, as giflib reads it.
bool place_gif_frame(const std::uint8_t* bytes, std::size_t size, int frame_width, int frame_height,
                     FramePlacement& placement) {
    if (size < kGifScreenSize) {
        return false;
    }
    std::size_t at = kGifScreenSize;
    const std::uint8_t flags = bytes[kGifFlagsAt];
    at += gif_colour_table_bytes(flags);
    while (at < size && bytes[at] == kGifExtension) {
        at += kGifExtensionHead;
        while (at < size && bytes[at] != 0) {
            at += std::size_t{1} + bytes[at];
        }
        ++at; // the empty block that ends the extension
    }
    if (at >= size || bytes[at] != kGifImage || size - at < kGifImageHead) {
        return false;
    }
    placement.left = static_cast<int>(get16(bytes + at + 1));
    placement.top = static_cast<int>(get16(bytes + at + 3));
    const int screen_width = static_cast<int>(get16(bytes + kGifWidthAt));
    const int screen_height = static_cast<int>(get16(bytes + kGifHeightAt));
    placement.width = screen_width > 0 ? screen_width : placement.left + frame_width;
    placement.height = screen_height > 0 ? screen_height : placement.top + frame_height;
    return true;
}

// A GIF with no colour table of its own is given one of 256 black colours
// before the component sees it (the component fails on a GIF without one),
// so that every index is black, as giflib's reading gives it: `bytes` is
// then a new copy, the old one released. False when the memory cannot be
// had.
constexpr std::size_t kGifBlackTable = 3 * 256;
constexpr std::uint8_t kGifBlackTableFlags = kGifColourTableFlag | kGifColourTableSizeBits;

bool with_global_colour_table(std::uint8_t*& bytes, std::size_t& size) {
    if (size < kGifScreenSize || (bytes[kGifFlagsAt] & kGifColourTableFlag) != 0) {
        return true;
    }
    auto* copy = static_cast<std::uint8_t*>(std::calloc(size + kGifBlackTable, 1));
    if (copy == nullptr) {
        std::free(bytes);
        bytes = nullptr;
        return false;
    }
    std::memcpy(copy, bytes, kGifScreenSize);
    copy[kGifFlagsAt] = static_cast<std::uint8_t>(copy[kGifFlagsAt] | kGifBlackTableFlags);
    std::memcpy(copy + kGifScreenSize + kGifBlackTable, bytes + kGifScreenSize,
                size - kGifScreenSize);
    std::free(bytes);
    bytes = copy;
    size += kGifBlackTable;
    return true;
}

// What the component has handed out for one picture, released in the
// reverse order by release_all.
struct Component {
    bool com_started = false;
    IWICImagingFactory* factory = nullptr;
    IWICStream* stream = nullptr;
    IWICBitmapDecoder* decoder = nullptr;
    IWICBitmapFrameDecode* frame = nullptr;
    IWICFormatConverter* converter = nullptr;
};

template <typename Interface> void release(Interface*& pointer) {
    if (pointer != nullptr) {
        pointer->Release();
        pointer = nullptr;
    }
}

void release_all(Component& component) {
    release(component.converter);
    release(component.frame);
    release(component.decoder);
    release(component.stream);
    release(component.factory);
    if (component.com_started) {
        CoUninitialize();
        component.com_started = false;
    }
}

// The fault for a failed call: out of memory, or else the picture.
PictureFault fault_of(HRESULT result) {
    return result == E_OUTOFMEMORY ? PictureFault::kNoMemory : PictureFault::kDamaged;
}

// The fault of a picture whose format no codec of the system takes: that
// the system does not read a format known by its first bytes (WebP, HEIC
// and AVIF have codecs of their own that a system may lack), or else that
// it is no picture.
PictureFault codec_absent(PictureFormat format) {
    switch (format) {
    case PictureFormat::kJpeg:
        return PictureFault::kJpegNotRead;
    case PictureFormat::kPng:
        return PictureFault::kPngNotRead;
    case PictureFormat::kGif:
        return PictureFault::kGifNotRead;
    case PictureFormat::kWebp:
        return PictureFault::kWebpNotRead;
    case PictureFormat::kTiff:
        return PictureFault::kTiffNotRead;
    case PictureFormat::kHeic:
        return PictureFault::kHeicNotRead;
    case PictureFormat::kAvif:
        return PictureFault::kAvifNotRead;
    default:
        return PictureFault::kNotAPicture;
    }
}

// Opens the first frame of the picture in `bytes` and a converter of it to
// 32-bit BGRA. A file that no codec of the system takes is kNotAPicture;
// so is any failure to take a file whose format we do not know.
PictureFault open_frame(Component& component, PictureFormat format, const std::uint8_t* bytes,
                        std::size_t size) {
    HRESULT result = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    if (FAILED(result)) {
        return fault_of(result);
    }
    component.com_started = true;
    result = CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                              IID_PPV_ARGS(&component.factory));
    if (FAILED(result)) {
        return fault_of(result);
    }
    result = component.factory->CreateStream(&component.stream);
    if (FAILED(result)) {
        return fault_of(result);
    }
    // The stream only reads the bytes; the cast is the interface's.
    result =
        component.stream->InitializeFromMemory(const_cast<BYTE*>(bytes), static_cast<DWORD>(size));
    if (FAILED(result)) {
        return fault_of(result);
    }
    result = component.factory->CreateDecoderFromStream(
        component.stream, nullptr, WICDecodeMetadataCacheOnDemand, &component.decoder);
    if (result == WINCODEC_ERR_COMPONENTNOTFOUND || result == WINCODEC_ERR_UNKNOWNIMAGEFORMAT) {
        return codec_absent(format);
    }
    if (FAILED(result)) {
        return format == PictureFormat::kUnknown && result != E_OUTOFMEMORY
                   ? PictureFault::kNotAPicture
                   : fault_of(result);
    }
    result = component.decoder->GetFrame(0, &component.frame);
    if (FAILED(result)) {
        return fault_of(result);
    }
    result = component.factory->CreateFormatConverter(&component.converter);
    if (FAILED(result)) {
        return fault_of(result);
    }
    result = component.converter->Initialize(component.frame, GUID_WICPixelFormat32bppBGRA,
                                             WICBitmapDitherTypeNone, nullptr, 0.0,
                                             WICBitmapPaletteTypeCustom);
    return FAILED(result) ? fault_of(result) : PictureFault::kNone;
}

// The bits of each of the frame's pixels in its own format.
UINT frame_bits_per_pixel(Component& component) {
    WICPixelFormatGUID format{};
    IWICComponentInfo* info = nullptr;
    IWICPixelFormatInfo* format_info = nullptr;
    UINT bits = 0;
    const bool said = SUCCEEDED(component.frame->GetPixelFormat(&format)) &&
                      SUCCEEDED(component.factory->CreateComponentInfo(format, &info)) &&
                      SUCCEEDED(info->QueryInterface(IID_PPV_ARGS(&format_info))) &&
                      SUCCEEDED(format_info->GetBitsPerPixel(&bits));
    release(format_info);
    release(info);
    return said && bits > 0 ? bits : kMostBitsPerPixel;
}

// The frame's sides, within the limits, and where the frame lies on the
// picture, itself within the limits. The component may hold the whole
// frame in its own format (Wine's codecs do), or as the 32-bit pixels it
// converts to, while the file is held too: all of that must fit in
// kMaxDecoderMemory.
PictureFault frame_size(Component& component, PictureFormat format, const std::uint8_t* bytes,
                        std::size_t size, int& width, int& height, FramePlacement& placement) {
    UINT frame_width = 0;
    UINT frame_height = 0;
    const HRESULT result = component.frame->GetSize(&frame_width, &frame_height);
    if (FAILED(result)) {
        return fault_of(result);
    }
    if (frame_width == 0 || frame_height == 0) {
        return PictureFault::kDamaged;
    }
    PictureFault fault = check_picture_size(format, frame_width, frame_height);
    if (fault != PictureFault::kNone) {
        return fault;
    }
    // What the component holds: the frame whole in its own format, or as
    // the 32-bit pixels it converts to, a JPEG's coefficients where its
    // codec holds them whole, and the file; its work, the frame's pixels.
    const UINT bits = frame_bits_per_pixel(component);
    const std::uint64_t pixel_bytes = bits > kBgraBytes * 8 ? (bits + 7) / 8 : kBgraBytes;
    PictureCost cost;
    cost.work = std::uint64_t{frame_width} * frame_height;
    cost.memory = cost.work * pixel_bytes + size;
    // The component reads every frame of a GIF when it opens it, and keeps
    // some of each.
    constexpr std::uint64_t kBytesPerGifFrame = 4608;
    if (format == PictureFormat::kGif) {
        cost.memory += kBytesPerGifFrame * count_gif_images(bytes, size);
    }
    JpegFrame jpeg;
    if (format == PictureFormat::kJpeg && check_jpeg(bytes, size, &jpeg) == PictureFault::kNone &&
        jpeg.whole_coefficients) {
        cost.memory += jpeg_coefficient_bytes(jpeg);
    }
    fault = check_picture_cost(cost);
    if (fault != PictureFault::kNone) {
        return fault;
    }
    width = static_cast<int>(frame_width);
    height = static_cast<int>(frame_height);
    placement = FramePlacement{width, height, 0, 0};
    if (format == PictureFormat::kGif) {
        if (!place_gif_frame(bytes, size, width, height, placement)) {
            return PictureFault::kDamaged;
        }
        fault = check_picture_size(format, placement.width, placement.height);
    }
    return fault;
}

// Copies the frame into the reduction, a band of rows at a time: each row
// is put on a row of the picture that holds nothing but the frame, and
// every row that the frame misses is transparent.
PictureFault copy_rows(Component& component, int width, int height, const FramePlacement& placement,
                       Reduction& reduction) {
    const UINT stride = static_cast<UINT>(width) * kBgraBytes;
    const UINT band_bytes = stride * kBandRows;
    // A frame that fills the picture from its corner is the picture; one
    // at an offset is put on a row of its own, shifted.
    const bool alone = placement.width == width && placement.height == height &&
                       placement.left == 0 && placement.top == 0;
    auto* band = static_cast<std::uint8_t*>(std::malloc(band_bytes));
    auto* row =
        alone ? nullptr
              : static_cast<std::uint8_t*>(std::malloc(std::size_t{kBgraBytes} * placement.width));
    if (band == nullptr || (!alone && row == nullptr)) {
        std::free(band);
        return PictureFault::kNoMemory;
    }
    if (!alone) {
        reduce_rows_around_frame(reduction, placement, height, PixelLayout::kBgra, row);
    }
    // The frame's rows that lie on the picture.
    const int top = placement.top < placement.height ? placement.top : placement.height;
    const int shown_rows = placement.height - top < height ? placement.height - top : height;
    PictureFault fault = PictureFault::kNone;
    for (int first = 0; first < shown_rows; first += kBandRows) {
        const int rows =
            shown_rows - first < static_cast<int>(kBandRows) ? shown_rows - first : kBandRows;
        const WICRect rect = {0, first, width, rows};
        const HRESULT result = component.converter->CopyPixels(&rect, stride, band_bytes, band);
        if (FAILED(result)) {
            fault = fault_of(result);
            break;
        }
        for (int r = 0; r < rows; ++r) {
            const std::uint8_t* pixels = band + std::size_t{stride} * r;
            if (alone) {
                reduce_pixels(reduction, first + r, 0, 1, width, pixels, PixelLayout::kBgra);
            } else {
                reduce_frame_row(reduction, placement, width, first + r, pixels, PixelLayout::kBgra,
                                 row);
            }
        }
    }
    std::free(row);
    std::free(band);
    return fault;
}

PictureFault read_bytes(const std::uint8_t* bytes, std::size_t size, PictureFormat format,
                        Reduction& reduction) {
    PictureFault fault = check_before_decoding(format, bytes, size);
    if (fault != PictureFault::kNone) {
        return fault;
    }
    if (size == 0) {
        return PictureFault::kEmptyInput;
    }
    Component component;
    int width = 0;
    int height = 0;
    FramePlacement placement;
    fault = open_frame(component, format, bytes, size);
    if (fault == PictureFault::kNone) {
        fault = frame_size(component, format, bytes, size, width, height, placement);
    }
    if (fault == PictureFault::kNone) {
        bool before = true;
        const int orientation = file_orientation(format, bytes, size, before);
        if (!begin_reduction(reduction, placement.width, placement.height,
                             before ? orientation : kUpright)) {
            fault = PictureFault::kNoMemory;
        } else {
            reduction.orientation = orientation;
            fault = copy_rows(component, width, height, placement, reduction);
            if (fault != PictureFault::kNone) {
                end_reduction(reduction);
            }
        }
    }
    release_all(component);
    return fault;
}

} // namespace

PictureFault read_with_system(PictureStream& stream, PictureFormat format, Reduction& reduction) {
    std::uint8_t* bytes = nullptr;
    std::size_t size = 0;
    const PictureFault fault = read_whole_stream(stream, bytes, size);
    if (fault != PictureFault::kNone) {
        return fault;
    }
    if (format == PictureFormat::kGif && !with_global_colour_table(bytes, size)) {
        return PictureFault::kNoMemory;
    }
    const PictureFault read = read_bytes(bytes, size, format, reduction);
    std::free(bytes);
    return read;
}

} // namespace zorvanel
