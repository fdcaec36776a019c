// The non-client area of top-level windows: caption boxes, hit testing,
// frame painting, the system commands and the minimised and maximised
// states, including the ones the desktop sets on its own.
#include "gdi_internal.h"
#include "system_look.h"
#include "user_internal.h"

#include <algorithm>
#include <cstdlib>

namespace win32 {

namespace {

constexpr int frame = frame_size;
constexpr int caption = caption_height;
// Sizes in pixels of a caption box; the glyph offsets in draw_box are laid out for exactly this 16
// by 14 cell.
constexpr int box_w = 16, box_h = 14;
// A drag must go past this on one axis: a move of 4 pixels still counts as a click, 5 starts the
// drag.
constexpr int drag_distance = 4;  // SM_CXDRAG
constexpr DWORD double_click_ms = 500;
constexpr int double_click_distance = 2;  // half of SM_CXDOUBLECLK

bool captioned(DWORD style) { return has_caption(style); }
// One of the two styles is enough to give the window both boxes; box_enabled then greys the one
// whose style is absent. Child windows get neither.
bool has_min_max(const Window& w) {
    return !w.parent && captioned(w.style) && (w.style & (WS_MINIMIZEBOX | WS_MAXIMIZEBOX));
}
// Any other code, HTCLOSE among them, counts as enabled.
bool box_enabled(const Window& w, int ht) {
    if (ht == HTMINBUTTON) return w.style & WS_MINIMIZEBOX;
    if (ht == HTMAXBUTTON) return w.style & WS_MAXIMIZEBOX;
    return true;
}

RECT empty() { return RECT{0, 0, 0, 0}; }

}  // namespace

// Boxes are laid out leftwards from the right edge, in window coordinates. With right at 194,
// close spans 178 to 194, maximise 160 to 176 and minimise 144 to 160, so there is a gap of 2
// beside close and none between the other two. A box the window doesn't have comes back as an
// empty rectangle, which callers detect by right <= left. Painting, hit testing and tracking all
// take their rectangles from here, so they stay in step.
RECT caption_box_rect(const Window& w, int ht) {
    if (!captioned(w.style)) return empty();
    const int right = window_width(w) - frame - 2, top = frame + 2;
    RECT close{right - box_w, top, right, top + box_h};
    if (ht == HTCLOSE) return close;
    if (!has_min_max(w)) return empty();
    RECT max{close.left - 2 - box_w, top, close.left - 2, top + box_h};
    if (ht == HTMAXBUTTON) return max;
    if (ht == HTMINBUTTON) return RECT{max.left - box_w, top, max.left, top + box_h};
    return empty();
}

RECT close_box_rect(const Window& w) { return caption_box_rect(w, HTCLOSE); }

// Takes a point relative to the window's top left corner, so points outside can be negative. The
// client area is tested first; everything after the HTNOWHERE test therefore deals only with the
// border and caption.
int nonclient_hit(const Window& w, int x, int y) {
    const RECT in = nonclient_insets(w);
    const int W = window_width(w), H = window_height(w);
    if (x >= in.left && y >= in.top && x < W - in.right && y < H - in.bottom) return HTCLIENT;
    if (x < 0 || y < 0 || x >= W || y >= H) return HTNOWHERE;
    // Only a window with a sizing frame in its normal state has sizing edges; when maximised or
    // minimised, its frame falls through to the caption test.
    if ((w.style & WS_THICKFRAME) && !(w.style & (WS_MAXIMIZE | WS_MINIMIZE))) {
        const bool l = x < frame, r = x >= W - frame, t = y < frame, b = y >= H - frame;
        // Corners reach a little along the edges so they are easy to grab.
        const bool lc = x < 2 * frame, rc = x >= W - 2 * frame, tc = y < 2 * frame, bc = y >= H - 2 * frame;
        // A corner is a point on one edge strip and within two frame widths of the adjoining edge.
        // Were frame 4, the point 6, 1 would be on the top strip and within 8 of the left, so it
        // gives HTTOPLEFT although it is not on the left strip. Corners come before the plain
        // edges because a corner point passes an edge test too.
        if ((t && lc) || (l && tc)) return HTTOPLEFT;
        if ((t && rc) || (r && tc)) return HTTOPRIGHT;
        if ((b && lc) || (l && bc)) return HTBOTTOMLEFT;
        if ((b && rc) || (r && bc)) return HTBOTTOMRIGHT;
        if (l) return HTLEFT;
        if (r) return HTRIGHT;
        if (t) return HTTOP;
        if (b) return HTBOTTOM;
    }
    // The boxes lie inside the caption band, so they are tried before the band itself is reported
    // as HTCAPTION.
    if (captioned(w.style) && y >= frame && y < frame + caption && x >= frame && x < W - frame) {
        for (int ht : {HTCLOSE, HTMAXBUTTON, HTMINBUTTON})
            if (point_in(caption_box_rect(w, ht), POINT{x, y})) return ht;
        return HTCAPTION;
    }
    return HTNOWHERE;
}

HitArea hit_area_of(const Window& w, int x, int y) {
    switch (nonclient_hit(w, x, y)) {
    // A maximised window's caption is the layer's: a drag restores it first.
    case HTCAPTION: return (w.style & WS_MAXIMIZE) ? HitArea::client : HitArea::caption;
    case HTCLOSE: return HitArea::close_box;
    case HTMINBUTTON: return HitArea::min_box;
    case HTMAXBUTTON: return HitArea::max_box;
    case HTLEFT: return HitArea::left;
    case HTRIGHT: return HitArea::right;
    case HTTOP: return HitArea::top;
    case HTBOTTOM: return HitArea::bottom;
    case HTTOPLEFT: return HitArea::top_left;
    case HTTOPRIGHT: return HitArea::top_right;
    case HTBOTTOMLEFT: return HitArea::bottom_left;
    case HTBOTTOMRIGHT: return HitArea::bottom_right;
    // Covers both HTCLIENT and HTNOWHERE, so a frame that can't be sized acts as client area for
    // the backend.
    default: return HitArea::client;
    }
}

// ------------------------------------------------------------------ painting

namespace {

// Drawing on a surface whose mutex the caller holds; what it draws is
// marked for the next present.
struct Canvas {
    // The pointer and size are read once on construction, so the surface must not be resized, nor
    // its mutex released, while a Canvas is in use. Rows are w pixels apart with no padding.
    Surface& s;
    std::uint32_t* px;
    int w, h;
    explicit Canvas(Surface& surface) : s(surface), px(surface.pixels()), w(surface.width), h(surface.height) {}
    // Right and bottom are exclusive. The rectangle is clipped to the surface first, so callers
    // may pass one that hangs over an edge: -3 to 5 fills columns 0 to 4. What is empty after
    // clipping neither writes nor marks anything.
    void fill(RECT r, std::uint32_t c) const {
        r.left = std::max<LONG>(r.left, 0);
        r.top = std::max<LONG>(r.top, 0);
        r.right = std::min<LONG>(r.right, w);
        r.bottom = std::min<LONG>(r.bottom, h);
        if (r.left >= r.right || r.top >= r.bottom) return;
        for (int y = r.top; y < r.bottom; ++y) std::fill_n(&px[std::size_t(y) * w + r.left], r.right - r.left, c);
        s.mark(r);
    }
    void dot(int x, int y, std::uint32_t c) const { fill(RECT{x, y, x + 1, y + 1}, c); }
};

// A caption box as DrawFrameControl draws it: raised, or sunken with the
// glyph one pixel down and right while it is held.
void draw_box(const Canvas& cv, RECT b, int ht, bool pushed, bool enabled, bool maximized) {
    const std::uint32_t c_face = sys_pixel(COLOR_3DFACE), c_light = sys_pixel(COLOR_3DHIGHLIGHT),
                        c_shadow = sys_pixel(COLOR_3DSHADOW), c_dark = sys_pixel(COLOR_3DDKSHADOW);
    cv.fill(b, c_face);
    // R and B are the last column and row inside the box, not one past it, because the edge lines
    // below are placed on them.
    const int L = b.left, T = b.top, R = b.right - 1, B = b.bottom - 1;
    // Holding the box swaps the lighting: the dark tones move to the top and left, the light ones
    // to the bottom and right.
    const std::uint32_t outer_tl = pushed ? c_dark : c_face, outer_br = pushed ? c_light : c_dark;
    const std::uint32_t inner_tl = pushed ? c_shadow : c_light, inner_br = pushed ? c_face : c_shadow;
    // The top and left lines stop one pixel short, leaving the shared corner pixels to the bottom
    // and right lines. The inner ring follows the same pattern one pixel further in.
    cv.fill(RECT{L, T, R, T + 1}, outer_tl);
    cv.fill(RECT{L, T, L + 1, B}, outer_tl);
    cv.fill(RECT{L, B, R + 1, B + 1}, outer_br);
    cv.fill(RECT{R, T, R + 1, B + 1}, outer_br);
    cv.fill(RECT{L + 1, T + 1, R - 1, T + 2}, inner_tl);
    cv.fill(RECT{L + 1, T + 1, L + 2, B - 1}, inner_tl);
    cv.fill(RECT{L + 1, B - 1, R, B}, inner_br);
    cv.fill(RECT{R - 1, T + 1, R, B}, inner_br);

    const int ox = L + (pushed ? 1 : 0), oy = T + (pushed ? 1 : 0);
    // Offsets are relative to the box's corner, already shifted by one when pushed; dx and dy add
    // the displacement of the etched copy.
    auto glyph = [&](int dx, int dy, std::uint32_t c) {
        auto at = [&](int x0, int y0, int x1, int y1) { cv.fill(RECT{ox + x0 + dx, oy + y0 + dy, ox + x1 + dx, oy + y1 + dy}, c); };
        switch (ht) {
        case HTCLOSE:
            // Two strokes, each two pixels wide, cross over seven rows: row 0 has columns 4-5 and
            // 10-11, row 3 has both on 7-8, and row 6 has them swapped over.
            for (int d = 0; d < 7; ++d) {
                at(4 + d, 3 + d, 6 + d, 4 + d);
                at(10 - d, 3 + d, 12 - d, 4 + d);
            }
            break;
        case HTMINBUTTON:
            at(4, 9, 10, 11);
            break;
        case HTMAXBUTTON:
            if (!maximized) {
                at(3, 2, 12, 4);  // the frame with its thick top
                at(3, 2, 4, 11);
                at(11, 2, 12, 11);
                at(3, 10, 12, 11);
            } else {
                at(5, 1, 11, 3);  // the window behind
                at(5, 1, 6, 4);
                at(10, 1, 11, 7);
                at(8, 6, 11, 7);
                at(2, 4, 8, 6);  // the window in front
                at(2, 4, 3, 10);
                at(7, 4, 8, 10);
                at(2, 9, 8, 10);
            }
            break;
        }
    };
    if (enabled) {
        glyph(0, 0, sys_pixel(COLOR_BTNTEXT));
    } else {
        // The light copy goes down first, so that the shadow copy covers it where they overlap and
        // only a lit rim is left.
        glyph(1, 1, c_light);  // greyed: etched
        glyph(0, 0, c_shadow);
    }
}

}  // namespace

// Works in stages so that the two mutexes it takes are not held together: the window's state is
// copied under the user mutex, the frame drawn under the surface's mutex, and the title drawn with
// neither held. The caller must not hold the user mutex, since it is locked here.
void paint_nonclient(HWND hwnd) {
    std::shared_ptr<Surface> surface;
    Window snap;
    bool active;
    {
        std::lock_guard<std::mutex> lock(user().mutex);
        Window* w = find_window(hwnd);
        if (!w || w->parent || !w->surface) return;
        // The shared pointer keeps the surface alive even if the window is destroyed while the
        // frame is being drawn.
        surface = w->surface;
        // The helpers below are given this partial copy, so any further Window field they come to
        // read must be copied here too. The parent can stay at its default because child windows
        // have already returned.
        snap.style = w->style;
        snap.rect = w->rect;
        snap.text = w->text;
        snap.pressed_box = w->pressed_box;
        active = user().active == hwnd;
    }
    const RECT in = nonclient_insets(snap);
    // A window without a frame at the left and top has nothing to paint.
    if (in.left == 0 && in.top == 0) return;
    RECT text_area{frame + 4, frame, 0, frame + caption};
    {
        std::lock_guard<std::mutex> lock(surface->mutex);
        const Canvas cv(*surface);
        const int W = std::min(window_width(snap), cv.w), H = std::min(window_height(snap), cv.h);
        const std::uint32_t c_face = sys_pixel(COLOR_BTNFACE), c_dark = sys_pixel(COLOR_3DDKSHADOW);
        cv.fill(RECT{0, 0, W, in.top}, c_face);
        cv.fill(RECT{0, H - in.bottom, W, H}, c_face);
        cv.fill(RECT{0, 0, in.left, H}, c_face);
        cv.fill(RECT{W - in.right, 0, W, H}, c_face);
        // Outline.
        cv.fill(RECT{0, 0, W, 1}, c_dark);
        cv.fill(RECT{0, H - 1, W, H}, c_dark);
        cv.fill(RECT{0, 0, 1, H}, c_dark);
        cv.fill(RECT{W - 1, 0, W, H}, c_dark);
        if (captioned(snap.style)) {
            cv.fill(RECT{frame, frame, W - frame, frame + caption}, sys_pixel(active ? COLOR_ACTIVECAPTION : COLOR_INACTIVECAPTION));
            text_area.right = W - frame;
            // From right to left, each box that exists pulls the title's right edge in to two
            // pixels before it, so the text ends short of the leftmost box.
            for (int ht : {HTCLOSE, HTMAXBUTTON, HTMINBUTTON}) {
                RECT b = caption_box_rect(snap, ht);
                if (b.right <= b.left) continue;
                draw_box(cv, b, ht, snap.pressed_box == ht, box_enabled(snap, ht), snap.style & WS_MAXIMIZE);
                text_area.right = std::min(text_area.right, b.left - 2);
            }
        }
    }
    // Done after the surface's lock is released: a standard mutex can't be taken twice by one
    // thread, so GDI code that locks the surface would hang inside the block above.
    if (captioned(snap.style) && !snap.text.empty() && text_area.right > text_area.left) {
        if (HDC dc = make_window_dc(hwnd, false)) {
            SetBkMode(dc, TRANSPARENT);
            SetTextColor(dc, GetSysColor(active ? COLOR_CAPTIONTEXT : COLOR_INACTIVECAPTIONTEXT));
            HGDIOBJ old = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
            DrawTextA(dc, snap.text.c_str(), -1, &text_area, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
            if (old) SelectObject(dc, old);
            free_window_dc(dc);
        }
    }
    // The window is looked up afresh, since it may have gone while no lock was held.
    std::lock_guard<std::mutex> lock(user().mutex);
    if (Window* w = find_window(hwnd)) schedule_present_locked(*w);
}

// ------------------------------------------------------------------ states

namespace {

// Runs f on the window under the user mutex, which is not recursive, so f must not send messages
// or call anything that locks it, such as IsZoomed or paint_nonclient. Callers therefore copy
// values out and act afterwards. For an unknown handle f doesn't run, and the caller's variables
// keep their initial values.
template <class F>
bool with_window(HWND hwnd, F f) {
    std::lock_guard<std::mutex> lock(user().mutex);
    Window* w = find_window(hwnd);
    if (!w) return false;
    f(*w);
    return true;
}

// Where a maximised window goes: the work area with the sizing frame just
// off it, as WM_GETMINMAXINFO may change.
RECT maximized_rect(HWND hwnd) {
    int x = 0, y = 0, w = 0, h = 0;
    Backend& b = backend();
    // The backend is asked only if it isn't bound to a thread or this is that thread. Elsewhere
    // the whole screen size stands in, with the origin at 0, 0.
    if (!b.thread_bound() || on_backend_thread()) {
        b.work_area(x, y, w, h);
    } else {
        w = GetSystemMetrics(SM_CXSCREEN);
        h = GetSystemMetrics(SM_CYSCREEN);
    }
    RECT in{};
    with_window(hwnd, [&](Window& win) { in = nonclient_insets(win); });
    // Callers set the new style before coming here, so these insets are those of the maximised
    // window. Unequal sides give no overhang.
    const int f = (in.left == in.right) ? in.left : 0;
    MINMAXINFO mmi{};
    // With a work area of 1920 by 1040 at 0, 0 and f of 4, the size is 1928 by 1048 at -4, -4,
    // giving a rectangle from -4, -4 to 1924, 1044 with the frame just outside.
    mmi.ptMaxSize = {w + 2 * f, h + 2 * f};
    mmi.ptMaxPosition = {-f, -f};
    mmi.ptMinTrackSize = {GetSystemMetrics(SM_CXMINTRACK), GetSystemMetrics(SM_CYMINTRACK)};
    mmi.ptMaxTrackSize = {GetSystemMetrics(SM_CXMAXTRACK), GetSystemMetrics(SM_CYMAXTRACK)};
    // Sent with no lock held, as the window procedure may call back in. The position and size it
    // leaves are used as they are; the tracking limits are not read back here.
    call_window_proc(hwnd, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&mmi));
    return RECT{x + mmi.ptMaxPosition.x, y + mmi.ptMaxPosition.y, x + mmi.ptMaxPosition.x + mmi.ptMaxSize.x,
                y + mmi.ptMaxPosition.y + mmi.ptMaxSize.y};
}

// Copies the handle out so that the native call can run without the user mutex. Zero means there
// is no window or no native one, and callers then skip the call.
NativeWindow native_of(HWND hwnd) {
    NativeWindow n = 0;
    with_window(hwnd, [&](Window& w) { n = w.native; });
    return n;
}

// Moves to r with the messages of a state change (WM_SIZE even when the size
// stays), showing the window when asked.
void place(HWND hwnd, const RECT& r, bool show, bool activate, bool from_desktop) {
    UINT flags = SWP_NOZORDER | SWP_FRAMECHANGED | swp_state_changed;
    if (show) flags |= SWP_SHOWWINDOW;
    if (!activate) flags |= SWP_NOACTIVATE;
    place_window(hwnd, r.left, r.top, r.right - r.left, r.bottom - r.top, flags, from_desktop);
}

// Only sends the message; the visible flag is left alone. Each caller follows it with a placement
// that carries SWP_SHOWWINDOW.
void show_first(HWND hwnd) {
    bool visible = false;
    with_window(hwnd, [&](Window& w) { visible = w.visible; });
    if (!visible) call_window_proc(hwnd, WM_SHOWWINDOW, TRUE, 0);
}

// The style changes first, so that the messages sent by the later steps already find the window
// minimised. The rectangle is kept as it was, which is what lets restore put it back.
void minimize(HWND hwnd, bool activate) {
    RECT r{};
    bool already = false;
    with_window(hwnd, [&](Window& w) {
        already = w.style & WS_MINIMIZE;
        if (already) return;
        // WS_MAXIMIZE stays set while the window is minimised, so both bits can be on together;
        // this flag records which state to go back to.
        w.restore_maximized = w.style & WS_MAXIMIZE;
        w.style |= WS_MINIMIZE;
        r = w.rect;
    });
    // The return in the lambda leaves only the lambda, so the test is repeated here.
    if (already) return;
    show_first(hwnd);
    place(hwnd, r, true, false, false);
    if (NativeWindow n = native_of(hwnd)) native_call([n](Backend& b) { b.minimize(n); });
    if (!activate) deactivate_window(hwnd);
}

void maximize(HWND hwnd) {
    bool was_min = false, already = false;
    with_window(hwnd, [&](Window& w) {
        was_min = w.style & WS_MINIMIZE;
        // A window minimised from maximised still has WS_MAXIMIZE, but it has to be brought back,
        // so it doesn't count as already done.
        already = (w.style & WS_MAXIMIZE) && !was_min;
        if (already) return;
        // Skipped when WS_MAXIMIZE is already on, because rect is then the maximised one and would
        // overwrite the place to restore to.
        if (!(w.style & WS_MAXIMIZE)) w.normal_rect = w.rect;
        w.style = (w.style & ~WS_MINIMIZE) | WS_MAXIMIZE;
        w.desktop_maximized = false;
    });
    show_first(hwnd);
    // Nothing to move: this only makes sure that the window is shown.
    if (already) {
        place_window(hwnd, 0, 0, 0, 0, SWP_SHOWWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER, false);
        return;
    }
    place(hwnd, maximized_rect(hwnd), true, true, false);
    if (was_min)
        if (NativeWindow n = native_of(hwnd)) native_call([n](Backend& b) { b.restore(n); });
}

// Back from minimised (to what it was before) or from maximised; false when
// the window is in neither state.
bool restore(HWND hwnd, bool activate) {
    bool was_min = false, to_max = false, was_max = false;
    RECT r{};
    with_window(hwnd, [&](Window& w) {
        was_min = w.style & WS_MINIMIZE;
        was_max = w.style & WS_MAXIMIZE;
        if (was_min) {
            w.style &= ~WS_MINIMIZE;
            // Needs both the remembered state and the style bit that survived the minimising.
            to_max = w.restore_maximized && was_max;
            r = w.rect;
        } else if (was_max) {
            w.style &= ~WS_MAXIMIZE;
            r = w.normal_rect;
            w.desktop_maximized = false;
        }
    });
    if (!was_min && !was_max) return false;
    show_first(hwnd);
    // The maximised rectangle is worked out again rather than reused, so a work area that changed
    // in the meantime is respected.
    place(hwnd, to_max ? maximized_rect(hwnd) : r, true, activate, false);
    if (was_min)
        if (NativeWindow n = native_of(hwnd)) native_call([n](Backend& b) { b.restore(n); });
    return true;
}

}  // namespace

// True means the command was carried out here. Child windows, unknown handles, other commands, and
// a restore of a window that is already normal all give false.
bool show_window_state(HWND hwnd, int cmd) {
    bool top = false;
    with_window(hwnd, [&](Window& w) { top = !w.parent; });
    if (!top) return false;
    switch (cmd) {
    case SW_MINIMIZE:
    case SW_SHOWMINNOACTIVE:
    case 11:  // SW_FORCEMINIMIZE
        minimize(hwnd, false);
        return true;
    case SW_SHOWMINIMIZED:
        minimize(hwnd, true);
        return true;
    case SW_SHOWMAXIMIZED:
        maximize(hwnd);
        return true;
    case SW_RESTORE:
    case SW_SHOWNORMAL:
    case SW_SHOWDEFAULT:
        return restore(hwnd, true);
    default:
        return false;
    }
}

// Minimised is tested first because a minimised window may have WS_MAXIMIZE set as well.
int size_kind(const Window& w) {
    if (w.style & WS_MINIMIZE) return SIZE_MINIMIZED;
    if (w.style & WS_MAXIMIZE) return SIZE_MAXIMIZED;
    return SIZE_RESTORED;
}

// The desktop has already changed the window, so this brings the style into line and sends the
// messages, with no native minimise or restore call. Each branch requires a style that doesn't
// match yet, so an event that merely echoes the program's own minimise or maximise changes
// nothing.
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
            // A window that was maximised before it was minimised keeps WS_MAXIMIZE, and size_kind
            // then reports SIZE_MAXIMIZED.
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

// Does nothing unless hwnd is the active window. The active handle is cleared before anything is
// sent, so that the WM_ACTIVATE handler sees the new state and paint_nonclient picks the inactive
// colours.
void deactivate_window(HWND hwnd) {
    bool inside = false;
    {
        std::lock_guard<std::mutex> lock(user().mutex);
        auto& s = user();
        if (s.active != hwnd) return;
        s.active = nullptr;
        // Read under the lock, but acted on after it, since SetFocus and the messages can run
        // window procedures.
        inside = focus_within_locked(hwnd);
    }
    SendMessageA(hwnd, WM_ACTIVATE, 0 /* WA_INACTIVE */, 0);
    if (inside) SetFocus(nullptr);
    paint_nonclient(hwnd);
}

// ------------------------------------------------------------------ tracking

namespace {

POINT cursor_on_screen(const MSG& m, HWND hwnd) {
    int x, y;
    Backend& b = backend();
    // The order matters: cursor_pos is only reached on a thread that may use the backend, and x
    // and y are only used once it has succeeded.
    if ((!b.thread_bound() || on_backend_thread()) && b.cursor_pos(x, y) && b.places_windows()) {
        // Exact even while the window moves under the pointer.
        (void)hwnd;
        return POINT{x, y};
    }
    // Otherwise the position recorded with the message has to do.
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
            // This inner loop has swallowed WM_QUIT, so it is posted again for the thread's outer
            // loop to end as well.
            PostQuitMessage(int(m.wParam));
            break;
        }
        // Tested after each fetch, because a message dispatched in the previous round may have
        // destroyed the window or moved the capture.
        if (got < 0 || !IsWindow(hwnd) || GetCapture() != hwnd) break;
        if (m.message >= WM_MOUSEMOVE && m.message <= WM_RBUTTONUP) {
            if (m.hwnd != hwnd) continue;
            if (m.message != WM_MOUSEMOVE && m.message != WM_LBUTTONUP) continue;
            // With the mouse captured, points above or left of the client area are negative, and
            // these macros keep the sign.
            POINT pt{GET_X_LPARAM(m.lParam), GET_Y_LPARAM(m.lParam)};
            {
                std::lock_guard<std::mutex> lock(user().mutex);
                if (Window* w = find_window(hwnd)) {
                    RECT in = nonclient_insets(*w);
                    // From client to window coordinates: with insets of 4 left and 22 on top,
                    // client point -2, -10 becomes 2, 12, which lies in the caption.
                    pt.x += in.left;
                    pt.y += in.top;
                }
            }
            on_mouse(m, pt);
            if (m.message == WM_LBUTTONUP) break;
            continue;
        }
        // Everything else is handled as usual, so painting and timers carry on during the drag.
        TranslateMessage(&m);
        DispatchMessageA(&m);
    }
    // Released only if still held here; another window may have taken the capture.
    if (GetCapture() == hwnd) ReleaseCapture();
}

