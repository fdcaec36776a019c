// GDI lines and filled shapes: LineTo, Polyline, Polygon, Rectangle, Ellipse,
// RoundRect, Pie and Chord. Their pixel rules are in gdi_raster.h.
#include "gdi_raster.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace win32::gdi {

namespace {

using Wide = __int128;

Wide floor_div(Wide a, Wide b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }
Wide ceil_div(Wide a, Wide b) { return a >= 0 ? (a + b - 1) / b : -((-a) / b); }

Wide isqrt(Wide v) {
    if (v <= 0) return 0;
    Wide s = Wide(std::sqrt((long double)v));
    while (s > 0 && s * s > v) --s;
    while ((s + 1) * (s + 1) <= v) ++s;
    return s;
}

// Widths past this are clamped: they already cover any screen.
constexpr Coord max_pen = Coord(1) << 24;

struct Box {
    Coord l, t, r, b;
    bool empty() const { return l >= r || t >= b; }
};

Box shrunk(Box x, Coord by) { return Box{x.l + by, x.t + by, x.r - by, x.b - by}; }

// The pixels of row y of the ellipse in (l, t, r, b): see gdi_raster.h.
bool ellipse_row(Coord l, Coord t, Coord r, Coord b, Coord y, Coord& x0, Coord& x1) {
    if (r <= l || b <= t || y < t || y >= b) return false;
    // Doubled coordinates from the centre: X = 2x + 1 - (l + r), likewise Y;
    // A and B are the doubled half-axes of the ellipse through the outermost
    // pixels' centres.
    const Wide A = r - l - 1, B = b - t - 1;
    const Wide Y = 2 * Wide(y) + 1 - (Wide(t) + b);
    const Wide aY = Y < 0 ? -Y : Y;
    Wide m = A;
    if (B > 0) {
        // Within a pixel of the ellipse along the row: (|X| - 1)^2 B^2 <= A^2 (B^2 - Y^2),
        // or along the column: (|Y| - 1)^2 A^2 <= B^2 (A^2 - X^2).
        const Wide along_row = 1 + isqrt(A * A * (B * B - Y * Y) / (B * B));
        const Wide along_column = aY <= 1 ? A : isqrt(A * A * (B * B - (aY - 1) * (aY - 1)) / (B * B));
        m = std::min(A, std::max(along_row, along_column));
    }
    x0 = Coord(ceil_div(-m + l + r - 1, 2));
    x1 = Coord(floor_div(m + l + r - 1, 2));
    return x0 <= x1;
}

// A box with corners that are quarters of an ew x eh ellipse; a plain box
// when either is 0, an ellipse when they are the box's own size.
struct Figure {
    Box box;
    Coord ew = 0, eh = 0;
    Coord row0 = 0;
    std::vector<std::pair<Coord, Coord>> rows;  // x0 > x1: row empty

