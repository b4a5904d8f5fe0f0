#include "prepare/options.hpp"

#include <cstring>

#include "picture/shades.hpp"

namespace zorvanel {
namespace {

struct Choice {
    const char* name;
    int value;
};

constexpr Choice kDitherChoices[] = {{"search", static_cast<int>(Dither::kSearch)},
                                     {"floyd-steinberg", static_cast<int>(Dither::kFloydSteinberg)},
                                     {"atkinson", static_cast<int>(Dither::kAtkinson)},
                                     {"ordered", static_cast<int>(Dither::kOrdered)},
                                     {"none", static_cast<int>(Dither::kNone)}};
constexpr Choice kFitChoices[] = {{"crop", static_cast<int>(Fit::kCrop)},
                                  {"pad", static_cast<int>(Fit::kPad)},
                                  {"pixels", static_cast<int>(Fit::kPixels)},
                                  {"auto", static_cast<int>(Fit::kAuto)}};
constexpr Choice kContrastChoices[] = {{"auto", static_cast<int>(Contrast::kAuto)},
                                       {"none", static_cast<int>(Contrast::kNone)}};
constexpr Choice kBackgroundChoices[] = {{"auto", static_cast<int>(kAutoBackground)},
                                         {"white", static_cast<int>(kWhiteLight)},
                                         {"black", static_cast<int>(kBlackLight)}};
constexpr Choice kGravityChoices[] = {
    {"centre", static_cast<int>(Gravity::kCentre)}, {"center", static_cast<int>(Gravity::kCentre)},
    {"top", static_cast<int>(Gravity::kTop)},       {"bottom", static_cast<int>(Gravity::kBottom)},
    {"left", static_cast<int>(Gravity::kLeft)},     {"right", static_cast<int>(Gravity::kRight)},
    {"auto", static_cast<int>(Gravity::kAuto)}};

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

} // namespace

OptionSet set_prepare_option(const char* name, const char* value, PrepareOptions& options) {
    int chosen = 0;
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

} // namespace zorvanel
