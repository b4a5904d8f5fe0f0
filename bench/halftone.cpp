// The halftone search on its own, for the quality and speed benches:
//
//   halftone long REFERENCE.pgm GAMMA out.bmp
//       The near-optimal reference: the search with specks allowed, run
//       until nothing changes (at most 500 passes) from each of several
//       starts (each dithering), on the reference's own light stretched
//       linearly from its darkest to its lightest pixel onto black to
//       white (which the measure's correlation does not see, and which
//       gives a flat picture all seven shades to show it with); writes the
//       start whose result has the least error as the eye sees it.
//   halftone time PICTURE
//       The default's search against the Floyd-Steinberg it starts from, on
//       the picture fitted and stretched as the preparer does: prints the
//       milliseconds per screen of each and their ratio.
//
// REFERENCE is a 96 x 64 binary PGM of sRGB values (any depth); GAMMA is
// the --gamma= value (srgb or a number). Exit status 1 when a file cannot
// be read or written.
#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "picture/bitmap.hpp"
#include "picture/shades.hpp"
#include "platform/pictures.hpp"
#include "shaping/pipeline.hpp"

using namespace zorvanel;

namespace {

// The next number of a PGM header, past white space and comments.
int header_number(std::FILE* in) {
    int c = std::fgetc(in);
    while (c == '#' || std::isspace(c)) {
        if (c == '#') {
            while (c != '\n' && c != EOF) {
                c = std::fgetc(in);
            }
        }
        c = std::fgetc(in);
    }
    int n = -1;
    while (c >= '0' && c <= '9' && n < 65536) {
        n = (n < 0 ? 0 : n * 10) + (c - '0');
        c = std::fgetc(in);
    }
    return n;
}

bool read_pgm(const char* path, LightImage& light) {
    std::FILE* in = std::fopen(path, "rb");
    if (in == nullptr) {
        return false;
    }
    const bool magic = std::fgetc(in) == 'P' && std::fgetc(in) == '5';
    const int width = header_number(in);
    const int height = header_number(in);
    const int most = header_number(in);
    const bool header =
        magic && width == kPictureWidth && height == kPictureHeight && most > 0 && most < 65536;
    bool read = header;
    for (std::size_t i = 0; read && i < kPixelCount; ++i) {
        int v = std::fgetc(in);
        if (most > 255) {
            v = v * 256 + std::fgetc(in);
        }
        read = v >= 0;
        light[i] = srgb_to_linear(static_cast<float>(v) / static_cast<float>(most));
    }
    std::fclose(in);
    return read;
}

// The squared error of the shades against the light, both blurred by the
// measure's Gaussian (edges clamped), in doubles.
double seen_error(const LightImage& light, const ShadeImage& shades, const ShadeLights& lights) {
    constexpr int kReach = 3;
    double kernel[2 * kReach + 1];
    double total = 0;
    for (int d = -kReach; d <= kReach; ++d) {
        total += kernel[d + kReach] = std::exp(-d * d / 2.0);
    }
    std::vector<double> error(kPixelCount);
    for (std::size_t i = 0; i < kPixelCount; ++i) {
        error[i] = lights[shades[i]] - light[i];
    }
    const auto blur = [&](const std::vector<double>& from, bool rows) {
        std::vector<double> to(kPixelCount);
        for (int y = 0; y < kPictureHeight; ++y) {
            for (int x = 0; x < kPictureWidth; ++x) {
                double sum = 0;
                for (int d = -kReach; d <= kReach; ++d) {
                    const int nx = rows ? std::clamp(x + d, 0, kPictureWidth - 1) : x;
                    const int ny = rows ? y : std::clamp(y + d, 0, kPictureHeight - 1);
                    sum += kernel[d + kReach] / total * from[ny * kPictureWidth + nx];
                }
                to[y * kPictureWidth + x] = sum;
            }
        }
        return to;
    };
    double sum = 0;
    for (const double e : blur(blur(error, true), false)) {
        sum += e * e;
    }
    return sum;
}

bool write_bitmap(const char* path, const ShadeImage& shades, float gamma) {
    LevelPalette greys;
    level_greys(gamma, greys);
    LevelImage keys;
    shades_to_keys(shades, greys, keys);
    BitmapFile bitmap;
    build_bitmap(keys, bitmap);
    std::FILE* out = std::fopen(path, "wb");
    return out != nullptr && std::fwrite(bitmap.data(), 1, bitmap.size(), out) == bitmap.size() &&
           std::fclose(out) == 0;
}

int long_search(const char* reference, const char* gamma_text, const char* out) {
    LightImage light;
    float gamma = kSrgbSteps;
    if (!read_pgm(reference, light) || !read_gamma(gamma_text, gamma)) {
        return 1;
    }
    const auto [dark, bright] = std::minmax_element(light.begin(), light.end());
    const float low = *dark;
    const float span = *bright - *dark;
    for (float& l : light) {
        l = span > 0 ? (l - low) / span : l;
    }
    ShadeLights lights;
    shade_lights(gamma, lights);
    ShadeImage best{};
    double least = -1;
    for (const Dither start : {Dither::kSearch, Dither::kFloydSteinberg, Dither::kAtkinson,
                               Dither::kOrdered, Dither::kNone}) {
        ShadeImage shades;
        quantise(light, start, lights, shades);
        constexpr int kLongPasses = 500;
        search_halftone(light, lights, kLongPasses, Specks::kAllowed, shades);
        const double error = seen_error(light, shades, lights);
        if (least < 0 || error < least) {
            least = error;
            best = shades;
        }
    }
    give_missing_shades(light, lights, best);
    return write_bitmap(out, best, gamma) ? 0 : 1;
}

int time_search(const char* path) {
    std::FILE* in = std::fopen(path, "rb");
    if (in == nullptr) {
        return 1;
    }
    static Reduction reduction;
    const PictureFault fault = read_picture(in, reduction);
    std::fclose(in);
    GreyImage grey;
    if (fault != PictureFault::kNone || !fit_reduction(reduction, Fit::kCrop, grey)) {
        return 1;
    }
    end_reduction(reduction);
    LightImage light;
    grey_to_light(grey, light);
    adjust_contrast(light, Contrast::kAuto);
    ShadeLights lights;
    shade_lights(kSrgbSteps, lights);
    // In pairs, in one run: each round times both.
    constexpr int kRounds = 200;
    double seconds[2] = {0, 0};
    int passes = 0;
    for (int round = 0; round < kRounds; ++round) {
        for (int method = 0; method < 2; ++method) {
            ShadeImage shades;
            const auto start = std::chrono::steady_clock::now();
            quantise(light, Dither::kFloydSteinberg, lights, shades);
            if (method == 1) {
                passes = search_halftone(light, lights, kSearchPasses, Specks::kRefused, shades);
            }
            seconds[method] +=
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        }
    }
    const double fs = 1000 * seconds[0] / kRounds;
    const double search = 1000 * seconds[1] / kRounds;
    std::printf("search %.2f ms (%d passes), floyd-steinberg %.3f ms, ratio %.1f\n", search, passes,
                fs, search / fs);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 5 && std::strcmp(argv[1], "long") == 0) {
        return long_search(argv[2], argv[3], argv[4]);
    }
    if (argc == 3 && std::strcmp(argv[1], "time") == 0) {
        return time_search(argv[2]);
    }
    std::fputs("usage: halftone long REFERENCE.pgm GAMMA out.bmp | halftone time PICTURE\n",
               stderr);
    return 2;
}
