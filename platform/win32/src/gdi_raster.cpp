// Pixel sets of lines and polygons, and painting them by the DC's ROP2.
#include "gdi_raster.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace win32::gdi {

namespace {

using Wide = __int128;

// The result lies in 0 .. n - 1 for negative v too, where % alone would give a negative index:
// mod(-1, 8) is 7. n must be positive.
int mod(long long v, int n) {
    long long m = v % n;
    return int(m < 0 ? m + n : m);
}

// Integer division truncates towards zero, so a negative a is negated and rounded up instead:
// floor_div(-3, 2) is -(4 / 2) = -2.
Wide floor_div(Wide a, Wide b) {  // b > 0
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}

Wide ceil_div(Wide a, Wide b) {  // b > 0
    return a >= 0 ? (a + b - 1) / b : -((-a) / b);
}

}  // namespace

// An inverted window collapses to an empty one, which keeps the row count from going negative.
Rows::Rows(Coord l, Coord t, Coord r, Coord b) : left(l), top(t), right(std::max(l, r)), bottom(std::max(t, b)) {
    rows_.resize(std::size_t(bottom - top));
}

// The clip is in canvas pixels; taking the origin off gives DC coordinates, and the painting
// functions add it back.
Rows::Rows(const Canvas& c)
    : Rows(Coord(c.clip.left) - c.ox, Coord(c.clip.top) - c.oy, Coord(c.clip.right) - c.ox,
           Coord(c.clip.bottom) - c.oy) {}

// Clips to the window and drops what is empty. The painting functions rely on this, as they do no
// clipping of their own.
void Rows::add(Coord y, Coord x0, Coord x1) {
    if (!has(y)) return;
    x0 = std::max(x0, left);
    x1 = std::min(x1, right);
    if (x0 < x1) rows_[std::size_t(y - top)].push_back(Span{x0, x1});
}

void Rows::tidy() {
    for (auto& row : rows_) {
        if (row.size() < 2) continue;
        std::sort(row.begin(), row.end(), [](const Span& a, const Span& b) { return a.x0 < b.x0; });
        std::size_t k = 0;
        for (std::size_t i = 1; i < row.size(); ++i) {
            // Touching spans join as well as overlapping ones: [2, 5) and [5, 8) become [2, 8). No
            // pixel is left in two spans, which matters for operations such as R2_XORPEN, where
            // painting twice would undo the first.
            if (row[i].x0 <= row[k].x1) row[k].x1 = std::max(row[k].x1, row[i].x1);
            else row[++k] = row[i];
        }
        row.resize(k + 1);
    }
}

// Subtracts row by row with one forward pass over both sorted lists: [0, 10) less [3, 5) leaves
// [0, 3) and [5, 10).
void Rows::remove(const Rows& other) {
    for (Coord y = top; y < bottom; ++y) {
        if (!other.has(y)) continue;
        const auto& cut = other.row(y);
        auto& row = rows_[std::size_t(y - top)];
        if (cut.empty() || row.empty()) continue;
        std::vector<Span> out;
        // Cuts that end before the current span also end before the later ones, so j only moves
        // forward. The inner loop starts again from j because one cut may reach over several
        // spans.
        std::size_t j = 0;
        for (Span s : row) {
            while (j < cut.size() && cut[j].x1 <= s.x0) ++j;
            Coord x = s.x0;
            for (std::size_t k = j; k < cut.size() && cut[k].x0 < s.x1; ++k) {
                if (cut[k].x0 > x) out.push_back(Span{x, cut[k].x0});
                x = std::max(x, cut[k].x1);
            }
            if (x < s.x1) out.push_back(Span{x, s.x1});
        }
        row.swap(out);
    }
}

