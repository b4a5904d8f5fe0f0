// What files_windows.cpp gives the rest of src/platform on Windows: what
// the console's events do to a run (declared here for the unit tests, which
// raise an event as Windows does, calling the handler from a thread of
// their own), and the system's words for an error.
#pragma once

#include <cstddef>
#include <windows.h>

namespace zorvanel {

// The handler of Ctrl-C, Ctrl-Break, closing the console, logging off and
// shutting down, which Windows calls on a thread it starts for the event.
// The run ends with STATUS_CONTROL_C_EXIT: at once when no file is being
// written, or else once the writer has removed its temporary file. From
// just before the rename on, the run is left to end by itself.
BOOL WINAPI on_console_event(DWORD event);

// The system's words for its error `code`, in UTF-8, into `words` (`room`
// bytes): its message without the closing full stop, or "Windows error N"
// where it has none.
void system_fault_words(DWORD code, char* words, std::size_t room);

} // namespace zorvanel
