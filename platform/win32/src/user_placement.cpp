// Placement: SetWindowPos and what it applies, size limits, ShowWindow.
#include "rect.h"
#include "gdi_internal.h"
#include "pixel_store.h"
#include "system_look.h"
#include "user_internal.h"

#include <algorithm>
#include <climits>

namespace win32 {

namespace {

void resize_surface(const std::shared_ptr<Surface>& surface, int w, int h) {
    Surface& s = *surface;
    std::lock_guard<std::mutex> lock(s.mutex);
    if (s.width == w && s.height == h) return;
    if (s.px.empty()) {
        // Never used: still all white, nothing to keep.
        s.width = w;
        s.height = h;
        geometry_changed();
        return;
    }
    PixelStore::get().resize(surface, w, h);
    geometry_changed();
}

// The screen less the desktop's panels, as the backend last said (threads
// that may not call the backend use what it said on its own thread).
RECT work_area_rect() {
    static std::mutex cache_mutex;
    static RECT cached{0, 0, 0, 0};
    Backend& b = backend();
    if (!b.thread_bound() || on_backend_thread()) {
        int x = 0, y = 0, w = 0, h = 0;
        b.work_area(x, y, w, h);
        if (w > 0 && h > 0) {
            std::lock_guard<std::mutex> lock(cache_mutex);
            cached = RECT{x, y, x + w, y + h};
            return cached;
        }
    } else {
        std::lock_guard<std::mutex> lock(cache_mutex);
        if (cached.right > cached.left && cached.bottom > cached.top) return cached;
    }
    int sw, sh;
    screen_dimensions(sw, sh);
    return RECT{0, 0, sw, sh};
}

// The layer's own bound, whatever a window procedure asked for: a
// top-level window's surface is never larger than a few screens.
void bound_size(HWND hwnd, int& cx, int& cy) {
    cx = std::max(cx, 0);
    cy = std::max(cy, 0);
    {
        std::lock_guard<std::mutex> lock(user().mutex);
        Window* w = find_window(hwnd);
        if (!w || w->parent) return;
    }
    int sw, sh;
    screen_dimensions(sw, sh);
    RECT screens{0, 0, sw, sh};
    AdjustWindowRectEx(&screens, WS_OVERLAPPEDWINDOW, FALSE, 0);
    cx = std::min<int>({cx, 4 * (screens.right - screens.left), kMaxNativeSize});
    cy = std::min<int>({cy, 4 * (screens.bottom - screens.top), kMaxNativeSize});
}

// The least move that brings [lo, hi) inside [from, to); where it is wider,
// its low end goes to from.
long long least_move(long long lo, long long hi, long long from, long long to) {
    if (hi - lo > to - from || lo < from) return from - lo;
    if (hi > to) return to - hi;
    return 0;
}

}  // namespace

// A top-level window stays where the user can reach it: where the place
// asked for would put any of its caption row (title and boxes) off the work
// area, it goes the least distance that brings the whole row on, its left
// end first when the row is wider. And no native position wraps: the whole
// window stays inside the 16-bit plane.
void keep_reachable(HWND hwnd, int& x, int& y, int cx, int cy) {
    bool captioned;
    {
        std::lock_guard<std::mutex> lock(user().mutex);
        Window* w = find_window(hwnd);
        if (!w || w->parent) return;
        captioned = has_caption(w->style);
    }
    if (captioned) {
        const RECT work = work_area_rect();
        const long long left = (long long)x + frame_size, right = (long long)x + cx - frame_size;
        const long long top = (long long)y + frame_size, bottom = top + caption_height;
        const long long dx = least_move(left, std::max(left, right), work.left, work.right);
        const long long dy = least_move(top, bottom, work.top, work.bottom);
        x = int(std::clamp<long long>(x + dx, INT_MIN, INT_MAX));
        y = int(std::clamp<long long>(y + dy, INT_MIN, INT_MAX));
    }
    x = std::clamp(x, kNativeCoordMin, kNativeCoordMax - std::min(cx, kMaxNativeSize));
    y = std::clamp(y, kNativeCoordMin, kNativeCoordMax - std::min(cy, kMaxNativeSize));
}

// At creation framed top-level windows get their track sizes; every

bool asks_min_max(const Window& w) { return !w.parent && (has_caption(w.style) || (w.style & WS_THICKFRAME)); }

bool asks_min_max(HWND hwnd) {
    std::lock_guard<std::mutex> lock(user().mutex);
    Window* w = find_window(hwnd);
    return w && asks_min_max(*w);
}

MINMAXINFO ask_min_max_info(HWND hwnd, int width, int height, int frame) {
    MINMAXINFO mmi{};
    mmi.ptMaxSize = {width + 2 * frame, height + 2 * frame};
    mmi.ptMaxPosition = {-frame, -frame};
    mmi.ptMinTrackSize = {GetSystemMetrics(SM_CXMINTRACK), GetSystemMetrics(SM_CYMINTRACK)};
    mmi.ptMaxTrackSize = {GetSystemMetrics(SM_CXMAXTRACK), GetSystemMetrics(SM_CYMAXTRACK)};
    call_window_proc(hwnd, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&mmi));
    return mmi;
}

