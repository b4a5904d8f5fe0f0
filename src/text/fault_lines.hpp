// The line that ends a run on each fault found in a picture or in a
// calculator file: the programs' and the browser page's one table of them.
#pragma once

#include "calcfile/program_reader.hpp"
#include "reading/formats.hpp"
#include "reading/picture_input.hpp"
#include "text/messages.hpp"

namespace zorvanel {

// The faults of a known format that a system does not read, and the format.
struct NotReadFault {
    PictureFault fault;
    const char* format;
};
inline constexpr NotReadFault kNotReadFaults[] = {
    {PictureFault::kJpegNotRead, "JPEG"}, {PictureFault::kPngNotRead, "PNG"},
    {PictureFault::kGifNotRead, "GIF"},   {PictureFault::kWebpNotRead, "WebP"},
    {PictureFault::kTiffNotRead, "TIFF"}, {PictureFault::kHeicNotRead, "HEIC"},
    {PictureFault::kAvifNotRead, "AVIF"}, {PictureFault::kSvgNotRead, "SVG"}};

// The error line for `fault` on `system`; the empty string for kNone. A
// format's line that it is not read is made in one buffer, kept to the next.
inline const char* fault_line(PictureFault fault, FormatSystem system) {
    static char not_read[kFormatTextMax];
    switch (fault) {
    case PictureFault::kNone:
        break;
    case PictureFault::kUnreadable:
        return kInputNotRead;
    case PictureFault::kFileTooLarge:
        return kPrepareFileTooLarge;
    case PictureFault::kNotAPicture:
        return kPrepareNotAPicture;
    case PictureFault::kEmptyInput:
        return kPrepareEmptyInput;
    case PictureFault::kTooLarge:
        return system == kPage ? kPageTooLarge : kPrepareTooLarge;
    case PictureFault::kTooManyPixels:
        return kPrepareTooManyPixels;
    case PictureFault::kDamaged:
        return kPrepareDamaged;
    case PictureFault::kNoMemory:
        return kPrepareNoMemory;
    case PictureFault::kLosslessJpeg:
        return kPrepareLosslessJpeg;
    case PictureFault::k12BitJpeg:
        return kPrepare12BitJpeg;
    case PictureFault::kTooComplex:
        return kPrepareTooComplex;
    case PictureFault::kTooSlow:
        return kPrepareTooSlow;
    case PictureFault::kDecoderStopped:
        return kPrepareDecoderStopped;
    case PictureFault::kDecoderNotStarted:
        return kPrepareDecoderNotStarted;
    case PictureFault::kTiffComplex:
        return kPrepareTiffComplex;
    case PictureFault::kTiffFloatLayout:
        return kPrepareTiffFloatLayout;
    case PictureFault::kTiffIntegerBits:
        return kPrepareTiffIntegerBits;
    case PictureFault::kJpegNotRead:
    case PictureFault::kPngNotRead:
    case PictureFault::kGifNotRead:
    case PictureFault::kWebpNotRead:
    case PictureFault::kTiffNotRead:
    case PictureFault::kHeicNotRead:
    case PictureFault::kAvifNotRead:
    case PictureFault::kSvgNotRead:
        for (const NotReadFault& row : kNotReadFaults) {
            if (row.fault == fault) {
                not_read_line(row.format, system, not_read);
            }
        }
        return not_read;
    }
    return "";
}

// The error line for `fault`; the empty string for kNone.
inline const char* fault_line(ProgramFault fault) {
    switch (fault) {
    case ProgramFault::kNone:
        break;
    case ProgramFault::kFlashModel:
        return kPreviewFlashModel;
    case ProgramFault::kSignature:
        return kPreviewSignature;
    case ProgramFault::kFormatTag:
        return kPreviewFormatTag;
    case ProgramFault::kType:
        return kPreviewType;
    case ProgramFault::kDisplayName:
        return kPreviewDisplayName;
    case ProgramFault::kSize:
        return kPreviewSize;
    case ProgramFault::kLengths:
        return kPreviewLengths;
    case ProgramFault::kVariableName:
        return kPreviewVariableName;
    case ProgramFault::kChecksum:
        return kPreviewChecksum;
    }
    return "";
}

} // namespace zorvanel
