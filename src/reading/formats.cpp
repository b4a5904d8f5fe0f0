/*
 * Turns the kFormats table into text: the list of formats a system reads in a given way, and the
 * error line for one it does not. Results go into the caller's fixed buffer, cut short but still
 * terminated when too long. Pieces are joined by append, which needs a string already in the
 * buffer.
 */
#include "reading/formats.hpp"

#include <cstdio>
#include <cstring>

namespace zorvanel {
namespace {

void append(char (&text)[kFormatTextMax], const char* part) {
    const std::size_t used = std::strlen(text);
    // strncat writes its terminator beyond the bound it is given, hence the 1 taken off.
    std::strncat(text, part, kFormatTextMax - 1 - used);
}

const FormatRow* find_format(const char* format) {
    for (const FormatRow& row : kFormats) {
        if (std::strcmp(row.name, format) == 0) {
            return &row;
        }
    }
    return nullptr;
}

} // namespace

void list_formats(FormatSystem system, Reads reads, const char* last,
                  char (&text)[kFormatTextMax]) {
    text[0] = '\0';
    std::size_t count = 0;
    for (const FormatRow& row : kFormats) {
        count += row.reads[system] == reads ? 1 : 0;
    }
    // The total is counted first so that the final separator can be told: with three formats,
    // listed 1 gives ", " and listed 2 gives `last`, as in "WebP, HEIC or AVIF".
    std::size_t listed = 0;
    for (const FormatRow& row : kFormats) {
        if (row.reads[system] != reads) {
            continue;
        }
        if (listed > 0) {
            append(text, listed + 1 == count ? last : ", ");
        }
        append(text, row.name);
        ++listed;
    }
}

void not_read_line(const char* format, FormatSystem system, char (&text)[kFormatTextMax]) {
    static constexpr const char* kWhere[kSystemCount] = {"on Linux", "on Windows",
                                                         "in the browser page"};
    // A name not in the table gives nullptr, and so the plain line.
    const FormatRow* row = find_format(format);
    char where[kFormatTextMax] = "";
    if (row != nullptr && row->reads[system] == Reads::kNo) {
        for (int other = 0; other < kSystemCount; ++other) {
            // kWithCodec is left out: HEIC on the page names only "on Linux".
            if (row->reads[other] == Reads::kYes) {
                append(where, where[0] == '\0' ? "" : " and ");
                append(where, kWhere[other]);
            }
        }
    }
    // Read here where the system has what it needs, or nowhere else.
    if (row != nullptr && system == kLinux && row->loaded_from != nullptr) {
        std::snprintf(text, kFormatTextMax, kNotReadInstallLine, format, row->loaded_from);
    } else if (where[0] == '\0') {
        std::snprintf(text, kFormatTextMax, kNotReadLine, format);
    } else {
        std::snprintf(text, kFormatTextMax, kNotReadHereLine, format, where);
    }
}

} // namespace zorvanel
