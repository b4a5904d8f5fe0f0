// zorvanel-preview: shows what the calculator viewer will show. Reads a
// calculator file written by zorvanel, checks every field, and writes its
// picture as a 96 x 64 bitmap in the seven greys, level 0 white to level 6
// black. One line out, exit status 0 or -1, like the converter.
#include <cstdio>
#include <sys/stat.h>

#include "calcfile/program_reader.hpp"
#include "driver/files.hpp"
#include "driver/messages.hpp"
#include "picture/bitmap.hpp"
#include "picture/levels.hpp"

namespace {

using namespace zorvanel;

// Level 0 to 6 in seven even steps from white to black.
constexpr LevelPalette kViewerGreys = {255, 213, 170, 128, 85, 43, 0};

ProgramContents g_contents;
LevelImage g_image;
BitmapFile g_bitmap;
OutputFile g_output;

[[noreturn]] void fail(const char* message) {
    end_run_with_error(message, g_output);
}

const char* message_for(ProgramFault fault) {
    switch (fault) {
    case ProgramFault::kNone:
        break;
    case ProgramFault::kUnreadable:
        return kPreviewNotRead;
    case ProgramFault::kSignature:
        return kPreviewSignature;
    case ProgramFault::kDisplayName:
        return kPreviewDisplayName;
    case ProgramFault::kSize:
        return kPreviewSize;
    case ProgramFault::kLengths:
        return kPreviewLengths;
    case ProgramFault::kType:
        return kPreviewType;
    case ProgramFault::kVariableName:
        return kPreviewVariableName;
    case ProgramFault::kFormatTag:
        return kPreviewFormatTag;
    case ProgramFault::kChecksum:
        return kPreviewChecksum;
    }
    return nullptr;
}

// True when `path` names the very file open in `in`.
bool same_file(std::FILE* in, const char* path) {
    struct stat input {};
    struct stat output {};
    return fstat(fileno(in), &input) == 0 && stat(path, &output) == 0 &&
           input.st_dev == output.st_dev && input.st_ino == output.st_ino;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        fail(kPreviewUsage);
    }
    std::FILE* in = open_input(argv[1]);
    if (in == nullptr) {
        fail(kInputNotOpened);
    }
    if (same_file(in, argv[2])) {
        fail(kPreviewSameFile);
    }
    const ProgramFault fault = read_program_file(in, g_contents);
    std::fclose(in);
    if (fault != ProgramFault::kNone) {
        fail(message_for(fault));
    }
    if (!unpack_planes(g_contents.planes, kViewerGreys, g_image)) {
        fail(kPreviewPlanes);
    }
    build_bitmap(g_image, g_bitmap);
    if (!open_output(argv[2], g_output)) {
        fail(kOutputNotOpened);
    }
    if (std::fwrite(g_bitmap.data(), 1, g_bitmap.size(), g_output.stream) != g_bitmap.size() ||
        !commit_output(g_output, argv[2])) {
        fail(kOutputNotWritten);
    }
    std::printf("Variable %s, display name \"%s\": \"%s\" has been written\n",
                g_contents.variable.letters.data(), g_contents.display.chars.data(), argv[2]);
    std::fflush(stdout);
    return 0;
}
