// How a program started through WinMain answers SIGTERM, SIGINT and SIGPIPE.
#ifndef LAYER_SIGNALS_H
#define LAYER_SIGNALS_H

namespace win32 {

// From now on SIGTERM and SIGINT close the program's top-level windows as
// the desktop's close request does, so it ends through its own close path; a
// second signal ends it at once. Signals the process was started ignoring
// stay ignored, and all keep their default action when no thread can be
// made to answer them. SIGPIPE is ignored: a write to a pipe nobody reads fails
// with EPIPE instead of ending the program.
void close_on_signals();

}  // namespace win32

#endif
