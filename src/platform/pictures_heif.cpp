// HEIC and AVIF through libheif, from the file held in memory: the primary
// picture, with the rotation, mirroring and crop that the file gives it
// (libheif applies them as it decodes; the EXIF orientation, which would
// turn the picture a second time, is not read), as 8-bit RGB or RGBA.
// libheif holds each side to a limit but not the pixel count, and decodes
// a picture whole: check_heif holds the declared size to the limits, and
// the memory it would take to kMaxDecoderMemory, before libheif sees it.
#include <cstdlib>
#include <iterator>

#include <libheif/heif.h>

#include "platform/pictures_linux.hpp"
#include "reading/heif_checks.hpp"

namespace zorvanel {
namespace {

// Expanded twice, into the fields of HeifCalls and into kHeifCallSlots, so a call added here gets
// both its pointer and its lookup. load_run_time_library counts the library as loaded only when
// each name is found: one name that the installed libheif lacks turns off HEIC and AVIF
// altogether.
#define ZORVANEL_HEIF_CALLS(X)                                                                     \
    X(heif_context_alloc)                                                                          \
    X(heif_context_free)                                                                           \
    X(heif_context_set_maximum_image_size_limit)                                                   \
    X(heif_context_read_from_memory_without_copy)                                                  \
    X(heif_context_get_primary_image_handle)                                                       \
    X(heif_image_handle_get_ispe_width)                                                            \
    X(heif_image_handle_get_ispe_height)                                                           \
    X(heif_image_handle_get_width)                                                                 \
    X(heif_image_handle_get_height)                                                                \
    X(heif_image_handle_has_alpha_channel)                                                         \
    X(heif_image_handle_release)                                                                   \
    X(heif_decoding_options_alloc)                                                                 \
    X(heif_decoding_options_free)                                                                  \
    X(heif_decode_image)                                                                           \
    X(heif_image_get_width)                                                                        \
    X(heif_image_get_height)                                                                       \
    X(heif_image_get_plane_readonly)                                                               \
    X(heif_image_get_bits_per_pixel_range)                                                         \
    X(heif_image_release)

// A failed load can leave some of these pointers set and others null, so nothing may be called
// through them unless load_libheif has returned true.
struct HeifCalls {
    ZORVANEL_HEIF_CALLS(ZORVANEL_CALL_FIELD)
};

// libheif's calls, filled when the library is loaded.
HeifCalls loaded_calls;
const LibraryCall kHeifCallSlots[] = {ZORVANEL_HEIF_CALLS(ZORVANEL_CALL_SLOT)};
// The state starts as neither tried nor loaded; the first attempt settles it for the life of the
// process, a failure included.
RunTimeLibrary libheif{"libheif.so.1", kHeifCallSlots, std::size(kHeifCallSlots), false, false};

// Only running out of memory is told apart; every other libheif error, whatever its cause, is
// reported as a damaged picture.
PictureFault heif_fault(const heif_error& error) {
    return error.code == heif_error_Memory_allocation_error ? PictureFault::kNoMemory
                                                            : PictureFault::kDamaged;
}

// What decode_heif has obtained so far. It is filled in step by step and released by read_heif, so
// decode_heif can return at any point without cleaning up.
struct HeifReading {
    heif_context* context = nullptr;
    heif_image_handle* handle = nullptr;
    heif_decoding_options* options = nullptr;
    heif_image* image = nullptr;
};

// Needs a loaded `h`, and `bytes` must outlive reading.context, which reads from them without a
// copy.
PictureFault decode_heif(const HeifCalls& h, const std::uint8_t* bytes, std::size_t size,
                         HeifReading& reading, Reduction& reduction) {
    if (const PictureFault fault = check_heif(bytes, size); fault != PictureFault::kNone) {
        return fault;
    }
    reading.context = h.heif_context_alloc();
    reading.options = h.heif_decoding_options_alloc();
    if (reading.context == nullptr || reading.options == nullptr) {
        return PictureFault::kNoMemory;
    }
    // Set before the file is given to the context, so that the limit already holds while libheif
    // parses it.
    h.heif_context_set_maximum_image_size_limit(reading.context, kMaxPictureSide);
    heif_error error =
        h.heif_context_read_from_memory_without_copy(reading.context, bytes, size, nullptr);
    if (error.code != heif_error_Ok) {
        return heif_fault(error);
    }
    error = h.heif_context_get_primary_image_handle(reading.context, &reading.handle);
    if (error.code != heif_error_Ok) {
        return heif_fault(error);
    }
    // The 'ispe' size is the one before rotation and crop, which is what the decoder has to work
    // through. A picture of 8192 x 8192 cropped to 64 x 64 has a handle width of 64, which would
    // hide its real cost.
    const int declared_width = h.heif_image_handle_get_ispe_width(reading.handle);
    const int declared_height = h.heif_image_handle_get_ispe_height(reading.handle);
    // Tested before the casts below: -1 as std::uint64_t would become 18446744073709551615.
    if (declared_width <= 0 || declared_height <= 0) {
        return PictureFault::kDamaged;
    }
    // AVIF is checked as kHeic too, since the format is not passed to this function.
    if (const PictureFault fault =
            check_picture_size(PictureFormat::kHeic, static_cast<std::uint64_t>(declared_width),
                               static_cast<std::uint64_t>(declared_height));
        fault != PictureFault::kNone) {
        return fault;
    }
    // Chooses both the chroma asked of libheif and the layout given to reduce_pixels; the two must
    // agree on 4 or 3 bytes a pixel.
    const bool alpha = h.heif_image_handle_has_alpha_channel(reading.handle) != 0;
    reading.options->convert_hdr_to_8bit = 1;
    // The size comparison after decoding and the orientation of 1 given to begin_reduction both
    // rely on the transformations having been applied.
    reading.options->ignore_transformations = 0;
    error = h.heif_decode_image(reading.handle, &reading.image, heif_colorspace_RGB,
                                alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB,
                                reading.options);
    if (error.code != heif_error_Ok) {
        return heif_fault(error);
    }
    // These sides come after the transformations: 4000 x 3000 with a quarter turn gives 3000 x
    // 4000.
    const int width = h.heif_image_get_width(reading.image, heif_channel_interleaved);
    const int height = h.heif_image_get_height(reading.image, heif_channel_interleaved);
    int stride = 0;
    const std::uint8_t* pixels =
        h.heif_image_get_plane_readonly(reading.image, heif_channel_interleaved, &stride);
    // A picture coded at another size than the one its items declare (an
    // 'ispe' of 64 x 64 over 8192 x 8192) is damaged: the checks went by
    // the declared one.
    const bool as_declared = width == h.heif_image_handle_get_width(reading.handle) &&
                             height == h.heif_image_handle_get_height(reading.handle);
    if (pixels == nullptr || width <= 0 || height <= 0 || !as_declared ||
        h.heif_image_get_bits_per_pixel_range(reading.image, heif_channel_interleaved) != 8) {
        return PictureFault::kDamaged;
    }
    // The grid is built from the decoded sides, so they must pass the limits as well as the
    // declared ones.
    if (const PictureFault fault =
            check_picture_size(PictureFormat::kHeic, static_cast<std::uint64_t>(width),
                               static_cast<std::uint64_t>(height));
        fault != PictureFault::kNone) {
        return fault;
    }
    // The last step that can fail; orientation 1 means the rows are already upright.
    if (!begin_reduction(reduction, width, height, 1)) {
        return PictureFault::kNoMemory;
    }
    const PixelLayout layout = alpha ? PixelLayout::kRgba : PixelLayout::kRgb;
    // Rows are `stride` bytes apart, which may be more than the pixels fill: with 100 RGB pixels
    // (300 bytes) and a stride of 320, row 2 starts at byte 640. The offset is computed in
    // std::size_t because it can outgrow an int.
    for (int y = 0; y < height; ++y) {
        reduce_pixels(reduction, y, 0, 1, width, pixels + static_cast<std::size_t>(stride) * y,
                      layout);
    }
    return PictureFault::kNone;
}

} // namespace

// Cheap to call again: load_decoder_for and read_heif both do, and only the first call opens the
// library.
bool load_libheif() {
    return load_run_time_library(libheif);
}

PictureFault read_heif(PictureStream& stream, PictureFormat format, Reduction& reduction) {
    std::uint8_t* bytes = nullptr;
    std::size_t size = 0;
    PictureFault fault = read_whole_stream(stream, bytes, size);
    // read_whole_stream has already freed its buffer on a fault.
    if (fault != PictureFault::kNone) {
        return fault;
    }
    // Tried only after the file has been read, so an unreadable or oversized file is reported as
    // such even where libheif is absent.
    if (!load_libheif()) {
        std::free(bytes);
        return format == PictureFormat::kAvif ? PictureFault::kAvifNotRead
                                              : PictureFault::kHeicNotRead;
    }
    const HeifCalls& h = loaded_calls;
    HeifReading reading;
    fault = decode_heif(h, bytes, size, reading, reduction);
    // Non-null cells mean that the grid was begun; on a fault the caller must get a reduction that
    // holds nothing.
    if (fault != PictureFault::kNone && reduction.cells != nullptr) {
        end_reduction(reduction);
    }
    // Released in the reverse order of use, with `bytes` last because the context still points
    // into them.
    h.heif_image_release(reading.image);
    h.heif_image_handle_release(reading.handle);
    h.heif_decoding_options_free(reading.options);
    h.heif_context_free(reading.context);
    std::free(bytes);
    return fault;
}

} // namespace zorvanel
