// The SDL backend on X11: Xlib's error handling, the connection held while
// SDL starts, and the window-manager protocol SDL leaves out or waits on
// (maps, _NET_WM_STATE, the manager's frame, where a window really is).
#include "sdl_driver.h"
#include "x11_event_stash.h"
#include "x11_shm.h"

#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>
#include <errno.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <unordered_map>
#include <vector>

namespace win32 {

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
int on_x_io_error(Display* display) { end_with_lost_display(display ? DisplayString(display) : nullptr); }

}  // namespace

void x11_before_start() { XSetIOErrorHandler(on_x_io_error); }

void x11_started() { XSetErrorHandler(on_x_error); }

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
        // Nothing listens there, it seems; but a busy server was seen
        // unreachable that way for a moment, so it is asked again too.
        if (std::chrono::steady_clock::now() >= give_up &&
            (e == ENOENT || e == ECONNREFUSED || e == ENOTDIR || e == EACCES)) {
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

std::string x_resource_string(Display* held) {
    const char* s = held ? XResourceManagerString(held) : nullptr;
    return s ? s : "";
}

void release_x_server(Display* held) {
    if (held) XCloseDisplay(held);
}

// SDL's X11 driver (2.26) makes its display 0 of the default screen's RandR
// outputs: the primary one, else the first connected one with a CRTC, at
// the size of that CRTC's mode; without RandR 1.3, the root window. Where
// this cannot say for sure what SDL will find, it says nothing.
bool probe_x_screen(Display* d, XScreen& out) {
    if (!d || ScreenCount(d) != 1) return false;
    // A setting that changes SDL's choice.
    if (const char* s = std::getenv("SDL_VIDEO_X11_XRANDR"); s && *s) return false;
    const int screen = DefaultScreen(d);
    const ::Window root = RootWindow(d, screen);
    int event_base = 0, error_base = 0, major = 0, minor = 0;
    if (!XRRQueryExtension(d, &event_base, &error_base) || !XRRQueryVersion(d, &major, &minor) ||
        (major == 1 && minor < 3) || major < 1) {
        out = XScreen{0, 0, DisplayWidth(d, screen), DisplayHeight(d, screen)};
        return out.width > 0 && out.height > 0;
    }
    XRRScreenResources* res = XRRGetScreenResourcesCurrent(d, root);
    if (!res) return false;
    const RROutput primary = XRRGetOutputPrimary(d, root);
    bool found = false, sure = res->noutput > 0;
    for (int pass = 0; pass < 2 && !found && sure; ++pass) {
        for (int i = 0; i < res->noutput && !found && sure; ++i) {
            const RROutput id = res->outputs[i];
            if (pass == 0 && id != primary) continue;
            if (pass == 1 && id == primary) continue;
            XRROutputInfo* o = XRRGetOutputInfo(d, res, id);
            if (!o) continue;
            if (o->crtc && o->connection != RR_Disconnected) {
                if (XRRCrtcInfo* c = XRRGetCrtcInfo(d, res, o->crtc)) {
                    sure = false;
                    for (int m = 0; m < res->nmode; ++m) {
                        if (res->modes[m].id != c->mode) continue;
                        int w = int(res->modes[m].width), h = int(res->modes[m].height);
                        if (c->rotation & (RR_Rotate_90 | RR_Rotate_270)) std::swap(w, h);
                        out = XScreen{c->x, c->y, w, h};
                        sure = found = w > 0 && h > 0;
                        break;
                    }
                    XRRFreeCrtcInfo(c);
                }
            }
            XRRFreeOutputInfo(o);
        }
    }
    XRRFreeScreenResources(res);
    return found;
}

// As SDL answers for its display: the desktop's _NET_WORKAREA within the
// display, or all of it.
void probe_x_work_area(Display* d, const XScreen& s, int& x, int& y, int& width, int& height) {
    x = s.x;
    y = s.y;
    width = s.width;
    height = s.height;
    if (!d) return;
    Atom type = None;
    int format = 0;
    unsigned long n = 0, after = 0;
    unsigned char* data = nullptr;
    const Atom area = XInternAtom(d, "_NET_WORKAREA", False);
    if (XGetWindowProperty(d, DefaultRootWindow(d), area, 0, 4, False, XA_CARDINAL, &type, &format, &n, &after,
                           &data) == Success &&
        data && n >= 4) {
        const long* v = reinterpret_cast<const long*>(data);
        const long x0 = std::max<long>(s.x, v[0]), y0 = std::max<long>(s.y, v[1]);
        const long x1 = std::min<long>(long(s.x) + s.width, v[0] + v[2]);
        const long y1 = std::min<long>(long(s.y) + s.height, v[1] + v[3]);
        if (x1 > x0 && y1 > y0) {
            x = int(x0);
            y = int(y0);
            width = int(x1 - x0);
            height = int(y1 - y0);
        } else {
            width = height = 0;
        }
    }
    if (data) XFree(data);
}

namespace {

struct X11Win final : DriverWindow {
    unsigned long xid = 0;
    ::Display* xdpy = nullptr;
    // The frame a window manager put the X window in, whose moves are watched.
    unsigned long frame = 0;
    // A map asked for that no one has answered yet, when to ask again, and
    // how long to wait after that.
    bool map_pending = false;
    std::chrono::steady_clock::time_point next_map{};
    std::chrono::milliseconds map_interval{0};
    // Maximised, as the layer last told the manager or the manager last said.
    bool net_maximized = false;
    // Presents from the layer's storage; null where it cannot.
    std::unique_ptr<ShmPresenter> shm;
};

X11Win* x11_of(const SdlWin& w) { return static_cast<X11Win*>(w.driver.get()); }

void send_to_root(::Display* d, XEvent& ev) {
    XSendEvent(d, DefaultRootWindow(d), False, SubstructureRedirectMask | SubstructureNotifyMask, &ev);
    XFlush(d);
}

class X11Driver final : public Driver {
public:
    explicit X11Driver(DriverHost& host) : host_(host) {}
    ~X11Driver() override {
        if (xdpy_) x11_stash::uninstall();
    }

    void attach(SdlWin& w) override {
        SDL_SysWMinfo info;
        SDL_VERSION(&info.version);
        if (!SDL_GetWindowWMInfo(w.sdl, &info) || info.subsystem != SDL_SYSWM_X11) return;
        auto x = std::make_unique<X11Win>();
        x->xid = info.info.x11.window;
        x->xdpy = info.info.x11.display;
        x->shm = ShmPresenter::make(x->xdpy, x->xid);
        by_xid_[x->xid] = &w;
        stash_events_of(x->xdpy, x->xid);
        w.driver = std::move(x);
    }

    void detach(SdlWin& w) override {
        X11Win* x = x11_of(w);
        if (!x) return;
        by_xid_.erase(x->xid);
        x->shm.reset();
        x11_stash::forget(x->xid);
        if (x->frame) x11_stash::forget(x->frame);
    }

    // XdndAware, version 5, on the window drag sources look for; without it
    // they offer it nothing.
    void accept_drops(SdlWin& w, bool accept) override {
        const X11Win* x = x11_of(w);
        if (!x || !x->xid) return;
        const Atom aware = XInternAtom(x->xdpy, "XdndAware", False);
        if (accept) {
            const Atom version = 5;
            XChangeProperty(x->xdpy, x->xid, aware, XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(&version), 1);
        } else {
            XDeleteProperty(x->xdpy, x->xid, aware);
        }
        XFlush(x->xdpy);
    }

    // _NET_WM_ICON: width, height and the pixels of each size in turn, one
    // long each as format-32 properties are passed.
    void set_icons(SdlWin& w, const std::vector<IconPicture>& icons) override {
        const X11Win* x = x11_of(w);
        if (!x || !x->xid || icons.empty()) return;
        std::vector<unsigned long> data;
        for (const IconPicture& p : icons) {
            data.push_back(unsigned(p.side));
            data.push_back(unsigned(p.side));
            data.insert(data.end(), p.pixels.begin(), p.pixels.end());
        }
        XChangeProperty(x->xdpy, x->xid, XInternAtom(x->xdpy, "_NET_WM_ICON", False), XA_CARDINAL, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(data.data()), int(data.size()));
        XFlush(x->xdpy);
    }

    // Where the X window really is on the screen now. The place SDL reports
    // comes from the window's own configure events, which say nothing when
    // a manager moves its frame and not the window (Xwayland's manager in
    // weston does so without telling the window, which ICCCM asks for).
    bool place(const SdlWin& w, int& x, int& y) override {
        const X11Win* xw = x11_of(w);
        if (!xw || !xw->xid) return false;
        ::Window child;
        return XTranslateCoordinates(xw->xdpy, xw->xid, DefaultRootWindow(xw->xdpy), 0, 0, &x, &y, &child);
    }

    // Presented from the layer's storage, a window has no surface of SDL's.
    bool prepares_surface(const SdlWin& w) const override {
        const X11Win* x = x11_of(w);
        return x && !(x->shm && x->shm->usable());
    }

    bool stage(SdlWin& w, const std::uint32_t* px, int width, int height, int pitch, const SDL_Rect& r) override {
        X11Win* x = x11_of(w);
        return x && x->shm && x->shm->stage(px, width, height, pitch, r);
    }

    bool show_staged(SdlWin& w) override {
        X11Win* x = x11_of(w);
        return x && x->shm && x->shm->show();
    }

    // A manager may give a window another place or size than asked (a
    // maximised one the work area). SDL waits a moment for its answer and
    // then takes it as the window's own without an event, so the layer
    // would keep the one it asked for. What the window really got is
    // reported as the desktop's doing.
    void placed(SdlWin& w, int x, int y, int width, int height) override {
        X11Win* xw = x11_of(w);
        if (!xw) return;
        XSync(xw->xdpy, False);
        XWindowAttributes a{};
        if (!XGetWindowAttributes(xw->xdpy, xw->xid, &a) || a.map_state != IsViewable) return;
        int rx = 0, ry = 0;
        ::Window child = 0;
        if (!XTranslateCoordinates(xw->xdpy, xw->xid, DefaultRootWindow(xw->xdpy), 0, 0, &rx, &ry, &child)) return;
        BackendEvent e{};
        e.window = w.id;
        if (a.width != width || a.height != height) {
            w.sizes.consume(width, height);
            e.kind = BackendEvent::Kind::resized;
            e.width = a.width;
            e.height = a.height;
            host_.report(e);
        }
        if (rx != x || ry != y) {
            w.positions.consume(x, y);
            e.kind = BackendEvent::Kind::moved;
            e.x = rx;
            e.y = ry;
            host_.report(e);
        }
    }

    // SDL maps a window and then waits in XIfEvent for its MapNotify. Under a
    // window manager the map is only a request, and a manager that is still
    // starting was seen to drop it: the program then waited for good. So
    // the map is asked for here, and asked again until the manager takes
    // the window; SDL learns of the map from the MapNotify as usual.
    // Hidden before it was mapped, SDL does not know of it.
    bool show(SdlWin& w, bool visible) override {
        X11Win* x = x11_of(w);
        if (!x) return false;
        if (visible) {
            XMapRaised(x->xdpy, x->xid);
            x->map_pending = true;
            x->map_interval = std::chrono::milliseconds(250);
            x->next_map = std::chrono::steady_clock::now() + x->map_interval;
        } else {
            x->map_pending = false;
            XWithdrawWindow(x->xdpy, x->xid, DefaultScreen(x->xdpy));
        }
        XFlush(x->xdpy);
        return true;
    }

    // An iconic window comes back when it is mapped again (ICCCM); SDL
    // would wait for the map for as long as the manager takes.
    bool restore(SdlWin& w) override {
        X11Win* x = x11_of(w);
        if (!x) return false;
        XMapRaised(x->xdpy, x->xid);
        XEvent ev{};
        ev.xclient.type = ClientMessage;
        ev.xclient.window = x->xid;
        ev.xclient.message_type = XInternAtom(x->xdpy, "_NET_ACTIVE_WINDOW", False);
        ev.xclient.format = 32;
        ev.xclient.data.l[0] = 1;  // from an application
        ev.xclient.data.l[1] = CurrentTime;
        send_to_root(x->xdpy, ev);
        return true;
    }

    void set_maximized(SdlWin& w, bool maximized) override {
        X11Win* x = x11_of(w);
        if (!x) return;
        x->net_maximized = maximized;
        ::Display* d = x->xdpy;
        const Atom state = XInternAtom(d, "_NET_WM_STATE", False);
        const Atom both[2] = {XInternAtom(d, "_NET_WM_STATE_MAXIMIZED_VERT", False),
                              XInternAtom(d, "_NET_WM_STATE_MAXIMIZED_HORZ", False)};
        if (!map_answered(*x)) {
            // Not the manager's yet: it reads the state when it takes the window.
            std::vector<Atom> now = net_wm_state(*x);
            now.erase(std::remove_if(now.begin(), now.end(), [&](Atom a) { return a == both[0] || a == both[1]; }),
                      now.end());
            if (maximized) now.insert(now.end(), both, both + 2);
            XChangeProperty(d, x->xid, state, XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(now.data()), int(now.size()));
            XFlush(d);
            return;
        }
        XEvent ev{};
        ev.xclient.type = ClientMessage;
        ev.xclient.window = x->xid;
        ev.xclient.message_type = state;
        ev.xclient.format = 32;
        ev.xclient.data.l[0] = maximized ? 1 : 0;  // _NET_WM_STATE_ADD / _REMOVE
        ev.xclient.data.l[1] = long(both[0]);
        ev.xclient.data.l[2] = long(both[1]);
        ev.xclient.data.l[3] = 1;  // from an application
        send_to_root(d, ev);
    }

    void cancel_desktop_move(SdlWin& w) override {
        X11Win* x = x11_of(w);
        if (!x) return;
        XEvent ev{};
        ev.xclient.type = ClientMessage;
        ev.xclient.window = x->xid;
        ev.xclient.message_type = XInternAtom(x->xdpy, "_NET_WM_MOVERESIZE", False);
        ev.xclient.format = 32;
        ev.xclient.data.l[2] = 11;  // _NET_WM_MOVERESIZE_CANCEL
        ev.xclient.data.l[3] = Button1;
        ev.xclient.data.l[4] = 1;  // from an application
        send_to_root(x->xdpy, ev);
    }

    // SDL's global mouse state can lag behind the pointer on X11; the
    // server itself knows.
    bool pointer(int& x, int& y) override {
        if (by_xid_.empty()) return false;
        const X11Win* xw = x11_of(*by_xid_.begin()->second);
        ::Window root, child;
        int wx, wy;
        unsigned mask;
        return XQueryPointer(xw->xdpy, DefaultRootWindow(xw->xdpy), &root, &child, &x, &y, &wx, &wy, &mask);
    }

    // The server's pointer, not SDL's last button events: the manager's focus
    // change arrives before the press it grabbed and replays.
    bool button_held_over(SdlWin& w, bool& known) override {
        known = false;
        const X11Win* xw = x11_of(w);
        if (!xw || !xw->xdpy || !xw->xid) return false;
        ::Window root, child;
        int rx, ry, wx, wy;
        unsigned mask;
        if (!XQueryPointer(xw->xdpy, xw->xid, &root, &child, &rx, &ry, &wx, &wy, &mask)) return false;
        known = true;
        if (!(mask & (Button1Mask | Button2Mask | Button3Mask))) return false;
        XWindowAttributes a{};
        if (!XGetWindowAttributes(xw->xdpy, xw->xid, &a)) return false;
        return wx >= 0 && wy >= 0 && wx < a.width && wy < a.height;
    }

    // SDL places a button event at the pointer position it last saw, which is
    // stale when no motion came since the window appeared or moved under a
    // resting pointer (the click then lands elsewhere, or nowhere). The X
    // event carries where the press really was.
    bool buttons_from_sdl() const override { return false; }

    bool translate(const SDL_SysWMEvent& e, BackendEvent& out) override {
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
        const SdlWin& w = *it->second;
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

    void shown(SdlWin& w) override {
        if (X11Win* x = x11_of(w)) x->map_pending = false;
    }

    void before_read() override {
        ask_maps_again();
        if (xdpy_) x11_stash::put_back(xdpy_);
    }

    bool events_kept() const override { return xdpy_ && x11_stash::any(); }

    // Until a map is to be asked for again.
    int ms_to_next_due() const override {
        std::chrono::steady_clock::time_point next{};
        bool any = false;
        for (const auto& [xid, w] : by_xid_) {
            const X11Win* x = x11_of(*w);
            if (x->map_pending && (!any || x->next_map < next)) {
                next = x->next_map;
                any = true;
            }
        }
        if (!any) return -1;
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(next - std::chrono::steady_clock::now());
        return int(std::max<std::chrono::milliseconds::rep>(left.count(), 0));
    }

private:
    // Sizes, places and exposures of our X windows are kept back as they
    // are read, the latest of each only, and handed to SDL at the start of
    // a pass (x11_event_stash.h).
    void stash_events_of(::Display* d, unsigned long xid) {
        if (!xdpy_) {
            xdpy_ = d;
            x11_stash::install(
                d, [](void* host) { static_cast<DriverHost*>(host)->wake(); }, &host_);
        }
        x11_stash::follow(xid);
    }

    // Whether the window is mapped or a manager has taken it (it sets
    // WM_STATE then, also for a window it keeps iconic or elsewhere).
    static bool map_answered(const X11Win& w) {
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

    static std::vector<Atom> net_wm_state(const X11Win& w) {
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
        SdlWin& w = *it->second;
        X11Win& xw = *x11_of(w);
        if (x.xproperty.atom != XInternAtom(xw.xdpy, "_NET_WM_STATE", False)) return false;
        const std::vector<Atom> now = net_wm_state(xw);
        const auto has = [&](const char* name) {
            return std::find(now.begin(), now.end(), XInternAtom(xw.xdpy, name, False)) != now.end();
        };
        const bool maximized = has("_NET_WM_STATE_MAXIMIZED_VERT") && has("_NET_WM_STATE_MAXIMIZED_HORZ");
        if (maximized == xw.net_maximized) return false;
        xw.net_maximized = maximized;
        // Iconic: coming back is SDL's to report.
        if (!maximized && has("_NET_WM_STATE_HIDDEN")) return false;
        out.kind = maximized ? BackendEvent::Kind::maximized : BackendEvent::Kind::restored;
        out.window = w.id;
        return true;
    }

    void ask_maps_again() {
        const auto now = std::chrono::steady_clock::now();
        for (auto& [xid, w] : by_xid_) {
            X11Win& x = *x11_of(*w);
            if (!x.map_pending || now < x.next_map) continue;
            if (map_answered(x)) {
                x.map_pending = false;
                continue;
            }
            XMapRaised(x.xdpy, x.xid);
            XFlush(x.xdpy);
            x.map_interval = std::min(x.map_interval * 2, std::chrono::milliseconds(2000));
            x.next_map = now + x.map_interval;
        }
    }

    bool moved(SdlWin& w, int x, int y, BackendEvent& out) {
        place(w, x, y);
        return desktop_moved(w, x, y, out);
    }

    // A manager's frame around one of our windows: its moves move the window.
    bool follow_frame(const XEvent& x, BackendEvent& out) {
        if (x.type == ReparentNotify) {
            const auto it = by_xid_.find(x.xreparent.window);
            if (it == by_xid_.end()) return false;
            SdlWin& w = *it->second;
            X11Win& xw = *x11_of(w);
            if (xw.frame) x11_stash::forget(xw.frame);
            xw.frame = x.xreparent.parent == DefaultRootWindow(xw.xdpy) ? 0 : x.xreparent.parent;
            if (xw.frame) {
                XSelectInput(xw.xdpy, xw.frame, StructureNotifyMask);
                x11_stash::follow(xw.frame);
            }
            return moved(w, x.xreparent.x, x.xreparent.y, out);
        }
        for (auto& [xid, w] : by_xid_) {
            const X11Win& xw = *x11_of(*w);
            if (xw.frame && xw.frame == x.xconfigure.window) return moved(*w, x.xconfigure.x, x.xconfigure.y, out);
        }
        return false;
    }

    DriverHost& host_;
    ::Display* xdpy_ = nullptr;  // SDL's connection, once a window is on X11
    std::unordered_map<unsigned long, SdlWin*> by_xid_;
};

}  // namespace

std::unique_ptr<Driver> make_x11_driver(DriverHost& host) { return std::make_unique<X11Driver>(host); }

}  // namespace win32
