// Input routing: the backend's events become the messages of the windows'
// threads; the key state as programs read it.
#include "user_internal.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>

namespace win32 {

void note_key_state(const MSG& m) {
    auto& k = user().keys_read;
    switch (m.message) {
    case WM_KEYDOWN: k[m.wParam & 0xFF] = true; break;
    case WM_KEYUP: k[m.wParam & 0xFF] = false; break;
    case WM_LBUTTONDOWN: k[1] = true; break;
    case WM_LBUTTONUP: k[1] = false; break;
    case WM_RBUTTONDOWN: k[2] = true; break;
    case WM_RBUTTONUP: k[2] = false; break;
    case WM_MBUTTONDOWN: k[VK_MBUTTON] = true; break;
    case WM_MBUTTONUP: k[VK_MBUTTON] = false; break;
    }
}

// ------------------------------------------------------------------ input

namespace {

Window* window_by_native(NativeWindow n) {
    for (auto& [h, w] : user().windows)
        if (w->native == n) return w.get();
    return nullptr;
}

Window* top_level_at(POINT p) {
    for (HWND h : user().z_order) {
        Window* w = find_window(h);
        if (w && w->visible && !w->destroying && point_in(w->rect, p)) return w;
    }
    return nullptr;
}

}  // namespace

namespace {

// The deepest enabled visible child of w under a point in w's client coordinates.
Window* child_at(Window* w, POINT& p) {
    for (;;) {
        Window* hit = nullptr;
        for (auto it = w->children.rbegin(); it != w->children.rend(); ++it) {
            Window* c = find_window(*it);
            if (c && c->visible && !c->destroying && point_in(c->rect, p)) {
                hit = c;
                break;
            }
        }
        if (!hit || !hit->enabled) return w;
        RECT in = nonclient_insets(*hit);
        p.x -= hit->rect.left + in.left;
        p.y -= hit->rect.top + in.top;
        w = hit;
    }
}

WPARAM mouse_keys() {
    auto& s = user();
    WPARAM k = 0;
    if (s.keys[VK_LBUTTON]) k |= MK_LBUTTON;
    if (s.keys[VK_RBUTTON]) k |= MK_RBUTTON;
    if (s.keys[VK_MBUTTON]) k |= MK_MBUTTON;
    if (s.keys[VK_SHIFT]) k |= MK_SHIFT;
    if (s.keys[VK_CONTROL]) k |= MK_CONTROL;
    return k;
}

void push_input(Window* w, UINT msg, WPARAM wp, LPARAM lp, POINT screen) {
    auto& q = *w->queue;
    if (msg == WM_MOUSEMOVE && !q.input.empty() && q.input.back().message == WM_MOUSEMOVE &&
        q.input.back().hwnd == w->handle) {
        q.input.back().lParam = lp;
        q.input.back().wParam = wp;
        q.input.back().pt = screen;
    } else {
        q.input.push_back(MSG{w->handle, msg, wp, lp, GetTickCount(), screen});
    }
    wake_queue(q);
}

std::atomic<UINT> double_click_ms{500};

// A second press within the double-click time and rectangle of the first.
bool near_in_time_and_place(DWORD first_time, POINT first, DWORD now, POINT p) {
    const long long dx = std::llabs((long long)p.x - first.x), dy = std::llabs((long long)p.y - first.y);
    return now - first_time <= GetDoubleClickTime() && dx * 2 <= GetSystemMetrics(SM_CXDOUBLECLK) &&
        dy * 2 <= GetSystemMetrics(SM_CYDOUBLECLK);
}

// The last press on a client area, under the state mutex.
struct ClientPress {
    HWND hwnd = nullptr;
    int button = 0;
    DWORD time = 0;
    POINT at{};
};
ClientPress last_press;
// A press on a client area: the button's double-click message when it is
// the second of a double click and the window's class asks for them.
UINT press_message(const Window& target, int button, POINT screen) {
    const DWORD now = GetTickCount();
    const bool second = last_press.hwnd == target.handle && last_press.button == button &&
        near_in_time_and_place(last_press.time, last_press.at, now, screen);
    if (second && target.cls && (target.cls->style & CS_DBLCLKS)) {
        last_press = ClientPress{};
        return button == VK_LBUTTON ? WM_LBUTTONDBLCLK : button == VK_RBUTTON ? WM_RBUTTONDBLCLK : WM_MBUTTONDBLCLK;
    }
    last_press = ClientPress{target.handle, button, now, screen};
    return button == VK_LBUTTON ? WM_LBUTTONDOWN : button == VK_RBUTTON ? WM_RBUTTONDOWN : WM_MBUTTONDOWN;
}

// A left press on the non-client area: WM_NCLBUTTONDOWN with its hit-test
// code, or WM_NCLBUTTONDBLCLK for the second press of a double click on the
// caption. A press the desktop took to move the window has no release to
// track: only its double click is reported. Caller holds the lock.
void route_nonclient_press(Window& top, POINT screen, int ht, bool taken_by_desktop = false) {
    const DWORD now = GetTickCount();
    UINT msg = WM_NCLBUTTONDOWN;
    if (ht == HTCAPTION && top.last_nc_hit == HTCAPTION &&
        near_in_time_and_place(top.last_nc_time, top.last_nc_point, now, screen)) {
        msg = WM_NCLBUTTONDBLCLK;
        top.last_nc_hit = 0;
    } else {
        top.last_nc_hit = ht;
        top.last_nc_time = now;
        top.last_nc_point = screen;
    }
    if (taken_by_desktop && msg != WM_NCLBUTTONDBLCLK) return;
    if (taken_by_desktop && top.native) {
        // The second press began a move too; ended at once, it cannot undo
        // what the double click does.
        NativeWindow n = top.native;
        native_call([n](Backend& b) { b.cancel_desktop_move(n); });
    }
    push_input(&top, msg, WPARAM(ht), MAKELPARAM(screen.x, screen.y), screen);
}

// The enabled popup a disabled top-level window stands behind (a message
// box it owns), or null. Caller holds the lock.
Window* enabled_popup_locked(const Window& top) {
    for (auto& [h, w] : user().windows)
        if (w->owner == top.handle && !w->parent && w->visible && w->enabled && !w->destroying && w->created)
            return w.get();
    return nullptr;
}

void run_on_owner_locked(Window& w, std::function<LRESULT()> fn);

// A disabled window that is clicked or activated hands the activation, and
// so the keyboard, to the popup that keeps it disabled, as Win32 does.
bool activate_popup_instead_locked(const Window& top) {
    if (top.enabled) return false;
    Window* popup = enabled_popup_locked(top);
    if (!popup) return false;
    HWND h = popup->handle;
    NativeWindow n = popup->native;
    run_on_owner_locked(*popup, [h, n]() -> LRESULT {
        activate_window(h);
        // Raised and given the keyboard again even when it was still the
        // active one: the desktop has just given them to its owner.
        if (n) native_call([n](Backend& b) { b.raise(n); });
        return 0;
    });
    return true;
}

void route_mouse(const BackendEvent& ev) {
    auto& s = user();
    POINT screen{ev.x, ev.y};
    if (ev.window) {
        Window* w = window_by_native(ev.window);
        if (!w) return;
        screen = {w->rect.left + ev.x, w->rect.top + ev.y};
    }
    s.cursor = screen;
    bool down = ev.kind == BackendEvent::Kind::mouse_button && ev.down;
    bool up = ev.kind == BackendEvent::Kind::mouse_button && !ev.down;
    const int button = ev.button == 1 ? VK_LBUTTON : ev.button == 3 ? VK_RBUTTON : ev.button == 2 ? VK_MBUTTON : 0;
    if (ev.kind == BackendEvent::Kind::mouse_button && button) s.keys[button] = ev.down;
    if (ev.kind == BackendEvent::Kind::mouse_button && !button) return;
    UINT msg = WM_MOUSEMOVE;
    if (up) msg = button == VK_LBUTTON ? WM_LBUTTONUP : button == VK_RBUTTON ? WM_RBUTTONUP : WM_MBUTTONUP;

    Window* target = nullptr;
    POINT p{};
    if (s.capture) {
        target = find_window(s.capture);
        if (!target) return;
        POINT o = client_origin_on_screen(*target);
        p = {screen.x - o.x, screen.y - o.y};
    } else {
        Window* top = top_level_at(screen);
        if (!top) return;
        if (!top->enabled) {
            if (down) activate_popup_instead_locked(*top);
            return;
        }
        POINT o = client_origin_on_screen(*top);
        p = {screen.x - o.x, screen.y - o.y};
        RECT in = nonclient_insets(*top);
        int cw = window_width(*top) - in.left - in.right, ch = window_height(*top) - in.top - in.bottom;
        if (p.x < 0 || p.y < 0 || p.x >= cw || p.y >= ch) {
            // Non-client area: presses go to the window's default procedure,
            // which tracks the caption boxes; the rest is the desktop's.
            if (down && button == 1) {
                int ht = nonclient_hit(*top, screen.x - top->rect.left, screen.y - top->rect.top);
                if (ht != HTNOWHERE && ht != HTCLIENT) {
                    route_nonclient_press(*top, screen, ht);
                    s.capture = top->handle;
                    s.capture_implicit = true;
                }
            }
            return;
        }
        target = child_at(top, p);
    }
    if (down) msg = press_message(*target, button, screen);
    push_input(target, msg, mouse_keys(), MAKELPARAM(p.x, p.y), screen);
    if (up && button == 1 && s.capture_implicit) {
        s.capture = nullptr;
        s.capture_implicit = false;
    }
}

void route_key(const BackendEvent& ev) {
    auto& s = user();
    int vk = ev.vk & 0xFF;
    const bool was_down = s.keys[vk];
    s.keys[vk] = ev.down;
    HWND to = s.focus ? s.focus : s.active;
    Window* w = to ? find_window(to) : nullptr;
    // Keys the desktop gives a window the layer does not count as active
    // still reach it.
    if (!w && ev.window) w = window_by_native(ev.window);
    if (!w) return;
    // With Alt held (and not as AltGr), and for F10, keys are system keys.
    const bool sys = (ev.alt && !s.keys[VK_CONTROL]) || vk == VK_MENU || vk == VK_F10;
    // Bit 30: the key was down before (a repeat); bit 31: it is being released.
    LPARAM lp = 1 | (ev.down ? (was_down ? LPARAM(1) << 30 : 0) : (LPARAM(3) << 30)) | (ev.alt ? (LPARAM(1) << 29) : 0);
    UINT msg = ev.down ? (sys ? WM_SYSKEYDOWN : WM_KEYDOWN) : (sys ? WM_SYSKEYUP : WM_KEYUP);
    push_input(w, msg, WPARAM(vk), lp, s.cursor);
}

// Runs fn on the window's own thread, nobody waiting. Caller holds the lock.
void run_on_owner_locked(Window& w, std::function<LRESULT()> fn) {
    auto sm = std::make_shared<SentMessage>();
    sm->hwnd = w.handle;
    sm->task = std::move(fn);
    w.queue->sent.push_back(sm);
    wake_queue(*w.queue);
}

void route_event(const BackendEvent& ev) {
    using K = BackendEvent::Kind;
    auto& s = user();
    switch (ev.kind) {
    case K::mouse_move:
    case K::mouse_button: route_mouse(ev); break;
    case K::key: route_key(ev); break;
    case K::close_request: {
        Window* w = window_by_native(ev.window);
        if (!w) return;
        w->queue->posted.push_back(MSG{w->handle, WM_SYSCOMMAND, SC_CLOSE, 0, GetTickCount(), s.cursor});
        wake_queue(*w->queue);
        break;
    }
    case K::moved:
    case K::resized: {
        Window* w = window_by_native(ev.window);
        if (!w) return;
        HWND h = w->handle;
        int x = ev.x, y = ev.y, cx = ev.width, cy = ev.height;
        bool moved = ev.kind == K::moved;
        auto sm = std::make_shared<SentMessage>();
        sm->hwnd = h;
        sm->task = [h, x, y, cx, cy, moved]() -> LRESULT {
            follow_desktop_geometry(h, x, y, cx, cy, moved);
            return 0;
        };
        w->queue->sent.push_back(sm);
        wake_queue(*w->queue);
        break;
    }
    case K::exposed: {
        Window* w = window_by_native(ev.window);
        if (w) {
            if (w->surface) w->surface->all_changed = true;
            w->present_pending = true;
            wake_queue(*w->queue);
        }
        break;
    }
    case K::focus: {
        Window* w = window_by_native(ev.window);
        if (!w) return;
        HWND h = w->handle;
        if (ev.focused && activate_popup_instead_locked(*w)) break;
        if (ev.focused && s.active != h) {
            const WPARAM how = ev.by_press ? WA_CLICKACTIVE : WA_ACTIVE;
            run_on_owner_locked(*w, [h, how]() -> LRESULT {
                activate_window(h, how);
                return 0;
            });
        } else if (!ev.focused && s.active == h) {
            // Another program's window became active; when one of ours did,
            // its own activation has already moved s.active on.
            run_on_owner_locked(*w, [h]() -> LRESULT {
                deactivate_window(h);
                return 0;
            });
        }
        break;
    }
    case K::caption_press: {
        Window* w = window_by_native(ev.window);
        if (!w || !w->enabled) return;
        route_nonclient_press(*w, POINT{w->rect.left + ev.x, w->rect.top + ev.y}, HTCAPTION, true);
        break;
    }
    case K::minimized:
    case K::maximized:
    case K::restored: {
        Window* w = window_by_native(ev.window);
        if (!w) return;
        HWND h = w->handle;
        K kind = ev.kind;
        run_on_owner_locked(*w, [h, kind]() -> LRESULT {
            follow_desktop_state(h, kind);
            return 0;
        });
        break;
    }
    case K::dropped_files: route_drop_locked(ev); break;
    }
}

}  // namespace

void pump_backend() {
    Backend& b = backend();
    if (b.thread_bound() && !on_backend_thread()) return;
    BackendEvent ev;
    while (b.poll(ev)) {
        std::lock_guard<std::mutex> lock(user().mutex);
        route_event(ev);
    }
}

}  // namespace win32

