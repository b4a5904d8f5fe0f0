// Each program's body. The system's entry point (entry_posix.cpp or
// entry_windows.cpp) prepares the standard streams, hands over the
// command-line arguments in UTF-8 and returns what this returns.
#pragma once

int zorvanel_main(int argc, char** argv);
