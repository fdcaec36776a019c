// Windows: classes, creation and destruction, placement, text, painting and
// the default window procedure.
#include <layer/button.h>
#include "gdi_internal.h"
#include "system_look.h"
#include "text.h"
#include "user_internal.h"

#include <unistd.h>
#include <strings.h>

#include <algorithm>
#include <climits>
#include <cstring>

namespace layer {

namespace {

// Visibility and the enabled state live in Window::visible and Window::enabled, so these two bits
// are stripped whenever a style is stored and added back when GWL_STYLE is read. Writing a style
// through SetWindowLongPtrA therefore neither shows nor disables a window.
constexpr DWORD state_bits = WS_VISIBLE | WS_DISABLED;

// Right and bottom are exclusive, so zero width or height counts as empty, and so does an inverted
// rectangle.
bool empty_rect(const RECT& r) { return r.left >= r.right || r.top >= r.bottom; }

// Rectangles that do not overlap give all zeros instead of an inverted result. {0,0,10,10} with
// {20,0,30,10} first yields left 20 and right 10, which empty_rect catches.
RECT intersect(const RECT& a, const RECT& b) {
    RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
    if (empty_rect(r)) r = RECT{0, 0, 0, 0};
    return r;
}

// The result is the bounding box, not an exact union: {0,0,10,10} and {20,20,30,30} give
// {0,0,30,30}. An empty input is skipped, since a zero rectangle would otherwise pull the box to
// the origin.
RECT unite(const RECT& a, const RECT& b) {
    if (empty_rect(a)) return b;
    if (empty_rect(b)) return a;
    return RECT{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                std::max(a.bottom, b.bottom)};
}

RECT offset(RECT r, int dx, int dy) { return RECT{r.left + dx, r.top + dy, r.right + dx, r.bottom + dy}; }

// Makes the key for the class map, so class names match without regard to case. Null gives an
// empty string. The cast to unsigned char is needed because tolower is undefined for negative char
// values.
std::string lower(const char* s) {
    std::string r = s ? s : "";
    for (char& c : r) c = char(std::tolower(static_cast<unsigned char>(c)));
    return r;
}

// A window smaller than its own frame gets a client size of zero, never a negative one.
SIZE client_size(const Window& w) {
    RECT in = nonclient_insets(w);
    return SIZE{std::max(0, window_width(w) - in.left - in.right), std::max(0, window_height(w) - in.top - in.bottom)};
}

RECT client_rect(const Window& w) {
    SIZE s = client_size(w);
    return RECT{0, 0, s.cx, s.cy};
}

}  // namespace

// ------------------------------------------------------------------ geometry

RECT nonclient_insets(const Window& w) { return frame_insets(w.style, w.ex_style); }

// rect is the outer rectangle, frame included. It is in screen coordinates for a top-level window
// and relative to the parent's client area for a child.
int window_width(const Window& w) { return w.rect.right - w.rect.left; }
int window_height(const Window& w) { return w.rect.bottom - w.rect.top; }

// Follows parents, not owners, so an owned popup is its own top-level window. The result is null
// when w is null or a parent handle no longer resolves. Caller holds the lock.
Window* top_level_of(Window* w) {
    while (w && w->parent) w = find_window(w->parent);
    return w;
}

// Recurses up the parents, adding position and frame at each level. With a top-level window at
// (100,50) and insets of 4 left and 23 top, its client origin is (104,73); a frameless child at
// (10,10) then starts at (114,83). It takes no lock itself, so the caller must hold it.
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

namespace {

// Outer top-left corner of w in its top-level window's surface.
POINT outer_in_surface(const Window& w) {
    // A top-level window yields (0,0), because its surface starts at its own outer corner and its
    // place on the screen does not matter. For a child, each step up adds the position and the
    // parent's frame, since rect counts from the parent's client area.
    POINT p{0, 0};
    const Window* c = &w;
    while (c->parent) {
        Window* parent = find_window(c->parent);
        if (!parent) break;
        RECT in = nonclient_insets(*parent);
        p.x += c->rect.left + in.left;
        p.y += c->rect.top + in.top;
        c = parent;
    }
    return p;
}

// One hidden or dying ancestor hides the whole branch. A null w gives true, as the walk finds
// nothing hidden, so callers must check the window first.
bool visible_chain(const Window* w) {
    while (w) {
        if (!w->visible || w->destroying) return false;
        w = w->parent ? find_window(w->parent) : nullptr;
    }
    return true;
}

// The hit test handed to the backend at creation. It works from the handle and looks the window up
// on every call, so a call that comes after the window has gone gets a plain client answer. It
// takes the lock, so it must not be called with the lock held.
HitArea hit_area(HWND hwnd, int x, int y) {
    std::lock_guard<std::mutex> lock(user().mutex);
    Window* w = find_window(hwnd);
    return w ? hit_area_of(*w, x, y) : HitArea::client;
}

// Adds r (client coordinates) to the update region of w and its visible
// children. Caller holds the lock.
void invalidate_locked(Window& w, const RECT* r, bool erase) {
    // A null r means the whole client area. Anything outside the client area is cut off, so update
    // never reaches past it.
    RECT client = client_rect(w);
    RECT area = r ? intersect(*r, client) : client;
    if (!empty_rect(area)) {
        // The update region is a single rectangle that grows to the bounding box of all requests.
        // The erase request sticks: a later call without erase does not cancel an earlier one with
        // it.
        w.update = w.has_update ? unite(w.update, area) : area;
        w.has_update = true;
        w.erase = w.erase || erase;
        wake_queue(*w.queue);
    }
    for (HWND ch : w.children) {
        // A child's rect is in the same coordinates as area, so the overlap is found first and
        // only then moved into the child's own client coordinates. Hidden children are skipped
        // with everything below them.
        Window* c = find_window(ch);
        if (!c || !c->visible) continue;
        RECT part = intersect(area, c->rect);
        if (empty_rect(part)) continue;
        RECT in = nonclient_insets(*c);
        // The shift may give negative values where the area covers the child's frame: for a child
        // at (10,10) with insets of 2, a part starting at (10,10) becomes (-2,-2). The recursive
        // call clips that back to the client area.
        RECT local = offset(part, -(c->rect.left + in.left), -(c->rect.top + in.top));
        invalidate_locked(*c, &local, erase);
    }
}

void resize_surface(Surface& s, int w, int h) {
    // This is the surface's own mutex, not the window lock. It covers the size and the pixels
    // together, so another holder never sees a new width with the old rows.
    std::lock_guard<std::mutex> lock(s.mutex);
    if (s.width == w && s.height == h) return;
    if (s.px.empty()) {
        // Never used: still all white, nothing to keep.
        s.width = w;
        s.height = h;
        return;
    }
    // Kept pixels and the new white area, each written once.
    std::vector<std::uint32_t> px;
    // Rows are rebuilt because their length changes with the width. Going from 3x2 to 4x3, both
    // old rows copy 3 pixels and gain 1 white one, then a white row of 4 follows, 12 in all. When
    // shrinking, cw and ch cut off the right and bottom and the white parts have zero length.
    px.reserve(std::size_t(w) * std::size_t(h));
    int cw = std::min(w, s.width), ch = std::min(h, s.height);
    for (int y = 0; y < ch; ++y) {
        auto row = s.px.begin() + std::ptrdiff_t(y) * s.width;
        px.insert(px.end(), row, row + cw);
        px.insert(px.end(), std::size_t(w - cw), 0xFFFFFFu);
    }
    px.insert(px.end(), std::size_t(w) * std::size_t(h - ch), 0xFFFFFFu);
    s.px.swap(px);
    s.width = w;
    s.height = h;
}

// Says which windows are held to track sizes: top-level ones with a caption or a sizing frame. The
// overload below takes the lock itself and so is for callers that do not hold it.
bool asks_min_max(const Window& w) { return !w.parent && (has_caption(w.style) || (w.style & WS_THICKFRAME)); }

bool asks_min_max(HWND hwnd) {
    std::lock_guard<std::mutex> lock(user().mutex);
    Window* w = find_window(hwnd);
    return w && asks_min_max(*w);
}

// The track sizes Win32 keeps a framed window within, as the window
// procedure answers WM_GETMINMAXINFO.
void apply_track_size(HWND hwnd, int& cx, int& cy) {
    int sw, sh;
    screen_dimensions(sw, sh);
    // The defaults are filled in before the message is sent. A window procedure that ignores
    // WM_GETMINMAXINFO leaves them as they are, and one that handles it changes just the fields it
    // cares about.
    MINMAXINFO mmi{};
    mmi.ptMaxSize = {sw + 2 * frame_size, sh + 2 * frame_size};
    mmi.ptMaxPosition = {-frame_size, -frame_size};
    mmi.ptMinTrackSize = {GetSystemMetrics(SM_CXMINTRACK), GetSystemMetrics(SM_CYMINTRACK)};
    mmi.ptMaxTrackSize = {GetSystemMetrics(SM_CXMAXTRACK), GetSystemMetrics(SM_CYMAXTRACK)};
    // Sent with the lock released, because the window procedure may call back into functions here
    // that take the same lock.
    call_window_proc(hwnd, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&mmi));
    // The minimum is applied first and the maximum last, so the maximum wins when the two
    // conflict: a width of 50 with minimum 112 and maximum 80 ends as 80. A negative maximum
    // counts as zero.
    cx = std::min<int>(std::max<int>(cx, mmi.ptMinTrackSize.x), std::max<int>(mmi.ptMaxTrackSize.x, 0));
    cy = std::min<int>(std::max<int>(cy, mmi.ptMinTrackSize.y), std::max<int>(mmi.ptMaxTrackSize.y, 0));
}

// The layer's own bound, whatever a window procedure asked for: a
// top-level window's surface is never larger than a few screens.
void bound_size(HWND hwnd, int& cx, int& cy) {
    // Negative sizes become zero for children too; the upper bound below is for top-level windows,
    // which have a surface of their own.
    cx = std::max(cx, 0);
    cy = std::max(cy, 0);
    {
        std::lock_guard<std::mutex> lock(user().mutex);
        Window* w = find_window(hwnd);
        if (!w || w->parent) return;
    }
    int sw, sh;
    screen_dimensions(sw, sh);
    // The screen rectangle is widened by an overlapped window's frame before it is multiplied. On
    // a screen 1000 wide with frames adding 8 in total, the limit is 4 * 1008 = 4032, or
    // kMaxNativeSize if that is smaller.
    RECT screens{0, 0, sw, sh};
    AdjustWindowRectEx(&screens, WS_OVERLAPPEDWINDOW, FALSE, 0);
    cx = std::min<int>({cx, 4 * (screens.right - screens.left), kMaxNativeSize});
    cy = std::min<int>({cy, 4 * (screens.bottom - screens.top), kMaxNativeSize});
}

// A top-level window stays where the user can reach it: where the place
// asked for would put its close box (or the whole caption) off the screen,
// it goes the least distance that brings the close box on. And no native
// position wraps: the whole window stays inside the 16-bit plane.
void keep_reachable(HWND hwnd, int& x, int& y, int cx, int cy) {
    RECT box{0, 0, 0, 0};
    bool captioned;
    {
        std::lock_guard<std::mutex> lock(user().mutex);
        Window* w = find_window(hwnd);
        if (!w || w->parent) return;
        captioned = has_caption(w->style);
        if (captioned) {
            // The close box keeps its distance from the right edge.
            box = close_box_rect(*w);
            // close_box_rect answers for the width the window has now, while cx is the width it is
            // about to get. During creation the width is still zero, so the box moves by the whole
            // of cx.
            const int grow = cx - window_width(*w);
            box.left += grow;
            box.right += grow;
        }
    }
    if (captioned) {
        int sw, sh;
        screen_dimensions(sw, sh);
        // Computed in long long because x or y may lie near the int limits, where adding the box
        // offset would overflow. The clamp further down brings the result back into int range.
        const long long left = (long long)x + box.left, right = (long long)x + box.right;
        const long long top = (long long)y + box.top, bottom = (long long)y + box.bottom;
        // The shift is the smallest that brings the box on the screen. With a screen 1000 wide and
        // the box at 1010 to 1026, dx is 1000 - 1026 = -26. A box already inside leaves dx and dy
        // at zero.
        long long dx = 0, dy = 0;
        if (left < 0) dx = -left;
        else if (right > sw) dx = sw - right;
        if (top < 0) dy = -top;
        else if (bottom > sh) dy = sh - bottom;
        x = int(std::clamp<long long>(x + dx, INT_MIN, INT_MAX));
        y = int(std::clamp<long long>(y + dy, INT_MIN, INT_MAX));
    }
    // Applies to windows without a caption as well. The upper limit is lowered by the window's
    // size, so the right and bottom edges stay in range along with the corner.
    x = std::clamp(x, kNativeCoordMin, kNativeCoordMax - std::min(cx, kMaxNativeSize));
    y = std::clamp(y, kNativeCoordMin, kNativeCoordMax - std::min(cy, kMaxNativeSize));
}

// At creation framed top-level windows get their track sizes; every
// window the layer's bound.
void clamp_size(HWND hwnd, int& cx, int& cy) {
    // The order matters: the track sizes come from the window procedure, so the layer's bound goes
    // last and holds whatever was answered. Call it without the lock.
    if (asks_min_max(hwnd)) apply_track_size(hwnd, cx, cy);
    bound_size(hwnd, cx, cy);
}

// Accepts either a class name or an atom, and returns null when nothing matches. Caller holds the
// lock.
std::shared_ptr<WindowClass> find_class_locked(LPCSTR name) {
    auto& s = user();
    if (!name) return nullptr;
    // An atom arrives as a small integer in the pointer itself and must not be read as a string.
    // Classes are keyed by name, so finding one by atom takes a walk through the map.
    if (IS_INTRESOURCE(name)) {
        ATOM a = ATOM(std::uintptr_t(name));
        for (auto& [k, c] : s.classes)
            if (c->atom == a) return c;
        return nullptr;
    }
    auto it = s.classes.find(lower(name));
    return it == s.classes.end() ? nullptr : it->second;
}

HBRUSH class_brush(HWND hwnd) {
    std::lock_guard<std::mutex> lock(user().mutex);
    Window* w = find_window(hwnd);
    if (!w || !w->cls) return nullptr;
    // Small values are not real handles. COLOR_WINDOW is 5, so a class background of 6 becomes
    // GetSysColorBrush(5). Zero stays out of that range and is returned as no brush.
    HBRUSH b = w->cls->background;
    // A system colour index + 1 stands for that colour's brush.
    if (auto v = std::uintptr_t(b); v >= 1 && v <= COLOR_MENUBAR + 1) return GetSysColorBrush(int(v - 1));
    return b;
}

void set_native_title(HWND hwnd) {
    NativeWindow n = 0;
    std::string title;
    {
        std::lock_guard<std::mutex> lock(user().mutex);
        Window* w = find_window(hwnd);
        // Children have no native window, so their text stays inside the layer. The id and the
        // title are copied here so that the native call can run after the lock is released.
        if (!w || !w->native) return;
        n = w->native;
        title = ansi_to_utf8(w->text);
    }
    native_call([n, title](Backend& b) { b.set_title(n, title); });
}

}  // namespace


