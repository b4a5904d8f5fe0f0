// The checks before libheif and librsvg see a file.
#include <cstdio>
#include <cstdlib>

#include "checks.hpp"
#include "reading/heif_checks.hpp"
#include "reading/picture_bound.hpp"
#include "reading/svg_checks.hpp"

namespace zorvanel::fuzz {

void check_heif_checks(const std::uint8_t* data, std::size_t size) {
    HeifSize primary;
    const PictureFault fault = check_heif(data, size, &primary);
    require(fault == PictureFault::kNone || fault == PictureFault::kDamaged ||
                fault == PictureFault::kNotAPicture || fault == PictureFault::kTooLarge ||
                fault == PictureFault::kTooManyPixels || fault == PictureFault::kNoMemory ||
                fault == PictureFault::kTooSlow,
            "a fault of the HEIF check's");
    require(check_heif(data, size) == fault, "the same answer twice");
    if (fault == PictureFault::kNone) {
        require(primary.width >= 1 && primary.height >= 1 &&
                    check_picture_size(PictureFormat::kHeic, primary.width, primary.height) ==
                        PictureFault::kNone,
                "a primary picture within the limits");
        require(std::uint64_t{primary.width} * primary.height * kHeifLeastBytesPerPixel + size <=
                    kMaxDecoderMemory,
                "decoded within the decoder's memory");
    }
}

void check_svg_checks(const std::uint8_t* data, std::size_t size) {
    const PictureFault fault = check_svg(data, size);
    require(fault == PictureFault::kNone || fault == PictureFault::kNotAPicture ||
                fault == PictureFault::kDamaged || fault == PictureFault::kTooComplex ||
                fault == PictureFault::kTooLarge || fault == PictureFault::kNoMemory ||
                fault == PictureFault::kTooSlow,
            "a fault of the SVG check's");
    require(check_svg(data, size) == fault, "the same answer twice");
}

} // namespace zorvanel::fuzz
