// The one pass over an SVG's XML: tags, their attributes (only those that
// draw another element, load a picture, size a convolution's kernel or may
// bring in another document are looked at), comments, processing
// instructions, character data, style sheets and the document type's
// entities; then the drawing counted, each element once for every time it
// is drawn. Each value looked at is read as XML reads it, its character and
// entity references replaced.
#include "reading/svg_checks.hpp"

#include <cstdlib>
#include <cstring>

#include "bytes/big_endian.hpp"
#include "reading/picture_readers.hpp"

namespace zorvanel {
namespace {

constexpr int kNoElement = -1;
constexpr std::size_t kLongestId = 64; // an id longer than this is not looked up

struct Text {
    const std::uint8_t* at = nullptr;
    std::size_t size = 0;
};

bool same(Text a, Text b) {
    return a.size == b.size && std::memcmp(a.at, b.at, a.size) == 0;
}

bool is_name_byte(std::uint8_t c) {
    return c != '/' && c != '>' && c != '=' && c != '<' && !is_xml_space(c) && c != '"' &&
           c != '\'';
}

// Where `what` next begins from `at`, or `size`.
std::size_t find(const std::uint8_t* bytes, std::size_t size, std::size_t at, const char* what) {
    const std::size_t n = std::strlen(what);
    while (at < size) {
        const void* first = std::memchr(bytes + at, what[0], size - at);
        if (first == nullptr) {
            return size;
        }
        at = static_cast<std::size_t>(static_cast<const std::uint8_t*>(first) - bytes);
        if (size - at >= n && std::memcmp(bytes + at, what, n) == 0) {
            return at;
        }
        ++at;
    }
    return size;
}

// A name without its namespace prefix ("svg:use" is "use").
Text local_name(Text name) {
    for (std::size_t i = name.size; i > 0; --i) {
        if (name.at[i - 1] == ':') {
            return {name.at + i, name.size - i};
        }
    }
    return name;
}

bool is_named(Text name, const char* what) {
    const Text local = local_name(name);
    return local.size == std::strlen(what) && std::memcmp(local.at, what, local.size) == 0;
}

// The references an element may make to others that it draws: a <use>'s
// or an <feImage>'s target, a filter, a mask, a clipping path.
constexpr int kMaxReferences = 4;

struct Element {
    int end; // one past the last element of its subtree
    Text id; // its id, or empty
    Text references[kMaxReferences];
    std::uint64_t weights[kMaxReferences]; // how many times each is drawn
    int reference_count;
    bool style;  // a <style>: its text is a style sheet
    bool styled; // a <style> whose sheet has been read
};

// A value read with its references replaced, kept until the walk ends
// (ids and references point into it); its bytes follow.
struct Kept {
    Kept* before;
};

struct Walk {
    Element* elements = nullptr;
    std::size_t count = 0;
    std::size_t capacity = 0;
    int stack[kMaxSvgDepth];
    int depth = 0;
    std::size_t references = 0;
    int entities = 0;
    Text entity_names[kMaxSvgEntities];
    Text entity_values[kMaxSvgEntities];
    int images = 0;
    Kept* kept = nullptr;
    PictureFault fault = PictureFault::kNone;
};

// Where `what` (in lower case) next begins in `text`, letters of either
// case alike, or text.size.
std::size_t find_folded(Text text, const char* what) {
    const std::size_t n = std::strlen(what);
    for (std::size_t at = 0; at + n <= text.size; ++at) {
        std::size_t i = 0;
        while (i < n && (text.at[at + i] | 0x20) == what[i]) {
            ++i;
        }
        if (i == n) {
            return at;
        }
    }
    return text.size;
}

// Whether `text` names a data: address (one not within a longer word).
bool names_data_address(Text text) {
    for (std::size_t at = find_folded(text, "data:"); at < text.size;) {
        const std::uint8_t before = at > 0 ? text.at[at - 1] | 0x20 : ' ';
        if (!((before >= 'a' && before <= 'z') || (before >= '0' && before <= '9'))) {
            return true;
        }
        const Text rest{text.at + at + 1, text.size - at - 1};
        const std::size_t next = find_folded(rest, "data:");
        at = next < rest.size ? at + 1 + next : text.size;
    }
    return false;
}

bool holds(Text text, std::uint8_t c) {
    return std::memchr(text.at, c, text.size) != nullptr;
}

// The character `code` in UTF-8 into `out`; its bytes.
std::size_t put_utf8(std::uint32_t code, std::uint8_t* out) {
    if (code < 0x80) {
        out[0] = static_cast<std::uint8_t>(code);
        return 1;
    }
    std::size_t n = code < 0x800 ? 2 : code < 0x10000 ? 3 : 4;
    for (std::size_t i = n - 1; i > 0; --i) {
        out[i] = static_cast<std::uint8_t>(0x80 | (code & 0x3F));
        code >>= 6;
    }
    out[0] = static_cast<std::uint8_t>((0xF00 >> n & 0xF0) | code);
    return n;
}

// What the reference `name` (between '&' and ';') stands for, into `out`
// (which has room for kMaxSvgEntityValue bytes); its bytes, or -1 for a
// reference not known here, which stays as written.
long replacement(Text name, const Walk& walk, std::uint8_t* out) {
    if (name.size > 1 && name.at[0] == '#') {
        const bool hex = name.at[1] == 'x';
        std::uint32_t code = 0;
        for (std::size_t i = hex ? 2 : 1; i < name.size; ++i) {
            const std::uint8_t c = name.at[i];
            const int digit = c >= '0' && c <= '9' ? c - '0'
                              : hex && (c | 0x20) >= 'a' && (c | 0x20) <= 'f'
                                  ? (c | 0x20) - 'a' + 10
                                  : -1;
            if (digit < 0 || code > 0x10FFFF) {
                return -1;
            }
            code = code * (hex ? 16 : 10) + static_cast<std::uint32_t>(digit);
        }
        return code > 0x10FFFF ? -1 : static_cast<long>(put_utf8(code, out));
    }
    static const char* const kDefined[][2] = {
        {"lt", "<"}, {"gt", ">"}, {"amp", "&"}, {"quot", "\""}, {"apos", "'"}};
    for (const auto& defined : kDefined) {
        if (same(name,
                 {reinterpret_cast<const std::uint8_t*>(defined[0]), std::strlen(defined[0])})) {
            out[0] = static_cast<std::uint8_t>(defined[1][0]);
            return 1;
        }
    }
    for (int e = 0; e < walk.entities; ++e) {
        if (same(name, walk.entity_names[e])) {
            std::memcpy(out, walk.entity_values[e].at, walk.entity_values[e].size);
            return static_cast<long>(walk.entity_values[e].size);
        }
    }
    return -1;
}

// `raw` as XML reads it, into `out` where it is not null; its size. A
// declared entity's value holds no reference, so one pass replaces all.
std::size_t read_as_xml(Text raw, const Walk& walk, std::uint8_t* out) {
    std::size_t size = 0;
    std::uint8_t one[kMaxSvgEntityValue];
    for (std::size_t i = 0; i < raw.size;) {
        // The name runs to the ';' (a reference not closed stays as written).
        std::size_t end = i + 1;
        while (raw.at[i] == '&' && end < raw.size && raw.at[end] != '&' &&
               is_name_byte(raw.at[end]) && raw.at[end] != ';') {
            ++end;
        }
        const long n = raw.at[i] == '&' && end < raw.size && raw.at[end] == ';'
                           ? replacement({raw.at + i + 1, end - i - 1}, walk, one)
                           : -1;
        if (n < 0) {
            if (out != nullptr) {
                out[size] = raw.at[i];
            }
            ++size;
            ++i;
            continue;
        }
        if (out != nullptr) {
            std::memcpy(out + size, one, static_cast<std::size_t>(n));
        }
        size += static_cast<std::size_t>(n);
        i = end + 1;
    }
    return size;
}

// `raw` as XML reads it, in a buffer kept to the walk's end where it holds
// a reference. False where there is no memory for it.
bool read_value_as_xml(Text raw, Walk& walk, Text& value) {
    value = raw;
    if (!holds(raw, '&')) {
        return true;
    }
    const std::size_t size = read_as_xml(raw, walk, nullptr);
    auto* kept = static_cast<Kept*>(std::malloc(sizeof(Kept) + size));
    if (kept == nullptr) {
        walk.fault = PictureFault::kNoMemory;
        return false;
    }
    kept->before = walk.kept;
    walk.kept = kept;
    auto* bytes = reinterpret_cast<std::uint8_t*>(kept + 1);
    read_as_xml(raw, walk, bytes);
    value = {bytes, size};
    return true;
}

void free_kept(Walk& walk) {
    while (walk.kept != nullptr) {
        Kept* before = walk.kept->before;
        std::free(walk.kept);
        walk.kept = before;
    }
}

// The value of a base64 digit, or -1.
int base64_value(std::uint8_t c) {
    if (c >= 'A' && c <= 'Z') {
        return c - 'A';
    }
    if (c >= 'a' && c <= 'z') {
        return c - 'a' + 26;
    }
    if (c >= '0' && c <= '9') {
        return c - '0' + 52;
    }
    return c == '+' ? 62 : c == '/' ? 63 : -1;
}

// An embedded picture, "data:image/png;base64,..." or the same for JPEG,
// held to its own format's check and to kMaxSvgImagePixels.
PictureFault check_embedded(Text address) {
    const bool png = starts(address.at, address.size, 0, "data:image/png;base64,");
    const bool jpeg = starts(address.at, address.size, 0, "data:image/jpeg;base64,") ||
                      starts(address.at, address.size, 0, "data:image/jpg;base64,");
    if (!png && !jpeg) {
        return PictureFault::kDamaged;
    }
    const std::size_t from = find(address.at, address.size, 0, ",") + 1;
    auto* bytes = static_cast<std::uint8_t*>(std::malloc(address.size - from + 1));
    if (bytes == nullptr) {
        return PictureFault::kNoMemory;
    }
    std::size_t size = 0;
    std::uint32_t bits = 0;
    int held = 0;
    for (std::size_t i = from; i < address.size; ++i) {
        const int v = base64_value(address.at[i]);
        if (v < 0) {
            continue; // white space and the padding
        }
        bits = bits << 6 | static_cast<std::uint32_t>(v);
        held += 6;
        if (held >= 8) {
            held -= 8;
            bytes[size++] = static_cast<std::uint8_t>(bits >> held);
        }
    }
    PictureFault fault = PictureFault::kNone;
    std::uint64_t pixels = 0;
    if (png) {
        fault = check_png(bytes, size);
        if (fault == PictureFault::kNone) {
            const std::uint8_t* p = bytes + kPngWidthAt;
            pixels = std::uint64_t{get_be32(p)} * get_be32(p + 4);
        }
    } else {
        JpegFrame frame;
        fault = check_jpeg(bytes, size, &frame);
        pixels = std::uint64_t{static_cast<std::uint32_t>(frame.width)} *
                 static_cast<std::uint32_t>(frame.height);
    }
    std::free(bytes);
    if (fault == PictureFault::kNone && pixels > kMaxSvgImagePixels) {
        fault = PictureFault::kTooComplex;
    }
    return fault;
}

// A whole number in an attribute's value (after white space and a '+'),
// up to kMaxSvgWork; more, or one in exponent form, counts as kMaxSvgWork.
std::uint64_t number_in(Text value) {
    std::size_t i = 0;
    while (i < value.size && (is_xml_space(value.at[i]) || value.at[i] == '+')) {
        ++i;
    }
    std::uint64_t n = 0;
    for (; i < value.size && value.at[i] >= '0' && value.at[i] <= '9'; ++i) {
        n = n > kMaxSvgWork ? n : n * 10 + (value.at[i] - '0');
    }
    if (i < value.size && (value.at[i] == 'e' || value.at[i] == 'E')) {
        n = kMaxSvgWork;
    }
    return n < kMaxSvgWork ? n : kMaxSvgWork;
}

// The cells of a convolution's kernel: from its order ("n" or "n m"), or
// the numbers of its matrix (separated by white space or commas).
std::uint64_t kernel_cells(Text value, bool order) {
    std::uint64_t numbers[2] = {0, 0};
    std::uint64_t count = 0;
    bool in_number = false;
    for (std::size_t i = 0; i < value.size; ++i) {
        const bool separator = is_xml_space(value.at[i]) || value.at[i] == ',';
        if (!separator && !in_number) {
            if (count < 2) {
                numbers[count] = number_in({value.at + i, value.size - i});
            }
            ++count;
        }
        in_number = !separator;
    }
    if (!order) {
        return count;
    }
    return numbers[0] * (count > 1 ? numbers[1] : numbers[0]);
}

// An attribute's value, quoted with ' or ".
bool read_value(const std::uint8_t* bytes, std::size_t size, std::size_t& at, Text& value) {
    if (at >= size || (bytes[at] != '"' && bytes[at] != '\'')) {
        return false;
    }
    const char quote[2] = {static_cast<char>(bytes[at]), 0};
    const std::size_t end = find(bytes, size, at + 1, quote);
    if (end >= size) {
        return false;
    }
    value = {bytes + at + 1, end - at - 1};
    at = end + 1;
    return true;
}

// The document type: its entities held to the limits, and kept by name.
// `at` is just past "<!DOCTYPE"; on return, past its closing '>'.
bool walk_doctype(const std::uint8_t* bytes, std::size_t size, std::size_t& at, Walk& walk) {
    const std::size_t open = find(bytes, size, at, "[");
    const std::size_t close = find(bytes, size, at, ">");
    if (close >= size) {
        return false;
    }
    if (open > close) {
        at = close + 1;
        return true;
    }
    at = open + 1;
    for (;;) {
        while (at < size && is_xml_space(bytes[at])) {
            ++at;
        }
        if (at >= size) {
            return false;
        }
        if (bytes[at] == ']') {
            const std::size_t end = find(bytes, size, at, ">");
            at = end + 1;
            return end < size;
        }
        if (starts(bytes, size, at, "<!--")) {
            const std::size_t end = find(bytes, size, at + 4, "-->");
            if (end >= size) {
                return false;
            }
            at = end + 3;
            continue;
        }
        if (!starts(bytes, size, at, "<!ENTITY")) {
            walk.fault = PictureFault::kTooComplex; // declarations of other kinds
            return false;
        }
        if (walk.entities == kMaxSvgEntities) {
            walk.fault = PictureFault::kTooComplex;
            return false;
        }
        at += 8;
        // The name, then a quoted value: a parameter entity ('%'), one
        // held in another file (SYSTEM, PUBLIC) or one with markup or a
        // reference in its value is refused.
        while (at < size && is_xml_space(bytes[at])) {
            ++at;
        }
        const std::size_t name_at = at;
        while (at < size && is_name_byte(bytes[at])) {
            ++at;
        }
        const Text name{bytes + name_at, at - name_at};
        while (at < size && is_xml_space(bytes[at])) {
            ++at;
        }
        Text value;
        if (!read_value(bytes, size, at, value) || value.size > kMaxSvgEntityValue ||
            holds(value, '<') || holds(value, '&') || holds(value, '%')) {
            walk.fault = PictureFault::kTooComplex;
            return false;
        }
        walk.entity_names[walk.entities] = name;
        walk.entity_values[walk.entities++] = value;
        const std::size_t end = find(bytes, size, at, ">");
        if (end >= size) {
            return false;
        }
        at = end + 1;
    }
}

// An attribute, `at` at its name: the name, '=' and the quoted value, with
// white space around the '='; `at` moves past them.
bool read_attribute(const std::uint8_t* bytes, std::size_t size, std::size_t& at, Text& attribute,
                    Text& value) {
    const std::size_t attribute_at = at;
    while (at < size && is_name_byte(bytes[at])) {
        ++at;
    }
    attribute = Text{bytes + attribute_at, at - attribute_at};
    while (at < size && is_xml_space(bytes[at])) {
        ++at;
    }
    if (attribute.size == 0 || at >= size || bytes[at] != '=') {
        return false;
    }
    ++at;
    while (at < size && is_xml_space(bytes[at])) {
        ++at;
    }
    return read_value(bytes, size, at, value);
}

// What a start tag's attributes add to its element, gathered as they are
// read.
struct Tag {
    Element* element = nullptr;
    bool draws_target = false; // a <use> or an <feImage>: draws what its href names
    bool image = false;        // an <image> or an <feImage>: loads what its href names
    bool convolution = false;  // an <feConvolveMatrix>
    std::size_t path_bytes = 0;
    int first_marker = kMaxReferences; // the first of the references that are markers
};

// A reference from the tag's element to another that it draws.
void refer(Tag& tag, Walk& walk, Text id) {
    Element& element = *tag.element;
    if (element.reference_count < kMaxReferences && id.size > 0) {
        element.weights[element.reference_count] = 1;
        element.references[element.reference_count++] = id;
        ++walk.references;
    }
}

// The attributes that librsvg reads as CSS and that may name a url().
bool is_css(Text attribute) {
    static const char* const kNames[] = {"style",      "fill",      "stroke", "filter",
                                         "mask",       "clip-path", "marker", "marker-start",
                                         "marker-mid", "marker-end"};
    for (const char* name : kNames) {
        if (is_named(attribute, name)) {
            return true;
        }
    }
    return false;
}

// Each url(#id) in `value`, quoted or not: a reference to what it names.
void refer_to_urls(Text value, Tag& tag, Walk& walk) {
    for (std::size_t u = find_folded(value, "url("); u < value.size;) {
        std::size_t from = u + 4;
        while (from < value.size &&
               (is_xml_space(value.at[from]) || value.at[from] == '"' || value.at[from] == '\'')) {
            ++from;
        }
        std::size_t to = from;
        while (to < value.size && value.at[to] != ')' && value.at[to] != '"' &&
               value.at[to] != '\'' && !is_xml_space(value.at[to])) {
            ++to;
        }
        if (from < to && value.at[from] == '#') {
            refer(tag, walk, {value.at + from + 1, to - from - 1});
        }
        const Text rest{value.at + to, value.size - to};
        const std::size_t next = find_folded(rest, "url(");
        u = next < rest.size ? to + next : value.size;
    }
}

bool too_complex(Walk& walk) {
    walk.fault = PictureFault::kTooComplex;
    return false;
}

// What one attribute adds to the tag's element: its id, what it draws, the
// picture it loads. False, with walk.fault, for one past the limits, or one
// that would bring in a document this pass cannot see: a data: address
// but a picture's, or a CSS escape that could write one.
bool take_attribute(Text attribute, Text raw, Tag& tag, Walk& walk) {
    Element& element = *tag.element;
    if (is_named(attribute, "d") || is_named(attribute, "points")) {
        tag.path_bytes += raw.size; // markers, below; nothing here is read as XML reads it
        return true;
    }
    Text value;
    if (!read_value_as_xml(raw, walk, value)) {
        return false;
    }
    const bool href = is_named(attribute, "href");
    if (href && tag.image && find_folded(value, "data:") == 0) {
        if (++walk.images > kMaxSvgImages) {
            return too_complex(walk);
        }
        if (const PictureFault fault = check_embedded(value); fault != PictureFault::kNone) {
            walk.fault = fault;
            return false;
        }
        return true;
    }
    if (names_data_address(value) || (is_css(attribute) && holds(value, '\\'))) {
        return too_complex(walk);
    }
    if (is_named(attribute, "id")) {
        element.id = value;
    } else if (href) {
        if (tag.draws_target && value.size > 1 && value.at[0] == '#') {
            refer(tag, walk, {value.at + 1, value.size - 1});
        }
    } else if (find_folded(value, "url(") < value.size) {
        // Every url(#id) draws what it names: a filter, a mask or a
        // clipping path offscreen, a marker at every vertex of a path,
        // a pattern once.
        const bool marker = starts(attribute.at, attribute.size, 0, "marker") ||
                            find_folded(value, "marker") < value.size;
        if (marker && tag.first_marker == kMaxReferences) {
            tag.first_marker = element.reference_count;
        }
        refer_to_urls(value, tag, walk);
    } else if (tag.convolution &&
               (is_named(attribute, "order") || is_named(attribute, "kernelMatrix"))) {
        // A convolution's kernel: librsvg 2.54 aborts the program on
        // one of more than 400 cells.
        if (kernel_cells(value, is_named(attribute, "order")) > kMaxSvgKernelCells) {
            return too_complex(walk);
        }
    }
    return true;
}

// A start tag, `at` just past its '<'. Adds the element and, unless it
// closes itself, opens it. An XInclude is refused: what it brings in is
// not in the file to count.
bool walk_start_tag(const std::uint8_t* bytes, std::size_t size, std::size_t& at, Walk& walk) {
    const std::size_t name_at = at;
    while (at < size && is_name_byte(bytes[at])) {
        ++at;
    }
    const Text name{bytes + name_at, at - name_at};
    if (name.size == 0) {
        return false;
    }
    if (walk.count == 0 && !is_named(name, "svg")) {
        walk.fault = PictureFault::kNotAPicture;
        return false;
    }
    if (walk.count >= walk.capacity || walk.depth >= kMaxSvgDepth || is_named(name, "include")) {
        return too_complex(walk);
    }
    Element& element = walk.elements[walk.count];
    element =
        Element{static_cast<int>(walk.count) + 1, {}, {}, {}, 0, is_named(name, "style"), false};
    Tag tag;
    tag.element = &element;
    tag.draws_target = is_named(name, "use") || is_named(name, "feImage");
    // An <feImage> loads a picture as <image> does, where it names one.
    tag.image = is_named(name, "image") || is_named(name, "feImage");
    tag.convolution = is_named(name, "feConvolveMatrix");
    for (;;) {
        while (at < size && is_xml_space(bytes[at])) {
            ++at;
        }
        if (at >= size) {
            return false;
        }
        if (bytes[at] == '>' || starts(bytes, size, at, "/>")) {
            break;
        }
        Text attribute;
        Text value;
        if (!read_attribute(bytes, size, at, attribute, value) ||
            !take_attribute(attribute, value, tag, walk)) {
            return false;
        }
    }
    // A marker is drawn at each vertex of the path (a vertex takes two
    // bytes at least).
    for (int r = tag.first_marker; r < element.reference_count; ++r) {
        element.weights[r] = tag.path_bytes / 2 + 1;
    }
    if (walk.references > kMaxSvgReferences) {
        return too_complex(walk);
    }
    const int index = static_cast<int>(walk.count++);
    if (bytes[at] == '>') {
        walk.stack[walk.depth++] = index;
        ++at;
    } else {
        at += 2;
    }
    return true;
}

// References to declared entities, anywhere in the file (the five that
// XML itself defines, and characters by number, are not counted).
std::size_t entity_references(const std::uint8_t* bytes, std::size_t size) {
    std::size_t count = 0;
    for (std::size_t i = find(bytes, size, 0, "&"); i < size; i = find(bytes, size, i + 1, "&")) {
        count += i + 1 < size && bytes[i + 1] != '#' && !starts(bytes, size, i, "&lt;") &&
                 !starts(bytes, size, i, "&gt;") && !starts(bytes, size, i, "&amp;") &&
                 !starts(bytes, size, i, "&quot;") && !starts(bytes, size, i, "&apos;");
    }
    return count;
}

// Text between tags, or character data, from `from` to `to`: in a <style>,
// a style sheet, which may not name a data: address nor hold a CSS escape
// that could write one, and comes in one piece (not cut by a comment, say,
// into parts that only read as one address together). `raw` is whether
// references in it are replaced (not in character data).
bool take_text(const std::uint8_t* bytes, std::size_t from, std::size_t to, bool raw, Walk& walk) {
    if (walk.depth == 0 || !walk.elements[walk.stack[walk.depth - 1]].style) {
        return true;
    }
    Element& style = walk.elements[walk.stack[walk.depth - 1]];
    const Text text{bytes + from, to - from};
    std::size_t blank = 0;
    while (blank < text.size && is_xml_space(text.at[blank])) {
        ++blank;
    }
    if (blank == text.size) {
        return true;
    }
    if (style.styled) {
        return too_complex(walk);
    }
    style.styled = true;
    Text sheet = text;
    std::uint8_t* read = nullptr;
    if (!raw && holds(text, '&')) {
        sheet.size = read_as_xml(text, walk, nullptr);
        read = static_cast<std::uint8_t*>(std::malloc(sheet.size + 1));
        if (read == nullptr) {
            walk.fault = PictureFault::kNoMemory;
            return false;
        }
        read_as_xml(text, walk, read);
        sheet.at = read;
    }
    const bool other_document = names_data_address(sheet) || holds(sheet, '\\');
    std::free(read);
    return other_document ? too_complex(walk) : true;
}

// The whole file into `walk`; false when it cannot be walked (with
// walk.fault set where a limit or the first element stopped it).
bool walk_svg(const std::uint8_t* bytes, std::size_t size, Walk& walk) {
    std::size_t at = starts(bytes, size, 0, "\xEF\xBB\xBF") ? sizeof kByteOrderMark : 0;
    for (;;) {
        const void* next = at < size ? std::memchr(bytes + at, '<', size - at) : nullptr;
        const std::size_t text_end =
            next != nullptr
                ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(next) - bytes)
                : size;
        if (!take_text(bytes, at, text_end, false, walk)) {
            return false;
        }
        if (next == nullptr) {
            return walk.count > 0 && walk.depth == 0;
        }
        at = text_end + 1;
        if (starts(bytes, size, at, "!--")) {
            at = find(bytes, size, at + 3, "-->") + 3;
        } else if (starts(bytes, size, at, "![CDATA[")) {
            const std::size_t end = find(bytes, size, at + 8, "]]>");
            if (!take_text(bytes, at + 8, end, true, walk)) {
                return false;
            }
            at = end + 3;
        } else if (starts(bytes, size, at, "?")) {
            at = find(bytes, size, at + 1, "?>") + 2;
        } else if (starts(bytes, size, at, "!DOCTYPE")) {
            at += 8;
            if (walk.count > 0 || !walk_doctype(bytes, size, at, walk)) {
                return false;
            }
        } else if (starts(bytes, size, at, "/")) {
            if (walk.depth == 0) {
                return false;
            }
            const int closed = walk.stack[--walk.depth];
            walk.elements[closed].end = static_cast<int>(walk.count);
            at = find(bytes, size, at, ">") + 1;
        } else if (!walk_start_tag(bytes, size, at, walk)) {
            return false;
        }
        if (at > size) {
            return false;
        }
    }
}

// The element whose id is `id`, or kNoElement.
int element_with_id(const Walk& walk, Text id) {
    if (id.size == 0 || id.size > kLongestId) {
        return kNoElement;
    }
    for (std::size_t i = 0; i < walk.count; ++i) {
        if (same(walk.elements[i].id, id)) {
            return static_cast<int>(i);
        }
    }
    return kNoElement;
}

// What drawing_work keeps. Per element: its state (0 not reached, 1 under way, 2 done); its
// work. The references that draw an element of the file, in order, with
// what they draw and how many times; and the walk's path, each step with
// the next reference of its subtree to follow.
struct Drawing {
    std::uint8_t* state = nullptr;
    std::uint64_t* work = nullptr;
    int* uses = nullptr;
    int* targets = nullptr;
    std::uint64_t* weights = nullptr;
    std::size_t use_count = 0;
    int* path = nullptr;
    std::size_t* next = nullptr;
};

bool take_drawing(const Walk& walk, Drawing& d) {
    const std::size_t n = walk.count;
    d.state = static_cast<std::uint8_t*>(std::calloc(n, 1));
    d.work = static_cast<std::uint64_t*>(std::calloc(n, sizeof(std::uint64_t)));
    const std::size_t most = walk.references + 1;
    d.uses = static_cast<int*>(std::malloc(most * sizeof(int)));
    d.targets = static_cast<int*>(std::malloc(most * sizeof(int)));
    d.weights = static_cast<std::uint64_t*>(std::malloc(most * sizeof(std::uint64_t)));
    d.path = static_cast<int*>(std::malloc((n + 1) * sizeof(int)));
    d.next = static_cast<std::size_t*>(std::malloc((n + 1) * sizeof(std::size_t)));
    return d.state != nullptr && d.work != nullptr && d.uses != nullptr && d.targets != nullptr &&
           d.weights != nullptr && d.path != nullptr && d.next != nullptr;
}

void free_drawing(Drawing& d) {
    std::free(d.state);
    std::free(d.work);
    std::free(d.uses);
    std::free(d.targets);
    std::free(d.weights);
    std::free(d.path);
    std::free(d.next);
}

// The references that draw an element of the file.
void gather_references(const Walk& walk, Drawing& d) {
    const std::size_t most = walk.references + 1;
    for (std::size_t i = 0; i < walk.count; ++i) {
        const Element& element = walk.elements[i];
        for (int r = 0; r < element.reference_count; ++r) {
            const int t = element_with_id(walk, element.references[r]);
            if (t != kNoElement && d.use_count < most) {
                d.uses[d.use_count] = static_cast<int>(i);
                d.weights[d.use_count] = element.weights[r];
                d.targets[d.use_count++] = t;
            }
        }
    }
}

// The depth-first walk from the root: an element's work is found once its
// subtree's references are, as its subtree's elements and what they draw.
PictureFault add_up_drawing(const Walk& walk, Drawing& d) {
    d.path[0] = 0;
    d.next[0] = 0;
    d.state[0] = 1;
    std::size_t depth = 1;
    while (depth > 0) {
        const int e = d.path[depth - 1];
        const int end = walk.elements[e].end;
        std::size_t& u = d.next[depth - 1];
        while (u < d.use_count && d.uses[u] < e) {
            ++u;
        }
        if (u < d.use_count && d.uses[u] < end) {
            const int t = d.targets[u++];
            if (d.state[t] == 1) {
                return PictureFault::kTooComplex;
            }
            if (d.state[t] == 0) {
                d.state[t] = 1;
                d.path[depth] = t;
                d.next[depth] = 0;
                ++depth;
            }
            continue;
        }
        std::uint64_t sum = static_cast<std::uint64_t>(end - e);
        for (std::size_t k = 0; k < d.use_count && d.uses[k] < end; ++k) {
            if (d.uses[k] >= e) {
                // Both at most kMaxSvgWork + 1 and the weight at most the
                // file's size: no product overflows.
                const std::uint64_t drawn = d.work[d.targets[k]] * d.weights[k];
                sum = sum + drawn > kMaxSvgWork ? kMaxSvgWork + 1 : sum + drawn;
            }
        }
        d.work[e] = sum;
        d.state[e] = 2;
        --depth;
    }
    return PictureFault::kNone;
}

// The work of drawing the root, each <use> counting as what it draws: a
// depth-first walk over what each element's subtree draws through <use>,
// each element's work found once. A <use> that draws itself, however
// indirectly, is refused as too complex (librsvg would not draw it).
PictureFault drawing_work(const Walk& walk, std::uint64_t& total) {
    Drawing d;
    PictureFault fault = PictureFault::kNoMemory;
    if (take_drawing(walk, d)) {
        gather_references(walk, d);
        fault = add_up_drawing(walk, d);
    }
    if (fault == PictureFault::kNone) {
        total = d.work[0];
    }
    free_drawing(d);
    return fault;
}

} // namespace

PictureFault check_svg(const std::uint8_t* bytes, std::size_t size) {
    Walk walk;
    // No more elements than one for every three bytes ("<a>").
    walk.capacity = size / 3 + 1 < kMaxSvgElements ? size / 3 + 1 : kMaxSvgElements;
    walk.elements = static_cast<Element*>(std::malloc(walk.capacity * sizeof(Element)));
    if (walk.elements == nullptr) {
        return PictureFault::kNoMemory;
    }
    PictureFault fault = PictureFault::kNone;
    if (entity_references(bytes, size) > kMaxSvgEntityReferences) {
        fault = PictureFault::kTooComplex;
    } else if (!walk_svg(bytes, size, walk)) {
        fault = walk.fault != PictureFault::kNone ? walk.fault : PictureFault::kDamaged;
    } else {
        std::uint64_t total = 0;
        fault = drawing_work(walk, total);
        if (fault == PictureFault::kNone && total > kMaxSvgWork) {
            fault = PictureFault::kTooComplex;
        }
    }
    free_kept(walk);
    std::free(walk.elements);
    return fault;
}

} // namespace zorvanel
