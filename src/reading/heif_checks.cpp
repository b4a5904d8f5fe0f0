// A HEIF file is a tree of boxes: four bytes of length (1: eight more
// follow; 0: to the end of the parent), four of type, then the payload. A
// "full" box's payload starts with a version byte and three of flags.
//
// The pictures are items ('iinf'), each with its properties ('ipma' into
// 'ipco'); a derived item ('grid', 'iovl', 'iden') is made of the items it
// refers to through 'dimg' ('iref'), and an alpha or depth plane is an item
// that refers to the one it belongs to through 'auxl'. libheif decodes every
// item of the primary's tree, each reference once, so that is what is
// counted here.
#include "reading/heif_checks.hpp"

#include "reading/picture_bound.hpp"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "bytes/big_endian.hpp"

namespace zorvanel {
namespace {

constexpr std::size_t kFullBoxHeader = 4;
constexpr std::size_t kIspePayload = kFullBoxHeader + 8; // width, height
constexpr std::uint32_t kEssentialIndexMask16 = 0x7FFF;
constexpr std::uint32_t kEssentialIndexMask8 = 0x7F;
constexpr std::uint32_t kLongIndexFlag = 1;
// More properties than any picture has (size, colour, rotation, mirror,
// crop, coding set-up, pixel layout, a few more): a file whose item claims
// more is damaged.
constexpr std::size_t kMaxItemProperties = 64;
// More items, and more properties, than a camera's tiled picture with its
// thumbnail, planes and metadata has (a phone's 12 megapixels: about 60).
constexpr std::size_t kMaxItems = 1024;
constexpr std::size_t kMaxProperties = 1024;
// Derived items over derived items: a rotation of a grid of tiles is two
// levels; libheif decodes each level in a call of its own, so a file that
// goes deeper is damaged rather than allowed near the stack.
constexpr int kMaxDerivedDepth = 8;
// Costs add up to this at most, far past every bound.
constexpr std::uint64_t kCostCeiling = std::uint64_t{1} << 62;

// A span of bytes inside the file.
struct Span {
    const std::uint8_t* at;
    std::size_t size;
};

// Reads numbers of 0 to 8 bytes one after another; past the end it gives
// 0 and says so.
struct Reader {
    Span from;
    std::size_t at;
    bool short_of_bytes;
};

std::uint64_t take(Reader& r, std::size_t bytes) {
    if (r.at > r.from.size || r.from.size - r.at < bytes) {
        r.short_of_bytes = true;
        r.at = r.from.size;
        return 0;
    }
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < bytes; ++i) {
        value = value << 8 | r.from.at[r.at + i];
    }
    r.at += bytes;
    return value;
}

// The next box of `within`, from `offset`: its type and payload. False at
// the end, or (with `damaged` set) when the box does not fit.
bool next_box(Span within, std::size_t& offset, char type[4], Span& payload, bool& damaged) {
    if (offset >= within.size) {
        return false;
    }
    const std::size_t left = within.size - offset;
    if (left < kBoxHeader) {
        damaged = true;
        return false;
    }
    const std::uint8_t* box = within.at + offset;
    std::uint64_t length = get_be32(box);
    std::size_t header = kBoxHeader;
    if (length == 1) {
        if (left < kBoxHeader + kBoxLargeSize) {
            damaged = true;
            return false;
        }
        length = get_be64(box + kBoxHeader);
        header += kBoxLargeSize;
    } else if (length == 0) {
        length = left;
    }
    if (length < header || length > left) {
        damaged = true;
        return false;
    }
    std::memcpy(type, box + 4, 4);
    payload = {box + header, static_cast<std::size_t>(length) - header};
    offset += static_cast<std::size_t>(length);
    return true;
}

bool is_type(const char type[4], const char (&name)[5]) {
    return std::memcmp(type, name, 4) == 0;
}

// A full box's payload past its version and flags.
Span full_box_body(Span box) {
    return {box.at + kFullBoxHeader, box.size - kFullBoxHeader};
}

// How a coded item's planes are laid out: the bytes of a sample (1 up to
// 8 bits, 2 past), and the planes in quarters of the luma plane (4 grey,
// 6 for 4:2:0, 8 for 4:2:2, 12 for 4:4:4).
struct Planes {
    std::uint8_t sample_bytes;
    std::uint8_t quarters;
};
constexpr Planes kUnknownPlanes = {1, 12};

// What decoding an item takes: the memory, the pixels, and the largest
// picture decoded on the way.
struct ItemCost {
    std::uint64_t memory;
    std::uint64_t work;
    std::uint64_t largest_pixels;
    HeifSize largest;
    std::uint8_t sample_bytes; // the largest of the coded items below
};

struct Item {
    std::uint32_t id;
    char type[4];
    HeifSize declared;         // its 'ispe', 0 x 0 where it has none
    Planes planes;             // {0, 0} where it says nothing of them
    bool auxiliary;            // an alpha or depth plane of the primary item
    const std::uint8_t* parts; // its 'dimg' references, 32 or 16 bits each
    std::uint32_t part_count;
    Span data;  // its bytes, where 'iloc' gives them (the first piece)
    Span setup; // its coding set-up, 'hvcC' or (where `av1`) 'av1C'
    bool av1;
    bool counted; // its cost found
    ItemCost cost;
};

// What the walk finds in a file, with room for its items and properties.
struct HeifFile {
    Span file;
    Span pitm, iinf, iref, iprp, ipco, ipma, iloc, idat;
    bool sequence; // an image sequence by its brands
    std::uint32_t primary;
    Item items[kMaxItems];
    std::size_t item_count;
    Span properties[kMaxProperties];
    char property_types[kMaxProperties][4];
    std::size_t property_count;
    std::size_t reference_id_bytes; // in 'iref'
    PictureFault first_too_large;   // the first declared size past the limits
};

Item* find_item(HeifFile& f, std::uint32_t id) {
    Item* end = f.items + f.item_count;
    Item* found = std::lower_bound(f.items, end, id,
                                   [](const Item& item, std::uint32_t v) { return item.id < v; });
    return found != end && found->id == id ? found : nullptr;
}

constexpr char kSequenceBrands[][5] = {"avis", "msf1"};

bool names_a_sequence(Span ftyp) {
    // The major brand, the minor version, then the compatible brands.
    for (std::size_t at = 0; at + 4 <= ftyp.size; at += at == 0 ? 8 : 4) {
        for (const auto& brand : kSequenceBrands) {
            if (std::memcmp(ftyp.at + at, brand, 4) == 0) {
                return true;
            }
        }
    }
    return false;
}

// The file's own boxes: 'ftyp' and 'meta', then the boxes of 'meta' that
// say what the items are. An image sequence with no still picture is a
// kind of file that is not read.
PictureFault find_boxes(HeifFile& f) {
    bool damaged = false;
    std::size_t offset = 0;
    char type[4];
    Span payload{};
    Span ftyp{};
    Span meta{};
    while (next_box(f.file, offset, type, payload, damaged)) {
        if (is_type(type, "ftyp") && ftyp.at == nullptr) {
            ftyp = payload;
        } else if (is_type(type, "meta") && meta.at == nullptr) {
            meta = payload;
        }
    }
    if (damaged || ftyp.at == nullptr) {
        return PictureFault::kDamaged;
    }
    f.sequence = names_a_sequence(ftyp);
    if (meta.at == nullptr || meta.size < kFullBoxHeader) {
        return f.sequence ? PictureFault::kNotAPicture : PictureFault::kDamaged;
    }
    const struct {
        const char (&name)[5];
        Span& found;
    } wanted[] = {{"pitm", f.pitm}, {"iinf", f.iinf}, {"iref", f.iref},
                  {"iprp", f.iprp}, {"iloc", f.iloc}, {"idat", f.idat}};
    offset = 0;
    while (next_box(full_box_body(meta), offset, type, payload, damaged)) {
        for (const auto& w : wanted) {
            if (is_type(type, w.name) && w.found.at == nullptr) {
                w.found = payload;
            }
        }
    }
    if (f.pitm.at == nullptr && f.sequence && !damaged) {
        return PictureFault::kNotAPicture;
    }
    offset = 0;
    while (f.iprp.at != nullptr && next_box(f.iprp, offset, type, payload, damaged)) {
        if (is_type(type, "ipco") && f.ipco.at == nullptr) {
            f.ipco = payload;
        } else if (is_type(type, "ipma") && f.ipma.at == nullptr) {
            f.ipma = payload;
        }
    }
    const bool complete = f.pitm.size >= kFullBoxHeader + 2 && f.iinf.size >= kFullBoxHeader &&
                          f.ipco.at != nullptr && f.ipma.size >= kFullBoxHeader;
    if (damaged || !complete) {
        return PictureFault::kDamaged;
    }
    Reader pitm{full_box_body(f.pitm), 0, false};
    f.primary = static_cast<std::uint32_t>(take(pitm, f.pitm.at[0] == 0 ? 2 : 4));
    return pitm.short_of_bytes ? PictureFault::kDamaged : PictureFault::kNone;
}

// The items 'iinf' lists ('infe' of version 2, 16-bit ids, or 3, 32-bit),
// by id. An older 'infe' names no type: its item is not a picture.
PictureFault read_items(HeifFile& f) {
    Reader count{full_box_body(f.iinf), 0, false};
    take(count, f.iinf.at[0] == 0 ? 2 : 4);
    if (count.short_of_bytes) {
        return PictureFault::kDamaged;
    }
    const Span entries{count.from.at + count.at, count.from.size - count.at};
    bool damaged = false;
    std::size_t offset = 0;
    char type[4];
    Span infe{};
    while (next_box(entries, offset, type, infe, damaged)) {
        if (!is_type(type, "infe") || infe.size < kFullBoxHeader) {
            continue;
        }
        const int version = infe.at[0];
        if (version < 2) {
            continue;
        }
        if (f.item_count == kMaxItems) {
            return PictureFault::kDamaged;
        }
        Reader r{full_box_body(infe), 0, false};
        Item& item = f.items[f.item_count++];
        item.id = static_cast<std::uint32_t>(take(r, version == 2 ? 2 : 4));
        take(r, 2); // protection
        if (r.at + 4 > r.from.size) {
            return PictureFault::kDamaged;
        }
        std::memcpy(item.type, r.from.at + r.at, 4);
    }
    std::sort(f.items, f.items + f.item_count,
              [](const Item& a, const Item& b) { return a.id < b.id; });
    for (std::size_t i = 1; i < f.item_count; ++i) {
        damaged = damaged || f.items[i].id == f.items[i - 1].id;
    }
    return damaged ? PictureFault::kDamaged : PictureFault::kNone;
}

// What a coding set-up ('hvcC', 'av1C') or a pixel layout ('pixi') says of
// the planes.
constexpr std::size_t kHvccChromaAt = 16; // then the luma's and chroma's depths
constexpr std::size_t kAv1cLayoutAt = 2;

Planes planes_of_chroma(unsigned chroma_format) {
    constexpr std::uint8_t quarters[] = {4, 6, 8, 12};
    return {1, quarters[chroma_format & 3]};
}

void read_planes(Item& item, const char type[4], Span property) {
    if (is_type(type, "hvcC") && property.size > kHvccChromaAt + 2) {
        item.setup = property;
        const std::uint8_t* at = property.at + kHvccChromaAt;
        item.planes = planes_of_chroma(at[0]);
        item.planes.sample_bytes = std::max(at[1] & 7, at[2] & 7) > 0 ? 2 : 1;
    } else if (is_type(type, "av1C") && property.size > kAv1cLayoutAt) {
        item.setup = property;
        item.av1 = true;
        const unsigned layout = property.at[kAv1cLayoutAt];
        const bool high_depth = (layout & 0x40) != 0;
        const bool grey = (layout & 0x10) != 0;
        const bool half_across = (layout & 0x08) != 0;
        const bool half_down = (layout & 0x04) != 0;
        item.planes = planes_of_chroma(grey ? 0 : half_across ? (half_down ? 1 : 2) : 3);
        item.planes.sample_bytes = high_depth ? 2 : 1;
    } else if (is_type(type, "pixi") && property.size > kFullBoxHeader &&
               item.planes.quarters == 0) {
        const std::size_t channels = property.at[kFullBoxHeader];
        std::uint8_t bits = 0;
        for (std::size_t c = 0; c < channels && kFullBoxHeader + 1 + c < property.size; ++c) {
            bits = std::max(bits, property.at[kFullBoxHeader + 1 + c]);
        }
        item.planes = {static_cast<std::uint8_t>(bits > 8 ? 2 : 1),
                       static_cast<std::uint8_t>(channels == 1 ? 4 : 12)};
    }
}

// The properties 'ipco' holds, in order; every declared size ('ispe') is
// held to the limits, whoever it belongs to.
PictureFault read_properties(HeifFile& f) {
    bool damaged = false;
    std::size_t offset = 0;
    char type[4];
    Span property{};
    while (next_box(f.ipco, offset, type, property, damaged)) {
        if (f.property_count == kMaxProperties) {
            return PictureFault::kDamaged;
        }
        if (is_type(type, "ispe")) {
            if (property.size < kIspePayload) {
                return PictureFault::kDamaged;
            }
            const PictureFault fault =
                check_picture_size(PictureFormat::kHeic, get_be32(property.at + kFullBoxHeader),
                                   get_be32(property.at + kFullBoxHeader + 4));
            if (f.first_too_large == PictureFault::kNone) {
                f.first_too_large = fault;
            }
        }
        std::memcpy(f.property_types[f.property_count], type, 4);
        f.properties[f.property_count++] = property;
    }
    return damaged ? PictureFault::kDamaged : PictureFault::kNone;
}

// Gives each item its properties by 'ipma' (16-bit ids in version 0,
// 32-bit after; 7- or 15-bit indices, 1-based, into 'ipco'): its first
// declared size, wherever it is listed, and its planes.
PictureFault assign_properties(HeifFile& f) {
    Reader r{full_box_body(f.ipma), 0, false};
    const std::size_t id_bytes = f.ipma.at[0] < 1 ? 2 : 4;
    const bool long_index = (f.ipma.at[3] & kLongIndexFlag) != 0;
    const std::uint64_t entries = take(r, 4);
    for (std::uint64_t e = 0; e < entries && !r.short_of_bytes; ++e) {
        Item* item = find_item(f, static_cast<std::uint32_t>(take(r, id_bytes)));
        const std::size_t count = static_cast<std::size_t>(take(r, 1));
        if (count > kMaxItemProperties) {
            return PictureFault::kDamaged;
        }
        for (std::size_t i = 0; i < count; ++i) {
            const std::uint32_t index = static_cast<std::uint32_t>(take(r, long_index ? 2 : 1)) &
                                        (long_index ? kEssentialIndexMask16 : kEssentialIndexMask8);
            if (index > f.property_count) {
                return PictureFault::kDamaged;
            }
            if (item == nullptr || index == 0) {
                continue;
            }
            const char* type = f.property_types[index - 1];
            const Span property = f.properties[index - 1];
            if (is_type(type, "ispe") && item->declared.width == 0) {
                item->declared = {get_be32(property.at + kFullBoxHeader),
                                  get_be32(property.at + kFullBoxHeader + 4)};
            }
            read_planes(*item, type, property);
        }
    }
    return r.short_of_bytes ? PictureFault::kDamaged : PictureFault::kNone;
}

// The references of 'iref' (16-bit ids in version 0, 32-bit after): each
// derived item's parts ('dimg'), and the planes of the primary item
// ('auxl').
PictureFault read_references(HeifFile& f) {
    if (f.iref.at == nullptr) {
        return PictureFault::kNone;
    }
    if (f.iref.size < kFullBoxHeader) {
        return PictureFault::kDamaged;
    }
    f.reference_id_bytes = f.iref.at[0] == 0 ? 2 : 4;
    bool damaged = false;
    std::size_t offset = 0;
    char type[4];
    Span refs{};
    while (next_box(full_box_body(f.iref), offset, type, refs, damaged)) {
        Reader r{refs, 0, false};
        Item* from = find_item(f, static_cast<std::uint32_t>(take(r, f.reference_id_bytes)));
        const std::uint64_t count = take(r, 2);
        if (r.short_of_bytes || (refs.size - r.at) / f.reference_id_bytes < count) {
            return PictureFault::kDamaged;
        }
        if (from == nullptr) {
            continue;
        }
        if (is_type(type, "dimg")) {
            if (from->parts != nullptr) {
                return PictureFault::kDamaged; // two lists of parts
            }
            from->parts = refs.at + r.at;
            from->part_count = static_cast<std::uint32_t>(count);
        } else if (is_type(type, "auxl")) {
            for (std::uint64_t i = 0; i < count; ++i) {
                from->auxiliary =
                    from->auxiliary || take(r, f.reference_id_bytes) == std::uint64_t{f.primary};
            }
        }
    }
    return damaged ? PictureFault::kDamaged : PictureFault::kNone;
}

// Where 'iloc' (version 0, 1 or 2) puts the first piece of each item's
// bytes: in the file (construction 0) or in 'idat' (1). There a 'grid' or
// 'iovl' says its canvas, and an AV1 picture its coded size.
PictureFault locate_data(HeifFile& f) {
    if (f.iloc.size < kFullBoxHeader) {
        return f.iloc.at == nullptr ? PictureFault::kNone : PictureFault::kDamaged;
    }
    const int version = f.iloc.at[0];
    Reader r{full_box_body(f.iloc), 0, false};
    const std::uint64_t sizes = take(r, 2);
    const std::size_t offset_size = sizes >> 12 & 0xF;
    const std::size_t length_size = sizes >> 8 & 0xF;
    const std::size_t base_size = sizes >> 4 & 0xF;
    const std::size_t index_size = version == 0 ? 0 : sizes & 0xF;
    const std::uint64_t count = take(r, version < 2 ? 2 : 4);
    for (std::uint64_t i = 0; i < count && !r.short_of_bytes; ++i) {
        Item* item = find_item(f, static_cast<std::uint32_t>(take(r, version < 2 ? 2 : 4)));
        const std::uint64_t method = version == 0 ? 0 : take(r, 2) & 0xF;
        take(r, 2); // data reference
        const std::uint64_t base = take(r, base_size);
        const std::uint64_t extents = take(r, 2);
        std::uint64_t start = 0;
        std::uint64_t length = 0;
        for (std::uint64_t e = 0; e < extents && !r.short_of_bytes; ++e) {
            take(r, index_size);
            const std::uint64_t offset = take(r, offset_size);
            const std::uint64_t piece = take(r, length_size);
            if (e == 0) {
                start = base + offset;
                length = piece;
            }
        }
        if (item == nullptr || extents == 0 || method > 1) {
            continue;
        }
        const Span within = method == 0 ? f.file : f.idat;
        if (start > within.size || length > within.size - start) {
            return PictureFault::kDamaged;
        }
        item->data = {within.at + start,
                      static_cast<std::size_t>(length == 0 ? within.size - start : length)};
    }
    return r.short_of_bytes ? PictureFault::kDamaged : PictureFault::kNone;
}

// ------------------------------------------- the size a picture is coded at

// Bits, most significant first; past the end they are 0 and say so.
struct Bits {
    const std::uint8_t* at;
    std::size_t size;
    std::size_t bit;
    bool short_of_bits;
};

std::uint32_t bits(Bits& b, int count) {
    std::uint32_t value = 0;
    for (int i = 0; i < count; ++i) {
        if (b.bit >= b.size * 8) {
            b.short_of_bits = true;
            return 0;
        }
        value = value << 1 | (b.at[b.bit >> 3] >> (7 - (b.bit & 7)) & 1);
        ++b.bit;
    }
    return value;
}

void skip_bits(Bits& b, std::size_t count) {
    b.bit += count;
    b.short_of_bits = b.short_of_bits || b.bit > b.size * 8;
}

// A number of as many bits as the zeros before its first 1 (HEVC's ue(v),
// AV1's uvlc); over 31 zeros is not a size.
std::uint32_t golomb(Bits& b) {
    int zeros = 0;
    while (bits(b, 1) == 0 && !b.short_of_bits) {
        if (++zeros > 31) {
            b.short_of_bits = true;
            return 0;
        }
    }
    return zeros == 0 ? 0 : ((std::uint32_t{1} << zeros) - 1) + bits(b, zeros);
}

// HEVC's sequence parameter set, the NAL unit of type 33 in 'hvcC' (after
// its 22 bytes of set-up, the arrays of units): the picture's luma size
// less the conformance window, as the decoder gives it. Its bytes are read
// with the emulation-prevention bytes (0x03 after two zeros) left out.
constexpr std::size_t kHvccArraysAt = 22;
constexpr unsigned kHevcSequenceUnit = 33;
constexpr std::size_t kNalHeader = 2;
constexpr std::size_t kSpsBytesRead = 96; // the size comes well before
constexpr std::size_t kProfileTierLevelBits = 96;
constexpr std::size_t kSubLayerProfileBits = 88;
constexpr int kMaxSubLayers = 8;

bool hevc_sequence_size(Span nal, HeifSize& size) {
    std::uint8_t rbsp[kSpsBytesRead];
    std::size_t n = 0;
    int zeros = 0;
    for (std::size_t i = kNalHeader; i < nal.size && n < kSpsBytesRead; ++i) {
        if (zeros >= 2 && nal.at[i] == 3) {
            zeros = 0;
            continue;
        }
        zeros = nal.at[i] == 0 ? zeros + 1 : 0;
        rbsp[n++] = nal.at[i];
    }
    Bits b{rbsp, n, 0, false};
    bits(b, 4); // the video parameter set
    const int sub_layers = static_cast<int>(bits(b, 3));
    bits(b, 1);
    skip_bits(b, kProfileTierLevelBits);
    bool profile[kMaxSubLayers] = {};
    bool level[kMaxSubLayers] = {};
    for (int i = 0; i < sub_layers; ++i) {
        profile[i] = bits(b, 1) != 0;
        level[i] = bits(b, 1) != 0;
    }
    if (sub_layers > 0) {
        skip_bits(b, 2 * static_cast<std::size_t>(kMaxSubLayers - sub_layers));
    }
    for (int i = 0; i < sub_layers; ++i) {
        skip_bits(b, (profile[i] ? kSubLayerProfileBits : 0) + (level[i] ? 8 : 0));
    }
    golomb(b); // its own id
    const std::uint32_t chroma = golomb(b);
    if (chroma == 3) {
        bits(b, 1);
    }
    std::uint64_t width = golomb(b);
    std::uint64_t height = golomb(b);
    if (bits(b, 1) != 0) { // a conformance window, in chroma samples
        const std::uint64_t across = chroma == 1 || chroma == 2 ? 2 : 1;
        const std::uint64_t down = chroma == 1 ? 2 : 1;
        const std::uint64_t left = golomb(b);
        const std::uint64_t right = golomb(b);
        const std::uint64_t top = golomb(b);
        const std::uint64_t bottom = golomb(b);
        width -= std::min(width, across * (left + right));
        height -= std::min(height, down * (top + bottom));
    }
    size = {static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height)};
    return !b.short_of_bits;
}

