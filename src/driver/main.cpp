// zorvanel: converts a 96 x 64 bitmap in seven shades into a calculator
// program file for the grey-scale picture viewer.
//
// One run, top to bottom: check the command line, open the bitmap, make the
// names, open the output file, read and rank the picture, pack its planes,
// ask for the display name, write the file. The first step that fails ends
// the run with one line on standard error and exit status -1.
#include <cstdio>

#include "calcfile/display_name.hpp"
#include "calcfile/program_file.hpp"
#include "driver/files.hpp"
#include "driver/messages.hpp"
#include "driver/names.hpp"
#include "picture/bitmap.hpp"
#include "picture/levels.hpp"

namespace {

using namespace zorvanel;

// Working storage of the run.
LevelImage g_image;
LevelPalette g_palette;
PlaneImage g_planes;
OutputFileName g_file_name;
VariableName g_variable;
DisplayName g_display;
OutputFile g_output;

[[noreturn]] void fail(const char* message) {
    end_run_with_error(message, g_output);
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2 || !is_bitmap_argument(argv[1])) {
        fail(kUsage);
    }
    std::FILE* in = open_input(argv[1]);
    if (in == nullptr) {
        fail(kInputNotOpened);
    }
    const bool names_from_input = argc < 3;
    if (!derive_names(names_from_input ? argv[1] : argv[2], g_file_name, g_variable)) {
        fail(names_from_input ? kNoNameFromInput : kInvalidOutputName);
    }
    if (!open_output(g_file_name.data(), g_output)) {
        fail(kOutputNotOpened);
    }
    const bool read = read_bitmap(in, g_image);
    std::fclose(in);
    if (!read) {
        fail(kIncompatibleBitmap);
    }
    if (!rank_levels(g_image, g_palette)) {
        fail(kNotSevenColors);
    }
    pack_planes(g_image, g_palette, g_planes);
    prompt_display_name(stdin, stdout, stderr, g_display);
    if (!write_program_file(g_output.stream, g_variable, g_display, g_planes) ||
        !commit_output(g_output, g_file_name.data())) {
        fail(kOutputNotWritten);
    }
    std::fputs(kCreatedOpen, stdout);
    std::fputs(g_file_name.data(), stdout);
    std::fputs(kCreatedClose, stdout);
    std::fputs("\n", stdout);
    std::fflush(stdout);
    return 0;
}
