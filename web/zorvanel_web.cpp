// The browser page's way into the core: a few C functions that the page's
// worker calls. Pictures come in as file bytes or as the RGBA pixels the
// browser decoded; out come the picture as the calculator shows it, the
// calculator file, the seven-shade bitmap and one line that says what
// happened, in the programs' own words (driver/messages.hpp).
//
// One picture at a time is held here, between calls, so that a changed
// option prepares it again without decoding it again.
//
// derive_names is the driver's, compiled into this build from its source
// with a browser's is_directory_separator (the one function of the
// platform layer it needs). The calls that hold a picture and prepare it
// are all in "The seam" below, for the core's readers into a reduction grid
// and its preparation from that grid to take their place.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "calcfile/display_name.hpp"
#include "calcfile/program_file.hpp"
#include "calcfile/program_reader.hpp"
#include "driver/arguments.hpp"
#include "driver/messages.hpp"
#include "picture/bitmap.hpp"
#include "picture/levels.hpp"
#include "picture_header.hpp"
#include "platform/files.hpp"
#include "prepare/decode.hpp"
#include "prepare/pipeline.hpp"

namespace zorvanel {

// A file name in the browser is a name alone: no folder ever comes with it.
bool is_directory_separator(char c) {
    return c == '/' || c == '\\';
}

} // namespace zorvanel

