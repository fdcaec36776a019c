// Whether SDL can run on the Wayland compositor that WAYLAND_DISPLAY names.
#ifndef LAYER_WAYLAND_PROBE_H
#define LAYER_WAYLAND_PROBE_H

#include <string>

namespace win32 {

// Asks the compositor on a connection of its own, giving up after 800 ms.
// False, with `why` (one line), when SDL surely cannot run there: the
// connection failed or went unanswered, or it offers no input seat where
// this SDL needs one. True also when no connection can be made at all:
// SDL's own start then says why.
bool wayland_usable(std::string& why);

}  // namespace win32

#endif