// The track sizes Win32 keeps a framed window within, as the window
// procedure answers WM_GETMINMAXINFO.
void apply_track_size(HWND hwnd, int& cx, int& cy) {
    int sw, sh;
    screen_dimensions(sw, sh);
    const MINMAXINFO mmi = ask_min_max_info(hwnd, sw, sh, frame_size);
    cx = std::min<int>(std::max<int>(cx, mmi.ptMinTrackSize.x), std::max<int>(mmi.ptMaxTrackSize.x, 0));
    cy = std::min<int>(std::max<int>(cy, mmi.ptMinTrackSize.y), std::max<int>(mmi.ptMaxTrackSize.y, 0));
}

void clamp_size(HWND hwnd, int& cx, int& cy) {
    if (asks_min_max(hwnd)) apply_track_size(hwnd, cx, cy);
    bound_size(hwnd, cx, cy);
}

void expect_window_content(HWND hwnd, int width, int height, bool client_area) {
    // Below this the growth costs little anyway.
    constexpr std::size_t kWorthIt = std::size_t(1) << 20;
    std::shared_ptr<Surface> s;
    long long cx = std::max(width, 0), cy = std::max(height, 0);
    {
        std::lock_guard<std::mutex> lock(user().mutex);
        Window* w = find_window(hwnd);
        if (!w || w->parent || !w->surface) return;
        if (client_area) {
            const RECT in = nonclient_insets(*w);
            cx += in.left + in.right;
            cy += in.top + in.bottom;
        }
        s = w->surface;
    }
    int ocx = int(std::min<long long>(cx, INT_MAX)), ocy = int(std::min<long long>(cy, INT_MAX));
    bound_size(hwnd, ocx, ocy);
    const std::size_t n = std::size_t(ocx) * std::size_t(ocy);
    if (n < kWorthIt) return;
    std::lock_guard<std::mutex> lock(s->mutex);
    if (n <= std::size_t(s->width) * std::size_t(s->height) || n <= s->px.capacity()) return;
    PixelStore::get().expect(*s, n);
}

}  // namespace win32

using namespace win32;

// ------------------------------------------------------------------ placement

