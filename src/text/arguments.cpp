#include "text/arguments.hpp"

#include "bytes/ascii.hpp"
#include "platform/files.hpp"

#include <cstring>

namespace zorvanel {
namespace {

constexpr char kBitmapExtension[] = ".bmp";

// True when `path` ends in `extension`, in any case.
template <std::size_t N> bool ends_in(const char* path, const char (&extension)[N]) {
    constexpr std::size_t kLength = N - 1;
    const std::size_t length = std::strlen(path);
    if (length < kLength) {
        return false;
    }
    for (std::size_t i = 0; i < kLength; ++i) {
        if (to_capital(path[length - kLength + i]) != to_capital(extension[i])) {
            return false;
        }
    }
    return true;
}

} // namespace

bool is_option(const char* argument) {
    return argument[0] == '-' && argument[1] == '-';
}

bool is_bitmap_argument(const char* argument) {
    constexpr std::size_t kLength = sizeof kBitmapExtension - 1;
    for (const char* at = argument; *at != '\0'; ++at) {
        std::size_t matched = 0; // stops at the argument's end, which ".bmp" does not match
        while (matched < kLength && at[matched] == kBitmapExtension[matched]) {
            ++matched;
        }
        if (matched == kLength) {
            return at[kLength] == '\0';
        }
    }
    return false;
}

bool derive_names(const char* source, OutputFileName& file_name, VariableName& variable) {
    // A name from a path would be a folder's name: every picture of the
    // folder would make the same file.
    for (const char* at = source; *at != '\0'; ++at) {
        if (is_directory_separator(*at)) {
            return false;
        }
    }
    std::size_t length = 0;
    while (length < kVariableNameMax && source[length] != '\0') {
        ++length;
    }
    for (std::size_t i = 0; i < length; ++i) {
        if (source[i] == '.') {
            length = i;
            break;
        }
    }
    // An empty name (a leading dot) would make a nameless variable in a
    // hidden file.
    if (length == 0) {
        return false;
    }
    for (std::size_t i = 0; i < length; ++i) {
        if (!is_ascii_letter(source[i])) {
            return false;
        }
    }
    for (std::size_t i = 0; i < length; ++i) {
        file_name[i] = source[i];
        variable.letters[i] = to_capital(source[i]);
    }
    std::memcpy(file_name.data() + length, kProgramExtension, sizeof kProgramExtension);
    variable.letters[length] = '\0';
    variable.length = length;
    return true;
}

int option_name_length(const char* argument) {
    const char* const equals = std::strchr(argument, '=');
    return static_cast<int>(equals == nullptr ? std::strlen(argument) : equals - argument);
}

bool has_program_extension(const char* path) {
    return ends_in(path, kProgramExtension);
}

bool has_bitmap_extension(const char* path) {
    return ends_in(path, kBitmapExtension);
}

bool derive_names_from_last_part(const char* path, std::size_t& directory_length,
                                 OutputFileName& file_name, VariableName& variable) {
    directory_length = 0;
    for (std::size_t i = 0; path[i] != '\0'; ++i) {
        if (is_directory_separator(path[i])) {
            directory_length = i + 1;
        }
    }
    return derive_names(path + directory_length, file_name, variable);
}

} // namespace zorvanel
