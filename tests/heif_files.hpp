// HEIF files (HEIC, AVIF) made box by box: items, their properties and
// references, without coded data, as an attacker would write them; and
// the boxes of a real file, found and rewritten in place.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "bomb_files.hpp"
#include "decoder_files.hpp"

namespace zorvanel::test {

inline std::string be32(std::uint32_t v) {
    std::string out;
    append_be32(out, v);
    return out;
}

// An id of 16 bits, or of 32 where `wide`.
inline std::string heif_id(std::uint32_t id, bool wide) {
    return wide ? be32(id) : be16(id);
}

// A box: its length, its type, and (for a full box) version and flags.
inline std::string box(const char* type, const std::string& payload, int full = -1,
                       unsigned flags = 0) {
    std::string out;
    const std::string body =
        full < 0
            ? payload
            : std::string{static_cast<char>(full), static_cast<char>(flags >> 16 & 0xFF),
                          static_cast<char>(flags >> 8 & 0xFF), static_cast<char>(flags & 0xFF)} +
                  payload;
    append_be32(out, static_cast<std::uint32_t>(8 + body.size()));
    return out + type + body;
}

inline std::string ispe(std::uint32_t width, std::uint32_t height) {
    return box("ispe", be32(width) + be32(height), 0);
}

// HEVC's coding set-up: `chroma` 0 grey, 1 4:2:0, 2 4:2:2, 3 4:4:4.
inline std::string hvcc(int chroma, int depth) {
    std::string payload(23, '\0');
    payload[0] = 1;
    payload[16] = static_cast<char>(0xFC | chroma);
    payload[17] = payload[18] = static_cast<char>(0xF8 | (depth - 8));
    return box("hvcC", payload);
}

// Bits written most significant first, as codecs write their headers.
struct BitWriter {
    std::string bytes;
    int used = 8; // of the last byte
    void put(std::uint64_t value, int count) {
        for (int i = count - 1; i >= 0; --i) {
            if (used == 8) {
                bytes += '\0';
                used = 0;
            }
            bytes.back() = static_cast<char>(bytes.back() | ((value >> i & 1) << (7 - used)));
            ++used;
        }
    }
    void golomb(std::uint32_t value) { // ue(v)
        int length = 0;
        while ((std::uint64_t{value} + 1) >> (length + 1) != 0) {
            ++length;
        }
        put(0, length);
        put(std::uint64_t{value} + 1, length + 1);
    }
};

// HEVC's coding set-up holding a sequence parameter set for a picture of
// `width` x `height`, 8 bits 4:2:0, its bytes kept from looking like a
// start code as a NAL unit's must be.
inline std::string hvcc_coded(std::uint32_t width, std::uint32_t height) {
    BitWriter sps;
    sps.put(0x4201, 16);     // the NAL unit's header: type 33
    sps.put(0x01, 8);        // parameter set 0, one layer, nested
    sps.put(0x01600000, 32); // the profile, level and their flags
    sps.put(0x00900000, 32);
    sps.put(0x0000005A, 32);
    sps.golomb(0); // its id
    sps.golomb(1); // 4:2:0
    sps.golomb(width);
    sps.golomb(height);
    sps.put(0, 1); // no conformance window
    sps.put(1, 1); // the end
    std::string nal;
    int zeros = 0;
    for (const char c : sps.bytes) {
        if (zeros == 2 && static_cast<std::uint8_t>(c) <= 3) {
            nal += '\x03';
            zeros = 0;
        }
        nal += c;
        zeros = c == 0 ? zeros + 1 : 0;
    }
    std::string payload = hvcc(1, 8).substr(8, 22); // then the arrays
    payload += '\x01';                              // one array, of one unit
    payload += static_cast<char>(33);
    payload += be16(1) + be16(static_cast<unsigned>(nal.size())) + nal;
    return box("hvcC", payload);
}

// AV1's coding set-up holding a still picture's sequence header (the
// reduced one) for a picture of `width` x `height`.
inline std::string av1c_coded(std::uint32_t width, std::uint32_t height) {
    BitWriter header;
    header.put(0, 3); // profile 0
    header.put(3, 2); // a still picture, its reduced header
    header.put(0, 5); // level
    header.put(15, 4);
    header.put(15, 4);
    header.put(width - 1, 16);
    header.put(height - 1, 16);
    header.put(1, 1); // the end
    const std::string obu =
        std::string{'\x0A', static_cast<char>(header.bytes.size())} + header.bytes;
    return box("av1C", std::string{'\x81', '\0', '\x0C', '\0'} + obu);
}

// AV1's: 8 bits or more, 4:4:4 or 4:2:0.
inline std::string av1c(bool high_depth, bool full_chroma) {
    const int layout = (high_depth ? 0x40 : 0) | (full_chroma ? 0 : 0x0C);
    return box("av1C", std::string{'\x81', '\0', static_cast<char>(layout), '\0'});
}

inline std::string alpha_kind() {
    return box("auxC", std::string("urn:mpeg:mpegB:cicp:systems:auxiliary:alpha") + '\0', 0);
}

// An item as the tests make it: its type, properties (whole boxes, in the
// order listed), the items it is made of ('dimg'), the item whose plane
// it is ('auxl'), and its bytes (kept in 'idat').
struct TestItem {
    std::uint32_t id;
    std::string type;
    std::vector<std::string> properties;
    std::vector<std::uint32_t> parts;
    std::uint32_t plane_of = 0;
    std::string data;
};

// A grid's bytes: its rows and columns, and its canvas.
inline std::string grid_data(int rows, int columns, std::uint32_t width, std::uint32_t height) {
    return std::string{'\0', '\x01', static_cast<char>(rows - 1), static_cast<char>(columns - 1)} +
           be32(width) + be32(height);
}

struct HeifLayout {
    bool wide_ids = false; // every box of the versions with 32-bit ids
    std::string major = "heic";
    std::string after_meta; // the boxes after 'meta' (coded data)
};

// A whole file of `items`, `primary` the primary one.
inline std::string heif_file(const std::vector<TestItem>& items, std::uint32_t primary,
                             const HeifLayout& layout = {}) {
    const bool wide = layout.wide_ids;
    std::string infes;
    std::string properties;
    std::string associations;
    std::string references;
    std::string locations;
    std::string idat;
    std::uint32_t associated = 0;
    std::uint32_t located = 0;
    std::size_t listed = 0;
    for (const TestItem& item : items) {
        infes += box("infe", heif_id(item.id, wide) + be16(0) + item.type, wide ? 3 : 2);
        if (!item.properties.empty()) {
            std::string indices;
            for (const std::string& p : item.properties) {
                properties += p;
                indices += be16(static_cast<unsigned>(++listed));
            }
            associations +=
                heif_id(item.id, wide) + static_cast<char>(item.properties.size()) + indices;
            ++associated;
        }
        const auto refer = [&](const char* type, const std::vector<std::uint32_t>& to) {
            std::string ids;
            for (const std::uint32_t id : to) {
                ids += heif_id(id, wide);
            }
            references +=
                box(type, heif_id(item.id, wide) + be16(static_cast<unsigned>(to.size())) + ids);
        };
        if (!item.parts.empty()) {
            refer("dimg", item.parts);
        }
        if (item.plane_of != 0) {
            refer("auxl", {item.plane_of});
        }
        if (!item.data.empty()) {
            // Kept in 'idat' (construction 1), one extent of 32-bit place and length.
            locations += heif_id(item.id, wide) + be16(1) + be16(0) + be16(1) +
                         be32(static_cast<std::uint32_t>(idat.size())) +
                         be32(static_cast<std::uint32_t>(item.data.size()));
            idat += item.data;
            ++located;
        }
    }
    const std::string count = wide ? be32(static_cast<std::uint32_t>(items.size()))
                                   : be16(static_cast<unsigned>(items.size()));
    const std::string located_count = wide ? be32(located) : be16(located);
    std::string meta =
        box("pitm", heif_id(primary, wide), wide ? 1 : 0) +
        box("iinf", count + infes, wide ? 1 : 0) +
        box("iprp", box("ipco", properties) +
                        box("ipma", be32(associated) + associations, wide ? 1 : 0, 1));
    if (!references.empty()) {
        meta += box("iref", references, wide ? 1 : 0);
    }
    if (located != 0) {
        meta +=
            box("iloc", be16(0x4400) + located_count + locations, wide ? 2 : 1) + box("idat", idat);
    }
    return box("ftyp", layout.major + std::string(4, '\0') + "mif1heic") + box("meta", meta, 0) +
           layout.after_meta;
}

// An mdat box of `size` bytes, standing in for the coded picture.
inline std::string coded_data(std::size_t size) {
    return box("mdat", std::string(size, '\0'));
}

// ------------------------------------------------- a real file's boxes

inline std::uint32_t get32(const std::string& s, std::size_t at) {
    return static_cast<std::uint32_t>(static_cast<std::uint8_t>(s[at])) << 24 |
           static_cast<std::uint32_t>(static_cast<std::uint8_t>(s[at + 1])) << 16 |
           static_cast<std::uint32_t>(static_cast<std::uint8_t>(s[at + 2])) << 8 |
           static_cast<std::uint8_t>(s[at + 3]);
}

inline std::uint32_t get16(const std::string& s, std::size_t at) {
    return static_cast<std::uint32_t>(static_cast<std::uint8_t>(s[at])) << 8 |
           static_cast<std::uint8_t>(s[at + 1]);
}

inline void put32(std::string& s, std::size_t at, std::uint32_t v) {
    s.replace(at, 4, be32(v));
}

// A box of a real file (32-bit lengths only, as the encoders write them):
// where it starts, its length and its type.
struct FoundBox {
    std::size_t at;
    std::size_t size;
    std::string type;
    std::size_t payload() const { return at + 8; }
};

// The boxes directly inside bytes [from, to) of `file`.
inline std::vector<FoundBox> boxes_in(const std::string& file, std::size_t from, std::size_t to) {
    std::vector<FoundBox> found;
    for (std::size_t at = from; at + 8 <= to;) {
        const std::size_t size = get32(file, at);
        if (size < 8 || size > to - at) {
            break;
        }
        found.push_back({at, size, file.substr(at + 4, 4)});
        at += size;
    }
    return found;
}

inline FoundBox box_named(const std::vector<FoundBox>& boxes, const std::string& type) {
    for (const FoundBox& b : boxes) {
        if (b.type == type) {
            return b;
        }
    }
    return {0, 0, ""};
}

// The boxes of a real file's 'meta' box (a full box).
inline std::vector<FoundBox> meta_boxes(const std::string& file) {
    const FoundBox meta = box_named(boxes_in(file, 0, file.size()), "meta");
    return boxes_in(file, meta.payload() + 4, meta.at + meta.size);
}

inline FoundBox property_box(const std::string& file, const std::string& type) {
    const FoundBox iprp = box_named(meta_boxes(file), "iprp");
    return box_named(boxes_in(file, iprp.payload(), iprp.at + iprp.size), type);
}

// A number of 0, 4 or 8 bytes (the sizes 'iloc' gives its fields).
inline std::uint64_t get_sized(const std::string& s, std::size_t at, std::size_t bytes) {
    std::uint64_t v = 0;
    for (std::size_t i = 0; i < bytes; ++i) {
        v = v << 8 | static_cast<std::uint8_t>(s[at + i]);
    }
    return v;
}

inline std::string sized(std::uint64_t v, std::size_t bytes) {
    std::string out;
    for (std::size_t i = bytes; i-- > 0;) {
        out += static_cast<char>(v >> (8 * i) & 0xFF);
    }
    return out;
}

// ------------------------------------------ rewriting a real file's boxes

// The file with its last box's length written as 0: to the end of it.
inline std::string last_box_open(std::string file) {
    put32(file, boxes_in(file, 0, file.size()).back().at, 0);
    return file;
}

// The file with an image sequence's brand as its major one.
inline std::string as_sequence(std::string file) {
    file.replace(8, 4, "avis");
    return file;
}

// The file with every declared size ('ispe') saying `width` x `height`.
inline std::string declared_as(std::string file, std::uint32_t width, std::uint32_t height) {
    const FoundBox ipco = property_box(file, "ipco");
    for (const FoundBox& b : boxes_in(file, ipco.payload(), ipco.at + ipco.size)) {
        if (b.type == "ispe") {
            put32(file, b.payload() + 4, width);
            put32(file, b.payload() + 8, height);
        }
    }
    return file;
}

// The file with each item's declared size listed after its other
// properties ('ipma' of version 0 or 1).
inline std::string declared_size_last(std::string file) {
    const FoundBox ipco = property_box(file, "ipco");
    std::vector<bool> is_ispe;
    for (const FoundBox& b : boxes_in(file, ipco.payload(), ipco.at + ipco.size)) {
        is_ispe.push_back(b.type == "ispe");
    }
    const FoundBox ipma = property_box(file, "ipma");
    const std::size_t id_bytes = file[ipma.payload()] == 0 ? 2 : 4;
    const std::size_t index_bytes = (file[ipma.payload() + 3] & 1) != 0 ? 2 : 1;
    const std::uint32_t entries = get32(file, ipma.payload() + 4);
    std::size_t at = ipma.payload() + 8;
    for (std::uint32_t e = 0; e < entries; ++e) {
        at += id_bytes;
        const std::size_t count = static_cast<std::uint8_t>(file[at++]);
        std::vector<std::string> others;
        std::vector<std::string> sizes;
        for (std::size_t i = 0; i < count; ++i, at += index_bytes) {
            const std::string index = file.substr(at, index_bytes);
            const std::uint32_t place =
                static_cast<std::uint32_t>(get_sized(file, at, index_bytes)) &
                (index_bytes == 2 ? 0x7FFF : 0x7F);
            (place != 0 && is_ispe[place - 1] ? sizes : others).push_back(index);
        }
        std::string listed;
        for (const std::string& i : others) {
            listed += i;
        }
        for (const std::string& i : sizes) {
            listed += i;
        }
        file.replace(at - count * index_bytes, listed.size(), listed);
    }
    return file;
}

// An 'iloc' of version 0 or 1 as version 2 (32-bit count and ids), its
// places in the file moved on by `shift` bytes, and an item of no bytes
// more where `empty` is not 0.
inline std::string iloc_widened(const std::string& f, const FoundBox& iloc, std::uint64_t shift,
                                std::uint32_t empty = 0) {
    const int version = f[iloc.payload()];
    std::size_t at = iloc.payload() + 4;
    const std::uint32_t sizes = get16(f, at);
    const std::size_t offset_size = sizes >> 12;
    const std::size_t length_size = sizes >> 8 & 0xF;
    const std::size_t base_size = sizes >> 4 & 0xF;
    const std::size_t index_size = version == 0 ? 0 : sizes & 0xF;
    const std::uint32_t count = get16(f, at + 2);
    at += 4;
    std::string out = be16(sizes) + be32(count + (empty != 0 ? 1 : 0));
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint32_t id = get16(f, at);
        at += 2;
        std::uint32_t method = 0;
        if (version != 0) {
            method = get16(f, at) & 0xF;
            at += 2;
        }
        out += be32(id) + be16(method) + f.substr(at, 2);
        at += 2;
        const bool in_file = method == 0;
        const std::uint64_t base = get_sized(f, at, base_size);
        at += base_size;
        out += sized(base + (in_file && base_size != 0 ? shift : 0), base_size);
        const std::uint32_t extents = get16(f, at);
        out += f.substr(at, 2);
        at += 2;
        for (std::uint32_t e = 0; e < extents; ++e) {
            out += f.substr(at, index_size);
            at += index_size;
            const std::uint64_t offset = get_sized(f, at, offset_size);
            at += offset_size;
            out += sized(offset + (in_file && base_size == 0 ? shift : 0), offset_size);
            out += f.substr(at, length_size);
            at += length_size;
        }
    }
    if (empty != 0) {
        out += be32(empty) + be16(0) + be16(0) + sized(0, base_size) + be16(0);
    }
    return box("iloc", out, 2);
}

