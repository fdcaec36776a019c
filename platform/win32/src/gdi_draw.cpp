// GDI drawing: pixels, block transfers and brush fills.
#include "gdi_internal.h"
#include "rect.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace win32::gdi {

namespace {

// Remainder that is never negative for a positive n, where C++ would give a negative one: mod(-3,
// 8) is 5. It keeps brush patterns continuous across the DC's origin.
int mod(int v, int n) {
    int m = v % n;
    return m < 0 ? m + n : m;
}

// A ternary raster operation is known by bits 16-23 of its code: the result
// for each combination of pattern, source and destination bit, at bit
// (P << 2 | S << 1 | D). The low word only says how to compute it.
constexpr unsigned op_of(DWORD rop) { return (rop >> 16) & 0xFF; }
constexpr unsigned op_black = op_of(BLACKNESS), op_white = op_of(WHITENESS), op_dstinvert = op_of(DSTINVERT),
                   op_patcopy = op_of(PATCOPY), op_patinvert = op_of(PATINVERT), op_srccopy = op_of(SRCCOPY);
// Bits 24-29 are no part of any operation; the two flags above them are.
bool rop_known(DWORD rop) { return (rop & 0x3F000000u) == 0; }
bool uses_source(unsigned op) { return (((op >> 2) ^ op) & 0x33) != 0; }
bool uses_pattern(unsigned op) { return (((op >> 4) ^ op) & 0x0F) != 0; }

std::uint32_t apply_op(unsigned op, std::uint32_t p, std::uint32_t s, std::uint32_t d) {
    // The named operations directly; any other one from its table.
    switch (op) {
    case 0xCC: return s & 0xFFFFFFu;
    case 0x88: return s & d;
    case 0xEE: return (s | d) & 0xFFFFFFu;
    case 0x66: return (s ^ d) & 0xFFFFFFu;
    case 0x33: return ~s & 0xFFFFFFu;
    case 0x44: return s & ~d & 0xFFFFFFu;
    case 0x11: return ~(s | d) & 0xFFFFFFu;
    case 0xC0: return p & s & 0xFFFFFFu;
    case 0xBB: return (~s | d) & 0xFFFFFFu;
    case 0xFB: return (p | ~s | d) & 0xFFFFFFu;
    default: break;
    }
    std::uint32_t r = 0;
    for (unsigned k = 0; k < 8; ++k)
        if (op >> k & 1) r |= ((k & 4) ? p : ~p) & ((k & 2) ? s : ~s) & ((k & 1) ? d : ~d);
    return r & 0xFFFFFFu;
}

// The brush's pixels of buffer row y from column `left` on, as many as
// `line` holds; false for no brush or a hollow one.
bool pattern_line(const Canvas& c, const Dc* dc, const Brush* br, int y, int left, std::vector<std::uint32_t>& line) {
    if (!br || br->type == Brush::hollow) return false;
    if (br->type == Brush::solid || br->pw <= 0 || br->ph <= 0) {
        std::uint32_t v = to_pixel(brush_color(br, dc));
        std::fill(line.begin(), line.end(), c.mono ? mono_snap(v) : v);
        return true;
    }
    std::uint32_t ink = to_pixel(br->hatched ? br->color : dc->text_color), paper = to_pixel(dc->bk_color);
    const std::uint32_t* p = &br->pixels[std::size_t(mod(y - c.oy, br->ph)) * std::size_t(br->pw)];
    int px = mod(left - c.ox, br->pw);
    for (auto& out : line) {
        std::uint32_t v = br->mono ? (p[px] ? paper : ink) : p[px];
        out = c.mono ? mono_snap(v) : v;
        if (++px == br->pw) px = 0;
    }
    return true;
}

// Paints r (buffer coordinates, already clipped) with the brush by rop.
void fill_buffer(Canvas& c, const Dc* dc, RECT r, const Brush* br, DWORD rop) {
    if (r.left >= r.right || r.top >= r.bottom) return;
    const int w = r.right - r.left;
    const unsigned op = op_of(rop);
    if (op == op_black || op == op_white) {
        std::uint32_t v = op == op_black ? 0u : 0xFFFFFFu;
        for (int y = r.top; y < r.bottom; ++y) std::fill_n(c.row(y) + r.left, w, v);
        return;
    }
    if (op == op_dstinvert) {
        for (int y = r.top; y < r.bottom; ++y) {
            std::uint32_t* d = c.row(y) + r.left;
            for (int x = 0; x < w; ++x) d[x] = ~d[x] & 0xFFFFFFu;
        }
        return;
    }
    if (op != op_patcopy && op != op_patinvert) {
        // Any other operation of pattern and destination, pixel by pixel.
        std::vector<std::uint32_t> line(std::size_t(w), 0);
        if (uses_pattern(op) && !pattern_line(c, dc, br, r.top, r.left, line)) return;
        for (int y = r.top; y < r.bottom; ++y) {
            if (uses_pattern(op)) pattern_line(c, dc, br, y, r.left, line);
            std::uint32_t* d = c.row(y) + r.left;
            for (int x = 0; x < w; ++x) d[x] = apply_op(op, line[std::size_t(x)], 0, d[x]);
        }
        return;
    }
    if (!br || br->type == Brush::hollow) return;
    const bool invert = op == op_patinvert;
    if (br->type == Brush::solid || br->pw <= 0 || br->ph <= 0) {
        std::uint32_t v = to_pixel(brush_color(br, dc));
        if (c.mono) v = mono_snap(v);
        for (int y = r.top; y < r.bottom; ++y) {
            std::uint32_t* d = c.row(y) + r.left;
            if (invert) {
                for (int x = 0; x < w; ++x) d[x] ^= v;
            } else {
                std::fill_n(d, w, v);
            }
        }
        return;
    }
    const auto [ink, paper, see_through] = brush_inks(c, dc, br);
    std::vector<std::uint32_t> line(std::size_t(br->pw));
    std::vector<char> skip(std::size_t(br->pw));
    for (int y = r.top; y < r.bottom; ++y) {
        const std::uint32_t* p = &br->pixels[std::size_t(mod(y - c.oy, br->ph)) * std::size_t(br->pw)];
        for (int i = 0; i < br->pw; ++i) {
            std::uint32_t v = br->mono ? (p[i] ? paper : ink) : p[i];
            line[std::size_t(i)] = c.mono ? mono_snap(v) : v;
            skip[std::size_t(i)] = see_through && p[i];
        }
        std::uint32_t* d = c.row(y) + r.left;
        int px = mod(r.left - c.ox, br->pw);
        for (int x = 0; x < w; ++x) {
            if (!skip[std::size_t(px)]) d[x] = invert ? (d[x] ^ line[std::size_t(px)]) : line[std::size_t(px)];
            if (++px == br->pw) px = 0;
        }
    }
}

// Turns a position and signed size into an ordered rectangle: x = 10 with w = -4 gives left 6 and
// right 10. The sums are made in 64 bits and clamped as in to_buffer().
RECT normalised(int x, int y, int w, int h) {
    long long l = x, t = y, r = (long long)x + w, b = (long long)y + h;
    if (r < l) std::swap(l, r);
    if (b < t) std::swap(t, b);
    auto c = [](long long v) { return LONG(std::clamp<long long>(v, INT32_MIN / 2, INT32_MAX / 2)); };
    return RECT{c(l), c(t), c(r), c(b)};
}

bool pattern_rop(DWORD rop) { return rop_known(rop) && !uses_source(op_of(rop)); }

// A solid fill of every pixel of a memory DC's bitmap.
bool fills_whole_bitmap(const Dc* dc, RECT r, DWORD rop) {
    const Bitmap* b = dc->bitmap;
    if (r.left > 0 || r.top > 0 || r.right < b->width || r.bottom < b->height) return false;
    if (op_of(rop) == op_black || op_of(rop) == op_white) return true;
    return op_of(rop) == op_patcopy && dc->brush && dc->brush->type == Brush::solid;
}

}  // namespace
}  // namespace win32::gdi

