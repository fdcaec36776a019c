// What the non-client files share: whether a caption box acts, locked access
// to a window, and restoring a window, which a caption drag starts.
#ifndef LAYER_USER_NONCLIENT_H
#define LAYER_USER_NONCLIENT_H

#include "user_internal.h"

namespace win32 {

// The minimise and maximise boxes act only with their style bits.
bool box_enabled(const Window& w, int ht);

// Runs f on the window with the state mutex held; false when it is gone.
template <class F>
bool with_window(HWND hwnd, F f) {
    std::lock_guard<std::mutex> lock(user().mutex);
    Window* w = find_window(hwnd);
    if (!w) return false;
    f(*w);
    return true;
}

// Back from minimised (to what it was before) or from maximised; false when
// the window is in neither state.
bool restore(HWND hwnd, bool activate);

}  // namespace win32

#endif
