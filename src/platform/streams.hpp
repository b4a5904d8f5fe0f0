// The standard streams of a run.
#pragma once

namespace zorvanel {

// Called first of all: a standard stream that the caller left closed is
// opened on the null device, so that no file of ours can take its place.
// On Windows, from then on Ctrl-C, Ctrl-Break and closing the console end
// the run the way Windows ends an interrupted program (0xC000013A), after
// removing a temporary file that is being written.
void prepare_standard_streams();

} // namespace zorvanel