using namespace win32;
using namespace win32::gdi;

namespace {

// Kept out of SetPixel so that plotting on a memory DC, once for every
// pixel of a picture, needs no stack frame.
[[gnu::noinline]] COLORREF set_window_pixel(Dc* dc, int x, int y, std::uint32_t v) {
    Access a;
    if (!a.open(dc)) return CLR_INVALID;
    Canvas& c = a.first();
    // The sum is made in 64 bits and tested against the clip before it is narrowed, so a
    // coordinate near the int limits cannot wrap round into the window.
    long long bx = (long long)x + c.ox, by = (long long)y + c.oy;
    if (bx < c.clip.left || bx >= c.clip.right || by < c.clip.top || by >= c.clip.bottom) return CLR_INVALID;
    c.row(int(by))[bx] = v;
    a.changed(RECT{LONG(bx), LONG(by), LONG(bx + 1), LONG(by + 1)});
    return to_colorref(v);
}

// A pixel of a bitmap that may be still being filled, or black-and-white.
COLORREF plot_settled(Bitmap* b, int x, int y, std::uint32_t v) {
    if (unsigned(x) >= unsigned(b->width) || unsigned(y) >= unsigned(b->height)) return CLR_INVALID;
    b->settle_row(y);
    b->written();
    if (b->bpp == 1) v = mono_snap(v);
    b->top[b->stride * y + x] = v;
    return to_colorref(v);
}

// A window, a bitmap still being filled, or a black-and-white one.
[[gnu::noinline]] COLORREF set_pixel_slowly(Dc* dc, int x, int y, COLORREF color) {
    std::uint32_t v = to_pixel(color);
    if (dc->window) return set_window_pixel(dc, x, y, v);
    return plot_settled(dc->bitmap, x, y, v);
}

// The plain 32-bit bitmap of the memory DC this thread last plotted on or
// read a pixel of.
// A picture is plotted a pixel at a time into one DC; remembering where its
// pixels are spares each of them the walk from handle to slot, DC and
// bitmap, loads that each wait for the one before.
struct PlotTarget {
    const void* hdc = nullptr;
    std::uint64_t epoch = 0;
    std::uint32_t* top = nullptr;
    std::ptrdiff_t stride = 0;
    unsigned width = 0, height = 0;
    // Or, with `hdc` null: the plain 32-bit bitmap of the memory DC
    // `filling_hdc` while its first fill is made, whose pixels each wait
    // for their band. Good for as long, by the same `epoch`.
    const void* filling_hdc = nullptr;
    Bitmap* filling = nullptr;
};
// Each thread has its own, so reading and replacing it needs no lock.
thread_local PlotTarget plot_target;

[[gnu::noinline]] COLORREF set_pixel_looked_up(HDC hdc, int x, int y, COLORREF color) {
    // Read before what it vouches for: a change made meanwhile moves it on.
    const std::uint64_t epoch = plot_targets_epoch.load(std::memory_order_acquire);
    PlotTarget& t = plot_target;
    if (t.filling_hdc == hdc && t.epoch == epoch) {
        Bitmap* b = t.filling;
        // Filled: plotted on directly from the next pixel on.
        if (!b->pending()) t = PlotTarget{hdc, epoch, b->top, b->stride, unsigned(b->width), unsigned(b->height)};
        return plot_settled(b, x, y, to_pixel(color));
    }
    Held<Dc> dc(hdc);
    if (!dc) return CLR_INVALID;
    Bitmap* b = dc->bitmap;
    if (dc->window || b->bpp != 32) return set_pixel_slowly(dc, x, y, color);
    if (b->pending()) {
        t = PlotTarget{};
        t.epoch = epoch;
        t.filling_hdc = hdc;
        t.filling = b;
        return plot_settled(b, x, y, to_pixel(color));
    }
    t = PlotTarget{hdc, epoch, b->top, b->stride, unsigned(b->width), unsigned(b->height)};
    if (unsigned(x) >= unsigned(b->width) || unsigned(y) >= unsigned(b->height)) return CLR_INVALID;
    b->top[b->stride * y + x] = to_pixel(color);
    return color & 0x00FFFFFF;
}

[[gnu::noinline]] COLORREF get_pixel_looked_up(HDC hdc, int x, int y) {
    const std::uint64_t epoch = plot_targets_epoch.load(std::memory_order_acquire);
    Held<Dc> dc(hdc);
    if (!dc) return CLR_INVALID;
    if (!dc->window) {
        Bitmap* b = dc->bitmap;
        if (b->bpp == 32 && !b->pending())
            plot_target = PlotTarget{hdc, epoch, b->top, b->stride, unsigned(b->width), unsigned(b->height)};
        if (unsigned(x) >= unsigned(b->width) || unsigned(y) >= unsigned(b->height)) return CLR_INVALID;
        b->settle_row(y);
        return to_colorref(b->top[b->stride * y + x]);
    }
    Access a;
    if (!a.open(dc)) return CLR_INVALID;
    Canvas& c = a.first();
    long long bx = (long long)x + c.ox, by = (long long)y + c.oy;
    if (bx < c.clip.left || bx >= c.clip.right || by < c.clip.top || by >= c.clip.bottom) return CLR_INVALID;
    return to_colorref(c.row(int(by))[bx]);
}

}  // namespace

