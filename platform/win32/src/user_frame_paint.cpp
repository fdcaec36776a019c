// Painting of a top-level window's frame, caption and caption boxes.
#include "gdi_internal.h"
#include "system_look.h"
#include "user_nonclient.h"

#include <algorithm>

namespace win32 {

namespace {

constexpr int frame = frame_size;
constexpr int caption = caption_height;

// Drawing on a surface whose mutex the caller holds; what it draws is
// marked for the next present.
struct Canvas {
    // The pixel pointer and size are read once, so a Canvas must not outlive the caller's hold on
    // the mutex.
    Surface& s;
    std::uint32_t* px;
    int w, h;
    explicit Canvas(Surface& surface) : s(surface), px(surface.pixels()), w(surface.width), h(surface.height) {}
    // Right and bottom are exclusive. The rectangle is cut to the surface first: on one 100 wide,
    // columns 95 to 110 become 95 to 100, five pixels a row. If nothing remains, nothing is drawn
    // or marked.
    void fill(RECT r, std::uint32_t c) const {
        r.left = std::max<LONG>(r.left, 0);
        r.top = std::max<LONG>(r.top, 0);
        r.right = std::min<LONG>(r.right, w);
        r.bottom = std::min<LONG>(r.bottom, h);
        if (r.left >= r.right || r.top >= r.bottom) return;
        // Rows follow each other without padding; the cast makes the index arithmetic std::size_t
        // rather than int.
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
    // R and B are the last column and row inside the box, so a 16 by 14 box at 0,0 has R = 15 and
    // B = 13. Fills that must cover them end at R + 1 or B + 1.
    const int L = b.left, T = b.top, R = b.right - 1, B = b.bottom - 1;
    // Pushing swaps the light and dark sides of both rings, which makes the box look sunken.
    const std::uint32_t outer_tl = pushed ? c_dark : c_face, outer_br = pushed ? c_light : c_dark;
    const std::uint32_t inner_tl = pushed ? c_shadow : c_light, inner_br = pushed ? c_face : c_shadow;
    cv.fill(RECT{L, T, R, T + 1}, outer_tl);
    cv.fill(RECT{L, T, L + 1, B}, outer_tl);
    // Drawn after the top and left edges and over their full length, so the shared corners take
    // this colour.
    cv.fill(RECT{L, B, R + 1, B + 1}, outer_br);
    cv.fill(RECT{R, T, R + 1, B + 1}, outer_br);
    cv.fill(RECT{L + 1, T + 1, R - 1, T + 2}, inner_tl);
    cv.fill(RECT{L + 1, T + 1, L + 2, B - 1}, inner_tl);
    cv.fill(RECT{L + 1, B - 1, R, B}, inner_br);
    cv.fill(RECT{R - 1, T + 1, R, B}, inner_br);

    const int ox = L + (pushed ? 1 : 0), oy = T + (pushed ? 1 : 0);
    // dx and dy shift the whole glyph on top of the pushed offset, so the etched look can draw it
    // twice.
    auto glyph = [&](int dx, int dy, std::uint32_t c) {
        auto at = [&](int x0, int y0, int x1, int y1) {
            cv.fill(RECT{ox + x0 + dx, oy + y0 + dy, ox + x1 + dx, oy + y1 + dy}, c);
        };
        switch (ht) {
        case HTCLOSE:
            // Two strokes, two pixels wide, cross over seven rows: columns 4 and 10 at d = 0, both
            // at 7 when d = 3, and 10 and 4 at d = 6.
            for (int d = 0; d < 7; ++d) {
                at(4 + d, 3 + d, 6 + d, 4 + d);
                at(10 - d, 3 + d, 12 - d, 4 + d);
            }
            break;
        case HTMINBUTTON: at(4, 9, 10, 11); break;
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
        // The highlight goes first, because the shadow copy must lie on top of it.
        glyph(1, 1, c_light);  // greyed: etched
        glyph(0, 0, c_shadow);
    }
}

}  // namespace

// Copies what it needs under the state mutex, then draws under the surface's own, so the two are
// not held together here. The shared pointer keeps the surface alive if the window goes away
// meanwhile.
void paint_nonclient(HWND hwnd) {
    std::shared_ptr<Surface> surface;
    Window snap;
    bool active;
    {
        std::lock_guard<std::mutex> lock(user().mutex);
        Window* w = find_window(hwnd);
        if (!w || w->parent || !w->surface) return;
        surface = w->surface;
        // The geometry helpers below get this copy, so they see only these fields and the defaults
        // of the others.
        snap.style = frame_style_of(*w);
        snap.rect = w->rect;
        snap.text = w->text;
        snap.pressed_box = w->pressed_box;
        active = user().active == hwnd;
    }
    const RECT in = nonclient_insets(snap);
    // No inset at the left or top means there is no frame to paint.
    if (in.left == 0 && in.top == 0) return;
    RECT text_area{frame + 4, frame, 0, frame + caption};
    {
        std::lock_guard<std::mutex> lock(surface->mutex);
        const Canvas cv(*surface);
        // The surface and the copied rectangle may differ in size, so the smaller one bounds the
        // drawing.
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
        if (has_caption(snap.style)) {
            cv.fill(RECT{frame, frame, W - frame, frame + caption},
                    sys_pixel(active ? COLOR_ACTIVECAPTION : COLOR_INACTIVECAPTION));
            text_area.right = W - frame;
            // Goes from right to left, so the text ends up two pixels short of the leftmost box
            // present.
            for (int ht : {HTCLOSE, HTMAXBUTTON, HTMINBUTTON}) {
                RECT b = caption_box_rect(snap, ht);
                // An empty rectangle means the window has no such box.
                if (b.right <= b.left) continue;
                draw_box(cv, b, ht, snap.pressed_box == ht, box_enabled(snap, ht), snap.style & WS_MAXIMIZE);
                text_area.right = std::min(text_area.right, b.left - 2);
            }
        }
    }
    if (has_caption(snap.style) && !snap.text.empty() && text_area.right > text_area.left) {
        if (HDC dc = make_window_dc(hwnd, false)) {
            SetBkMode(dc, TRANSPARENT);
            SetTextColor(dc, GetSysColor(active ? COLOR_CAPTIONTEXT : COLOR_INACTIVECAPTIONTEXT));
            HGDIOBJ old = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
            // DT_NOPREFIX shows an ampersand in the title as it is instead of underlining the next
            // letter.
            DrawTextA(dc, snap.text.c_str(), -1, &text_area, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
            if (old) SelectObject(dc, old);
            free_window_dc(dc);
        }
    }
    std::lock_guard<std::mutex> lock(user().mutex);
    // Looked up again because the window may have been destroyed while the mutex was free.
    if (Window* w = find_window(hwnd)) schedule_present_locked(*w);
}

}  // namespace win32
