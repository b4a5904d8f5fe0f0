#include "calcfile/display_name.hpp"

namespace zorvanel {
namespace {

constexpr char kPrompt[] =
    "Name to display in Zorvanel Viewer (maximum 32 characters and 92 pixels): ";
constexpr char kInvalidCharacter[] = "Error: Invalid character: '";
constexpr char kTooLong[] = "Error: Name too long\n";

} // namespace

int glyph_width(char c) {
    // clang-format off
    switch (c) {
    case ' ':
        return 1;
    case '!': case '\'': case '.': case ':': case 'i': case '|':
        return 2;
    case '(': case ')': case ',': case ';': case ']': case '`': case 'f': case 'l': case 's':
    case 't':
        return 3;
    case '&': case 'z': case '~':
        return 5;
    case '#': case '$': case '*': case '@': case 'm': case 'w':
        return 6;
    default:
        return is_display_character(c) ? 4 : 0;
    }
    // clang-format on
}

bool check_display_name(const DisplayName& name, std::FILE* err) {
    int width = 0;
    for (std::size_t i = 0; i < name.length; ++i) {
        const char c = name.chars[i];
        if (!is_display_character(c)) {
            // Written as bytes: a zero byte, too, appears as it was typed.
            const char typed[] = {c, '\'', '\n'};
            std::fputs(kInvalidCharacter, err);
            std::fwrite(typed, 1, sizeof typed, err);
            std::fflush(err);
            return false;
        }
        width += glyph_width(c);
    }
    if (width > kDisplayWidthMax) {
        std::fputs(kTooLong, err);
        std::fflush(err);
        return false;
    }
    return true;
}

bool prompt_display_name(std::FILE* in, std::FILE* out, std::FILE* err, DisplayName& name) {
    do {
        std::fputs(kPrompt, out);
        std::fflush(out);
        // Keep the first 32 characters of the line; read and drop the rest,
        // its newline included, so the next prompt starts on a fresh line.
        name.length = 0;
        for (int c = std::getc(in); c != '\n' && c != EOF; c = std::getc(in)) {
            if (name.length < kDisplayNameMax) {
                name.chars[name.length++] = static_cast<char>(c);
            }
        }
        name.chars[name.length] = '\0';
        if (std::ferror(in)) {
            return false;
        }
    } while (!check_display_name(name, err));
    return true;
}

} // namespace zorvanel
