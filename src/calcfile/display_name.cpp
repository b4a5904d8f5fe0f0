#include "calcfile/display_name.hpp"

#include <cstring>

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

bool check_display_name(const DisplayName& name, const Dialogue& dialogue) {
    int width = 0;
    for (std::size_t i = 0; i < name.length; ++i) {
        const char c = name.chars[i];
        if (!is_display_character(c)) {
            // Written as bytes: a zero byte, too, appears as it was typed.
            char line[sizeof kInvalidCharacter + 2];
            std::memcpy(line, kInvalidCharacter, sizeof kInvalidCharacter - 1);
            line[sizeof kInvalidCharacter - 1] = c;
            line[sizeof kInvalidCharacter] = '\'';
            line[sizeof kInvalidCharacter + 1] = '\n';
            dialogue.write_error(dialogue.context, line, sizeof line);
            return false;
        }
        width += glyph_width(c);
    }
    if (width > kDisplayWidthMax) {
        dialogue.write_error(dialogue.context, kTooLong, sizeof kTooLong - 1);
        return false;
    }
    return true;
}

bool prompt_display_name(const Dialogue& dialogue, DisplayName& name) {
    do {
        dialogue.write_output(dialogue.context, kPrompt, sizeof kPrompt - 1);
        // Keep the first 32 characters of the line; read and drop the rest,
        // its newline included, so the next prompt starts on a fresh line.
        name.length = 0;
        int c = dialogue.read_byte(dialogue.context);
        for (; c != '\n' && c != kEndOfInput && c != kInputError;
             c = dialogue.read_byte(dialogue.context)) {
            if (name.length < kDisplayNameMax) {
                name.chars[name.length++] = static_cast<char>(c);
            }
        }
        name.chars[name.length] = '\0';
        if (c == kInputError) {
            return false;
        }
    } while (!check_display_name(name, dialogue));
    return true;
}

} // namespace zorvanel
