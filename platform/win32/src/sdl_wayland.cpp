// The SDL backend on Wayland: windows that must show pixels through a
// renderer, maximise and restore by the compositor's rules, a compositor
// that went away.
#include "sdl_driver.h"

#include <SDL_syswm.h>
#include <wayland-client.h>

#include <cstdlib>
#include <string>

namespace win32 {

namespace {

struct WaylandWin final : DriverWindow {
    // Maximised by the compositor, and the size to have after it.
    bool maximized = false;
    int restore_w = 0, restore_h = 0;
};

WaylandWin& wayland_of(SdlWin& w) {
    if (!w.driver) w.driver = std::make_unique<WaylandWin>();
    return *static_cast<WaylandWin*>(w.driver.get());
}

wl_display* wayland_connection(SDL_Window* sdl) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(sdl, &info) || info.subsystem != SDL_SYSWM_WAYLAND) return nullptr;
    return info.info.wl.display;
}

class WaylandDriver final : public Driver {
public:
    // Made now, while hidden: the renderer behind it remakes the window, and
    // where none can be made the window would stay empty.
    bool accepts(SDL_Window* sdl, std::string& error) override {
        if (SDL_GetWindowSurface(sdl)) return true;
        const char* why = SDL_GetError();
        error = std::string("no way to show pixels in a Wayland window") + (why && *why ? ": " : "") + why;
        return false;
    }

    void attach(SdlWin& w) override {
        wayland_of(w);
        if (!wl_) wl_ = wayland_connection(w.sdl);
    }

    // Wayland never says where a window is.
    bool places_windows() const override { return false; }
    // SDL reports the corner of the screen the window entered instead.
    bool moves_from_sdl() const override { return false; }

    // A maximised window must have the size the compositor gives it; the
    // size asked for now is the one to restore to.
    bool hold_size(SdlWin& w, int width, int height) override {
        WaylandWin& ww = wayland_of(w);
        if (!ww.maximized) return false;
        ww.restore_w = width;
        ww.restore_h = height;
        return true;
    }

    // The compositor alone can put a window where a maximised one goes.
    void set_maximized(SdlWin& w, bool maximized) override {
        WaylandWin& ww = wayland_of(w);
        if (maximized == ww.maximized) return;
        ww.maximized = maximized;
        if (maximized) {
            SDL_GetWindowSize(w.sdl, &ww.restore_w, &ww.restore_h);
            SDL_MaximizeWindow(w.sdl);
            return;
        }
        // A size of our own is allowed once the compositor has answered; a
        // buffer of it sent before then is a protocol error, which ends the
        // connection.
        SDL_RestoreWindow(w.sdl);
        if (wl_display* d = wayland_connection(w.sdl)) wl_display_roundtrip(d);
        int cw = 0, ch = 0;
        SDL_GetWindowSize(w.sdl, &cw, &ch);
        if (ww.restore_w > 0 && (cw != ww.restore_w || ch != ww.restore_h)) {
            w.sizes.add(ww.restore_w, ww.restore_h);
            SDL_SetWindowSize(w.sdl, ww.restore_w, ww.restore_h);
        }
    }

    // SDL takes a compositor that went away for the desktop's request to
    // end, and the programs would end as if closed by the user. It is the
    // loss of the display, as on X11.
    void after_read() override {
        if (!wl_ || !wl_display_get_error(wl_)) return;
        const char* name = std::getenv("WAYLAND_DISPLAY");
        end_with_lost_display(name && *name ? name : "wayland-0");
    }

private:
    wl_display* wl_ = nullptr;  // SDL's connection, once a window is made
};

}  // namespace

std::unique_ptr<Driver> make_wayland_driver() { return std::make_unique<WaylandDriver>(); }

}  // namespace win32
