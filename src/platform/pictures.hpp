// Reading a picture file into a reduction: the one call the preparer makes,
// and the part of it that each system does with its own decoders.
//
// read_picture (pictures.cpp, the same on every system) reads the first
// bytes, tells the format from them and sends bitmaps and binary PNM to
// the core's own readers, read whole; every other file goes to
// read_with_system, which pictures_linux.cpp (libjpeg-turbo, libspng,
// giflib, libwebp) and pictures_windows.cpp (the Windows Imaging
// Component) each define. No reader takes more than kMaxInputBytes of the
// file, and none begins the grid before the picture's sides have passed
// check_picture_size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "reading/formats.hpp"
#include "reading/picture_bound.hpp"
#include "reading/picture_input.hpp"
#include "reading/picture_readers.hpp"

namespace zorvanel {

// The row of reading/formats.hpp that says what this system reads.
extern const FormatSystem kThisSystem;

// The file being read: the first bytes, already taken to tell its format,
// then the rest of the stream. Whatever reads it through read_stream gets
// the file from its first byte, and never more than kMaxInputBytes.
struct PictureStream {
    std::FILE* file = nullptr;
    std::uint8_t head[kFormatBytes] = {};
    std::size_t head_size = 0; // the first bytes held (fewer in a shorter file)
    std::uint64_t taken = 0;   // bytes handed out so far, from the first
    // The file's size, which the bound of picture_bound.hpp needs before
    // anything is decoded: the file system's for a regular file; any other
    // file is read whole first, into `held`, and served from there.
    std::uint64_t size = 0;
    const std::uint8_t* held = nullptr;
    // kUnreadable when the stream failed, kFileTooLarge when it went on
    // past kMaxInputBytes; kNone otherwise (the end of the file is not a
    // fault: the reader that wanted more bytes says what it lacked).
    PictureFault fault = PictureFault::kNone;
};

// Up to `size` more bytes of the file into `bytes`; fewer only at its end
// or on a fault (which `stream.fault` then holds).
std::size_t read_stream(PictureStream& stream, void* bytes, std::size_t size);

// The whole file, from its first byte, in memory that the caller releases
// with std::free: kNone, kUnreadable, kFileTooLarge or kNoMemory.
PictureFault read_whole_stream(PictureStream& stream, std::uint8_t*& bytes, std::size_t& size);

// Where a picture is decoded: in a process of its own, held to the caps of
// decode_apart.hpp (the programs'), or in this one (the fuzz targets', which
// must see a decoder's every fault themselves).
enum class Decoding { kApart, kHere };

// The program's call. `in` is open for binary reading at its start and is
// left open. The size the file system gives a regular file is checked
// against kMaxInputBytes before anything is read; any other file is read
// whole (within kMaxInputBytes) to learn its size. On kNone the reduction
// holds the picture's grid and its orientation, to be released with
// end_reduction; on any fault it holds nothing.
PictureFault read_picture(std::FILE* in, Reduction& reduction,
                          Decoding decoding = Decoding::kApart);

// What read_picture does with a stream whose format is known, in the
// process that decodes it: the core's own readers for kBmp and kPnm, the
// system's for the rest. The same contract as read_picture's.
PictureFault read_picture_format(PictureStream& stream, PictureFormat format, Reduction& reduction);

// Each system's decoders, for a format other than kBmp and kPnm, reading
// `stream` (nothing of it taken yet but its head): the same contract as
// read_picture's. Sets reduction.orientation before begin_reduction.
PictureFault read_with_system(PictureStream& stream, PictureFormat format, Reduction& reduction);

} // namespace zorvanel
