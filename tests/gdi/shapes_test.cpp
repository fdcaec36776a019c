// Lines and filled shapes on memory DCs, each checked against a model of its
// pixels written here: ellipses and their relatives, polygons by both fill
// modes, wide and styled pens, hatch brushes, binary raster operations, the
// DC's own brush and pen colours, and what bad input gets.
#include <windows.h>
#include <win32/testing.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "gdi_test_util.h"

namespace {

// Background, pen and brush have different colours, so the value of a pixel tells which of them
// drew it last.
constexpr std::uint32_t bg = 0x00ABCDEF;
constexpr std::uint32_t pen_px = 0x00102030, brush_px = 0x00F00000;
// The same two colours as COLORREF, which keeps red in the low byte, while surface pixels keep it
// in the third: the pen is 0x00302010 here and 0x00102030 on the surface. Change both forms
// together.
constexpr COLORREF pen_rgb = RGB(0x10, 0x20, 0x30), brush_rgb = RGB(0xF0, 0, 0);

// What a pixel should be: untouched, pen or brush.
enum Want : char { none = '.', pen = '#', fill = 'o' };
using Model = std::function<Want(int x, int y)>;

std::string where(int x, int y) { return std::to_string(x) + "," + std::to_string(y); }

// Compares the surface with the model, pixel by pixel; shows a picture of both when they differ.
void expect_matches(const MemSurface& s, const Model& model) {
    std::string got, want;
    bool same = true;
    for (int y = 0; y < s.h; ++y) {
        for (int x = 0; x < s.w; ++x) {
            const std::uint32_t v = s.at(x, y);
            // A colour that is none of the three becomes '?', which no Want value equals, so a
            // stray colour counts as a mismatch.
            const char g = v == pen_px ? '#' : v == brush_px ? 'o' : v == bg ? '.' : '?';
            const char m = char(model(x, y));
            same = same && g == m;
            got += g;
            want += m;
        }
        got += '\n';
        want += '\n';
    }
    // One check for the whole surface, after the loop, so that a failure prints both complete
    // pictures instead of stopping at the first wrong pixel.
    EXPECT_TRUE(same) << "got\n" << got << "want\n" << want;
}

// A styled outline's model as rows of w x h: the shape's fill 'o', and the
// walk's pixels in turn through the runs, dashes '#' and gaps 'g'.
std::vector<std::string> dashed_model(int w, int h, const Model& shape, const std::vector<POINT>& walk,
                                      const std::vector<int>& runs) {
    // Rows start as background. Outline pixels of the shape are not filled in from the shape but
    // only from the walk, so an outline pixel the walk misses stays '.' and shows up in the
    // comparison.
    std::vector<std::string> want(std::size_t(h), std::string(std::size_t(w), '.'));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (shape(x, y) == fill) want[std::size_t(y)][std::size_t(x)] = 'o';
    int total = 0;
    for (int n : runs) total += n;
    for (std::size_t k = 0; k < walk.size(); ++k) {
        // The position in the walk is reduced to one period, then the runs are taken off in turn;
        // an even run index is a dash, an odd one a gap. With runs 9, 6, 3, 6 and k = 40: 40 % 24
        // = 16, less 9 is 7, less 6 is 1, which lies in run 2, a dash. The runs must add up to
        // more than zero.
        int pos = int(k) % total;
        std::size_t i = 0;
        while (pos >= runs[i]) pos -= runs[i++];
        want[std::size_t(walk[k].y)][std::size_t(walk[k].x)] = i % 2 == 0 ? '#' : 'g';
    }
    return want;
}

// Selects a pen and brush into a DC for the length of a scope. Declare it after the MemSurface
// whose DC it uses: locals are destroyed in reverse order, so the old objects go back while that
// DC still exists.
struct Tools {
    HPEN pen;
    HBRUSH brush;
    HGDIOBJ old_pen, old_brush;
    HDC dc;
    Tools(HDC d, int style, int width) : dc(d) {
        // For PS_NULL the stock pen is used, and the width is ignored. The destructor passes it to
        // DeleteObject like the others, which does no harm to a stock object.
        pen = style == PS_NULL ? HPEN(GetStockObject(NULL_PEN)) : CreatePen(style, width, pen_rgb);
        brush = CreateSolidBrush(brush_rgb);
        old_pen = SelectObject(dc, pen);
        old_brush = SelectObject(dc, brush);
    }
    ~Tools() {
        // Both old objects are put back before the deletes, because a pen or brush should not be
        // deleted while it is selected into a DC.
        SelectObject(dc, old_pen);
        SelectObject(dc, old_brush);
        DeleteObject(pen);
        DeleteObject(brush);
    }
};

// The ellipse of the box (l, t, r, b): pixels whose centres are within half a
// pixel, along their row or column, of the inside of the ellipse through the
// centres of the box's outermost pixels.
bool in_ellipse(long long l, long long t, long long r, long long b, long long x, long long y) {
    // An empty or inverted box contains nothing. The banded models rely on this: a pen wider than
    // the shape shrinks the inner box past itself, for example columns 5 to 6 inset by 2 become 7
    // to 4, and then no pixel is fill.
    if (r <= l || b <= t || x < l || x >= r || y < t || y >= b) return false;
    // All lengths are doubled so that pixel centres and the box centre are whole numbers. For
    // columns 2 to 19 (19 excluded) A is 16: the outermost centres, 2.5 and 18.5, lie 8 to each
    // side of the centre.
    const long long A = r - l - 1, B = b - t - 1;  // doubled half-axes
    // Doubled distances of the pixel's centre from the box's centre; the sign is dropped because
    // the ellipse is symmetric.
    const long long X = std::llabs(2 * x + 1 - (l + r)), Y = std::llabs(2 * y + 1 - (t + b));
    // X - 1 is the doubled distance after moving half a pixel towards the centre. The test is ((X
    // - 1) / A)^2 + (Y / B)^2 <= 1 multiplied out, which avoids division and rounding. At X <= 1
    // the half pixel reaches the axis, which is inside for every row of the box. In a 3 x 3 box A
    // = B = 2, and the corner has X = Y = 2: 1 * 4 <= 4 * 0 is false, so it is left out.
    const bool along_row = X <= 1 || (X - 1) * (X - 1) * B * B <= A * A * (B * B - Y * Y);
    const bool along_column = Y <= 1 || (Y - 1) * (Y - 1) * A * A <= B * B * (A * A - X * X);
    return along_row || along_column;
}

// A box whose corners are quarters of an ew x eh ellipse.
bool in_round(long long l, long long t, long long r, long long b, long long ew, long long eh, long long x,
              long long y) {
    if (x < l || x >= r || y < t || y >= b) return false;
    // Corners without width or height are square, so the whole box belongs to the shape.
    if (ew <= 0 || eh <= 0) return true;
    // Only pixels in both a side band and a top or bottom band are cut by a corner. With l = 2, r
    // = 20 and ew = 6, the left band is columns 2 to 4 and the right one 17 to 19. The corner
    // ellipse must not be larger than the box, so callers limit it first.
    const bool left = x < l + ew / 2, right = x >= r - ew / 2, top = y < t + eh / 2, bottom = y >= b - eh / 2;
    // The box of the ellipse for this pixel's corner: flush with the side the pixel is near. For
    // the right band of the same example it starts at column 14 and ends at 20.
    const long long cl = left ? l : r - ew, ct = top ? t : b - eh;
    if ((left || right) && (top || bottom)) return in_ellipse(cl, ct, cl + ew, ct + eh, x, y);
    return true;
}

using Region = std::function<bool(int x, int y)>;

// Width 1: the region's pixels with a 4-neighbour outside are the pen's, the rest the brush's.
Model outlined(const Region& in) {
    // The region is captured by value, since the model is kept and called after the region passed
    // in has gone.
    return [in](int x, int y) {
        if (!in(x, y)) return none;
        // Pixels beyond the region count as outside, so the outline also runs along any cut
        // through a shape, such as the rays of a pie, and not just along its curved edge.
        return in(x - 1, y) && in(x + 1, y) && in(x, y - 1) && in(x, y + 1) ? fill : pen;
    };
}

// A wide pen between an outer and an inner region, the brush inside.
Model banded(const Region& outer, const Region& inner) {
    // The inner region is asked first, because the outer one contains it too; in the other order
    // everything would be pen.
    return [outer, inner](int x, int y) {
        if (inner(x, y)) return fill;
        return outer(x, y) ? pen : none;
    };
}

Model filled(const Region& in) {
    return [in](int x, int y) { return in(x, y) ? fill : none; };
}

TEST(Ellipse, MatchesTheIdealEllipseForEveryPen) {
    struct Box {
        int l, t, r, b;
    };
    // Besides ordinary boxes there is one a single column wide, one of two rows, a circle, and one
    // with its corners given in reverse.
    const Box boxes[] = {{2, 2, 19, 13}, {3, 1, 17, 15}, {5, 4, 6, 12}, {1, 3, 20, 5}, {4, 4, 14, 14}, {18, 14, 3, 2}};
    for (Box bx : boxes) {
        // Only the model needs the corners in order. Ellipse gets them as they stand in the table,
        // so the reversed box tests that the call sorts them itself.
        const int l = std::min(bx.l, bx.r), r = std::max(bx.l, bx.r), t = std::min(bx.t, bx.b),
                  b = std::max(bx.t, bx.b);
        // The bounds are captured by value, because the region is used after this call has
        // returned.
        auto ell = [](int l, int t, int r, int b) -> Region {
            return [=](int x, int y) { return in_ellipse(l, t, r, b, x, y); };
        };
        struct PenCase {
            const char* name;
            int style, width;
            Model model;
        };
        // A pen of width 3 covers one pixel outside the width-1 outline, the outline itself and
        // one pixel inside, so its band lies between the box grown by 1 and the box shrunk by 2.
        // Width 4 takes its extra pixel outside: grown by 2, shrunk by 2. PS_INSIDEFRAME doesn't
        // grow the box and takes the full width from the inside.
        const PenCase pens[] = {
            {"width 1", PS_SOLID, 1, outlined(ell(l, t, r, b))},
            {"width 0 is 1", PS_SOLID, 0, outlined(ell(l, t, r, b))},
            {"no pen: one pixel smaller", PS_NULL, 1, filled(ell(l, t, r - 1, b - 1))},
            {"width 3, centred", PS_SOLID, 3, banded(ell(l - 1, t - 1, r + 1, b + 1), ell(l + 2, t + 2, r - 2, b - 2))},
            {"width 4, centred", PS_SOLID, 4, banded(ell(l - 2, t - 2, r + 2, b + 2), ell(l + 2, t + 2, r - 2, b - 2))},
            {"width 3, inside the frame", PS_INSIDEFRAME, 3, banded(ell(l, t, r, b), ell(l + 3, t + 3, r - 3, b - 3))},
        };
        for (const PenCase& p : pens) {
            SCOPED_TRACE(testing::Message() << bx.l << "," << bx.t << "," << bx.r << "," << bx.b << ", " << p.name);
            // The widest pen on the box starting at column 1 begins at column -1, so clipping at
            // the left edge is covered as well.
            MemSurface s(23, 18, bg);
            Tools tools(s.dc, p.style, p.width);
            EXPECT_TRUE(Ellipse(s.dc, bx.l, bx.t, bx.r, bx.b));
            expect_matches(s, p.model);
        }
    }
}

// The width-1 outline of an ellipse touches each side of its box, as the
// documentation's bounding rectangle says, and is as symmetric as the box.
TEST(Ellipse, TouchesItsBoxAndIsSymmetric) {
    // Widths take every value from 1 to 12; heights go 1, 4, 7, 10, which gives both odd and even
    // ones with fewer combinations.
    for (int w = 1; w <= 12; ++w)
        for (int h = 1; h <= 12; h += 3) {
            SCOPED_TRACE(testing::Message() << w << " x " << h);
            MemSurface s(16, 16, bg);
            Tools tools(s.dc, PS_SOLID, 1);
            ASSERT_TRUE(Ellipse(s.dc, 2, 2, 2 + w, 2 + h));
            // Starting values beyond either end of the surface: the first drawn pixel replaces
            // them, and if nothing is drawn the checks after the loops fail.
            int minx = 99, maxx = -1, miny = 99, maxy = -1;
            for (int y = 0; y < 16; ++y)
                for (int x = 0; x < 16; ++x) {
                    // Skipping background loses nothing: if just one of two mirrored pixels is
                    // drawn, the drawn one finds the difference.
                    if (s.at(x, y) == bg) continue;
                    minx = std::min(minx, x), maxx = std::max(maxx, x), miny = std::min(miny, y),
                    maxy = std::max(maxy, y);
                    // Mirrors a column within the box, which starts at 2: for w = 5, column 2 goes
                    // to 6 and column 4 to itself. The next check does the same for rows.
                    EXPECT_EQ(s.at(x, y), s.at(2 + w - 1 - (x - 2), y)) << where(x, y);
                    EXPECT_EQ(s.at(x, y), s.at(x, 2 + h - 1 - (y - 2))) << where(x, y);
                }
            EXPECT_EQ(minx, 2);
            EXPECT_EQ(maxx, 2 + w - 1);
            EXPECT_EQ(miny, 2);
            EXPECT_EQ(maxy, 2 + h - 1);
        }
}

TEST(RoundRect, CornersAreQuartersOfTheGivenEllipse) {
    struct Case {
        int l, t, r, b, ew, eh, style, width;
    };
    // Odd and even corner sizes, square corners for 0 x 0, and corners larger than the box, which
    // is 18 x 13: 40 x 40 is then limited to 18 x 13 and the shape becomes a full ellipse.
    const Case cases[] = {
        {2, 2, 20, 15, 6, 4, PS_SOLID, 1},       {2, 2, 20, 15, 7, 5, PS_SOLID, 1}, {2, 2, 20, 15, 0, 0, PS_SOLID, 1},
        {2, 2, 20, 15, 40, 40, PS_SOLID, 1},     {3, 3, 19, 14, 8, 6, PS_SOLID, 3}, {3, 3, 19, 14, 8, 6, PS_NULL, 1},
        {3, 3, 19, 14, 9, 7, PS_INSIDEFRAME, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.l << "," << c.t << "," << c.r << "," << c.b << " corners " << c.ew << "x"
                                        << c.eh << " style " << c.style << " width " << c.width);
        auto rr = [&](long long l, long long t, long long r, long long b, long long ew, long long eh) -> Region {
            // Limits the corner ellipse to the box, as in_round requires. std::clamp needs its
            // lower bound not to exceed the upper one, so the box passed in must not be inverted;
            // the insets in the table leave every box positive.
            ew = std::clamp(ew, 0LL, r - l), eh = std::clamp(eh, 0LL, b - t);
            return [=](int x, int y) { return in_round(l, t, r, b, ew, eh, x, y); };
        };
        Model model;
        // The null pen is tested first because its case also has width 1 and would otherwise get
        // an outline.
        if (c.style == PS_NULL) model = filled(rr(c.l, c.t, c.r - 1, c.b - 1, c.ew, c.eh));
        else if (c.width == 1) model = outlined(rr(c.l, c.t, c.r, c.b, c.ew, c.eh));
        else if (c.style == PS_INSIDEFRAME)
            model = banded(
                rr(c.l, c.t, c.r, c.b, c.ew, c.eh),
                rr(c.l + c.width, c.t + c.width, c.r - c.width, c.b - c.width, c.ew - 2 * c.width, c.eh - 2 * c.width));
        else {
            // The two parts add up to the pen's width: 3 gives 1 outside and 2 inside. The corner
            // ellipse grows or shrinks by twice the offset, since it has the offset at both ends,
            // which keeps the band equally wide round the corners.
            const int out = c.width / 2, in = 1 + (c.width - 1) / 2;
            model = banded(rr(c.l - out, c.t - out, c.r + out, c.b + out, c.ew + 2 * out, c.eh + 2 * out),
                           rr(c.l + in, c.t + in, c.r - in, c.b - in, c.ew - 2 * in, c.eh - 2 * in));
        }
        MemSurface s(23, 18, bg);
        Tools tools(s.dc, c.style, c.width);
        EXPECT_TRUE(RoundRect(s.dc, c.l, c.t, c.r, c.b, c.ew, c.eh));
        expect_matches(s, model);
    }
}

// A box whose centre, (11, 9), no pixel centre shares a row or column with,
// and rays that meet its ellipse exactly where they leave the box. X and Y
// are doubled coordinates from the centre, y downwards.
TEST(PieAndChord, CutTheEllipseCounterclockwise) {
    const int l = 2, t = 2, r = 20, b = 16;
    // Points on the box's edge at the ends of the axes, seen from the centre (11, 9). Since y
    // points down, up is the smaller y.
    const POINT right{20, 9}, up{11, 2}, left{2, 9};
    const long long w = r - l, h = b - t;  // the doubled half-axes
    // With l + r = 22 the result is odd for every column, so it can't be 0 and the signs in keep
    // split the pixels without ties; Y works alike with t + b = 18.
    auto X = [&](int x) { return 2LL * x + 1 - (l + r); };
    auto Y = [&](int y) { return 2LL * y + 1 - (t + b); };
    struct Case {
        const char* name;
        bool pie;
        POINT p1, p2;
        // Tells whether a pixel is on the kept side of the cut; the ellipse itself is tested
        // separately.
        std::function<bool(long long X, long long Y)> keep;
    };
    // In the last case the line joins (w, 0) and (0, -h) in doubled coordinates. The kept side is
    // X / w - Y / h >= 1, multiplied by w * h to stay in whole numbers.
    const Case cases[] = {
        {"pie, right to up: upper right quarter", true, right, up, [](auto X, auto Y) { return X > 0 && Y < 0; }},
        {"pie, up to right: three quarters", true, up, right, [](auto X, auto Y) { return !(X > 0 && Y < 0); }},
        {"pie, right to left: upper half", true, right, left, [](auto, auto Y) { return Y < 0; }},
        {"pie, the same ray twice: whole ellipse", true, right, right, [](auto, auto) { return true; }},
        {"chord, right to left: upper half", false, right, left, [](auto, auto Y) { return Y < 0; }},
        {"chord, left to right: lower half", false, left, right, [](auto, auto Y) { return Y > 0; }},
        {"chord, right to up: beyond the line between them", false, right, up,
         [&](auto X, auto Y) { return h * X - w * Y >= h * w; }},
    };
    for (const Case& c : cases)
        for (int width : {1, 3}) {
            SCOPED_TRACE(testing::Message() << c.name << ", width " << width);
            // The ellipse grown or shrunk by whole pixels, with the cut left where it is. The
            // pen's band along the cut therefore can't come from region and is added by near
            // below.
            auto region = [&](int grow) -> Region {
                return [=, &c](int x, int y) {
                    return in_ellipse(l - grow, t - grow, r + grow, b + grow, x, y) && c.keep(X(x), Y(y));
                };
            };
            Model model = outlined(region(0));
            if (width == 3) {
                // Rays or line as wide segments, in doubled coordinates.
                std::vector<std::array<long long, 4>> segs;
                // l + r and t + b are twice the centre's coordinates, the same scale as the
                // doubled end points.
                const long long cx = l + r, cy = t + b;
                const long long ax = 2LL * c.p1.x, ay = 2LL * c.p1.y, bx = 2LL * c.p2.x, by = 2LL * c.p2.y;
                // When both points are the same, the expected picture is the whole ellipse without
                // any ray, so no segments are added.
                if (c.p1.x != c.p2.x || c.p1.y != c.p2.y) {
                    if (c.pie) segs = {{cx, cy, ax, ay}, {cx, cy, bx, by}};
                    else segs = {{ax, ay, bx, by}};
                }
                auto near = [segs](int x, int y) {
                    for (auto [ax, ay, bx, by] : segs) {
                        const long long px = 2LL * x + 1, py = 2LL * y + 1, dx = bx - ax, dy = by - ay;
                        const long long qx = px - ax, qy = py - ay, dot = qx * dx + qy * dy, l2 = dx * dx + dy * dy;
                        // Keeping the squared distance as numerator and denominator avoids
                        // rounding. Before the start or past the end of the segment it is the
                        // distance to that end point, which makes the ends round; in between it is
                        // the squared cross product over the squared length.
                        long long d2n, d2d = 1;  // squared distance as a fraction
                        if (dot <= 0) d2n = qx * qx + qy * qy;
                        else if (dot >= l2) d2n = (px - bx) * (px - bx) + (py - by) * (py - by);
                        else d2n = (dx * qy - dy * qx) * (dx * qy - dy * qx), d2d = l2;
                        // The pen reaches 1.5 pixels from the line, 3 in doubled units and 9
                        // squared, and both sides are multiplied by the denominator.
                        if (d2n <= 9 * d2d) return true;
                    }
                    return false;
                };
                // One pixel outside and two inside, the same split as for a full ellipse drawn
                // with width 3.
                const Region outer = region(1), inner = region(-2);
                model = [=](int x, int y) {
                    // The pen comes first, because the rays lie over pixels that the inner region
                    // would count as fill. Since near is asked apart from outer, the round ends
                    // may also reach past the ellipse.
                    if ((outer(x, y) && !inner(x, y)) || near(x, y)) return pen;
                    return inner(x, y) ? fill : none;
                };
            }
            MemSurface s(23, 19, bg);
            Tools tools(s.dc, PS_SOLID, width);
            if (c.pie) EXPECT_TRUE(Pie(s.dc, l, t, r, b, c.p1.x, c.p1.y, c.p2.x, c.p2.y));
            else EXPECT_TRUE(Chord(s.dc, l, t, r, b, c.p1.x, c.p1.y, c.p2.x, c.p2.y));
            expect_matches(s, model);
        }
}

// Pixel centres inside the polygon (vertices on pixel corners): crossings of
// the row through the centre at or left of it, counted or summed by direction.
bool in_polygon(const std::vector<POINT>& p, int mode, int x, int y) {
    // Doubled pixel centres are odd and doubled vertices even, so the row through a centre can't
    // hit a vertex, and no special rule for shared end points is needed.
    const long long X = 2LL * x + 1, Y = 2LL * y + 1;
    int count = 0, winding = 0;
    for (std::size_t i = 0; i < p.size(); ++i) {
        POINT a = p[i], b = p[(i + 1) % p.size()];
        int dir = 1;
        // Every edge is turned to run downwards, which makes d below positive, and dir remembers
        // its original direction for the winding sum.
        if (a.y > b.y) std::swap(a, b), dir = -1;
        // Skips edges that don't cross the row. Horizontal edges are skipped too, since no Y lies
        // strictly between two equal values, so d can't be 0.
        if (!(2LL * a.y < Y && Y < 2LL * b.y)) continue;
        // Crossing at doubled x = 2 a.x + (Y - 2 a.y)(2 b.x - 2 a.x) / (2 b.y - 2 a.y).
        const long long d = 2LL * (b.y - a.y);
        // Both sides are multiplied by d, which is positive, so the comparison keeps its
        // direction. A crossing exactly at the centre counts as left of it: a centre on a left
        // edge is inside, and one on a right edge is outside.
        if (2LL * a.x * d + (Y - 2LL * a.y) * 2LL * (b.x - a.x) <= X * d) ++count, winding += dir;
    }
    // A square run round twice has two crossings to the left of an inner pixel, both in the same
    // direction: the winding is 2 or -2, so it is filled, while the even count leaves it empty in
    // alternate mode.
    return mode == WINDING ? winding != 0 : count % 2 == 1;
}

TEST(Polygon, FillsByEitherModeWithoutAPen) {
    struct Case {
        const char* name;
        std::vector<POINT> pts;
    };
    // The star and the square traced twice tell the two modes apart. The sliver has spans thinner
    // than a pixel, and the last triangle has vertices outside the surface on three sides.
    const Case cases[] = {
        {"square", {{2, 2}, {12, 2}, {12, 9}, {2, 9}}},
        {"star", {{10, 0}, {16, 18}, {1, 7}, {19, 7}, {4, 18}}},
        {"twice round", {{3, 3}, {15, 3}, {15, 12}, {3, 12}, {3, 3}, {15, 3}, {15, 12}, {3, 12}}},
        {"bow tie", {{1, 1}, {19, 15}, {19, 1}, {1, 15}}},
        {"thin sliver", {{0, 0}, {20, 1}, {0, 3}}},
        {"partly outside", {{-30, -10}, {15, 5}, {-5, 40}}},
    };
    for (const Case& c : cases)
        for (int mode : {ALTERNATE, WINDING}) {
            SCOPED_TRACE(testing::Message() << c.name << (mode == WINDING ? ", winding" : ", alternate"));
            MemSurface s(21, 19, bg);
            // Without a pen no outline covers the edge pixels, so the fill rule is visible right
            // up to the boundary.
            Tools tools(s.dc, PS_NULL, 1);
            // The call returns the previous mode, which on a new DC is ALTERNATE.
            EXPECT_EQ(SetPolyFillMode(s.dc, mode), ALTERNATE);
            EXPECT_EQ(GetPolyFillMode(s.dc), mode);
            EXPECT_TRUE(Polygon(s.dc, c.pts.data(), int(c.pts.size())));
            expect_matches(s, [&](int x, int y) { return in_polygon(c.pts, mode, x, y) ? fill : none; });
            SetPolyFillMode(s.dc, ALTERNATE);
        }
}

TEST(Polygon, EdgesAreLinesOverTheFill) {
    MemSurface s(8, 7, bg);
    Tools tools(s.dc, PS_SOLID, 1);
    // The edges run along these very rows and columns, so the outline takes columns 1 to 5 and
    // rows 1 to 4, and the fill is left with columns 2 to 4 and rows 2 and 3.
    const POINT square[] = {{1, 1}, {5, 1}, {5, 4}, {1, 4}};
    EXPECT_TRUE(Polygon(s.dc, square, 4));
    const std::vector<std::string> want = {"........", ".#####..", ".#ooo#..", ".#ooo#..",
                                           ".#####..", "........", "........"};
    // The letters in the rows are the values of Want, so a character can be cast straight to it.
    expect_matches(s, [&](int x, int y) { return Want(want[std::size_t(y)][std::size_t(x)]); });
    // Polyline: the same edges, not closed, no fill, the last point left out.
    MemSurface p(8, 7, bg);
    Tools ptools(p.dc, PS_SOLID, 1);
    // The third edge goes from (5, 4) towards (1, 4) and stops before its end, so row 4 holds
    // columns 2 to 5. The side from (1, 4) back to (1, 1) is missing because nothing closes the
    // figure; only the first pixel of the top edge is left in column 1.
    EXPECT_TRUE(Polyline(p.dc, square, 4));
    const std::vector<std::string> open = {"........", ".#####..", ".....#..", ".....#..",
                                           "..####..", "........", "........"};
    expect_matches(p, [&](int x, int y) { return Want(open[std::size_t(y)][std::size_t(x)]); });
    POINT pos{};
    MoveToEx(p.dc, 0, 0, &pos);
    EXPECT_EQ(pos.x, 0);  // the current position is neither used nor moved
}

// A wide pen: pixel centres within half its width of the segment, an odd
// width centred on the end pixels' centres, an even one on their corners.
bool near_wide(POINT a, POINT b, int width, int x, int y) {
    // One doubled unit is half a pixel, so this moves the line from pixel corners to pixel centres
    // when the width is odd.
    const long long sh = width % 2;
    const long long ax = 2LL * a.x + sh, ay = 2LL * a.y + sh, bx = 2LL * b.x + sh, by = 2LL * b.y + sh;
    // In doubled units half the width is the width itself, hence its square. For a horizontal line
    // at y = 8: width 3 puts the line at 17 and takes rows 7 to 9, whose centres are 15, 17 and
    // 19; width 4 puts it at 16 and takes rows 6 to 9.
    const long long px = 2LL * x + 1, py = 2LL * y + 1, r2 = 1LL * width * width;
    const long long dx = bx - ax, dy = by - ay, qx = px - ax, qy = py - ay;
    const long long dot = qx * dx + qy * dy, l2 = dx * dx + dy * dy;
    // Before the start the distance to the start point decides, which gives the round end. A line
    // of no length has only this case and becomes a disc.
    if (l2 == 0 || dot <= 0) return qx * qx + qy * qy <= r2;
    if (dot >= l2) return (px - bx) * (px - bx) + (py - by) * (py - by) <= r2;
    const long long cr = dx * qy - dy * qx;
    // The distance from the line is |cr| / sqrt(l2). Squared and multiplied by l2, the comparison
    // needs neither a root nor a division.
    return cr * cr <= r2 * l2;
}

TEST(Lines, WidePensAreCentredWithRoundEnds) {
    struct Case {
        POINT a, b;
    };
    // Level, upright and slanted lines, one drawn from right to left, one of no length, and one
    // whose ends lie far off both sides of the surface.
    const Case cases[] = {{{3, 8}, {17, 8}},  {{9, 2}, {9, 15}},  {{3, 3}, {16, 13}},
                          {{15, 2}, {4, 14}}, {{10, 9}, {10, 9}}, {{-20, 4}, {40, 12}}};
    for (const Case& c : cases)
        for (int width : {2, 3, 4, 5, 8}) {
            for (int style : {PS_SOLID, PS_DASH, PS_INSIDEFRAME}) {
                SCOPED_TRACE(testing::Message() << c.a.x << "," << c.a.y << " to " << c.b.x << "," << c.b.y << " width "
                                                << width << " style " << style);
                MemSurface s(21, 18, bg);
                Tools tools(s.dc, style, width);  // a wide dashed pen is solid
                // LineTo draws from the current position, so the start has to be set first.
                MoveToEx(s.dc, c.a.x, c.a.y, nullptr);
                EXPECT_TRUE(LineTo(s.dc, c.b.x, c.b.y));
                expect_matches(s, [&](int x, int y) { return near_wide(c.a, c.b, width, x, y) ? pen : none; });
            }
        }
}

TEST(Lines, WidePolylineJoinsEachPixelOnce) {
    // Drawn by XOR: a pixel two segments share would be put back.
    const POINT pts[] = {{2, 2}, {16, 4}, {6, 14}, {18, 15}};
    MemSurface s(21, 18, bg);
    Tools tools(s.dc, PS_SOLID, 4);
    // XOR makes double drawing visible: the first pass gives bg ^ pen_px and a second would give
    // bg again. A polyline drawn segment by segment would therefore show holes at its joints.
    SetROP2(s.dc, R2_XORPEN);
    EXPECT_TRUE(Polyline(s.dc, pts, 4));
    for (int y = 0; y < s.h; ++y)
        for (int x = 0; x < s.w; ++x) {
            bool on = false;
            // The expected shape is the union of the three segments, each with round ends, so the
            // joints are round too.
            for (int i = 0; i < 3; ++i) on = on || near_wide(pts[i], pts[i + 1], 4, x, y);
            ASSERT_EQ(s.at(x, y), on ? (bg ^ pen_px) : bg) << where(x, y);
        }
}

TEST(Lines, StyledPensRepeatTheirPattern) {
    struct Case {
        const char* name;
        int style;
        std::vector<int> runs;  // on, off, on, off...
    };
    // Run lengths in pixels, starting with a dash. The single run {1} stands for a solid line:
    // each k reduces to 0, which lies in run 0, so there are no gaps.
    const Case cases[] = {
        {"dash", PS_DASH, {18, 6}},
        {"dot", PS_DOT, {3, 3}},
        {"dash dot", PS_DASHDOT, {9, 6, 3, 6}},
        {"dash dot dot", PS_DASHDOTDOT, {9, 3, 3, 3, 3, 3}},
        {"solid", PS_SOLID, {1}},
        {"inside frame is solid", PS_INSIDEFRAME, {1}},
    };
    // Says whether the k-th pixel of a line is in a dash. For {18, 6}, k = 29 reduces to 5, inside
    // the first run, while k = 20 leaves 2 in run 1, a gap.
    auto lit = [](const std::vector<int>& runs, int k) {
        int total = 0;
        for (int r : runs) total += r;
        k %= total;
        std::size_t i = 0;
        while (k >= runs[i]) k -= runs[i++];
        return i % 2 == 0;
    };
    const COLORREF bk = RGB(0, 0xFF, 0);
    for (const Case& c : cases)
        for (int mode : {OPAQUE, TRANSPARENT}) {
            SCOPED_TRACE(testing::Message() << c.name << (mode == OPAQUE ? ", opaque" : ", transparent"));
            MemSurface s(70, 40, bg);
            Tools tools(s.dc, c.style, 1);
            SetBkMode(s.dc, mode);
            SetBkColor(s.dc, bk);
            MoveToEx(s.dc, 1, 1, nullptr);
            // The end point is left out, so the line has 65 pixels, columns 1 to 65.
            EXPECT_TRUE(LineTo(s.dc, 66, 1));
            // A polyline: the pattern runs on round the corner.
            const POINT corner[] = {{1, 5}, {30, 5}, {30, 38}};
            EXPECT_TRUE(Polyline(s.dc, corner, 3));
            for (int y = 0; y < s.h; ++y)
                for (int x = 0; x < s.w; ++x) {
                    // Index of the pixel along its line, or -1 when it is on neither.
                    int k = -1;
                    if (y == 1 && x >= 1 && x < 66) k = x - 1;
                    if (y == 5 && x >= 1 && x < 30) k = x - 1;
                    // The level part holds columns 1 to 29, k = 0 to 28, so the corner pixel is
                    // number 29 and starts the upright part. Starting the count again at the
                    // corner would miss a restart of the pattern.
                    if (x == 30 && y >= 5 && y < 38) k = 29 + (y - 5);
                    // Gaps are painted in the background colour in opaque mode and left untouched
                    // in transparent mode.
                    const std::uint32_t want = k < 0 ? bg : lit(c.runs, k) ? pen_px : mode == OPAQUE ? 0x0000FF00u : bg;
                    ASSERT_EQ(s.at(x, y), want) << where(x, y);
                }
        }
}

TEST(Rectangle, StyledAndWidePens) {
    // Width 1 dashed: round the frame from the top-left corner, clockwise.
    MemSurface s(30, 12, bg);
    {
        // The inner scope puts the old pen and brush back before the wide pens are tried; the
        // surface outlives it for the comparison.
        Tools tools(s.dc, PS_DOT, 1);
        SetBkMode(s.dc, TRANSPARENT);
        EXPECT_TRUE(Rectangle(s.dc, 1, 1, 27, 10));
    }
    // Each side stops one pixel short of its far corner, and the next side begins with that
    // corner, so no corner is counted twice. That makes 25 + 8 + 25 + 8 = 66 pixels, eleven whole
    // periods of six.
    std::vector<POINT> walk;
    for (int x = 1; x < 26; ++x) walk.push_back({x, 1});
    for (int y = 1; y < 9; ++y) walk.push_back({26, y});
    for (int x = 26; x > 1; --x) walk.push_back({x, 9});
    for (int y = 9; y > 1; --y) walk.push_back({1, y});
    std::vector<std::string> want(12, std::string(30, '.'));
    // The brush fills only inside the frame. Gaps in the frame stay background, because the mode
    // is transparent and the fill doesn't reach under the pen.
    for (int y = 2; y < 9; ++y)
        for (int x = 2; x < 26; ++x) want[std::size_t(y)][std::size_t(x)] = 'o';
    for (std::size_t k = 0; k < walk.size(); ++k)
        if (k % 6 < 3) want[std::size_t(walk[k].y)][std::size_t(walk[k].x)] = '#';
    expect_matches(s, [&](int x, int y) { return Want(want[std::size_t(y)][std::size_t(x)]); });

    // Wide: centred on the width-1 frame, or inside the box with PS_INSIDEFRAME.
    struct Case {
        int style, width, out, in;  // the pen covers [l - out, r + out) less [l + in, r - in)
    };
    // out and in add up to the width. An odd pen has its extra pixel inside: 5 is 2 outside and 3
    // inside. PS_INSIDEFRAME has nothing outside.
    for (Case c : {Case{PS_SOLID, 3, 1, 2}, Case{PS_SOLID, 4, 2, 2}, Case{PS_SOLID, 5, 2, 3},
                   Case{PS_INSIDEFRAME, 3, 0, 3}, Case{PS_INSIDEFRAME, 4, 0, 4}}) {
        SCOPED_TRACE(testing::Message() << "style " << c.style << " width " << c.width);
        MemSurface w(30, 22, bg);
        Tools tools(w.dc, c.style, c.width);
        EXPECT_TRUE(Rectangle(w.dc, 5, 4, 24, 17));
        auto box = [](int x, int y, int l, int t, int r, int b) { return x >= l && x < r && y >= t && y < b; };
        expect_matches(w, [&](int x, int y) {
            // The inner box is tested before the outer one, which contains it.
            if (box(x, y, 5 + c.in, 4 + c.in, 24 - c.in, 17 - c.in)) return fill;
            return box(x, y, 5 - c.out, 4 - c.out, 24 + c.out, 17 + c.out) ? pen : none;
        });
    }
}

// A styled outline of an ellipse or round rectangle is walked clockwise from
// the top: right of the centre from the top row down, left of it from the
// bottom row up, each row's pixels in the order the walk meets them.
TEST(StyledOutlines, EllipseAndRoundRectWalkedClockwise) {
    // The box is 25 columns wide, so it has a middle column, 14, and 18 rows high, so the centre
    // falls between rows 10 and 11.
    const int l = 2, t = 2, r = 27, b = 20;
    for (bool round : {false, true})
        for (int style : {PS_DOT, PS_DASH, PS_DASHDOTDOT}) {
            SCOPED_TRACE(testing::Message() << (round ? "RoundRect" : "Ellipse") << " style " << style);
            const Region in = [&](int x, int y) {
                return round ? in_round(l, t, r, b, 10, 8, x, y) : in_ellipse(l, t, r, b, x, y);
            };
            const Model shape = outlined(in);
            std::vector<POINT> walk;
            // Side 0 is the right half, taken from the top row down; side 1 is the left half, from
            // the bottom row up. Together they make one clockwise round.
            for (int side = 0; side < 2; ++side)
                for (int i = 0; i < b - t; ++i) {
                    const int y = side == 0 ? t + i : b - 1 - i;
                    const bool upper = 2 * y + 1 <= t + b;
                    std::vector<int> xs;
                    // The middle column has 2 * 14 + 1 = 29 = l + r and so belongs to the right
                    // half. The walk thus starts there, and its pixels are not taken a second time
                    // on the left.
                    for (int x = l; x < r; ++x)
                        if (shape(x, y) == pen && (2 * x + 1 >= l + r) == (side == 0)) xs.push_back(x);
                    // Above the centre a clockwise walk moves to the right on both halves, below
                    // it to the left, so the columns of the lower rows are reversed.
                    if (!upper) std::reverse(xs.begin(), xs.end());
                    for (int x : xs) walk.push_back({x, y});
                }
            const std::vector<int> runs = style == PS_DOT ? std::vector<int>{3, 3}
                : style == PS_DASH                        ? std::vector<int>{18, 6}
                                                          : std::vector<int>{9, 3, 3, 3, 3, 3};
            const std::vector<std::string> want = dashed_model(30, 22, shape, walk, runs);
            MemSurface s(30, 22, bg);
            Tools tools(s.dc, style, 1);
            // The background mode is not set and is OPAQUE by default, so gaps appear in this
            // green, which is told apart from both the brush and the untouched surface.
            SetBkColor(s.dc, RGB(0, 0xFF, 0));
            EXPECT_TRUE(round ? RoundRect(s.dc, l, t, r, b, 10, 8) : Ellipse(s.dc, l, t, r, b));
            for (int y = 0; y < 22; ++y)
                for (int x = 0; x < 30; ++x) {
                    const char w = want[std::size_t(y)][std::size_t(x)];
                    const std::uint32_t v = w == '#' ? pen_px : w == 'o' ? brush_px : w == 'g' ? 0x0000FF00u : bg;
                    ASSERT_EQ(s.at(x, y), v) << where(x, y);
                }
        }
}

// Pie's and Chord's styled outlines: the arc the cut keeps walked as
// Ellipse's outline, then, the pattern running on, the pixels along the cut:
// Chord's from its second point's end of the line to its first's, Pie's along
// the second ray in to the centre (the pixels nearer it than the first ray,
// ties included) and out along the first; equally far ones by row, then column.
TEST(StyledOutlines, PieAndChordWalkTheArcThenTheCut) {
    const int l = 2, t = 2, r = 27, b = 20;
    // Doubled coordinates from the centre. Y is negated so that it points up, and a positive cross
    // product then means counterclockwise.
    auto X = [&](long long x) { return 2 * x + 1 - (l + r); };
    auto Y = [&](long long y) { return -(2 * y + 1 - (t + b)); };  // upwards
    // The direction from the centre to a point given to Pie or Chord. These points lie on pixel
    // corners, so they don't get the + 1 that pixel centres have in X and Y.
    auto dir = [&](POINT p) { return std::array<long long, 2>{2LL * p.x - (l + r), -(2LL * p.y - (t + b))}; };
    struct Case {
        const char* name;
        bool pie;
        POINT p1, p2;
    };
    const Case cases[] = {
        {"pie, a steep and a shallow ray", true, {24, 2}, {2, 14}},
        {"pie, more than half", true, {2, 5}, {27, 8}},
        {"chord, slanted line", false, {27, 4}, {5, 20}},
        {"chord, upper half", false, {27, 11}, {2, 11}},
    };
    for (const Case& c : cases)
        for (int style : {PS_DOT, PS_DASH, PS_DASHDOT}) {
            SCOPED_TRACE(testing::Message() << c.name << ", style " << style);
            const auto s1 = dir(c.p1), s2 = dir(c.p2);
            // Twice the half-axes of the ellipse, on the same scale as X and Y.
            const long long w = r - l, h = b - t;
            // Where the rays meet the ellipse inscribed in the box, as the chord's ends.
            auto meet = [&](std::array<long long, 2> v) {
                const long double x = v[0], y = v[1];
                // Scaling the direction by k makes (x / w)^2 + (y / h)^2 equal to 1, which puts
                // the point on the ellipse. The direction must not be (0, 0); since l + r is odd,
                // its first part can't be 0 for a whole p.x.
                const long double k = 1 / std::sqrt((x / w) * (x / w) + (y / h) * (y / h));
                return std::array<long double, 2>{x * k, y * k};
            };
            const auto m1 = meet(s1), m2 = meet(s2);
            auto keep = [&](int x, int y) {
                const long long px = X(x), py = Y(y);
                if (c.pie) {
                    // after1 means the pixel lies within half a turn counterclockwise of the first
                    // ray; before2 means the second ray lies within half a turn counterclockwise
                    // of the pixel.
                    const bool after1 = s1[0] * py - s1[1] * px >= 0, before2 = px * s2[1] - py * s2[0] >= 0;
                    // A sector of up to half a turn needs both conditions, a larger one either.
                    // For the first pie the rays are (19, 18) and (-25, -6): 19 * -6 - 18 * -25 =
                    // 336, so both. For the second they are (-25, 12) and (25, 6), giving -450, so
                    // one is enough.
                    return s1[0] * s2[1] - s1[1] * s2[0] >= 0 ? after1 && before2 : after1 || before2;
                }
                // Keeps the pixels to the right of the line from the first point to the second.
                // Going from the right end to the left, that is the upper side, which matches the
                // counterclockwise arc from p1 to p2.
                return (m2[0] - m1[0]) * (py - m1[1]) - (m2[1] - m1[1]) * (px - m1[0]) <= 0;
            };
            const Region whole = [&](int x, int y) { return in_ellipse(l, t, r, b, x, y); };
            const Region in = [&](int x, int y) { return whole(x, y) && keep(x, y); };
            // shape is the outline of the cut figure, including the cut itself; ring is the
            // outline of the full ellipse. Comparing the two separates arc pixels from those along
            // the cut.
            const Model shape = outlined(in), ring = outlined(whole);
            std::vector<POINT> walk;
            for (int side = 0; side < 2; ++side)
                for (int i = 0; i < b - t; ++i) {
                    const int y = side == 0 ? t + i : b - 1 - i;
                    std::vector<int> xs;
                    for (int x = l; x < r; ++x)
                        if (ring(x, y) == pen && keep(x, y) && (2 * x + 1 >= l + r) == (side == 0)) xs.push_back(x);
                    if (2 * y + 1 > t + b) std::reverse(xs.begin(), xs.end());
                    for (int x : xs) walk.push_back({x, y});
                }
            // A pixel along the cut with its sort keys. For Pie, group 0 is the second ray and
            // group 1 the first, while a chord has group 0 only; along grows in the direction of
            // the walk.
            struct Edge {
                int group;
                long double along;
                int y, x;
            };
            std::vector<Edge> cut;
            for (int y = t; y < b; ++y)
                for (int x = l; x < r; ++x) {
                    // Pixels where the cut meets the arc are already in the walk. Taking them
                    // again would advance the dash pattern twice for one pixel.
                    if (shape(x, y) != pen || ring(x, y) == pen) continue;
                    const long long px = X(x), py = Y(y);
                    if (!c.pie) {
                        // The projection on the direction from the second point to the first is
                        // smallest at the second point's end, so sorting upwards starts there.
                        cut.push_back({0, px * (m1[0] - m2[0]) + py * (m1[1] - m2[1]), y, x});
                        continue;
                    }
                    // Each cross product is the distance from that ray's line times the ray's
                    // length. Comparing c2^2 / n2 with c1^2 / n1, multiplied out, finds the nearer
                    // ray without rounding, and <= gives ties to the second.
                    const long long c1 = s1[0] * py - s1[1] * px, c2 = s2[0] * py - s2[1] * px;
                    const long long n1 = s1[0] * s1[0] + s1[1] * s1[1], n2 = s2[0] * s2[0] + s2[1] * s2[1];
                    const bool second = c2 * c2 * n1 <= c1 * c1 * n2;
                    const long long d2 = px * px + py * py;
                    // The negated distance from the centre puts the farthest pixels of the second
                    // ray first, so the walk goes inwards; the plain distance takes the first ray
                    // outwards.
                    cut.push_back({second ? 0 : 1, (long double)(second ? -d2 : d2), y, x});
                }
            // Without any cut pixels the case would test only the arc, which the ellipse test
            // already covers.
            ASSERT_FALSE(cut.empty());
            // Row and column settle what is left after group and distance, so the order is fully
            // determined and doesn't depend on how std::sort treats equal elements.
            std::sort(cut.begin(), cut.end(), [](const Edge& p, const Edge& q) {
                if (p.group != q.group) return p.group < q.group;
                if (p.along != q.along) return p.along < q.along;
                return p.y != q.y ? p.y < q.y : p.x < q.x;
            });
            // Added to the same walk as the arc, so dashed_model goes on counting and the pattern
            // isn't restarted at the cut.
            for (const Edge& e : cut) walk.push_back({e.x, e.y});
            const std::vector<int> runs = style == PS_DOT ? std::vector<int>{3, 3}
                : style == PS_DASH                        ? std::vector<int>{18, 6}
                                                          : std::vector<int>{9, 6, 3, 6};
            const std::vector<std::string> want = dashed_model(30, 22, shape, walk, runs);
            MemSurface s(30, 22, bg);
            Tools tools(s.dc, style, 1);
            SetBkColor(s.dc, RGB(0, 0xFF, 0));
            EXPECT_TRUE(c.pie ? Pie(s.dc, l, t, r, b, c.p1.x, c.p1.y, c.p2.x, c.p2.y)
                              : Chord(s.dc, l, t, r, b, c.p1.x, c.p1.y, c.p2.x, c.p2.y));
            // The surface is drawn with the same letters as the model, so a failure shows both
            // pictures whole and makes a shifted pattern easy to see.
            std::string got;
            for (int y = 0; y < 22; ++y) {
                for (int x = 0; x < 30; ++x) {
                    const std::uint32_t v = s.at(x, y);
                    got += v == pen_px ? '#' : v == brush_px ? 'o' : v == 0x0000FF00u ? 'g' : v == bg ? '.' : '?';
                }
                got += '\n';
            }
            std::string wanted;
            for (const std::string& row : want) wanted += row + '\n';
            EXPECT_EQ(got, wanted);
        }
}

// Each operation as the documentation writes it, P the pen, D the screen.
TEST(Rop2, EveryBinaryRasterOperation) {
    // The red bytes, 0xF0 and 0xAA, contain all four pairs of a pen bit and a screen bit, so the
    // sixteen operations give sixteen different results. M removes the top byte that ~ sets.
    constexpr std::uint32_t P = 0x00F0CC33, D = 0x00AA5A0F, M = 0x00FFFFFF;
    struct Case {
        int rop;
        std::uint32_t want;
    };
    const Case cases[] = {
        {R2_BLACK, 0},
        {R2_NOTMERGEPEN, ~(P | D) & M},
        {R2_MASKNOTPEN, ~P & D & M},
        {R2_NOTCOPYPEN, ~P & M},
        {R2_MASKPENNOT, P & ~D & M},
        {R2_NOT, ~D & M},
        {R2_XORPEN, P ^ D},
        {R2_NOTMASKPEN, ~(P & D) & M},
        {R2_MASKPEN, P & D},
        {R2_NOTXORPEN, ~(P ^ D) & M},
        {R2_NOP, D},
        {R2_MERGENOTPEN, (~P | D) & M},
        {R2_COPYPEN, P},
        {R2_MERGEPENNOT, (P | ~D) & M},
        {R2_MERGEPEN, P | D},
        {R2_WHITE, M},
    };
    const COLORREF rgb = RGB(0xF0, 0xCC, 0x33);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rop);
        MemSurface s(12, 10, D);
        HPEN p = CreatePen(PS_SOLID, 1, rgb);
        HBRUSH b = CreateSolidBrush(rgb);
        HGDIOBJ op = SelectObject(s.dc, p), ob = SelectObject(s.dc, b);
        // The previous operation is returned, and a new DC starts with R2_COPYPEN.
        EXPECT_EQ(SetROP2(s.dc, c.rop), R2_COPYPEN);
        EXPECT_EQ(GetROP2(s.dc), c.rop);
        MoveToEx(s.dc, 0, 0, nullptr);
        LineTo(s.dc, 10, 0);  // pen
        // This covers columns 1 to 10 and rows 2 to 8, clear of the line in row 0 and of the block
        // filled in row 9. Row 5 is its middle row, so (1, 5) is on the outline and (5, 5) inside.
        Ellipse(s.dc, 1, 2, 11, 9);  // pen and brush
        EXPECT_EQ(s.at(5, 0), c.want);
        EXPECT_EQ(s.at(1, 5), c.want);  // outline
        EXPECT_EQ(s.at(5, 5), c.want);  // fill
        // The line ends before column 10, so this pixel has to keep the initial colour under each
        // operation.
        EXPECT_EQ(s.at(11, 0), D);
        // Block fills are not pen drawing.
        RECT r{0, 9, 4, 10};
        // FillRect has to paint the plain brush colour whatever SetROP2 was given; under R2_NOP,
        // for instance, the shapes leave D but this block still becomes P.
        FillRect(s.dc, &r, b);
        EXPECT_EQ(s.at(0, 9), P);
        SelectObject(s.dc, op);
        SelectObject(s.dc, ob);
        DeleteObject(p);
        DeleteObject(b);
    }
}

