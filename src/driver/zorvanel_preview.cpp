// zorvanel-preview: shows what the calculator viewer will show. Reads a
// calculator file written by zorvanel, checks every field, and writes its
// picture as a 96 x 64 bitmap in the seven greys, level 0 white to level 6
// black (or in the greys of the spacing --gamma gives). One line out, exit
// status 0 or -1, like the converter.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "calcfile/program_reader.hpp"
#include "driver/outcome.hpp"
#include "picture/bitmap.hpp"
#include "picture/levels.hpp"
#include "picture/shades.hpp"
#include "platform/entry.hpp"
#include "platform/files.hpp"
#include "text/arguments.hpp"
#include "text/fault_lines.hpp"
#include "text/messages.hpp"

namespace {

using namespace zorvanel;

constexpr char kGammaOption[] = "--gamma=";
constexpr std::size_t kGammaName = sizeof kGammaOption - 2; // "--gamma", alone

} // namespace

int zorvanel_main(int argc, char** argv) {
    // Options anywhere before "--"; the first two other arguments are the
    // files, and any further ones are ignored.
    const char* files[2] = {};
    int given = 0;
    float gamma = kSrgbSteps;
    bool options_ended = false;
    for (int i = 1; i < argc; ++i) {
        const char* argument = argv[i];
        if (!options_ended && std::strcmp(argument, kEndOfOptions) == 0) {
            options_ended = true;
        } else if (!options_ended && (std::strcmp(argument, kHelpOption) == 0 ||
                                      std::strcmp(argument, kShortHelpOption) == 0)) {
            return end_with_text(kPreviewHelp);
        } else if (!options_ended && std::strcmp(argument, kVersionOption) == 0) {
            return end_with_version("zorvanel-preview");
        } else if (!options_ended &&
                   std::strncmp(argument, kGammaOption, sizeof kGammaOption - 1) == 0) {
            const char* const value = argument + sizeof kGammaOption - 1;
            if (!read_gamma(value, gamma)) {
                end_with_error_line(kOptionValue, "gamma", kGammaValues, value);
            }
        } else if (!options_ended && std::strncmp(argument, kGammaOption, kGammaName) == 0 &&
                   argument[kGammaName] == '\0') {
            end_with_error_line(kOptionNeedsValue, "gamma", kGammaValues);
        } else if (!options_ended && is_option(argument)) {
            end_with_error_line(kUnknownOption, option_name_length(argument), argument);
        } else if (given < 2) {
            files[given++] = argument;
        }
    }
    if (given < 2) {
        end_with_error(kPreviewUsage);
    }
    const char* const input = files[0];
    const char* const output = files[1];
    if (*output == '\0') {
        end_with_error(kEmptyOutputName);
    }
    if (!has_bitmap_extension(output)) {
        end_with_error_line(kPreviewOutputEnding, output);
    }
    std::FILE* in = open_input(input);
    if (in == nullptr) {
        end_with_file_fault(kInputNotOpened, input);
    }
    if (is_same_file(in, output)) {
        end_with_error(kOutputIsInput);
    }
    std::uint8_t bytes[kProgramFileReadLimit];
    std::size_t size = 0;
    const bool read = read_up_to(in, bytes, sizeof bytes, size);
    std::fclose(in);
    if (!read) {
        end_with_file_fault(kInputNotRead, input);
    }
    ProgramContents contents;
    const ProgramFault fault = parse_program_file(bytes, size, contents);
    if (fault != ProgramFault::kNone) {
        end_with_error(fault_line(fault));
    }
    LevelPalette greys;
    level_greys(gamma, greys);
    LevelImage image;
    if (!unpack_planes(contents.planes, greys, image)) {
        end_with_error(kPreviewPlanes);
    }
    if (!can_replace(output)) {
        end_with_file_fault(kOutputNotOpened, output);
    }
    BitmapFile bitmap;
    build_bitmap(image, bitmap);
    end_unless_replaced_named(replace_file(output, bitmap.data(), bitmap.size()), output);
    return end_with_success(kPreviewWritten, contents.variable.letters.data(),
                            contents.display.chars.data(), output);
}