// The boxes of `within` (a references box, 'iref' of version 0) with
// 32-bit ids.
inline std::string references_widened(const std::string& f, const FoundBox& iref) {
    std::string out;
    for (const FoundBox& r : boxes_in(f, iref.payload() + 4, iref.at + iref.size)) {
        const std::uint32_t count = get16(f, r.payload() + 2);
        std::string ids = be32(get16(f, r.payload())) + be16(count);
        for (std::uint32_t i = 0; i < count; ++i) {
            ids += be32(get16(f, r.payload() + 4 + 2 * i));
        }
        out += box(r.type.c_str(), ids);
    }
    return box("iref", out, 1);
}

inline std::string associations_widened(const std::string& f, const FoundBox& ipma) {
    const unsigned flags = static_cast<std::uint8_t>(f[ipma.payload() + 3]);
    const std::size_t index_bytes = (flags & 1) != 0 ? 2 : 1;
    const std::uint32_t entries = get32(f, ipma.payload() + 4);
    std::string out = be32(entries);
    std::size_t at = ipma.payload() + 8;
    for (std::uint32_t e = 0; e < entries; ++e) {
        const std::size_t count = static_cast<std::uint8_t>(f[at + 2]);
        out += be32(get16(f, at)) + f.substr(at + 2, 1 + count * index_bytes);
        at += 3 + count * index_bytes;
    }
    return box("ipma", out, 1, flags);
}

