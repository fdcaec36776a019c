// The window tree and its geometry: outer and client rectangles, parents,
// the window's text and data.
#include "rect.h"
#include "system_look.h"
#include "text.h"
#include "user_internal.h"

#include <algorithm>
#include <cstring>

namespace win32 {

// Answers window calls by looking handles up with find_window while user().mutex is held; of the
// helpers in the namespace, only set_native_title takes that lock itself. A top-level window's
// rect is in screen coordinates and a child's is in its parent's client coordinates, so positions
// come from walking up the parent handles and adding the non-client insets of each parent passed.
// Messages and backend calls go out after the mutex is released, since a window procedure may call
// back into functions that lock it. Changes of parent or style call geometry_changed while the
// lock is still held.
std::atomic<std::uint64_t> geometry_generation{1};

// Appends to out without clearing it, each window before its children and siblings in the order of
// the children list. A handle that no longer resolves adds nothing.
void collect_subtree(HWND h, std::vector<HWND>& out) {
    Window* w = find_window(h);
    if (!w) return;
    out.push_back(h);
    for (HWND c : w->children) collect_subtree(c, out);
}

// A window is not its own descendant, and a null ancestor gives false. The walk ends only at a
// window without a parent or a handle that is not found, so parent links must never form a ring.
bool is_descendant_locked(HWND child, HWND ancestor) {
    Window* w = find_window(child);
    while (w && w->parent) {
        if (w->parent == ancestor) return true;
        w = find_window(w->parent);
    }
    return false;
}

SIZE client_size(const Window& w) {
    RECT in = nonclient_insets(w);
    // The clamp keeps a window smaller than its frame at an empty client area: with insets of 4 on
    // both sides, a width of 100 leaves 92, while a width of 6 gives 0 and not -2.
    return SIZE{std::max(0, window_width(w) - in.left - in.right), std::max(0, window_height(w) - in.top - in.bottom)};
}

RECT client_rect(const Window& w) {
    SIZE s = client_size(w);
    return RECT{0, 0, s.cx, s.cy};
}

RECT nonclient_insets(const Window& w) { return frame_insets(frame_style_of(w), w.ex_style); }

int window_width(const Window& w) { return w.rect.right - w.rect.left; }
int window_height(const Window& w) { return w.rect.bottom - w.rect.top; }

// Gives null when w is null or when a parent handle on the way up is not found.
Window* top_level_of(Window* w) {
    while (w && w->parent) w = find_window(w->parent);
    return w;
}

// With a parent at (100, 50) whose insets are 4 left and 23 top, a child without a frame at (10,
// 20) has its client origin at (114, 93): the parent's (104, 73) plus the child's own offset.
POINT client_origin_on_screen(const Window& w) {
    RECT in = nonclient_insets(w);
    POINT p{w.rect.left + in.left, w.rect.top + in.top};
    if (w.parent) {
        if (Window* parent = find_window(w.parent)) {
            POINT o = client_origin_on_screen(*parent);
            p.x += o.x;
            p.y += o.y;
        }
    }
    return p;
}

// Outer top-left corner of w in its top-level window's surface.
POINT outer_in_surface(const Window& w) {
    POINT p{0, 0};
    const Window* c = &w;
    while (c->parent) {
        Window* parent = find_window(c->parent);
        if (!parent) break;
        RECT in = nonclient_insets(*parent);
        // The child's place is relative to the parent's client area, so the parent's insets turn
        // it into a place in the parent's outer area. The top-level window's own screen position
        // is never added: a child at (10, 20) under insets of 4 and 23 is at (14, 43) in the
        // surface.
        p.x += c->rect.left + in.left;
        p.y += c->rect.top + in.top;
        c = parent;
    }
    return p;
}

// One hidden or dying ancestor hides everything below it. Null counts as visible, so callers test
// the handle's window first.
bool visible_chain(const Window* w) {
    while (w) {
        if (!w->visible || w->destroying) return false;
        w = w->parent ? find_window(w->parent) : nullptr;
    }
    return true;
}

void set_native_title(HWND hwnd) {
    NativeWindow n = 0;
    std::string title;
    {
        std::lock_guard<std::mutex> lock(user().mutex);
        Window* w = find_window(hwnd);
        if (!w || !w->native) return;
        n = w->native;
        // The title and native handle are copied under the lock because the lambda runs without
        // it, when the Window may already have changed.
        title = ansi_to_utf8(w->text);
    }
    native_call([n, title](Backend& b) { b.set_title(n, title); });
}

}  // namespace win32

