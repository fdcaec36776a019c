// The SDL2 display backend: borderless native windows that show the layer's
// finished pixels, and the desktop's input turned into backend events.
// This is the only file of the layer that uses SDL's video and event API.
#include "backend.h"
#include "surface.h"
#include "wayland_probe.h"
#include "x11_event_stash.h"

#include <windows.h>

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <wayland-client.h>
#include <sys/stat.h>
#include <errno.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <thread>
#include <string>
#include <system_error>
#include <unordered_map>
#include <utility>
#include <vector>

namespace win32 {

// The picture of an .ico file for SDL_SetWindowIcon (sdl_icon.cpp); null when
// the file holds none that can be read.
SDL_Surface* icon_surface(const unsigned char* ico, std::size_t size);

namespace {

// Xlib's own handler ends the process on any protocol error. A request that
// names a window the server has just destroyed (a message box closed a moment
// before SDL touched it) is harmless, so such errors are dropped; others are
// reported and the program goes on.
int on_x_error(Display* display, XErrorEvent* e) {
    if (e->error_code == BadWindow || e->error_code == BadDrawable || e->error_code == BadMatch) return 0;
    char text[160] = "";
    XGetErrorText(display, e->error_code, text, sizeof text);
    std::fprintf(stderr, "X error ignored: %s (request %d)\n", text, int(e->request_code));
    return 0;
}

// A lost connection to the display cannot be recovered from. Xlib's own
// handler calls exit(), whose clean-up (thread-local and static destructors)
// reaches SDL, which then waits for ever for replies from the dead server.
// So the process ends here at once, with nothing done on the connection.
[[noreturn]] void end_with_lost_display(const char* name) {
    char text[256];
    const int n = std::snprintf(text, sizeof text, "%s: lost the connection to the display %s\n",
                                program_invocation_short_name, name && *name ? name : "");
    if (n > 0) {
        const char* p = text;
        std::size_t left = std::min(std::size_t(n), sizeof text - 1);
        while (left > 0) {
            const ssize_t w = ::write(STDERR_FILENO, p, left);
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) break;
            p += w;
            left -= std::size_t(w);
        }
    }
    _exit(1);
}

int on_x_io_error(Display* display) { end_with_lost_display(display ? DisplayString(display) : nullptr); }

// An X server whose last client leaves resets itself (unless started with
// -noreset), and a connection that arrives meanwhile is accepted and then
// closed unanswered (ECONNRESET or EAGAIN). A program starting just as
// another client leaves met that about one start in 50 on a busy server.
// So the first connection is retried for a moment (a reset takes a few
// milliseconds, tens on a loaded machine), and held while SDL makes its
// own, which the server then cannot reset under.
Display* hold_x_server(std::string& why) {
    XInitThreads();
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::milliseconds(800);
    for (int pause_ms = 1;; pause_ms = std::min(pause_ms * 2, 16)) {
        errno = 0;
        if (Display* d = XOpenDisplay(nullptr)) return d;
        const int e = errno;
        // Nothing listens there: no point in waiting.
        if (e == ENOENT || e == ECONNREFUSED || e == ENOTDIR || e == EACCES) {
            why = std::string("no X server is listening there (") + std::strerror(e) + ")";
            return nullptr;
        }
        if (std::chrono::steady_clock::now() >= give_up) {
            why = std::string("the X server refused every connection") +
                (e ? std::string(" (") + std::strerror(e) + ")" : "");
            return nullptr;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(pause_ms));
    }
}

// With no session bus to be found, libdbus (which SDL's video start asks
// for one) forks to autolaunch a bus, and its child runs code that is not
// safe after a fork: under AddressSanitizer it was seen to hang for good,
// with the program waiting on it and never showing a window. Where there is
// no bus, none is looked for.
void no_bus_autolaunch() {
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (address && *address) return;
    if (const char* run = std::getenv("XDG_RUNTIME_DIR"); run && *run) {
        struct stat st {};
        if (::stat((std::string(run) + "/bus").c_str(), &st) == 0 && S_ISSOCK(st.st_mode)) return;
    }
    setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
}

}  // namespace