bool hevc_coded_size(Span hvcc, HeifSize& size) {
    Reader r{hvcc, kHvccArraysAt, false};
    const std::uint64_t arrays = take(r, 1);
    for (std::uint64_t a = 0; a < arrays && !r.short_of_bytes; ++a) {
        const std::uint64_t type = take(r, 1) & 0x3F;
        const std::uint64_t units = take(r, 2);
        for (std::uint64_t u = 0; u < units && !r.short_of_bytes; ++u) {
            const std::size_t length = static_cast<std::size_t>(take(r, 2));
            const Span nal{hvcc.at + r.at, std::min(length, hvcc.size - r.at)};
            take(r, length); // the unit itself, which must be there
            if (type == kHevcSequenceUnit && !r.short_of_bytes) {
                return hevc_sequence_size(nal, size);
            }
        }
    }
    return false;
}

// AV1's sequence header (an OBU of type 1, in 'av1C' after its 4 bytes or
// in the item's own bytes): the largest frame it allows, which a still
// picture's one frame is.
constexpr std::size_t kAv1cConfigObusAt = 4;
constexpr unsigned kAv1SequenceHeader = 1;

bool av1_sequence_size(Bits b, HeifSize& size) {
    bits(b, 3);            // profile
    bits(b, 1);            // a still picture
    if (bits(b, 1) != 0) { // its reduced header
        bits(b, 5);
    } else {
        bool decoder_model = false;
        std::size_t delay_bits = 0;
        if (bits(b, 1) != 0) { // timing
            skip_bits(b, 64);
            if (bits(b, 1) != 0) {
                golomb(b);
            }
            decoder_model = bits(b, 1) != 0;
            if (decoder_model) {
                delay_bits = bits(b, 5) + 1;
                skip_bits(b, 32 + 5 + 5);
            }
        }
        const bool display_delay = bits(b, 1) != 0;
        const std::uint32_t points = bits(b, 5) + 1;
        for (std::uint32_t i = 0; i < points && !b.short_of_bits; ++i) {
            bits(b, 12);
            if (bits(b, 5) > 7) {
                bits(b, 1);
            }
            if (decoder_model && bits(b, 1) != 0) {
                skip_bits(b, 2 * delay_bits + 1);
            }
            if (display_delay && bits(b, 1) != 0) {
                bits(b, 4);
            }
        }
    }
    const int width_bits = static_cast<int>(bits(b, 4)) + 1;
    const int height_bits = static_cast<int>(bits(b, 4)) + 1;
    const std::uint64_t width = std::uint64_t{bits(b, width_bits)} + 1;
    const std::uint64_t height = std::uint64_t{bits(b, height_bits)} + 1;
    size = {static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height)};
    return !b.short_of_bits;
}

