// zorvanel: converts a 96 x 64 bitmap in seven shades into a calculator
// program file for the grey-scale picture viewer.
//
// One run, top to bottom: check the command line, open the bitmap, make the
// names, check that the output file can be replaced, read and rank the
// picture, pack its planes, ask for the display name, then build the file
// in memory and write it in one piece. The first step that fails ends the
// run with one line on standard error and exit status -1. Nothing of ours
// is on disk until the last step.
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "calcfile/display_name.hpp"
#include "calcfile/program_file.hpp"
#include "driver/outcome.hpp"
#include "picture/bitmap.hpp"
#include "picture/levels.hpp"
#include "platform/console.hpp"
#include "platform/entry.hpp"
#include "platform/files.hpp"
#include "text/arguments.hpp"
#include "text/messages.hpp"

namespace {

using namespace zorvanel;

enum class BitmapRead { kRead, kIncompatible, kUnreadable };

BitmapRead fault_of(Read read) {
    return read == Read::kFailed ? BitmapRead::kUnreadable : BitmapRead::kIncompatible;
}

// The bitmap open in `in`: its headers, then its pixels from where the
// headers say they begin. A file too short for them is incompatible; one
// that cannot be read is not.
BitmapRead read_bitmap(std::FILE* in, LevelImage& image) {
    std::uint8_t headers[kBitmapHeadersSize];
    std::uint32_t pixel_offset = 0;
    const Read read = read_exactly(in, headers, sizeof headers);
    if (read != Read::kRead) {
        return fault_of(read);
    }
    if (!check_bitmap_headers(headers, pixel_offset) ||
        (pixel_offset != kBitmapHeadersSize && !seek_to(in, pixel_offset))) {
        return BitmapRead::kIncompatible;
    }
    std::uint8_t pixels[kBitmapPixelDataSize];
    const Read read_pixels = read_exactly(in, pixels, sizeof pixels);
    if (read_pixels != Read::kRead) {
        return fault_of(read_pixels);
    }
    take_bitmap_keys(pixels, image);
    return BitmapRead::kRead;
}

} // namespace

int zorvanel_main(int argc, char** argv) {
    // Only as the one argument, so that every other command line means
    // what it always has.
    if (argc == 2 && std::strcmp(argv[1], kHelpOption) == 0) {
        return end_with_text(kHelp);
    }
    if (argc == 2 && std::strcmp(argv[1], kVersionOption) == 0) {
        return end_with_version("zorvanel");
    }
    if (argc < 2 || !is_bitmap_argument(argv[1])) {
        end_with_error(kUsage);
    }
    std::FILE* in = open_input(argv[1]);
    if (in == nullptr) {
        end_with_error(kInputNotOpened);
    }
    const bool names_from_input = argc < 3;
    OutputFileName file_name;
    VariableName variable;
    if (!derive_names(names_from_input ? argv[1] : argv[2], file_name, variable)) {
        end_with_error(names_from_input ? kNoNameFromInput : kInvalidOutputName);
    }
    if (!can_replace(file_name.data())) {
        end_with_error(kOutputNotOpened);
    }
    LevelImage image;
    const BitmapRead read = read_bitmap(in, image);
    std::fclose(in);
    if (read == BitmapRead::kUnreadable) {
        end_with_error(kInputNotOpened);
    }
    if (read == BitmapRead::kIncompatible) {
        end_with_error(kIncompatibleBitmap);
    }
    LevelPalette palette;
    if (!rank_levels(image, palette)) {
        end_with_error(kNotSevenColors);
    }
    PlaneImage planes;
    pack_planes(image, palette, planes);
    DisplayName display;
    if (!prompt_display_name(console_dialogue(), display)) {
        end_with_error(kNameNotRead);
    }
    ProgramFile file;
    write_program_file(variable, display, planes, file);
    end_unless_replaced(replace_file(file_name.data(), file.bytes.data(), file.size));
    return end_with_success(kCreated, file_name.data());
}