// ------------------------------------------------------------------ activation

void activate_window(HWND hwnd) {
    HWND old;
    NativeWindow n;
    {
        std::lock_guard<std::mutex> lock(user().mutex);
        auto& s = user();
        Window* w = find_window(hwnd);
        // Children cannot be active, and activating the active window again does nothing. That
        // early return also ends the recursion when a WM_ACTIVATE handler activates the same
        // window.
        if (!w || w->parent || s.active == hwnd) return;
        old = s.active;
        // The new state is in place before any message goes out, so a handler that asks for the
        // active window already sees the new one. The front of z_order is the top.
        s.active = hwnd;
        std::erase(s.z_order, hwnd);
        s.z_order.insert(s.z_order.begin(), hwnd);
        n = w->native;
    }
    if (n) native_call([n](Backend& b) { b.raise(n); });
    // The old window hears of the change before the new one does. It may have been destroyed in
    // the meantime, hence the check.
    if (old && IsWindow(old)) {
        SendMessageA(old, WM_ACTIVATE, 0, reinterpret_cast<LPARAM>(hwnd));
        HWND o = old;
        // A frame is painted on the thread that owns the window. For another thread's window the
        // job is posted, so activation does not wait for that thread to paint.
        if (owned_by_caller(o)) paint_nonclient(o);
        else post_to_owner(o, [o]() -> LRESULT { paint_nonclient(o); return 0; });
    }
    SendMessageA(hwnd, WM_ACTIVATE, 1, reinterpret_cast<LPARAM>(old));
    paint_nonclient(hwnd);
}