namespace {

// Win32 erases what a move uncovered before SetWindowPos returns, so a
// WM_PAINT handler that draws without BeginPaint is not wiped afterwards.
void erase_now(HWND hwnd) {
    Region upd;
    {
        std::lock_guard<std::mutex> lock(user().mutex);
        Window* w = find_window(hwnd);
        if (!w || !w->erase || !w->has_update) return;
        upd = w->update;
    }
    // Only the update region is erased.
    HDC dc = make_window_dc(hwnd, true);
    if (dc) clip_window_dc(dc, upd);
    bool erased = call_window_proc(hwnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0) != 0;
    free_window_dc(dc);
    std::lock_guard<std::mutex> lock(user().mutex);
    if (Window* w = find_window(hwnd); w && erased) w->erase = false;
}

// Moves a child within its siblings (bottom first): to the top, the
// bottom, or just below `after`. True when the order changed.
bool restack_child(Window& parent, HWND hwnd, HWND after) {
    auto& kids = parent.children;
    const std::vector<HWND> before = kids;
    std::erase(kids, hwnd);
    auto pos = kids.end();
    if (after == HWND_BOTTOM) {
        pos = kids.begin();
    } else if (after != HWND_TOP && after != HWND_TOPMOST && after != HWND_NOTOPMOST) {
        auto it = std::find(kids.begin(), kids.end(), after);
        if (it != kids.end()) pos = it;
    }
    kids.insert(pos, hwnd);
    return kids != before;
}

// One SetWindowPos on the window's own thread, as it goes through its steps.
struct Placement {
    HWND hwnd = nullptr;
    HWND after = nullptr;
    // from_desktop: the native window was already moved or sized by the user;
    // the layer follows and asks nothing back, so a late answer of ours can
    // never undo a later change made on the desktop.
    bool from_desktop = false;
    WINDOWPOS wp{};
    UINT flags = 0;
    bool top = false;
    RECT old{};
    RECT rect{};
    bool moved = false, sized = false;
    bool shown = false, hidden = false, raised = false;
    std::shared_ptr<Surface> surface;
    NativeWindow native = 0;
    bool has_nc = false;
    // Asked for by another thread, which waits: the native window follows
    // once it has its answer (on X11 a resize costs several round trips).
    bool for_other_thread = false;
};

// The rectangle asked for, as the window procedure and the size bounds
// leave it. False when the window is gone.
bool compute_rect(Placement& p, int x, int y, int cx, int cy) {
    {
        std::lock_guard<std::mutex> lock(user().mutex);
        Window* w = find_window(p.hwnd);
        if (!w) return false;
        p.old = w->rect;
        p.top = !w->parent;
    }
    const RECT& old = p.old;
    p.wp = WINDOWPOS{p.hwnd, p.after, x, y, cx, cy, p.flags};
    if (p.flags & SWP_NOMOVE) {
        p.wp.x = old.left;
        p.wp.y = old.top;
    }
    if (p.flags & SWP_NOSIZE) {
        p.wp.cx = old.right - old.left;
        p.wp.cy = old.bottom - old.top;
    }
    call_window_proc(p.hwnd, WM_WINDOWPOSCHANGING, 0, reinterpret_cast<LPARAM>(&p.wp));
    UINT flags = p.wp.flags;
    int nx = (flags & SWP_NOMOVE) ? old.left : p.wp.x;
    int ny = (flags & SWP_NOMOVE) ? old.top : p.wp.y;
    int ncx = (flags & SWP_NOSIZE) ? old.right - old.left : p.wp.cx;
    int ncy = (flags & SWP_NOSIZE) ? old.bottom - old.top : p.wp.cy;
    if (!(flags & SWP_NOSIZE)) bound_size(p.hwnd, ncx, ncy);
    // What the user did on the desktop stands as the desktop has it.
    if (!p.from_desktop) keep_reachable(p.hwnd, nx, ny, ncx, ncy);
    p.rect = RECT{nx, ny, nx + ncx, ny + ncy};
    p.moved = p.rect.left != old.left || p.rect.top != old.top;
    p.sized = (p.rect.right - p.rect.left) != (old.right - old.left) ||
        (p.rect.bottom - p.rect.top) != (old.bottom - old.top);
    if (!p.moved) flags |= SWP_NOMOVE;
    if (!p.sized && !(flags & swp_state_changed)) flags |= SWP_NOSIZE;
    p.flags = flags;
    return true;
}

// The new rectangle, visibility and Z order. Caller holds the mutex.
void apply_locked(Placement& p, Window& w) {
    auto& s = user();
    w.rect = p.rect;
    if ((p.flags & SWP_SHOWWINDOW) && !w.visible) {
        w.visible = true;
        p.shown = true;
    }
    if ((p.flags & SWP_HIDEWINDOW) && w.visible) {
        w.visible = false;
        p.hidden = true;
    }
    if (p.top && !(p.flags & SWP_NOZORDER)) {
        // Topmost first.
        std::erase(s.z_order, p.hwnd);
        auto pos = s.z_order.begin();
        if (p.after == HWND_BOTTOM) {
            pos = s.z_order.end();
        } else if (p.after != HWND_TOPMOST && p.after != HWND_NOTOPMOST && find_window(p.after)) {
            auto it = std::find(s.z_order.begin(), s.z_order.end(), p.after);
            if (it != s.z_order.end()) pos = it + 1;
        }
        s.z_order.insert(pos, p.hwnd);
        p.raised = true;
    } else if (!p.top && !(p.flags & SWP_NOZORDER)) {
        Window* parent = find_window(w.parent);
        if (parent && restack_child(*parent, p.hwnd, p.after) && w.visible && !(p.flags & SWP_NOREDRAW)) {
            RECT r = w.rect;
            invalidate_locked(*parent, &r, true);
        }
    }
    // Rectangle and visibility (and, with SWP_FRAMECHANGED, the frame as the
    // style now says).
    if ((p.flags & SWP_FRAMECHANGED) && w.frame_pending) {
        const RECT before = nonclient_insets(w);
        w.frame_pending = false;
        const RECT after = nonclient_insets(w);
        if (before.left != after.left || before.top != after.top || before.right != after.right ||
            before.bottom != after.bottom)
            invalidate_locked(w, nullptr, true);
    }
    geometry_changed();
}

// What the change uncovered or resized is to be painted again. Caller holds
// the mutex.
void invalidate_changed_locked(const Placement& p, Window& w, SIZE old_client, SIZE new_client) {
    if (p.shown) {
        invalidate_locked(w, nullptr, true);
    } else if (p.sized && !(p.flags & SWP_NOREDRAW)) {
        UINT cs = w.cls ? w.cls->style : 0;
        bool whole = ((cs & CS_HREDRAW) && old_client.cx != new_client.cx) ||
            ((cs & CS_VREDRAW) && old_client.cy != new_client.cy);
        if (whole) {
            invalidate_locked(w, nullptr, true);
        } else {
            RECT area{0, 0, 0, 0};
            if (new_client.cx > old_client.cx) area = unite(area, RECT{old_client.cx, 0, new_client.cx, new_client.cy});
            if (new_client.cy > old_client.cy) area = unite(area, RECT{0, old_client.cy, new_client.cx, new_client.cy});
            if (!empty_rect(area)) invalidate_locked(w, &area, true);
        }
    }
    if (!p.top && (p.moved || p.sized || p.hidden || p.shown) && !(p.flags & SWP_NOREDRAW)) {
        // The parent shows through where the child was.
        if (Window* parent = find_window(w.parent)) {
            RECT old = p.old;
            if (p.hidden || p.moved || p.sized) invalidate_locked(*parent, &old, true);
            if (!p.hidden && w.visible) invalidate_locked(w, nullptr, true);
        }
    }
}

// The surface and the native window follow a top-level window.
void follow_natively(Placement& p) {
    const int nx = p.rect.left, ny = p.rect.top;
    const int ncx = p.rect.right - p.rect.left, ncy = p.rect.bottom - p.rect.top;
    if (p.sized && p.surface) resize_surface(p.surface, ncx, ncy);
    if (NativeWindow n = p.native) {
        auto call = [&p](std::function<void(Backend&)> fn) {
            if (p.for_other_thread) native_call_soon(std::move(fn));
            else native_call(std::move(fn));
        };
        if ((p.moved || p.sized) && !p.from_desktop)
            call([n, nx, ny, ncx, ncy](Backend& b) { b.move_resize(n, nx, ny, ncx, ncy); });
        if (p.shown) call([n](Backend& b) { b.show(n, true); });
        if (p.hidden) call([n](Backend& b) { b.show(n, false); });
        if (p.raised && !p.shown && !p.hidden) call([n](Backend& b) { b.raise(n); });
    }
}

// A shown top-level window becomes active unless asked not to; a hidden
// active one passes activation to the topmost other window of its thread.
void hand_over_activation(const Placement& p) {
    HWND hwnd = p.hwnd;
    bool visible_now = IsWindowVisible(hwnd);
    if (visible_now && !(p.flags & SWP_NOACTIVATE)) {
        bool is_active;
        {
            std::lock_guard<std::mutex> lock(user().mutex);
            is_active = user().active == hwnd;
        }
        if (!is_active) activate_window(hwnd);
    }
    if (p.has_nc && (p.sized || p.shown || (p.flags & SWP_FRAMECHANGED)) && visible_now)
        SendMessageA(hwnd, WM_NCPAINT, 1, 0);
    if (visible_now) erase_now(hwnd);
    if (p.hidden) {
        HWND next = nullptr;
        bool was_active = false;
        {
            std::lock_guard<std::mutex> lock(user().mutex);
            auto& s = user();
            if (s.active == hwnd) {
                was_active = true;
                s.active = nullptr;
                next = next_to_activate_locked(hwnd, current_thread_id());
            }
        }
        if (was_active) paint_nonclient(hwnd);
        if (next) activate_window(next);
    }
}

BOOL set_window_pos_here(HWND hwnd, HWND after, int x, int y, int cx, int cy, UINT flags, bool from_desktop = false,
                         bool for_other_thread = false) {
    Placement p;
    p.for_other_thread = for_other_thread;
    p.hwnd = hwnd;
    p.after = after;
    p.flags = flags;
    p.from_desktop = from_desktop;
    if (!compute_rect(p, x, y, cx, cy)) return FALSE;
    {
        std::lock_guard<std::mutex> lock(user().mutex);
        Window* w = find_window(hwnd);
        if (!w) return FALSE;
        SIZE old_client = client_size(*w);
        apply_locked(p, *w);
        invalidate_changed_locked(p, *w, old_client, client_size(*w));
        if (p.top) {
            p.surface = w->surface;
            p.native = w->native;
            RECT in = nonclient_insets(*w);
            p.has_nc = in.left || in.top;
            if (p.shown || p.hidden || p.sized) schedule_present_locked(*w);
        }
    }
    if (p.top) {
        follow_natively(p);
        hand_over_activation(p);
    }
    p.wp.x = p.rect.left;
    p.wp.y = p.rect.top;
    p.wp.cx = p.rect.right - p.rect.left;
    p.wp.cy = p.rect.bottom - p.rect.top;
    p.wp.flags = p.flags;
    call_window_proc(hwnd, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&p.wp));
    return TRUE;
}

}  // namespace

