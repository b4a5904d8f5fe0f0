// The one pass over an SVG's XML: tags, their attributes (only those that
// cost work when drawn are looked at: id, href, filter, mask, clip-path and
// a style that names one of those), comments, processing instructions,
// character data and the document type's entities; then the cost of
// drawing, with each <use> counted as what it draws.
#include "reading/svg_checks.hpp"

#include <cstdlib>
#include <cstring>

#include "bytes/big_endian.hpp"
#include "reading/picture_readers.hpp"

namespace zorvanel {
namespace {

constexpr int kNoElement = -1;
constexpr std::size_t kLongestId = 64; // an id longer than this is not looked up
// What filter primitives cost, in blurs: a convolution of up to
// kMaxSvgKernelCells as 2, a morphology (whatever its radius) as 50.
constexpr std::uint64_t kConvolutionBlurs = 2;
constexpr std::uint64_t kMorphologyBlurs = 50;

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
    std::uint64_t own;  // its own work, but for its path and text
    std::uint64_t path; // bytes of path data
    std::uint64_t text; // bytes of text, but white space, laid out with it
};

struct Walk {
    Element* elements = nullptr;
    std::size_t count = 0;
    std::size_t capacity = 0;
    int stack[kMaxSvgDepth];
    bool in_filter[kMaxSvgDepth + 1]; // whether the element open at each depth is in a filter
    // The outermost <text> open at each depth, whose layout takes the text
    // of every element inside it, or kNoElement.
    int text_element[kMaxSvgDepth + 1];
    int depth = 0;
    std::size_t references = 0;
    int entities = 0;
    int images = 0;
    std::size_t text = 0;
    PictureFault fault = PictureFault::kNone;
};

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

// The document type: its entities held to the limits. `at` is just past
// "<!DOCTYPE"; on return, past its closing '>'.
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
        if (++walk.entities > kMaxSvgEntities) {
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
        while (at < size && is_name_byte(bytes[at])) {
            ++at;
        }
        while (at < size && is_xml_space(bytes[at])) {
            ++at;
        }
        Text value;
        if (!read_value(bytes, size, at, value) || value.size > kMaxSvgEntityValue ||
            std::memchr(value.at, '<', value.size) != nullptr ||
            std::memchr(value.at, '&', value.size) != nullptr ||
            std::memchr(value.at, '%', value.size) != nullptr) {
            walk.fault = PictureFault::kTooComplex;
            return false;
        }
        const std::size_t end = find(bytes, size, at, ">");
        if (end >= size) {
            return false;
        }
        at = end + 1;
    }
}