// ------------------------------------------------------------------ drawing target

bool resolve_window_target(HWND hwnd, bool client_area, WindowTarget& out) {
    std::lock_guard<std::mutex> lock(user().mutex);
    Window* w = find_window(hwnd);
    if (!w) return false;
    Window* top = top_level_of(w);
    if (!top || !top->surface) return false;
    // All windows of one tree draw into the surface of their top-level window. A child is told
    // apart by nothing more than the origin and the clip worked out below.
    out.surface = top->surface;
    POINT o = outer_in_surface(*w);
    RECT in = client_area ? nonclient_insets(*w) : RECT{0, 0, 0, 0};
    out.origin = POINT{o.x + in.left, o.y + in.top};
    SIZE size = client_area ? client_size(*w) : SIZE{window_width(*w), window_height(*w)};
    // The clip starts as the window's own area in surface coordinates. The loop cuts it by the
    // client area of each parent on the way up, so a child that sticks out of its parent draws
    // nothing outside it.
    RECT clip{out.origin.x, out.origin.y, out.origin.x + size.cx, out.origin.y + size.cy};
    // Within the client areas of every ancestor, and of the surface.
    for (Window* c = w; c->parent;) {
        Window* parent = find_window(c->parent);
        if (!parent) break;
        POINT po = outer_in_surface(*parent);
        RECT pin = nonclient_insets(*parent);
        SIZE ps = client_size(*parent);
        clip = intersect(clip, RECT{po.x + pin.left, po.y + pin.top, po.x + pin.left + ps.cx, po.y + pin.top + ps.cy});
        c = parent;
    }
    clip = intersect(clip, RECT{0, 0, window_width(*top), window_height(*top)});
    // A child hidden by itself or by an ancestor still gets a target, but with an empty clip, so
    // its drawing leaves no pixels. A hidden top-level window keeps its clip and can fill its
    // surface before it is shown.
    if (w->parent && !visible_chain(w)) clip = RECT{0, 0, 0, 0};
    out.clip = clip;
    return true;
}

}  // namespace layer

using namespace layer;

// ------------------------------------------------------------------ classes

ATOM WINAPI RegisterClassA(const WNDCLASSA* wc) {
    // The name must be a real, non-empty string, as atoms are handed out here and not accepted.
    // The extra bytes must be within 0 to 4096, since every window of the class allocates that
    // many.
    if (!wc || !wc->lpszClassName || IS_INTRESOURCE(wc->lpszClassName) || !wc->lpfnWndProc ||
        !*wc->lpszClassName || wc->cbWndExtra < 0 || wc->cbWndExtra > 4096) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::lock_guard<std::mutex> lock(user().mutex);
    auto& s = user();
    // The map is keyed by the lower-case name, while c->name keeps the spelling the program used.
    // "Edit" and "EDIT" are therefore the same class, and the second registration fails.
    std::string key = lower(wc->lpszClassName);
    if (s.classes.count(key)) {
        SetLastError(ERROR_CLASS_ALREADY_EXISTS);
        return 0;
    }
    auto c = std::make_shared<WindowClass>();
    c->name = wc->lpszClassName;
    c->atom = s.next_atom++;
    c->style = wc->style;
    c->proc = wc->lpfnWndProc;
    c->wnd_extra = wc->cbWndExtra;
    c->instance = wc->hInstance;
    c->icon = wc->hIcon;
    c->cursor = wc->hCursor;
    c->background = wc->hbrBackground;
    // A menu name given as an integer is not a string pointer, so it is not copied and menu_name
    // stays empty.
    if (wc->lpszMenuName && !IS_INTRESOURCE(wc->lpszMenuName)) c->menu_name = wc->lpszMenuName;
    s.classes[key] = c;
    return c->atom;
}

BOOL WINAPI UnregisterClassA(LPCSTR name, HINSTANCE) {
    std::lock_guard<std::mutex> lock(user().mutex);
    auto c = find_class_locked(name);
    if (!c) {
        SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
        return FALSE;
    }
    // Windows share ownership of their class object, so comparing pointers is enough to tell
    // whether one still uses it. A single such window is reason to refuse.
    for (auto& [h, w] : user().windows)
        if (w->cls == c) {
            SetLastError(ERROR_CLASS_HAS_WINDOWS);
            return FALSE;
        }
    // The key is made from the class's stored name and not from the argument, because the argument
    // may be an atom.
    user().classes.erase(lower(c->name.c_str()));
    return TRUE;
}

// ------------------------------------------------------------------ creation

