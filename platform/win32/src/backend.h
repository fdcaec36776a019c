// The display backends the layer makes itself; the interface they share is
// public, for tests that drive or stand in for a backend.
#ifndef LAYER_BACKEND_H
#define LAYER_BACKEND_H

#include <win32/backend.h>

#include <memory>
#include <string>

namespace win32 {

// The start of a backend's window system, put off until the layer needs it.
class BackendStart {
public:
    virtual ~BackendStart() = default;
    // On the backend's thread. A window system that cannot be used then
    // ends the process with the line make_sdl_backend would have given.
    virtual void start() = 0;
};

// Real windows through SDL2; null with `error` (one line naming the display
// and the reason) when there is no usable display. With `later`, SDL's
// start may be put off, and *later is then set to what starts it.
std::unique_ptr<Backend> make_sdl_backend(std::string& error, BackendStart** later = nullptr);

// Settings the display libraries read from the environment; made first in
// main, before any thread that could read the environment starts.
void prepare_display_environment();

// The in-memory screen: chosen by tests or LAYER_BACKEND=headless, never a fall-back.
std::unique_ptr<Backend> make_headless_backend(int screen_width, int screen_height);

}  // namespace win32

namespace win32::testing {

// The backend a test chose, taken when the layer first needs one (null: the
// usual choice). Only the test library defines it; in programs it is absent.
std::unique_ptr<Backend> chosen_backend() __attribute__((weak));

}  // namespace win32::testing

#endif
