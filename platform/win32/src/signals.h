// How a program started through WinMain answers SIGTERM, SIGINT, SIGPIPE and
// SIGXFSZ, and the files no signal that ends a process may leave behind.
#ifndef LAYER_SIGNALS_H
#define LAYER_SIGNALS_H

#include <string>

namespace win32 {

// From now on SIGTERM and SIGINT close the program's top-level windows as
// the desktop's close request does, so it ends through its own close path; a
// second signal ends it at once. Signals the process was started ignoring
// stay ignored, and all keep their default action when no thread can be
// made to answer them. SIGPIPE and SIGXFSZ are ignored: a write to a pipe nobody
// reads fails with EPIPE, one beyond the file size limit with EFBIG, instead
// of ending the program.
void close_on_signals();

// Until keep_on_fatal_signal(slot), a signal that ends the process removes
// the file at `path` (open as `fd`) first, then ends it as the signal's
// default would. Covers the signals whose default ends a process and that
// nothing else answers (the close requests above end it through the same
// removal). The slot, or -1 when the file cannot be covered.
int remove_on_fatal_signal(const std::string& path, int fd);
void keep_on_fatal_signal(int slot);

}  // namespace win32

#endif
