// DefWindowProcA's non-client input: the caption boxes tracked until release,
// a drag on a maximised caption, and the system commands they send.
#include "user_nonclient.h"

#include <algorithm>
#include <cstdlib>

namespace win32 {

namespace {

constexpr int drag_distance = 4;  // SM_CXDRAG

POINT cursor_on_screen(const MSG& m, HWND hwnd) {
    int x, y;
    Backend& b = backend();
    if ((!b.thread_bound() || on_backend_thread()) && b.cursor_pos(x, y) && b.places_windows()) {
        // Exact even while the window moves under the pointer.
        (void)hwnd;
        return POINT{x, y};
    }
    return m.pt;
}

// Runs the thread's messages until the left button is released, the capture
// is lost or the window goes; mouse messages of hwnd go to on_mouse (move or
// release, point in window coordinates), other mouse input is dropped.
template <class F>
void track(HWND hwnd, F on_mouse) {
    SetCapture(hwnd);
    MSG m;
    for (;;) {
        BOOL got = GetMessageA(&m, nullptr, 0, 0);
        if (got == 0) {
            PostQuitMessage(int(m.wParam));
            break;
        }
        if (got < 0 || !IsWindow(hwnd) || GetCapture() != hwnd) break;
        if (m.message >= WM_MOUSEMOVE && m.message <= WM_RBUTTONUP) {
            if (m.hwnd != hwnd) continue;
            if (m.message != WM_MOUSEMOVE && m.message != WM_LBUTTONUP) continue;
            POINT pt{GET_X_LPARAM(m.lParam), GET_Y_LPARAM(m.lParam)};
            {
                std::lock_guard<std::mutex> lock(user().mutex);
                if (Window* w = find_window(hwnd)) {
                    RECT in = nonclient_insets(*w);
                    pt.x += in.left;
                    pt.y += in.top;
                }
            }
            on_mouse(m, pt);
            if (m.message == WM_LBUTTONUP) break;
            continue;
        }
        TranslateMessage(&m);
        DispatchMessageA(&m);
    }
    if (GetCapture() == hwnd) ReleaseCapture();
}

void set_pressed(HWND hwnd, int ht) {
    bool changed = false;
    with_window(hwnd, [&](Window& w) {
        changed = w.pressed_box != ht;
        w.pressed_box = ht;
    });
    if (changed) paint_nonclient(hwnd);
}

// A caption box acts on release over it, as a push button does.
void track_box(HWND hwnd, int ht) {
    RECT box{};
    bool enabled = false;
    with_window(hwnd, [&](Window& w) {
        box = caption_box_rect(w, ht);
        enabled = box_enabled(w, ht);
    });
    if (!enabled || box.right <= box.left) return;
    bool over = true, released = false;
    POINT at{};
    set_pressed(hwnd, ht);
    track(hwnd, [&](const MSG& m, POINT pt) {
        over = point_in(box, pt);
        set_pressed(hwnd, over ? ht : 0);
        if (m.message == WM_LBUTTONUP) {
            released = true;
            at = m.pt;
        }
    });
    set_pressed(hwnd, 0);
    if (!released || !over || !IsWindow(hwnd)) return;
    UINT cmd = SC_CLOSE;
    if (ht == HTMINBUTTON) cmd = SC_MINIMIZE;
    if (ht == HTMAXBUTTON) cmd = IsZoomed(hwnd) ? SC_RESTORE : SC_MAXIMIZE;
    SendMessageA(hwnd, WM_SYSCOMMAND, cmd, MAKELPARAM(at.x, at.y));
}

// A drag on a maximised window's caption restores it under the pointer,
// then moves it, where the desktop lets windows place themselves.
void drag_maximized(HWND hwnd, POINT start) {
    RECT max_rect{}, normal{};
    bool zoomed = false;
    with_window(hwnd, [&](Window& w) {
        zoomed = (w.style & WS_MAXIMIZE) && !(w.style & WS_MINIMIZE);
        max_rect = w.rect;
        normal = w.normal_rect;
    });
    if (!zoomed) return;
    bool restored = false;
    POINT grab{};
    const bool can_place = backend().places_windows();
    track(hwnd, [&](const MSG& m, POINT) {
        if (m.message != WM_MOUSEMOVE) return;
        const POINT p = cursor_on_screen(m, hwnd);
        if (!restored) {
            if (std::abs(p.x - start.x) <= drag_distance && std::abs(p.y - start.y) <= drag_distance) return;
            restored = true;
            const int mw = std::max<LONG>(1, max_rect.right - max_rect.left);
            const int nw = normal.right - normal.left, nh = normal.bottom - normal.top;
            // The pointer keeps its place along the caption, in proportion.
            grab.x = int(std::int64_t(start.x - max_rect.left) * nw / mw);
            grab.y = start.y - max_rect.top;
            const RECT to{p.x - grab.x, p.y - grab.y, p.x - grab.x + nw, p.y - grab.y + nh};
            if (can_place) with_window(hwnd, [&](Window& w) { w.normal_rect = to; });
            restore(hwnd, true);
            return;
        }
        if (can_place)
            SetWindowPos(hwnd, nullptr, p.x - grab.x, p.y - grab.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    });
}

HWND root_of(HWND hwnd) {
    std::lock_guard<std::mutex> lock(user().mutex);
    Window* w = top_level_of(find_window(hwnd));
    return w ? w->handle : nullptr;
}

}  // namespace

bool nonclient_default(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) {
    result = 0;
    switch (msg) {
    case WM_NCLBUTTONDOWN:
        if (wp == HTCLOSE || wp == HTMINBUTTON || wp == HTMAXBUTTON) track_box(hwnd, int(wp));
        else if (wp == HTCAPTION) SendMessageA(hwnd, WM_SYSCOMMAND, SC_MOVE | HTCAPTION, lp);
        return true;
    case WM_NCLBUTTONDBLCLK:
        if (wp == HTCAPTION) {
            bool can = false;
            with_window(hwnd, [&](Window& w) { can = !w.parent && (w.style & WS_MAXIMIZEBOX); });
            if (can) SendMessageA(hwnd, WM_SYSCOMMAND, IsZoomed(hwnd) || IsIconic(hwnd) ? SC_RESTORE : SC_MAXIMIZE, lp);
        }
        return true;
    case WM_SYSCOMMAND:
        switch (wp & 0xFFF0) {
        case SC_CLOSE: SendMessageA(hwnd, WM_CLOSE, 0, 0); break;
        case SC_MINIMIZE: ShowWindow(hwnd, SW_MINIMIZE); break;
        case SC_MAXIMIZE: ShowWindow(hwnd, SW_MAXIMIZE); break;
        case SC_RESTORE: ShowWindow(hwnd, SW_RESTORE); break;
        case SC_MOVE: drag_maximized(hwnd, POINT{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)}); break;
        default: break;
        }
        return true;
    case WM_SYSKEYDOWN:
        // Alt+F4 closes the window the focus is in.
        if (wp == VK_F4 && (lp & (LPARAM(1) << 29)))
            if (HWND top = root_of(hwnd)) SendMessageA(top, WM_SYSCOMMAND, SC_CLOSE, 0);
        return true;
    default: return false;
    }
}

}  // namespace win32
