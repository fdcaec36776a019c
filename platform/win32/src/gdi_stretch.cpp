// GDI: a block transfer that scales, each destination pixel taking the
// source pixel under its centre (the colour-on-colour way: no blending).
#include "gdi_internal.h"

#include <algorithm>
#include <vector>

namespace win32::gdi {
namespace {

long long floor_div(long long a, long long b) {
    long long q = a / b;
    return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

// The source coordinate for destination pixel `d` of a span that starts at
// `d0` with signed extent `dn`, mapped onto the span at `s0` of extent `sn`.
// Extents of opposite signs mirror.
long long source_of(long long d, long long d0, long long dn, long long s0, long long sn) {
    return s0 + floor_div((2 * (d - d0) + 1) * sn, 2 * dn);
}

}  // namespace
}  // namespace win32::gdi

using namespace win32;
using namespace win32::gdi;

BOOL WINAPI StretchBlt(HDC hdcDest, int xDest, int yDest, int wDest, int hDest, HDC hdcSrc, int xSrc, int ySrc,
                       int wSrc, int hSrc, DWORD rop) {
    if (wDest == wSrc && hDest == hSrc && wDest > 0 && hDest > 0)
        return BitBlt(hdcDest, xDest, yDest, wDest, hDest, hdcSrc, xSrc, ySrc, rop);
    Held<Dc> dc(hdcDest);
    Held<Dc> sdc(hdcSrc);
    if (!dc || !sdc) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (rop != SRCCOPY) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    Access a;
    if (!a.open(dc, sdc)) return FALSE;
    Canvas& d = a.first();
    Canvas& s = a.second();
    if (wDest == 0 || hDest == 0 || wSrc == 0 || hSrc == 0) return TRUE;

    // The destination span in buffer coordinates, whichever way it runs.
    const long long dx0 = (long long)xDest + d.ox, dy0 = (long long)yDest + d.oy;
    const long long sx0 = (long long)xSrc + s.ox, sy0 = (long long)ySrc + s.oy;
    long long left = std::min(dx0, dx0 + wDest), right = std::max(dx0, dx0 + wDest);
    long long top = std::min(dy0, dy0 + hDest), bottom = std::max(dy0, dy0 + hDest);
    left = std::max<long long>(left, d.clip.left);
    top = std::max<long long>(top, d.clip.top);
    right = std::min<long long>(right, d.clip.right);
    bottom = std::min<long long>(bottom, d.clip.bottom);
    if (left >= right || top >= bottom) return TRUE;

    const bool same = d.top == s.top;
    const std::uint32_t ink = to_pixel(dc->text_color), paper = to_pixel(dc->bk_color);
    const std::uint32_t src_bk = to_pixel(sdc->bk_color);
    auto convert = [&](std::uint32_t v) {
        if (s.mono && !d.mono) return v ? paper : ink;
        if (!s.mono && d.mono) return v == src_bk ? 0xFFFFFFu : 0u;
        return v;
    };
    // Source columns once; -1 where the source has no pixel (left unchanged).
    const std::size_t w = std::size_t(right - left);
    std::vector<long long> column(w);
    for (std::size_t k = 0; k < w; ++k) {
        long long sx = source_of(left + (long long)k, dx0, wDest, sx0, wSrc);
        column[k] = sx >= s.clip.left && sx < s.clip.right ? sx : -1;
    }
    // Reading and writing the same pixels: the whole source part is taken first.
    const long long copy_left = s.clip.left, copy_top = s.clip.top, copy_w = s.clip.right - s.clip.left;
    std::vector<std::uint32_t> copy;
    if (same) {
        copy.resize(std::size_t(copy_w) * std::size_t(s.clip.bottom - s.clip.top));
        for (long long y = s.clip.top; y < s.clip.bottom; ++y)
            std::copy_n(s.row(int(y)) + copy_left, copy_w, copy.begin() + (y - copy_top) * copy_w);
    }
    for (long long y = top; y < bottom; ++y) {
        const long long sy = source_of(y, dy0, hDest, sy0, hSrc);
        if (sy < s.clip.top || sy >= s.clip.bottom) continue;
        // Row `sy` from its left clip edge.
        const std::uint32_t* src = same ? copy.data() + (sy - copy_top) * copy_w : s.row(int(sy)) + copy_left;
        std::uint32_t* dst = d.row(int(y)) + left;
        for (std::size_t k = 0; k < w; ++k)
            if (column[k] >= 0) dst[k] = convert(src[column[k] - copy_left]) & 0xFFFFFFu;
    }
    a.changed(RECT{LONG(left), LONG(top), LONG(right), LONG(bottom)});
    return TRUE;
}
