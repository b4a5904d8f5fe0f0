// The formats that the manual page and the Windows README name are the
// table's, and the lines made from it.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "reading/formats.hpp"

namespace zorvanel {
namespace {

// The file's text with its runs of white space, line ends and roff's
// escaped hyphens folded to single spaces and hyphens.
std::string folded_text(const std::string& path) {
    std::ifstream in(path);
    std::ostringstream read;
    read << in.rdbuf();
    std::string text;
    for (const char c : read.str()) {
        if (c == ' ' || c == '\n' || c == '\t') {
            if (!text.empty() && text.back() != ' ') {
                text += ' ';
            }
        } else if (c == '\\') {
            continue;
        } else {
            text += c;
        }
    }
    return text;
}

std::string listed(FormatSystem system, Reads reads, const char* last) {
    char text[kFormatTextMax];
    list_formats(system, reads, last, text);
    return text;
}

TEST(Formats, TheManualPageAndTheWindowsReadmeNameTheTablesFormats) {
    const std::string manual = folded_text(ZORVANEL_SOURCE_DIR "/man/zorvanel-prepare.1");
    const std::string linux_reads = "reads a " + listed(kLinux, Reads::kYes, " or ") + " picture";
    EXPECT_NE(manual.find(linux_reads), std::string::npos) << linux_reads;
    const std::string windows_reads = "reads " + listed(kWindows, Reads::kYes, ", ") + ", and " +
                                      listed(kWindows, Reads::kWithCodec, " or ") +
                                      " where the system has their codecs";
    EXPECT_NE(manual.find(windows_reads), std::string::npos) << windows_reads;

    const std::string readme = folded_text(ZORVANEL_SOURCE_DIR "/docs/windows-readme.txt");
    const std::string readme_reads = "(" + listed(kWindows, Reads::kYes, " or ") + "; " +
                                     listed(kWindows, Reads::kWithCodec, " and ") +
                                     " where Windows has their codecs)";
    EXPECT_NE(readme.find(readme_reads), std::string::npos) << readme_reads;
}

TEST(Formats, ListsAndNotReadLines) {
    EXPECT_EQ(listed(kPage, Reads::kYes, " and "), "JPEG, PNG, GIF, WebP, AVIF, SVG, BMP and PNM");
    EXPECT_EQ(listed(kLinux, Reads::kWithCodec, " or "), "");
    const struct {
        const char* format;
        FormatSystem system;
        const char* line;
    } cases[] = {
        {"HEIC", kWindows, "Error: HEIC pictures are not read on this system"},
        // Linux reads them where it can load their library, and names its
        // package.
        {"AVIF", kLinux, "Error: AVIF pictures are not read on this system (install libheif1)"},
        {"SVG", kLinux, "Error: SVG pictures are not read on this system (install librsvg2-2)"},
        {"SVG", kWindows,
         "Error: SVG pictures are not read on this system; on Linux and in the browser page they "
         "are"},
        {"TIFF", kPage,
         "Error: TIFF pictures are not read on this system; on Linux and on Windows they are"},
    };
    for (const auto& c : cases) {
        char line[kFormatTextMax];
        not_read_line(c.format, c.system, line);
        EXPECT_STREQ(line, c.line) << c.format;
    }
}

} // namespace
} // namespace zorvanel