HWND WINAPI CreateWindowExA(DWORD ex_style, LPCSTR class_name, LPCSTR title, DWORD style, int x, int y, int cx,
                            int cy, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param) {
    // The system classes exist in every program.
    ensure_button_class();
    Backend& be = backend();
    (void)be;
    int sw, sh;
    screen_dimensions(sw, sh);
    // This shared pointer keeps the Window object alive to the end of the function, even if a
    // message handler destroys the window and its map entry goes. The lines after the messages
    // rely on that when they read w.
    auto w = std::make_shared<Window>();
    HWND hwnd;
    {
        std::lock_guard<std::mutex> lock(user().mutex);
        auto& s = user();
        auto cls = find_class_locked(class_name);
        if (!cls) {
            SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
            return nullptr;
        }
        Window* p = parent ? find_window(parent) : nullptr;
        // WS_CHILD decides what the parent argument means. With it the argument must name an
        // existing window; without it the argument is recorded as the owner and the window gets a
        // surface of its own.
        if (style & WS_CHILD) {
            if (!p) {
                SetLastError(ERROR_TLW_WITH_WSCHILD);
                return nullptr;
            }
        } else {
            p = nullptr;  // an owner, not a parent
            if (!(style & WS_POPUP)) style |= WS_CAPTION | WS_CLIPSIBLINGS;  // overlapped windows always have a caption
        }
        hwnd = reinterpret_cast<HWND>(s.next_handle);
        s.next_handle += 4;
        w->handle = hwnd;
        w->cls = cls;
        w->proc = cls->proc;
        // The window starts invisible even when WS_VISIBLE was asked for. ShowWindow at the end
        // makes it visible, so the creation messages reach a window that is not yet on the screen.
        w->style = style & ~state_bits;
        w->ex_style = ex_style;
        w->enabled = !(style & WS_DISABLED);
        w->parent = p ? parent : nullptr;
        w->owner = p ? nullptr : parent;
        // For a child, Win32 passes the control id in the menu argument.
        w->id = p ? LONG_PTR(menu) : 0;
        w->instance = instance;
        w->extra.assign(std::size_t(cls->wnd_extra), 0);
        w->text = title ? title : "";
        // The window is tied to the calling thread's queue. This thread is the one later allowed
        // to destroy the window and give it the focus.
        w->queue = current_queue_locked();
        // CW_USEDEFAULT places and sizes overlapped windows only; popups get zeros.
        if (!p && !(style & WS_POPUP)) {
            if (x == CW_USEDEFAULT) {
                // Windows placed by default step down and right and start over after eight: the
                // first lands at (26,26), the second at (52,52), the eighth at (208,208) and the
                // ninth at (26,26) again. The caller's y is ignored in this case.
                int step = 26 * (s.cascade++ % 8);
                x = 26 + step;
                y = 26 + step;
            } else if (y == CW_USEDEFAULT) {
                y = 0;
            }
            if (cx == CW_USEDEFAULT) {
                // Three quarters of the screen, so 1440x810 on a 1920x1080 one. A default width
                // replaces the height as well, whatever the caller gave for it.
                cx = sw * 3 / 4;
                cy = sh * 3 / 4;
            } else if (cy == CW_USEDEFAULT) {
                cy = sh * 3 / 4;
            }
        } else {
            if (x == CW_USEDEFAULT) x = y = 0;
            if (y == CW_USEDEFAULT) y = 0;
            if (cx == CW_USEDEFAULT) cx = cy = 0;
            if (cy == CW_USEDEFAULT) cy = 0;
        }
        // The window is registered with zero size first, because clamp_size and keep_reachable
        // below find it by its handle and send messages to it. The final rectangle follows once
        // they have settled the size and place.
        w->rect = RECT{x, y, x, y};
        s.windows[hwnd] = w;
        // A new child goes below its siblings, a new top-level window on top.
        if (p) p->children.insert(p->children.begin(), hwnd);
        else s.z_order.insert(s.z_order.begin(), hwnd);
    }
    // Runs without the lock, as it can send WM_GETMINMAXINFO. A framed top-level window therefore
    // receives that message before WM_NCCREATE, as in Win32, and its procedure must be ready for
    // it.
    clamp_size(hwnd, cx, cy);
    keep_reachable(hwnd, x, y, cx, cy);
    {
        std::lock_guard<std::mutex> lock(user().mutex);
        w->rect = RECT{x, y, x + cx, y + cy};
        if (!w->parent) {
            // A child gets neither a surface nor a native window. Its native id stays zero, which
            // is what the code elsewhere tests before it calls the backend.
            w->surface = std::make_shared<Surface>();
            w->surface->width = cx;
            w->surface->height = cy;
            w->native = user().next_native++;
        }
    }
    if (w->native) {
        NativeWindow n = w->native;
        std::string t = ansi_to_utf8(w->text);
        HWND h = hwnd;
        // The program file's icon is what the desktop shows for its windows.
        const unsigned char* icon = nullptr;
        std::size_t icon_size = 0;
        if (HRSRC r = FindResourceA(nullptr, "MAINICON", RT_GROUP_ICON)) {
            icon = static_cast<const unsigned char*>(LockResource(LoadResource(nullptr, r)));
            icon_size = SizeofResource(nullptr, r);
        }
        native_call([n, t, x, y, cx, cy, h, icon, icon_size](Backend& b) {
            b.create_window(n, t, x, y, cx, cy, [h](int px, int py) { return hit_area(h, px, py); });
            if (icon && icon_size) b.set_icon(n, icon, icon_size);
        });
        NativeWindow owner = 0;
        {
            std::lock_guard<std::mutex> lock(user().mutex);
            // The owner may be a child window, which has no native window, so the top-level window
            // above it is used. Without an owner top_level_of returns null and nothing is set.
            if (Window* o = top_level_of(find_window(w->owner))) owner = o->native;
        }
        if (owner) native_call([n, owner](Backend& b) { b.set_owner(n, owner); });
    }
    // CREATESTRUCTA lists cy, cx, y, x in that order. The size and place are the final ones after
    // clamping, and style includes the caption bits added above.
    CREATESTRUCTA cs{param, instance, menu, parent, cy, cx, y, x, LONG(style), title, class_name, ex_style};
    if (!call_window_proc(hwnd, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs))) {
        // Refused before it existed for the program: no further messages.
        NativeWindow n = 0;
        {
            std::lock_guard<std::mutex> lock(user().mutex);
            auto& s = user();
            n = w->native;
            // Undoes the registration by hand: every list that gained the handle above loses it
            // here. DestroyWindow is not used because it would send WM_DESTROY and WM_NCDESTROY.
            s.windows.erase(hwnd);
            std::erase(s.z_order, hwnd);
            if (Window* p = w->parent ? find_window(w->parent) : nullptr) std::erase(p->children, hwnd);
        }
        if (n) native_call([n](Backend& b) { b.destroy_window(n); });
        return nullptr;
    }
    {
        std::lock_guard<std::mutex> lock(user().mutex);
        w->created = true;
    }
    // Unlike a refused WM_NCCREATE, a -1 here takes the full way out, so the program gets
    // WM_DESTROY and WM_NCDESTROY and can release what it set up.
    if (call_window_proc(hwnd, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
        DestroyWindow(hwnd);
        return nullptr;
    }
    // The WM_CREATE handler may have destroyed the window itself, and in that case the caller must
    // not get a dead handle.
    if (!IsWindow(hwnd)) return nullptr;
    SIZE cl;
    POINT o;
    {
        std::lock_guard<std::mutex> lock(user().mutex);
        cl = client_size(*w);
        RECT in = nonclient_insets(*w);
        o = POINT{w->rect.left + in.left, w->rect.top + in.top};
    }
    // The first size and place are sent directly, without WM_WINDOWPOSCHANGED, once WM_CREATE is
    // done. The position is that of the client area: on the screen for a top-level window, in the
    // parent's client area for a child.
    call_window_proc(hwnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(cl.cx, cl.cy));
    call_window_proc(hwnd, WM_MOVE, 0, MAKELPARAM(o.x, o.y));
    if (style & WS_VISIBLE) ShowWindow(hwnd, SW_SHOW);
    return IsWindow(hwnd) ? hwnd : nullptr;
}

namespace {

// Lists a window before its children. It takes no lock, so the caller must hold it, and the
// handles may go stale once the lock is released.
void collect_subtree(HWND h, std::vector<HWND>& out) {
    Window* w = find_window(h);
    if (!w) return;
    out.push_back(h);
    for (HWND c : w->children) collect_subtree(c, out);
}

void send_destroy(HWND h) {
    // WM_DESTROY goes to the parent first, while its children still exist. The child list is read
    // afterwards and copied, because handlers may change it and the lock cannot be held while they
    // run.
    call_window_proc(h, WM_DESTROY, 0, 0);
    std::vector<HWND> kids;
    {
        std::lock_guard<std::mutex> lock(user().mutex);
        if (Window* w = find_window(h)) kids = w->children;
    }
    // Children from the top of their Z order down, which is creation order.
    for (auto it = kids.rbegin(); it != kids.rend(); ++it) send_destroy(*it);
}

void free_window(HWND h) {
    std::vector<HWND> kids;
    {
        std::lock_guard<std::mutex> lock(user().mutex);
        if (Window* w = find_window(h)) kids = w->children;
    }
    // Children go first here, the reverse of send_destroy. A parent P with one child C sees
    // WM_DESTROY for P then C, and WM_NCDESTROY for C then P.
    for (auto it = kids.rbegin(); it != kids.rend(); ++it) free_window(*it);
    call_window_proc(h, WM_NCDESTROY, 0, 0);
    NativeWindow n = 0;
    {
        std::lock_guard<std::mutex> lock(user().mutex);
        auto& s = user();
        auto it = s.windows.find(h);
        // The WM_NCDESTROY handler ran without the lock, so the entry is looked up again instead
        // of being assumed to exist.
        if (it == s.windows.end()) return;
        auto w = it->second;
        n = w->native;
        if (Window* p = w->parent ? find_window(w->parent) : nullptr) {
            std::erase(p->children, h);
            if (p->visible) {
                RECT r = w->rect;
                invalidate_locked(*p, &r, true);
            }
        }
        std::erase(s.z_order, h);
        s.windows.erase(it);
    }
    if (n) native_call([n](Backend& b) { b.destroy_window(n); });
}

}  // namespace