void paint_colour(Canvas& c, const Dc* dc, const Rows& rows, COLORREF colour) {
    std::uint32_t v = to_pixel(colour);
    if (c.mono) v = mono_snap(v);
    const int rop = dc->rop2;
    for (Coord y = rows.top; y < rows.bottom; ++y) {
        // Offset by the origin so that DC x coordinates index the line directly.
        std::uint32_t* line = c.row(int(y + c.oy)) + c.ox;
        for (const Span& s : rows.row(y)) {
            std::uint32_t* d = line + s.x0;
            const std::size_t n = std::size_t(s.x1 - s.x0);
            // R2_COPYPEN does not depend on the screen pixel, so a plain fill does; R2_NOP keeps
            // the screen pixel, so nothing is written.
            if (rop == R2_COPYPEN) {
                std::fill_n(d, n, v);
            } else if (rop != R2_NOP) {
                for (std::size_t i = 0; i < n; ++i) d[i] = apply_rop2(rop, v, d[i]);
            }
        }
    }
}

void paint_brush(Canvas& c, const Dc* dc, const Rows& rows, const Brush* br) {
    if (!br || br->type == Brush::hollow) return;
    // A brush without a pattern size is painted as a solid one, which also keeps a zero size away
    // from mod.
    if (br->type == Brush::solid || br->pw <= 0 || br->ph <= 0) {
        paint_colour(c, dc, rows, brush_color(br, dc));
        return;
    }
    const auto [ink, paper, see_through] = brush_inks(c, dc, br);
    const int rop = dc->rop2;
    for (Coord y = rows.top; y < rows.bottom; ++y) {
        std::uint32_t* line = c.row(int(y + c.oy)) + c.ox;
        // The pattern is anchored at the DC's origin, not at the shape, so neighbouring shapes
        // continue one another's pattern.
        const std::uint32_t* p = &br->pixels[std::size_t(mod(y, br->ph)) * std::size_t(br->pw)];
        for (const Span& s : rows.row(y)) {
            int px = mod(s.x0, br->pw);
            for (Coord x = s.x0; x < s.x1; ++x) {
                const std::uint32_t q = p[px];
                if (++px == br->pw) px = 0;
                // Nonzero pattern pixels are the paper of a mono brush; when it is see-through
                // they leave the screen as it is, whatever the ROP2.
                if (see_through && q) continue;
                std::uint32_t v = br->mono ? (q ? paper : ink) : q;
                if (c.mono) v = mono_snap(v);
                line[x] = apply_rop2(rop, v, line[x]);
            }
        }
    }
}

// The lists have even lengths, so the pattern wraps from an off run to an on run; thin_line takes
// even indices as on.
std::vector<int> dash_pattern(int style) {
    switch (style) {
    case PS_DASH: return {18, 6};
    case PS_DOT: return {3, 3};
    case PS_DASHDOT: return {9, 6, 3, 6};
    case PS_DASHDOTDOT: return {9, 3, 3, 3, 3, 3};
    default: return {};
    }
}