namespace {

using namespace zorvanel;

// The page's own lines, besides the programs'.
constexpr char kPageNotAPicture[] = "Error: Not a PNG, JPEG, GIF, WebP, AVIF, BMP or PNM picture";
constexpr char kPagePrepared[] = "Prepared in %d shades";
constexpr char kPageAsItIs[] = "A bitmap in seven shades: converted as it is";
constexpr char kPageShown[] = "Variable %s, display name \"%s\"";
constexpr char kPageNoPicture[] = "Error: No picture yet";
constexpr char kPageBadOption[] = "Error: No such option value";

constexpr std::size_t kLineMax = 256;
constexpr char kCalculatorSignature[] = "**TI83"; // either layout, told apart by the reader
constexpr int kThumbnailMax = 1024;               // a side of the picture shown beside the result
constexpr int kRgba = 4;

// What zw_open found.
enum Opened {
    kRefused = 0,        // the line says why
    kAsItIs = 1,         // a bitmap the converter takes as it is
    kHeld = 2,           // decoded here (BMP, PNM)
    kForBrowser = 3,     // for the browser to decode and hand in with zw_take_rgba
    kCalculatorFile = 4, // previewed: the result holds its picture
};

struct Session {
    DecodedPicture picture; // the picture being prepared, if any
    bool from_core;         // its pixels are the core decoder's (free_picture), or ours
    bool as_it_is;          // `keys` is the picture itself, not prepared
    bool have_keys;         // `keys` holds seven shades, ready to convert
    bool previewed;         // `keys` is a calculator file's picture
    LevelImage keys;        // the converter's input: one green byte per pixel
    std::uint8_t shown[kPixelCount * kRgba]; // what the viewer shows, RGBA
    std::uint8_t* thumbnail;                 // RGBA, thumbnail_width x thumbnail_height
    int thumbnail_width;
    int thumbnail_height;
    ProgramFile file;
    BitmapFile bitmap;
    OutputFileName file_name;
    struct {
        char variable[kVariableNameMax + 1];
        char display[kDisplayNameMax + 1];
    } names; // of the file last previewed
    char line[kLineMax];
};

Session session;

void say(const char* line) {
    std::snprintf(session.line, sizeof session.line, "%s", line);
}

void release_picture() {
    if (session.from_core) {
        free_picture(session.picture);
    } else {
        std::free(session.picture.pixels);
        session.picture = DecodedPicture{};
    }
    std::free(session.thumbnail);
    session.thumbnail = nullptr;
    session.from_core = false;
    session.as_it_is = false;
    session.have_keys = false;
    session.previewed = false;
}

// The display-name check's error line, gathered into `line`.
struct LineBuffer {
    char* line;
    std::size_t size;
    std::size_t length;
};

void append_error(void* context, const char* bytes, std::size_t size) {
    LineBuffer& buffer = *static_cast<LineBuffer*>(context);
    for (std::size_t i = 0; i < size && buffer.length + 1 < buffer.size; ++i) {
        if (bytes[i] != '\n') {
            buffer.line[buffer.length++] = bytes[i];
        }
    }
    buffer.line[buffer.length] = '\0';
}

int no_input(void*) {
    return kEndOfInput;
}

void no_output(void*, const char*, std::size_t) {}

// The display-name check on the name typed (UTF-8, whole, so that a
// refused character is named whole), its error line into `line` (empty
// when it passes).
bool check_title(const char* text, char* line, std::size_t size) {
    LineBuffer buffer{line, size, 0};
    line[0] = '\0';
    const Dialogue dialogue{no_input, no_output, append_error, &buffer};
    return check_display_name(text, std::strlen(text), dialogue);
}
// ---- The seam: the calls that hold a picture and prepare it ----

// The RGBA pixels (from zw_alloc) of a picture that the browser decoded,
// held as a decoded picture of four channels.
void hold_rgba(std::uint8_t* rgba, int width, int height) {
    session.picture.pixels = rgba;
    session.picture.width = width;
    session.picture.height = height;
    session.picture.channels = kRgba;
}

// A BMP or PNM file, decoded by the core's own readers.
DecodeFault decode_with_core(const std::uint8_t* bytes, std::size_t size, DecodedPicture& picture) {
    return decode_picture(bytes, size, picture);
}

// The held picture, prepared as zorvanel-prepare prepares it.
PrepareFault prepare_held(Dither dither, Fit fit, LevelImage& shades, int& count) {
    PrepareOptions options;
    options.dither = dither;
    options.fit = fit;
    return prepare_picture(session.picture, options, shades, count);
}

// ---- End of the seam ----

const char* message_for(DecodeFault fault) {
    switch (fault) {
    case DecodeFault::kNone:
        break;
    case DecodeFault::kNotAPicture:
        return kPageNotAPicture;
    case DecodeFault::kTooLarge:
        return kPrepareTooLarge;
    case DecodeFault::kDamaged:
        return kPrepareDamaged;
    case DecodeFault::kNoMemory:
        return kPrepareNoMemory;
    }
    return "";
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
    return "";
}

struct Choice {
    const char* name;
    int value;
};

// The values of zorvanel-prepare's --dither and --fit, as the page's
// <select>s give them.
constexpr Choice kDitherChoices[] = {{"floyd-steinberg", static_cast<int>(Dither::kFloydSteinberg)},
                                     {"atkinson", static_cast<int>(Dither::kAtkinson)},
                                     {"ordered", static_cast<int>(Dither::kOrdered)},
                                     {"none", static_cast<int>(Dither::kNone)}};
constexpr Choice kFitChoices[] = {{"crop", static_cast<int>(Fit::kCrop)},
                                  {"pad", static_cast<int>(Fit::kPad)}};

template <std::size_t N> bool choose(const char* name, const Choice (&choices)[N], int& value) {
    for (const Choice& c : choices) {
        if (std::strcmp(name, c.name) == 0) {
            value = c.value;
            return true;
        }
    }
    return false;
}

bool starts_with(const std::uint8_t* bytes, std::size_t size, const char* text) {
    const std::size_t n = std::strlen(text);
    return size >= n && std::memcmp(bytes, text, n) == 0;
}

// A name that passed check_title (so at most 32 bytes), as the file holds it.
void to_display_name(const char* text, DisplayName& name) {
    name.length = 0;
    while (name.length < kDisplayNameMax && text[name.length] != '\0') {
        name.chars[name.length] = text[name.length];
        ++name.length;
    }
    name.chars[name.length] = '\0';
}

// What the viewer shows for the seven keys: level 0 white to 6 black.
void show_keys(const LevelImage& keys) {
    LevelPalette palette;
    const bool seven = rank_levels(keys, palette);
    for (std::size_t i = 0; i < kPixelCount; ++i) {
        std::uint8_t grey = keys[i];
        if (seven) {
            int level = 0;
            while (palette[level] != grey) {
                ++level;
            }
            grey = kViewerGreys[level];
        }
        std::uint8_t* px = session.shown + i * kRgba;
        px[0] = px[1] = px[2] = grey;
        px[3] = 255;
    }
}

// The held picture, reduced by whole factors to at most kThumbnailMax a
// side, each pixel the average of its block, on white where transparent.
bool make_thumbnail() {
    const DecodedPicture& p = session.picture;
    const int larger = p.width > p.height ? p.width : p.height;
    const int factor = (larger + kThumbnailMax - 1) / kThumbnailMax;
    const int w = p.width / factor > 0 ? p.width / factor : 1;
    const int h = p.height / factor > 0 ? p.height / factor : 1;
    std::free(session.thumbnail);
    session.thumbnail = static_cast<std::uint8_t*>(std::malloc(std::size_t{1} * w * h * kRgba));
    if (session.thumbnail == nullptr) {
        return false;
    }
    const int channels = p.channels;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            std::uint32_t sum[kRgba] = {0, 0, 0, 0};
            int count = 0;
            for (int by = y * factor; by < (y + 1) * factor && by < p.height; ++by) {
                for (int bx = x * factor; bx < (x + 1) * factor && bx < p.width; ++bx) {
                    const std::uint8_t* px =
                        p.pixels + (std::size_t{1} * by * p.width + bx) * channels;
                    const std::uint32_t alpha =
                        channels == 2 || channels == 4 ? px[channels - 1] : 255;
                    for (int c = 0; c < 3; ++c) {
                        const std::uint32_t v = channels >= 3 ? px[c] : px[0];
                        sum[c] += (v * alpha + 255 * (255 - alpha)) / 255;
                    }
                    ++count;
                }
            }
            std::uint8_t* out = session.thumbnail + (std::size_t{1} * y * w + x) * kRgba;
            for (int c = 0; c < 3; ++c) {
                out[c] = static_cast<std::uint8_t>(sum[c] / count);
            }
            out[3] = 255;
        }
    }
    session.thumbnail_width = w;
    session.thumbnail_height = h;
    return true;
}

} // namespace

