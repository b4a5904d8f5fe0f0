// PNG and JPEG files for the tests, by stb_image_write, compiled here alone
// (its JPEG writer shifts negative numbers, which the sanitizer build is
// told to let pass in this file).
#include "picture_files.hpp"

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

namespace zorvanel::test {
namespace {

void append_to_string(void* context, void* data, int size) {
    static_cast<std::string*>(context)->append(static_cast<const char*>(data), size);
}

} // namespace

std::string png(const Picture& p) {
    std::string out;
    stbi_write_png_to_func(append_to_string, &out, p.width, p.height, p.channels, p.pixels.data(),
                           p.width * p.channels);
    return out;
}

std::string jpeg(const Picture& p, int quality) {
    std::string out;
    stbi_write_jpg_to_func(append_to_string, &out, p.width, p.height, p.channels, p.pixels.data(),
                           quality);
    return out;
}

} // namespace zorvanel::test
