/*
 * Turns option names and values given as text into fields of PrepareOptions, and back into text.
 * Each of the three public functions finds the option by comparing its name in a chain of
 * branches, then hands that option's constant table to a small template: choose reads a word into
 * a value, name_of goes the other way and describe lists the words. So a new word for a table
 * option needs one table line, but a new option needs a branch in all three functions. Gamma has
 * no table, since it may be a number. Nothing is kept between calls.
 */
#include "shaping/options.hpp"

#include <cstdio>
#include <cstring>

#include "picture/shades.hpp"

namespace zorvanel {
namespace {

// One accepted word and the value it stands for, held as an int so that the same templates serve
// the different enums.
struct Choice {
    const char* name;
    int value;
};

constexpr Choice kDitherChoices[] = {{"search", static_cast<int>(Dither::kSearch)},
                                     {"floyd-steinberg", static_cast<int>(Dither::kFloydSteinberg)},
                                     {"atkinson", static_cast<int>(Dither::kAtkinson)},
                                     {"ordered", static_cast<int>(Dither::kOrdered)},
                                     {"none", static_cast<int>(Dither::kNone)}};
constexpr Choice kFitChoices[] = {{"auto", static_cast<int>(Fit::kAuto)},
                                  {"crop", static_cast<int>(Fit::kCrop)},
                                  {"pad", static_cast<int>(Fit::kPad)},
                                  {"pixels", static_cast<int>(Fit::kPixels)}};
constexpr Choice kContrastChoices[] = {{"auto", static_cast<int>(Contrast::kAuto)},
                                       {"none", static_cast<int>(Contrast::kNone)}};
// The background is a float in the options, so its levels pass through int here and back in
// set_prepare_option. That loses nothing for white, 1, and black, 0, but a level of 0.5 would
// become 0 and be taken for black.
constexpr Choice kBackgroundChoices[] = {{"auto", static_cast<int>(kAutoBackground)},
                                         {"white", static_cast<int>(kWhiteLight)},
                                         {"black", static_cast<int>(kBlackLight)}};
// Two names share kCentre and their order matters: describe and name_of use the first, while
// choose takes either.
constexpr Choice kGravityChoices[] = {
    {"centre", static_cast<int>(Gravity::kCentre)}, {"center", static_cast<int>(Gravity::kCentre)},
    {"top", static_cast<int>(Gravity::kTop)},       {"bottom", static_cast<int>(Gravity::kBottom)},
    {"left", static_cast<int>(Gravity::kLeft)},     {"right", static_cast<int>(Gravity::kRight)},
    {"auto", static_cast<int>(Gravity::kAuto)}};

// The match is exact, case included, and `chosen` keeps its old value when no name fits.
template <std::size_t N>
OptionSet choose(const char* value, const Choice (&choices)[N], int& chosen) {
    for (const Choice& c : choices) {
        if (std::strcmp(value, c.name) == 0) {
            chosen = c.value;
            return OptionSet::kSet;
        }
    }
    return OptionSet::kBadValue;
}

// Appends `words` to `text`, cut to fit in `size` bytes with its zero.
void append(char* text, std::size_t size, const char* words) {
    const std::size_t used = std::strlen(text);
    std::size_t i = 0;
    // The + 1 keeps a byte for the zero. With size 8 and "crop" in `text`, appending ", pad" stops
    // at i = 3, since 4 + 3 + 1 is not below 8, and leaves "crop, p".
    for (; words[i] != '\0' && used + i + 1 < size; ++i) {
        text[used + i] = words[i];
    }
    text[used + i] = '\0';
}

// True when no choice before the `i`th gives its value: that one's name is
// the value's first.
template <std::size_t N> bool first_of_its_value(const Choice (&choices)[N], std::size_t i) {
    for (std::size_t j = 0; j < i; ++j) {
        if (choices[j].value == choices[i].value) {
            return false;
        }
    }
    return true;
}

// "a, b or c": the choices' names, each value once, by its first name.
template <std::size_t N> void describe(const Choice (&choices)[N], char* text, std::size_t size) {
    // The distinct values are counted first, so that the second loop can tell which name is the
    // last: with three, `named` is 2 before the third, and 2 + 1 == 3 picks " or ".
    std::size_t values = 0;
    for (std::size_t i = 0; i < N; ++i) {
        values += first_of_its_value(choices, i) ? 1 : 0;
    }
    std::size_t named = 0;
    for (std::size_t i = 0; i < N; ++i) {
        if (first_of_its_value(choices, i)) {
            if (named > 0) {
                append(text, size, named + 1 == values ? " or " : ", ");
            }
            append(text, size, choices[i].name);
            ++named;
        }
    }
}

// The first name of `value` (so "centre" before "center").
template <std::size_t N> const char* name_of(int value, const Choice (&choices)[N]) {
    for (const Choice& c : choices) {
        if (c.value == value) {
            return c.name;
        }
    }
    // Reached when the options hold a value that no choice has, so prepare_option_value can return
    // null for a known option too.
    return nullptr;
}

} // namespace

bool describe_prepare_option(const char* name, char* text, std::size_t size) {
    // There is no room even for the closing zero, so `text` is left unwritten.
    if (size == 0) {
        return false;
    }
    // append finds its place with strlen, so `text` must be a valid empty string before the first
    // call.
    text[0] = '\0';
    if (std::strcmp(name, "dither") == 0) {
        describe(kDitherChoices, text, size);
    } else if (std::strcmp(name, "fit") == 0) {
        describe(kFitChoices, text, size);
    } else if (std::strcmp(name, "gravity") == 0) {
        describe(kGravityChoices, text, size);
    } else if (std::strcmp(name, "background") == 0) {
        describe(kBackgroundChoices, text, size);
    } else if (std::strcmp(name, "contrast") == 0) {
        describe(kContrastChoices, text, size);
    } else if (std::strcmp(name, "gamma") == 0) {
        append(text, size, kGammaValues);
    } else {
        return false;
    }
    return true;
}

OptionSet set_prepare_option(const char* name, const char* value, PrepareOptions& options) {
    int chosen = 0;
    // Stays kUnknown unless a branch matches the name. The table options are assigned only on
    // kSet, so a refused word leaves them as they were.
    OptionSet result = OptionSet::kUnknown;
    if (std::strcmp(name, "dither") == 0) {
        if ((result = choose(value, kDitherChoices, chosen)) == OptionSet::kSet) {
            options.dither = static_cast<Dither>(chosen);
        }
    } else if (std::strcmp(name, "fit") == 0) {
        if ((result = choose(value, kFitChoices, chosen)) == OptionSet::kSet) {
            options.fitting.fit = static_cast<Fit>(chosen);
        }
    } else if (std::strcmp(name, "gravity") == 0) {
        if ((result = choose(value, kGravityChoices, chosen)) == OptionSet::kSet) {
            options.fitting.gravity = static_cast<Gravity>(chosen);
        }
    } else if (std::strcmp(name, "background") == 0) {
        if ((result = choose(value, kBackgroundChoices, chosen)) == OptionSet::kSet) {
            options.fitting.background = static_cast<float>(chosen);
        }
    } else if (std::strcmp(name, "contrast") == 0) {
        if ((result = choose(value, kContrastChoices, chosen)) == OptionSet::kSet) {
            options.contrast = static_cast<Contrast>(chosen);
        }
    } else if (std::strcmp(name, "gamma") == 0) {
        result = read_gamma(value, options.gamma) ? OptionSet::kSet : OptionSet::kBadValue;
    }
    return result;
}

const char* prepare_option_value(const char* name, const PrepareOptions& options, char* number,
                                 std::size_t size) {
    if (std::strcmp(name, "dither") == 0) {
        return name_of(static_cast<int>(options.dither), kDitherChoices);
    }
    if (std::strcmp(name, "fit") == 0) {
        return name_of(static_cast<int>(options.fitting.fit), kFitChoices);
    }
    if (std::strcmp(name, "gravity") == 0) {
        return name_of(static_cast<int>(options.fitting.gravity), kGravityChoices);
    }
    if (std::strcmp(name, "background") == 0) {
        return name_of(static_cast<int>(options.fitting.background), kBackgroundChoices);
    }
    if (std::strcmp(name, "contrast") == 0) {
        return name_of(static_cast<int>(options.contrast), kContrastChoices);
    }
    if (std::strcmp(name, "gamma") == 0) {
        // Tested before printing, so that this spacing comes back as its name and not as a number.
        if (options.gamma == kSrgbSteps) {
            return kSrgbName;
        }
        // %g prints six significant digits, which hides the float's rounding: 2.2f gives "2.2".
        // The result lives in the caller's buffer, unlike the constant names returned above.
        std::snprintf(number, size, "%g", static_cast<double>(options.gamma));
        return number;
    }
    return nullptr;
}

} // namespace zorvanel