// SDL's X11 start opens an input method, and Xlib's builds the locale's whole
// compose table for it: 12-30 ms of a UTF-8 locale's start on this kind of
// machine, the largest part of SDL's video start. The layer takes no typed
// text from SDL (keys are read as keys), so where the user has chosen no
// compose table of their own, Xlib is given an empty one.
// Both settings are made before other threads run: setenv may free the
// array that a getenv on another thread (fontconfig's) is reading.
void prepare_display_environment() {
    no_bus_autolaunch();
    if (std::getenv("XCOMPOSEFILE")) return;
    // SDL's Wayland driver reads the same variable through xkbcommon, which
    // cannot read /dev/null and says so on stderr at every start.
    const char* display = std::getenv("DISPLAY");
    const char* named = std::getenv("SDL_VIDEODRIVER");
    if (!display || !*display || (named && *named && std::strcmp(named, "x11") != 0)) return;
    if (const char* home = std::getenv("HOME"); home && *home) {
        struct stat st {};
        if (::stat((std::string(home) + "/.XCompose").c_str(), &st) == 0) return;
    }
    setenv("XCOMPOSEFILE", "/dev/null", 0);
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

// Keys the layer's header does not name, by their documented codes.
constexpr int kVkPrior = 0x21, kVkNext = 0x22, kVkEnd = 0x23, kVkHome = 0x24;
constexpr int kVkInsert = 0x2D, kVkDelete = 0x2E, kVkF1 = 0x70;

int to_vk(SDL_Keycode k) {
    if (k >= SDLK_a && k <= SDLK_z) return 'A' + int(k - SDLK_a);
    if (k >= SDLK_0 && k <= SDLK_9) return '0' + int(k - SDLK_0);
    if (k >= SDLK_F1 && k <= SDLK_F12) return kVkF1 + int(k - SDLK_F1);
    switch (k) {
    case SDLK_TAB: return VK_TAB;
    case SDLK_RETURN:
    case SDLK_KP_ENTER: return VK_RETURN;
    case SDLK_ESCAPE: return VK_ESCAPE;
    case SDLK_SPACE: return VK_SPACE;
    case SDLK_BACKSPACE: return VK_BACK;
    case SDLK_LSHIFT:
    case SDLK_RSHIFT: return VK_SHIFT;
    case SDLK_LCTRL:
    case SDLK_RCTRL: return VK_CONTROL;
    case SDLK_LALT:
    case SDLK_RALT: return VK_MENU;
    case SDLK_LEFT: return VK_LEFT;
    case SDLK_UP: return VK_UP;
    case SDLK_RIGHT: return VK_RIGHT;
    case SDLK_DOWN: return VK_DOWN;
    case SDLK_PAGEUP: return kVkPrior;
    case SDLK_PAGEDOWN: return kVkNext;
    case SDLK_END: return kVkEnd;
    case SDLK_HOME: return kVkHome;
    case SDLK_INSERT: return kVkInsert;
    case SDLK_DELETE: return kVkDelete;
    default: return 0;
    }
}

SDL_HitTestResult to_sdl(HitArea a) {
    switch (a) {
    case HitArea::caption: return SDL_HITTEST_DRAGGABLE;
    case HitArea::left: return SDL_HITTEST_RESIZE_LEFT;
    case HitArea::right: return SDL_HITTEST_RESIZE_RIGHT;
    case HitArea::top: return SDL_HITTEST_RESIZE_TOP;
    case HitArea::bottom: return SDL_HITTEST_RESIZE_BOTTOM;
    case HitArea::top_left: return SDL_HITTEST_RESIZE_TOPLEFT;
    case HitArea::top_right: return SDL_HITTEST_RESIZE_TOPRIGHT;
    case HitArea::bottom_left: return SDL_HITTEST_RESIZE_BOTTOMLEFT;
    case HitArea::bottom_right: return SDL_HITTEST_RESIZE_BOTTOMRIGHT;
    case HitArea::client:
    case HitArea::close_box:
    case HitArea::min_box:
    case HitArea::max_box: return SDL_HITTEST_NORMAL;
    }
    return SDL_HITTEST_NORMAL;
}

// Positions and sizes we asked for and whose notifications have not come
// back yet. A notification that matches none of them was the user's doing.
class Requests {
public:
    void add(int a, int b) {
        if (list_.size() == kMax) list_.pop_front();
        list_.emplace_back(a, b);
    }
    // True (and forgets it and everything older) when (a, b) was requested.
    bool consume(int a, int b) {
        const auto it = std::find(list_.begin(), list_.end(), std::make_pair(a, b));
        if (it == list_.end()) return false;
        list_.erase(list_.begin(), it + 1);
        return true;
    }
    // The layer has been told of a place or size since: what it asked for
    // before that is no longer what it believes.
    void clear() { list_.clear(); }

private:
    static constexpr std::size_t kMax = 32;
    std::deque<std::pair<int, int>> list_;
};

struct NativeWin {
    NativeWindow id = 0;
    SDL_Window* sdl = nullptr;
    unsigned long xid = 0;  // the X window, when SDL runs on X11
    ::Display* xdpy = nullptr;
    // The frame a window manager put the X window in, whose moves are watched.
    unsigned long frame = 0;
    // Wayland: maximised by the compositor, and the size to have after it.
    bool maximized = false;
    int restore_w = 0, restore_h = 0;
    HitTestFn hit_test;
    // The last point asked about: SDL reports a press it handed to the
    // desktop without saying where it was.
    SDL_Point last_hit{0, 0};
    Requests positions;
    Requests sizes;
    // The window surface last presented into, and its size.
    SDL_Surface* shown = nullptr;
    int shown_w = 0, shown_h = 0;
    // Copied into `shown` and not yet sent to the screen.
    SDL_Rect staged{};
    // X11: a map asked for that no one has answered yet, when to ask again,
    // and how long to wait after that.
    bool map_pending = false;
    // Maximised, as the layer last told the manager or the manager last said.
    bool net_maximized = false;
    std::chrono::steady_clock::time_point next_map{};
    std::chrono::milliseconds map_interval{0};
    // X11: a new window surface whose fresh pages a thread is asking for
    // while SDL waits for the server (see move_resize).
    SDL_Surface* prepared = nullptr;
    std::thread preparing;
    void prepared_now() {
        if (preparing.joinable()) preparing.join();
    }
    ~NativeWin() { prepared_now(); }
};

SDL_HitTestResult SDLCALL hit_test_thunk(SDL_Window*, const SDL_Point* p, void* data) {
    auto* w = static_cast<NativeWin*>(data);
    if (!w->hit_test) return SDL_HITTEST_NORMAL;
    w->last_hit = *p;
    return to_sdl(w->hit_test(p->x, p->y));
}

class SdlBackend final : public Backend {
public:
    // Null with `error` set when the window system cannot be used.
    static std::unique_ptr<Backend> make(bool x11, bool wayland, std::string& error) {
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
        if (x11) XSetIOErrorHandler(on_x_io_error);
        prepare_display_environment();
        if (wayland && sdl_may_take_wayland(x11) && !wayland_usable(error)) return nullptr;
        std::string x_why;
        Display* held = x11 && sdl_takes_x11() ? hold_x_server(x_why) : nullptr;
        bool up = SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) == 0;
        if (held) XCloseDisplay(held);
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
        if (driver && std::strcmp(driver, "x11") == 0) XSetErrorHandler(on_x_error);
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
        // On X11 buttons are read from the X events themselves (see translate).
        if (on_x11) SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
        // SDL's Wayland driver has no plain framebuffer: its window surfaces
        // go through a renderer, without which nothing would ever be shown.
        const bool on_wayland = std::strcmp(driver, "wayland") == 0;
        if (on_wayland) SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "1");
        return std::unique_ptr<Backend>(new SdlBackend(wake_type, on_x11, on_wayland));
    }

    ~SdlBackend() override {
        if (xdpy_) x11_stash::uninstall();
        for (auto& [id, w] : windows_) SDL_DestroyWindow(w->sdl);
        windows_.clear();
        by_sdl_.clear();
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    }

    bool thread_bound() const override { return true; }

    void screen_size(int& width, int& height) override {
        SDL_DisplayMode m{};
        if (SDL_GetDesktopDisplayMode(0, &m) == 0 && m.w > 0 && m.h > 0) {
            width = m.w;
            height = m.h;
            return;
        }
        SDL_Rect r{};
        if (SDL_GetDisplayBounds(0, &r) == 0 && r.w > 0 && r.h > 0) {
            width = r.w;
            height = r.h;
            return;
        }
        width = 1024;
        height = 768;
    }

    bool create_window(NativeWindow id, const std::string& title_utf8, int x, int y, int width, int height,
                       HitTestFn hit_test) override {
        if (windows_.count(id)) destroy_window(id);
        width = std::max(width, 1);
        height = std::max(height, 1);
        // Resizable only so that window managers allow sizing from our own frame.
        SDL_Window* sdl = SDL_CreateWindow(title_utf8.c_str(), x, y, width, height,
                                           SDL_WINDOW_BORDERLESS | SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE);
        if (!sdl) {
            error_ = SDL_GetError();
            return false;
        }
        // Made now, while hidden: on Wayland the renderer behind it remakes
        // the window, and where none can be made the window would stay empty.
        if (wayland_ && !SDL_GetWindowSurface(sdl)) {
            const char* why = SDL_GetError();
            error_ = std::string("no way to show pixels in a Wayland window") + (why && *why ? ": " : "") + why;
            SDL_DestroyWindow(sdl);
            return false;
        }
        auto w = std::make_unique<NativeWin>();
        w->id = id;
        w->sdl = sdl;
        w->hit_test = std::move(hit_test);
        SDL_SetWindowHitTest(sdl, hit_test_thunk, w.get());
        if (x11_) {
            SDL_SysWMinfo info;
            SDL_VERSION(&info.version);
            if (SDL_GetWindowWMInfo(sdl, &info) && info.subsystem == SDL_SYSWM_X11) {
                w->xid = info.info.x11.window;
                w->xdpy = info.info.x11.display;
                by_xid_[w->xid] = w.get();
                stash_events_of(w->xdpy, w->xid);
            }
        }
        if (wayland_ && !wl_) wl_ = wayland_connection(sdl);
        by_sdl_[SDL_GetWindowID(sdl)] = w.get();
        windows_[id] = std::move(w);
        return true;
    }

    std::string last_error() const override { return error_; }

    // SDL makes the window surface again at the new size, in fresh memory
    // shared with the X server, when it is next asked for. Asked for now, its
    // pages are supplied on a thread while SDL waits for the move to be
    // answered (milliseconds with a window this large), not page by page in
    // the first present's copy.
    void prepare_surface(NativeWin& w) {
        w.prepared_now();
        w.prepared = nullptr;
        int width = 0, height = 0;
        SDL_GetWindowSize(w.sdl, &width, &height);
        // Small ones are quick to make when first presented.
        if (std::int64_t(width) * height < (std::int64_t(1) << 20)) return;
        SDL_Surface* s = SDL_GetWindowSurface(w.sdl);
        if (!s || !s->pixels || SDL_MUSTLOCK(s)) return;
        void* p = s->pixels;
        const std::size_t bytes = std::size_t(s->pitch) * std::size_t(s->h);
        try {
            w.preparing = std::thread([p, bytes] { prepare_fresh_memory(p, bytes); });
            w.prepared = s;
        } catch (const std::system_error&) {}
    }

    void move_resize(NativeWindow id, int x, int y, int width, int height) override {
        NativeWin* w = find(id);
        if (!w) return;
        width = std::max(width, 1);
        height = std::max(height, 1);
        int cw = 0, ch = 0, cx = 0, cy = 0;
        SDL_GetWindowSize(w->sdl, &cw, &ch);
        if (!x11_place(*w, cx, cy)) SDL_GetWindowPosition(w->sdl, &cx, &cy);
        // The X server copies what a window shows when it moves: a window
        // that grows moves first, one that shrinks afterwards.
        const bool move = cx != x || cy != y;
        const bool grows = std::int64_t(width) * height > std::int64_t(cw) * ch;
        auto place = [&] {
            w->positions.add(x, y);
            SDL_SetWindowPosition(w->sdl, x, y);
        };
        if (move && grows) place();
        if (wayland_ && w->maximized) {
            // A maximised Wayland window must have the size the compositor
            // gives it; the size asked for now is the one to restore to.
            w->restore_w = width;
            w->restore_h = height;
        } else if (cw != width || ch != height) {
            w->sizes.add(width, height);
            SDL_SetWindowSize(w->sdl, width, height);
            if (w->xdpy) prepare_surface(*w);
        }
        if (move && !grows) place();
        if (w->xdpy && (cw != width || ch != height || cx != x || cy != y))
            report_if_managed_otherwise(*w, x, y, width, height);
    }

    void show(NativeWindow id, bool visible) override {
        NativeWin* w = find(id);
        if (!w) return;
        const bool shown = SDL_GetWindowFlags(w->sdl) & SDL_WINDOW_SHOWN;
        if (visible) {
            if (w->xdpy && !shown) map_without_waiting(*w);
            else SDL_ShowWindow(w->sdl);
            // Without a window manager nobody else gives a new window the keyboard.
            SDL_SetWindowInputFocus(w->sdl);
        } else if (w->xdpy && !shown) {
            // Asked for and not mapped yet: SDL does not know of it.
            w->map_pending = false;
            XWithdrawWindow(w->xdpy, w->xid, DefaultScreen(w->xdpy));
            XFlush(w->xdpy);
        } else {
            SDL_HideWindow(w->sdl);
        }
    }

    void raise(NativeWindow id) override {
        NativeWin* w = find(id);
        if (!w) return;
        SDL_RaiseWindow(w->sdl);
        if (SDL_GetWindowFlags(w->sdl) & SDL_WINDOW_SHOWN) SDL_SetWindowInputFocus(w->sdl);
    }

    void minimize(NativeWindow id) override {
        if (NativeWin* w = find(id)) SDL_MinimizeWindow(w->sdl);
    }

    void restore(NativeWindow id) override {
        NativeWin* w = find(id);
        if (!w) return;
        if (!w->xdpy) {
            SDL_RestoreWindow(w->sdl);
            return;
        }
        // An iconic window comes back when it is mapped again (ICCCM); SDL
        // would wait for the map for as long as the manager takes.
        XMapRaised(w->xdpy, w->xid);
        XEvent ev{};
        ev.xclient.type = ClientMessage;
        ev.xclient.window = w->xid;
        ev.xclient.message_type = XInternAtom(w->xdpy, "_NET_ACTIVE_WINDOW", False);
        ev.xclient.format = 32;
        ev.xclient.data.l[0] = 1;  // from an application
        ev.xclient.data.l[1] = CurrentTime;
        XSendEvent(w->xdpy, DefaultRootWindow(w->xdpy), False, SubstructureRedirectMask | SubstructureNotifyMask, &ev);
        XFlush(w->xdpy);
    }

    void set_maximized(NativeWindow id, bool maximized) override {
        NativeWin* w = find(id);
        if (!w) return;
        if (wayland_) {
            // The compositor alone can put a window where a maximised one goes.
            if (maximized == w->maximized) return;
            w->maximized = maximized;
            if (maximized) {
                SDL_GetWindowSize(w->sdl, &w->restore_w, &w->restore_h);
                SDL_MaximizeWindow(w->sdl);
            } else {
                // A size of our own is allowed once the compositor has
                // answered; a buffer of it sent before then is a protocol
                // error, which ends the connection.
                SDL_RestoreWindow(w->sdl);
                SDL_SysWMinfo info;
                SDL_VERSION(&info.version);
                if (SDL_GetWindowWMInfo(w->sdl, &info) && info.subsystem == SDL_SYSWM_WAYLAND)
                    wl_display_roundtrip(info.info.wl.display);
                int cw = 0, ch = 0;
                SDL_GetWindowSize(w->sdl, &cw, &ch);
                if (w->restore_w > 0 && (cw != w->restore_w || ch != w->restore_h)) {
                    w->sizes.add(w->restore_w, w->restore_h);
                    SDL_SetWindowSize(w->sdl, w->restore_w, w->restore_h);
                }
            }
            return;
        }
        if (!w->xdpy) return;
        w->net_maximized = maximized;
        ::Display* d = w->xdpy;
        const Atom state = XInternAtom(d, "_NET_WM_STATE", False);
        const Atom both[2] = {XInternAtom(d, "_NET_WM_STATE_MAXIMIZED_VERT", False),
                              XInternAtom(d, "_NET_WM_STATE_MAXIMIZED_HORZ", False)};
        if (!map_answered(*w)) {
            // Not the manager's yet: it reads the state when it takes the window.
            std::vector<Atom> now = net_wm_state(*w);
            now.erase(std::remove_if(now.begin(), now.end(), [&](Atom a) { return a == both[0] || a == both[1]; }),
                      now.end());
            if (maximized) now.insert(now.end(), both, both + 2);
            XChangeProperty(d, w->xid, state, XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(now.data()), int(now.size()));
        } else {
            XEvent ev{};
            ev.xclient.type = ClientMessage;
            ev.xclient.window = w->xid;
            ev.xclient.message_type = state;
            ev.xclient.format = 32;
            ev.xclient.data.l[0] = maximized ? 1 : 0;  // _NET_WM_STATE_ADD / _REMOVE
            ev.xclient.data.l[1] = long(both[0]);
            ev.xclient.data.l[2] = long(both[1]);
            ev.xclient.data.l[3] = 1;  // from an application
            XSendEvent(d, DefaultRootWindow(d), False, SubstructureRedirectMask | SubstructureNotifyMask, &ev);
        }
        XFlush(d);
    }

    void set_icon(NativeWindow id, const unsigned char* ico, std::size_t size) override {
        NativeWin* w = find(id);
        if (!w) return;
        if (SDL_Surface* s = icon_surface(ico, size)) {
            SDL_SetWindowIcon(w->sdl, s);
            SDL_FreeSurface(s);
        }
    }

    void work_area(int& x, int& y, int& width, int& height) override {
        SDL_Rect r{};
        if (SDL_GetDisplayUsableBounds(0, &r) == 0 && r.w > 0 && r.h > 0) {
            x = r.x;
            y = r.y;
            width = r.w;
            height = r.h;
            return;
        }
        x = y = 0;
        screen_size(width, height);
    }

    void cancel_desktop_move(NativeWindow id) override {
        NativeWin* w = find(id);
        if (!w) return;
        SDL_SysWMinfo info;
        SDL_VERSION(&info.version);
        if (!SDL_GetWindowWMInfo(w->sdl, &info) || info.subsystem != SDL_SYSWM_X11) return;
        ::Display* d = info.info.x11.display;
        XEvent ev{};
        ev.xclient.type = ClientMessage;
        ev.xclient.window = info.info.x11.window;
        ev.xclient.message_type = XInternAtom(d, "_NET_WM_MOVERESIZE", False);
        ev.xclient.format = 32;
        ev.xclient.data.l[2] = 11;  // _NET_WM_MOVERESIZE_CANCEL
        ev.xclient.data.l[3] = Button1;
        ev.xclient.data.l[4] = 1;  // from an application
        XSendEvent(d, DefaultRootWindow(d), False, SubstructureRedirectMask | SubstructureNotifyMask, &ev);
        XFlush(d);
    }

    bool cursor_pos(int& x, int& y) override {
        if (!places_windows()) return false;
        // SDL's global mouse state can lag behind the pointer on X11; the
        // server itself knows.
        for (auto& [id, w] : windows_) {
            SDL_SysWMinfo info;
            SDL_VERSION(&info.version);
            if (!SDL_GetWindowWMInfo(w->sdl, &info) || info.subsystem != SDL_SYSWM_X11) break;
            ::Window root, child;
            int wx, wy;
            unsigned mask;
            if (!XQueryPointer(info.info.x11.display, DefaultRootWindow(info.info.x11.display), &root, &child, &x, &y,
                               &wx, &wy, &mask))
                break;
            return true;
        }
        SDL_GetGlobalMouseState(&x, &y);
        return true;
    }

    bool places_windows() const override {
        const char* d = SDL_GetCurrentVideoDriver();
        return !d || std::strcmp(d, "wayland") != 0;
    }

    void set_title(NativeWindow id, const std::string& title_utf8) override {
        if (NativeWin* w = find(id)) SDL_SetWindowTitle(w->sdl, title_utf8.c_str());
    }

    void set_owner(NativeWindow id, NativeWindow owner) override {
        NativeWin* w = find(id);
        NativeWin* o = find(owner);
        // On X11 a transient-for hint: window managers stack it over its owner.
        if (w && o) SDL_SetWindowModalFor(w->sdl, o->sdl);
    }

    void destroy_window(NativeWindow id) override {
        auto it = windows_.find(id);
        if (it == windows_.end()) return;
        by_sdl_.erase(SDL_GetWindowID(it->second->sdl));
        if (it->second->xid) by_xid_.erase(it->second->xid);
        if (xdpy_) {
            x11_stash::forget(it->second->xid);
            if (it->second->frame) x11_stash::forget(it->second->frame);
        }
        SDL_DestroyWindow(it->second->sdl);
        windows_.erase(it);
    }

    bool present(NativeWindow id, const std::uint32_t* px, int width, int height, int pitch,
                 const PixelArea& changed) override {
        return stage(id, px, width, height, pitch, changed) && show_staged(id);
    }

    bool stage(NativeWindow id, const std::uint32_t* px, int width, int height, int pitch,
               const PixelArea& changed) override {
        NativeWin* w = find(id);
        if (!w || !px || width <= 0 || height <= 0) return false;
        w->prepared_now();
        // Made again by SDL after every change of the window's size, with
        // nothing in it yet: then all of it is copied, else what changed.
        SDL_Surface* s = SDL_GetWindowSurface(w->sdl);
        if (!s) return false;
        SDL_Rect r{changed.x, changed.y, changed.width, changed.height};
        if (s != w->shown || s->w != w->shown_w || s->h != w->shown_h) {
            r = SDL_Rect{0, 0, width, height};
            // Fresh memory (shared with the X server): its pages asked for
            // at once cost a fraction of the faults of the copy below.
            if (s != w->prepared) prepare_fresh_memory(s->pixels, std::size_t(s->pitch) * std::size_t(s->h));
        }
        w->prepared = nullptr;
        const SDL_Rect bounds{0, 0, std::min(width, s->w), std::min(height, s->h)};
        if (!SDL_IntersectRect(&r, &bounds, &r)) return true;
        if (SDL_MUSTLOCK(s) && SDL_LockSurface(s) != 0) return false;
        const char* from =
            reinterpret_cast<const char*>(px) + std::size_t(r.y) * std::size_t(pitch) + std::size_t(r.x) * 4;
        char* to = static_cast<char*>(s->pixels) + std::size_t(r.y) * std::size_t(s->pitch) +
            std::size_t(r.x) * s->format->BytesPerPixel;
        if (s->format->format == SDL_PIXELFORMAT_RGB888) {
            for (int y = 0; y < r.h; ++y)
                std::memcpy(to + std::size_t(y) * std::size_t(s->pitch), from + std::size_t(y) * std::size_t(pitch),
                            std::size_t(r.w) * 4);
        } else {
            SDL_ConvertPixels(r.w, r.h, SDL_PIXELFORMAT_RGB888, from, pitch, s->format->format, to, s->pitch);
        }
        if (SDL_MUSTLOCK(s)) SDL_UnlockSurface(s);
        if (w->staged.w > 0) SDL_UnionRect(&w->staged, &r, &r);
        w->staged = r;
        w->shown = s;
        w->shown_w = s->w;
        w->shown_h = s->h;
        return true;
    }

    bool show_staged(NativeWindow id) override {
        NativeWin* w = find(id);
        if (!w) return false;
        const SDL_Rect r = w->staged;
        w->staged = SDL_Rect{};
        if (r.w <= 0 || r.h <= 0) return true;
        if (SDL_UpdateWindowSurfaceRects(w->sdl, &r, 1) != 0) {
            w->shown = nullptr;
            return false;
        }
        return true;
    }

    // The layer polls until this says there is nothing more; each such run
    // is one pass (see Pass).
    bool poll(BackendEvent& out) override {
        if (next_close(out)) return true;
        if (!pass_.open) begin_pass();
        SDL_Event e;
        while (next_in_pass(e)) {
            if (translate(e, out)) return true;
        }
        pass_.open = false;
        return false;
    }

    void wait(int timeout_ms) override {
        if (!pending_events_.empty()) return;
        // Kept back for the next pass, which comes at once.
        if (xdpy_ && x11_stash::any()) return;
        // A map still unanswered is asked for again in time.
        if (const int due = ms_to_next_map(); due >= 0 && (timeout_ms < 0 || due < timeout_ms))
            timeout_ms = std::max(due, 1);
        if (timeout_ms < 0) SDL_WaitEvent(nullptr);
        else if (timeout_ms == 0) SDL_PumpEvents();
        else SDL_WaitEventTimeout(nullptr, timeout_ms);
    }

    void wake() override {
        // One pending wake-up is enough however often we are woken.
        if (wake_pending_.exchange(true)) return;
        SDL_Event e{};
        e.type = wake_type_;
        if (SDL_PushEvent(&e) <= 0) wake_pending_ = false;
    }