bool av1_coded_size(Span obus, HeifSize& size) {
    Reader r{obus, 0, false};
    while (r.at < obus.size) {
        const std::uint64_t header = take(r, 1);
        if ((header & 4) != 0) {
            take(r, 1); // the extension
        }
        std::uint64_t length = obus.size - std::min(r.at, obus.size);
        if ((header & 2) != 0) { // a size, 7 bits a byte, least first
            length = 0;
            for (int i = 0, more = 1; i < 8 && more != 0; ++i) {
                const std::uint64_t byte = take(r, 1);
                length |= (byte & 0x7F) << (7 * i);
                more = static_cast<int>(byte & 0x80);
            }
        }
        if (r.short_of_bytes || length > obus.size - r.at) {
            return false;
        }
        if ((header >> 3 & 0xF) == kAv1SequenceHeader) {
            return av1_sequence_size({obus.at + r.at, static_cast<std::size_t>(length), 0, false},
                                     size);
        }
        r.at += static_cast<std::size_t>(length);
    }
    return false;
}

// A coded size as declared, or turned: libheif 1.15 declares a picture it
// turns as it is shown, not as it is coded.
bool same_or_turned(HeifSize coded, HeifSize declared) {
    return (coded.width == declared.width && coded.height == declared.height) ||
           (coded.width == declared.height && coded.height == declared.width);
}

