// Painting: update regions, BeginPaint/EndPaint and window DCs.
#include "rect.h"
#include "gdi_internal.h"
#include "user_internal.h"

#include <algorithm>

namespace win32 {

// Adds r (client coordinates) to the update region of w and its visible
// children. Caller holds the lock.
void invalidate_locked(Window& w, const RECT* r, bool erase) {
    RECT client = client_rect(w);
    RECT area = r ? intersect(*r, client) : client;
    // An empty area also ends the descent, since its overlap with each child is empty too.
    if (!empty_rect(area)) {
        w.update.unite(area);
        w.has_update = true;
        // A pending erase is kept: a later call with erase false does not cancel it.
        w.erase = w.erase || erase;
        wake_queue(*w.queue);
    }
    for (HWND ch : w.children) {
        Window* c = find_window(ch);
        if (!c || !c->visible) continue;
        RECT part = intersect(area, c->rect);
        if (empty_rect(part)) continue;
        RECT in = nonclient_insets(*c);
        // Child rectangles are in the parent's client coordinates, so the child's corner and its
        // insets come off. With the child at (100, 50) and insets of 2 and 20, a part starting at
        // (110, 80) starts at (8, 10) in the child. A part over its frame alone falls outside its
        // client area, and the recursive call drops it.
        RECT local = offset(part, -(c->rect.left + in.left), -(c->rect.top + in.top));
        invalidate_locked(*c, &local, erase);
    }
}

// Works in the coordinates of the top-level window's surface: finds the window's origin and size
// there, narrows the clip by each ancestor, then lists the sibling rectangles that cover what is
// left. False when the window or the surface is missing.
bool resolve_window_target(HWND hwnd, bool client_area, WindowTarget& out) {
    std::lock_guard<std::mutex> lock(user().mutex);
    // Read before the state it stands for: a change made meanwhile leaves
    // the target one generation behind and resolved again, never the reverse.
    out = WindowTarget{};
    out.generation = geometry_now();
    Window* w = find_window(hwnd);
    if (!w) return false;
    Window* top = top_level_of(w);
    if (!top || !top->surface) return false;
    out.surface = top->surface;
    POINT o = outer_in_surface(*w);
    RECT in = client_area ? nonclient_insets(*w) : RECT{0, 0, 0, 0};
    out.origin = POINT{o.x + in.left, o.y + in.top};
    SIZE size = client_area ? client_size(*w) : SIZE{window_width(*w), window_height(*w)};
    RECT clip{out.origin.x, out.origin.y, out.origin.x + size.cx, out.origin.y + size.cy};
    // Within the client areas of every ancestor, and of the surface.
    std::vector<Window*> chain;
    // The chain takes w and its ancestors up to, but not including, the top-level window, as the
    // second pass needs a parent for each entry.
    for (Window* c = w; c->parent;) {
        Window* parent = find_window(c->parent);
        if (!parent) break;
        POINT po = outer_in_surface(*parent);
        RECT pin = nonclient_insets(*parent);
        SIZE ps = client_size(*parent);
        clip = intersect(clip, RECT{po.x + pin.left, po.y + pin.top, po.x + pin.left + ps.cx, po.y + pin.top + ps.cy});
        chain.push_back(c);
        c = parent;
    }
    clip = intersect(clip, RECT{0, 0, window_width(*top), window_height(*top)});
    // A child that is hidden, or has a hidden ancestor, still resolves, but with nothing to draw
    // on.
    if (w->parent && !visible_chain(w)) clip = RECT{0, 0, 0, 0};
    out.clip = clip;
    // A child of WS_CLIPSIBLINGS (itself or an ancestor) is kept off the
    // siblings above it.
    for (Window* c : chain) {
        if (!(c->style & WS_CLIPSIBLINGS) || empty_rect(clip)) continue;
        // Not null: the chain took c only after this same lookup succeeded, and the lock has been
        // held since.
        Window* parent = find_window(c->parent);
        auto it = std::find(parent->children.begin(), parent->children.end(), c->handle);
        if (it == parent->children.end()) continue;
        // Children are stored bottom first, so the ones after c lie above it.
        for (++it; it != parent->children.end(); ++it) {
            Window* sib = find_window(*it);
            if (!sib || !sib->visible || sib->destroying) continue;
            POINT so = outer_in_surface(*sib);
            RECT hidden = intersect(clip, RECT{so.x, so.y, so.x + window_width(*sib), so.y + window_height(*sib)});
            if (!empty_rect(hidden)) out.covered.push_back(hidden);
        }
    }
    return true;
}

}  // namespace win32

using namespace win32;

// ------------------------------------------------------------------ painting

