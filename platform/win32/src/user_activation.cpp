// Activation, keyboard focus and mouse capture.
#include "user_internal.h"

#include <algorithm>

namespace win32 {

namespace {

// The high word of WM_ACTIVATE's wParam says whether the window is minimised.
WPARAM minimized_word_locked(HWND hwnd) {
    // A handle with no window counts as not minimised. The 1 goes into the high word, 0x10000, so
    // the callers can or it with a WA_ code in the low word.
    Window* w = find_window(hwnd);
    return w && (w->style & WS_MINIMIZE) ? WPARAM(1) << 16 : 0;
}

}  // namespace

// Moves the activation under the lock and sends the messages after releasing it, because their
// handlers may call back into functions that take the same mutex. Child windows, unknown handles
// and the window already active are left alone.
void activate_window(HWND hwnd, WPARAM how) {
    HWND old;
    NativeWindow n;
    WPARAM old_min, new_min;
    {
        std::lock_guard<std::mutex> lock(user().mutex);
        auto& s = user();
        Window* w = find_window(hwnd);
        if (!w || w->parent || s.active == hwnd) return;
        old = s.active;
        old_min = minimized_word_locked(old);
        new_min = minimized_word_locked(hwnd);
        // Set before any message goes out, so a handler that asks sees the new active window, and
        // a nested call for the same window returns at once.
        s.active = hwnd;
        // Erased before it is inserted, so the window appears once. The front of this list is the
        // window activated last, which next_to_activate_locked tries first.
        std::erase(s.z_order, hwnd);
        s.z_order.insert(s.z_order.begin(), hwnd);
        n = w->native;
    }
    if (n) native_call([n](Backend& b) { b.raise(n); });
    // The lock has been released since old was read, so the window may be gone by now.
    if (old && IsWindow(old)) {
        SendMessageA(old, WM_ACTIVATE, WA_INACTIVE | old_min, reinterpret_cast<LPARAM>(hwnd));
        HWND o = old;
        // A caption is painted on its window's own thread; for another thread the work is posted.
        if (owned_by_caller(o)) paint_nonclient(o);
        else
            post_to_owner(o, [o]() -> LRESULT {
                paint_nonclient(o);
                return 0;
            });
    }
    // With WA_CLICKACTIVE, which is 2, and a minimised window, wParam is 0x10002.
    SendMessageA(hwnd, WM_ACTIVATE, how | new_min, reinterpret_cast<LPARAM>(old));
    paint_nonclient(hwnd);
}

// Leaves no window active. This may run from a queue, so it does nothing when the activation has
// moved on meanwhile.
void deactivate_window(HWND hwnd) {
    bool inside = false;
    WPARAM min;
    {
        std::lock_guard<std::mutex> lock(user().mutex);
        auto& s = user();
        if (s.active != hwnd) return;
        s.active = nullptr;
        inside = focus_within_locked(hwnd);
        min = minimized_word_locked(hwnd);
    }
    SendMessageA(hwnd, WM_ACTIVATE, WA_INACTIVE | min, 0);
    // A null handle skips SetFocus's activation step, so this cannot make the window active again.
    if (inside) SetFocus(nullptr);
    paint_nonclient(hwnd);
}

// The caller holds the lock. The owner is tried first, then the z-order from the front, limited to
// windows of thread tid; null means that none is visible, enabled and staying.
HWND next_to_activate_locked(HWND leaving, DWORD tid, bool skip_minimized) {
    // An owned window gives the activation back to its owner, whichever
    // thread that is on (a message box shown by a worker thread).
    if (Window* l = find_window(leaving)) {
        Window* o = l->owner ? top_level_of(find_window(l->owner)) : nullptr;
        if (o && o->handle != leaving && o->visible && o->enabled && !o->destroying &&
            !(skip_minimized && (o->style & WS_MINIMIZE)))
            return o->handle;
    }
    for (HWND h : user().z_order) {
        Window* w = find_window(h);
        if (h != leaving && w && w->visible && w->enabled && !w->destroying && w->queue->tid == tid &&
            !(skip_minimized && (w->style & WS_MINIMIZE)))
            return h;
    }
    return nullptr;
}

bool focus_within_locked(HWND hwnd) {
    HWND f = user().focus;
    return f && (f == hwnd || is_descendant_locked(f, hwnd));
}

}  // namespace win32

using namespace win32;

// ------------------------------------------------------------------ focus, capture

HWND WINAPI SetFocus(HWND hwnd) {
    // These can differ: before is the focus on entry, old the focus after activation. If A had it,
    // a handler gave it to B and C is now set, B gets WM_KILLFOCUS, C is told of B, and the caller
    // gets A.
    HWND old, before;
    HWND inactive_top = nullptr;
    {
        std::lock_guard<std::mutex> lock(user().mutex);
        auto& s = user();
        before = s.focus;
        if (hwnd) {
            Window* w = find_window(hwnd);
            if (!w || !w->enabled || w->destroying) return nullptr;
            // Another thread's window cannot take this thread's focus.
            if (w->queue->tid != current_thread_id()) return nullptr;
            Window* top = top_level_of(w);
            // Only noted here, since activate_window takes the mutex itself.
            if (top && top->enabled && s.active != top->handle) inactive_top = top->handle;
        }
    }
    // The focus window's top-level window is the active one.
    if (inactive_top) activate_window(inactive_top);
    {
        std::lock_guard<std::mutex> lock(user().mutex);
        auto& s = user();
        if (hwnd) {
            Window* w = find_window(hwnd);
            // Checked again because handlers run by the activation may have disabled or destroyed
            // the window.
            if (!w || !w->enabled || w->destroying) return nullptr;
        }
        old = s.focus;
        // A handler may already have set this focus; its messages are then not sent twice.
        if (old == hwnd) return before;
        s.focus = hwnd;
    }
    if (old && IsWindow(old)) SendMessageA(old, WM_KILLFOCUS, reinterpret_cast<WPARAM>(hwnd), 0);
    if (hwnd && IsWindow(hwnd)) SendMessageA(hwnd, WM_SETFOCUS, reinterpret_cast<WPARAM>(old), 0);
    // The focus as it was before the call, even when activation moved it.
    return before;
}

HWND WINAPI GetFocus() {
    std::lock_guard<std::mutex> lock(user().mutex);
    Window* w = find_window(user().focus);
    return w && w->queue->tid == current_thread_id() ? user().focus : nullptr;
}

HWND WINAPI GetActiveWindow() {
    std::lock_guard<std::mutex> lock(user().mutex);
    Window* w = find_window(user().active);
    return w && w->queue->tid == current_thread_id() ? user().active : nullptr;
}

HWND WINAPI SetCapture(HWND hwnd) {
    HWND old;
    {
        std::lock_guard<std::mutex> lock(user().mutex);
        if (!find_window(hwnd)) return nullptr;
        old = user().capture;
        user().capture = hwnd;
        // An explicit capture lasts beyond the release of the left button, which ends only an
        // implicit one.
        user().capture_implicit = false;
    }
    // Capturing again for the same window sends nothing.
    if (old && old != hwnd) SendMessageA(old, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(hwnd));
    return old;
}

BOOL WINAPI ReleaseCapture() {
    HWND old;
    {
        std::lock_guard<std::mutex> lock(user().mutex);
        old = user().capture;
        user().capture = nullptr;
        user().capture_implicit = false;
    }
    if (old) SendMessageA(old, WM_CAPTURECHANGED, 0, 0);
    return TRUE;
}

HWND WINAPI GetCapture() {
    std::lock_guard<std::mutex> lock(user().mutex);
    return user().capture;
}