// The size `item` is coded at, where its coding set-up or bytes say it.
bool coded_size(const Item& item, HeifSize& size) {
    if (item.setup.at == nullptr) {
        return false;
    }
    if (!item.av1) {
        return hevc_coded_size(item.setup, size);
    }
    const Span config{item.setup.at + kAv1cConfigObusAt,
                      item.setup.size - std::min(item.setup.size, kAv1cConfigObusAt)};
    return av1_coded_size(config, size) ||
           (item.data.at != nullptr && av1_coded_size(item.data, size));
}

std::uint64_t add_capped(std::uint64_t a, std::uint64_t b) {
    return std::min(a + std::min(b, kCostCeiling), kCostCeiling);
}

std::uint64_t pixels_of(HeifSize size) {
    return std::uint64_t{size.width} * size.height;
}

// The canvas a 'grid' or 'iovl' describes in its bytes (a version and
// flags byte each, then for 'iovl' the fill colour, then the size in 16
// bits or, flag 1, in 32); its declared size where it has no bytes.
bool canvas_of(const Item& item, HeifSize& canvas) {
    canvas = item.declared;
    if (item.data.at == nullptr) {
        return true;
    }
    Reader r{item.data, 0, false};
    take(r, 1);
    const bool wide = (take(r, 1) & 1) != 0;
    take(r, is_type(item.type, "grid") ? 2 : 8); // rows and columns, or the fill colour
    canvas.width = static_cast<std::uint32_t>(take(r, wide ? 4 : 2));
    canvas.height = static_cast<std::uint32_t>(take(r, wide ? 4 : 2));
    return !r.short_of_bytes;
}

