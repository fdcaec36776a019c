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
#include <mutex>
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
// server's resources in `x_resources` when SDL runs on X11. `held_tried`:
// the connection held while SDL starts (see hold_x_server) was already
// asked for, giving `held` (released here) or the reason `held_why`.
std::unique_ptr<Backend> start(bool x11, bool wayland, std::string& error, std::string& x_resources,
                               bool held_tried = false, _XDisplay* held = nullptr, const std::string& held_why = {}) {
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
    if (wayland && sdl_may_take_wayland(x11) && !wayland_usable(error)) {
        release_x_server(held);
        return nullptr;
    }
    std::string x_why = held_why;
    if (!held_tried && x11 && sdl_takes_x11()) held = hold_x_server(x_why);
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

std::string where_of(bool has_x11, bool has_wayland) {
    std::string where;
    if (has_x11) where = std::string("the X display \"") + std::getenv("DISPLAY") + "\"";
    if (has_x11 && has_wayland) where += " or ";
    if (has_wayland) where += std::string("the Wayland display \"") + std::getenv("WAYLAND_DISPLAY") + "\"";
    return where;
}

// SDL on X11, started when the layer first needs it, on the thread that
// made the backend. Until then the screen and its work area come from the
// X server itself, on the connection held for SDL's start, with the
// numbers SDL will give.
class LaterSdlBackend final : public Backend, public BackendStart {
public:
    LaterSdlBackend(_XDisplay* held, const XScreen& screen) : held_(held), screen_(screen) {}

    void start() override {
        if (in_) return;
        std::string why, x_resources;
        _XDisplay* held = held_;
        held_ = nullptr;
        auto made = win32::start(true, false, why, x_resources, true, held);
        if (!made) {
            std::fprintf(stderr, "%s: cannot open %s: %s\n", program_invocation_short_name,
                         where_of(true, false).c_str(), why.c_str());
            std::fflush(stderr);
            _exit(1);
        }
        std::lock_guard<std::mutex> lock(wake_mutex_);
        in_ = std::move(made);
        if (woken_) in_->wake();
    }

    bool thread_bound() const override { return true; }

    void screen_size(int& width, int& height) override {
        if (in_) return in_->screen_size(width, height);
        width = screen_.width;
        height = screen_.height;
    }

    void work_area(int& x, int& y, int& width, int& height) override {
        if (in_) return in_->work_area(x, y, width, height);
        probe_x_work_area(held_, screen_, x, y, width, height);
        if (width > 0 && height > 0) return;
        x = y = 0;
        screen_size(width, height);
    }

    bool places_windows() const override { return in_ ? in_->places_windows() : true; }
    std::string last_error() const override { return in_ ? in_->last_error() : std::string(); }

    void wake() override {
        std::lock_guard<std::mutex> lock(wake_mutex_);
        if (in_) in_->wake();
        else woken_ = true;
    }

    bool create_window(NativeWindow id, const std::string& title_utf8, int x, int y, int width, int height,
                       HitTestFn hit_test) override {
        return up().create_window(id, title_utf8, x, y, width, height, std::move(hit_test));
    }
    void move_resize(NativeWindow id, int x, int y, int width, int height) override {
        up().move_resize(id, x, y, width, height);
    }
    void show(NativeWindow id, bool visible) override { up().show(id, visible); }
    void raise(NativeWindow id) override { up().raise(id); }
    void set_title(NativeWindow id, const std::string& title_utf8) override { up().set_title(id, title_utf8); }
    void destroy_window(NativeWindow id) override { up().destroy_window(id); }
    void minimize(NativeWindow id) override { up().minimize(id); }
    void restore(NativeWindow id) override { up().restore(id); }
    void set_maximized(NativeWindow id, bool maximized) override { up().set_maximized(id, maximized); }
    void set_icon(NativeWindow id, const unsigned char* ico, std::size_t size) override {
        up().set_icon(id, ico, size);
    }
    void cancel_desktop_move(NativeWindow id) override { up().cancel_desktop_move(id); }
    bool cursor_pos(int& x, int& y) override { return up().cursor_pos(x, y); }
    bool present(NativeWindow id, const std::uint32_t* px, int width, int height, int pitch,
                 const PixelArea& changed) override {
        return up().present(id, px, width, height, pitch, changed);
    }
    bool stage(NativeWindow id, const std::uint32_t* px, int width, int height, int pitch,
               const PixelArea& changed) override {
        return up().stage(id, px, width, height, pitch, changed);
    }
    bool show_staged(NativeWindow id) override { return up().show_staged(id); }
    bool poll(BackendEvent& out) override { return up().poll(out); }
    void wait(int timeout_ms) override { up().wait(timeout_ms); }
    void set_owner(NativeWindow id, NativeWindow owner) override { up().set_owner(id, owner); }
    void accept_drops(NativeWindow id, bool accept) override { up().accept_drops(id, accept); }

private:
    Backend& up() {
        start();
        return *in_;
    }

    _XDisplay* held_;  // until SDL has its own connection
    const XScreen screen_;
    std::unique_ptr<Backend> in_;  // set once, on the backend's thread
    std::mutex wake_mutex_;
    bool woken_ = false;  // asked to wake before SDL was there
};

}  // namespace

std::unique_ptr<Backend> make_sdl_backend(std::string& error, BackendStart** later) {
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    const bool has_x11 = x11 && *x11, has_wayland = wayland && *wayland;
    if (!has_x11 && !has_wayland) {
        error = "no display: neither DISPLAY nor WAYLAND_DISPLAY is set";
        return nullptr;
    }
    std::string why, x_resources, held_why;
    _XDisplay* held = nullptr;
    bool held_tried = false;
    // On X11 alone, with SDL's X11 driver, SDL can wait: the X server says
    // what SDL will say of the screen.
    if (later && has_x11 && !has_wayland && sdl_takes_x11()) {
        x11_before_start();
        held = hold_x_server(held_why);
        held_tried = true;
        XScreen screen;
        if (held && probe_x_screen(held, screen)) {
            x_resources = x_resource_string(held);
            auto made = std::make_unique<LaterSdlBackend>(held, screen);
            *later = made.get();
            return make_scaled_backend(std::move(made),
                                       choose_scale(std::getenv("LAYER_SCALE"), std::getenv("GDK_SCALE"), x_resources));
        }
    }
    auto made = start(has_x11, has_wayland, why, x_resources, held_tried, held, held_why);
    if (made) {
        // A Wayland compositor enlarges windows by its output's scale itself
        // (SDL gives it buffers of scale 1); GDK_SCALE is X11's.
        const char* driver = SDL_GetCurrentVideoDriver();
        const bool on_x11 = driver && std::strcmp(driver, "x11") == 0;
        const int factor =
            choose_scale(std::getenv("LAYER_SCALE"), on_x11 ? std::getenv("GDK_SCALE") : nullptr, x_resources);
        return make_scaled_backend(std::move(made), factor);
    }
    error = "cannot open " + where_of(has_x11, has_wayland) + ": " + why;
    return nullptr;
}

}  // namespace win32
