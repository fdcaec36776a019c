// The rectangle helpers of USER. Coordinates add and subtract as Win32's
// 32-bit integers do, wrapping rather than overflowing.
#include <windows.h>

#include <algorithm>
#include <cstdint>

namespace {

LONG wrap_add(LONG a, long long b) { return LONG(std::uint32_t(std::uint32_t(a) + std::uint32_t(b))); }

bool empty(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }

}  // namespace

BOOL WINAPI SetRect(LPRECT lprc, int xLeft, int yTop, int xRight, int yBottom) {
    if (!lprc) return FALSE;
    *lprc = RECT{xLeft, yTop, xRight, yBottom};
    return TRUE;
}

BOOL WINAPI SetRectEmpty(LPRECT lprc) {
    if (!lprc) return FALSE;
    *lprc = RECT{0, 0, 0, 0};
    return TRUE;
}

BOOL WINAPI CopyRect(LPRECT lprcDst, const RECT* lprcSrc) {
    if (!lprcDst || !lprcSrc) return FALSE;
    *lprcDst = *lprcSrc;
    return TRUE;
}

BOOL WINAPI OffsetRect(LPRECT lprc, int dx, int dy) {
    if (!lprc) return FALSE;
    *lprc =
        RECT{wrap_add(lprc->left, dx), wrap_add(lprc->top, dy), wrap_add(lprc->right, dx), wrap_add(lprc->bottom, dy)};
    return TRUE;
}

BOOL WINAPI InflateRect(LPRECT lprc, int dx, int dy) {
    if (!lprc) return FALSE;
    *lprc = RECT{wrap_add(lprc->left, -(long long)dx), wrap_add(lprc->top, -(long long)dy), wrap_add(lprc->right, dx),
                 wrap_add(lprc->bottom, dy)};
    return TRUE;
}

// Empty rectangles meet nothing; where none is common the result is all zeros.
BOOL WINAPI IntersectRect(LPRECT lprcDst, const RECT* a, const RECT* b) {
    if (!lprcDst) return FALSE;
    if (!a || !b || empty(*a) || empty(*b)) {
        *lprcDst = RECT{0, 0, 0, 0};
        return FALSE;
    }
    RECT r{std::max(a->left, b->left), std::max(a->top, b->top), std::min(a->right, b->right),
           std::min(a->bottom, b->bottom)};
    if (empty(r)) {
        *lprcDst = RECT{0, 0, 0, 0};
        return FALSE;
    }
    *lprcDst = r;
    return TRUE;
}

// An empty rectangle adds nothing; two of them give all zeros.
BOOL WINAPI UnionRect(LPRECT lprcDst, const RECT* a, const RECT* b) {
    if (!lprcDst) return FALSE;
    const bool ea = !a || empty(*a), eb = !b || empty(*b);
    if (ea && eb) {
        *lprcDst = RECT{0, 0, 0, 0};
        return FALSE;
    }
    if (ea) *lprcDst = *b;
    else if (eb) *lprcDst = *a;
    else
        *lprcDst = RECT{std::min(a->left, b->left), std::min(a->top, b->top), std::max(a->right, b->right),
                        std::max(a->bottom, b->bottom)};
    return TRUE;
}

// The second rectangle is taken away only where what is left is a rectangle:
// it must cross the first completely in one direction and cover one side.
BOOL WINAPI SubtractRect(LPRECT lprcDst, const RECT* a, const RECT* b) {
    if (!lprcDst || !a || !b) return FALSE;
    RECT r = *a;
    RECT common{};
    if (!empty(r) && IntersectRect(&common, a, b)) {
        if (common.top == r.top && common.bottom == r.bottom) {
            if (common.left == r.left && common.right == r.right) {
                r = RECT{0, 0, 0, 0};
            } else if (common.left == r.left) {
                r.left = common.right;
            } else if (common.right == r.right) {
                r.right = common.left;
            }
        } else if (common.left == r.left && common.right == r.right) {
            if (common.top == r.top) r.top = common.bottom;
            else if (common.bottom == r.bottom) r.bottom = common.top;
        }
    }
    *lprcDst = r;
    return empty(r) ? FALSE : TRUE;
}

BOOL WINAPI PtInRect(const RECT* lprc, POINT pt) {
    if (!lprc) return FALSE;
    return pt.x >= lprc->left && pt.x < lprc->right && pt.y >= lprc->top && pt.y < lprc->bottom;
}

BOOL WINAPI IsRectEmpty(const RECT* lprc) { return !lprc || empty(*lprc); }

BOOL WINAPI EqualRect(const RECT* a, const RECT* b) {
    if (!a || !b) return FALSE;
    return a->left == b->left && a->top == b->top && a->right == b->right && a->bottom == b->bottom;
}
