// What the console's events do to a run on Windows (files_windows.cpp);
// declared here for the unit tests, which raise an event as Windows does,
// calling the handler from a thread of their own.
#pragma once

#include <windows.h>

namespace zorvanel {

// The handler of Ctrl-C, Ctrl-Break, closing the console, logging off and
// shutting down, which Windows calls on a thread it starts for the event.
// The run ends with STATUS_CONTROL_C_EXIT: at once when no file is being
// written, or else once the writer has removed its temporary file. From
// just before the rename on, the run is left to end by itself.
BOOL WINAPI on_console_event(DWORD event);

} // namespace zorvanel