// The usual call costs one compare of handle and epoch, a bounds check and a store. As an example
// of the conversion, 0x00332211 is byte-swapped to 0x11223300 and shifted to 0x00112233; a set
// high byte in the input is shifted out.
COLORREF WINAPI SetPixel(HDC hdc, int x, int y, COLORREF color) {
    const PlotTarget& t = plot_target;
    if (t.hdc != hdc || t.epoch != plot_targets_epoch.load(std::memory_order_acquire))
        return set_pixel_looked_up(hdc, x, y, color);
    if (unsigned(x) >= t.width || unsigned(y) >= t.height) return CLR_INVALID;
    // to_pixel(color) in two instructions: 0x??BBGGRR becomes 0x00RRGGBB.
    t.top[t.stride * y + x] = __builtin_bswap32(color) >> 8;
    // What to_colorref(to_pixel(color)) gives.
    return color & 0x00FFFFFF;
}

// GetPixel reads through the same remembered bitmap as SetPixel.
COLORREF WINAPI GetPixel(HDC hdc, int x, int y) {
    const PlotTarget& t = plot_target;
    if (t.hdc != hdc || t.epoch != plot_targets_epoch.load(std::memory_order_acquire))
        return get_pixel_looked_up(hdc, x, y);
    if (unsigned(x) >= t.width || unsigned(y) >= t.height) return CLR_INVALID;
    return to_colorref(t.top[t.stride * y + x]);
}

