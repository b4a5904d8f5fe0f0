// zorvanel-prepare's options that shape the picture, by the long option's
// name and a value, as its command line and the browser page give them:
// dither, fit, gravity, background, contrast and gamma.
#pragma once

#include "prepare/pipeline.hpp"

namespace zorvanel {

enum class OptionSet {
    kSet,
    kUnknown,  // not the name of one of these options
    kBadValue, // one of them, with a value it does not take
};

// Sets the option `name` (without its "--") to `value` in `options`.
OptionSet set_prepare_option(const char* name, const char* value, PrepareOptions& options);

} // namespace zorvanel
