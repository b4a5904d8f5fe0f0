// zorvanel-prepare: turns an ordinary picture (JPEG, PNG, GIF, WebP, BMP or
// PNM; on Windows whatever the system reads) into a 96 x 64 bitmap in the
// seven shades that zorvanel converts.
//
// One run, top to bottom: read the options, open the picture, check that
// the output can be replaced, read the picture into the reduction grid as
// it is decoded, fit the grid to the screen in grey, stretch its contrast,
// quantise it to the seven shades, and write the bitmap in one piece. The first step that fails
// ends the run with one line on standard error and exit status -1; nothing is written unless the
// result holds all seven shades.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "driver/messages.hpp"
#include "driver/outcome.hpp"
#include "picture/bitmap.hpp"
#include "platform/entry.hpp"
#include "platform/files.hpp"
#include "platform/pictures.hpp"
#include "prepare/picture_input.hpp"
#include "prepare/pipeline.hpp"

namespace {

using namespace zorvanel;

static_assert(kMaxInputBytes == 256u << 20 && kMaxPictureSide == 16384 &&
                  kMaxPicturePixels == std::uint64_t{16384} * 16384 &&
                  kMaxDecoderMemory == 512u << 20,
              "the limits as the messages give them");

struct Options {
    PrepareOptions preparation;
    const char* picture = nullptr;
    const char* output = nullptr;
};

struct Choice {
    const char* name;
    int value;
};

constexpr Choice kDitherChoices[] = {{"floyd-steinberg", static_cast<int>(Dither::kFloydSteinberg)},
                                     {"atkinson", static_cast<int>(Dither::kAtkinson)},
                                     {"ordered", static_cast<int>(Dither::kOrdered)},
                                     {"none", static_cast<int>(Dither::kNone)}};
constexpr Choice kFitChoices[] = {{"crop", static_cast<int>(Fit::kCrop)},
                                  {"pad", static_cast<int>(Fit::kPad)}};
constexpr char kDitherOption[] = "--dither=";
constexpr char kFitOption[] = "--fit=";
constexpr char kEndOfOptions[] = "--";

template <std::size_t N> bool choose(const char* name, const Choice (&choices)[N], int& value) {
    for (const Choice& c : choices) {
        if (std::strcmp(name, c.name) == 0) {
            value = c.value;
            return true;
        }
    }
    return false;
}

bool has_prefix(const char* text, const char* prefix, const char*& rest) {
    const std::size_t n = std::strlen(prefix);
    rest = text + n;
    return std::strncmp(text, prefix, n) == 0;
}

// Options may come anywhere before "--"; exactly two other arguments.
bool read_options(int argc, char** argv, Options& options) {
    int positional = 0;
    bool options_ended = false;
    for (int i = 1; i < argc; ++i) {
        const char* argument = argv[i];
        const char* value = nullptr;
        int chosen = 0;
        if (!options_ended && std::strcmp(argument, kEndOfOptions) == 0) {
            options_ended = true;
        } else if (!options_ended && has_prefix(argument, kDitherOption, value)) {
            if (!choose(value, kDitherChoices, chosen)) {
                return false;
            }
            options.preparation.dither = static_cast<Dither>(chosen);
        } else if (!options_ended && has_prefix(argument, kFitOption, value)) {
            if (!choose(value, kFitChoices, chosen)) {
                return false;
            }
            options.preparation.fit = static_cast<Fit>(chosen);
        } else if (!options_ended && argument[0] == '-' && argument[1] == '-') {
            return false;
        } else if (positional == 0) {
            options.picture = argument;
            ++positional;
        } else if (positional == 1) {
            options.output = argument;
            ++positional;
        } else {
            return false;
        }
    }
    return positional == 2;
}

const char* message_for(PictureFault fault) {
    switch (fault) {
    case PictureFault::kNone:
        break;
    case PictureFault::kUnreadable:
        return kInputNotRead;
    case PictureFault::kFileTooLarge:
        return kPrepareFileTooLarge;
    case PictureFault::kNotAPicture:
        return kPrepareNotAPicture;
    case PictureFault::kTooLarge:
        return kPrepareTooLarge;
    case PictureFault::kDamaged:
        return kPrepareDamaged;
    case PictureFault::kNoMemory:
        return kPrepareNoMemory;
    case PictureFault::kLosslessJpeg:
        return kPrepareLosslessJpeg;
    case PictureFault::k12BitJpeg:
        return kPrepare12BitJpeg;
    }
    return nullptr;
}

// The grid of the picture being read: large (a table for each of the
// picture's columns), so not on the stack.
Reduction g_reduction;

} // namespace

int zorvanel_main(int argc, char** argv) {
    Options options;
    if (!read_options(argc, argv, options)) {
        end_with_error(kPrepareUsage);
    }
    std::FILE* in = open_input(options.picture);
    if (in == nullptr) {
        end_with_error(kInputNotOpened);
    }
    if (is_same_file(in, options.output)) {
        end_with_error(kOutputIsInput);
    }
    if (!can_replace(options.output)) {
        end_with_error(kOutputNotOpened);
    }
    const PictureFault read = read_picture(in, g_reduction);
    std::fclose(in);
    if (read != PictureFault::kNone) {
        end_with_error(message_for(read));
    }
    LevelImage shades;
    int count = 0;
    const PrepareFault fault = prepare_picture(g_reduction, options.preparation, shades, count);
    end_reduction(g_reduction);
    if (fault == PrepareFault::kNoMemory) {
        end_with_error(kPrepareNoMemory);
    }
    if (fault == PrepareFault::kFewShades) {
        char line[sizeof kPrepareFewShades + 16];
        std::snprintf(line, sizeof line, kPrepareFewShades, count);
        end_with_error(line);
    }
    BitmapFile bitmap;
    build_bitmap(shades, bitmap);
    if (!replace_file(options.output, bitmap.data(), bitmap.size())) {
        end_with_error(kOutputNotWritten);
    }
    return end_with_success(kPrepareWritten, options.output, count);
}