using namespace win32;

BOOL WINAPI TranslateMessage(const MSG* m) {
    if (!m) return FALSE;
    // Key-up messages translate to nothing but count as translated.
    if (m->message == WM_KEYUP || m->message == WM_SYSKEYUP) return TRUE;
    if (m->message != WM_KEYDOWN && m->message != WM_SYSKEYDOWN) return FALSE;
    int vk = int(m->wParam);
    bool shift, ctrl;
    {
        std::lock_guard<std::mutex> lock(user().mutex);
        shift = user().keys_read[VK_SHIFT];
        ctrl = user().keys_read[VK_CONTROL];
    }
    int ch = -1;
    if (vk >= 'A' && vk <= 'Z') ch = ctrl ? vk - 'A' + 1 : (shift ? vk : vk - 'A' + 'a');
    else if (vk >= '0' && vk <= '9' && !shift) ch = vk;
    else if (vk == VK_SPACE) ch = ' ';
    else if (vk == VK_TAB) ch = '\t';
    else if (vk == VK_RETURN) ch = '\r';
    else if (vk == VK_ESCAPE) ch = 0x1B;
    else if (vk == VK_BACK) ch = 0x08;
    if (ch < 0) return TRUE;
    std::lock_guard<std::mutex> lock(user().mutex);
    Window* w = find_window(m->hwnd);
    if (!w) return TRUE;
    // Posted messages come before input, so the character precedes later keys.
    w->queue->posted.push_back(MSG{m->hwnd, UINT(m->message == WM_SYSKEYDOWN ? WM_SYSCHAR : WM_CHAR), WPARAM(ch),
                                   m->lParam, GetTickCount(), m->pt});
    wake_queue(*w->queue);
    return TRUE;
}

short WINAPI GetKeyState(int vk) {
    std::lock_guard<std::mutex> lock(user().mutex);
    auto& k = user().keys_read;
    bool down = false;
    if (vk >= 0 && vk < 256) down = k[vk];
    if (vk == VK_SHIFT) down = down || k[0xA0] || k[0xA1];
    if (vk == VK_CONTROL) down = down || k[0xA2] || k[0xA3];
    return down ? short(0x8000) : 0;
}

UINT WINAPI GetDoubleClickTime() { return double_click_ms.load(std::memory_order_relaxed); }

BOOL WINAPI SetDoubleClickTime(UINT ms) {
    double_click_ms.store(ms ? ms : 500, std::memory_order_relaxed);
    return TRUE;
}

BOOL WINAPI GetCursorPos(LPPOINT p) {
    if (!p) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    Backend& b = backend();
    int x = 0, y = 0;
    if ((!b.thread_bound() || on_backend_thread()) && b.cursor_pos(x, y)) {
        *p = POINT{x, y};
        return TRUE;
    }
    std::lock_guard<std::mutex> lock(user().mutex);
    *p = user().cursor;
    return TRUE;
}