extern "C" {

// A calculator file, checked as zorvanel-preview checks it: kCalculatorFile
// with its picture as the result and its names in the line, or kRefused.
int zw_preview(const std::uint8_t* bytes, std::size_t size) {
    release_picture();
    ProgramContents contents;
    const ProgramFault fault = parse_program_file(bytes, size, contents);
    if (fault != ProgramFault::kNone) {
        say(message_for(fault));
        return kRefused;
    }
    if (!unpack_planes(contents.planes, kViewerGreys, session.keys)) {
        say(kPreviewPlanes);
        return kRefused;
    }
    session.have_keys = true;
    session.as_it_is = true;
    session.previewed = true;
    show_keys(session.keys);
    std::snprintf(session.line, sizeof session.line, kPageShown, contents.variable.letters.data(),
                  contents.display.chars.data());
    std::snprintf(session.names.variable, sizeof session.names.variable, "%s",
                  contents.variable.letters.data());
    std::snprintf(session.names.display, sizeof session.names.display, "%s",
                  contents.display.chars.data());
    return kCalculatorFile;
}

// The names of the file zw_preview last read.
const char* zw_preview_variable() {
    return session.names.variable;
}

const char* zw_preview_display() {
    return session.names.display;
}

// A picture that the browser could not decode: damaged, or too large for
// the memory there is.
void zw_decode_failed(int no_memory) {
    say(no_memory != 0 ? kPrepareNoMemory : kPrepareDamaged);
}

std::uint8_t* zw_alloc(std::size_t size) {
    return static_cast<std::uint8_t*>(std::malloc(size));
}

void zw_release(void* bytes) {
    std::free(bytes);
}

const char* zw_line() {
    return session.line;
}

// The limits the page checks before it reads a file: 0, the largest
// picture file; 1, how much of a calculator file is read (one byte past
// the largest, to tell a longer file).
double zw_limit(int which) {
    return which == 0 ? static_cast<double>(kMaxInputBytes)
                      : static_cast<double>(kProgramFileReadLimit);
}

// Looks at a dropped or chosen file and keeps what it can of it (see Opened).
int zw_open(const std::uint8_t* bytes, std::size_t size) {
    release_picture();
    session.line[0] = '\0';
    if (size > kMaxInputBytes) { // `bytes` holds only the file's start
        say(kPrepareFileTooLarge);
        return kRefused;
    }
    if (starts_with(bytes, size, kCalculatorSignature)) {
        return zw_preview(bytes, size);
    }
    LevelImage keys;
    LevelPalette palette;
    const bool as_it_is = parse_bitmap(bytes, size, keys) && rank_levels(keys, palette);
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    switch (read_picture_header(bytes, size, width, height)) {
    case HeaderKind::kDamaged:
        say(kPrepareDamaged);
        return kRefused;
    case HeaderKind::kSized:
        // Decoded as four 8-bit channels, the most any picture is asked for.
        if (width > static_cast<std::uint32_t>(kMaxPictureSide) ||
            height > static_cast<std::uint32_t>(kMaxPictureSide) ||
            std::uint64_t{width} * height * kRgba > kMaxDecodedBytes) {
            say(kPrepareTooLarge);
            return kRefused;
        }
        return kForBrowser;
    case HeaderKind::kUnknown:
        break;
    }
    const DecodeFault fault = decode_with_core(bytes, size, session.picture);
    if (fault != DecodeFault::kNone) {
        say(message_for(fault));
        return kRefused;
    }
    session.from_core = true;
    if (!make_thumbnail()) {
        release_picture();
        say(kPrepareNoMemory);
        return kRefused;
    }
    if (as_it_is) {
        session.keys = keys;
        session.have_keys = true;
        session.as_it_is = true;
        show_keys(keys);
        say(kPageAsItIs);
        return kAsItIs;
    }
    return kHeld;
}

const std::uint8_t* zw_thumbnail() {
    return session.thumbnail;
}

int zw_thumbnail_width() {
    return session.thumbnail_width;
}

int zw_thumbnail_height() {
    return session.thumbnail_height;
}

// Takes the RGBA pixels (from zw_alloc) of the picture that the browser
// decoded; they are released with the picture.
void zw_take_rgba(std::uint8_t* rgba, int width, int height) {
    release_picture();
    hold_rgba(rgba, width, height);
}

// Prepares the held picture with zorvanel-prepare's --dither and --fit
// values. The number of shades of the result; it converts when that is 7.
int zw_prepare(const char* dither_name, const char* fit_name) {
    if (session.as_it_is) { // nothing to prepare
        if (!session.previewed) {
            say(kPageAsItIs);
        }
        return kLevelCount;
    }
    session.have_keys = false;
    if (session.picture.pixels == nullptr) {
        say(kPageNoPicture);
        return 0;
    }
    int dither = 0;
    int fit = 0;
    if (!choose(dither_name, kDitherChoices, dither) || !choose(fit_name, kFitChoices, fit)) {
        say(kPageBadOption);
        return 0;
    }
    LevelImage shades;
    int count = 0;
    const PrepareFault fault =
        prepare_held(static_cast<Dither>(dither), static_cast<Fit>(fit), shades, count);
    if (fault == PrepareFault::kNoMemory) {
        say(kPrepareNoMemory);
        return 0;
    }
    session.keys = shades;
    show_keys(shades);
    if (fault == PrepareFault::kFewShades) {
        std::snprintf(session.line, sizeof session.line, kPrepareFewShades, count);
        return count;
    }
    session.have_keys = true;
    std::snprintf(session.line, sizeof session.line, kPagePrepared, count);
    return count;
}

// What the viewer shows: 96 x 64 RGBA, top row first.
const std::uint8_t* zw_shown() {
    return session.shown;
}

// The file name that `source` makes (a picture's file name, or the name
// the user typed), or null, with the line saying why; `from_picture` picks
// the message as the command line does for a name from its first or its
// second argument.
const char* zw_names(const char* source, int from_picture) {
    VariableName variable;
    if (!derive_names(source, session.file_name, variable)) {
        say(from_picture != 0 ? kNoNameFromInput : kInvalidOutputName);
        return nullptr;
    }
    session.line[0] = '\0';
    return session.file_name.data();
}

// The pixels the display name takes in the viewer's font (a character it
// does not have takes none).
int zw_title_width(const char* title) {
    int width = 0;
    for (const char* at = title; *at != '\0'; ++at) {
        width += glyph_width(*at);
    }
    return width;
}

// 1 when the display name passes the converter's check; the line holds
// its error otherwise.
int zw_check_title(const char* title) {
    return check_title(title, session.line, sizeof session.line) ? 1 : 0;
}

// Writes the calculator file for the names given; its size, or 0 with the
// line saying why. The file name is zw_names's.
std::size_t zw_write_8xp(const char* name_source, const char* title) {
    if (!session.have_keys) {
        if (session.line[0] == '\0') {
            say(kPageNoPicture);
        }
        return 0;
    }
    VariableName variable;
    if (!derive_names(name_source, session.file_name, variable)) {
        say(kInvalidOutputName);
        return 0;
    }
    if (!check_title(title, session.line, sizeof session.line)) {
        return 0;
    }
    DisplayName display;
    to_display_name(title, display);
    LevelPalette palette;
    if (!rank_levels(session.keys, palette)) {
        say(kNotSevenColors);
        return 0;
    }
    PlaneImage planes;
    pack_planes(session.keys, palette, planes);
    write_program_file(variable, display, planes, session.file);
    std::snprintf(session.line, sizeof session.line, kCreated, session.file_name.data());
    return session.file.size;
}

const std::uint8_t* zw_file() {
    return session.file.bytes.data();
}

const char* zw_file_name() {
    return session.file_name.data();
}

// The seven-shade bitmap (what zorvanel-prepare writes, or for a previewed
// file what zorvanel-preview writes) to be saved as `name`; its size, or 0
// with the line saying why.
std::size_t zw_write_bmp(const char* name) {
    if (!session.have_keys) {
        if (session.line[0] == '\0') {
            say(kPageNoPicture);
        }
        return 0;
    }
    build_bitmap(session.keys, session.bitmap);
    if (session.previewed) {
        std::snprintf(session.line, sizeof session.line, kPreviewWritten, session.names.variable,
                      session.names.display, name);
    } else {
        std::snprintf(session.line, sizeof session.line, kPrepareWritten, name, kLevelCount);
    }
    return session.bitmap.size();
}

const std::uint8_t* zw_bitmap() {
    return session.bitmap.data();
}

} // extern "C"