// The hatches tile 8 x 8 from the DC origin: row 0, column 0, x = y, x + y = 7.
bool hatch_on(int style, int x, int y) {
    // In C++ the remainder of a negative number is negative or zero, so 8 is added and the
    // remainder taken again: -1 becomes 7, the column left of 0 in the tiling.
    x = ((x % 8) + 8) % 8, y = ((y % 8) + 8) % 8;
    const bool h = y == 0, v = x == 0, f = x == y, b = x + y == 7;
    switch (style) {
    case HS_HORIZONTAL: return h;
    case HS_VERTICAL: return v;
    case HS_FDIAGONAL: return f;
    case HS_BDIAGONAL: return b;
    case HS_CROSS: return h || v;
    default: return f || b;
    }
}

TEST(HatchBrush, SixStylesInBrushAndBackgroundColours) {
    const COLORREF hatch = RGB(0, 0, 0xFF), bk = RGB(0xFF, 0xFF, 0);
    for (int style : {HS_HORIZONTAL, HS_VERTICAL, HS_FDIAGONAL, HS_BDIAGONAL, HS_CROSS, HS_DIAGCROSS})
        for (int mode : {OPAQUE, TRANSPARENT})
            for (int how = 0; how < 3; ++how) {
                SCOPED_TRACE(testing::Message() << "style " << style << " mode " << mode << " by " << how);
                MemSurface s(24, 20, bg);
                HBRUSH br = CreateHatchBrush(style, hatch);
                ASSERT_NE(br, nullptr);
                SetBkMode(s.dc, mode);
                SetBkColor(s.dc, bk);
                SetTextColor(s.dc, RGB(1, 2, 3));  // not used by hatches
                HGDIOBJ old = SelectObject(s.dc, br);
                HGDIOBJ old_pen = SelectObject(s.dc, GetStockObject(NULL_PEN));
                // The corner (3, 2) is not on a multiple of 8, so a hatch that started at the
                // rectangle instead of the DC origin would be seen as shifted.
                const RECT r{3, 2, 21, 17};
                if (how == 0) FillRect(s.dc, &r, br);
                if (how == 1) PatBlt(s.dc, r.left, r.top, r.right - r.left, r.bottom - r.top, PATCOPY);
                // With the null pen Rectangle fills one column and one row less than its box, so
                // the box is made larger by one to cover the same pixels as the other two.
                if (how == 2) Rectangle(s.dc, r.left, r.top, r.right + 1, r.bottom + 1);
                for (int y = 0; y < s.h; ++y)
                    for (int x = 0; x < s.w; ++x) {
                        const bool inside = x >= r.left && x < r.right && y >= r.top && y < r.bottom;
                        // Between the hatch lines an opaque brush paints the background colour,
                        // and a transparent one leaves the surface as it was.
                        const std::uint32_t want = !inside ? bg
                            : hatch_on(style, x, y)        ? 0x000000FFu
                            : mode == OPAQUE               ? 0x00FFFF00u
                                                           : bg;
                        ASSERT_EQ(s.at(x, y), want) << where(x, y);
                    }
                SelectObject(s.dc, old);
                SelectObject(s.dc, old_pen);
                DeleteObject(br);
            }
    SetLastError(0);
    // HS_DIAGCROSS is 5, the highest of the six styles, so 6 and -1 are the nearest values outside
    // the range.
    EXPECT_EQ(CreateHatchBrush(6, 0), nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(CreateHatchBrush(-1, 0), nullptr);
}

TEST(DcBrushAndPen, DrawInTheDcsOwnColours) {
    MemSurface s(10, 8, bg);
    EXPECT_EQ(GetDCBrushColor(s.dc), RGB(255, 255, 255));
    EXPECT_EQ(GetDCPenColor(s.dc), RGB(0, 0, 0));
    HGDIOBJ ob = SelectObject(s.dc, GetStockObject(DC_BRUSH));
    HGDIOBJ op = SelectObject(s.dc, GetStockObject(DC_PEN));
    // Each setter returns the colour it replaces, here the defaults of a new DC, white for the
    // brush and black for the pen.
    EXPECT_EQ(SetDCBrushColor(s.dc, brush_rgb), RGB(255, 255, 255));
    EXPECT_EQ(SetDCPenColor(s.dc, pen_rgb), RGB(0, 0, 0));
    EXPECT_EQ(GetDCBrushColor(s.dc), brush_rgb);
    EXPECT_EQ(GetDCPenColor(s.dc), pen_rgb);
    EXPECT_TRUE(Rectangle(s.dc, 0, 0, 4, 4));
    EXPECT_EQ(s.at(0, 0), pen_px);
    EXPECT_EQ(s.at(1, 1), brush_px);
    // A colour set after selection is the one the next call draws with.
    SetDCBrushColor(s.dc, RGB(0, 0x80, 0));
    RECT r{5, 0, 7, 2};
    EXPECT_EQ(FillRect(s.dc, &r, HBRUSH(GetStockObject(DC_BRUSH))), 1);
    EXPECT_EQ(s.at(5, 0), 0x00008000u);
    // This uses the selected DC brush, which was not selected again after the colour changed,
    // while the FillRect before it got the stock brush as an argument. Both must see the new
    // colour.
    EXPECT_TRUE(PatBlt(s.dc, 8, 0, 2, 2, PATCOPY));
    EXPECT_EQ(s.at(9, 1), 0x00008000u);
    // Another DC keeps its own colours.
    MemSurface t(2, 2, bg);
    // The stock brush is one object shared by all DCs while its colour is stored per DC, so the
    // changes made on s must not be seen here.
    EXPECT_EQ(GetDCBrushColor(t.dc), RGB(255, 255, 255));
    // SelectObject returns the object it replaces, which shows that the stock brush stayed
    // selected all along.
    EXPECT_EQ(SelectObject(s.dc, ob), GetStockObject(DC_BRUSH));
    EXPECT_EQ(SelectObject(s.dc, op), GetStockObject(DC_PEN));
    EXPECT_TRUE(DeleteObject(GetStockObject(DC_PEN)));  // stock objects stay
    EXPECT_EQ(GetObjectType(GetStockObject(DC_PEN)), DWORD(OBJ_PEN));
    EXPECT_EQ(GetObjectType(GetStockObject(DC_BRUSH)), DWORD(OBJ_BRUSH));
}

TEST(BadInput, DocumentedFailuresAndNoStrayPixels) {
    struct Case {
        const char* name;
        std::function<bool()> call;  // true when it failed as documented
        DWORD error;
    };
    const POINT pts[3] = {{0, 0}, {5, 5}, {0, 5}};
    MemSurface s(6, 6, bg);
    // A null DC must give ERROR_INVALID_HANDLE, and a bad argument with a valid DC
    // ERROR_INVALID_PARAMETER. The failure value differs by function: FALSE, 0, CLR_INVALID or a
    // null pen, so each lambda turns its own into true.
    const Case cases[] = {
        {"Ellipse", [] { return !Ellipse(nullptr, 0, 0, 4, 4); }, ERROR_INVALID_HANDLE},
        {"RoundRect", [] { return !RoundRect(nullptr, 0, 0, 4, 4, 2, 2); }, ERROR_INVALID_HANDLE},
        {"Pie", [] { return !Pie(nullptr, 0, 0, 4, 4, 0, 0, 4, 4); }, ERROR_INVALID_HANDLE},
        {"Chord", [] { return !Chord(nullptr, 0, 0, 4, 4, 0, 0, 4, 4); }, ERROR_INVALID_HANDLE},
        {"Rectangle", [] { return !Rectangle(nullptr, 0, 0, 4, 4); }, ERROR_INVALID_HANDLE},
        {"Polygon", [&] { return !Polygon(nullptr, pts, 3); }, ERROR_INVALID_HANDLE},
        {"Polyline", [&] { return !Polyline(nullptr, pts, 3); }, ERROR_INVALID_HANDLE},
        {"LineTo", [] { return !LineTo(nullptr, 3, 3); }, ERROR_INVALID_HANDLE},
        {"Polygon of one point", [&] { return !Polygon(s.dc, pts, 1); }, ERROR_INVALID_PARAMETER},
        {"Polyline without points", [&] { return !Polyline(s.dc, nullptr, 3); }, ERROR_INVALID_PARAMETER},
        {"Polygon of a negative count", [&] { return !Polygon(s.dc, pts, -4); }, ERROR_INVALID_PARAMETER},
        {"SetROP2 0", [&] { return SetROP2(s.dc, 0) == 0; }, ERROR_INVALID_PARAMETER},
        {"SetROP2 17", [&] { return SetROP2(s.dc, 17) == 0; }, ERROR_INVALID_PARAMETER},
        {"SetROP2 no DC", [] { return SetROP2(nullptr, R2_XORPEN) == 0; }, ERROR_INVALID_HANDLE},
        {"GetROP2 no DC", [] { return GetROP2(nullptr) == 0; }, ERROR_INVALID_HANDLE},
        {"SetPolyFillMode 3", [&] { return SetPolyFillMode(s.dc, 3) == 0; }, ERROR_INVALID_PARAMETER},
        {"SetPolyFillMode no DC", [] { return SetPolyFillMode(nullptr, WINDING) == 0; }, ERROR_INVALID_HANDLE},
        {"SetDCBrushColor no DC", [] { return SetDCBrushColor(nullptr, 0) == CLR_INVALID; }, ERROR_INVALID_HANDLE},
        {"SetDCPenColor no DC", [] { return SetDCPenColor(nullptr, 0) == CLR_INVALID; }, ERROR_INVALID_HANDLE},
        {"GetDCPenColor no DC", [] { return GetDCPenColor(nullptr) == CLR_INVALID; }, ERROR_INVALID_HANDLE},
        {"CreatePen of style 7", [] { return CreatePen(7, 1, 0) == nullptr; }, ERROR_INVALID_PARAMETER},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears what the previous case left, so the code read afterwards was set by this call.
        SetLastError(0);
        EXPECT_TRUE(c.call());
        EXPECT_EQ(GetLastError(), c.error);
    }
    // The refused SetROP2 and SetPolyFillMode calls must leave the DC's state at its defaults as
    // well as draw nothing.
    EXPECT_EQ(GetROP2(s.dc), R2_COPYPEN);
    EXPECT_EQ(GetPolyFillMode(s.dc), ALTERNATE);
    for (std::uint32_t v : s.pixels()) ASSERT_EQ(v, bg);

    // Degenerate boxes draw nothing and succeed.
    Tools tools(s.dc, PS_SOLID, 1);
    // No width, no height, neither, and again no width. The pen is selected by now, so an outline
    // drawn by mistake would be visible.
    EXPECT_TRUE(Ellipse(s.dc, 2, 2, 2, 5));
    EXPECT_TRUE(RoundRect(s.dc, 1, 3, 5, 3, 2, 2));
    EXPECT_TRUE(Pie(s.dc, 3, 3, 3, 3, 0, 0, 1, 1));
    EXPECT_TRUE(Chord(s.dc, 1, 1, 1, 4, 0, 0, 1, 1));
    for (std::uint32_t v : s.pixels()) ASSERT_EQ(v, bg);
}

// Coordinates and widths far past the bitmap: only what falls on it is drawn.
TEST(BadInput, HugeShapesStayOnTheBitmap) {
    // Fits in an int, but the distance from -big to big is 4,000,000,000 and does not, so sizes
    // computed in 32 bits would overflow.
    constexpr int big = 2000000000;
    struct Case {
        const char* name;
        int width;
        std::function<void(HDC)> draw;
        std::uint32_t centre;  // pixel (3, 3) after it
    };
    // The pie runs counterclockwise from right to up and keeps the quarter above the centre (0,
    // 0), so (3, 3), which is below it, stays background. The chord runs from the bottom by the
    // right to the top and contains it. The pen of width 1 << 30 reaches from its small rectangle
    // over the whole surface.
    const Case cases[] = {
        {"ellipse round everything", 1, [](HDC dc) { Ellipse(dc, -big, -big, big, big); }, brush_px},
        {"round rect", 1, [](HDC dc) { RoundRect(dc, -big, -big, big, big, big, big); }, brush_px},
        {"pie", 1, [](HDC dc) { Pie(dc, -big, -big, big, big, big, 0, 0, -big); }, bg},
        {"chord", 1, [](HDC dc) { Chord(dc, -big, -big, big, big, 0, big, 0, -big); }, brush_px},
        {"rectangle far away", 1, [](HDC dc) { Rectangle(dc, big - 5, big - 5, big, big); }, bg},
        {"a line through", 1,
         [](HDC dc) {
             MoveToEx(dc, -big, 3, nullptr);
             LineTo(dc, big, 3);
         },
         pen_px},
        {"a wide line through", 5,
         [](HDC dc) {
             MoveToEx(dc, -big, -big, nullptr);
             LineTo(dc, big, big);
         },
         pen_px},
        {"a very wide pen", 1 << 30, [](HDC dc) { Rectangle(dc, 100, 100, 200, 200); }, pen_px},
        {"polygon", 1,
         [](HDC dc) {
             const POINT p[3] = {{-big, -big}, {big, 0}, {-big, big}};
             Polygon(dc, p, 3);
         },
         brush_px},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MemSurface s(7, 7, bg);
        Tools tools(s.dc, PS_SOLID, c.width);
        c.draw(s.dc);
        // One pixel stands for the shape, since a pixel-by-pixel model with coordinates this large
        // is not needed to see which side of the edge it is on.
        EXPECT_EQ(s.at(3, 3), c.centre);
    }
}

// On a window DC the same pixels land at the DC's origin, clipped to its
// client area: a child window, partly covered by nothing, drawn past its edges.
TEST(WindowShapes, LandAtTheDcOriginClippedToTheClientArea) {
    // A static is initialised once per process, so repeating the test doesn't register the class a
    // second time, which would fail.
    static const bool registered = [] {
        WNDCLASSA wc{};
        wc.lpfnWndProc = DefWindowProcA;
        wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
        wc.lpszClassName = "GdiShapesWindow";
        return RegisterClassA(&wc) != 0;
    }();
    ASSERT_TRUE(registered);
    HWND top = CreateWindowExA(0, "GdiShapesWindow", "shapes", WS_OVERLAPPEDWINDOW, 60, 50, 260, 200, nullptr, nullptr,
                               nullptr, nullptr);
    // The child has no border or caption, so its client area is the full 120 x 90, the size of the
    // memory surface it is compared with.
    HWND child = CreateWindowExA(0, "GdiShapesWindow", "", WS_CHILD | WS_VISIBLE, 17, 11, 120, 90, top, nullptr,
                                 nullptr, nullptr);
    ASSERT_TRUE(top && child);
    ShowWindow(top, SW_SHOW);
    UpdateWindow(top);
    // Messages already waiting are handled before anything is drawn, since a later background
    // erase would wipe the shapes out.
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
    auto draw = [](HDC dc) {
        // Both targets start out different, a window background here and bg there, so the whole
        // area is painted white first. The operation that mixes with the screen further down
        // depends on equal pixels.
        PatBlt(dc, 0, 0, 120, 90, WHITENESS);
        HPEN p = CreatePen(PS_SOLID, 5, RGB(0, 0, 200));
        HBRUSH b = CreateHatchBrush(HS_CROSS, RGB(200, 0, 0));
        HGDIOBJ op = SelectObject(dc, p), ob = SelectObject(dc, b);
        // Starts left of the client area and ends below it; the other shapes cross the remaining
        // edges, so clipping is tested on all four sides.
        Ellipse(dc, -30, 10, 70, 120);
        const POINT star[] = {{60, -20}, {100, 80}, {10, 20}, {130, 20}, {30, 80}};
        SetPolyFillMode(dc, WINDING);
        SelectObject(dc, GetStockObject(DC_PEN));
        SetDCPenColor(dc, RGB(0, 120, 0));
        // The result depends on what is already there, so the star's outline and fill also check
        // that the window's own pixels are read back correctly.
        SetROP2(dc, R2_NOTXORPEN);
        Polygon(dc, star, 5);
        SelectObject(dc, p);
        // Back to plain drawing for the pie and the line, with the wide pen selected again in
        // place of the DC pen.
        SetROP2(dc, R2_COPYPEN);
        Pie(dc, 70, 40, 160, 130, 160, 85, 115, 40);
        MoveToEx(dc, -10, 85, nullptr);
        LineTo(dc, 150, 60);
        // The pen and brush are taken out of the DC before they are deleted, and this also happens
        // before the caller releases the window's DC.
        SelectObject(dc, op);
        SelectObject(dc, ob);
        DeleteObject(p);
        DeleteObject(b);
    };
    HDC dc = GetDC(child);
    ASSERT_NE(dc, nullptr);
    draw(dc);
    ReleaseDC(child, dc);
    // The same drawing on a memory DC is the expected picture; the other tests check memory DCs
    // against pixel models.
    MemSurface want(120, 90, bg);
    draw(want.dc);

    const auto img = win32::testing::window_snapshot(top);
    POINT o{0, 0};
    // The snapshot is of the whole top window with its frame, so the child's origin is converted
    // to the screen and the window's top-left corner subtracted from it.
    ClientToScreen(child, &o);
    RECT tr{};
    GetWindowRect(top, &tr);
    for (int y = 0; y < 90; ++y)
        for (int x = 0; x < 120; ++x)
            ASSERT_EQ(img.at(o.x - tr.left + x, o.y - tr.top + y), want.at(x, y)) << where(x, y);
    // Destroying the top window destroys the child with it; the loop after it removes the messages
    // this leaves, so they don't reach a later test.
    DestroyWindow(top);
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
}

}  // namespace