namespace win32 {
BOOL place_window(HWND hwnd, int x, int y, int cx, int cy, UINT flags, bool from_desktop) {
    return set_window_pos_here(hwnd, nullptr, x, y, cx, cy, flags, from_desktop);
}

void follow_desktop_geometry(HWND hwnd, int x, int y, int cx, int cy, bool moved) {
    UINT flags = SWP_NOZORDER | SWP_NOACTIVATE | (moved ? SWP_NOSIZE : SWP_NOMOVE);
    set_window_pos_here(hwnd, nullptr, x, y, cx, cy, flags, true);
}
}  // namespace win32

BOOL WINAPI SetWindowPos(HWND hwnd, HWND after, int x, int y, int cx, int cy, UINT flags) {
    if (!IsWindow(hwnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    const DWORD caller = current_thread_id();
    return BOOL(call_on_owner(hwnd, [=]() -> LRESULT {
        return set_window_pos_here(hwnd, after, x, y, cx, cy, flags, false, current_thread_id() != caller);
    }));
}

BOOL WINAPI MoveWindow(HWND hwnd, int x, int y, int cx, int cy, BOOL repaint) {
    return SetWindowPos(hwnd, nullptr, x, y, cx, cy, SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0 : SWP_NOREDRAW));
}

BOOL WINAPI ShowWindow(HWND hwnd, int cmd) {
    if (!IsWindow(hwnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    return BOOL(call_on_owner(hwnd, [hwnd, cmd]() -> LRESULT {
        bool was, child;
        {
            std::lock_guard<std::mutex> lock(user().mutex);
            Window* w = find_window(hwnd);
            if (!w) return FALSE;
            was = w->visible;
            child = w->parent != nullptr;
        }
        if (cmd == SW_HIDE) {
            if (!was) return FALSE;
            call_window_proc(hwnd, WM_SHOWWINDOW, FALSE, 0);
            set_window_pos_here(hwnd, nullptr, 0, 0, 0, 0,
                                SWP_HIDEWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
            return TRUE;
        }
        if (show_window_state(hwnd, cmd)) return was ? TRUE : FALSE;
        if (!was) call_window_proc(hwnd, WM_SHOWWINDOW, TRUE, 0);
        UINT flags = SWP_SHOWWINDOW | SWP_NOMOVE | SWP_NOSIZE;
        if (child || cmd == SW_SHOWNA || cmd == SW_SHOWNOACTIVATE || cmd == SW_SHOWMINNOACTIVE)
            flags |= SWP_NOACTIVATE | SWP_NOZORDER;
        set_window_pos_here(hwnd, nullptr, 0, 0, 0, 0, flags);
        return was ? TRUE : FALSE;
    }));
}
