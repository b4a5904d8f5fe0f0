// zorvanel-prepare: turns an ordinary picture (PNG, JPEG, BMP or PNM) into
// a 96 x 64 bitmap in the seven shades that zorvanel converts.
//
// One run, top to bottom: read the options, open the picture, check that
// the output can be replaced, read and decode the picture, fit it to the
// screen in grey, adjust its contrast, quantise it to the seven shades
// (giving a shade that is left out one pixel), and write the bitmap in one
// piece. The first step that fails ends the run with one line on standard
// error and exit status -1. With --chart, the calibration chart is written
// instead of a picture.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "driver/arguments.hpp"
#include "driver/messages.hpp"
#include "driver/outcome.hpp"
#include "picture/bitmap.hpp"
#include "platform/entry.hpp"
#include "platform/files.hpp"
#include "prepare/chart.hpp"
#include "prepare/decode.hpp"
#include "prepare/pipeline.hpp"

namespace {

using namespace zorvanel;

static_assert(kMaxInputBytes == 256u << 20 && kMaxDecodedBytes == 256u << 20 &&
                  kMaxPictureSide == 16384,
              "the limits as the messages give them");

struct Options {
    PrepareOptions preparation;
    bool chart = false; // the calibration chart instead of a picture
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
constexpr Choice kContrastChoices[] = {{"auto", static_cast<int>(Contrast::kAuto)},
                                       {"none", static_cast<int>(Contrast::kNone)}};
constexpr char kDitherOption[] = "--dither=";
constexpr char kFitOption[] = "--fit=";
constexpr char kContrastOption[] = "--contrast=";
constexpr char kGammaOption[] = "--gamma=";
constexpr char kChartOption[] = "--chart";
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

// Options may come anywhere before "--"; exactly two other arguments, or
// one with --chart.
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
        } else if (!options_ended && has_prefix(argument, kContrastOption, value)) {
            if (!choose(value, kContrastChoices, chosen)) {
                return false;
            }
            options.preparation.contrast = static_cast<Contrast>(chosen);
        } else if (!options_ended && has_prefix(argument, kGammaOption, value)) {
            if (!read_gamma(value, options.preparation.gamma)) {
                return false;
            }
        } else if (!options_ended && std::strcmp(argument, kChartOption) == 0) {
            options.chart = true;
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
    if (options.chart && positional == 1) {
        options.output = options.picture;
        options.picture = nullptr;
        return true;
    }
    return !options.chart && positional == 2;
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

// Writes the bitmap of `keys` and ends the run with its line.
int write_result(const char* output, const LevelImage& keys, int given) {
    BitmapFile bitmap;
    build_bitmap(keys, bitmap);
    if (!replace_file(output, bitmap.data(), bitmap.size())) {
        end_with_error(kOutputNotWritten);
    }
    if (given == 1) {
        return end_with_success(kPrepareWrittenGivenOne, output, kLevelCount);
    }
    if (given > 1) {
        return end_with_success(kPrepareWrittenGiven, output, kLevelCount, given);
    }
    return end_with_success(kPrepareWritten, output, kLevelCount);
}

int write_chart(const Options& options) {
    if (!can_replace(options.output)) {
        end_with_error(kOutputNotOpened);
    }
    ShadeImage shades;
    draw_chart(shades);
    LevelPalette greys;
    level_greys(options.preparation.gamma, greys);
    LevelImage keys;
    shades_to_keys(shades, greys, keys);
    return write_result(options.output, keys, 0);
}

} // namespace

int zorvanel_main(int argc, char** argv) {
    Options options;
    if (!read_options(argc, argv, options)) {
        end_with_error(kPrepareUsage);
    }
    if (options.chart) {
        return write_chart(options);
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
    LevelImage keys;
    int given = 0;
    const PrepareFault fault = prepare_picture(picture, options.preparation, keys, given);
    free_picture(picture);
    if (fault == PrepareFault::kNoMemory) {
        end_with_error(kPrepareNoMemory);
    }
    return write_result(options.output, keys, given);
}
