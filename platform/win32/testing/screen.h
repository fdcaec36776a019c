// The in-memory display as tests use it: what it shows, each native window's
// state, and input fed in as the desktop would deliver it.
#ifndef LAYER_TESTING_SCREEN_H
#define LAYER_TESTING_SCREEN_H

#include "headless.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace win32::testing {

class Screen : public HeadlessBackend {
public:
    // The screen made last is the one the test hooks look at.
    Screen(int width, int height);
    ~Screen() override;
    static Screen* current();

    void set_screen_size(int width, int height);
    void push_event(const BackendEvent& ev);

    struct Shot {
        int width = 0;
        int height = 0;
        std::vector<std::uint32_t> px;
    };
    // Visible windows composed in Z order over a black desktop.
    Shot compose();
    struct WindowState {
        int x = 0, y = 0, width = 0, height = 0;
        bool visible = false;
        bool minimized = false;
        bool maximized = false;
        std::size_t icon_bytes = 0;  // size of the icon file it was given; 0: none
        std::string title;
        bool accepts_drops = false;
    };
    bool window_state(NativeWindow id, WindowState& out);
};

}  // namespace win32::testing

#endif
