#include "prepare/fit.hpp"

#include <cmath>
#include <cstdint>

#include "picture/shades.hpp"

#define STB_IMAGE_RESIZE_STATIC
#define STB_IMAGE_RESIZE_IMPLEMENTATION
#include <stb_image_resize.h>

namespace zorvanel {
namespace {

constexpr int kMostChannels = 4;
constexpr std::uint8_t kWhite = 255;
constexpr float kFull = 255.0f;
// Rec. 709 / sRGB luminance of linear red, green and blue.
constexpr float kRedWeight = 0.2126f;
constexpr float kGreenWeight = 0.7152f;
constexpr float kBlueWeight = 0.0722f;

// Linear light of each 8-bit sRGB value. Made for each picture, which costs
// 256 powers, so that no guarded static needs the C++ runtime.
using LinearTable = std::array<float, 256>;

void make_linear_table(LinearTable& table) {
    for (int i = 0; i < 256; ++i) {
        table[i] = srgb_to_linear(static_cast<float>(i) / kFull);
    }
}

// The resizer's filter along one side: its default, except where that side
// keeps its size, which its default would blur. A box one pixel wide copies.
stbir_filter filter_for(int source, float from, float to, int target) {
    const bool whole = from == 0 && to == 1;
    return whole && source == target ? STBIR_FILTER_BOX : STBIR_FILTER_DEFAULT;
}

} // namespace

Placement place_picture(int width, int height, Fit fit) {
    Placement p;
    const double w = width;
    const double h = height;
    // Wider than the screen's 3:2, or not.
    const bool wider = w * kPictureHeight > h * kPictureWidth;
    if (fit == Fit::kCrop) {
        if (wider) {
            const double kept = h * kPictureWidth / kPictureHeight / w;
            p.left = static_cast<float>((1 - kept) / 2);
            p.right = static_cast<float>(1 - (1 - kept) / 2);
        } else {
            const double kept = w * kPictureHeight / kPictureWidth / h;
            p.top = static_cast<float>((1 - kept) / 2);
            p.bottom = static_cast<float>(1 - (1 - kept) / 2);
        }
        return p;
    }
    if (wider) {
        p.height = static_cast<int>(std::lround(kPictureWidth * h / w));
        p.height = p.height < 1 ? 1 : p.height;
        p.y = (kPictureHeight - p.height) / 2;
    } else {
        p.width = static_cast<int>(std::lround(kPictureHeight * w / h));
        p.width = p.width < 1 ? 1 : p.width;
        p.x = (kPictureWidth - p.width) / 2;
    }
    return p;
}

bool fit_picture(const DecodedPicture& picture, Fit fit, GreyImage& grey) {
    const int channels = picture.channels;
    const bool has_alpha = channels == 2 || channels == 4;
    // Opaque white wherever the picture does not reach.
    std::array<std::uint8_t, kPixelCount * kMostChannels> screen;
    screen.fill(kWhite);
    const Placement p = place_picture(picture.width, picture.height, fit);
    const int stride = kPictureWidth * channels;
    if (!stbir_resize_region(
            picture.pixels, picture.width, picture.height, picture.width * channels,
            screen.data() + p.y * stride + p.x * channels, p.width, p.height, stride,
            STBIR_TYPE_UINT8, channels, has_alpha ? channels - 1 : STBIR_ALPHA_CHANNEL_NONE, 0,
            STBIR_EDGE_CLAMP, STBIR_EDGE_CLAMP, filter_for(picture.width, p.left, p.right, p.width),
            filter_for(picture.height, p.top, p.bottom, p.height), STBIR_COLORSPACE_SRGB, nullptr,
            p.left, p.top, p.right, p.bottom)) {
        return false;
    }
    LinearTable linear;
    make_linear_table(linear);
    for (std::size_t i = 0; i < kPixelCount; ++i) {
        const std::uint8_t* px = screen.data() + i * channels;
        float light = 0;
        if (channels >= 3) {
            light = kRedWeight * linear[px[0]] + kGreenWeight * linear[px[1]] +
                    kBlueWeight * linear[px[2]];
        } else {
            light = linear[px[0]];
        }
        if (has_alpha) {
            const float alpha = px[channels - 1] / kFull;
            light = light * alpha + (1 - alpha);
        }
        grey[i] = kFull * linear_to_srgb(light);
    }
    return true;
}

} // namespace zorvanel
