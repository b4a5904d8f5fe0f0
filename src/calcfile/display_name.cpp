#include "calcfile/display_name.hpp"

#include <cstring>

namespace zorvanel {
namespace {

constexpr char kPrompt[] =
    "Name to display in Zorvanel Viewer (maximum 32 characters and 92 pixels): ";
constexpr char kInvalidCharacter[] = "Error: Invalid character: '";
constexpr char kTooLong[] = "Error: Name too long\n";
constexpr std::size_t kEscapedByteSize = 4;  // "\\xNN"
constexpr std::size_t kLongestCharacter = 4; // bytes of a UTF-8 character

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

namespace {

// The bytes of a UTF-8 character at `bytes`, of which `available` may be
// read: 2 to 4 for a valid one, 0 for anything else (a stray continuation
// byte, an overlong form, a surrogate, past U+10FFFF, or cut short).
std::size_t utf8_character_length(const unsigned char* bytes, std::size_t available) {
    const unsigned char lead = bytes[0];
    std::size_t length = 0;
    unsigned char second_low = 0x80; // the range the second byte must be in
    unsigned char second_high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        second_low = lead == 0xE0 ? 0xA0 : 0x80;
        second_high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        second_low = lead == 0xF0 ? 0x90 : 0x80;
        second_high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    if (available < length || bytes[1] < second_low || bytes[1] > second_high) {
        return 0;
    }
    for (std::size_t i = 2; i < length; ++i) {
        if (bytes[i] < 0x80 || bytes[i] > 0xBF) {
            return 0;
        }
    }
    return length;
}

// Writes the error line for the character that begins at `at`, of which
// `available` bytes may be read.
void report_invalid_character(const char* at, std::size_t available, const Dialogue& dialogue) {
    char line[sizeof kInvalidCharacter + kEscapedByteSize + 2];
    std::size_t size = sizeof kInvalidCharacter - 1;
    std::memcpy(line, kInvalidCharacter, size);
    const auto* bytes = reinterpret_cast<const unsigned char*>(at);
    const std::size_t length = utf8_character_length(bytes, available);
    if (bytes[0] < 0x80) {
        // A control character, written as it is: a zero byte, too.
        line[size++] = at[0];
    } else if (length > 0) {
        std::memcpy(line + size, at, length);
        size += length;
    } else {
        constexpr char kHexDigits[] = "0123456789ABCDEF";
        line[size++] = '\\';
        line[size++] = 'x';
        line[size++] = kHexDigits[bytes[0] >> 4];
        line[size++] = kHexDigits[bytes[0] & 0xF];
    }
    line[size++] = '\'';
    line[size++] = '\n';
    dialogue.write_error(dialogue.context, line, size);
}

// The check on the first `size` bytes of a line of which `available` bytes
// were kept, so that a refused character is named whole.
bool check_line(const char* bytes, std::size_t size, std::size_t available,
                const Dialogue& dialogue) {
    int width = 0;
    for (std::size_t i = 0; i < size; ++i) {
        if (!is_display_character(bytes[i])) {
            report_invalid_character(bytes + i, available - i, dialogue);
            return false;
        }
        width += glyph_width(bytes[i]);
    }
    if (width > kDisplayWidthMax || size > kDisplayNameMax) {
        dialogue.write_error(dialogue.context, kTooLong, sizeof kTooLong - 1);
        return false;
    }
    return true;
}

} // namespace

bool check_display_name(const char* bytes, std::size_t size, const Dialogue& dialogue) {
    return check_line(bytes, size, size, dialogue);
}

bool prompt_display_name(const Dialogue& dialogue, DisplayName& name) {
    // The name's 32 bytes, and the rest of a character begun within them.
    char line[kDisplayNameMax + kLongestCharacter - 1];
    std::size_t kept = 0;
    do {
        dialogue.write_output(dialogue.context, kPrompt, sizeof kPrompt - 1);
        // Keep the first bytes of the line; read and drop the rest, its
        // newline included, so the next prompt starts on a fresh line.
        kept = 0;
        int c = dialogue.read_byte(dialogue.context);
        for (; c != '\n' && c != kEndOfInput && c != kInputError;
             c = dialogue.read_byte(dialogue.context)) {
            if (kept < sizeof line) {
                line[kept++] = static_cast<char>(c);
            }
        }
        if (c == kInputError) {
            return false;
        }
    } while (!check_line(line, kept < kDisplayNameMax ? kept : kDisplayNameMax, kept, dialogue));
    name.length = kept < kDisplayNameMax ? kept : kDisplayNameMax;
    std::memcpy(name.chars.data(), line, name.length);
    name.chars[name.length] = '\0';
    return true;
}

} // namespace zorvanel