BOOL WINAPI InvalidateRect(HWND hwnd, const RECT* r, BOOL erase) {
    std::lock_guard<std::mutex> lock(user().mutex);
    // Without a window, every top-level window is invalidated whole and r is ignored.
    if (!hwnd) {
        for (HWND h : user().z_order)
            if (Window* w = find_window(h)) invalidate_locked(*w, nullptr, erase != FALSE);
        return TRUE;
    }
    Window* w = find_window(hwnd);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    invalidate_locked(*w, r, erase != FALSE);
    return TRUE;
}

BOOL WINAPI ValidateRect(HWND hwnd, const RECT* r) {
    std::lock_guard<std::mutex> lock(user().mutex);
    Window* w = find_window(hwnd);
    if (!w) return FALSE;
    // Unlike invalidation, this does not go down to the children.
    if (r) w->update.subtract(*r);
    else w->update = Region();
    if (w->update.empty()) {
        w->has_update = false;
        w->erase = false;
    }
    return TRUE;
}

BOOL WINAPI GetUpdateRect(HWND hwnd, LPRECT r, BOOL erase) {
    bool has, pending_erase;
    Region upd;
    {
        std::lock_guard<std::mutex> lock(user().mutex);
        Window* w = find_window(hwnd);
        if (!w) return FALSE;
        has = w->has_update;
        pending_erase = w->erase;
        if (has) upd = w->update;
        if (r) *r = upd.bounds();
    }
    // The lock is released by now: the window procedure may call back into functions that take
    // this non-recursive mutex.
    if (has && erase && pending_erase) {
        HDC dc = make_window_dc(hwnd, true);
        if (dc) clip_window_dc(dc, upd);
        bool erased = SendMessageA(hwnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0) != 0;
        free_window_dc(dc);
        std::lock_guard<std::mutex> lock(user().mutex);
        // Looked up again because the handler may have destroyed the window. If it returned 0, the
        // erase stays pending for BeginPaint.
        if (Window* w = find_window(hwnd); w && erased) w->erase = false;
    }
    return has ? TRUE : FALSE;
}

HDC WINAPI BeginPaint(HWND hwnd, LPPAINTSTRUCT ps) {
    if (!ps) return nullptr;
    Region upd;
    bool erase = false;
    {
        std::lock_guard<std::mutex> lock(user().mutex);
        Window* w = find_window(hwnd);
        if (!w) return nullptr;
        if (w->has_update) upd = w->update;
        erase = w->erase;
        // Cleared before any drawing, so whatever is invalidated while the program paints starts a
        // new update region and is not lost at EndPaint.
        w->has_update = false;
        w->erase = false;
        w->update = Region();
    }
    // Drawing is limited to the update region, the erase included.
    HDC dc = make_window_dc(hwnd, true);
    if (dc) clip_window_dc(dc, upd);
    *ps = PAINTSTRUCT{};
    ps->hdc = dc;
    ps->rcPaint = upd.bounds();
    ps->fErase = FALSE;
    // fErase is TRUE when the handler returned 0, which leaves the background to the caller.
    if (erase) ps->fErase = SendMessageA(hwnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0) ? FALSE : TRUE;
    return dc;
}

BOOL WINAPI EndPaint(HWND, const PAINTSTRUCT* ps) {
    // Only the DC is left to release, as BeginPaint already emptied the update region.
    if (ps && ps->hdc) free_window_dc(ps->hdc);
    return TRUE;
}

BOOL WINAPI UpdateWindow(HWND hwnd) {
    std::vector<HWND> tree;
    {
        std::lock_guard<std::mutex> lock(user().mutex);
        if (!find_window(hwnd)) return FALSE;
        // A snapshot of handles: a WM_PAINT handler may destroy or hide windows further on, so
        // each one is checked again just before its turn.
        collect_subtree(hwnd, tree);
    }
    for (HWND h : tree) {
        bool pending;
        {
            std::lock_guard<std::mutex> lock(user().mutex);
            Window* w = find_window(h);
            pending = w && w->has_update && visible_chain(w);
        }
        if (pending) SendMessageA(h, WM_PAINT, 0, 0);
    }
    return TRUE;
}

HDC WINAPI GetDC(HWND hwnd) {
    if (hwnd && !IsWindow(hwnd)) return nullptr;
    return make_window_dc(hwnd, true);
}

HDC WINAPI GetWindowDC(HWND hwnd) {
    if (hwnd && !IsWindow(hwnd)) return nullptr;
    // False takes in the whole window with its frame, where GetDC covers the client area only.
    return make_window_dc(hwnd, false);
}

int WINAPI ReleaseDC(HWND hwnd, HDC dc) { return release_window_dc(hwnd, dc) ? 1 : 0; }
