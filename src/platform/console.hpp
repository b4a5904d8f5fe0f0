// The console a dialogue with the user runs on: standard input, output and
// error.
#pragma once

#include "calcfile/display_name.hpp"

namespace zorvanel {

// Reads standard input and writes standard output and standard error,
// flushing each write.
Dialogue console_dialogue();

} // namespace zorvanel