void take_largest(ItemCost& cost, HeifSize size) {
    if (pixels_of(size) > cost.largest_pixels) {
        cost.largest_pixels = pixels_of(size);
        cost.largest = size;
    }
}

PictureFault item_cost(HeifFile& f, Item& item, int depth, ItemCost& cost);

// A derived item: each of its parts decoded, every reference counted, then
// its own canvas (a grid's, an overlay's, a turned or cropped copy) in the
// planes of its first part.
PictureFault derived_cost(HeifFile& f, Item& item, int depth, ItemCost& cost) {
    if (item.parts == nullptr || item.part_count == 0) {
        return PictureFault::kDamaged;
    }
    Planes planes{};
    for (std::uint32_t i = 0; i < item.part_count; ++i) {
        const std::uint8_t* id = item.parts + std::size_t{i} * f.reference_id_bytes;
        Item* part = find_item(f, f.reference_id_bytes == 2 ? get_be16(id) : get_be32(id));
        ItemCost part_cost{};
        if (part == nullptr) {
            return PictureFault::kDamaged;
        }
        if (const PictureFault fault = item_cost(f, *part, depth + 1, part_cost);
            fault != PictureFault::kNone) {
            return fault;
        }
        if (i == 0) {
            planes = part->planes.quarters != 0 ? part->planes : kUnknownPlanes;
        }
        cost.memory = add_capped(cost.memory, part_cost.memory);
        cost.work = add_capped(cost.work, part_cost.work);
        cost.sample_bytes = std::max(cost.sample_bytes, part_cost.sample_bytes);
        take_largest(cost, part_cost.largest);
    }
    HeifSize canvas{};
    if (!canvas_of(item, canvas)) {
        return PictureFault::kDamaged;
    }
    if (const PictureFault fault =
            check_picture_size(PictureFormat::kHeic, canvas.width, canvas.height);
        fault != PictureFault::kNone) {
        return fault;
    }
    item.planes = planes;
    cost.memory =
        add_capped(cost.memory, pixels_of(canvas) * planes.sample_bytes * planes.quarters / 4);
    take_largest(cost, canvas);
    return PictureFault::kNone;
}