BOOL WINAPI DestroyWindow(HWND hwnd) {
    {
        std::lock_guard<std::mutex> lock(user().mutex);
        Window* w = find_window(hwnd);
        if (!w) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return FALSE;
        }
        if (w->queue->tid != current_thread_id()) {
            // Only the thread that made a window may destroy it.
            SetLastError(ERROR_ACCESS_DENIED);
            return FALSE;
        }
        // A handler that calls DestroyWindow again for a window already on its way out gets
        // success and starts no second round.
        if (w->destroying) return TRUE;
    }
    {
        // Owned windows go first.
        std::vector<HWND> owned;
        {
            std::lock_guard<std::mutex> lock(user().mutex);
            // The handles are collected first, because destroying a window takes the lock and
            // changes this map.
            for (auto& [h, w] : user().windows)
                if (w->owner == hwnd && !w->destroying) owned.push_back(h);
        }
        // Handles count upwards as windows are made, so sorting destroys the owned windows oldest
        // first, whatever order the map gives them in.
        std::sort(owned.begin(), owned.end());
        for (HWND h : owned) DestroyWindow(h);
        // Hiding comes while the window is still whole, and that step passes the activation on to
        // another window. The was_active case below is thus left for a window that was active
        // without being visible.
        if (IsWindowVisible(hwnd))
            SetWindowPos(hwnd, nullptr, 0, 0, 0, 0,
                         SWP_HIDEWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        bool was_active = false;
        DWORD tid = current_thread_id();
        {
            std::lock_guard<std::mutex> lock(user().mutex);
            auto& s = user();
            std::vector<HWND> tree;
            collect_subtree(hwnd, tree);
            for (HWND h : tree) {
                // The whole tree is marked before the first WM_DESTROY, so a handler can no longer
                // give any of these windows the focus, and they count as invisible. find_window
                // cannot fail here, as the lock has been held since the handles were collected.
                find_window(h)->destroying = true;
                if (s.focus == h) s.focus = nullptr;
                if (s.capture == h) s.capture = nullptr;
                if (s.active == h) {
                    s.active = nullptr;
                    was_active = true;
                }
            }
        }
        send_destroy(hwnd);
        free_window(hwnd);
        if (was_active) {
            // An active window destroyed while hidden: the next one takes over.
            HWND next = nullptr;
            {
                std::lock_guard<std::mutex> lock(user().mutex);
                // z_order runs from the top down, so the first match is the topmost window that
                // can take over. Windows of other threads are passed over.
                for (HWND h : user().z_order) {
                    Window* w = find_window(h);
                    if (w && w->visible && w->enabled && !w->destroying && w->queue->tid == tid) {
                        next = h;
                        break;
                    }
                }
            }
            if (next) activate_window(next);
        }
        return TRUE;
    }
}

BOOL WINAPI IsWindow(HWND hwnd) {
    std::lock_guard<std::mutex> lock(user().mutex);
    return find_window(hwnd) != nullptr;
}

// ------------------------------------------------------------------ placement

namespace {

// Win32 erases what a move uncovered before SetWindowPos returns, so a
// WM_PAINT handler that draws without BeginPaint is not wiped afterwards.
void erase_now(HWND hwnd) {
    RECT upd;
    {
        std::lock_guard<std::mutex> lock(user().mutex);
        Window* w = find_window(hwnd);
        if (!w || !w->erase || !w->has_update) return;
        upd = w->update;
    }
    // Only the update region is erased.
    HDC dc = make_window_dc(hwnd, true);
    if (dc) clip_window_dc(dc, upd);
    // The procedure runs without the lock. The erase flag is cleared afterwards, and just when the
    // answer was nonzero; otherwise BeginPaint asks for the erase again. The update region stays,
    // so WM_PAINT still follows.
    bool erased = call_window_proc(hwnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0) != 0;
    free_window_dc(dc);
    std::lock_guard<std::mutex> lock(user().mutex);
    if (Window* w = find_window(hwnd); w && erased) w->erase = false;
}

// Moves a child within its siblings (bottom first): to the top, the
// bottom, or just below `after`. True when the order changed.
bool restack_child(Window& parent, HWND hwnd, HWND after) {
    auto& kids = parent.children;
    // A copy of the old order, so that the caller repaints only when something really moved.
    const std::vector<HWND> before = kids;
    std::erase(kids, hwnd);
    auto pos = kids.end();
    if (after == HWND_BOTTOM) {
        pos = kids.begin();
    } else if (after != HWND_TOP && after != HWND_TOPMOST && after != HWND_NOTOPMOST) {
        // The list runs from bottom to top, so inserting in front of `after` puts the window just
        // below it. With [A,B,C], moving A below C gives [B,C] and then [B,A,C]. If `after` is not
        // a sibling, the window goes to the top.
        auto it = std::find(kids.begin(), kids.end(), after);
        if (it != kids.end()) pos = it;
    }
    kids.insert(pos, hwnd);
    return kids != before;
}

// from_desktop: the native window was already moved or sized by the user;
// the layer follows and asks nothing back, so a late answer of ours can
// never undo a later change made on the desktop.
BOOL set_window_pos_here(HWND hwnd, HWND after, int x, int y, int cx, int cy, UINT flags, bool from_desktop = false) {
    RECT old;
    bool top;
    {
        std::lock_guard<std::mutex> lock(user().mutex);
        Window* w = find_window(hwnd);
        if (!w) return FALSE;
        old = w->rect;
        top = !w->parent;
    }
    WINDOWPOS wp{hwnd, after, x, y, cx, cy, flags};
    // Fields the caller told us to ignore are filled with the current values, so a
    // WM_WINDOWPOSCHANGING handler reads the real position and size and not leftovers.
    if (flags & SWP_NOMOVE) {
        wp.x = old.left;
        wp.y = old.top;
    }
    if (flags & SWP_NOSIZE) {
        wp.cx = old.right - old.left;
        wp.cy = old.bottom - old.top;
    }
    call_window_proc(hwnd, WM_WINDOWPOSCHANGING, 0, reinterpret_cast<LPARAM>(&wp));
    // The handler may have changed the place, the size or the flags, so all of them are read back.
    // The old rectangle still stands for whatever the returned flags say to leave alone.
    flags = wp.flags;
    int nx = (flags & SWP_NOMOVE) ? old.left : wp.x;
    int ny = (flags & SWP_NOMOVE) ? old.top : wp.y;
    int ncx = (flags & SWP_NOSIZE) ? old.right - old.left : wp.cx;
    int ncy = (flags & SWP_NOSIZE) ? old.bottom - old.top : wp.cy;
    // Repeats the layer's bound after the message, since a handler may have put in any size it
    // liked.
    if (!(flags & SWP_NOSIZE)) bound_size(hwnd, ncx, ncy);
    // What the user did on the desktop stands as the desktop has it.
    if (!from_desktop) keep_reachable(hwnd, nx, ny, ncx, ncy);
    RECT nr{nx, ny, nx + ncx, ny + ncy};
    bool moved = nr.left != old.left || nr.top != old.top;
    bool wchanged = (nr.right - nr.left) != (old.right - old.left);
    bool hchanged = (nr.bottom - nr.top) != (old.bottom - old.top);
    bool sized = wchanged || hchanged;
    // From here on the flags tell what really changed and not what was asked. DefWindowProcA reads
    // them to decide on WM_MOVE and WM_SIZE, so moving a window to where it already is sends
    // neither. A change of state keeps its WM_SIZE even at equal size.
    if (!moved) flags |= SWP_NOMOVE;
    if (!sized && !(flags & swp_state_changed)) flags |= SWP_NOSIZE;

    bool shown = false, hidden = false, raised = false;
    std::shared_ptr<Surface> surface;
    NativeWindow n = 0;
    bool has_nc = false;
    {
        std::lock_guard<std::mutex> lock(user().mutex);
        auto& s = user();
        Window* w = find_window(hwnd);
        // Looked up again, because the handler ran without the lock and may have destroyed the
        // window.
        if (!w) return FALSE;
        SIZE old_client = client_size(*w);
        w->rect = nr;
        SIZE new_client = client_size(*w);
        // shown and hidden record real changes, so showing a visible window does not repaint it or
        // call the backend's show again.
        if ((flags & SWP_SHOWWINDOW) && !w->visible) {
            w->visible = true;
            shown = true;
        }
        if ((flags & SWP_HIDEWINDOW) && w->visible) {
            w->visible = false;
            hidden = true;
        }
        if (top && !(flags & SWP_NOZORDER)) {
            // Topmost first.
            std::erase(s.z_order, hwnd);
            // The front of the list is the top, the opposite of a parent's child list, so `it + 1`
            // puts the window just below `after`. HWND_TOP and handles that are not found leave it
            // at the front.
            auto pos = s.z_order.begin();
            if (after == HWND_BOTTOM) {
                pos = s.z_order.end();
            } else if (after != HWND_TOPMOST && after != HWND_NOTOPMOST && find_window(after)) {
                auto it = std::find(s.z_order.begin(), s.z_order.end(), after);
                if (it != s.z_order.end()) pos = it + 1;
            }
            s.z_order.insert(pos, hwnd);
            raised = true;
        } else if (!top && !(flags & SWP_NOZORDER)) {
            Window* p = find_window(w->parent);
            // The parent is invalidated over the child's rectangle, and invalidate_locked carries
            // that on to the siblings there, so overlapping children are repainted in their new
            // order.
            if (p && restack_child(*p, hwnd, after) && w->visible && !(flags & SWP_NOREDRAW)) {
                RECT r = w->rect;
                invalidate_locked(*p, &r, true);
            }
        }
        if (shown) {
            invalidate_locked(*w, nullptr, true);
        } else if (sized && !(flags & SWP_NOREDRAW)) {
            UINT cs = w->cls ? w->cls->style : 0;
            bool whole = ((cs & CS_HREDRAW) && old_client.cx != new_client.cx) ||
                         ((cs & CS_VREDRAW) && old_client.cy != new_client.cy);
            if (whole) {
                invalidate_locked(*w, nullptr, true);
            } else {
                // Without the redraw styles just the newly uncovered strips are invalidated.
                // Growing from 100x80 to 120x80 gives {100,0,120,80}. Growing both ways to 120x90
                // adds {0,80,120,90}, and the box around both strips is the whole client area.
                // Shrinking gives nothing.
                RECT area{0, 0, 0, 0};
                if (new_client.cx > old_client.cx) area = unite(area, RECT{old_client.cx, 0, new_client.cx, new_client.cy});
                if (new_client.cy > old_client.cy) area = unite(area, RECT{0, old_client.cy, new_client.cx, new_client.cy});
                if (!empty_rect(area)) invalidate_locked(*w, &area, true);
            }
        }
        if (!top && (moved || sized || hidden || shown) && !(flags & SWP_NOREDRAW)) {
            // The parent shows through where the child was.
            if (Window* p = find_window(w->parent)) {
                // old is the rectangle from before the change, in the parent's client coordinates.
                // The child itself is then invalidated in full, as its pixels in the shared
                // surface belong to its former place.
                if (hidden || moved || sized) invalidate_locked(*p, &old, true);
                if (!hidden && w->visible) invalidate_locked(*w, nullptr, true);
            }
        }
        if (top) {
            surface = w->surface;
            n = w->native;
            RECT in = nonclient_insets(*w);
            has_nc = in.left || in.top;
            if (shown || hidden || sized) schedule_present_locked(*w);
        }
    }
    if (top) {
        if (sized && surface) resize_surface(*surface, ncx, ncy);
        if (n) {
            if ((moved || sized) && !from_desktop)
                native_call([n, nx, ny, ncx, ncy](Backend& b) { b.move_resize(n, nx, ny, ncx, ncy); });
            if (shown) native_call([n](Backend& b) { b.show(n, true); });
            if (hidden) native_call([n](Backend& b) { b.show(n, false); });
            if (raised && !shown && !hidden) native_call([n](Backend& b) { b.raise(n); });
        }
        bool visible_now = IsWindowVisible(hwnd);
        if (visible_now && !(flags & SWP_NOACTIVATE)) {
            bool is_active;
            {
                std::lock_guard<std::mutex> lock(user().mutex);
                is_active = user().active == hwnd;
            }
            if (!is_active) activate_window(hwnd);
        }
        // The frame has to be redrawn when its size changed, when the window has just appeared, or
        // when the caller says the frame styles changed. A frameless window is spared the message.
        if (has_nc && (sized || shown || (flags & SWP_FRAMECHANGED)) && visible_now)
            SendMessageA(hwnd, WM_NCPAINT, 1, 0);
        if (visible_now) erase_now(hwnd);
        if (hidden) {
            // Activation passes to the topmost other visible window of this thread.
            HWND next = nullptr;
            bool was_active = false;
            {
                std::lock_guard<std::mutex> lock(user().mutex);
                auto& s = user();
                if (s.active == hwnd) {
                    was_active = true;
                    s.active = nullptr;
                    for (HWND h : s.z_order) {
                        Window* o = find_window(h);
                        // The next window must be visible, enabled, not being destroyed and of
                        // this thread. If none fits, nothing is active afterwards.
                        if (h != hwnd && o && o->visible && o->enabled && !o->destroying &&
                            o->queue->tid == current_thread_id()) {
                            next = h;
                            break;
                        }
                    }
                }
            }
            if (was_active) paint_nonclient(hwnd);
            if (next) activate_window(next);
        }
    }
    // WM_WINDOWPOSCHANGED reports the final values, after bounding and any shift back on the
    // screen, along with the corrected flags.
    wp.x = nx;
    wp.y = ny;
    wp.cx = ncx;
    wp.cy = ncy;
    wp.flags = flags;
    call_window_proc(hwnd, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&wp));
    return TRUE;
}

}  // namespace