using namespace win32;

BOOL WINAPI GetWindowRect(HWND hwnd, LPRECT r) {
    std::lock_guard<std::mutex> lock(user().mutex);
    Window* w = find_window(hwnd);
    if (!w || !r) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    // Already in screen coordinates for a top-level window; only a child's rect needs the parent's
    // client origin added.
    RECT out = w->rect;
    if (w->parent) {
        if (Window* p = find_window(w->parent)) {
            POINT o = client_origin_on_screen(*p);
            out = offset(out, o.x, o.y);
        }
    }
    *r = out;
    return TRUE;
}

BOOL WINAPI GetClientRect(HWND hwnd, LPRECT r) {
    std::lock_guard<std::mutex> lock(user().mutex);
    Window* w = find_window(hwnd);
    if (!w || !r) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    *r = client_rect(*w);
    return TRUE;
}

namespace {

// Moves a point by the window's client origin: +1 to the screen, -1 from it.
BOOL shift_by_client_origin(HWND hwnd, LPPOINT p, int sign) {
    std::lock_guard<std::mutex> lock(user().mutex);
    Window* w = find_window(hwnd);
    if (!w || !p) return FALSE;
    // With an origin of (114, 93), client point (5, 5) becomes (119, 98) with sign +1, and sign -1
    // takes it back. On failure the point is left as it was.
    const POINT o = client_origin_on_screen(*w);
    p->x += sign * o.x;
    p->y += sign * o.y;
    return TRUE;
}

}  // namespace

BOOL WINAPI ClientToScreen(HWND hwnd, LPPOINT p) { return shift_by_client_origin(hwnd, p, 1); }

BOOL WINAPI ScreenToClient(HWND hwnd, LPPOINT p) { return shift_by_client_origin(hwnd, p, -1); }

BOOL WINAPI IsWindowVisible(HWND hwnd) {
    std::lock_guard<std::mutex> lock(user().mutex);
    Window* w = find_window(hwnd);
    return w && visible_chain(w);
}

BOOL WINAPI IsWindowEnabled(HWND hwnd) {
    std::lock_guard<std::mutex> lock(user().mutex);
    Window* w = find_window(hwnd);
    return w && w->enabled;
}

BOOL WINAPI EnableWindow(HWND hwnd, BOOL enable) {
    bool was_disabled;
    bool lose_focus = false;
    {
        std::lock_guard<std::mutex> lock(user().mutex);
        Window* w = find_window(hwnd);
        if (!w) return FALSE;
        was_disabled = !w->enabled;
        // Nothing changes when the window is already in the wanted state, so no WM_ENABLE is sent.
        // The result tells the state before the call, not success.
        if (was_disabled == !enable) return was_disabled;
        w->enabled = enable != FALSE;
        // Only noted here, as SetFocus has to wait until the lock is released.
        if (!enable) lose_focus = focus_within_locked(hwnd);
    }
    if (lose_focus) SetFocus(nullptr);
    SendMessageA(hwnd, WM_ENABLE, enable ? TRUE : FALSE, 0);
    if (enable) {
        // A window enabled again after the modal window above it went takes
        // the activation nobody else could take.
        bool take;
        {
            std::lock_guard<std::mutex> lock(user().mutex);
            // Looked up again because the WM_ENABLE handler may have destroyed, hidden or
            // reparented the window.
            Window* w = find_window(hwnd);
            take = w && !w->parent && visible_chain(w) && !user().active;
        }
        if (take)
            call_on_owner(hwnd, [hwnd]() -> LRESULT {
                activate_window(hwnd);
                return 0;
            });
    }
    return was_disabled;
}