// Repaints only on a change, so moving about inside the box costs nothing. The painting waits
// until the lock is released, since paint_nonclient takes it itself.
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
    // A greyed or absent box swallows the press.
    if (!enabled || box.right <= box.left) return;
    bool over = true, released = false;
    POINT at{};
    set_pressed(hwnd, ht);
    track(hwnd, [&](const MSG& m, POINT pt) {
        over = point_in(box, pt);
        // The box pops up when the pointer slides off and sinks again when it returns, while the
        // button is held.
        set_pressed(hwnd, over ? ht : 0);
        if (m.message == WM_LBUTTONUP) {
            released = true;
            at = m.pt;
        }
    });
    set_pressed(hwnd, 0);
    // Losing the capture or the window ends the tracking without a release, and then no command is
    // sent.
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
            // At least 1, so that the proportion below never divides by zero.
            const int mw = std::max<LONG>(1, max_rect.right - max_rect.left);
            // With a maximised width of 1600 from 0, a normal width of 800 and a press at 1200,
            // the grab point is 600 into the restored window. The product is taken in 64 bits to
            // keep it from overflowing.
            const int nw = normal.right - normal.left, nh = normal.bottom - normal.top;
            // The pointer keeps its place along the caption, in proportion.
            grab.x = int(std::int64_t(start.x - max_rect.left) * nw / mw);
            grab.y = start.y - max_rect.top;
            const RECT to{p.x - grab.x, p.y - grab.y, p.x - grab.x + nw, p.y - grab.y + nh};
            // Stored before the call below, since restore takes its rectangle from normal_rect.
            if (can_place) with_window(hwnd, [&](Window& w) { w.normal_rect = to; });
            restore(hwnd, true);
            return;
        }
        // Later moves keep the grab point under the pointer. Where windows can't place themselves,
        // the drag restores the window and does no more.
        if (can_place)
            SetWindowPos(hwnd, nullptr, p.x - grab.x, p.y - grab.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    });
}