namespace layer {
BOOL place_window(HWND hwnd, int x, int y, int cx, int cy, UINT flags, bool from_desktop) {
    return set_window_pos_here(hwnd, nullptr, x, y, cx, cy, flags, from_desktop);
}

void follow_desktop_geometry(HWND hwnd, int x, int y, int cx, int cy, bool moved) {
    // The desktop reports either a move or a resize, and the other half is masked out, so the
    // layer keeps its own value for it. Stacking and activation are left alone.
    UINT flags = SWP_NOZORDER | SWP_NOACTIVATE | (moved ? SWP_NOSIZE : SWP_NOMOVE);
    set_window_pos_here(hwnd, nullptr, x, y, cx, cy, flags, true);
}
}  // namespace layer

BOOL WINAPI SetWindowPos(HWND hwnd, HWND after, int x, int y, int cx, int cy, UINT flags) {
    if (!IsWindow(hwnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    // The work runs on the window's own thread, where its messages must be handled, and the result
    // comes back to the caller.
    return BOOL(call_on_owner(hwnd, [=]() -> LRESULT { return set_window_pos_here(hwnd, after, x, y, cx, cy, flags); }));
}

BOOL WINAPI MoveWindow(HWND hwnd, int x, int y, int cx, int cy, BOOL repaint) {
    return SetWindowPos(hwnd, nullptr, x, y, cx, cy, SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0 : SWP_NOREDRAW));
}

BOOL WINAPI ShowWindow(HWND hwnd, int cmd) {
    if (!IsWindow(hwnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    // The result tells whether the window was visible before the call, not whether the call
    // succeeded.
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
        // When show_window_state takes the command, the plain showing below is skipped.
        if (show_window_state(hwnd, cmd)) return was ? TRUE : FALSE;
        if (!was) call_window_proc(hwnd, WM_SHOWWINDOW, TRUE, 0);
        UINT flags = SWP_SHOWWINDOW | SWP_NOMOVE | SWP_NOSIZE;
        // Children and the no-activate commands appear without changing activation or stacking.
        // For the rest both flags stay clear, so the window goes to the top and becomes active.
        if (child || cmd == SW_SHOWNA || cmd == SW_SHOWNOACTIVATE || cmd == SW_SHOWMINNOACTIVE)
            flags |= SWP_NOACTIVATE | SWP_NOZORDER;
        set_window_pos_here(hwnd, nullptr, 0, 0, 0, 0, flags);
        return was ? TRUE : FALSE;
    }));
}

BOOL WINAPI GetWindowRect(HWND hwnd, LPRECT r) {
    std::lock_guard<std::mutex> lock(user().mutex);
    Window* w = find_window(hwnd);
    if (!w || !r) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    RECT out = w->rect;
    // A child's rect counts from its parent's client area, so the parent's client origin is added
    // to get screen coordinates.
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

BOOL WINAPI ClientToScreen(HWND hwnd, LPPOINT p) {
    std::lock_guard<std::mutex> lock(user().mutex);
    Window* w = find_window(hwnd);
    if (!w || !p) return FALSE;
    POINT o = client_origin_on_screen(*w);
    p->x += o.x;
    p->y += o.y;
    return TRUE;
}

BOOL WINAPI ScreenToClient(HWND hwnd, LPPOINT p) {
    std::lock_guard<std::mutex> lock(user().mutex);
    Window* w = find_window(hwnd);
    if (!w || !p) return FALSE;
    POINT o = client_origin_on_screen(*w);
    p->x -= o.x;
    p->y -= o.y;
    return TRUE;
}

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
        // was_disabled equals !enable when the window is already in the state asked for: a
        // disabled window disabled again gives true == true. No message is sent then.
        if (was_disabled == !enable) return was_disabled;
        w->enabled = enable != FALSE;
        if (!enable) {
            // Walks up from the focus window, so the focus is also lost when it sits in a
            // descendant of the window being disabled. Clearing it waits until the lock is
            // released, as SetFocus takes the lock and sends messages.
            for (Window* f = find_window(user().focus); f; f = f->parent ? find_window(f->parent) : nullptr)
                if (f == w) lose_focus = true;
        }
    }
    if (lose_focus) SetFocus(nullptr);
    SendMessageA(hwnd, WM_ENABLE, enable ? TRUE : FALSE, 0);
    if (enable) {
        // A window enabled again after the modal window above it went takes
        // the activation nobody else could take.
        bool take;
        {
            std::lock_guard<std::mutex> lock(user().mutex);
            Window* w = find_window(hwnd);
            // Requires that no window is active, so enabling a window does not take the activation
            // away from another one.
            take = w && !w->parent && visible_chain(w) && !user().active;
        }
        if (take) call_on_owner(hwnd, [hwnd]() -> LRESULT { activate_window(hwnd); return 0; });
    }
    return was_disabled;
}

