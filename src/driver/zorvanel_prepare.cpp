// zorvanel-prepare: turns an ordinary picture (PNG, JPEG, BMP or PNM) into
// a 96 x 64 bitmap in the seven shades that zorvanel converts.
//
// One run, top to bottom: read the options, open the picture, check that
// the output can be replaced, read and decode the picture, fit it to the
// screen in grey, stretch its contrast, quantise it to the seven shades,
// and write the bitmap in one piece. The first step that fails ends the
// run with one line on standard error and exit status -1; nothing is
// written unless the result holds all seven shades.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "driver/messages.hpp"
#include "driver/outcome.hpp"
#include "picture/bitmap.hpp"
#include "platform/entry.hpp"
#include "platform/files.hpp"
#include "prepare/decode.hpp"
#include "prepare/pipeline.hpp"

namespace {

using namespace zorvanel;

static_assert(kMaxInputBytes == 256u << 20 && kMaxDecodedBytes == 256u << 20 &&
                  kMaxPictureSide == 16384,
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

const char* message_for(DecodeFault fault) {
    switch (fault) {
    case DecodeFault::kNone:
        break;
    case DecodeFault::kNotAPicture:
        return kPrepareNotAPicture;
    case DecodeFault::kTooLarge:
        return kPrepareTooLarge;
    case DecodeFault::kDamaged:
        return kPrepareDamaged;
    case DecodeFault::kNoMemory:
        return kPrepareNoMemory;
    }
    return nullptr;
}

const char* message_for(WholeFile result) {
    switch (result) {
    case WholeFile::kRead:
        break;
    case WholeFile::kUnreadable:
        return kInputNotRead;
    case WholeFile::kTooLarge:
        return kPrepareFileTooLarge;
    case WholeFile::kNoMemory:
        return kPrepareNoMemory;
    }
    return nullptr;
}

// The picture, decoded, read from `in`, which is closed.
DecodedPicture decode_input(std::FILE* in) {
    std::uint8_t* bytes = nullptr;
    std::size_t size = 0;
    const WholeFile read = read_whole_file(in, kMaxInputBytes, bytes, size);
    std::fclose(in);
    if (read != WholeFile::kRead) {
        end_with_error(message_for(read));
    }
    DecodedPicture picture;
    const DecodeFault fault = decode_picture(bytes, size, picture);
    std::free(bytes);
    if (fault != DecodeFault::kNone) {
        end_with_error(message_for(fault));
    }
    return picture;
}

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
    DecodedPicture picture = decode_input(in);
    LevelImage shades;
    int count = 0;
    const PrepareFault fault = prepare_picture(picture, options.preparation, shades, count);
    free_picture(picture);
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
