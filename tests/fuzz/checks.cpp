#include "checks.hpp"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "bitmap_maker.hpp"
#include "bytes/ascii.hpp"
#include "calcfile/display_name.hpp"
#include "calcfile/program_file.hpp"
#include "calcfile/program_reader.hpp"
#include "memory_dialogue.hpp"
#include "picture/bitmap.hpp"
#include "picture/levels.hpp"
#include "platform/pictures.hpp"
#include "reading/handback.hpp"
#include "reading/picture_input.hpp"
#include "scratch_file.hpp"
#include "shaping/pipeline.hpp"
#include "text/arguments.hpp"

namespace zorvanel::fuzz {
namespace {

// A read-only stream over a copy of the bytes, as the preparer reads a
// file. Windows has no streams over memory: there the bytes go to a
// temporary file.
std::FILE* stream_over(std::vector<std::uint8_t>& bytes) {
#ifdef _WIN32
    std::FILE* in = test::scratch_file();
    if (in != nullptr && (std::fwrite(bytes.data(), 1, bytes.size(), in) != bytes.size() ||
                          std::fflush(in) != 0 || std::fseek(in, 0, SEEK_SET) != 0)) {
        std::fclose(in);
        in = nullptr;
    }
    return in;
#else
    // fmemopen wants at least one byte.
    return bytes.empty() ? std::fopen("/dev/null", "rb")
                         : fmemopen(bytes.data(), bytes.size(), "rb");
#endif
}

std::size_t le16_at(const ProgramFile& f, std::size_t at) {
    return f.bytes[at] | static_cast<std::size_t>(f.bytes[at + 1]) << 8;
}

} // namespace

void check_picture(const std::uint8_t* data, std::size_t size) {
    std::vector<std::uint8_t> bytes(data, data + size);
    LevelImage image{};
    const bool read = parse_bitmap(bytes.data(), bytes.size(), image);
    LevelPalette palette{};
    if (!read || !rank_levels(image, palette)) {
        return;
    }
    for (int level = 1; level < kLevelCount; ++level) {
        require(palette[level - 1] > palette[level], "palette strictly descending");
    }
    PlaneImage planes{};
    pack_planes(image, palette, planes);

    // The display name's length follows the input, so every length is met.
    DisplayName display{};
    display.length = size % (kDisplayNameMax + 1);
    std::memset(display.chars.data(), 'i', display.length);
    VariableName variable{};
    std::memcpy(variable.letters.data(), "FUZZ", 5);
    variable.length = 4;
    ProgramFile file{};
    write_program_file(variable, display, planes, file);

    const std::size_t l = display.length;
    require(file.size == kProgramFileBaseSize + l, "file size is 2393 + L");
    require(le16_at(file, 53) == l + 2336, "data-section length");
    require(le16_at(file, 57) == l + 2321 && le16_at(file, 68) == l + 2321, "variable data length");
    require(le16_at(file, 70) == l + 2319, "program body length");
    require(file.bytes[85] == l + 1 && file.bytes[86 + l] == 0, "display-name field");
    require(le16_at(file, file.size - 2) == data_section_sum(file.bytes.data(), l),
            "checksum is the data-section sum");

    // Every pixel's three bits, read back from the file, give its level.
    std::array<std::uint8_t, 256> level_of_key{};
    for (std::uint8_t level = 0; level < kLevelCount; ++level) {
        level_of_key[palette[level]] = level;
    }
    std::array<std::uint8_t, kPixelCount> levels{};
    for (std::size_t i = 0; i < kPixelCount; ++i) {
        levels[i] = level_of_key[image[i]];
    }
    PlaneImage written{};
    std::memcpy(written.data(), file.bytes.data() + 87 + l, written.size());
    require(test::wrong_pixel(written, levels).empty(), "planes decode to the picture");
}

void check_names(const std::uint8_t* data, std::size_t size) {
    std::vector<char> argument(data, data + size);
    argument.push_back('\0');
    const char* source = argument.data();

    const char* found = std::strstr(source, ".bmp");
    require(is_bitmap_argument(source) == (found != nullptr && found[4] == '\0'),
            "bitmap argument: the first .bmp ends it");

    OutputFileName file_name{};
    VariableName variable{};
    if (!derive_names(source, file_name, variable)) {
        return;
    }
    const std::size_t n = variable.length;
    require(n >= 1 && n <= kVariableNameMax, "1 to 8 letters");
    require(std::strlen(variable.letters.data()) == n, "variable name is terminated");
    require(std::strlen(file_name.data()) == n + 4 &&
                std::strcmp(file_name.data() + n, ".8xp") == 0,
            "file name is the letters and .8xp");
    for (std::size_t i = 0; i < n; ++i) {
        require(is_ascii_letter(file_name[i]) && file_name[i] == source[i],
                "letters from the source");
        require(variable.letters[i] == (file_name[i] & ~0x20), "variable name in capitals");
    }
    require(source[n] == '\0' || source[n] == '.' || n == kVariableNameMax, "cut at a dot");
}

void check_display_name(const std::uint8_t* data, std::size_t size) {
    test::MemoryConsole console;
    console.input.assign(reinterpret_cast<const char*>(data), size);
    DisplayName name{};
    prompt_display_name(test::dialogue_over(console), name);
    const std::size_t consumed = console.read;

    require(name.length <= kDisplayNameMax && name.chars[name.length] == '\0', "at most 32");
    int width = 0;
    for (std::size_t i = 0; i < name.length; ++i) {
        require(name.chars[i] >= 0x20 && name.chars[i] <= 0x7E, "printable ASCII");
        width += glyph_width(name.chars[i]);
    }
    require(width <= kDisplayWidthMax, "at most 92 pixels");

    // The accepted name is the first line, cut to 32 characters, that
    // passes; nothing after that line's newline has been read.
    std::size_t start = 0;
    for (;;) {
        std::size_t end = start;
        while (end < size && data[end] != '\n') {
            ++end;
        }
        const std::size_t kept = end - start < kDisplayNameMax ? end - start : kDisplayNameMax;
        bool passes = true;
        int line_width = 0;
        for (std::size_t i = start; i < start + kept; ++i) {
            passes = passes && data[i] >= 0x20 && data[i] <= 0x7E;
            line_width += glyph_width(static_cast<char>(data[i]));
        }
        const std::size_t next = end < size ? end + 1 : size;
        if ((passes && line_width <= kDisplayWidthMax) || start >= size) {
            require(name.length == (start >= size ? 0 : kept) &&
                        std::memcmp(name.chars.data(), data + start, name.length) == 0,
                    "the first line that passes");
            require(consumed == next, "nothing read past the line");
            return;
        }
        start = next;
    }
}

void check_program_file(const std::uint8_t* data, std::size_t size) {
    ProgramContents contents{};
    std::vector<std::uint8_t> bytes(data, data + size);
    if (parse_program_file(bytes.data(), bytes.size(), contents) != ProgramFault::kNone) {
        return;
    }
    // The comment (bytes 11 to 52) is free text that link software may
    // change; every other byte follows from the contents.
    ProgramFile rebuilt{};
    write_program_file(contents.variable, contents.display, contents.planes, rebuilt);
    std::memcpy(rebuilt.bytes.data() + 11, data + 11, 42);
    require(rebuilt.size == size && std::memcmp(rebuilt.bytes.data(), data, size) == 0,
            "a valid file is determined by its contents");
    constexpr LevelPalette kGreys = {255, 213, 170, 128, 85, 43, 0};
    LevelImage image{};
    if (unpack_planes(contents.planes, kGreys, image)) {
        PlaneImage packed{};
        pack_planes(image, kGreys, packed);
        require(packed == contents.planes, "unpacking and packing again changes nothing");
    }
}

// Every dithering, fit, gravity, background and contrast (chosen by the
// input's size) prepares a grid that was read into the viewer's greys, as a
// bitmap the converter reads.
void check_grid_prepares(const Reduction& picture, std::size_t size) {
    PrepareOptions options;
    constexpr Fit kFits[] = {Fit::kCrop, Fit::kPad, Fit::kPixels};
    options.fitting.fit = kFits[size % 3];
    options.fitting.gravity = size % 5 == 0 ? Gravity::kAuto : Gravity::kCentre;
    options.fitting.background = size % 7 == 0 ? kBlackLight : kWhiteLight;
    options.contrast = size % 4 == 0 ? Contrast::kNone : Contrast::kAuto;
    for (const Dither dither : {Dither::kSearch, Dither::kFloydSteinberg, Dither::kAtkinson,
                                Dither::kOrdered, Dither::kNone}) {
        options.dither = dither;
        LevelImage shades{};
        int given = 0;
        const PrepareFault prepared = prepare_picture(picture, options, shades, given);
        require(prepared != PrepareFault::kNoPicture, "a grid read is fitted");
        if (prepared == PrepareFault::kOneShade) {
            continue; // nothing to show, nothing written
        }
        for (const std::uint8_t s : shades) {
            require(std::find(kViewerGreys.begin(), kViewerGreys.end(), s) != kViewerGreys.end(),
                    "every shade one of the viewer's greys");
        }
        require(given >= 0 && given < kLevelCount, "at most six shades given one pixel each");
        BitmapFile bitmap{};
        build_bitmap(shades, bitmap);
        LevelImage read{};
        require(parse_bitmap(bitmap.data(), bitmap.size(), read) && read == shades,
                "the converter reads the bitmap");
        LevelPalette palette{};
        require(rank_levels(read, palette) && palette == kViewerGreys, "and ranks its shades");
    }
}

void check_prepare(const std::uint8_t* data, std::size_t size) {
    std::vector<std::uint8_t> bytes(data, data + size);
    std::FILE* in = stream_over(bytes);
    require(in != nullptr, "stream opens");
    static Reduction picture; // a table for each column: not on the stack
    const PictureFault fault = read_picture(in, picture, Decoding::kHere);
    std::fclose(in);
    if (fault != PictureFault::kNone) {
        require(picture.cells == nullptr, "a refused picture holds no grid");
        return;
    }
    // PNG has the longest side of any format.
    require(check_picture_size(PictureFormat::kPng, picture.width, picture.height) ==
                    PictureFault::kNone &&
                picture.width >= 1 && picture.height >= 1,
            "sides within the limits");
    require(picture.orientation >= 1 && picture.orientation <= 8, "an orientation of EXIF's");
    require(picture.columns >= 1 && picture.columns <= kMaxGridSide && picture.rows >= 1 &&
                picture.rows <= kMaxGridSide,
            "a grid within its limit");
    for (std::size_t i = 0; i < std::size_t{2} * picture.columns * picture.rows; ++i) {
        // Light times alpha, and alpha, averaged: each from 0 to 1, give or
        // take the rounding of the sums.
        require(picture.cells[i] >= -1e-3f && picture.cells[i] <= 1.001f, "cells in range");
    }
    check_grid_prepares(picture, size);
    end_reduction(picture);
}

void check_handback(const std::uint8_t* data, std::size_t size) {
    HandbackHeader header{};
    std::memcpy(&header, data, std::min(size, sizeof header));
    static Reduction picture; // a table for each column: not on the stack
    if (take_handback_header(header, picture) != PictureFault::kNone) {
        require(picture.cells == nullptr, "a refused hand-back holds no grid");
        return;
    }
    HandbackPart parts[kHandbackParts];
    handback_parts(picture, parts);
    std::size_t at = sizeof header;
    for (const HandbackPart& part : parts) {
        for (std::size_t i = 0; i < part.count; ++i, at += sizeof(float)) {
            std::uint8_t value[sizeof(float)] = {};
            if (at < size) {
                std::memcpy(value, data + at, std::min(sizeof value, size - at));
            }
            std::memcpy(&part.values[i], value, sizeof value);
        }
    }
    if (handback_values_sound(picture)) {
        check_grid_prepares(picture, size);
    }
    end_reduction(picture);
}

} // namespace zorvanel::fuzz
