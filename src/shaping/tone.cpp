/*
 * Stretches a picture's light and picks, among several stretches, the one whose dithered result
 * comes nearest the picture as an eye would blur it. stretch_and_quantise drives the choice: each
 * trial is stretched, held to the picture's key, dithered, turned back into light, blurred and
 * scored against the blurred picture. The scores select one stretch, which is then made afresh and
 * dithered as the caller asked. Images are fixed-size arrays, changed in place or written to the
 * caller's; nothing is kept between calls.
 */
#include "shaping/tone.hpp"

#include <algorithm>
#include <cmath>

#include "picture/shades.hpp"

namespace zorvanel {
namespace {

// Takes its image by value, since nth_element reorders the pixels and the caller's must stay in
// place. Only the pixel at the rank is sure to be where a full sort would put it, which is all
// that is read. Over 96 x 64 pixels, share 0.002 gives 12.286 + 0.5, so rank 12, and 0.998 gives
// rank 6131: twelve pixels lie beyond at either end.
float light_at_share(LightImage sorted_copy, float share) {
    const auto rank = static_cast<std::size_t>(share * (kPixelCount - 1) + 0.5f);
    std::nth_element(sorted_copy.begin(), sorted_copy.begin() + rank, sorted_copy.end());
    return sorted_copy[rank];
}

// The share of the stretch that keeps a picture's key, found in
// kKeySteps halvings.
constexpr int kKeySteps = 24;

// The eye's Gaussian, sigma one pixel, at 0 to 3 pixels: exp(-d^2 / 2),
// written out so that every build weighs the pixels alike.
constexpr int kEyeViewReach = 3;
constexpr double kEyeViewWeights[kEyeViewReach + 1] = {1.0, 0.60653065971263342,
                                                       0.13533528323661270, 0.011108996538242306};

// One pass of the eye's Gaussian, along the rows (`across`) or down the
// columns, from `from` into `to`.
void eye_view_along(const LightImage& from, bool across, LightImage& to) {
    // The weights hold one side of the Gaussian, so all but the middle count twice: the total is
    // about 2.506. Dividing by it keeps a flat area at its own light.
    double total = kEyeViewWeights[0];
    for (int d = 1; d <= kEyeViewReach; ++d) {
        total += 2 * kEyeViewWeights[d];
    }
    for (int y = 0; y < kPictureHeight; ++y) {
        for (int x = 0; x < kPictureWidth; ++x) {
            double sum = 0;
            for (int d = -kEyeViewReach; d <= kEyeViewReach; ++d) {
                // At x = 0 the offsets -3 to 0 all read column 0, which then carries about 70% of
                // the sum.
                const int at = across
                                   ? y * kPictureWidth + std::clamp(x + d, 0, kPictureWidth - 1)
                                   : std::clamp(y + d, 0, kPictureHeight - 1) * kPictureWidth + x;
                sum += kEyeViewWeights[d < 0 ? -d : d] * from[at];
            }
            to[y * kPictureWidth + x] = static_cast<float>(sum / total);
        }
    }
}

// `picture` stretched as `stretch` says, into `light`.
void stretch_tried(const LightImage& picture, const StretchTried& stretch, LightImage& light) {
    // `light` must be a different image from `picture`, whose own values are read again below for
    // the part-way blend.
    light = picture;
    stretch_in_key(light, stretch.low, stretch.high);
    for (std::size_t i = 0; i < kPixelCount; ++i) {
        light[i] = picture[i] + stretch.way * (light[i] - picture[i]);
    }
}

} // namespace

// Two passes of 7 reads a pixel do the work of a 7 x 7 window. The first ends in `rows` before
// `seen` is written, which is what lets `seen` be `light`.
void eye_view(const LightImage& light, LightImage& seen) {
    LightImage rows;
    eye_view_along(light, true, rows);
    eye_view_along(rows, false, seen);
}

double seen_error(const LightImage& a, const LightImage& b) {
    double mean_a = 0;
    double mean_b = 0;
    for (std::size_t i = 0; i < kPixelCount; ++i) {
        mean_a += a[i];
        mean_b += b[i];
    }
    mean_a /= kPixelCount;
    mean_b /= kPixelCount;
    double ab = 0;
    double aa = 0;
    double bb = 0;
    for (std::size_t i = 0; i < kPixelCount; ++i) {
        ab += (a[i] - mean_a) * (b[i] - mean_b);
        aa += (a[i] - mean_a) * (a[i] - mean_a);
        bb += (b[i] - mean_b) * (b[i] - mean_b);
    }
    // A flat picture has no spread to correlate, and the division below would be by zero.
    if (aa == 0 || bb == 0) {
        return 1;
    }
    return 1 - ab / std::sqrt(aa * bb);
}

double seen_tone(const LightImage& a, const LightImage& b) {
    double sum = 0;
    for (std::size_t i = 0; i < kPixelCount; ++i) {
        sum += std::fabs(linear_to_srgb(std::clamp(a[i], kBlackLight, kWhiteLight)) -
                         linear_to_srgb(std::clamp(b[i], kBlackLight, kWhiteLight)));
    }
    return kSrgbWhite * sum / kPixelCount;
}

// The mean of the encoded values, not the encoding of the mean light: half the pixels at 0 and
// half at 255 give 127.5.
double mean_srgb(const LightImage& light) {
    double sum = 0;
    for (const float l : light) {
        sum += linear_to_srgb(std::clamp(l, kBlackLight, kWhiteLight));
    }
    return kSrgbWhite * sum / kPixelCount;
}

double key_leeway(double key) {
    return std::clamp(key * kKeyShare, kLeastKeyLeeway, kMostKeyLeeway);
}

void keep_key(LightImage& light, const LightImage& picture) {
    const double key = mean_srgb(picture);
    const double leeway = key_leeway(key);
    if (std::fabs(mean_srgb(light) - key) <= leeway) {
        return;
    }
    // Each trial overwrites `light`, so the full stretch is kept aside to blend from.
    const LightImage stretched = light;
    const auto take = [&](double share) {
        for (std::size_t i = 0; i < kPixelCount; ++i) {
            light[i] = static_cast<float>(picture[i] + share * (stretched[i] - picture[i]));
        }
    };
    // The most of the stretch whose mean keeps within the leeway: the mean
    // moves steadily from the picture's to the stretch's as the share grows.
    double low = 0;
    // Share 0 is the picture itself, within the leeway, and share 1 has just been found outside
    // it. The halvings keep `low` within and `high` outside. With a key of 30 the leeway is 15, so
    // means from 15 to 45 are accepted.
    double high = 1;
    for (int step = 0; step < kKeySteps; ++step) {
        const double share = (low + high) / 2;
        take(share);
        (std::fabs(mean_srgb(light) - key) <= leeway ? low : high) = share;
    }
    // The last share tried may have been refused, so the last accepted one is applied again.
    take(low);
}

void stretch_contrast(LightImage& light, float low, float high, float most_gain) {
    const float dark = light_at_share(light, low);
    const float bright = light_at_share(light, high);
    // Equal ends would make the gain below divide by zero.
    if (bright <= dark) {
        return;
    }
    const float gain = std::min((kWhiteLight - kBlackLight) / (bright - dark), most_gain);
    const float width = gain * (bright - dark);
    const float middle = (dark + bright) / 2;
    // If black were 0 and white 1, ends of 0.2 and 0.3 would ask for a gain of 10 and get 6: a
    // width of 0.6 about 0.25 would start at -0.05, so it is moved up to run from 0 to 0.6.
    const float to = std::clamp(middle - width / 2, kBlackLight, kWhiteLight - width);
    for (float& l : light) {
        l = std::clamp((l - dark) * gain + to, kBlackLight, kWhiteLight);
    }
}

void stretch_in_key(LightImage& light, float low, float high) {
    const LightImage picture = light;
    stretch_contrast(light, low, high);
    keep_key(light, picture);
}

void adjust_contrast(LightImage& light, Contrast contrast) {
    if (contrast == Contrast::kAuto) {
        stretch_in_key(light);
    }
}

void seen_srgb(LightImage& light) {
    for (float& l : light) {
        l = linear_to_srgb(std::clamp(l, kBlackLight, kWhiteLight));
    }
}

bool mostly_flat(const LightImage& picture) {
    int flat = 0;
    for (int y = 0; y + 1 < kPictureHeight; ++y) {
        for (int x = 0; x + 1 < kPictureWidth; ++x) {
            const float l = picture[y * kPictureWidth + x];
            // Both neighbours must be close for a pixel to count. The last row and column, lacking
            // one, never count, though the share below is still of all pixels.
            flat += std::fabs(picture[y * kPictureWidth + x + 1] - l) <= kFlatStep &&
                    std::fabs(picture[(y + 1) * kPictureWidth + x] - l) <= kFlatStep;
        }
    }
    return flat >= kFlatShare * kPixelCount;
}

void stretch_and_quantise(const LightImage& picture, const LightImage& by_area, Dither dither,
                          const ShadeLights& lights, LightImage& light, ShadeImage& shades) {
    constexpr int kAll = sizeof kStretchesTried / sizeof kStretchesTried[0];
    const bool drawing = mostly_flat(picture);
    const int tried_count = drawing ? kStretchesForDrawings : kAll;
    LightImage seen;
    eye_view(picture, seen);
    LightImage seen_by_area;
    eye_view(by_area, seen_by_area);
    seen_srgb(seen_by_area);
    double errors[kAll];
    double tones[kAll];
    double bends[kAll];
    LightImage tried;
    LightImage before;
    LightImage shown;
    for (int t = 0; t < tried_count; ++t) {
        stretch_tried(picture, kStretchesTried[t], tried);
        // Stretches that come to the same light (a picture whose ends lie
        // well inside the shares let go) are judged once.
        if (t > 0 && tried == before) {
            // `before` still equals this trial, so a run of equal stretches copies the same scores
            // along.
            errors[t] = errors[t - 1];
            tones[t] = tones[t - 1];
            bends[t] = bends[t - 1];
            continue;
        }
        before = tried;
        // `shades` serves as working room for the trials; the final quantise at the end fills it
        // with the result.
        quantise(tried, Dither::kFloydSteinberg, lights, shades);
        if (!drawing) {
            search_halftone(tried, lights, kJudgingPasses, Specks::kRefused, shades);
        }
        for (std::size_t i = 0; i < kPixelCount; ++i) {
            shown[i] = lights[shades[i]];
        }
        eye_view(shown, shown);
        errors[t] = seen_error(seen, shown);
        tones[t] = seen_tone(seen, shown);
        // Comes after the two scores above, which take `shown` as light; seen_tone does its own
        // encoding.
        seen_srgb(shown);
        bends[t] = seen_error(seen_by_area, shown);
    }
    // Of those whose tone is no further off than the first's: those within
    // the leeway of the least error in light; then, for a photograph, the
    // least error in sRGB values; then the nearest tone.
    double least_error = errors[0];
    // The first stretch passes its own tone test, so its error is a fair starting point.
    for (int t = 1; t < tried_count; ++t) {
        if (tones[t] <= tones[0]) {
            least_error = std::min(least_error, errors[t]);
        }
    }
    const auto better = [&](int t, int than) {
        if (!drawing && bends[t] != bends[than]) {
            return bends[t] < bends[than];
        }
        return tones[t] < tones[than];
    };
    int kept = -1;
    for (int t = 0; t < tried_count; ++t) {
        // A least error of 0.10 admits errors up to 0.11. On a full tie the earlier stretch stays,
        // as `better` is strict.
        if (tones[t] <= tones[0] && errors[t] <= least_error * (1 + kErrorLeeway) &&
            (kept < 0 || better(t, kept))) {
            kept = t;
        }
    }
    // `tried` holds the last stretch judged, not the kept one, so that is made again.
    stretch_tried(picture, kStretchesTried[kept], light);
    quantise(light, dither, lights, shades);
}

} // namespace zorvanel
