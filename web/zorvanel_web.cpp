// The browser page's way into the core: a few C functions that the page's
// worker calls. Pictures come in as file bytes or as the RGBA pixels the
// browser decoded; out come the picture as the calculator shows it, the
// calculator file, the seven-shade bitmap and one line that says what
// happened, in the programs' own words (text/messages.hpp).
//
// One picture at a time is held here, between calls, as the core's
// reduction grid, so that a changed option prepares it again without
// decoding it again. The browser hands its pixels in bands of rows, which
// go into the grid at once: the whole picture is never held in here.
//
// derive_names is the programs' (text/arguments.cpp), compiled into this
// build from its source with a browser's is_directory_separator (the one
// function of the platform layer it needs). The calls that hold a picture and
// prepare it are all in "The seam" below.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "calcfile/display_name.hpp"
#include "calcfile/program_file.hpp"
#include "calcfile/program_reader.hpp"
#include "picture/bitmap.hpp"
#include "picture/levels.hpp"
#include "picture_header.hpp"
#include "platform/files.hpp"
#include "reading/formats.hpp"
#include "reading/picture_readers.hpp"
#include "reading/svg_checks.hpp"
#include "reading/svg_drawing.hpp"
#include "shaping/chart.hpp"
#include "shaping/fit.hpp"
#include "shaping/options.hpp"
#include "shaping/pipeline.hpp"
#include "text/arguments.hpp"
#include "text/fault_lines.hpp"
#include "text/messages.hpp"

namespace zorvanel {

// A file name in the browser is a name alone: no folder ever comes with it.
bool is_directory_separator(char c) {
    return c == '/' || c == '\\';
}

} // namespace zorvanel

