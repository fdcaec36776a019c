// Starting SDL's video on the desktop there is: which of its drivers, with
// which settings, and a plain reason when none can be used.
#include "backend.h"
#include "scaled_backend.h"
#include "sdl_driver.h"
#include "wayland_probe.h"

#include <win32/files.h>

#include <SDL.h>
#include <errno.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace win32 {

// A lost connection to the display cannot be recovered from. Xlib's own
// handler calls exit(), whose clean-up (thread-local and static destructors)
// reaches SDL, which then waits for ever for replies from the dead server.
// So the process ends here at once, with nothing done on the connection.
void end_with_lost_display(const char* name) {
    char text[256];
    const int n = std::snprintf(text, sizeof text, "%s: lost the connection to the display %s\n",
                                program_invocation_short_name, name && *name ? name : "");
    if (n > 0) write_all(STDERR_FILENO, text, std::min(std::size_t(n), sizeof text - 1));
    _exit(1);
}

namespace {

// Whether SDL will take X11: the driver we ask for, unless the user named another.
bool sdl_takes_x11() {
    const char* named = std::getenv("SDL_VIDEODRIVER");
    return !named || !*named || std::strcmp(named, "x11") == 0;
}

// Whether SDL may start its Wayland driver: when the user names it, or as
// ours where there is no X display.
bool sdl_may_take_wayland(bool x11) {
    const char* named = std::getenv("SDL_VIDEODRIVER");
    if (!named || !*named) return !x11;
    return std::strstr(named, "wayland") != nullptr;
}

// Null with `error` set when the window system cannot be used; the X
// server's resources in `x_resources` when SDL runs on X11.
std::unique_ptr<Backend> start(bool x11, bool wayland, std::string& error, std::string& x_resources) {
    // Programs are ordinary desktop windows: plain X11 framebuffer (the
    // OpenGL-backed one costs several times as much per present on a
    // software X server), compositor left on, the screen saver allowed,
    // and Ctrl+C / SIGTERM left to the layer's own handling (they close
    // the program's windows).
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    // A click that activates a window still counts as a click.
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    SDL_SetHint(SDL_HINT_MOUSE_AUTO_CAPTURE, "1");
    // Our windows are borderless: on Wayland libdecor would draw nothing,
    // and without its plug-ins it complains on stderr at every start.
    SDL_SetHint(SDL_HINT_VIDEO_WAYLAND_ALLOW_LIBDECOR, "0");

    // The programs place their windows themselves, which X11 allows and
    // Wayland does not: X11 (also through XWayland) first. A driver the
    // user names in SDL_VIDEODRIVER still wins over these; without a
    // hint SDL would try its off-screen drivers too.
    SDL_SetHint(SDL_HINT_VIDEODRIVER, x11 ? "x11" : "wayland");
    if (x11) x11_before_start();
    prepare_display_environment();
    if (wayland && sdl_may_take_wayland(x11) && !wayland_usable(error)) return nullptr;
    std::string x_why;
    _XDisplay* held = x11 && sdl_takes_x11() ? hold_x_server(x_why) : nullptr;
    bool up = SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) == 0;
    if (up) x_resources = x_resource_string(held);
    release_x_server(held);
    if (!up) {
        // SDL says only that its driver is not available.
        error = SDL_GetError();
        if (!x_why.empty()) error = x_why + "; SDL: " + error;
    }
    if (!up && x11 && wayland) {
        std::string seat_why;
        if (!wayland_usable(seat_why)) {
            error += "; " + seat_why;
            return nullptr;
        }
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "wayland");
        up = SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) == 0;
        if (!up) error += std::string("; ") + SDL_GetError();
    }
    if (!up) return nullptr;
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driver || std::strcmp(driver, "x11") != 0) x_resources.clear();
    if (driver && std::strcmp(driver, "x11") == 0) x11_started();
    // SDL's own fall-backs (KMS, off-screen) show nothing on a desktop.
    if (!driver || std::strcmp(driver, "dummy") == 0 || std::strcmp(driver, "offscreen") == 0) {
        error = std::string("SDL's video driver \"") + (driver ? driver : "") + "\" shows no windows";
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
        return nullptr;
    }
    if (SDL_GetNumVideoDisplays() < 1) {
        error = std::string("no screen found: ") + SDL_GetError();
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
        return nullptr;
    }
    const Uint32 wake_type = SDL_RegisterEvents(1);
    if (wake_type == Uint32(-1)) {
        error = std::string("no SDL event type left: ") + SDL_GetError();
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
        return nullptr;
    }
    const bool on_x11 = std::strcmp(driver, "x11") == 0;
    // On X11 buttons are read from the X events themselves.
    if (on_x11) SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
    // SDL's Wayland driver has no plain framebuffer: its window surfaces
    // go through a renderer, without which nothing would ever be shown.
    const bool on_wayland = std::strcmp(driver, "wayland") == 0;
    if (on_wayland) SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "1");
    return make_started_sdl_backend(wake_type, on_x11, on_wayland);
}

}  // namespace

std::unique_ptr<Backend> make_sdl_backend(std::string& error) {
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    const bool has_x11 = x11 && *x11, has_wayland = wayland && *wayland;
    if (!has_x11 && !has_wayland) {
        error = "no display: neither DISPLAY nor WAYLAND_DISPLAY is set";
        return nullptr;
    }
    std::string why, x_resources;
    auto made = start(has_x11, has_wayland, why, x_resources);
    if (made) {
        // A Wayland compositor enlarges windows by its output's scale itself
        // (SDL gives it buffers of scale 1); GDK_SCALE is X11's.
        const char* driver = SDL_GetCurrentVideoDriver();
        const bool on_x11 = driver && std::strcmp(driver, "x11") == 0;
        const int factor =
            choose_scale(std::getenv("LAYER_SCALE"), on_x11 ? std::getenv("GDK_SCALE") : nullptr, x_resources);
        return make_scaled_backend(std::move(made), factor);
    }
    std::string where;
    if (has_x11) where = std::string("the X display \"") + x11 + "\"";
    if (has_x11 && has_wayland) where += " or ";
    if (has_wayland) where += std::string("the Wayland display \"") + wayland + "\"";
    error = "cannot open " + where + ": " + why;
    return nullptr;
}

}  // namespace win32
