/*
 * Packs a Reduction into a header and two arrays of floats, and checks them on arrival. The writer
 * takes the header from handback_header and the arrays from handback_parts. The reader passes the
 * header to take_handback_header, which begins the grid, then fills the arrays that handback_parts
 * points to and calls handback_values_sound. That order is needed, because the later steps take
 * their pointers and sizes from the reduction begun by the header step.
 */
#include "reading/handback.hpp"

#include <algorithm>
#include <cmath>

namespace zorvanel {
namespace {

// The largest fault a header may name.
constexpr int kLastFault = static_cast<int>(PictureFault::kLastFault);
// Light may come out a little over its alpha after the sums of the
// reduction, by rounding alone.
constexpr float kRoundingRoom = 1e-3f;

std::size_t cell_values(const Reduction& r) {
    return static_cast<std::size_t>(r.columns) * static_cast<std::size_t>(r.rows) * 2;
}

std::size_t tint_values(const Reduction& r) {
    return static_cast<std::size_t>(r.tint_columns) * static_cast<std::size_t>(r.tint_rows) *
           kTintValues;
}

} // namespace

HandbackHeader handback_header(const Reduction& r, PictureFault fault, int reason) {
    // A read without a fault but also without cells goes out as kDamaged, so a header of kNone has
    // a grid behind it.
    const bool held = fault == PictureFault::kNone && r.cells != nullptr;
    HandbackHeader h{};
    h.tag = kHandbackTag;
    h.fault = static_cast<std::int32_t>(
        held || fault != PictureFault::kNone ? fault : PictureFault::kDamaged);
    h.reason = reason;
    if (held) {
        h.width = r.width;
        h.height = r.height;
        h.grid_orientation = r.grid_orientation;
        h.orientation = r.orientation;
        h.columns = r.columns;
        h.rows = r.rows;
        h.colours = r.colours;
        h.tint_columns = r.tint_columns;
        h.tint_rows = r.tint_rows;
        h.tint_step_x = r.tint_step_x;
        h.tint_step_y = r.tint_step_y;
        h.tones = r.tones;
        std::copy(r.tone_light, r.tone_light + kMostTones, h.tone_light);
        std::copy(r.tone_alpha, r.tone_alpha + kMostTones, h.tone_alpha);
    }
    return h;
}

void handback_parts(const Reduction& r, HandbackPart (&parts)[kHandbackParts]) {
    // The pointers lead into the reduction's own memory, which is how the reader fills it; a
    // missing array counts 0 values.
    parts[0] = {r.cells, r.cells != nullptr ? cell_values(r) : 0};
    parts[1] = {r.tints, r.tints != nullptr ? tint_values(r) : 0};
}

PictureFault take_handback_header(const HandbackHeader& h, Reduction& r) {
    // The range is checked here because the number is cast to PictureFault further down.
    if (h.tag != kHandbackTag || h.fault < 0 || h.fault > kLastFault) {
        return PictureFault::kDamaged;
    }
    if (h.fault != static_cast<std::int32_t>(PictureFault::kNone)) {
        return static_cast<PictureFault>(h.fault);
    }
    const auto orientation_known = [](std::int32_t o) { return o >= kUpright && o <= 8; };
    if (!orientation_known(h.grid_orientation) || !orientation_known(h.orientation) ||
        h.colours < kNotCounted || h.colours > kMostCountedColours + 1 || h.tones < 0 ||
        h.tones > kMostTones + 1) {
        return PictureFault::kDamaged;
    }
    // tones may be kMostTones + 1, one more than the arrays hold, so the loop stops at kMostTones.
    for (int t = 0; t < std::min<int>(h.tones, kMostTones); ++t) {
        // Written so that a NaN fails every comparison.
        if (!(h.tone_light[t] >= 0 && h.tone_light[t] <= 1 && h.tone_alpha[t] >= 0 &&
              h.tone_alpha[t] <= 1)) {
            return PictureFault::kDamaged;
        }
    }
    // The size is bounded before begin_reduction gets memory for it.
    if (h.width < 1 || h.height < 1 || h.width > kMaxLongSide || h.height > kMaxLongSide) {
        return PictureFault::kDamaged;
    }
    if (!begin_reduction(r, h.width, h.height, h.grid_orientation)) {
        return PictureFault::kNoMemory;
    }
    // begin_reduction chose this grid from the width, height and grid orientation alone; the
    // header's own grid sizes are only compared with it, so they cannot change how much memory is
    // filled.
    if (r.columns != h.columns || r.rows != h.rows || r.tint_columns != h.tint_columns ||
        r.tint_rows != h.tint_rows || r.tint_step_x != h.tint_step_x ||
        r.tint_step_y != h.tint_step_y ||
        (h.colours != kNotCounted) != (r.colours != kNotCounted)) {
        end_reduction(r);
        return PictureFault::kDamaged;
    }
    r.orientation = h.orientation;
    r.colours = h.colours;
    r.tones = h.tones;
    std::copy(h.tone_light, h.tone_light + kMostTones, r.tone_light);
    std::copy(h.tone_alpha, h.tone_alpha + kMostTones, r.tone_alpha);
    return PictureFault::kNone;
}

bool handback_values_sound(const Reduction& r) {
    const std::size_t cells = cell_values(r);
    // Values lie in pairs, light then alpha. With alpha 0.5, a light of 0.5005 passes and one of
    // 0.502 does not.
    for (std::size_t i = 0; i < cells; i += 2) {
        const float light = r.cells[i];
        const float alpha = r.cells[i + 1];
        // Written so that a NaN fails every comparison.
        if (!(alpha >= 0 && alpha <= 1 + kRoundingRoom && light >= 0 &&
              light <= alpha + kRoundingRoom)) {
            return false;
        }
    }
    const std::size_t tints = tint_values(r);
    for (std::size_t i = 0; i < tints; ++i) {
        // Infinity passes the first test, so isfinite is needed as well.
        if (!(r.tints[i] >= 0 && std::isfinite(r.tints[i]))) {
            return false;
        }
    }
    return true;
}

} // namespace zorvanel