    Figure(Box bx, Coord w, Coord h) : box(bx) {
        ew = std::min(std::max<Coord>(w, 0), std::max<Coord>(box.r - box.l, 0));
        eh = std::min(std::max<Coord>(h, 0), std::max<Coord>(box.b - box.t, 0));
    }
    bool row(Coord y, Coord& x0, Coord& x1) const {
        const Box& x = box;
        if (x.empty() || y < x.t || y >= x.b) return false;
        x0 = x.l;
        x1 = x.r - 1;
        if (ew == 0 || eh == 0) return true;
        Coord a, b;
        if (y < x.t + eh / 2) {
            if (ellipse_row(x.l, x.t, x.l + ew, x.t + eh, y, x0, a) &&
                ellipse_row(x.r - ew, x.t, x.r, x.t + eh, y, b, x1))
                return true;
            return false;
        }
        if (y >= x.b - eh / 2) {
            if (ellipse_row(x.l, x.b - eh, x.l + ew, x.b, y, x0, a) &&
                ellipse_row(x.r - ew, x.b - eh, x.r, x.b, y, b, x1))
                return true;
            return false;
        }
        return true;
    }
    // Rows y0 .. y1 - 1 kept for `in`.
    void prepare(Coord y0, Coord y1) {
        row0 = y0;
        rows.assign(std::size_t(std::max<Coord>(y1 - y0, 0)), {1, 0});
        for (Coord y = y0; y < y1; ++y) {
            auto& r = rows[std::size_t(y - y0)];
            if (!row(y, r.first, r.second)) r = {1, 0};
        }
    }
    bool in(Coord x, Coord y) const {
        if (y < row0 || y >= row0 + Coord(rows.size())) return false;
        const auto& r = rows[std::size_t(y - row0)];
        return x >= r.first && x <= r.second;
    }
};

// Pie's wedge or Chord's side of its line, in doubled coordinates from the
// centre of the box with y upwards.
struct Cut {
    enum Kind { none, wedge, side } kind = none;
    Box box{};
    long double sx = 0, sy = 0, ex = 0, ey = 0;  // rays, or the chord's ends
    long double rsx = 0, rsy = 0, rex = 0, rey = 0;  // the rays through the given points
    bool keeps(Coord x, Coord y) const {
        if (kind == none) return true;
        const long double px = 2.0L * x + 1 - (box.l + box.r), py = -(2.0L * y + 1 - (box.t + box.b));
        if (kind == wedge) {
            const long double se = sx * ey - sy * ex;
            const bool after_start = sx * py - sy * px >= 0, before_end = px * ey - py * ex >= 0;
            return se >= 0 ? after_start && before_end : after_start || before_end;
        }
        return (ex - sx) * (py - sy) - (ey - sy) * (px - sx) <= 0;
    }
    // Screen doubled coordinates of a point of the cut.
    long double screen_x(long double x) const { return x + (box.l + box.r); }
    long double screen_y(long double y) const { return -y + (box.t + box.b); }
};

Cut make_cut(Cut::Kind kind, Box box, int x1, int y1, int x2, int y2) {
    Cut c;
    c.box = box;
    long double sx = 2.0L * x1 - (box.l + box.r), sy = -(2.0L * y1 - (box.t + box.b));
    long double ex = 2.0L * x2 - (box.l + box.r), ey = -(2.0L * y2 - (box.t + box.b));
    if (sx == 0 && sy == 0) sx = 1;
    if (ex == 0 && ey == 0) ex = 1;
    // The same ray twice: the whole ellipse.
    if (sx * ey - sy * ex == 0 && sx * ex + sy * ey > 0) return c;
    c.kind = kind;
    c.rsx = sx, c.rsy = sy, c.rex = ex, c.rey = ey;
    // Where the rays meet the ellipse, whose doubled half-axes are w and h.
    const long double w = box.r - box.l, h = box.b - box.t;
    auto meet = [&](long double& x, long double& y) {
        const long double k = 1 / std::sqrt((x / w) * (x / w) + (y / h) * (y / h));
        x *= k;
        y *= k;
    };
    meet(sx, sy);
    meet(ex, ey);
    c.sx = sx, c.sy = sy, c.ex = ex, c.ey = ey;
    return c;
}

// Figures up to this size have their styled outline walked; larger ones are drawn solid.
constexpr Coord max_walked = Coord(1) << 15;
// Pie and Chord look for their straight edges' pixels row by row, so walk less.
constexpr Coord max_walked_cut = Coord(1) << 11;

// A dash pattern laid pixel by pixel along a walk.
struct Dasher {
    const std::vector<int>& dashes;
    Rows& on;
    Rows& off;
    long long total = 0, k = 0;
    Dasher(const std::vector<int>& d, Rows& n, Rows& f) : dashes(d), on(n), off(f) {
        for (int v : dashes) total += v;
    }
    void put(Coord px, Coord py) {
        long long pos = k++ % total;
        std::size_t i = 0;
        while (pos >= dashes[i]) pos -= dashes[i++];
        if (i % 2 == 0) on.add(py, px, px + 1);
        else off.add(py, px, px + 1);
    }
};

// The width-1 outline of a figure without a cut, walked clockwise from the
// top: the pixels right of the box's centre from the top row down, then
// those left of it (the centre column counts as right) from the bottom row
// up; within a row in the order the walk meets them, outwards in the upper
// half and inwards in the lower. `f` is prepared for its box and a row more.
template <class Visit>
void walk_outline(const Figure& f, Visit&& put) {
    const Box& x = f.box;
    auto row = [&](Coord y) { return f.rows[std::size_t(y - f.row0)]; };
    // Walks the outline pixels of row y on one side, in the given direction.
    auto side = [&](Coord y, bool right, bool rightwards) {
        const auto [a, b] = row(y);
        if (a > b) return;
        const auto [pa, pb] = row(y - 1);
        const auto [na, nb] = row(y + 1);
        Coord ia = b + 1, ib = b;
        if (pa <= pb && na <= nb) ia = std::max({a + 1, pa, na}), ib = std::min({b - 1, pb, nb});
        if (ia > ib) ia = b + 1, ib = b;
        auto is_right = [&](Coord px) { return 2 * px + 1 >= x.l + x.r; };
        auto visit = [&](Coord px) {
            if ((px < ia || px > ib) && is_right(px) == right) put(px, y);
        };
        // The outline's runs: [a, ia) and (ib, b].
        if (rightwards) {
            for (Coord px = a; px < ia; ++px) visit(px);
            for (Coord px = std::max(ib + 1, ia); px <= b; ++px) visit(px);
        } else {
            for (Coord px = b; px > ib && px >= ia; --px) visit(px);
            for (Coord px = ia - 1; px >= a; --px) visit(px);
        }
    };
    for (Coord y = x.t; y < x.b; ++y) side(y, true, 2 * y + 1 <= x.t + x.b);
    for (Coord y = x.b - 1; y >= x.t; --y) side(y, false, 2 * y + 1 <= x.t + x.b);
}

void styled_outline(Figure f, const std::vector<int>& dashes, Rows& on, Rows& off) {
    f.prepare(f.box.t - 1, f.box.b + 1);
    Dasher d(dashes, on, off);
    walk_outline(f, [&](Coord px, Coord py) { d.put(px, py); });
}

// Pie's or Chord's width-1 outline: the ellipse's outline pixels the cut
// keeps, walked as Ellipse's, then, the pattern running on, the pixels along
// the cut (kept, with a 4-neighbour in the ellipse the cut takes away). Chord
// walks those from its second point's end of the line to its first's; Pie
// walks those of its second ray (each pixel goes to the ray nearer its
// centre, the second on a tie) in to the centre, then those of the first out.
// Pixels as far along are taken by row, then column.
void styled_cut_outline(Figure f, const Cut& cut, const std::vector<int>& dashes, Rows& on, Rows& off) {
    const Box& x = f.box;
    f.prepare(x.t - 1, x.b + 1);
    Dasher d(dashes, on, off);
    walk_outline(f, [&](Coord px, Coord py) {
        if (cut.keeps(px, py)) d.put(px, py);
    });
    struct Edge {
        int group;
        long double along;
        Coord y, x;
    };
    std::vector<Edge> edge;
    auto kept = [&](Coord px, Coord py) { return f.in(px, py) && cut.keeps(px, py); };
    for (Coord y = x.t; y < x.b; ++y) {
        const auto [a, b] = f.rows[std::size_t(y - f.row0)];
        for (Coord px = a; px <= b; ++px) {
            if (!cut.keeps(px, y)) continue;
            const bool inside = f.in(px - 1, y) && f.in(px + 1, y) && f.in(px, y - 1) && f.in(px, y + 1);
            if (!inside || (kept(px - 1, y) && kept(px + 1, y) && kept(px, y - 1) && kept(px, y + 1))) continue;
            // Doubled coordinates from the centre, y upwards, as the cut's.
            const long double X = 2.0L * px + 1 - (x.l + x.r), Y = -(2.0L * y + 1 - (x.t + x.b));
            if (cut.kind == Cut::side) {
                edge.push_back({0, X * (cut.sx - cut.ex) + Y * (cut.sy - cut.ey), y, px});
            } else {
                const long double cs = cut.rsx * Y - cut.rsy * X, ce = cut.rex * Y - cut.rey * X;
                const long double ns = cut.rsx * cut.rsx + cut.rsy * cut.rsy, ne = cut.rex * cut.rex + cut.rey * cut.rey;
                const bool second = ce * ce * ns <= cs * cs * ne;
                const long double r2 = X * X + Y * Y;
                edge.push_back({second ? 0 : 1, second ? -r2 : r2, y, px});
            }
        }
    }
    std::sort(edge.begin(), edge.end(), [](const Edge& p, const Edge& q) {
        if (p.group != q.group) return p.group < q.group;
        if (p.along != q.along) return p.along < q.along;
        return p.y != q.y ? p.y < q.y : p.x < q.x;
    });
    for (const Edge& e : edge) d.put(e.x, e.y);
}

class Drawing {
public:
    explicit Drawing(Dc* dc) : dc_(dc) {}
    bool ok() {
        if (!dc_) {
            SetLastError(ERROR_INVALID_HANDLE);
            return false;
        }
        return access_.open(dc_);
    }
    Dc* dc() { return dc_; }
    Canvas& canvas() { return access_.first(); }
    const Pen* pen() const { return dc_->pen && dc_->pen->style != PS_NULL ? dc_->pen : nullptr; }
    // Paints the fill, then the pen's pixels and its gaps, each pixel once.
    void paint(Rows& fill, Rows& on, Rows* off) {
        Canvas& c = canvas();
        on.tidy();
        if (off) {
            off->tidy();
            off->remove(on);
        }
        fill.remove(on);
        const bool gaps = off && dc_->bk_mode == OPAQUE;
        if (gaps) fill.remove(*off);
        paint_brush(c, dc_, fill, dc_->brush);
        if (const Pen* p = pen()) paint_colour(c, dc_, on, pen_color(p, dc_));
        if (gaps) paint_colour(c, dc_, *off, dc_->bk_color);
        access_.changed();
    }

private:
    Dc* dc_;
    Access access_;
};

Box normalised_box(int l, int t, int r, int b) {
    auto c = [](Coord v) { return std::clamp<Coord>(v, INT32_MIN / 2, INT32_MAX / 2); };
    Box x{c(l), c(t), c(r), c(b)};
    if (x.r < x.l) std::swap(x.l, x.r);
    if (x.b < x.t) std::swap(x.t, x.b);
    return x;
}

enum class Shape { rect, ellipse, round, pie, chord };

// Everything a shape in a box draws.
BOOL draw_in_box(HDC hdc, Shape shape, int l, int t, int r, int b, int ew, int eh, Cut::Kind cut_kind = Cut::none,
                 int x1 = 0, int y1 = 0, int x2 = 0, int y2 = 0) {
    Held<Dc> held(hdc);
    Drawing d(held);
    if (!d.ok()) return FALSE;
    Box box = normalised_box(l, t, r, b);
    Canvas& c = d.canvas();
    Rows fill(c), on(c), off(c);
    if (box.empty() || c.empty()) return TRUE;
    const Coord w = box.r - box.l, h = box.b - box.t;
    if (shape == Shape::ellipse || shape == Shape::pie || shape == Shape::chord) ew = int(w), eh = int(h);
    if (shape == Shape::rect) ew = eh = 0;
    const Coord cw = std::llabs(ew), ch = std::llabs(eh);
    const Cut cut = cut_kind == Cut::none ? Cut{} : make_cut(cut_kind, box, x1, y1, x2, y2);
    const Pen* pen = d.pen();
    const Coord pw = pen ? std::min<Coord>(pen->width, max_pen) : 0;
    const bool inside_frame = pen && pen->style == PS_INSIDEFRAME;
    std::vector<int> dashes = pen ? dash_pattern(pen->style) : std::vector<int>{};

    if (shape == Shape::rect && pw == 1 && !dashes.empty()) {
        // A styled frame is walked round, its pattern running on.
        const POINT p[5] = {{LONG(box.l), LONG(box.t)},
                            {LONG(box.r - 1), LONG(box.t)},
                            {LONG(box.r - 1), LONG(box.b - 1)},
                            {LONG(box.l), LONG(box.b - 1)},
                            {LONG(box.l), LONG(box.t)}};
        long long phase = 0;
        for (int i = 0; i < 4; ++i) thin_line(on, &off, p[i], p[i + 1], dashes, phase);
        for (Coord y = std::max(box.t + 1, fill.top); y < std::min(box.b - 1, fill.bottom); ++y)
            fill.add(y, box.l + 1, box.r - 1);
        d.paint(fill, on, &off);
        return TRUE;
    }

    // The figure the pen's outer edge follows, and the one the brush fills.
    Box outer = box, inner = box;
    Coord grow = 0, cut_in = 0;
    if (!pen) {
        outer = inner = Box{box.l, box.t, box.r - 1, box.b - 1};
    } else if (pw > 1) {
        grow = inside_frame ? 0 : pw / 2;
        cut_in = inside_frame ? pw : 1 + (pw - 1) / 2;
        outer = shrunk(box, -grow);
        inner = shrunk(box, cut_in);
    }
    Figure fo(outer, cw + 2 * grow, ch + 2 * grow), fi(inner, cw - 2 * cut_in, ch - 2 * cut_in);
    if (cw == 0 || ch == 0) {
        fo.ew = fo.eh = fi.ew = fi.eh = 0;  // square corners
    } else if (shape != Shape::round) {
        fo.ew = outer.r - outer.l, fo.eh = outer.b - outer.t;
        fi.ew = std::max<Coord>(inner.r - inner.l, 0), fi.eh = std::max<Coord>(inner.b - inner.t, 0);
    }
    const Coord y0 = std::max(outer.t, fill.top), y1e = std::min(outer.b, fill.bottom);
    if (y0 >= y1e) return TRUE;
    fo.prepare(y0 - 1, y1e + 1);
    fi.prepare(y0 - 1, y1e + 1);
    const bool thin = pen && pw == 1;
    const Coord kl = std::max(outer.l, fill.left) - 1, kr = std::min(outer.r - 1, fill.right - 1) + 1;
    std::vector<char> keep[3];
    auto keep_row = [&](std::vector<char>& v, Coord y) {
        v.resize(std::size_t(std::max<Coord>(kr - kl + 1, 0)));
        for (Coord x = kl; x <= kr; ++x) v[std::size_t(x - kl)] = cut.keeps(x, y);
    };
    // Pie's rays and Chord's line for a wide pen, in doubled screen coordinates.
    struct Seg {
        long double ax, ay, bx, by;
    };
    std::vector<Seg> segs;
    if (pen && pw > 1 && cut.kind != Cut::none) {
        const long double cx = box.l + box.r, cy = box.t + box.b;
        const long double sx = cut.screen_x(cut.sx), sy = cut.screen_y(cut.sy);
        const long double ex = cut.screen_x(cut.ex), ey = cut.screen_y(cut.ey);
        if (cut.kind == Cut::wedge) segs = {{cx, cy, sx, sy}, {cx, cy, ex, ey}};
        else segs = {{sx, sy, ex, ey}};
    }
    auto on_seg = [&](Coord x, Coord y) {
        for (const Seg& s : segs)
            if (near_segment(s.ax, s.ay, s.bx, s.by, 2.0L * x + 1, 2.0L * y + 1, (long double)pw)) return true;
        return false;
    };
    auto row_of = [](const Figure& f, Coord y) { return f.rows[std::size_t(y - f.row0)]; };
    for (Coord y = y0; y < y1e; ++y) {
        if (cut.kind == Cut::none) {
            // Each row of the figure is one span: its outline and inside are found by spans too.
            const auto [a, b] = row_of(fo, y);
            if (a > b) continue;
            Coord ia = b + 1, ib = b;  // the inside
            if (!pen) {
                ia = a, ib = b;
            } else if (thin) {
                const auto [pa, pb] = row_of(fo, y - 1);
                const auto [na, nb] = row_of(fo, y + 1);
                if (pa <= pb && na <= nb) ia = std::max({a + 1, pa, na}), ib = std::min({b - 1, pb, nb});
            } else {
                const auto [ra, rb] = row_of(fi, y);
                if (ra <= rb) ia = std::max(ra, a), ib = std::min(rb, b);
            }
            if (ia > ib) ia = b + 1, ib = b;
            on.add(y, a, ia);
            fill.add(y, ia, ib + 1);
            on.add(y, ib + 1, b + 1);
            continue;
        }
        // The cut of this row and the two beside it, each pixel's once.
        if (y == y0) {
            for (int i = 0; i < 3; ++i) keep_row(keep[i], y - 1 + i);
        } else {
            std::rotate(keep, keep + 1, keep + 3);
            keep_row(keep[2], y + 1);
        }
        auto in_o = [&](Coord x, Coord yy) { return fo.in(x, yy) && keep[yy - y + 1][std::size_t(x - kl)]; };
        auto in_i = [&](Coord x, Coord yy) { return fi.in(x, yy) && keep[yy - y + 1][std::size_t(x - kl)]; };
        Coord xa = outer.l, xb = outer.r - 1;
        if (segs.empty()) {
            const auto& r = fo.rows[std::size_t(y - fo.row0)];
            xa = r.first, xb = r.second;
        }
        xa = std::max(xa, fill.left);
        xb = std::min(xb, fill.right - 1);
        Coord run = xa;
        int run_kind = 0;  // 0 nothing, 1 fill, 2 pen
        auto flush = [&](Coord x) {
            if (run_kind == 1) fill.add(y, run, x);
            if (run_kind == 2) on.add(y, run, x);
        };
        for (Coord x = xa; x <= xb; ++x) {
            int k = 0;
            if (!pen) {
                k = in_o(x, y) ? 1 : 0;
            } else if (thin) {
                if (in_o(x, y)) k = in_o(x - 1, y) && in_o(x + 1, y) && in_o(x, y - 1) && in_o(x, y + 1) ? 1 : 2;
            } else if ((in_o(x, y) && !in_i(x, y)) || on_seg(x, y)) {
                k = 2;
            } else if (in_i(x, y)) {
                k = 1;
            }
            if (k != run_kind) {
                flush(x);
                run = x;
                run_kind = k;
            }
        }
        flush(xb + 1);
    }
    const Coord walked = cut.kind == Cut::none ? max_walked : max_walked_cut;
    if (thin && !dashes.empty() && outer.r - outer.l <= walked && outer.b - outer.t <= walked) {
        Rows styled(c);
        if (cut.kind == Cut::none) styled_outline(fo, dashes, styled, off);
        else styled_cut_outline(fo, cut, dashes, styled, off);
        d.paint(fill, styled, &off);
        return TRUE;
    }
    d.paint(fill, on, nullptr);
    return TRUE;
}

BOOL draw_lines(Dc* dc, const POINT* pts, int n, bool closed) {
    Drawing d(dc);
    if (dc && (!pts || n < 2)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (!closed && d.dc() && !d.pen()) return TRUE;  // nothing to draw
    if (!d.ok()) return FALSE;
    Canvas& c = d.canvas();
    Rows fill(c), on(c), off(c);
    if (c.empty()) return TRUE;
    if (closed) fill_polygon(fill, pts, n, d.dc()->poly_fill_mode);
    if (const Pen* pen = d.pen()) {
        const int segments = closed ? n : n - 1;
        const std::vector<int> dashes = pen->width == 1 ? dash_pattern(pen->style) : std::vector<int>{};
        long long phase = 0;
        for (int i = 0; i < segments; ++i) {
            const POINT a = pts[i], b = pts[(i + 1) % n];
            if (pen->width == 1) thin_line(on, &off, a, b, dashes, phase);
            else wide_line(on, a, b, int(std::min<Coord>(pen->width, max_pen)));
        }
    }
    d.paint(fill, on, &off);
    return TRUE;
}

}  // namespace
}  // namespace win32::gdi