// What decoding `item` takes, `depth` derived items down from the primary:
// a coded item its planes twice over (the decoder's and libheif's copy), a
// derived one its parts and its canvas. A chain deeper than
// kMaxDerivedDepth is damaged, and so is a cycle: a chain with no end.
PictureFault item_cost(HeifFile& f, Item& item, int depth, ItemCost& cost) {
    if (depth > kMaxDerivedDepth) {
        return PictureFault::kDamaged;
    }
    if (!item.counted) {
        ItemCost own{};
        if (is_type(item.type, "grid") || is_type(item.type, "iovl") ||
            is_type(item.type, "iden")) {
            if (const PictureFault fault = derived_cost(f, item, depth, own);
                fault != PictureFault::kNone) {
                return fault;
            }
        } else {
            HeifSize coded{};
            if (pixels_of(item.declared) == 0 ||
                (coded_size(item, coded) && !same_or_turned(coded, item.declared))) {
                // A coded picture of no declared size, or coded at another.
                return PictureFault::kDamaged;
            }
            const Planes planes = item.planes.quarters != 0 ? item.planes : kUnknownPlanes;
            own.memory = pixels_of(item.declared) * planes.sample_bytes * planes.quarters / 2;
            own.work = pixels_of(item.declared);
            own.sample_bytes = planes.sample_bytes;
            take_largest(own, item.declared);
        }
        item.cost = own;
        item.counted = true;
    }
    cost = item.cost;
    return PictureFault::kNone;
}