// The file with its 'meta' box made anew of its boxes, each as `remake`
// gives it from the file and how far the boxes after 'meta' move.
template <typename Remake> std::string meta_remade(const std::string& file, Remake remake) {
    const FoundBox meta = box_named(boxes_in(file, 0, file.size()), "meta");
    const auto made = [&](std::uint64_t shift) {
        std::string boxes;
        for (const FoundBox& b : meta_boxes(file)) {
            boxes += remake(b, shift);
        }
        return box("meta", boxes, 0);
    };
    const std::uint64_t shift = made(0).size() - meta.size;
    return file.substr(0, meta.at) + made(shift) + file.substr(meta.at + meta.size);
}

// The file of 16-bit item ids in the versions with 32-bit ones: 'pitm' 1,
// 'iinf' 1 and 'infe' 3, 'ipma' 1, 'iref' 1, 'iloc' 2.
inline std::string ids_widened(const std::string& file) {
    return meta_remade(file, [&](const FoundBox& b, std::uint64_t shift) {
        const std::string& f = file;
        if (b.type == "pitm") {
            return box("pitm", be32(get16(f, b.payload() + 4)), 1);
        }
        if (b.type == "iinf") {
            std::string entries = be32(get16(f, b.payload() + 4));
            for (const FoundBox& e : boxes_in(f, b.payload() + 6, b.at + b.size)) {
                entries += box(
                    "infe",
                    be32(get16(f, e.payload() + 4)) + f.substr(e.payload() + 6, e.size - 14), 3);
            }
            return box("iinf", entries, 1);
        }
        if (b.type == "iref") {
            return references_widened(f, b);
        }
        if (b.type == "iloc") {
            return iloc_widened(f, b, shift);
        }
        if (b.type == "iprp") {
            std::string properties;
            for (const FoundBox& p : boxes_in(f, b.payload(), b.at + b.size)) {
                properties +=
                    p.type == "ipma" ? associations_widened(f, p) : f.substr(p.at, p.size);
            }
            return box("iprp", properties);
        }
        return f.substr(b.at, b.size);
    });
}