HWND WINAPI GetParent(HWND hwnd) {
    std::lock_guard<std::mutex> lock(user().mutex);
    Window* w = find_window(hwnd);
    if (!w) return nullptr;
    // Popups answer with their owner, as Win32 does.
    if (!w->parent && (w->style & WS_POPUP)) return find_window(w->owner) ? w->owner : nullptr;
    // For an overlapped window with an owner this is null, since the owner is not its parent.
    return w->parent;
}

DWORD WINAPI GetWindowThreadProcessId(HWND hwnd, LPDWORD pid) {
    std::lock_guard<std::mutex> lock(user().mutex);
    Window* w = find_window(hwnd);
    if (!w) return 0;
    if (pid) *pid = DWORD(getpid());
    return w->queue->tid;
}

// ------------------------------------------------------------------ text

int WINAPI GetWindowTextA(HWND hwnd, LPSTR buf, int max) {
    if (!buf || max <= 0) return 0;
    // A window of the calling thread is asked by message, so its procedure can supply its own
    // text. For another thread's window the stored text is read directly, which does not wait for
    // that thread.
    if (owned_by_caller(hwnd)) return int(SendMessageA(hwnd, WM_GETTEXT, WPARAM(max), reinterpret_cast<LPARAM>(buf)));
    std::lock_guard<std::mutex> lock(user().mutex);
    Window* w = find_window(hwnd);
    if (!w) {
        buf[0] = 0;
        return 0;
    }
    // One place is kept for the terminating zero. "Hello" with max 4 gives "Hel" and returns 3.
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
    // The lambda carries the pointer and not a copy of the text. That works because the caller
    // waits for the result, so its string is still there when WM_SETTEXT runs.
    return BOOL(call_on_owner(hwnd, [hwnd, text]() -> LRESULT {
        return SendMessageA(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text));
    }));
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
    // Puts the stored style and the two separate state flags back together into the value a Win32
    // program expects.
    case GWL_STYLE: return LONG_PTR(w->style | (w->visible ? WS_VISIBLE : 0) | (w->enabled ? 0 : WS_DISABLED));
    case GWL_EXSTYLE: return LONG_PTR(w->ex_style);
    case GWLP_USERDATA: return w->user_data;
    default:
        // The whole value must fit inside the extra bytes: with 16 bytes and an 8-byte LONG_PTR,
        // offsets 0 to 8 are accepted. memcpy is used because the offset need not be aligned.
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
        // Replaces the procedure for this window alone; the class and its other windows keep
        // theirs. The old one is returned so that a subclassing program can call it.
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
        // Changing the style repaints nothing here. A program that alters the frame follows up
        // with SetWindowPos and SWP_FRAMECHANGED, which sends WM_NCPAINT.
        w->style = DWORD(value) & ~state_bits;
        return old;
    case GWL_EXSTYLE:
        old = LONG_PTR(w->ex_style);
        w->ex_style = DWORD(value);
        return old;
    case GWLP_USERDATA:
        old = w->user_data;
        w->user_data = value;
        return old;
    default:
        if (index >= 0 && std::size_t(index) + sizeof(LONG_PTR) <= w->extra.size()) {
            std::memcpy(&old, &w->extra[std::size_t(index)], sizeof old);
            std::memcpy(&w->extra[std::size_t(index)], &value, sizeof value);
            return old;
        }
        SetLastError(ERROR_INVALID_INDEX);
        return 0;
    }
}

// ------------------------------------------------------------------ focus, capture

HWND WINAPI SetFocus(HWND hwnd) {
    HWND old, before;
    HWND inactive_top = nullptr;
    {
        std::lock_guard<std::mutex> lock(user().mutex);
        auto& s = user();
        // before is what the caller gets back. It is kept apart from old because activating the
        // top-level window can itself move the focus: the default WM_ACTIVATE handling calls
        // SetFocus.
        before = s.focus;
        if (hwnd) {
            Window* w = find_window(hwnd);
            if (!w || !w->enabled || w->destroying) return nullptr;
            // Another thread's window cannot take this thread's focus.
            if (w->queue->tid != current_thread_id()) return nullptr;
            Window* top = top_level_of(w);
            if (top && top->enabled && s.active != top->handle) inactive_top = top->handle;
        }
    }
    // The focus window's top-level window is the active one.
    if (inactive_top) activate_window(inactive_top);
    {
        std::lock_guard<std::mutex> lock(user().mutex);
        auto& s = user();
        if (hwnd) {
            // Checked a second time, since the activation messages may have disabled or destroyed
            // the window.
            Window* w = find_window(hwnd);
            if (!w || !w->enabled || w->destroying) return nullptr;
        }
        old = s.focus;
        if (old == hwnd) return before;
        // Set before the messages, so a WM_KILLFOCUS handler that calls GetFocus sees the new
        // focus window. Both messages are sent without the lock.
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
    // The focus is one shared value, but a thread is told of it only when the window is its own.
    // GetActiveWindow below does the same.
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
        user().capture_implicit = false;
    }
    // The loser is told which window took over. Capturing again with the same window sends
    // nothing.
    if (old && old != hwnd) SendMessageA(old, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(hwnd));
    return old;
}

