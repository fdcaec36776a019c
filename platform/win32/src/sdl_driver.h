// Inside the SDL backend: the generic part (SDL's windows, staging and
// presenting, SDL's events) and the part of each window system it runs on,
// which does what SDL does not do, or does not do right, there.
#ifndef LAYER_SDL_DRIVER_H
#define LAYER_SDL_DRIVER_H

#include <win32/backend.h>

#include "pixel_store.h"

#include <SDL.h>

#include <algorithm>
#include <deque>
#include <memory>
#include <string>
#include <utility>
#include <vector>

struct _XDisplay;

namespace win32 {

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

// What a window system's part keeps of one window.
class DriverWindow {
public:
    virtual ~DriverWindow() = default;
};

// One window of the backend.
struct SdlWin {
    NativeWindow id = 0;
    SDL_Window* sdl = nullptr;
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
    // Staged by the window system's part instead.
    bool staged_by_driver = false;
    // A new window surface whose fresh pages the pixel store is asking for
    // while SDL waits for the server (see move_resize).
    SDL_Surface* prepared = nullptr;
    PendingWork preparing;
    void prepared_now() { preparing.wait(); }
    // The layer lets the desktop drop files on it; the files of a drop
    // under way, as SDL hands them over one by one.
    bool accepts_drops = false;
    std::vector<std::string> dropping;
    // The window system part's own; null where it keeps nothing.
    std::unique_ptr<DriverWindow> driver;
    ~SdlWin() { prepared_now(); }
};

// The desktop moved the window to x, y (where it really is): an event for
// the layer unless the layer asked for that place itself.
inline bool desktop_moved(SdlWin& w, int x, int y, BackendEvent& out) {
    if (w.positions.consume(x, y)) return false;
    // Told where it is now, the layer has no older request outstanding.
    w.positions.clear();
    out.kind = BackendEvent::Kind::moved;
    out.window = w.id;
    out.x = x;
    out.y = y;
    return true;
}

// A square picture of the window's icon, 0xAARRGGBB rows top-down.
struct IconPicture {
    int side = 0;
    std::vector<std::uint32_t> pixels;
};
// The window icon in the sizes a desktop chooses from (16, 32, 48 and 64).
std::vector<IconPicture> icon_pictures(const unsigned char* ico, std::size_t size);

// What a window system's part may ask of the generic backend.
class DriverHost {
public:
    virtual ~DriverHost() = default;
    virtual void wake() = 0;
    // An event found out by asking, not told by SDL: handed out next.
    virtual void report(const BackendEvent& e) = 0;
};

// A window system's part. Each hook's default is what SDL does by itself.
class Driver {
public:
    virtual ~Driver() = default;
    // SDL made a window: false, with `error`, when it cannot show pixels here.
    virtual bool accepts(SDL_Window*, std::string&) { return true; }
    virtual void attach(SdlWin&) {}
    virtual void detach(SdlWin&) {}

    virtual bool places_windows() const { return true; }
    // Where the window really is on the screen, when SDL may not know.
    virtual bool place(const SdlWin&, int&, int&) { return false; }
    // Keeps a size asked for to be applied later; true when it is not
    // to be applied now.
    virtual bool hold_size(SdlWin&, int, int) { return false; }
    // Whether the window's new surface is worth preparing after a resize.
    virtual bool prepares_surface(const SdlWin&) const { return false; }
    // Presenting without SDL's window surface: stage takes the pixels where
    // they are (false: SDL's surface is to be used), show_staged puts them.
    virtual bool stage(SdlWin&, const std::uint32_t*, int, int, int, const SDL_Rect&) { return false; }
    virtual bool show_staged(SdlWin&) { return false; }
    // Asked for a place and size that differ from what the window had.
    virtual void placed(SdlWin&, int, int, int, int) {}
    // True when done here instead of by SDL.
    virtual bool show(SdlWin&, bool) { return false; }
    virtual bool restore(SdlWin&) { return false; }
    virtual void set_maximized(SdlWin&, bool) {}
    // Tells drag sources whether the window takes dropped files.
    virtual void accept_drops(SdlWin&, bool) {}
    // Offers the icon in several sizes, after SDL set its one.
    virtual void set_icons(SdlWin&, const std::vector<IconPicture>&) {}
    virtual void cancel_desktop_move(SdlWin&) {}
    virtual bool pointer(int&, int&) { return false; }
    // Whether a mouse button is held down with the pointer over the window;
    // false with `known` false when the window system does not say here.
    virtual bool button_held_over(SdlWin&, bool& known) {
        known = false;
        return false;
    }

    // Events: whether SDL's button and move events are to be believed; the
    // window system's own events; SDL says a window is shown.
    virtual bool buttons_from_sdl() const { return true; }
    virtual bool moves_from_sdl() const { return true; }
    virtual bool translate(const SDL_SysWMEvent&, BackendEvent&) { return false; }
    virtual void shown(SdlWin&) {}
    // Around SDL's reading of a pass's events.
    virtual void before_read() {}
    virtual void after_read() {}
    // Events kept back for the next pass, which then comes at once.
    virtual bool events_kept() const { return false; }
    // Milliseconds until the part has something to do again; -1: nothing.
    virtual int ms_to_next_due() const { return -1; }
};

// The backend once SDL's video runs, with the part of the window system
// SDL took; `wake_type` is the event type registered for wake().
std::unique_ptr<Backend> make_started_sdl_backend(std::uint32_t wake_type, bool on_x11, bool on_wayland);

std::unique_ptr<Driver> make_x11_driver(DriverHost& host);
std::unique_ptr<Driver> make_wayland_driver();

// X11 before SDL starts: a lost connection ends the process at once; the
// connection held while SDL makes its own (null, with `why`, when none can
// be made); after SDL started on X11, harmless errors are dropped.
void x11_before_start();
_XDisplay* hold_x_server(std::string& why);
void release_x_server(_XDisplay* held);
// The server's resources (its RESOURCE_MANAGER property) as read when
// `held` connected; empty when none or no connection.
std::string x_resource_string(_XDisplay* held);
// The screen SDL will report as its display 0, asked of the X server on
// `held`; false when that cannot be told without SDL. The work area as SDL
// will give it, asked again at each call.
struct XScreen {
    int x = 0, y = 0, width = 0, height = 0;
};
bool probe_x_screen(_XDisplay* held, XScreen& out);
void probe_x_work_area(_XDisplay* held, const XScreen& screen, int& x, int& y, int& width, int& height);
void x11_started();

// The connection to the display is lost: says so on stderr and ends the
// process at once.
[[noreturn]] void end_with_lost_display(const char* name);

// The layer's virtual-key code of an SDL key (0: none); SDL's hit-test
// answer for a part of a window.
int to_vk(SDL_Keycode k);
SDL_HitTestResult to_sdl(HitArea a);

}  // namespace win32

#endif