// Null when hwnd has no top-level window.
HWND root_of(HWND hwnd) {
    std::lock_guard<std::mutex> lock(user().mutex);
    Window* w = top_level_of(find_window(hwnd));
    return w ? w->handle : nullptr;
}

}  // namespace

// Returns true when the message has been dealt with, with result left at 0. Box clicks and double
// clicks are turned into WM_SYSCOMMAND sent to the window, so its own procedure can step in before
// the default runs here.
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
            // A minimised window is restored too, not maximised.
            if (can) SendMessageA(hwnd, WM_SYSCOMMAND, IsZoomed(hwnd) || IsIconic(hwnd) ? SC_RESTORE : SC_MAXIMIZE, lp);
        }
        return true;
    case WM_SYSCOMMAND:
        // The low four bits carry extra detail: SC_MOVE with HTCAPTION is 0xF012 and is masked
        // back to 0xF010.
        switch (wp & 0xFFF0) {
        case SC_CLOSE: SendMessageA(hwnd, WM_CLOSE, 0, 0); break;
        case SC_MINIMIZE: ShowWindow(hwnd, SW_MINIMIZE); break;
        case SC_MAXIMIZE: ShowWindow(hwnd, SW_MAXIMIZE); break;
        case SC_RESTORE: ShowWindow(hwnd, SW_RESTORE); break;
        // For a window that isn't maximised this returns without doing anything.
        case SC_MOVE: drag_maximized(hwnd, POINT{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)}); break;
        default: break;
        }
        return true;
    // Bit 29 of lp says that Alt is down. Other system keys are reported as handled as well.
    case WM_SYSKEYDOWN:
        // Alt+F4 closes the window the focus is in.
        if (wp == VK_F4 && (lp & (LPARAM(1) << 29)))
            if (HWND top = root_of(hwnd)) SendMessageA(top, WM_SYSCOMMAND, SC_CLOSE, 0);
        return true;
    default:
        return false;
    }
}

}  // namespace win32

using namespace win32;

// An unknown handle gives FALSE.
BOOL WINAPI IsIconic(HWND hwnd) {
    std::lock_guard<std::mutex> lock(user().mutex);
    Window* w = find_window(hwnd);
    return w && (w->style & WS_MINIMIZE);
}

// A minimised window isn't zoomed, even if it still carries WS_MAXIMIZE for its way back.
BOOL WINAPI IsZoomed(HWND hwnd) {
    std::lock_guard<std::mutex> lock(user().mutex);
    Window* w = find_window(hwnd);
    return w && (w->style & WS_MAXIMIZE) && !(w->style & WS_MINIMIZE);
}
