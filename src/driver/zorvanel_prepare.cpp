// zorvanel-prepare: turns an ordinary picture (in the formats of
// reading/formats.hpp that this system reads) into a 96 x 64 bitmap in the
// seven shades that zorvanel converts, or, for an output ending in .8xp,
// into the calculator file itself.
//
// One run, top to bottom: read the options, check what the output's name
// asks for, open the picture, make the calculator file's names, check that
// the output can be replaced and the title passes, read the picture into
// the reduction grid as it is decoded, fit the grid to the screen in grey,
// adjust its contrast, quantise it to the seven shades (giving a shade that
// is left out one pixel), and write the bitmap, or ask for the display name
// and write the calculator file as zorvanel would, in one piece. With
// --chart, the calibration chart takes the picture's place. The first step
// that fails ends the run with one line on standard error and exit status
// -1.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "calcfile/display_name.hpp"
#include "calcfile/program_file.hpp"
#include "driver/outcome.hpp"
#include "picture/bitmap.hpp"
#include "picture/levels.hpp"
#include "platform/console.hpp"
#include "platform/decode_apart.hpp"
#include "platform/entry.hpp"
#include "platform/files.hpp"
#include "platform/pictures.hpp"
#include "reading/picture_input.hpp"
#include "shaping/chart.hpp"
#include "shaping/options.hpp"
#include "shaping/pipeline.hpp"
#include "text/arguments.hpp"
#include "text/fault_lines.hpp"
#include "text/messages.hpp"