using namespace win32;
using namespace win32::gdi;

BOOL WINAPI LineTo(HDC hdc, int x, int y) {
    Held<Dc> dc(hdc);
    if (!dc) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    const POINT pts[2] = {dc->pos, POINT{x, y}};
    dc->pos = pts[1];
    return draw_lines(dc, pts, 2, false);
}

BOOL WINAPI Polyline(HDC hdc, const POINT* apt, int cpt) { return draw_lines(Held<Dc>(hdc), apt, cpt, false); }

BOOL WINAPI Polygon(HDC hdc, const POINT* apt, int cpt) { return draw_lines(Held<Dc>(hdc), apt, cpt, true); }

BOOL WINAPI Rectangle(HDC hdc, int left, int top, int right, int bottom) {
    return draw_in_box(hdc, Shape::rect, left, top, right, bottom, 0, 0);
}

BOOL WINAPI Ellipse(HDC hdc, int left, int top, int right, int bottom) {
    return draw_in_box(hdc, Shape::ellipse, left, top, right, bottom, 0, 0);
}

BOOL WINAPI RoundRect(HDC hdc, int left, int top, int right, int bottom, int width, int height) {
    return draw_in_box(hdc, Shape::round, left, top, right, bottom, width, height);
}

BOOL WINAPI Pie(HDC hdc, int left, int top, int right, int bottom, int xr1, int yr1, int xr2, int yr2) {
    return draw_in_box(hdc, Shape::pie, left, top, right, bottom, 0, 0, Cut::wedge, xr1, yr1, xr2, yr2);
}

BOOL WINAPI Chord(HDC hdc, int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4) {
    return draw_in_box(hdc, Shape::chord, x1, y1, x2, y2, 0, 0, Cut::side, x3, y3, x4, y4);
}