private:
    SdlBackend(Uint32 wake_type, bool x11, bool wayland) : wake_type_(wake_type), x11_(x11), wayland_(wayland) {}

    // One pass over the desktop's events takes what had come when it began,
    // and at most kPassEvents of them or kPassTime, so that the layer's own
    // work (sent messages, paints, presents, a close) has its turn between
    // passes however fast events come.
    static constexpr int kPassEvents = 128;
    static constexpr std::chrono::milliseconds kPassTime{8};
    struct Pass {
        bool open = false;
        int taken = 0;
        std::chrono::steady_clock::time_point ends{};
    };

    void begin_pass() {
        ask_maps_again();
        if (xdpy_) x11_stash::put_back(xdpy_);
        SDL_PumpEvents();
        end_if_compositor_gone();
        pass_.open = true;
        pass_.taken = 0;
        // Counted from here: under a flood reading alone may take most of it.
        pass_.ends = std::chrono::steady_clock::now() + kPassTime;
    }

    // The next event SDL has read, while the pass lasts (at least one).
    bool next_in_pass(SDL_Event& e) {
        if (pass_.taken > 0 && (pass_.taken >= kPassEvents || std::chrono::steady_clock::now() >= pass_.ends))
            return false;
        if (SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) != 1) return false;
        ++pass_.taken;
        return true;
    }

    static wl_display* wayland_connection(SDL_Window* sdl) {
        SDL_SysWMinfo info;
        SDL_VERSION(&info.version);
        if (!SDL_GetWindowWMInfo(sdl, &info) || info.subsystem != SDL_SYSWM_WAYLAND) return nullptr;
        return info.info.wl.display;
    }

    // SDL takes a compositor that went away for the desktop's request to
    // end, and the programs would end as if closed by the user. It is the
    // loss of the display, as on X11.
    void end_if_compositor_gone() {
        if (!wl_ || !wl_display_get_error(wl_)) return;
        const char* name = std::getenv("WAYLAND_DISPLAY");
        end_with_lost_display(name && *name ? name : "wayland-0");
    }

    // Sizes, places and exposures of our X windows are kept back as they
    // are read, the latest of each only, and handed to SDL at the start of
    // a pass (x11_event_stash.h).
    void stash_events_of(::Display* d, unsigned long xid) {
        if (!xdpy_) {
            xdpy_ = d;
            x11_stash::install(
                d, [](void* self) { static_cast<SdlBackend*>(self)->wake(); }, this);
        }
        x11_stash::follow(xid);
    }

    NativeWin* find(NativeWindow id) {
        auto it = windows_.find(id);
        return it == windows_.end() ? nullptr : it->second.get();
    }

    // SDL maps a window and then waits in XIfEvent for its MapNotify. Under a
    // window manager the map is only a request, and a manager that is still
    // starting was seen to drop it: the program then waited for good. So
    // the map is asked for here, and asked again until the manager takes
    // the window; SDL learns of the map from the MapNotify as usual.
    void map_without_waiting(NativeWin& w) {
        XMapRaised(w.xdpy, w.xid);
        XFlush(w.xdpy);
        w.map_pending = true;
        w.map_interval = std::chrono::milliseconds(250);
        w.next_map = std::chrono::steady_clock::now() + w.map_interval;
    }

    // Whether the window is mapped or a manager has taken it (it sets
    // WM_STATE then, also for a window it keeps iconic or elsewhere).
    static bool map_answered(NativeWin& w) {
        XWindowAttributes a{};
        if (!XGetWindowAttributes(w.xdpy, w.xid, &a)) return true;
        if (a.map_state != IsUnmapped) return true;
        const Atom state = XInternAtom(w.xdpy, "WM_STATE", True);
        if (state == None) return false;
        Atom type = None;
        int format = 0;
        unsigned long n = 0, after = 0;
        unsigned char* data = nullptr;
        const bool managed = XGetWindowProperty(w.xdpy, w.xid, state, 0, 1, False, AnyPropertyType, &type, &format, &n,
                                                &after, &data) == Success &&
            type != None;
        if (data) XFree(data);
        return managed;
    }

    static std::vector<Atom> net_wm_state(NativeWin& w) {
        std::vector<Atom> out;
        Atom type = None;
        int format = 0;
        unsigned long n = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(w.xdpy, w.xid, XInternAtom(w.xdpy, "_NET_WM_STATE", False), 0, 64, False, XA_ATOM, &type,
                               &format, &n, &after, &data) == Success &&
            type == XA_ATOM && format == 32 && data) {
            const auto* atoms = reinterpret_cast<const unsigned long*>(data);
            out.assign(atoms, atoms + n);
        }
        if (data) XFree(data);
        return out;
    }

    // The manager's maximise and restore. SDL reads the state when it gets
    // round to a change and compares it with what it saw last, so a restore
    // and a maximise close together (ours told, then the manager's) were seen
    // as no change at all. Here it is compared with what the layer itself
    // last told or heard.
    bool follow_net_state(const XEvent& x, BackendEvent& out) {
        const auto it = by_xid_.find(x.xproperty.window);
        if (it == by_xid_.end()) return false;
        NativeWin& w = *it->second;
        if (x.xproperty.atom != XInternAtom(w.xdpy, "_NET_WM_STATE", False)) return false;
        const std::vector<Atom> now = net_wm_state(w);
        const auto has = [&](const char* name) {
            return std::find(now.begin(), now.end(), XInternAtom(w.xdpy, name, False)) != now.end();
        };
        const bool maximized = has("_NET_WM_STATE_MAXIMIZED_VERT") && has("_NET_WM_STATE_MAXIMIZED_HORZ");
        if (maximized == w.net_maximized) return false;
        w.net_maximized = maximized;
        // Iconic: coming back is SDL's to report.
        if (!maximized && has("_NET_WM_STATE_HIDDEN")) return false;
        out.kind = maximized ? BackendEvent::Kind::maximized : BackendEvent::Kind::restored;
        out.window = w.id;
        return true;
    }

    void ask_maps_again() {
        const auto now = std::chrono::steady_clock::now();
        for (auto& [id, w] : windows_) {
            if (!w->map_pending || now < w->next_map) continue;
            if (map_answered(*w)) {
                w->map_pending = false;
                continue;
            }
            XMapRaised(w->xdpy, w->xid);
            XFlush(w->xdpy);
            w->map_interval = std::min(w->map_interval * 2, std::chrono::milliseconds(2000));
            w->next_map = now + w->map_interval;
        }
    }

    // Milliseconds until a map is to be asked for again; -1 when none is.
    int ms_to_next_map() const {
        std::chrono::steady_clock::time_point next{};
        bool any = false;
        for (const auto& [id, w] : windows_)
            if (w->map_pending && (!any || w->next_map < next)) {
                next = w->next_map;
                any = true;
            }
        if (!any) return -1;
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(next - std::chrono::steady_clock::now());
        return int(std::max<std::chrono::milliseconds::rep>(left.count(), 0));
    }
    NativeWin* find_sdl(Uint32 sdl_id) {
        auto it = by_sdl_.find(sdl_id);
        return it == by_sdl_.end() ? nullptr : it->second;
    }
    NativeWindow id_of(Uint32 sdl_id) {
        NativeWin* w = find_sdl(sdl_id);
        return w ? w->id : 0;
    }

    // Turns one SDL event into a backend event; false for events the layer
    // does not need.
    bool translate(const SDL_Event& e, BackendEvent& out) {
        out = BackendEvent{};
        if (e.type == wake_type_) {
            wake_pending_ = false;
            return false;
        }
        switch (e.type) {
        case SDL_QUIT:
            // The desktop asks the application to end: every shown window
            // gets the desktop's close request.
            for (auto& [id, w] : windows_)
                if (SDL_GetWindowFlags(w->sdl) & SDL_WINDOW_SHOWN) pending_close_.push_back(id);
            return next_close(out);
        case SDL_WINDOWEVENT: return translate_window(e.window, out);
        case SDL_MOUSEMOTION:
            if (e.motion.which == SDL_TOUCH_MOUSEID) return false;
            out.kind = BackendEvent::Kind::mouse_move;
            out.window = id_of(e.motion.windowID);
            out.x = e.motion.x;
            out.y = e.motion.y;
            return out.window != 0;
        case SDL_SYSWMEVENT: return translate_x11(e.syswm, out);
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            if (x11_) return false;  // taken from the X event
            if (e.button.which == SDL_TOUCH_MOUSEID) return false;
            if (e.button.button > SDL_BUTTON_RIGHT) return false;
            out.kind = BackendEvent::Kind::mouse_button;
            out.window = id_of(e.button.windowID);
            out.x = e.button.x;
            out.y = e.button.y;
            out.button = e.button.button;  // 1 left, 2 middle, 3 right, as the layer counts
            out.down = e.type == SDL_MOUSEBUTTONDOWN;
            return out.window != 0;
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            out.kind = BackendEvent::Kind::key;
            out.window = id_of(e.key.windowID);
            out.vk = to_vk(e.key.keysym.sym);
            out.down = e.type == SDL_KEYDOWN;
            out.alt = (e.key.keysym.mod & KMOD_ALT) != 0;
            // The text a key press typed follows it at once.
            SDL_Event next;
            if (out.down && SDL_PeepEvents(&next, 1, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1 &&
                next.type == SDL_TEXTINPUT) {
                SDL_PeepEvents(&next, 1, SDL_GETEVENT, SDL_TEXTINPUT, SDL_TEXTINPUT);
                out.text = next.text.text;
            }
            // Keys without a virtual-key code of their own are not reported.
            return out.vk != 0;
        }
        default: return false;
        }
    }

    // SDL places a button event at the pointer position it last saw, which is
    // stale when no motion came since the window appeared or moved under a
    // resting pointer (the click then lands elsewhere, or nowhere). The X
    // event carries where the press really was.
    bool translate_x11(const SDL_SysWMEvent& e, BackendEvent& out) {
        if (!e.msg || e.msg->subsystem != SDL_SYSWM_X11) return false;
        const XEvent& x = e.msg->msg.x11.event;
        if (x.type == ReparentNotify || x.type == ConfigureNotify) return follow_frame(x, out);
        if (x.type == PropertyNotify) return follow_net_state(x, out);
        if (x.type != ButtonPress && x.type != ButtonRelease) return false;
        if (x.xbutton.button < Button1 || x.xbutton.button > Button3) return false;  // wheel and extra buttons
        const auto it = by_xid_.find(x.xbutton.window);
        if (it == by_xid_.end()) return false;
        // A left press where the desktop moves or sizes the window is SDL's
        // to hand over, as for SDL's own button events.
        const NativeWin& w = *it->second;
        if (x.xbutton.button == Button1 && w.hit_test) {
            const HitArea a = w.hit_test(x.xbutton.x, x.xbutton.y);
            if (to_sdl(a) != SDL_HITTEST_NORMAL) return false;
        }
        out.kind = BackendEvent::Kind::mouse_button;
        out.window = w.id;
        out.x = x.xbutton.x;
        out.y = x.xbutton.y;
        out.button = int(x.xbutton.button);  // 1 left, 2 middle, 3 right, as the layer counts
        out.down = x.type == ButtonPress;
        return true;
    }

    // Where the X window really is on the screen now. The place SDL reports
    // comes from the window's own configure events, which say nothing when
    // a manager moves its frame and not the window (Xwayland's manager in
    // weston does so without telling the window, which ICCCM asks for).
    bool x11_place(const NativeWin& w, int& x, int& y) {
        if (!w.xdpy || !w.xid) return false;
        ::Window child;
        return XTranslateCoordinates(w.xdpy, w.xid, DefaultRootWindow(w.xdpy), 0, 0, &x, &y, &child);
    }

    // The desktop moved the window (or says so); x, y is what it said.
    bool desktop_moved(NativeWin& w, int x, int y, BackendEvent& out) {
        x11_place(w, x, y);
        if (w.positions.consume(x, y)) return false;
        // Told where it is now, the layer has no older request outstanding.
        w.positions.clear();
        out.kind = BackendEvent::Kind::moved;
        out.window = w.id;
        out.x = x;
        out.y = y;
        return true;
    }

    // A manager's frame around one of our windows: its moves move the window.
    bool follow_frame(const XEvent& x, BackendEvent& out) {
        if (x.type == ReparentNotify) {
            const auto it = by_xid_.find(x.xreparent.window);
            if (it == by_xid_.end()) return false;
            NativeWin& w = *it->second;
            if (w.frame) x11_stash::forget(w.frame);
            w.frame = x.xreparent.parent == DefaultRootWindow(w.xdpy) ? 0 : x.xreparent.parent;
            if (w.frame) {
                XSelectInput(w.xdpy, w.frame, StructureNotifyMask);
                x11_stash::follow(w.frame);
            }
            return desktop_moved(w, x.xreparent.x, x.xreparent.y, out);
        }
        for (auto& [id, w] : windows_)
            if (w->frame && w->frame == x.xconfigure.window)
                return desktop_moved(*w, x.xconfigure.x, x.xconfigure.y, out);
        return false;
    }

    bool translate_window(const SDL_WindowEvent& e, BackendEvent& out) {
        NativeWin* w = find_sdl(e.windowID);
        if (!w) return false;
        out.window = w->id;
        switch (e.event) {
        case SDL_WINDOWEVENT_CLOSE: out.kind = BackendEvent::Kind::close_request; return true;
        case SDL_WINDOWEVENT_SHOWN: w->map_pending = false; return false;
        case SDL_WINDOWEVENT_EXPOSED: out.kind = BackendEvent::Kind::exposed; return true;
        case SDL_WINDOWEVENT_MOVED:
            // Wayland never says where a window is; SDL reports the
            // corner of the screen the window entered instead.
            if (wayland_) return false;
            return desktop_moved(*w, e.data1, e.data2, out);
        case SDL_WINDOWEVENT_SIZE_CHANGED:
            if (w->sizes.consume(e.data1, e.data2)) return false;
            out.kind = BackendEvent::Kind::resized;
            out.width = e.data1;
            out.height = e.data2;
            return true;
        case SDL_WINDOWEVENT_HIT_TEST:
            // Only the caption hands presses to the desktop without a
            // resize; a double click on it must still be seen.
            if (!w->hit_test || w->hit_test(w->last_hit.x, w->last_hit.y) != HitArea::caption) return false;
            out.kind = BackendEvent::Kind::caption_press;
            out.x = w->last_hit.x;
            out.y = w->last_hit.y;
            return true;
        case SDL_WINDOWEVENT_MINIMIZED: out.kind = BackendEvent::Kind::minimized; return true;
        case SDL_WINDOWEVENT_MAXIMIZED: out.kind = BackendEvent::Kind::maximized; return true;
        case SDL_WINDOWEVENT_RESTORED: out.kind = BackendEvent::Kind::restored; return true;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
        case SDL_WINDOWEVENT_FOCUS_LOST:
            out.kind = BackendEvent::Kind::focus;
            out.focused = e.event == SDL_WINDOWEVENT_FOCUS_GAINED;
            return true;
        default: return false;
        }
    }

    // A manager may give a window another place or size than asked (a
    // maximised one the work area). SDL waits a moment for its answer and
    // then takes it as the window's own without an event, so the layer
    // would keep the one it asked for. What the window really got is
    // reported as the desktop's doing.
    void report_if_managed_otherwise(NativeWin& w, int x, int y, int width, int height) {
        XSync(w.xdpy, False);
        XWindowAttributes a{};
        if (!XGetWindowAttributes(w.xdpy, w.xid, &a) || a.map_state != IsViewable) return;
        int rx = 0, ry = 0;
        ::Window child = 0;
        if (!XTranslateCoordinates(w.xdpy, w.xid, DefaultRootWindow(w.xdpy), 0, 0, &rx, &ry, &child)) return;
        BackendEvent e{};
        e.window = w.id;
        if (a.width != width || a.height != height) {
            w.sizes.consume(width, height);
            e.kind = BackendEvent::Kind::resized;
            e.width = a.width;
            e.height = a.height;
            pending_events_.push_back(e);
        }
        if (rx != x || ry != y) {
            w.positions.consume(x, y);
            e.kind = BackendEvent::Kind::moved;
            e.x = rx;
            e.y = ry;
            pending_events_.push_back(e);
        }
    }

    bool next_close(BackendEvent& out) {
        if (!pending_events_.empty()) {
            out = pending_events_.front();
            pending_events_.pop_front();
            return true;
        }
        if (pending_close_.empty()) return false;
        out.kind = BackendEvent::Kind::close_request;
        out.window = pending_close_.front();
        pending_close_.pop_front();
        return true;
    }

    const Uint32 wake_type_;
    const bool x11_;
    const bool wayland_;
    std::atomic<bool> wake_pending_{false};
    Pass pass_;
    ::Display* xdpy_ = nullptr;  // SDL's connection, once a window is on X11
    wl_display* wl_ = nullptr;  // the same on Wayland
    std::unordered_map<NativeWindow, std::unique_ptr<NativeWin>> windows_;
    std::unordered_map<Uint32, NativeWin*> by_sdl_;
    std::unordered_map<unsigned long, NativeWin*> by_xid_;
    std::deque<NativeWindow> pending_close_;
    std::deque<BackendEvent> pending_events_;  // found out, not told by SDL
    std::string error_;  // why the last window could not be made
};

}  // namespace

std::unique_ptr<Backend> make_sdl_backend(std::string& error) {
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    const bool has_x11 = x11 && *x11, has_wayland = wayland && *wayland;
    if (!has_x11 && !has_wayland) {
        error = "no display: neither DISPLAY nor WAYLAND_DISPLAY is set";
        return nullptr;
    }
    std::string why;
    auto made = SdlBackend::make(has_x11, has_wayland, why);
    if (made) return made;
    std::string where;
    if (has_x11) where = std::string("the X display \"") + x11 + "\"";
    if (has_x11 && has_wayland) where += " or ";
    if (has_wayland) where += std::string("the Wayland display \"") + wayland + "\"";
    error = "cannot open " + where + ": " + why;
    return nullptr;
}

}  // namespace win32