// The primary item with its alpha or depth planes, as libheif gives it:
// as RGB or RGBA of 8 bits, through RGB of the coded depth where that is
// over 8 bits, at the largest size any item on the way decodes to.
PictureFault picture_cost(HeifFile& f, ItemCost& cost) {
    Item* primary = find_item(f, f.primary);
    if (primary == nullptr || pixels_of(primary->declared) == 0) {
        return PictureFault::kDamaged;
    }
    if (const PictureFault fault = item_cost(f, *primary, 0, cost); fault != PictureFault::kNone) {
        return fault;
    }
    bool planes = false;
    for (std::size_t i = 0; i < f.item_count; ++i) {
        Item& plane = f.items[i];
        if (!plane.auxiliary || &plane == primary) {
            continue;
        }
        ItemCost plane_cost{};
        if (const PictureFault fault = item_cost(f, plane, 0, plane_cost);
            fault != PictureFault::kNone) {
            return fault;
        }
        planes = true;
        cost.memory = add_capped(cost.memory, plane_cost.memory);
        cost.work = add_capped(cost.work, plane_cost.work);
    }
    const std::uint64_t given = planes ? kHeifRgbaBytes : kHeifRgbBytes;
    const std::uint64_t per_pixel = given * (cost.sample_bytes > 1 ? 2 : 1) + kHeifConversionBytes;
    cost.memory = add_capped(cost.memory, cost.largest_pixels * per_pixel);
    return PictureFault::kNone;
}

