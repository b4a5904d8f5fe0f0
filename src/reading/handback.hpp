// The reduction as bytes, handed from the process that decoded a picture
// to the one that prepares it. The same program on the same machine writes
// and reads them, so the values lie as they do in memory:
//
//   HandbackHeader            the fault, the picture's size and orientation,
//                             the grid's and the tint map's sizes, the
//                             colours and flat tones counted
//   rows x columns x 2 float  the grid's cells, top row first (none on a fault)
//   tint_rows x tint_columns x kTintValues float   the tint map
//
// Whoever reads them trusts none of it: the header must describe the very
// grid that begin_reduction chooses for its picture, and every value must be
// one a reduction can hold.
#pragma once

#include <cstddef>
#include <cstdint>

#include "picture/images.hpp"
#include "reading/picture_input.hpp"

namespace zorvanel {

inline constexpr std::uint32_t kHandbackTag = 0x5a524431; // "ZRD1"

struct HandbackHeader {
    std::uint32_t tag;
    std::int32_t fault;  // a PictureFault
    std::int32_t reason; // the system's error number behind kUnreadable
    std::int32_t width;
    std::int32_t height;
    std::int32_t grid_orientation;
    std::int32_t orientation;
    std::int32_t columns;
    std::int32_t rows;
    std::int32_t colours;
    std::int32_t tint_columns;
    std::int32_t tint_rows;
    std::int32_t tint_step_x;
    std::int32_t tint_step_y;
    std::int32_t tones; // the picture's flat tones, their light and alpha
    float tone_light[kMostTones];
    float tone_alpha[kMostTones];
};
static_assert(sizeof(HandbackHeader) == (15 + 2 * kMostTones) * 4, "the header has no padding");

// The most bytes a hand-back holds after its header: the largest grid
// (kMaxGridSide cells along one side, kGridFactor for each of the screen's
// columns along the other) and its tint map.
inline constexpr std::size_t kMaxGridCells =
    std::size_t{kMaxGridSide} * kGridFactor * kPictureWidth;
inline constexpr std::size_t kMaxHandbackValues =
    kMaxGridCells * 2 + kMaxGridCells / (kTintFactor * kTintFactor) * kTintValues;
inline constexpr std::size_t kMaxHandbackBytes = kMaxHandbackValues * sizeof(float);

// The header for `reduction` as a read left it: `fault` and, on kNone, the
// grid's sizes; `reason` beside kUnreadable.
HandbackHeader handback_header(const Reduction& reduction, PictureFault fault, int reason);

// The grid's cells and the tint map, in the order they follow the header.
struct HandbackPart {
    float* values;
    std::size_t count;
};
inline constexpr int kHandbackParts = 2;
void handback_parts(const Reduction& reduction, HandbackPart (&parts)[kHandbackParts]);

// The reader's side. From a header of kNone, begins `reduction` for the
// picture it describes and checks that the grid is the one described:
// kNone, with the grid's memory ready for handback_parts to fill; kNoMemory
// where it cannot be had; kDamaged for a header that describes no grid of
// its picture (nothing is held then). From a header of any other fault,
// that fault (and the reduction holds nothing).
PictureFault take_handback_header(const HandbackHeader& header, Reduction& reduction);

// Whether every value handed back is one a reduction holds: each cell's
// alpha from 0 to 1 and its light from 0 to its alpha, each tint finite and
// not negative.
bool handback_values_sound(const Reduction& reduction);

} // namespace zorvanel
