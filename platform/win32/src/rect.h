// Rectangle arithmetic shared by USER and GDI.
#ifndef LAYER_RECT_H
#define LAYER_RECT_H

#include <windows.h>

#include <algorithm>

namespace win32 {

inline bool empty_rect(const RECT& r) { return r.left >= r.right || r.top >= r.bottom; }

// The common part; {0, 0, 0, 0} when there is none.
inline RECT intersect(const RECT& a, const RECT& b) {
    RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
    if (empty_rect(r)) r = RECT{0, 0, 0, 0};
    return r;
}

// The smallest rectangle holding both; an empty one adds nothing.
inline RECT unite(const RECT& a, const RECT& b) {
    if (empty_rect(a)) return b;
    if (empty_rect(b)) return a;
    return RECT{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                std::max(a.bottom, b.bottom)};
}

inline RECT offset(RECT r, int dx, int dy) { return RECT{r.left + dx, r.top + dy, r.right + dx, r.bottom + dy}; }

inline bool point_in(const RECT& r, POINT p) {
    return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}

}  // namespace win32

#endif