PictureFault walk_file(HeifFile& f) {
    PictureFault (*const steps[])(HeifFile&) = {find_boxes,        read_items,      read_properties,
                                                assign_properties, read_references, locate_data};
    for (const auto step : steps) {
        if (const PictureFault fault = step(f); fault != PictureFault::kNone) {
            return fault;
        }
    }
    return f.first_too_large;
}

constexpr char kHeicBrands[][5] = {"heic", "heix", "heim", "heis", "hevc",
                                   "hevx", "hevm", "hevs", "mif1", "msf1"};
constexpr char kAvifBrands[][5] = {"avif", "avis"};
constexpr std::size_t kFtypAt = 4;
constexpr std::size_t kBrandAt = 8;

template <std::size_t N> bool has_brand(const std::uint8_t* bytes, const char (&brands)[N][5]) {
    for (const auto& brand : brands) {
        if (std::memcmp(bytes + kBrandAt, brand, 4) == 0) {
            return true;
        }
    }
    return false;
}

} // namespace

HeifBrand heif_brand(const std::uint8_t* bytes, std::size_t size) {
    if (size < kHeifBrandBytes || std::memcmp(bytes + kFtypAt, "ftyp", 4) != 0) {
        return HeifBrand::kNone;
    }
    return has_brand(bytes, kHeicBrands)   ? HeifBrand::kHeic
           : has_brand(bytes, kAvifBrands) ? HeifBrand::kAvif
                                           : HeifBrand::kNone;
}

PictureFault check_heif(const std::uint8_t* bytes, std::size_t size, HeifSize* primary) {
    HeifFile* f = static_cast<HeifFile*>(std::calloc(1, sizeof(HeifFile)));
    if (f == nullptr) {
        return PictureFault::kNoMemory;
    }
    f->file = {bytes, size};
    PictureFault fault = walk_file(*f);
    ItemCost cost{};
    if (fault == PictureFault::kNone) {
        fault = picture_cost(*f, cost);
    }
    std::free(f);
    if (fault == PictureFault::kNone) {
        fault = check_picture_size(PictureFormat::kHeic, cost.largest.width, cost.largest.height);
    }
    if (fault == PictureFault::kNone) {
        // HEIC and AVIF are decoded alike; the file is held beside.
        fault = check_picture_cost({add_capped(cost.memory, size), cost.work});
    }
    if (fault == PictureFault::kNone && primary != nullptr) {
        *primary = cost.largest;
    }
    return fault;
}

} // namespace zorvanel