void thin_line(Rows& on, Rows* off, POINT a, POINT b, const std::vector<int>& dashes, long long& phase) {
    // Widened before subtracting, since the difference of two 32-bit coordinates may not fit in 32
    // bits.
    const long long adx = std::llabs((long long)b.x - a.x), ady = std::llabs((long long)b.y - a.y);
    const bool xmajor = adx >= ady;
    const long long n = xmajor ? adx : ady;
    const long long start = phase;
    // Moved by the full length before any early return, so that the next segment's dashes do not
    // depend on what was clipped here.
    phase += n;
    if (n == 0) return;
    const long long amin = xmajor ? ady : adx;
    const long long m0 = xmajor ? a.x : a.y, n0 = xmajor ? a.y : a.x;
    const int sm = (xmajor ? b.x >= a.x : b.y >= a.y) ? 1 : -1;
    const int sn = (xmajor ? b.y >= a.y : b.x >= a.x) ? 1 : -1;
    // Only the steps that can reach the visible rows or columns are walked.
    const long long lo = (xmajor ? on.left : on.top) - 1, hi = (xmajor ? on.right : on.bottom) + 1;
    long long kmin = std::max(sm > 0 ? lo - m0 : m0 - hi, 0LL);
    // Stopping at n - 1 leaves out the end point.
    long long kmax = std::min(sm > 0 ? hi - m0 : m0 - lo, n - 1);
    long long total = 0;
    for (int d : dashes) total += d;
    if (kmin > kmax) return;
    // The minor coordinate steps by 2 amin / 2n: its quotient and remainder
    // are found once for the first step walked and carried on.
    const long long two_n = 2 * n;
    // Adding n rounds k * amin / n to the nearest, halves going towards b. From (0, 0) to (4, 2)
    // the minor steps for k = 0 .. 3 are 0, 1, 1, 2. The product can pass 64 bits, hence Wide.
    const Wide first = Wide(2) * kmin * amin + n;
    long long q = (long long)(first / two_n), rem = (long long)(first % two_n);
    // Pixels are gathered into runs along a row before they are added.
    long long run_y = 0, run_x0 = 0, run_x1 = 0;
    bool run_lit = false, run_open = false;
    auto flush = [&] {
        if (!run_open) return;
        if (run_lit) on.add(run_y, run_x0, run_x1);
        else if (off) off->add(run_y, run_x0, run_x1);
        run_open = false;
    };
    for (long long k = kmin; k <= kmax; ++k) {
        const long long minor = n0 + sn * q;
        const long long major = m0 + sm * k;
        rem += 2 * amin;
        // One subtraction is enough, because amin <= n keeps the sum below twice two_n.
        if (rem >= two_n) rem -= two_n, ++q;
        const long long x = xmajor ? major : minor, y = xmajor ? minor : major;
        bool lit = true;
        if (total > 0) {
            // Counted from the unclipped start of the line, so dashes stay in place when kmin
            // skips pixels. With {18, 6}, position 20 leaves i = 1, an off run.
            long long pos = (start + k) % total;
            std::size_t i = 0;
            while (pos >= dashes[i]) pos -= dashes[i++];
            lit = i % 2 == 0;
        }
        // A run grows at either end, since the walk may go leftwards; a new row or a change
        // between on and off closes it.
        if (run_open && y == run_y && lit == run_lit && (x == run_x1 || x == run_x0 - 1)) {
            if (x == run_x1) ++run_x1;
            else --run_x0;
            continue;
        }
        flush();
        run_open = true;
        run_y = y, run_x0 = x, run_x1 = x + 1, run_lit = lit;
    }
    flush();
}

bool near_segment(long double ax, long double ay, long double bx, long double by, long double px, long double py,
                  long double r) {
    const long double dx = bx - ax, dy = by - ay, qx = px - ax, qy = py - ay;
    const long double t = qx * dx + qy * dy, l2 = dx * dx + dy * dy;
    if (l2 == 0 || t <= 0) return qx * qx + qy * qy <= r * r;
    if (t >= l2) return (px - bx) * (px - bx) + (py - by) * (py - by) <= r * r;
    // The cross product is the distance to the line times the segment's length, so comparing
    // squares needs neither a root nor a division.
    const long double cr = dx * qy - dy * qx;
    return cr * cr <= r * r * l2;
}

namespace {

// Exact form of near_segment for coordinates up to 2^29 and r up to 2^31.
bool near_segment_exact(Wide ax, Wide ay, Wide bx, Wide by, Wide px, Wide py, Wide r) {
    // Within those bounds l2 is at most 2^61 and r * r at most 2^62, so the largest product,
    // 2^123, still fits in a signed 128-bit integer.
    const Wide dx = bx - ax, dy = by - ay, qx = px - ax, qy = py - ay;
    const Wide t = qx * dx + qy * dy, l2 = dx * dx + dy * dy;
    if (l2 == 0 || t <= 0) return qx * qx + qy * qy <= r * r;
    if (t >= l2) return (px - bx) * (px - bx) + (py - by) * (py - by) <= r * r;
    const Wide cr = dx * qy - dy * qx;
    return cr * cr <= r * r * l2;
}

// Cuts the segment (doubled coordinates) to the box; false when none of it is in it.
bool clip_segment(long double& ax, long double& ay, long double& bx, long double& by, long double x0, long double y0,
                  long double x1, long double y1) {
    // t0 and t1 bound the part kept, as fractions of the segment. For x from 0 to 100 and a box
    // from 20 to 60 they become 0.2 and 0.6.
    long double t0 = 0, t1 = 1;
    const long double dx = bx - ax, dy = by - ay;
    const long double p[4] = {-dx, dx, -dy, dy}, q[4] = {ax - x0, x1 - ax, ay - y0, y1 - ay};
    for (int i = 0; i < 4; ++i) {
        if (p[i] == 0) {
            // The segment runs parallel to this side, so it is either wholly beyond it or not
            // limited by it.
            if (q[i] < 0) return false;
            continue;
        }
        const long double t = q[i] / p[i];
        if (p[i] < 0) t0 = std::max(t0, t);
        else t1 = std::min(t1, t);
        if (t0 > t1) return false;
    }
    // Held aside because the new b is still computed from the old a.
    const long double nax = ax + t0 * dx, nay = ay + t0 * dy;
    bx = ax + t1 * dx;
    by = ay + t1 * dy;
    ax = nax;
    ay = nay;
    return true;
}

}  // namespace

