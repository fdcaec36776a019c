// Pixel sets of lines and shapes, row by row, and how they are painted with
// a DC's pen, brush and binary raster operation (SetROP2).
//
// Rules where the documentation gives none:
// - A width-1 line has Bresenham's pixels (nearest to the ideal line along
//   the major axis); LineTo and each segment of a polyline leave out their
//   end point. Styled pens repeat, in pixels along the major axis, PS_DASH
//   18 on 6 off, PS_DOT 3 on 3 off, PS_DASHDOT 9 6 3 6, PS_DASHDOTDOT
//   9 3 3 3 3 3; the pattern runs on from one segment of a polyline or
//   polygon to the next and starts again at each LineTo. Gaps take the bk
//   colour in OPAQUE mode and are left alone in TRANSPARENT mode. Rectangle's
//   frame is walked clockwise from its top-left pixel; the outlines of
//   Ellipse and RoundRect clockwise from the top row's pixel right of the
//   centre (see walk_outline). Pie and Chord walk the arc they keep of the
//   ellipse's outline in that order, then, the pattern running on, the pixels
//   along the cut: Chord's from its second point's end of the line to its
//   first's, Pie's in along the second ray to the centre and out along the
//   first (see styled_cut_outline). Figures wider or taller than 2^15 pixels
//   (2^11 for Pie and Chord) are drawn solid.
// - A wider pen covers the pixels whose centres lie within half its width of
//   the ideal segment, round caps included. An odd width is centred on the
//   centres of the end pixels, an even one on their top-left corners.
// - A polygon fills the pixels whose centres lie inside it (vertices on pixel
//   corners), by the DC's fill mode; its edges are drawn as lines on top.
// - An ellipse in a box (l, t, r, b) is drawn around the ideal ellipse through
//   the centres of the outermost pixels [l, r) x [t, b): of those pixels it
//   covers each whose centre is within half a pixel of that ellipse's inside
//   along its row or its column, so that it touches all four sides of the box
//   however thin. RoundRect's corners are such ellipses of w x h pixels. Pie
//   and Chord cut the ellipse, by pixel centres, with the rays from the box's
//   centre through the given points (counterclockwise from the first) or the
//   line through the two points where those rays meet the ellipse inscribed in
//   the box; the same ray twice keeps the whole ellipse.
// - A width-1 outline is the figure's pixels that have a 4-neighbour outside
//   it; the rest is filled with the brush. A pen of width w > 1 covers the
//   figure of the box grown by w / 2 less the figure of the box shrunk by
//   1 + (w - 1) / 2, so that it is centred on the width-1 outline; with
//   PS_INSIDEFRAME the figure of the box less that of the box shrunk by w.
//   Pie's rays and Chord's line are drawn as wide segments.
// - Without a pen the brush fills the figure of (l, t, r - 1, b - 1).
#ifndef LAYER_GDI_RASTER_H
#define LAYER_GDI_RASTER_H

#include "gdi_internal.h"

#include <vector>

namespace win32::gdi {

using Coord = long long;

struct Span {
    Coord x0, x1;  // [x0, x1), DC coordinates
};

// Pixels within a window of DC coordinates, as sorted spans per row.
class Rows {
public:
    Rows(Coord left, Coord top, Coord right, Coord bottom);
    // The visible part of the canvas.
    explicit Rows(const Canvas& c);
    void add(Coord y, Coord x0, Coord x1);
    // Sorts and joins each row's spans; call after adding, before reading.
    void tidy();
    // Takes out the pixels of `other` (both tidied).
    void remove(const Rows& other);
    const std::vector<Span>& row(Coord y) const { return rows_[std::size_t(y - top)]; }
    bool has(Coord y) const { return y >= top && y < bottom; }
    Coord left, top, right, bottom;

private:
    std::vector<std::vector<Span>> rows_;
};

// The binary raster operation `rop` (R2_*) of pen p on screen d.
inline std::uint32_t apply_rop2(int rop, std::uint32_t p, std::uint32_t d) {
    // rop - 1 is the operation's truth table: bit 2p + d gives the result.
    const unsigned t = unsigned(rop - 1);
    std::uint32_t r = 0;
    if (t & 1) r |= ~p & ~d;
    if (t & 2) r |= ~p & d;
    if (t & 4) r |= p & ~d;
    if (t & 8) r |= p & d;
    return r & 0xFFFFFFu;
}

// Paints the pixels in one colour, or with the DC's brush, by its ROP2.
void paint_colour(Canvas& c, const Dc* dc, const Rows& rows, COLORREF colour);
void paint_brush(Canvas& c, const Dc* dc, const Rows& rows, const Brush* brush);

// A pen's dash pattern: lengths of alternate on and off runs; empty when solid.
std::vector<int> dash_pattern(int style);

// The width-1 line from a to b without its end point: pixels of the pattern's
// on runs into `on`, of its off runs into `off`; `phase` is where on the
// pattern the line starts and is moved past it.
void thin_line(Rows& on, Rows* off, POINT a, POINT b, const std::vector<int>& dashes, long long& phase);

// The wide pen of that width along a to b.
void wide_line(Rows& out, POINT a, POINT b, int width);

// Whether the point p lies within r of the segment a to b (any units).
bool near_segment(long double ax, long double ay, long double bx, long double by, long double px, long double py,
                  long double r);

// The inside of the polygon by ALTERNATE or WINDING.
void fill_polygon(Rows& out, const POINT* pts, int n, int mode);

}  // namespace win32::gdi

#endif