namespace {

using namespace zorvanel;

// The page's own lines, besides the programs'.
constexpr char kPagePrepared[] = "Prepared in %d shades";
constexpr char kPageAsItIs[] = "A bitmap in seven shades: converted as it is";
constexpr char kPageShown[] = "Variable %s, display name \"%s\"";
constexpr char kPageNoPicture[] = "Error: No picture yet";
constexpr char kPageBadOption[] = "Error: No such option value";
// Formats that the browser does not decode, named with those the page reads.
constexpr char kPageNotRead[] = "Error: %s pictures are not read in the page; it reads %s";
constexpr char kPageChart[] =
    "The calibration chart: send it to the calculator, then choose the band whose squares blend in";

// A line, and the name of the picture's file after it.
constexpr std::size_t kLineMax = 512;
constexpr std::size_t kPictureNameMax = 256;
// The renderer holds a file about four times over while the browser
// decodes it, so the page reads files of at most half the programs' limit.
constexpr std::uint64_t kPageCopiesOfTheFile = 4;
constexpr std::size_t kPageInputBytes = kMaxInputBytes / 2;
constexpr char kPageFileTooLarge[] =
    "Error: Input file is larger than 128 MB, the most the page reads";
static_assert(kPageInputBytes == std::size_t{128} << 20, "the limit as the line gives it");
constexpr char kCalculatorSignature[] = "**TI83"; // either layout, told apart by the reader
constexpr int kRgba = 4;
constexpr float kFullScale = 255.0f; // an 8-bit sample's largest value

// What zw_open found.
enum Opened {
    kRefused = 0,        // the line says why
    kAsItIs = 1,         // a bitmap the converter takes as it is
    kHeld = 2,           // decoded here (BMP, PNM)
    kForBrowser = 3,     // for the browser to decode and hand in with zw_begin_rgba
    kCalculatorFile = 4, // previewed: the result holds its picture
    kDrawing = 5,        // an SVG, for the page to draw at zw_drawing_columns x
                         // zw_drawing_rows and hand in with zw_begin_rgba
};

struct Session {
    Reduction reduction; // the picture being prepared, if `held`
    bool held;
    bool as_it_is;                           // `keys` is the picture itself, not prepared
    bool have_keys;                          // `keys` holds seven shades, ready to convert
    bool previewed;                          // `keys` is a calculator file's picture
    LevelImage keys;                         // the converter's input: one green byte per pixel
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
    char picture_name[kPictureNameMax]; // of the file chosen, for the lines about it
    PrepareOptions options;             // for the preparations to come
    struct {
        int width; // from its header
        int height;
        bool jpeg; // which the browser may decode at a reduced scale
    } for_browser; // the picture zw_open left to the browser
    struct {
        int addresses;        // data: addresses met so far
        std::uint64_t memory; // the drawing's file and the pictures among them, as held
    } drawing;                // the SVG that the page checks before the browser draws it
    bool drawing_opened;      // zw_open left an SVG to the browser to draw
};

Session session;

void say(const char* line) {
    std::snprintf(session.line, sizeof session.line, "%s", line);
}

// Says `line` about the picture being read, then its file's name, as the
// command line names the file ("LINE: NAME").
void say_picture(const char* line) {
    if (session.picture_name[0] == '\0') {
        say(line);
        return;
    }
    std::snprintf(session.line, sizeof session.line, kFileFaultNoReason, line, ": ",
                  session.picture_name);
}

// Says that the page does not read `format`, naming those it reads.
void say_not_read(const char* format) {
    char reads[kFormatTextMax];
    list_formats(kPage, Reads::kYes, " and ", reads);
    char line[sizeof kPageNotRead + 2 * kFormatTextMax];
    std::snprintf(line, sizeof line, kPageNotRead, format, reads);
    say_picture(line);
}

void release_picture() {
    if (session.held) {
        end_reduction(session.reduction);
    }
    std::free(session.thumbnail);
    session.thumbnail = nullptr;
    session.held = false;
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

// A picture that the browser decodes, `width` x `height` pixels as it
// gives them, stored in EXIF `orientation` (1: already upright): its grid,
// for bands of rows to go into.
bool begin_browser_picture(int width, int height, int orientation) {
    if (!begin_reduction(session.reduction, width, height, orientation)) {
        return false;
    }
    session.reduction.drawing = session.drawing_opened;
    session.held = true;
    return true;
}

// `count` rows of RGBA pixels from row `y` on.
void reduce_browser_rows(const std::uint8_t* rgba, int y, int count) {
    const int width = session.reduction.width;
    for (int row = 0; row < count; ++row) {
        reduce_pixels(session.reduction, y + row, 0, 1, width,
                      rgba + std::size_t{1} * row * width * kRgba, PixelLayout::kRgba);
    }
}

// A BMP or PNM file, read by the core's own readers into the grid.
PictureFault read_with_core(const std::uint8_t* bytes, std::size_t size, PictureFormat format) {
    PictureFault fault = PictureFault::kNotAPicture;
    if (format == PictureFormat::kBmp) {
        fault = read_bmp(bytes, size, session.reduction);
    } else if (format == PictureFormat::kPnm) {
        fault = read_pnm(bytes, size, session.reduction);
    }
    session.held = fault == PictureFault::kNone;
    return fault;
}

// The held picture, prepared as zorvanel-prepare prepares it, in seven
// shades; `given` of them on one pixel each.
PrepareFault prepare_held(const PrepareOptions& options, LevelImage& shades, int& given) {
    return prepare_picture(session.reduction, options, shades, given);
}

// ---- End of the seam ----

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

// The held picture as its grid has it, one grey pixel a cell, on white
// where transparent: what is shown beside the result when the browser
// cannot show the file itself (PNM).
bool make_thumbnail() {
    const Reduction& r = session.reduction;
    std::free(session.thumbnail);
    session.thumbnail =
        static_cast<std::uint8_t*>(std::malloc(std::size_t{1} * r.columns * r.rows * kRgba));
    if (session.thumbnail == nullptr) {
        return false;
    }
    for (std::size_t i = 0; i < std::size_t{1} * r.columns * r.rows; ++i) {
        const float light = r.cells[2 * i] + (kWhiteLight - r.cells[2 * i + 1]);
        const float grey = kFullScale * linear_to_srgb(light);
        std::uint8_t* out = session.thumbnail + i * kRgba;
        out[0] = out[1] = out[2] = static_cast<std::uint8_t>(grey + 0.5f);
        out[3] = 255;
    }
    session.thumbnail_width = r.columns;
    session.thumbnail_height = r.rows;
    return true;
}

// A side of the picture left to the browser, as zw_decode_width asks for it.
int decode_side(int side, int orientation) {
    const auto& picture = session.for_browser;
    const int eighths =
        picture.jpeg ? jpeg_scale_eighths(picture.width, picture.height, orientation) : kEighths;
    return (side * eighths + kEighths - 1) / kEighths;
}

// What the browser's decoding of a picture takes, from its header alone:
// the browser decodes it whole, at 4 bytes a pixel, and converts it once,
// while the file is held about four times (as the browser holds it, the
// worker's copy, ours, and the decoder's; docs/limits.md). Its work, its
// pixels. The page itself and the bands of rows handed over are
// small beside it.
PictureCost browser_cost(std::uint32_t width, std::uint32_t height, std::size_t size) {
    constexpr std::uint64_t kDecodedBytesPerPixel = 8;
    constexpr std::uint64_t kCopiesOfTheFile = kPageCopiesOfTheFile;
    PictureCost cost;
    cost.work = std::uint64_t{width} * height;
    cost.memory = cost.work * kDecodedBytesPerPixel + kCopiesOfTheFile * size;
    return cost;
}

// A picture of `format` that the browser decodes, `width` x `height` from
// its header and `size` bytes of file: held to the sides a canvas holds
// (kMaxPictureSide, whatever the format holds) and to the bound. kNone,
// or the fault.
PictureFault check_for_browser(PictureFormat format, std::uint32_t width, std::uint32_t height,
                               std::size_t size) {
    const PictureFault fault = check_picture_size(format, width, height);
    if (fault != PictureFault::kNone) {
        return fault;
    }
    if (width > kMaxPictureSide || height > kMaxPictureSide) {
        return PictureFault::kTooLarge;
    }
    return check_picture_cost(browser_cost(width, height, size));
}

// The format whose bound a picture the browser decodes is held to: its
// own, but the browser's AVIF and BMP decoders are held to the bound of a
// format without one of its own, not to libheif's or to our reader's.
PictureFormat bound_of(PictureFormat format) {
    return format == PictureFormat::kAvif || format == PictureFormat::kBmp ? PictureFormat::kUnknown
                                                                           : format;
}

// The size of a BMP, as our reader finds it, without reading its pixels.
HeaderKind bmp_size(const std::uint8_t* bytes, std::size_t size, std::uint32_t& width,
                    std::uint32_t& height) {
    struct Size {
        int width = 0;
        int height = 0;
    } found;
    const PictureRows rows{&found,
                           [](void* context, int w, int h) {
                               *static_cast<Size*>(context) = {w, h};
                               return false; // its size alone
                           },
                           [](void*, int, const std::uint8_t*, PixelLayout) {}};
    read_bmp_rows(bytes, size, rows);
    if (found.width <= 0 || found.height <= 0) {
        return HeaderKind::kDamaged;
    }
    width = static_cast<std::uint32_t>(found.width);
    height = static_cast<std::uint32_t>(found.height);
    return HeaderKind::kSized;
}

// An icon or a cursor, which the browser decodes too: its frames' sizes
// are not read here.
bool is_icon(const std::uint8_t* bytes, std::size_t size) {
    return size >= 4 && bytes[0] == 0 && bytes[1] == 0 && (bytes[2] == 1 || bytes[2] == 2) &&
           bytes[3] == 0;
}

// A picture embedded in a drawing: its size from its header, as the
// browser's decoders would find it; kUnknown for bytes that no decoder of
// the browser's takes for a picture.
HeaderKind embedded_size(const std::uint8_t* bytes, std::size_t size, PictureFormat format,
                         std::uint32_t& width, std::uint32_t& height) {
    if (format == PictureFormat::kBmp) {
        return bmp_size(bytes, size, width, height);
    }
    if (format == PictureFormat::kUnknown && is_icon(bytes, size)) {
        return HeaderKind::kDamaged;
    }
    return read_picture_header(bytes, size, format, width, height);
}

// The next picture embedded in the drawing being checked, `width` x
// `height`, `size` bytes: held to the bound it would be held to on its
// own, and to the command line's most pixels for an embedded picture; then
// with all before it, and the drawing's file as the renderer holds it, to
// the most memory any picture may take (its work, a pixel each, is far
// within the most work for as many pixels).
PictureFault check_embedded(PictureFormat format, std::uint32_t width, std::uint32_t height,
                            std::size_t size) {
    auto& drawing = session.drawing;
    if (std::uint64_t{width} * height > kMaxSvgImagePixels) {
        return PictureFault::kTooComplex;
    }
    if (const PictureFault fault = check_for_browser(bound_of(format), width, height, size);
        fault != PictureFault::kNone) {
        return fault;
    }
    drawing.memory += browser_cost(width, height, 0).memory;
    return drawing.memory > kMaxDecoderMemory ? PictureFault::kNoMemory : PictureFault::kNone;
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
        say(fault_line(fault));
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
    say_picture(no_memory != 0 ? kPrepareNoMemory : kPrepareDamaged);
}

// The name of the file chosen (UTF-8), which the lines about its picture
// give after them; cut to fit.
void zw_name_picture(const char* name) {
    std::snprintf(session.picture_name, sizeof session.picture_name, "%s", name);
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
    return which == 0 ? static_cast<double>(kPageInputBytes)
                      : static_cast<double>(kProgramFileReadLimit);
}

// Looks at a dropped or chosen file and keeps what it can of it (see Opened).
int zw_open(const std::uint8_t* bytes, std::size_t size) {
    release_picture();
    session.line[0] = '\0';
    session.drawing_opened = false;
    if (size > kPageInputBytes) { // `bytes` holds only the file's start
        say_picture(kPageFileTooLarge);
        return kRefused;
    }
    if (size == 0) {
        say_picture(kPrepareEmptyInput);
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
    const PictureFormat format = picture_format(bytes, size);
    const PictureFormat bound = bound_of(format);
    switch (read_picture_header(bytes, size, format, width, height)) {
    case HeaderKind::kDamaged:
        say_picture(kPrepareDamaged);
        return kRefused;
    case HeaderKind::kSized:
        if (const PictureFault fault = check_for_browser(bound, width, height, size);
            fault != PictureFault::kNone) {
            say_picture(fault_line(fault, kPage));
            return kRefused;
        }
        session.for_browser = {static_cast<int>(width), static_cast<int>(height),
                               format == PictureFormat::kJpeg};
        return kForBrowser;
    case HeaderKind::kUnknown:
        break;
    }
    if (format == PictureFormat::kHeic) {
        say_not_read("HEIC");
        return kRefused;
    }
    if (format == PictureFormat::kTiff) {
        say_not_read("TIFF");
        return kRefused;
    }
    if (format == PictureFormat::kSvg) {
        session.drawing_opened = true;
        return kDrawing; // the browser's drawing tells whether it is one
    }
    const PictureFault fault = read_with_core(bytes, size, format);
    if (fault != PictureFault::kNone) {
        say_picture(fault_line(fault, kPage));
        return kRefused;
    }
    if (!make_thumbnail()) {
        release_picture();
        say_picture(kPrepareNoMemory);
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

// Begins the picture that the browser decodes, `width` x `height` pixels:
// 1, or 0 with the line saying why. Its rows follow with zw_reduce_rgba.
// zw_begin_stored begins it as stored, to be turned by its EXIF
// `orientation`.
int zw_begin_stored(int width, int height, int orientation) {
    release_picture();
    if (!begin_browser_picture(width, height, orientation)) {
        say_picture(kPrepareNoMemory);
        return 0;
    }
    return 1;
}

int zw_begin_rgba(int width, int height) {
    return zw_begin_stored(width, height, 1);
}

// The size to ask of the browser's decoder for the picture zw_open left to
// it, stored in EXIF `orientation`: a JPEG's at the smallest scale that
// still gives its grid a pixel a cell, as zorvanel-prepare decodes it
// (rounded up, as the decoder rounds); any other picture's whole size.
int zw_decode_width(int orientation) {
    return decode_side(session.for_browser.width, orientation);
}

int zw_decode_height(int orientation) {
    return decode_side(session.for_browser.height, orientation);
}

// The orientation (1 to 8) a JPEG's APP1 segment gives, "Exif\0\0" first;
// 1 where it holds none.
int zw_exif_orientation(const std::uint8_t* payload, std::size_t size) {
    return exif_orientation(payload, size);
}

// The size to draw an SVG of `width` x `height` (its own, or its
// proportions) at: the grid's, as the command line draws it; 0 when there
// is no memory for the grid.
int zw_drawing_columns(double width, double height) {
    int columns = 0;
    int rows = 0;
    return drawing_size(width, height, columns, rows) ? columns : 0;
}

int zw_drawing_rows(double width, double height) {
    int columns = 0;
    int rows = 0;
    return drawing_size(width, height, columns, rows) ? rows : 0;
}

// Begins the check of an SVG of `file_size` bytes before the browser
// draws it: its pictures in data: addresses follow, each with
// zw_drawing_address. The browser decodes each whole, however small the
// drawing shows it, so their sum is held to the page's most.
// The renderer holds a drawing's file about ten times over while it reads
// it and draws it, and the page once more while it looks for its pictures
// (docs/limits.md), which the sum begins with: 1, or 0 with the line
// saying that the file alone is too large to draw.
int zw_begin_drawing(double file_size) {
    constexpr std::uint64_t kDrawingCopiesOfTheFile = 10;
    const std::uint64_t size = static_cast<std::uint64_t>(file_size);
    session.drawing = {0, kDrawingCopiesOfTheFile * size};
    if (session.drawing.memory > kMaxDecoderMemory) {
        say_picture(kPrepareNoMemory);
        return 0;
    }
    return 1;
}

// The bytes of one data: address of the drawing being checked, the first
// `size` of them here, `whole` in all: 1 when they are a picture and
// within the bounds, 2 when they are no picture the browser decodes (a
// font, a style sheet, a drawing), 0 with the line saying why the drawing
// is refused. More than kMaxSvgImages addresses are too many to draw.
int zw_drawing_address(const std::uint8_t* bytes, std::size_t size, double whole) {
    if (++session.drawing.addresses > kMaxSvgImages) {
        say_picture(fault_line(PictureFault::kTooComplex, kPage));
        return 0;
    }
    const PictureFormat format = picture_format(bytes, size);
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    PictureFault fault = PictureFault::kDamaged;
    switch (embedded_size(bytes, size, format, width, height)) {
    case HeaderKind::kUnknown:
        return 2;
    case HeaderKind::kDamaged:
        break;
    case HeaderKind::kSized:
        fault = check_embedded(format, width, height, static_cast<std::size_t>(whole));
        break;
    }
    if (fault != PictureFault::kNone) {
        say_picture(fault_line(fault, kPage));
        return 0;
    }
    return 1;
}

// `count` rows of RGBA pixels, from row `y` on, of the picture begun.
void zw_reduce_rgba(const std::uint8_t* rgba, int y, int count) {
    reduce_browser_rows(rgba, y, count);
}

// Sets one of zorvanel-prepare's options that shape the picture (dither,
// fit, gravity, background, contrast, gamma) to one of its command-line
// values, for the preparations that follow; 0 for a name or value it does
// not take. zw_default_options sets them all as the program's defaults.
void zw_default_options() {
    session.options = PrepareOptions{};
}

// The program's default value of the option `name`, as zw_set_option
// takes it; empty for a name it does not know.
const char* zw_default_option(const char* name) {
    static char number[16];
    const char* value = prepare_option_value(name, PrepareOptions{}, number, sizeof number);
    return value != nullptr ? value : "";
}

int zw_set_option(const char* name, const char* value) {
    if (set_prepare_option(name, value, session.options) != OptionSet::kSet) {
        say(kPageBadOption);
        return 0;
    }
    return 1;
}

// The calibration chart in place of a picture, in the greys of the shades'
// spacing set: seven shades, ready to convert.
int zw_chart() {
    release_picture();
    chart_keys(session.options.gamma, session.keys);
    session.as_it_is = true;
    session.have_keys = true;
    show_keys(session.keys);
    say(kPageChart);
    return kLevelCount;
}

// Prepares the held picture with the options set. The number of shades of
// the result; it converts when that is 7.
int zw_prepare() {
    if (session.as_it_is) { // nothing to prepare
        if (!session.previewed) {
            say(kPageAsItIs);
        }
        return kLevelCount;
    }
    session.have_keys = false;
    if (!session.held) {
        say(kPageNoPicture);
        return 0;
    }
    LevelImage shades;
    int given = 0;
    const PrepareFault fault = prepare_held(session.options, shades, given);
    if (fault == PrepareFault::kOneShade) {
        say_picture(kPrepareOneShade);
        return 0;
    }
    if (fault != PrepareFault::kNone) {
        say(kPageNoPicture);
        return 0;
    }
    session.keys = shades;
    show_keys(shades);
    session.have_keys = true;
    std::snprintf(session.line, sizeof session.line, kPagePrepared, kLevelCount);
    return kLevelCount;
}

// The part of the held picture that its preparation with the options set
// keeps, in fractions of the picture's width and height as it stands
// upright (as the page shows it): left, top, right, bottom. All of it
// (0, 0, 1, 1) but for a crop, and where no picture is held to prepare.
const float* zw_crop_window() {
    static float window[4];
    Placement placement;
    if (session.held && !session.as_it_is) {
        placement = fit_placement(session.reduction, session.options.fitting);
    }
    window[0] = placement.left;
    window[1] = placement.top;
    window[2] = placement.right;
    window[3] = placement.bottom;
    return window;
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
        say(from_picture != 0 ? kNoNameFromInput : kInvalidOutputNameRule);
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
        say(kInvalidOutputNameRule);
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