void wide_line(Rows& out, POINT a, POINT b, int width) {
    // In doubled coordinates half the width is the width itself, and pixel x has its centre at 2x
    // + 1. Width 3 at x = 5 is centred on 11 and covers centres 9, 11 and 13, pixels 4 to 6; width
    // 2 is centred on 10 and covers pixels 4 and 5.
    const Coord r = width;
    const Coord shift = width % 2;  // odd widths: on pixel centres
    long double ax = 2.0L * a.x + shift, ay = 2.0L * a.y + shift, bx = 2.0L * b.x + shift, by = 2.0L * b.y + shift;
    constexpr long double limit = 1 << 29;
    if (std::max({std::fabs(ax), std::fabs(ay), std::fabs(bx), std::fabs(by)}) > limit) {
        // Far ends are cut off beyond the visible part, where their caps are not seen.
        const long double m = std::min<long double>(r + 8, limit / 4);
        const long double x0 = std::max(-limit, 2.0L * out.left - m), x1 = std::min(limit, 2.0L * out.right + m);
        const long double y0 = std::max(-limit, 2.0L * out.top - m), y1 = std::min(limit, 2.0L * out.bottom + m);
        if (!clip_segment(ax, ay, bx, by, x0, y0, x1, y1)) return;
        // The exact test takes integers, so the cut ends are rounded.
        ax = std::nearbyint(ax), ay = std::nearbyint(ay), bx = std::nearbyint(bx), by = std::nearbyint(by);
    }
    const Coord Ax = Coord(ax), Ay = Coord(ay), Bx = Coord(bx), By = Coord(by);
    auto inside = [&](Coord x, Coord y) { return near_segment_exact(Ax, Ay, Bx, By, 2 * x + 1, 2 * y + 1, r); };
    const Coord ylo = std::max(out.top, Coord(floor_div(Wide(std::min(Ay, By)) - r - 1, 2)));
    const Coord yhi = std::min(out.bottom - 1, Coord(floor_div(Wide(std::max(Ay, By)) + r, 2)));
    const long double dx = Bx - Ax, dy = By - Ay, l2 = dx * dx + dy * dy, rr = (long double)r * r;
    constexpr long double inf = std::numeric_limits<long double>::infinity();
    for (Coord y = ylo; y <= yhi; ++y) {
        const long double Y = 2.0L * y + 1;
        // The pen's shape is two discs and the band between them. Their union is convex, so a row
        // meets it in a single interval, lo to hi.
        long double lo = inf, hi = -inf;
        auto take = [&](long double l, long double h) {
            if (l > h) return;
            lo = std::min(lo, l);
            hi = std::max(hi, h);
        };
        for (auto [cx, cy] : {std::pair<long double, long double>{Ax, Ay}, {Bx, By}}) {
            const long double h = rr - (Y - cy) * (Y - cy);
            if (h >= 0) take(cx - std::sqrt(h), cx + std::sqrt(h));
        }
        if (dy != 0) {
            // c0 is where the centre line crosses this row and w the band's half-width measured
            // along the row.
            const long double c0 = Ax + dx * (Y - Ay) / dy, w = r * std::sqrt(l2) / std::fabs(dy);
            long double l = c0 - w, h = c0 + w;
            if (dx != 0) {
                // The band's square ends: the x at which the projection onto the segment is 0 and
                // l2.
                long double p0 = Ax - dy * (Y - Ay) / dx, p1 = Ax + (l2 - dy * (Y - Ay)) / dx;
                if (p0 > p1) std::swap(p0, p1);
                l = std::max(l, p0);
                h = std::min(h, p1);
            } else if (dy * (Y - Ay) < 0 || dy * (Y - Ay) > l2) {
                // A vertical segment has no end limits in x; when the row is past either end, l =
                // inf makes take reject the band.
                l = inf;
            }
            take(l, h);
        } else if (std::fabs(Y - Ay) <= r) {
            take(std::min<long double>(Ax, Bx), std::max<long double>(Ax, Bx));
        }
        if (lo > hi) continue;
        // The estimate, one pixel wider on each side, narrowed by the exact test.
        Coord x0 = std::max(out.left - 1, Coord(std::ceil((std::max(lo, 2.0L * out.left - 4) - 1) / 2)) - 1);
        Coord x1 = std::min(out.right, Coord(std::floor((std::min(hi, 2.0L * out.right + 4) - 1) / 2)) + 1);
        while (x0 <= x1 && !inside(x0, y)) ++x0;
        while (x1 >= x0 && !inside(x1, y)) --x1;
        // x1 is the last pixel covered, while spans exclude their end.
        if (x0 <= x1) out.add(y, x0, x1 + 1);
    }
}