BOOL WINAPI ReleaseCapture() {
    HWND old;
    {
        std::lock_guard<std::mutex> lock(user().mutex);
        // The capture is cleared before the message, so a WM_CAPTURECHANGED handler that calls
        // ReleaseCapture finds none and does not start a loop.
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

// ------------------------------------------------------------------ painting

BOOL WINAPI InvalidateRect(HWND hwnd, const RECT* r, BOOL erase) {
    std::lock_guard<std::mutex> lock(user().mutex);
    if (!hwnd) {
        // A null handle stands for every top-level window; their visible children follow through
        // the recursion in invalidate_locked.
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
    // The region is one rectangle and cannot have a piece cut out. For {10,10,50,50}, validating
    // {0,0,60,60} clears it, while {10,10,30,50} leaves all of it pending.
    if (!r || (r->left <= w->update.left && r->top <= w->update.top && r->right >= w->update.right &&
               r->bottom >= w->update.bottom)) {
        w->has_update = false;
        w->erase = false;
        w->update = RECT{0, 0, 0, 0};
    }
    return TRUE;
}

BOOL WINAPI GetUpdateRect(HWND hwnd, LPRECT r, BOOL erase) {
    bool has, pending_erase;
    RECT upd;
    {
        std::lock_guard<std::mutex> lock(user().mutex);
        Window* w = find_window(hwnd);
        if (!w) return FALSE;
        has = w->has_update;
        pending_erase = w->erase;
        upd = has ? w->update : RECT{0, 0, 0, 0};
        if (r) *r = upd;
    }
    // Erases on request but leaves the update region in place, so the window still gets WM_PAINT.
    // The flag is dropped only if the procedure says it erased.
    if (has && erase && pending_erase) {
        HDC dc = make_window_dc(hwnd, true);
        if (dc) clip_window_dc(dc, upd);
        bool erased = SendMessageA(hwnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0) != 0;
        free_window_dc(dc);
        std::lock_guard<std::mutex> lock(user().mutex);
        if (Window* w = find_window(hwnd); w && erased) w->erase = false;
    }
    return has ? TRUE : FALSE;
}

HDC WINAPI BeginPaint(HWND hwnd, LPPAINTSTRUCT ps) {
    if (!ps) return nullptr;
    RECT upd{0, 0, 0, 0};
    bool erase = false;
    {
        std::lock_guard<std::mutex> lock(user().mutex);
        Window* w = find_window(hwnd);
        if (!w) return nullptr;
        if (w->has_update) upd = w->update;
        erase = w->erase;
        // The region is cleared before any drawing, so an invalidation made while the program
        // paints counts as new and leads to another WM_PAINT.
        w->has_update = false;
        w->erase = false;
        w->update = RECT{0, 0, 0, 0};
    }
    // Drawing is limited to the update region, the erase included.
    HDC dc = make_window_dc(hwnd, true);
    if (dc) clip_window_dc(dc, upd);
    *ps = PAINTSTRUCT{};
    ps->hdc = dc;
    ps->rcPaint = upd;
    ps->fErase = FALSE;
    // A zero answer means nobody erased, and fErase then tells the program to fill the background
    // itself. The message is sent with the lock released, through the clipped DC.
    if (erase) ps->fErase = SendMessageA(hwnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0) ? FALSE : TRUE;
    return dc;
}

BOOL WINAPI EndPaint(HWND, const PAINTSTRUCT* ps) {
    // Just the DC is left to give back, since BeginPaint has already cleared the update region.
    if (ps && ps->hdc) free_window_dc(ps->hdc);
    return TRUE;
}

BOOL WINAPI UpdateWindow(HWND hwnd) {
    std::vector<HWND> tree;
    {
        std::lock_guard<std::mutex> lock(user().mutex);
        if (!find_window(hwnd)) return FALSE;
        collect_subtree(hwnd, tree);
    }
    // Parents are painted before their children. The state is checked again for each window,
    // because an earlier WM_PAINT handler may have painted, hidden or destroyed a later one.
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
    return make_window_dc(hwnd, false);
}

int WINAPI ReleaseDC(HWND hwnd, HDC dc) { return release_window_dc(hwnd, dc) ? 1 : 0; }

// ------------------------------------------------------------------ default procedure

LRESULT WINAPI DefWindowProcA(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
    case WM_NCCREATE:
        // A zero here would make CreateWindowExA give up, so a program that handles WM_NCCREATE
        // must pass it on or return nonzero itself.
        return TRUE;
    case WM_CLOSE:
        DestroyWindow(hwnd);
        return 0;
    case WM_PAINT: {
        // BeginPaint clears the update region and has the background erased. Without this pair the
        // region would stay pending in a window whose procedure ignores WM_PAINT.
        PAINTSTRUCT ps;
        BeginPaint(hwnd, &ps);
        EndPaint(hwnd, &ps);
        return 0;
    }
    case WM_ERASEBKGND: {
        HBRUSH b = class_brush(hwnd);
        // Without a class brush the answer is zero, meaning not erased. BeginPaint then passes
        // that on to the program in fErase.
        if (!b || !wp) return 0;
        RECT r;
        GetClientRect(hwnd, &r);
        FillRect(reinterpret_cast<HDC>(wp), &r, b);
        return 1;
    }
    case WM_NCPAINT:
        paint_nonclient(hwnd);
        return 0;
    case WM_WINDOWPOSCHANGING: {
        auto* pos = reinterpret_cast<WINDOWPOS*>(lp);
        // On a later resize the track sizes are applied from here, by changing the WINDOWPOS in
        // place. A procedure that keeps this message to itself thereby skips them.
        if (pos && !(pos->flags & SWP_NOSIZE) && asks_min_max(hwnd)) apply_track_size(hwnd, pos->cx, pos->cy);
        return 0;
    }
    case WM_WINDOWPOSCHANGED: {
        auto* pos = reinterpret_cast<const WINDOWPOS*>(lp);
        if (!pos) return 0;
        POINT o;
        SIZE cl;
        int kind;
        {
            std::lock_guard<std::mutex> lock(user().mutex);
            Window* w = find_window(hwnd);
            if (!w) return 0;
            RECT in = nonclient_insets(*w);
            o = POINT{w->rect.left + in.left, w->rect.top + in.top};
            cl = client_size(*w);
            kind = size_kind(*w);
        }
        // A minimised window has no client area to speak of.
        if (kind == SIZE_MINIMIZED) cl = SIZE{0, 0};
        // WM_MOVE and WM_SIZE are made here from the flags that set_window_pos_here corrected. A
        // program that handles WM_WINDOWPOSCHANGED without passing it on gets neither from this
        // path.
        if (!(pos->flags & SWP_NOMOVE)) SendMessageA(hwnd, WM_MOVE, 0, MAKELPARAM(o.x, o.y));
        if (!(pos->flags & SWP_NOSIZE)) SendMessageA(hwnd, WM_SIZE, WPARAM(kind), MAKELPARAM(cl.cx, cl.cy));
        return 0;
    }
    case WM_NCLBUTTONDOWN:
    case WM_NCLBUTTONDBLCLK:
    case WM_SYSCOMMAND:
    case WM_SYSKEYDOWN: {
        LRESULT r = 0;
        nonclient_default(hwnd, msg, wp, lp, r);
        return r;
    }
    case WM_GETTEXT: {
        if (wp == 0 || !lp) return 0;
        char* buf = reinterpret_cast<char*>(lp);
        std::lock_guard<std::mutex> lock(user().mutex);
        Window* w = find_window(hwnd);
        if (!w) {
            buf[0] = 0;
            return 0;
        }
        // wp counts the whole buffer including the terminating zero, so at most wp - 1 characters
        // are copied. The count returned leaves the zero out.
        int n = std::min<int>(int(w->text.size()), int(wp) - 1);
        std::memcpy(buf, w->text.data(), std::size_t(n));
        buf[n] = 0;
        return n;
    }
    case WM_GETTEXTLENGTH: {
        std::lock_guard<std::mutex> lock(user().mutex);
        Window* w = find_window(hwnd);
        return w ? LRESULT(w->text.size()) : 0;
    }
    case WM_SETTEXT: {
        bool caption;
        {
            std::lock_guard<std::mutex> lock(user().mutex);
            Window* w = find_window(hwnd);
            if (!w) return FALSE;
            const char* t = reinterpret_cast<const char*>(lp);
            w->text = t ? t : "";
            caption = !w->parent && has_caption(w->style);
        }
        // Takes the lock itself, so it comes after the block above. The caption drawn by the layer
        // is a separate matter and is repainted through WM_NCPAINT.
        set_native_title(hwnd);
        if (caption) SendMessageA(hwnd, WM_NCPAINT, 1, 0);
        return TRUE;
    }
    case WM_ACTIVATE:
        if (LOWORD(wp) != 0) {
            bool inside = false;
            {
                std::lock_guard<std::mutex> lock(user().mutex);
                // If the focus is already on this window or somewhere below it, it stays there.
                // Otherwise the window itself takes it; by then it is recorded as active, so
                // SetFocus does not activate it a second time.
                for (Window* f = find_window(user().focus); f; f = f->parent ? find_window(f->parent) : nullptr)
                    if (f->handle == hwnd) inside = true;
            }
            if (!inside) SetFocus(hwnd);
        }
        return 0;
    default:
        return 0;
    }
}

// ------------------------------------------------------------------ resources

namespace {
// These objects serve as handles by their addresses alone; nothing here reads their contents. The
// member gives the type something to hold.
struct CursorTag { int unused; };
CursorTag arrow_cursor, other_cursor, app_icon;
}  // namespace

HCURSOR WINAPI LoadCursorA(HINSTANCE instance, LPCSTR name) {
    // Accepts the system cursors, which have no instance and an integer name. All of them except
    // the arrow share one handle.
    if (!instance && IS_INTRESOURCE(name))
        return reinterpret_cast<HCURSOR>(name == IDC_ARROW ? &arrow_cursor : &other_cursor);
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
}

HICON WINAPI LoadIconA(HINSTANCE instance, LPCSTR name) {
    if (!instance && IS_INTRESOURCE(name)) return reinterpret_cast<HICON>(&app_icon);
    // An icon from a module must exist as a group icon resource, but the handle returned is the
    // same for all icons.
    if (instance && name && FindResourceA(instance, name, RT_GROUP_ICON)) return reinterpret_cast<HICON>(&app_icon);
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
}

BOOL WINAPI MessageBeep(UINT) { return TRUE; }
