// Writes a picture in each format and kind that zorvanel-prepare reads into
// a directory, for comparing what two builds of it make of them.
//   write_pictures DIRECTORY
#include <cstdio>
#include <fstream>
#include <string>

#include "gif_tiff_files.hpp"
#include "picture_files.hpp"

// Encodes a fixed table of generated pictures in memory, then writes them one by one under the
// directory named by the sole argument. The exit status is 2 for a wrong argument count, 1 when a
// picture cannot be written and 0 otherwise.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("Usage: write_pictures DIRECTORY\n", stderr);
        return 2;
    }
    namespace test = zorvanel::test;
    const std::string dir = argv[1];
    const struct {
        const char* name;
        // A string carries its own length, so zero bytes inside a picture do not cut it short when
        // it is written.
        std::string bytes;
    } pictures[] = {
        {"photo.png", test::png(test::photo(640, 480))},
        {"tall-alpha.png", test::png(test::photo(120, 200, 4))},
        {"photo.jpg", test::jpeg(test::photo(1024, 768))},
        {"grey.jpg", test::jpeg(test::photo(300, 300, 1))},
        {"photo.gif", test::gif(test::photo(500, 300))},
        {"framed-alpha.gif", test::gif(test::photo(150, 220, 2), 30)},
        {"cut-off.gif", test::gif(test::photo(300, 200), test::GifScreen{60, 40, 280, 190})},
        {"no-screen.gif", test::gif(test::photo(200, 150), test::GifScreen{25, 10, 0, 0})},
        {"wide.bmp", test::bmp(test::photo(400, 100))},
        {"runs.bmp", test::run_length_bmp(test::photo(300, 200, 1), 8)},
        {"small.ppm", test::pnm(test::photo(31, 17))},
        {"deep.pgm", test::pnm(test::photo(150, 90, 1), 65535)},
    };
    for (const auto& p : pictures) {
        // Binary mode keeps Windows from turning each 0x0A byte into two. The stream does not
        // create a missing directory.
        std::ofstream out(dir + "/" + p.name, std::ios::binary);
        // A file that failed to open fails here too, and the pictures written before it stay.
        if (!(out << p.bytes)) {
            std::fprintf(stderr, "write_pictures: %s/%s could not be written\n", argv[1], p.name);
            return 1;
        }
    }
    return 0;
}
