// The minimised and maximised states of top-level windows, including the ones
// the desktop sets on its own.
#include "user_nonclient.h"

namespace win32 {

namespace {

// Where a maximised window goes: the work area with the sizing frame just
// off it, as WM_GETMINMAXINFO may change.
RECT maximized_rect(HWND hwnd) {
    int x = 0, y = 0, w = 0, h = 0;
    Backend& b = backend();
    if (!b.thread_bound() || on_backend_thread()) {
        b.work_area(x, y, w, h);
    } else {
        w = GetSystemMetrics(SM_CXSCREEN);
        h = GetSystemMetrics(SM_CYSCREEN);
    }
    RECT in{};
    with_window(hwnd, [&](Window& win) { in = nonclient_insets(win); });
    const int f = (in.left == in.right) ? in.left : 0;
    const MINMAXINFO mmi = ask_min_max_info(hwnd, w, h, f);
    return RECT{x + mmi.ptMaxPosition.x, y + mmi.ptMaxPosition.y, x + mmi.ptMaxPosition.x + mmi.ptMaxSize.x,
                y + mmi.ptMaxPosition.y + mmi.ptMaxSize.y};
}

NativeWindow native_of(HWND hwnd) {
    NativeWindow n = 0;
    with_window(hwnd, [&](Window& w) { n = w.native; });
    return n;
}

void tell_maximized(HWND hwnd, bool maximized) {
    if (NativeWindow n = native_of(hwnd)) native_call([n, maximized](Backend& b) { b.set_maximized(n, maximized); });
}

// Moves to r with the messages of a state change (WM_SIZE even when the size
// stays), showing the window when asked.
void place(HWND hwnd, const RECT& r, bool show, bool activate, bool from_desktop) {
    UINT flags = SWP_NOZORDER | SWP_FRAMECHANGED | swp_state_changed;
    if (show) flags |= SWP_SHOWWINDOW;
    if (!activate) flags |= SWP_NOACTIVATE;
    place_window(hwnd, r.left, r.top, r.right - r.left, r.bottom - r.top, flags, from_desktop);
}

void show_first(HWND hwnd) {
    bool visible = false;
    with_window(hwnd, [&](Window& w) { visible = w.visible; });
    if (!visible) call_window_proc(hwnd, WM_SHOWWINDOW, TRUE, 0);
}

// next: the active window hands the activation to the next top-level
// window, as SW_MINIMIZE does.
void minimize(HWND hwnd, bool activate, bool next = false) {
    RECT r{};
    bool already = false;
    with_window(hwnd, [&](Window& w) {
        already = w.style & WS_MINIMIZE;
        if (already) return;
        w.restore_maximized = w.style & WS_MAXIMIZE;
        w.style |= WS_MINIMIZE;
        r = w.rect;
    });
    if (already) return;
    show_first(hwnd);
    place(hwnd, r, true, false, false);
    if (NativeWindow n = native_of(hwnd)) native_call([n](Backend& b) { b.minimize(n); });
    if (activate) return;
    HWND to = nullptr;
    if (next) {
        std::lock_guard<std::mutex> lock(user().mutex);
        if (user().active == hwnd) to = next_to_activate_locked(hwnd, current_thread_id(), true);
    }
    if (to) activate_window(to);
    else deactivate_window(hwnd);
}

void maximize(HWND hwnd) {
    bool was_min = false, already = false;
    with_window(hwnd, [&](Window& w) {
        was_min = w.style & WS_MINIMIZE;
        already = (w.style & WS_MAXIMIZE) && !was_min;
        if (already) return;
        if (!(w.style & WS_MAXIMIZE)) w.normal_rect = w.rect;
        w.style = (w.style & ~WS_MINIMIZE) | WS_MAXIMIZE;
        w.desktop_maximized = false;
    });
    show_first(hwnd);
    if (already) {
        place_window(hwnd, 0, 0, 0, 0, SWP_SHOWWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER, false);
        return;
    }
    // Told first, so that a manager keeps the place it restores to.
    tell_maximized(hwnd, true);
    place(hwnd, maximized_rect(hwnd), true, true, false);
    if (was_min)
        if (NativeWindow n = native_of(hwnd)) native_call([n](Backend& b) { b.restore(n); });
}

}  // namespace

bool restore(HWND hwnd, bool activate) {
    bool was_min = false, to_max = false, was_max = false;
    RECT r{};
    with_window(hwnd, [&](Window& w) {
        was_min = w.style & WS_MINIMIZE;
        was_max = w.style & WS_MAXIMIZE;
        if (was_min) {
            w.style &= ~WS_MINIMIZE;
            to_max = w.restore_maximized && was_max;
            r = w.rect;
        } else if (was_max) {
            w.style &= ~WS_MAXIMIZE;
            // The desktop maximised it and puts back the place it keeps;
            // ours was taken after the desktop had already moved it.
            r = w.desktop_maximized ? w.rect : w.normal_rect;
            w.desktop_maximized = false;
        }
    });
    if (!was_min && !was_max) return false;
    show_first(hwnd);
    place(hwnd, to_max ? maximized_rect(hwnd) : r, true, activate, false);
    // Told after: a manager restores to the place it kept, which is ours.
    if (!was_min) tell_maximized(hwnd, false);
    if (was_min)
        if (NativeWindow n = native_of(hwnd)) native_call([n](Backend& b) { b.restore(n); });
    return true;
}

bool show_window_state(HWND hwnd, int cmd) {
    bool top = false;
    with_window(hwnd, [&](Window& w) { top = !w.parent; });
    if (!top) return false;
    switch (cmd) {
    case SW_MINIMIZE:
    case 11:  // SW_FORCEMINIMIZE
        minimize(hwnd, false, true);
        return true;
    case SW_SHOWMINNOACTIVE: minimize(hwnd, false); return true;
    case SW_SHOWMINIMIZED: minimize(hwnd, true); return true;
    case SW_SHOWMAXIMIZED: maximize(hwnd); return true;
    case SW_RESTORE:
    case SW_SHOWNORMAL:
    case SW_SHOWDEFAULT: return restore(hwnd, true);
    default: return false;
    }
}

int size_kind(const Window& w) {
    if (w.style & WS_MINIMIZE) return SIZE_MINIMIZED;
    if (w.style & WS_MAXIMIZE) return SIZE_MAXIMIZED;
    return SIZE_RESTORED;
}

void follow_desktop_state(HWND hwnd, BackendEvent::Kind kind) {
    using K = BackendEvent::Kind;
    bool change = false;
    RECT r{};
    with_window(hwnd, [&](Window& w) {
        r = w.rect;
        if (kind == K::minimized && !(w.style & WS_MINIMIZE)) {
            w.restore_maximized = w.style & WS_MAXIMIZE;
            w.style |= WS_MINIMIZE;
            change = true;
        } else if (kind == K::maximized && !(w.style & WS_MAXIMIZE)) {
            w.normal_rect = w.rect;
            w.style = (w.style & ~WS_MINIMIZE) | WS_MAXIMIZE;
            w.desktop_maximized = true;
            change = true;
        } else if (kind == K::restored && (w.style & WS_MINIMIZE)) {
            w.style &= ~WS_MINIMIZE;
            if (!w.restore_maximized) w.style &= ~WS_MAXIMIZE;
            change = true;
        } else if (kind == K::restored && w.desktop_maximized) {
            // The desktop put the size back itself; the new size follows.
            w.style &= ~WS_MAXIMIZE;
            w.desktop_maximized = false;
            change = true;
        }
    });
    if (!change) return;
    place(hwnd, r, false, false, true);
    if (kind == K::minimized) deactivate_window(hwnd);
}

}  // namespace win32

using namespace win32;

BOOL WINAPI IsIconic(HWND hwnd) {
    std::lock_guard<std::mutex> lock(user().mutex);
    Window* w = find_window(hwnd);
    return w && (w->style & WS_MINIMIZE);
}

BOOL WINAPI IsZoomed(HWND hwnd) {
    std::lock_guard<std::mutex> lock(user().mutex);
    Window* w = find_window(hwnd);
    return w && (w->style & WS_MAXIMIZE) && !(w->style & WS_MINIMIZE);
}
