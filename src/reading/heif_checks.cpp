// A HEIF file is a tree of boxes: four bytes of length (1: eight more
// follow; 0: to the end of the parent), four of type, then the payload. A
// "full" box's payload starts with a version byte and three of flags.
#include "reading/heif_checks.hpp"

#include "reading/picture_bound.hpp"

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
// crop, coding set-up, pixel layout, a few more): a file whose primary
// item claims more is damaged.
constexpr std::size_t kMaxItemProperties = 64;

// A span of bytes inside the file.
struct Span {
    const std::uint8_t* at;
    std::size_t size;
};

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

// The first box of `type` directly inside `within`: false if none, or the
// walk was damaged.
bool find_box(Span within, const char (&name)[5], Span& found, bool& damaged) {
    std::size_t offset = 0;
    char type[4];
    Span payload{};
    while (next_box(within, offset, type, payload, damaged)) {
        if (is_type(type, name)) {
            found = payload;
            return true;
        }
    }
    return false;
}

// The 1-based indices into 'ipco' of the properties of `item`, by 'ipma'.
// Calls `take` for each; false when the table does not fit its box.
template <typename Take> bool properties_of(Span ipma, std::uint32_t item, Take take) {
    if (ipma.size < kFullBoxHeader + 4) {
        return false;
    }
    const int version = ipma.at[0];
    const bool long_index = (ipma.at[3] & kLongIndexFlag) != 0;
    const std::uint32_t entries = get_be32(ipma.at + kFullBoxHeader);
    std::size_t at = kFullBoxHeader + 4;
    const std::size_t id_bytes = version < 1 ? 2 : 4;
    const std::size_t index_bytes = long_index ? 2 : 1;
    for (std::uint32_t e = 0; e < entries; ++e) {
        if (ipma.size - at < id_bytes + 1) {
            return false;
        }
        const std::uint32_t id = id_bytes == 2 ? get_be16(ipma.at + at) : get_be32(ipma.at + at);
        at += id_bytes;
        const std::size_t count = ipma.at[at++];
        if ((ipma.size - at) / index_bytes < count) {
            return false;
        }
        for (std::size_t i = 0; i < count; ++i, at += index_bytes) {
            const std::uint32_t index = long_index ? get_be16(ipma.at + at) & kEssentialIndexMask16
                                                   : ipma.at[at] & kEssentialIndexMask8;
            if (id == item) {
                take(index);
            }
        }
    }
    return true;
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
    bool damaged = false;
    const Span file{bytes, size};
    Span ftyp{};
    Span meta{};
    if (!find_box(file, "ftyp", ftyp, damaged) || !find_box(file, "meta", meta, damaged) ||
        meta.size < kFullBoxHeader) {
        return PictureFault::kDamaged;
    }
    const Span inside{meta.at + kFullBoxHeader, meta.size - kFullBoxHeader};
    Span pitm{};
    Span iprp{};
    Span ipco{};
    Span ipma{};
    if (!find_box(inside, "pitm", pitm, damaged) || !find_box(inside, "iprp", iprp, damaged) ||
        !find_box(iprp, "ipco", ipco, damaged) || !find_box(iprp, "ipma", ipma, damaged) ||
        pitm.size < kFullBoxHeader + 2) {
        return PictureFault::kDamaged;
    }
    const std::uint32_t item = pitm.at[0] == 0 || pitm.size < kFullBoxHeader + 4
                                   ? get_be16(pitm.at + kFullBoxHeader)
                                   : get_be32(pitm.at + kFullBoxHeader);
    // The primary item's properties, by their places in 'ipco'.
    std::uint32_t own[kMaxItemProperties];
    std::size_t owned = 0;
    bool crowded = false;
    const bool mapped = properties_of(ipma, item, [&](std::uint32_t i) {
        if (owned < kMaxItemProperties) {
            own[owned++] = i;
        } else {
            crowded = true;
        }
    });
    if (!mapped || crowded) {
        return PictureFault::kDamaged;
    }
    // Every declared size, of every item (a grid's tiles, an alpha plane, a
    // thumbnail), is held to the limits; the primary one's is kept.
    std::size_t offset = 0;
    char type[4];
    Span property{};
    std::uint32_t index = 0;
    PictureFault too_large = PictureFault::kNone; // the first property too large
    bool primary_found = false;
    HeifSize declared{};
    while (next_box(ipco, offset, type, property, damaged)) {
        ++index;
        if (!is_type(type, "ispe")) {
            continue;
        }
        if (property.size < kIspePayload) {
            return PictureFault::kDamaged;
        }
        const std::uint32_t width = get_be32(property.at + kFullBoxHeader);
        const std::uint32_t height = get_be32(property.at + kFullBoxHeader + 4);
        if (too_large == PictureFault::kNone) {
            too_large = check_picture_size(PictureFormat::kHeic, width, height);
        }
        for (std::size_t i = 0; i < owned && !primary_found; ++i) {
            if (own[i] == index) {
                primary_found = true;
                declared = {width, height};
            }
        }
    }
    if (damaged) {
        return PictureFault::kDamaged;
    }
    if (too_large != PictureFault::kNone) {
        return too_large;
    }
    if (!primary_found || declared.width == 0 || declared.height == 0) {
        return PictureFault::kDamaged;
    }
    // HEIC and AVIF are decoded alike, and share one multiple of the bound.
    PictureCost cost;
    cost.work = std::uint64_t{declared.width} * declared.height;
    cost.memory = cost.work * kHeifBytesPerPixel + size;
    if (const PictureFault fault = check_picture_cost(cost); fault != PictureFault::kNone) {
        return fault;
    }
    if (primary != nullptr) {
        *primary = declared;
    }
    return PictureFault::kNone;
}

} // namespace zorvanel