// The file (of 16-bit ids) with its primary picture
// under an 'iden' item, the new primary one, declared `width` x `height`.
inline std::string under_iden(const std::string& file, std::uint32_t width, std::uint32_t height) {
    constexpr std::uint32_t kIden = 1000;
    return meta_remade(file, [&](const FoundBox& b, std::uint64_t shift) {
        const std::string& f = file;
        const auto inner = [&](std::size_t skip) {
            return f.substr(b.payload() + skip, b.size - 8 - skip);
        };
        if (b.type == "pitm") {
            return box("pitm", be16(kIden), 0);
        }
        const FoundBox iref = box_named(meta_boxes(f), "iref");
        const std::uint32_t primary = get16(f, box_named(meta_boxes(f), "pitm").payload() + 4);
        const std::string parts = box("dimg", be16(kIden) + be16(1) + be16(primary));
        if (b.type == "iinf") {
            // With an 'iref' after it where the file has none.
            return box("iinf",
                       be16(get16(f, b.payload() + 4) + 1) + inner(6) +
                           box("infe", be16(kIden) + be16(0) + "iden", 2),
                       0) +
                   (iref.size == 0 ? box("iref", parts, 0) : "");
        }
        if (b.type == "iref") {
            return box("iref", inner(4) + parts, 0);
        }
        if (b.type == "iloc") {
            return iloc_widened(f, b, shift, kIden);
        }
        if (b.type == "iprp") {
            const FoundBox ipco = property_box(f, "ipco");
            const FoundBox ipma = property_box(f, "ipma");
            const auto listed = boxes_in(f, ipco.payload(), ipco.at + ipco.size).size() + 1;
            const bool long_index = (f[ipma.payload() + 3] & 1) != 0;
            const std::string index = long_index ? be16(static_cast<unsigned>(listed))
                                                 : std::string(1, static_cast<char>(listed));
            return box("iprp",
                       box("ipco", f.substr(ipco.payload(), ipco.size - 8) + ispe(width, height)) +
                           box("ipma",
                               be32(get32(f, ipma.payload() + 4) + 1) +
                                   f.substr(ipma.payload() + 8, ipma.size - 16) + be16(kIden) +
                                   '\x01' + index,
                               0, long_index ? 1 : 0));
        }
        return f.substr(b.at, b.size);
    });
}

} // namespace zorvanel::test
