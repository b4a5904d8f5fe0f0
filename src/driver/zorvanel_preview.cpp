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
#include "driver/arguments.hpp"
#include "driver/messages.hpp"
#include "driver/outcome.hpp"
#include "picture/bitmap.hpp"
#include "picture/levels.hpp"
#include "picture/shades.hpp"
#include "platform/entry.hpp"
#include "platform/files.hpp"

namespace {

using namespace zorvanel;

constexpr char kGammaOption[] = "--gamma=";
constexpr char kEndOfOptions[] = "--";

struct Options {
    float gamma = kSrgbSteps;
    const char* calculator_file = nullptr;
    const char* output = nullptr;
};

// --gamma= anywhere before "--", and the two file names; anything after
// them is passed over.
bool read_options(int argc, char** argv, Options& options) {
    int positional = 0;
    bool options_ended = false;
    for (int i = 1; i < argc; ++i) {
        const char* argument = argv[i];
        if (!options_ended && std::strcmp(argument, kEndOfOptions) == 0) {
            options_ended = true;
        } else if (!options_ended &&
                   std::strncmp(argument, kGammaOption, sizeof kGammaOption - 1) == 0) {
            if (!read_gamma(argument + sizeof kGammaOption - 1, options.gamma)) {
                return false;
            }
        } else if (!options_ended && argument[0] == '-' && argument[1] == '-') {
            return false;
        } else if (positional == 0) {
            options.calculator_file = argument;
            ++positional;
        } else if (positional == 1) {
            options.output = argument;
            ++positional;
        }
    }
    return positional == 2;
}

const char* message_for(ProgramFault fault) {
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
    return nullptr;
}

} // namespace

int zorvanel_main(int argc, char** argv) {
    Options options;
    if (!read_options(argc, argv, options)) {
        end_with_error(kPreviewUsage);
    }
    std::FILE* in = open_input(options.calculator_file);
    if (in == nullptr) {
        end_with_error(kInputNotOpened);
    }
    if (is_same_file(in, options.output)) {
        end_with_error(kOutputIsInput);
    }
    std::uint8_t bytes[kProgramFileReadLimit];
    std::size_t size = 0;
    const bool read = read_up_to(in, bytes, sizeof bytes, size);
    std::fclose(in);
    if (!read) {
        end_with_error(kInputNotRead);
    }
    ProgramContents contents;
    const ProgramFault fault = parse_program_file(bytes, size, contents);
    if (fault != ProgramFault::kNone) {
        end_with_error(message_for(fault));
    }
    LevelPalette greys;
    level_greys(options.gamma, greys);
    LevelImage image;
    if (!unpack_planes(contents.planes, greys, image)) {
        end_with_error(kPreviewPlanes);
    }
    if (!can_replace(options.output)) {
        end_with_error(kOutputNotOpened);
    }
    BitmapFile bitmap;
    build_bitmap(image, bitmap);
    if (!replace_file(options.output, bitmap.data(), bitmap.size())) {
        end_with_error(kOutputNotWritten);
    }
    return end_with_success(kPreviewWritten, contents.variable.letters.data(),
                            contents.display.chars.data(), options.output);
}