HWND WINAPI GetParent(HWND hwnd) {
    std::lock_guard<std::mutex> lock(user().mutex);
    Window* w = find_window(hwnd);
    if (!w) return nullptr;
    // Popups answer with their owner, as Win32 does.
    if (!w->parent && (w->style & WS_POPUP)) return find_window(w->owner) ? w->owner : nullptr;
    return w->parent;
}

// A child window moves under another parent, keeping its place in its
// parent's client coordinates, on top of its new siblings. Only between
// parents: a child that would become a top-level window, or the reverse,
// would need its own surface and native window made or undone, and is refused.
HWND WINAPI SetParent(HWND hwnd, HWND parent) {
    std::lock_guard<std::mutex> lock(user().mutex);
    Window* w = find_window(hwnd);
    // A null parent passes the handle check below and is refused later as an invalid parameter,
    // not as an invalid handle.
    Window* np = parent ? find_window(parent) : nullptr;
    if (!w || (parent && !np)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    // Refusing the window itself and its descendants keeps the tree free of rings, on which the
    // walks up the parents would never end.
    if (!w->parent || !np || parent == hwnd || is_descendant_locked(parent, hwnd) || w->destroying || np->destroying) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    HWND old = w->parent;
    // The order among the siblings stays as it is in this case.
    if (old == parent) return old;
    if (Window* op = find_window(old)) {
        std::erase(op->children, hwnd);
        if (w->visible) {
            // The rect is still in the old parent's client coordinates, so it names the area there
            // that the child uncovers.
            RECT r = w->rect;
            invalidate_locked(*op, &r, true);
        }
    }
    np->children.push_back(hwnd);
    w->parent = parent;
    geometry_changed();
    if (w->visible) invalidate_locked(*w, nullptr, true);
    return old;
}

DWORD WINAPI GetWindowThreadProcessId(HWND hwnd, LPDWORD pid) {
    std::lock_guard<std::mutex> lock(user().mutex);
    Window* w = find_window(hwnd);
    if (!w) return 0;
    // The calling process's id serves for any window found; for an unknown handle pid is not
    // written.
    if (pid) *pid = DWORD(getpid());
    return w->queue->tid;
}

// ------------------------------------------------------------------ text

int WINAPI GetWindowTextA(HWND hwnd, LPSTR buf, int max) {
    if (!buf || max <= 0) return 0;
    // The owning thread asks through WM_GETTEXT, so its window procedure can supply the text;
    // other threads read the stored text directly without involving that procedure.
    if (owned_by_caller(hwnd)) return int(SendMessageA(hwnd, WM_GETTEXT, WPARAM(max), reinterpret_cast<LPARAM>(buf)));
    std::lock_guard<std::mutex> lock(user().mutex);
    Window* w = find_window(hwnd);
    if (!w) {
        buf[0] = 0;
        return 0;
    }
    // One byte is kept for the terminator: a five-character text with max 4 copies three
    // characters and returns 3.
    int n = std::min<int>(int(w->text.size()), max - 1);
    std::memcpy(buf, w->text.data(), std::size_t(n));
    buf[n] = 0;
    return n;
}

int WINAPI GetWindowTextLengthA(HWND hwnd) {
    if (owned_by_caller(hwnd)) return int(SendMessageA(hwnd, WM_GETTEXTLENGTH, 0, 0));
    std::lock_guard<std::mutex> lock(user().mutex);
    Window* w = find_window(hwnd);
    return w ? int(w->text.size()) : 0;
}

BOOL WINAPI SetWindowTextA(HWND hwnd, LPCSTR text) {
    if (!IsWindow(hwnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    // The lambda captures the caller's pointer, not a copy of the text, so the string must stay
    // valid until it has run.
    return BOOL(call_on_owner(
        hwnd, [hwnd, text]() -> LRESULT { return SendMessageA(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text)); }));
}

// ------------------------------------------------------------------ window data

LONG_PTR WINAPI GetWindowLongPtrA(HWND hwnd, int index) {
    std::lock_guard<std::mutex> lock(user().mutex);
    Window* w = find_window(hwnd);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    switch (index) {
    case GWLP_WNDPROC: return reinterpret_cast<LONG_PTR>(w->proc);
    case GWLP_HINSTANCE: return reinterpret_cast<LONG_PTR>(w->instance);
    case GWLP_ID: return w->id;
    // Visibility and the enabled state live in their own fields, so their style bits are put
    // together on reading.
    case GWL_STYLE: return LONG_PTR(w->style | (w->visible ? WS_VISIBLE : 0) | (w->enabled ? 0 : WS_DISABLED));
    case GWL_EXSTYLE: return LONG_PTR(w->ex_style);
    case GWLP_USERDATA: return w->user_data;
    default:
        // The whole value must fit: with 16 extra bytes and an 8-byte LONG_PTR, index 8 is
        // accepted and 9 refused. The sign is tested first, since a negative index would turn into
        // a huge size_t. The index need not be aligned, hence memcpy.
        if (index >= 0 && std::size_t(index) + sizeof(LONG_PTR) <= w->extra.size()) {
            LONG_PTR v;
            std::memcpy(&v, &w->extra[std::size_t(index)], sizeof v);
            return v;
        }
        SetLastError(ERROR_INVALID_INDEX);
        return 0;
    }
}

LONG_PTR WINAPI SetWindowLongPtrA(HWND hwnd, int index, LONG_PTR value) {
    std::lock_guard<std::mutex> lock(user().mutex);
    Window* w = find_window(hwnd);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    LONG_PTR old;
    switch (index) {
    case GWLP_WNDPROC:
        old = reinterpret_cast<LONG_PTR>(w->proc);
        w->proc = reinterpret_cast<WNDPROC>(value);
        return old;
    case GWLP_HINSTANCE:
        old = reinterpret_cast<LONG_PTR>(w->instance);
        w->instance = reinterpret_cast<HINSTANCE>(value);
        return old;
    case GWLP_ID:
        old = w->id;
        w->id = value;
        return old;
    case GWL_STYLE:
        old = LONG_PTR(w->style | (w->visible ? WS_VISIBLE : 0) | (w->enabled ? 0 : WS_DISABLED));
        // Only the first change saves the old style; further ones while frame_pending is set leave
        // frame_style alone, so it keeps the style from before the whole series.
        if (!w->frame_pending) {
            w->frame_style = w->style;
            w->frame_pending = true;
        }
        w->style = DWORD(value) & ~state_bits;
        geometry_changed();  // WS_CLIPSIBLINGS, which window DCs follow
        return old;
    case GWL_EXSTYLE:
        old = LONG_PTR(w->ex_style);
        w->ex_style = DWORD(value);
        geometry_changed();
        return old;
    case GWLP_USERDATA:
        old = w->user_data;
        w->user_data = value;
        return old;
    default:
        if (index >= 0 && std::size_t(index) + sizeof(LONG_PTR) <= w->extra.size()) {
            // The old value is read first because the write goes over the same bytes. A stored 0
            // and a refused index both return 0, but only the latter sets the last error.
            std::memcpy(&old, &w->extra[std::size_t(index)], sizeof old);
            std::memcpy(&w->extra[std::size_t(index)], &value, sizeof value);
            return old;
        }
        SetLastError(ERROR_INVALID_INDEX);
        return 0;
    }
}