namespace {

using namespace zorvanel;

static_assert(kMaxInputBytes == 256u << 20 && kMaxPictureSide == 16384 && kMaxLongSide == 65535 &&
                  max_picture_side(PictureFormat::kJpeg) == 65500 &&
                  max_picture_side(PictureFormat::kWebp) == 16383 &&
                  kMaxPicturePixels == std::uint64_t{16384} * 16384 &&
                  kMaxDecoderMemory == 512u << 20,
              "the limits as the messages give them");

struct Options {
    PrepareOptions preparation;
    const char* picture = nullptr;
    const char* output = nullptr;
    const char* title = nullptr; // the display name of a calculator file
    bool chart = false;          // the calibration chart instead of a picture
};

enum class Request { kRun, kHelp, kVersion, kWrong, kChartAndAPicture };

constexpr char kTitleOption[] = "--title=";
constexpr char kChartOption[] = "--chart";
// The longest name of an option that shapes the picture.
constexpr std::size_t kLongestName = 16;

bool has_prefix(const char* text, const char* prefix, const char*& rest) {
    const std::size_t n = std::strlen(prefix);
    rest = text + n;
    return std::strncmp(text, prefix, n) == 0;
}

// One of the options that shape the picture, "--NAME=VALUE", set in
// `options`; kUnknown for any other argument. Ends the run on a value the
// option does not take, with a line that says what it takes.
OptionSet set_named_option(const char* argument, PrepareOptions& options) {
    const char* equals = std::strchr(argument, '=');
    const std::size_t length = equals == nullptr ? 0 : static_cast<std::size_t>(equals - argument);
    if (length <= 2 || length - 2 > kLongestName) {
        return OptionSet::kUnknown;
    }
    char name[kLongestName + 1];
    std::memcpy(name, argument + 2, length - 2);
    name[length - 2] = '\0';
    const OptionSet set = set_prepare_option(name, equals + 1, options);
    if (set == OptionSet::kBadValue) {
        char values[256];
        describe_prepare_option(name, values, sizeof values);
        end_with_error_line(kOptionValue, name, values, equals + 1);
    }
    return set;
}

// Ends the run when `argument` is an option that takes a value, given
// without one ("--dither" alone), with a line that says what it takes.
void end_if_value_missing(const char* argument) {
    if (std::strchr(argument, '=') != nullptr) {
        return;
    }
    if (std::strncmp(argument, kTitleOption, sizeof kTitleOption - 2) == 0 &&
        argument[sizeof kTitleOption - 2] == '\0') {
        end_with_error_line(kOptionNeedsValue, argument + 2, kPrepareTitleValues);
    }
    char values[256];
    if (std::strlen(argument + 2) <= kLongestName &&
        describe_prepare_option(argument + 2, values, sizeof values)) {
        end_with_error_line(kOptionNeedsValue, argument + 2, values);
    }
}

// Options may come anywhere before "--"; exactly two other arguments, or
// one with --chart.
Request read_options(int argc, char** argv, Options& options) {
    int positional = 0;
    bool options_ended = false;
    for (int i = 1; i < argc; ++i) {
        const char* argument = argv[i];
        const char* value = nullptr;
        if (!options_ended && std::strcmp(argument, kShortHelpOption) == 0) {
            return Request::kHelp;
        } else if (options_ended || !is_option(argument)) {
            if (positional == 2) {
                return Request::kWrong;
            }
            (positional++ == 0 ? options.picture : options.output) = argument;
        } else if (std::strcmp(argument, kEndOfOptions) == 0) {
            options_ended = true;
        } else if (std::strcmp(argument, kHelpOption) == 0) {
            return Request::kHelp;
        } else if (std::strcmp(argument, kVersionOption) == 0) {
            return Request::kVersion;
        } else if (has_prefix(argument, kTitleOption, value)) {
            options.title = value;
        } else if (set_named_option(argument, options.preparation) != OptionSet::kUnknown) {
            // set: a value it does not take has ended the run
        } else if (std::strcmp(argument, kChartOption) == 0) {
            options.chart = true;
        } else {
            end_if_value_missing(argument);
            end_with_error_line(kUnknownOption, option_name_length(argument), argument);
        }
    }
    if (options.chart && positional == 1) {
        options.output = options.picture;
        options.picture = nullptr;
        return Request::kRun;
    }
    if (options.chart && positional == 2) {
        return Request::kChartAndAPicture;
    }
    return !options.chart && positional == 2 ? Request::kRun : Request::kWrong;
}

// The grid of the picture being read: large (a table for each of the
// picture's columns), so not on the stack.
Reduction g_reduction;

// Where a calculator file goes: the output argument's directory part, then
// the file name made from its last part. Ends the run when that makes no
// name.
struct CalculatorTarget {
    char* path; // std::malloc'd
    VariableName variable;
};

CalculatorTarget calculator_target(const char* output) {
    CalculatorTarget target{};
    std::size_t directory_length = 0;
    OutputFileName file_name;
    if (!derive_names_from_last_part(output, directory_length, file_name, target.variable)) {
        end_with_error(kInvalidOutputNameRule);
    }
    target.path = static_cast<char*>(std::malloc(directory_length + file_name.size()));
    if (target.path == nullptr) {
        end_with_error(kPrepareNoMemory);
    }
    std::memcpy(target.path, output, directory_length);
    std::memcpy(target.path + directory_length, file_name.data(), file_name.size());
    return target;
}

// The line the check on the display name writes, kept to end the run with.
struct CheckLine {
    char text[64];
    std::size_t size;
};

void keep_line(void* context, const char* bytes, std::size_t size) {
    CheckLine& line = *static_cast<CheckLine*>(context);
    const std::size_t room = sizeof line.text - 1 - line.size;
    const std::size_t kept = size < room ? size : room;
    std::memcpy(line.text + line.size, bytes, kept);
    line.size += kept;
}

// Ends the run when `title` does not pass the converter's check: with the
// check's own line, then what of --title it refuses and the rule.
void check_title(const char* title) {
    CheckLine line{};
    const Dialogue keeping{nullptr, keep_line, keep_line, &line};
    const std::size_t length = std::strlen(title);
    if (check_display_name(title, length, keeping)) {
        return;
    }
    line.text[line.size > 0 && line.text[line.size - 1] == '\n' ? line.size - 1 : line.size] = '\0';
    int width = 0;
    for (std::size_t i = 0; i < length; ++i) {
        if (!is_display_character(title[i])) {
            end_with_error_line(kPrepareTitleCharacter, line.text);
        }
        width += glyph_width(title[i]);
    }
    if (length > kDisplayNameMax) {
        end_with_error_line(kPrepareTitleTooLong, line.text, static_cast<unsigned long>(length),
                            kPrepareTitleRule);
    }
    end_with_error_line(kPrepareTitleTooWide, line.text, width, kPrepareTitleRule);
}

// The line of a bitmap written, with the number of shades given one pixel.
int end_written(const char* output, int given) {
    if (given == 1) {
        return end_with_success(kPrepareWrittenGivenOne, output, kLevelCount);
    }
    if (given > 1) {
        return end_with_success(kPrepareWrittenGiven, output, kLevelCount, given);
    }
    return end_with_success(kPrepareWritten, output, kLevelCount);
}

// Prints the help, its first paragraph naming the formats that this system
// reads, folded to the help's width.
int end_with_help() {
    char reads[kFormatTextMax];
    char with_codec[kFormatTextMax];
    list_formats(kThisSystem, Reads::kYes, " or ", reads);
    list_formats(kThisSystem, Reads::kWithCodec, " or ", with_codec);
    char turns[sizeof kPrepareHelpTurnsWithCodec + 2 * kFormatTextMax];
    if (with_codec[0] == '\0') {
        std::snprintf(turns, sizeof turns, kPrepareHelpTurns, reads);
    } else {
        std::snprintf(turns, sizeof turns, kPrepareHelpTurnsWithCodec, reads, with_codec);
    }
    char help[sizeof kPrepareHelpUsage + sizeof turns * 2 + sizeof kPrepareHelpOptions];
    std::size_t used = std::strlen(std::strcpy(help, kPrepareHelpUsage));
    std::size_t line_start = used;
    std::size_t last_space = 0;
    for (const char* c = turns; *c != '\0'; ++c) {
        help[used] = *c;
        if (*c == ' ') {
            last_space = used;
        }
        ++used;
        if (used - line_start > kHelpColumns && last_space > line_start) {
            help[last_space] = '\n';
            line_start = last_space + 1;
        }
    }
    help[used++] = '\n';
    std::strcpy(help + used, kPrepareHelpOptions);
    return end_with_text(help);
}

// Ends a run that the options do not ask for: with the help, the version,
// or the line of what is wrong with them.
int end_without_run(Request request) {
    switch (request) {
    case Request::kHelp:
        return end_with_help();
    case Request::kVersion:
        return end_with_version("zorvanel-prepare");
    case Request::kChartAndAPicture:
        end_with_error(kPrepareChartAndAPicture);
    case Request::kWrong:
    case Request::kRun:
        break;
    }
    end_with_error(kPrepareUsage);
}

// What the output's name asks for, checked before any work: whether it is
// a calculator file (else a bitmap).
bool check_output_name(const Options& options) {
    if (*options.output == '\0') {
        end_with_error(kEmptyOutputName);
    }
    const bool to_calculator = has_program_extension(options.output);
    if (!to_calculator && !has_bitmap_extension(options.output)) {
        end_with_error_line(kPrepareOutputEnding, options.output);
    }
    if (options.title != nullptr && !to_calculator) {
        end_with_error(kPrepareTitleOfABitmap);
    }
    return to_calculator;
}

// The picture, opened; none for the chart.
std::FILE* open_picture(const Options& options) {
    if (options.chart) {
        return nullptr;
    }
    std::FILE* in = open_input(options.picture);
    if (in == nullptr) {
        end_with_file_fault(kInputNotOpened, options.picture);
    }
    return in;
}

// That `output` is not the picture `in` and can be replaced, and that the
// title, if given, passes.
void check_output(std::FILE* in, const char* output, const char* title) {
    if (in != nullptr && is_same_file(in, output)) {
        end_with_error(kOutputIsInput);
    }
    if (!can_replace(output)) {
        end_with_file_fault(kOutputNotOpened, output);
    }
    if (title != nullptr) {
        check_title(title);
    }
}

// The picture in `in` (closed here), or the chart, as the seven shades;
// the number of shades given one pixel each.
int make_shades(const Options& options, std::FILE* in, LevelImage& shades) {
    if (options.chart) {
        chart_keys(options.preparation.gamma, shades);
        return 0;
    }
    const PictureFault read = read_picture(in, g_reduction);
    std::fclose(in);
    if (read == PictureFault::kUnreadable) {
        end_with_file_fault(kInputNotRead, options.picture);
    }
    if (read == PictureFault::kDecoderStopped || read == PictureFault::kDecoderNotStarted) {
        end_with_named_line(fault_line(read, kThisSystem), options.picture, decoder_fault_reason());
    }
    if (read != PictureFault::kNone) {
        end_with_named_line(fault_line(read, kThisSystem), options.picture, "");
    }
    int given = 0;
    const PrepareFault fault = prepare_picture(g_reduction, options.preparation, shades, given);
    end_reduction(g_reduction);
    if (fault == PrepareFault::kNoPicture) {
        end_with_named_line(kPrepareNoPicture, options.picture, "");
    }
    if (fault == PrepareFault::kOneShade) {
        end_with_named_line(kPrepareOneShade, options.picture, "");
    }
    return given;
}

int write_bitmap(const LevelImage& shades, const char* output, int given) {
    BitmapFile bitmap;
    build_bitmap(shades, bitmap);
    end_unless_replaced_named(replace_file(output, bitmap.data(), bitmap.size()), output);
    return end_written(output, given);
}

// The shades are the bitmap's keys: from here on, the converter's steps,
// with the display name `title` or, without it, the one asked for.
int write_calculator_file(const LevelImage& shades, const char* title,
                          const CalculatorTarget& target) {
    LevelPalette palette;
    if (!rank_levels(shades, palette)) {
        end_with_error(kNotSevenColors);
    }
    PlaneImage planes;
    pack_planes(shades, palette, planes);
    DisplayName display;
    if (title != nullptr) {
        display.length = std::strlen(title);
        std::memcpy(display.chars.data(), title, display.length + 1);
    } else if (!prompt_display_name(console_dialogue(), display)) {
        end_with_error(kNameNotRead);
    }
    ProgramFile file;
    write_program_file(target.variable, display, planes, file);
    end_unless_replaced_named(replace_file(target.path, file.bytes.data(), file.size), target.path);
    const int status = end_with_success(kCreated, target.path);
    std::free(target.path);
    return status;
}

} // namespace

int zorvanel_main(int argc, char** argv) {
    Options options;
    if (const Request request = read_options(argc, argv, options); request != Request::kRun) {
        return end_without_run(request);
    }
    const bool to_calculator = check_output_name(options);
    std::FILE* const in = open_picture(options);
    const CalculatorTarget target =
        to_calculator ? calculator_target(options.output) : CalculatorTarget{};
    const char* const output = to_calculator ? target.path : options.output;
    check_output(in, output, options.title);
    LevelImage shades;
    const int given = make_shades(options, in, shades);
    if (!to_calculator) {
        return write_bitmap(shades, output, given);
    }
    return write_calculator_file(shades, options.title, target);
}
