// zorvanel-prepare's options that shape the picture, by the long option's
// name and a value, as its command line and the browser page give them:
// dither, fit, gravity, background, contrast and gamma.
#pragma once

#include <cstddef>

#include "shaping/pipeline.hpp"

namespace zorvanel {

enum class OptionSet {
    kSet,
    kUnknown,  // not the name of one of these options
    kBadValue, // one of them, with a value it does not take
};

// Sets the option `name` (without its "--") to `value` in `options`.
OptionSet set_prepare_option(const char* name, const char* value, PrepareOptions& options);

// What the option `name` takes, for the line that refuses another value:
// "crop, pad or pixels" (a second name of a value left out). Written into
// `text` of `size` bytes, cut to fit; false, and `text` empty, for a name
// that is none of these options.
bool describe_prepare_option(const char* name, char* text, std::size_t size);

// The value that `options` holds for the option `name`, as
// set_prepare_option takes it (a number for the gamma is written into
// `number`, of `size` bytes); null for a name that is not one of these
// options. Of PrepareOptions{}, the programs' defaults.
const char* prepare_option_value(const char* name, const PrepareOptions& options, char* number,
                                 std::size_t size);

} // namespace zorvanel