BOOL WINAPI PatBlt(HDC hdc, int x, int y, int w, int h, DWORD rop) {
    Held<Dc> dc(hdc);
    if (!dc) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (!pattern_rop(rop)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (!dc->window && fills_whole_bitmap(dc, normalised(x, y, w, h), rop)) {
        const Brush* br = dc->brush;
        std::uint32_t v = op_of(rop) == op_black ? 0u
            : op_of(rop) == op_white             ? 0xFFFFFFu
                                                 : to_pixel(brush_color(br, dc));
        if (dc->bitmap->fill_later(v)) return TRUE;
    }
    Access a;
    if (!a.open(dc)) return FALSE;
    const RECT r = to_buffer(a.first(), normalised(x, y, w, h));
    fill_buffer(a.first(), dc, r, dc->brush, rop);
    a.changed(r);
    return TRUE;
}

BOOL WINAPI BitBlt(HDC hdc, int x, int y, int cx, int cy, HDC hdcSrc, int x1, int y1, DWORD rop) {
    if (!rop_known(rop)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (pattern_rop(rop)) return PatBlt(hdc, x, y, cx, cy, rop);
    Held<Dc> dc(hdc);
    Held<Dc> sdc(hdcSrc);
    if (!dc || !sdc) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    const unsigned op = op_of(rop);
    // A copy from a bitmap whose first fill is still being made copies the
    // fill's colour; it need not wait for it.
    Bitmap* sb = sdc->window ? nullptr : sdc->bitmap;
    const bool uniform = sb && op == op_srccopy && !(!dc->window && dc->bitmap == sb) && sb->reads_as_fill();
    Access a;
    if (!a.open(dc, sdc, !uniform)) return FALSE;
    Canvas& d = a.first();
    Canvas& s = a.second();
    if (cx <= 0 || cy <= 0) return TRUE;

    // Clip the block against both sides, moving source and destination together.
    long long dx = (long long)x + d.ox, dy = (long long)y + d.oy;
    long long sx = (long long)x1 + s.ox, sy = (long long)y1 + s.oy;
    long long w = cx, h = cy;
    auto clip_start = [](long long& a1, long long& b1, long long& len, long long lo_a, long long lo_b) {
        long long shift = std::max({0LL, lo_a - a1, lo_b - b1});
        a1 += shift;
        b1 += shift;
        len -= shift;
    };
    clip_start(dx, sx, w, d.clip.left, s.clip.left);
    clip_start(dy, sy, h, d.clip.top, s.clip.top);
    w = std::min({w, (long long)d.clip.right - dx, (long long)s.clip.right - sx});
    h = std::min({h, (long long)d.clip.bottom - dy, (long long)s.clip.bottom - sy});
    if (w <= 0 || h <= 0) return TRUE;

    const bool same = d.top == s.top;  // same pixels: rows may overlap
    const bool upward = same && dy > sy;
    const std::uint32_t ink = to_pixel(dc->text_color), paper = to_pixel(dc->bk_color);
    const std::uint32_t src_bk = to_pixel(sdc->bk_color);
    const bool plain = op == op_srccopy && d.mono == s.mono;
    std::vector<std::uint32_t> tmp, pat;
    if (!plain) tmp.resize(std::size_t(w));
    const bool with_pattern = uses_pattern(op);
    if (with_pattern) {
        pat.resize(std::size_t(w));
        // No pattern to combine: a hollow brush leaves the block as it is.
        if (!pattern_line(d, dc, dc->brush, int(dy), int(dx), pat)) return TRUE;
    }
    if (uniform) {
        // Colour to monochrome: the source's background colour becomes white.
        const std::uint32_t v = !d.mono ? sb->fill_value : sb->fill_value == to_pixel(sdc->bk_color) ? 0xFFFFFFu : 0u;
        for (long long i = 0; i < h; ++i) std::fill_n(d.row(int(dy + i)) + dx, std::size_t(w), v);
        a.changed(RECT{LONG(dx), LONG(dy), LONG(dx + w), LONG(dy + h)});
        return TRUE;
    }
    if (plain && !same && a.onto_window()) {
        // Onto a window only the rows that differ are copied and presented:
        // a program that shows its whole buffer again after drawing a part
        // of it sends only that part to the screen.
        long long first = h, last = -1;
        for (long long i = 0; i < h; ++i) {
            std::uint32_t* dst = d.row(int(dy + i)) + dx;
            const std::uint32_t* src = s.row(int(sy + i)) + sx;
            if (std::memcmp(dst, src, std::size_t(w) * 4) == 0) continue;
            std::memcpy(dst, src, std::size_t(w) * 4);
            first = std::min(first, i);
            last = i;
        }
        if (last >= first) a.changed(RECT{LONG(dx), LONG(dy + first), LONG(dx + w), LONG(dy + last + 1)});
        return TRUE;
    }
    for (long long i = 0; i < h; ++i) {
        long long row = upward ? h - 1 - i : i;
        std::uint32_t* dst = d.row(int(dy + row)) + dx;
        const std::uint32_t* src = s.row(int(sy + row)) + sx;
        if (plain) {
            std::memmove(dst, src, std::size_t(w) * 4);
            continue;
        }
        for (long long k = 0; k < w; ++k) {
            std::uint32_t v = src[k];
            if (s.mono && !d.mono) v = v ? paper : ink;
            else if (!s.mono && d.mono) v = v == src_bk ? 0xFFFFFFu : 0u;
            tmp[std::size_t(k)] = v;
        }
        if (with_pattern) pattern_line(d, dc, dc->brush, int(dy + row), int(dx), pat);
        for (long long k = 0; k < w; ++k)
            dst[k] = apply_op(op, with_pattern ? pat[std::size_t(k)] : 0, tmp[std::size_t(k)], dst[k]);
    }
    a.changed(RECT{LONG(dx), LONG(dy), LONG(dx + w), LONG(dy + h)});
    return TRUE;
}

int WINAPI FillRect(HDC hDC, const RECT* lprc, HBRUSH hbr) {
    // A system colour index + 1 stands for that colour's brush.
    if (auto v = reinterpret_cast<std::uintptr_t>(hbr); v >= 1 && v <= COLOR_MENUBAR + 1)
        hbr = GetSysColorBrush(int(v - 1));
    Held<Dc> dc(hDC);
    Held<Brush> br(hbr);
    if (!dc || !br || !lprc) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    Access a;
    if (!a.open(dc)) return 0;
    RECT r = *lprc;
    if (r.right > r.left && r.bottom > r.top) {
        const RECT b = to_buffer(a.first(), r);
        fill_buffer(a.first(), dc, b, br, PATCOPY);
        a.changed(b);
    }
    return 1;
}

int WINAPI FrameRect(HDC hDC, const RECT* lprc, HBRUSH hbr) {
    Held<Dc> dc(hDC);
    Held<Brush> br(hbr);
    if (!dc || !br || !lprc) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    Access a;
    if (!a.open(dc)) return 0;
    const RECT r = *lprc;
    if (r.right > r.left && r.bottom > r.top) {
        Canvas& c = a.first();
        const RECT sides[4] = {{r.left, r.top, r.right, r.top + 1},
                               {r.left, r.bottom - 1, r.right, r.bottom},
                               {r.left, r.top + 1, r.left + 1, r.bottom - 1},
                               {r.right - 1, r.top + 1, r.right, r.bottom - 1}};
        for (const RECT& s : sides) fill_buffer(c, dc, to_buffer(c, s), br, PATCOPY);
    }
    a.changed();
    return 1;
}

BOOL WINAPI MoveToEx(HDC hdc, int x, int y, LPPOINT lppt) {
    Held<Dc> dc(hdc);
    if (!dc) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (lppt) *lppt = dc->pos;
    dc->pos = POINT{x, y};
    return TRUE;
}
