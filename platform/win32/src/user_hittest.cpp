// Where the non-client area's parts lie: the caption boxes and the hit-test
// codes of a point.
#include "system_look.h"
#include "user_nonclient.h"

namespace win32 {

namespace {

constexpr int frame = frame_size;
constexpr int caption = caption_height;
constexpr int box_w = 16, box_h = 14;

// Either style is enough to give both boxes a place; box_enabled then tells which of them is
// greyed.
bool has_min_max(const Window& w) {
    return !w.parent && has_caption(frame_style_of(w)) && (frame_style_of(w) & (WS_MINIMIZEBOX | WS_MAXIMIZEBOX));
}

RECT empty() { return RECT{0, 0, 0, 0}; }

}  // namespace

bool box_enabled(const Window& w, int ht) {
    if (ht == HTMINBUTTON) return frame_style_of(w) & WS_MINIMIZEBOX;
    if (ht == HTMAXBUTTON) return frame_style_of(w) & WS_MAXIMIZEBOX;
    return true;
}

// Lays the boxes out from the right edge, in window coordinates. For a width of 200 and a frame of
// 4, close spans 178 to 194, maximise 160 to 176 and minimise 144 to 160, all from row 6 to 20. A
// box the window lacks gives an empty rectangle.
RECT caption_box_rect(const Window& w, int ht) {
    if (!has_caption(frame_style_of(w))) return empty();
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

// x and y count from the window's top left corner, not the client area's. The client area is
// tested first, so the later tests see only the border and caption.
int nonclient_hit(const Window& w, int x, int y) {
    const RECT in = nonclient_insets(w);
    const int W = window_width(w), H = window_height(w);
    if (x >= in.left && y >= in.top && x < W - in.right && y < H - in.bottom) return HTCLIENT;
    if (x < 0 || y < 0 || x >= W || y >= H) return HTNOWHERE;
    // Only a resizable window that is neither maximised nor minimised has sizing edges.
    if ((frame_style_of(w) & WS_THICKFRAME) && !(frame_style_of(w) & (WS_MAXIMIZE | WS_MINIMIZE))) {
        const bool l = x < frame, r = x >= W - frame, t = y < frame, b = y >= H - frame;
        // Corners reach a little along the edges so they are easy to grab.
        const bool lc = x < 2 * frame, rc = x >= W - 2 * frame, tc = y < 2 * frame, bc = y >= H - 2 * frame;
        // Corners come before edges, since a corner point also lies on an edge. With a frame of 4,
        // (6, 2) is the top left corner but (10, 2) is the top edge.
        if ((t && lc) || (l && tc)) return HTTOPLEFT;
        if ((t && rc) || (r && tc)) return HTTOPRIGHT;
        if ((b && lc) || (l && bc)) return HTBOTTOMLEFT;
        if ((b && rc) || (r && bc)) return HTBOTTOMRIGHT;
        if (l) return HTLEFT;
        if (r) return HTRIGHT;
        if (t) return HTTOP;
        if (b) return HTBOTTOM;
    }
    if (has_caption(frame_style_of(w)) && y >= frame && y < frame + caption && x >= frame && x < W - frame) {
        // A greyed box still gives its own code; the gaps around the boxes count as caption.
        for (int ht : {HTCLOSE, HTMAXBUTTON, HTMINBUTTON})
            if (point_in(caption_box_rect(w, ht), POINT{x, y})) return ht;
        return HTCAPTION;
    }
    return HTNOWHERE;
}

HitArea hit_area_of(const Window& w, int x, int y) {
    switch (nonclient_hit(w, x, y)) {
    // A maximised window's caption is the layer's: a drag restores it first.
    case HTCAPTION: return (frame_style_of(w) & WS_MAXIMIZE) ? HitArea::client : HitArea::caption;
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
    // Also takes HTNOWHERE, which a border that cannot be sized gives.
    default: return HitArea::client;
    }
}

}  // namespace win32