void fill_polygon(Rows& out, const POINT* pts, int n, int mode) {
    struct Edge {
        Coord x1, y1, x2, y2;
        int dir;
    };
    std::vector<Edge> edges;
    Coord ymin = std::numeric_limits<Coord>::max(), ymax = std::numeric_limits<Coord>::min();
    for (int i = 0; i < n; ++i) {
        const POINT p = pts[i], q = pts[(i + 1) % n];
        // A horizontal edge crosses no row's centre line.
        if (p.y == q.y) continue;
        // Edges are stored top to bottom; dir remembers the original direction for WINDING.
        edges.push_back(p.y < q.y ? Edge{p.x, p.y, q.x, q.y, 1} : Edge{q.x, q.y, p.x, p.y, -1});
        ymin = std::min<Coord>(ymin, std::min(p.y, q.y));
        ymax = std::max<Coord>(ymax, std::max(p.y, q.y));
    }
    if (edges.empty()) return;
    std::vector<std::pair<Coord, int>> cross;
    for (Coord y = std::max(out.top, ymin); y < std::min(out.bottom, ymax); ++y) {
        cross.clear();
        // Rows are sampled at their pixels' centres, y + 1/2, which no vertex lies on.
        for (const Edge& e : edges) {
            // The half-open range counts a vertex shared by two edges once: with edges over 0 to 4
            // and 4 to 9, row 4 meets only the second.
            if (!(e.y1 <= y && y < e.y2)) continue;
            // The edge crosses at x = N / D; the pixels from ceil(x - 1/2) on have their centres past it.
            const Wide d = 2 * Wide(e.y2 - e.y1);
            // For the edge (0, 0) to (4, 4) and y = 1, num / d is 12 / 8 = 1.5, and the first
            // pixel is ceil(1.5 - 0.5) = 1.
            const Wide num = 2 * Wide(e.x1) * (e.y2 - e.y1) + (2 * Wide(y) + 1 - 2 * Wide(e.y1)) * (e.x2 - e.x1);
            Wide x = ceil_div(2 * num - d, 2 * d);
            // One column outside the window is enough to keep the crossings' order there, and the
            // value then fits in Coord.
            x = std::clamp<Wide>(x, out.left - 1, out.right + 1);
            cross.push_back({Coord(x), e.dir});
        }
        std::sort(cross.begin(), cross.end());
        int count = 0;
        for (std::size_t i = 0; i + 1 < cross.size(); ++i) {
            // WINDING sums the edges' directions, ALTERNATE flips between 0 and 1. Crossings at
            // the same x give empty spans, which add drops.
            count = mode == WINDING ? count + cross[i].second : count ^ 1;
            if (count != 0) out.add(y, cross[i].first, cross[i + 1].first);
        }
    }
    // Drawing::paint does not tidy the fill before it calls remove on it, so the rows must leave
    // here sorted and joined.
    out.tidy();
}

}  // namespace win32::gdi