// What a start tag's attributes add to its element, gathered as they are
// read.
struct Tag {
    Element* element = nullptr;
    bool draws_target = false; // a <use> or an <feImage>: draws what its href names
    bool image = false;        // an <image> or an <feImage>: loads what its href names
    bool primitive = false;    // a filter primitive
    std::uint64_t factor = 1;  // a primitive's work, in blurs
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

// What one attribute adds to the tag's element: its id, what it draws and
// what that costs. False, with walk.fault, for one past the limits.
bool take_attribute(Text attribute, Text value, Tag& tag, Walk& walk) {
    Element& element = *tag.element;
    if (is_named(attribute, "id")) {
        element.id = value;
    } else if (is_named(attribute, "href")) {
        if (tag.draws_target && value.size > 1 && value.at[0] == '#') {
            refer(tag, walk, {value.at + 1, value.size - 1});
        }
        if (tag.image && starts(value.at, value.size, 0, "data:")) {
            if (++walk.images > kMaxSvgImages) {
                walk.fault = PictureFault::kTooComplex;
                return false;
            }
            if (const PictureFault fault = check_embedded(value); fault != PictureFault::kNone) {
                walk.fault = fault;
                return false;
            }
        }
    } else if (is_named(attribute, "d") || is_named(attribute, "points")) {
        tag.path_bytes += value.size;
    } else if (find(value.at, value.size, 0, "url(#") < value.size) {
        // Every url(#id) draws what it names: a filter, a mask or a
        // clipping path offscreen, a marker at every vertex of a path,
        // a pattern once.
        const bool marker = starts(attribute.at, attribute.size, 0, "marker") ||
                            find(value.at, value.size, 0, "marker") < value.size;
        if (marker && tag.first_marker == kMaxReferences) {
            tag.first_marker = element.reference_count;
        }
        if (!is_named(attribute, "fill") && !is_named(attribute, "stroke") && !marker) {
            element.own = 1 + kSvgOffscreenWork;
        }
        for (std::size_t u = find(value.at, value.size, 0, "url(#"); u < value.size;
             u = find(value.at, value.size, u + 1, "url(#")) {
            const std::size_t from = u + 5;
            const std::size_t to = find(value.at, value.size, from, ")");
            refer(tag, walk, {value.at + from, to - from});
        }
    } else if (tag.primitive && is_named(attribute, "numOctaves")) {
        tag.factor = number_in(value); // turbulence: each octave a pass
    } else if (tag.primitive &&
               (is_named(attribute, "order") || is_named(attribute, "kernelMatrix"))) {
        // A convolution's kernel: librsvg 2.54 aborts the program on
        // one of more than 400 cells.
        if (kernel_cells(value, is_named(attribute, "order")) > kMaxSvgKernelCells) {
            walk.fault = PictureFault::kTooComplex;
            return false;
        }
        tag.factor = kConvolutionBlurs;
    }
    return true;
}

// A start tag, `at` just past its '<'. Adds the element and, unless it
// closes itself, opens it.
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
    if (walk.count >= walk.capacity || walk.depth >= kMaxSvgDepth) {
        walk.fault = PictureFault::kTooComplex;
        return false;
    }
    Element& element = walk.elements[walk.count];
    element = Element{static_cast<int>(walk.count) + 1, {}, {}, {}, 0, 1, 0, 0};
    Tag tag;
    tag.element = &element;
    tag.draws_target = is_named(name, "use") || is_named(name, "feImage");
    // An <feImage> loads a picture as <image> does, where it names one.
    tag.image = is_named(name, "image") || is_named(name, "feImage");
    tag.primitive = walk.depth > 0 && walk.in_filter[walk.depth];
    const bool filter = is_named(name, "filter");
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
    element.path = tag.path_bytes;
    for (int r = tag.first_marker; r < element.reference_count; ++r) {
        element.weights[r] = tag.path_bytes / 2 + 1;
    }
    if (tag.primitive) {
        if (is_named(name, "feMorphology")) {
            tag.factor = kMorphologyBlurs;
        }
        element.own = kSvgPrimitiveWork * (tag.factor > 0 ? tag.factor : 1);
    }
    if (walk.references > kMaxSvgReferences) {
        walk.fault = PictureFault::kTooComplex;
        return false;
    }
    const int index = static_cast<int>(walk.count++);
    if (bytes[at] == '>') {
        walk.stack[walk.depth++] = index;
        walk.in_filter[walk.depth] = filter || tag.primitive;
        const int outer = walk.depth > 1 ? walk.text_element[walk.depth - 1] : kNoElement;
        walk.text_element[walk.depth] = outer != kNoElement      ? outer
                                        : is_named(name, "text") ? index
                                                                 : kNoElement;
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

// Text between tags, of the element open there, or of the <text> around it
// (text laid out, or a style sheet): its bytes but white space count
// against kMaxSvgTextBytes, and in the work of what lays it out.
bool count_text(const std::uint8_t* bytes, std::size_t from, std::size_t to, Walk& walk) {
    std::size_t n = 0;
    for (std::size_t i = from; i < to; ++i) {
        n += !is_xml_space(bytes[i]);
    }
    walk.text += n;
    if (walk.text > kMaxSvgTextBytes) {
        walk.fault = PictureFault::kTooComplex;
        return false;
    }
    if (walk.depth > 0) {
        const int owner = walk.text_element[walk.depth] != kNoElement
                              ? walk.text_element[walk.depth]
                              : walk.stack[walk.depth - 1];
        walk.elements[owner].text += n;
    }
    return true;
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
        if (!count_text(bytes, at, text_end, walk)) {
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
            if (!count_text(bytes, at + 8, end, walk)) {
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

// What drawing_work keeps. Per element: the sum of the own work of the
// elements before it; its state (0 not reached, 1 under way, 2 done); its
// work. The references that draw an element of the file, in order, with
// what they draw and how many times; and the walk's path, each step with
// the next reference of its subtree to follow.
struct Drawing {
    std::uint64_t* before = nullptr;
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
    d.before = static_cast<std::uint64_t*>(std::malloc((n + 1) * sizeof(std::uint64_t)));
    d.state = static_cast<std::uint8_t*>(std::calloc(n, 1));
    d.work = static_cast<std::uint64_t*>(std::calloc(n, sizeof(std::uint64_t)));
    const std::size_t most = walk.references + 1;
    d.uses = static_cast<int*>(std::malloc(most * sizeof(int)));
    d.targets = static_cast<int*>(std::malloc(most * sizeof(int)));
    d.weights = static_cast<std::uint64_t*>(std::malloc(most * sizeof(std::uint64_t)));
    d.path = static_cast<int*>(std::malloc((n + 1) * sizeof(int)));
    d.next = static_cast<std::size_t*>(std::malloc((n + 1) * sizeof(std::size_t)));
    return d.before != nullptr && d.state != nullptr && d.work != nullptr && d.uses != nullptr &&
           d.targets != nullptr && d.weights != nullptr && d.path != nullptr && d.next != nullptr;
}

void free_drawing(Drawing& d) {
    std::free(d.before);
    std::free(d.state);
    std::free(d.work);
    std::free(d.uses);
    std::free(d.targets);
    std::free(d.weights);
    std::free(d.path);
    std::free(d.next);
}

// Each element's own work, summed over the elements before it, and the
// references that draw an element of the file.
void gather_references(const Walk& walk, Drawing& d) {
    const std::size_t most = walk.references + 1;
    for (std::size_t i = 0; i < walk.count; ++i) {
        const Element& element = walk.elements[i];
        // A path's filling and a text's layout cost the square of their
        // size; neither is over the file's size, so no square overflows.
        const std::uint64_t own = element.own + element.path * element.path / kSvgPathSquare +
                                  element.text * element.text / kSvgTextSquare;
        d.before[i + 1] = (i == 0 ? 0 : d.before[i]) + own;
        for (int r = 0; r < element.reference_count; ++r) {
            const int t = element_with_id(walk, element.references[r]);
            if (t != kNoElement && d.use_count < most) {
                d.uses[d.use_count] = static_cast<int>(i);
                d.weights[d.use_count] = element.weights[r];
                d.targets[d.use_count++] = t;
            }
        }
    }
    d.before[0] = 0;
}

// The depth-first walk from the root: an element's work is found once its
// subtree's references are, as its subtree's own work and what they draw.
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
        std::uint64_t sum = d.before[end] - d.before[e];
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
    std::free(walk.elements);
    return fault;
}

} // namespace zorvanel
