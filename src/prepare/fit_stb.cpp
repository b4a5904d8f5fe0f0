// The whole decoded picture resized by stb_image_resize: how the preparer
// fitted a picture before the reduction grid, kept until it reads through
// the grid (fit_reduction), and removed with stb.
#include <cstdint>

#include "prepare/decode.hpp"
#include "prepare/fit.hpp"

#define STB_IMAGE_RESIZE_STATIC
#define STB_IMAGE_RESIZE_IMPLEMENTATION
#include <stb_image_resize.h>

namespace zorvanel {
namespace {

constexpr int kMostChannels = 4;
constexpr std::uint8_t kWhite = 255;
constexpr float kFull = 255.0f;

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
