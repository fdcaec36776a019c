// Draws the project's sample picture, a cat on a meadow, and writes it as
// 8-bit, 24-bit and 4-bit BMP files; also draws the cat's head as a 32 x 32
// 16-colour icon.
//
//   cat_samples samples OUTDIR   writes CAT256.bmp, TC.bmp, CAT16.bmp
//   cat_samples icon FILE        writes the icon
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "le_bytes.h"

namespace {

// Channels are doubles on a 0 to 255 scale, so blending and the averaging in render lose nothing
// to rounding; toByte makes bytes of them at the end.
struct Rgb {
    double r = 0, g = 0, b = 0;
};

// Clamping t lets callers pass a plain gradient formula that overshoots at its ends. For the
// muzzle, (y - 120) / 24 is about -0.17 at y = 116 and simply gives the first colour.
Rgb mix(Rgb a, Rgb b, double t) {
    t = std::clamp(t, 0.0, 1.0);
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

Rgb shade(Rgb c, double f) { return {c.r * f, c.g * f, c.b * f}; }

double sq(double v) { return v * v; }

bool inEllipse(double x, double y, double cx, double cy, double rx, double ry) {
    return sq((x - cx) / rx) + sq((y - cy) / ry) <= 1.0;
}

// Cross product of the edge a-b with the vector from a to the point. Its sign tells on which side
// of the line the point lies, and zero means on the line.
double side(double x, double y, double ax, double ay, double bx, double by) {
    return (bx - ax) * (y - ay) - (by - ay) * (x - ax);
}

// A point is inside when it does not lie on opposite sides of two edges. Testing for mixed signs
// rather than for one given sign makes either winding of the corners work, which the mirrored ears
// need. Points on an edge give zero, count as neither sign and so belong to the triangle.
bool inTriangle(double x, double y, double ax, double ay, double bx, double by, double cx, double cy) {
    double d1 = side(x, y, ax, ay, bx, by), d2 = side(x, y, bx, by, cx, cy), d3 = side(x, y, cx, cy, ax, ay);
    bool neg = d1 < 0 || d2 < 0 || d3<0, pos = d1> 0 || d2 > 0 || d3 > 0;
    return !(neg && pos);
}

// Projects the point onto the line and clamps t to the segment, so beyond either end the distance
// is measured to the end point. This gives thick strokes round caps. The two end points must
// differ, since the squared length is the divisor.
double segmentDistance(double x, double y, double ax, double ay, double bx, double by) {
    double dx = bx - ax, dy = by - ay;
    double t = std::clamp(((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
    return std::hypot(x - (ax + t * dx), y - (ay + t * dy));
}

const Rgb fur{236, 142, 44};
const Rgb furDark{176, 84, 24};
const Rgb cream{252, 234, 204};
const Rgb pink{246, 150, 170};
const Rgb ink{48, 30, 24};

// The cat alone, in a 320 x 240 design space; false where it does not cover
// the point.
bool catAt(double x, double y, Rgb& out) {
    // Parts are painted back to front, each overwriting out, so the order of the blocks decides
    // what hides what: the head covers the base of the ears, the eyes cover the head. Details that
    // leave hit alone, such as stripes, inner ears, eyes and nose, lie within a part that has
    // already set it. When nothing is hit, out is left as the caller passed it.
    bool hit = false;
    // Tail: a chain of segments curling up at the right.
    const double tail[][2] = {{205, 200}, {238, 192}, {258, 172}, {264, 146}, {256, 124}, {244, 116}};
    for (int k = 0; k + 1 < 6; ++k) {
        // The radius shrinks along the chain from 9 at the body to 6.6 for the last segment (k =
        // 4), and odd segments are dark, which makes the rings. Where round ends overlap, the
        // later segment wins.
        if (segmentDistance(x, y, tail[k][0], tail[k][1], tail[k + 1][0], tail[k + 1][1]) < 9 - k * 0.6) {
            out = (k % 2) ? furDark : fur;
            hit = true;
        }
    }
    // Body with a lighter middle.
    if (inEllipse(x, y, 160, 188, 62, 46)) {
        // The shading centre (150, 176) lies up and left of the ellipse's own centre (160, 188),
        // as if lit from there. At the lower right r passes 1, and mix clamps the result to
        // furDark.
        double r = std::sqrt(sq((x - 150) / 62) + sq((y - 176) / 46));
        out = mix(mix(fur, Rgb{255, 200, 120}, 0.5), furDark, r * 0.9);
        hit = true;
        // Stripes across the back.
        for (int s = 0; s < 3; ++s) {
            double sx = 122 + s * 10;
            // The stripe's centre moves 0.4 to the right for each unit down, which slants it: the
            // first is at x = 122 for y = 170 and at x = 130 for y = 190.
            if (std::fabs(x - sx - (y - 170) * 0.4) < 3 && y < 200) out = furDark;
        }
    }
    if (inEllipse(x, y, 160, 200, 30, 30)) {
        out = mix(cream, Rgb{230, 200, 170}, (y - 175) / 55);
        hit = true;
    }
    for (double px : {134.0, 186.0}) {
        if (inEllipse(x, y, px, 228, 15, 9)) {
            out = mix(cream, Rgb{225, 195, 165}, (y - 220) / 18);
            if (std::fabs(x - px) < 0.8 && y > 224) out = Rgb{190, 150, 120};
            hit = true;
        }
    }
    // Ears, outer and inner.
    const double ears[2][3][2] = {{{108, 86}, {116, 22}, {152, 58}}, {{212, 86}, {204, 22}, {168, 58}}};
    for (auto& e : ears) {
        if (inTriangle(x, y, e[0][0], e[0][1], e[1][0], e[1][1], e[2][0], e[2][1])) {
            out = mix(furDark, fur, (y - 22) / 50);
            hit = true;
        }
        // The inner ear is the outer triangle scaled to 0.6 about its centroid, with the centroid
        // moved 4 down so that a wider dark rim stays at the tip.
        double cx = (e[0][0] + e[1][0] + e[2][0]) / 3, cy = (e[0][1] + e[1][1] + e[2][1]) / 3 + 4;
        auto in = [&](int k, int c) { return cx + (e[k][0] - cx) * 0.6 + (c == 0 ? 0 : 0); };
        if (inTriangle(x, y, in(0, 0), cy + (e[0][1] - cy) * 0.6, in(1, 0), cy + (e[1][1] - cy) * 0.6, in(2, 0),
                       cy + (e[2][1] - cy) * 0.6)) {
            out = mix(pink, Rgb{255, 200, 210}, (y - 35) / 40);
        }
    }
    // Head with radial shading.
    if (inEllipse(x, y, 160, 104, 58, 52)) {
        double r = std::sqrt(sq((x - 150) / 58) + sq((y - 90) / 52));
        out = mix(Rgb{255, 190, 100}, furDark, r * 0.85);
        hit = true;
        // Forehead stripes.
        for (int s = -1; s <= 1; ++s) {
            // The middle stripe has half width 2.6 and runs from y = 54 to 76; the outer two have
            // half width 2 and end at 70.
            if (std::fabs(x - 160 - s * 12) < 2.6 - std::fabs(s) * 0.6 && y > 54 && y < 76 - std::fabs(s) * 6)
                out = furDark;
        }
        // Cheek stripes.
        for (int s = 0; s < 2; ++s) {
            double yy = 104 + s * 8;
            if (std::fabs(y - yy) < 1.6 && (x < 112 || x > 208)) out = furDark;
        }
    }
    // Muzzle.
    for (double mx : {146.0, 174.0}) {
        if (inEllipse(x, y, mx, 130, 19, 14)) {
            out = mix(cream, Rgb{235, 210, 180}, (y - 120) / 24);
            hit = true;
        }
    }
    if (inEllipse(x, y, 160, 146, 10, 6)) out = cream;
    // Eyes: iris, slit pupil, highlight.
    for (double ex : {136.0, 184.0}) {
        if (inEllipse(x, y, ex, 98, 14, 16)) {
            // r is 0 at the centre of the eye and 1 at its edge, so the outermost 12 percent
            // becomes an ink outline. The pupil and then the highlight are painted over this, in
            // that order.
            double r = std::sqrt(sq((x - ex) / 14) + sq((y - 98) / 16));
            out = r > 0.88 ? ink : mix(Rgb{170, 230, 60}, Rgb{40, 150, 60}, r);
            if (inEllipse(x, y, ex, 99, 4.2, 13)) out = Rgb{10, 10, 16};
            if (inEllipse(x, y, ex + 5, 91, 3.2, 3.2)) out = Rgb{255, 255, 255};
        }
    }
    // Nose and mouth.
    if (inTriangle(x, y, 151, 116, 169, 116, 160, 126)) out = mix(pink, Rgb{200, 90, 110}, (y - 116) / 10);
    if (segmentDistance(x, y, 160, 125, 160, 132) < 1.2 || segmentDistance(x, y, 160, 132, 152, 137) < 1.2 ||
        segmentDistance(x, y, 160, 132, 168, 137) < 1.2)
        out = ink;
    // Whiskers reach past the head.
    const double whiskers[][4] = {{138, 127, 78, 114},  {138, 131, 76, 131},  {139, 135, 80, 148},
                                  {182, 127, 242, 114}, {182, 131, 244, 131}, {181, 135, 240, 148}};
    for (auto& w : whiskers) {
        if (segmentDistance(x, y, w[0], w[1], w[2], w[3]) < 0.9) {
            out = Rgb{250, 250, 250};
            // The whiskers run out to x = 76 and 244 while the head spans 102 to 218, so their
            // outer parts must be marked as cat themselves or the scene would replace them.
            hit = true;
        }
    }
    return hit;
}

// Colour of the whole picture at one point of the 320 x 240 space. Background, then flowers, then
// the cat, so a flower behind the cat is hidden.
Rgb sceneAt(double x, double y) {
    Rgb c;
    if (y < 170) {
        c = mix(Rgb{70, 130, 225}, Rgb{200, 228, 255}, y / 170);
        double sun = std::hypot(x - 272, y - 44);
        if (sun < 24) c = mix(Rgb{255, 246, 140}, Rgb{255, 190, 40}, sun / 24);
        else if (sun < 34) c = mix(c, Rgb{255, 230, 150}, (34 - sun) / 20);
        // Two clouds.
        for (auto cl : {std::array<double, 2>{58, 42}, std::array<double, 2>{200, 30}}) {
            if (inEllipse(x, y, cl[0], cl[1], 26, 9) || inEllipse(x, y, cl[0] - 10, cl[1] - 6, 12, 9) ||
                inEllipse(x, y, cl[0] + 8, cl[1] - 8, 14, 10))
                c = mix(Rgb{255, 255, 255}, Rgb{215, 225, 240}, (y - cl[1] + 16) / 28);
        }
    } else {
        c = mix(Rgb{120, 200, 80}, Rgb{36, 110, 40}, (y - 170) / 70);
        // Darkens slanted bands of the grass: the weighted sum of x and y repeats every 9 units,
        // and its first 1.2 are shaded.
        if (std::fmod(x * 0.7 + y * 1.3, 9) < 1.2) c = shade(c, 0.82);
    }
    // A few flowers on the meadow.
    const double flowers[][5] = {{30, 200, 230, 60, 120}, {70, 222, 250, 220, 60},  {262, 214, 180, 80, 230},
                                 {300, 192, 240, 90, 40}, {18, 230, 255, 255, 255}, {290, 232, 120, 160, 250}};
    // Each row holds the centre x and y, then the red, green and blue of the petals.
    for (auto& f : flowers) {
        double r = std::hypot(x - f[0], y - f[1]);
        if (r < 6) c = r < 2.2 ? Rgb{255, 220, 40} : Rgb{f[2], f[3], f[4]};
    }
    Rgb cat;
    if (catAt(x, y, cat)) c = cat;
    return c;
}

struct Image {
    int width = 0, height = 0;
    std::vector<std::array<std::uint8_t, 3>> px;  // r, g, b, top-down
};

// Rounds before clamping, so 254.6 becomes 255 and a value above 255 stays at 255 instead of
// wrapping round in the byte.
std::uint8_t toByte(double v) { return std::uint8_t(std::clamp(std::lround(v), 0L, 255L)); }

// Renders with 4 x 4 supersampling; `coverage` (optional) receives the
// fraction of each pixel covered by the cat.
template <class Fn>
Image render(int width, int height, double designW, double designH, Fn fn, std::vector<double>* coverage = nullptr) {
    Image img;
    img.width = width;
    img.height = height;
    img.px.resize(std::size_t(width) * height);
    if (coverage) coverage->assign(img.px.size(), 0.0);
    const int n = 4;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            Rgb sum;
            double covered = 0;
            for (int sy = 0; sy < n; ++sy) {
                for (int sx = 0; sx < n; ++sx) {
                    // Samples sit at the centres of a 4 x 4 grid within the pixel, at offsets
                    // 0.125, 0.375, 0.625 and 0.875. Each axis is scaled on its own, so the image
                    // need not have the proportions of the design space.
                    double dx = (x + (sx + 0.5) / n) * designW / width;
                    double dy = (y + (sy + 0.5) / n) * designH / height;
                    // A callback that does not touch hit counts as covering the point. Its colour
                    // is added to the sum even for a miss, so it must return a defined colour
                    // then; iconFile returns black and later divides that share out again.
                    bool hit = true;
                    Rgb c = fn(dx, dy, hit);
                    sum.r += c.r;
                    sum.g += c.g;
                    sum.b += c.b;
                    covered += hit ? 1 : 0;
                }
            }
            double k = 1.0 / (n * n);
            img.px[std::size_t(y) * width + x] = {toByte(sum.r * k), toByte(sum.g * k), toByte(sum.b * k)};
            if (coverage) (*coverage)[std::size_t(y) * width + x] = covered * k;
        }
    }
    return img;
}

using Palette = std::vector<std::array<std::uint8_t, 3>>;

// Median cut over the image's colours, weighted by how often they occur.
Palette medianCut(const Image& img, std::size_t wanted) {
    // Packing a colour as red, green, blue into one key merges equal pixels. From here on the work
    // is on distinct colours with a count, and the map's order makes the result repeatable.
    std::map<std::uint32_t, std::uint32_t> counts;
    for (auto& p : img.px) ++counts[std::uint32_t(p[0]) << 16 | std::uint32_t(p[1]) << 8 | p[2]];
    struct Entry {
        std::uint8_t c[3];
        std::uint32_t n;
    };
    std::vector<Entry> colours;
    for (auto& [key, n] : counts)
        colours.push_back({{std::uint8_t(key >> 16), std::uint8_t(key >> 8), std::uint8_t(key)}, n});

    // A half-open range of colours. The boxes always divide the whole vector among them, so
    // sorting inside one box does not disturb the others.
    struct Box {
        std::size_t begin, end;
    };
    auto range = [&](const Box& b, int& channel) {
        // Starting below zero makes even a spread of 0 set channel. The result is the widest
        // spread of the three channels, the first one winning a tie.
        int best = -1;
        for (int ch = 0; ch < 3; ++ch) {
            int lo = 255, hi = 0;
            for (std::size_t i = b.begin; i < b.end; ++i) {
                lo = std::min<int>(lo, colours[i].c[ch]);
                hi = std::max<int>(hi, colours[i].c[ch]);
            }
            if (hi - lo > best) {
                best = hi - lo;
                channel = ch;
            }
        }
        return best;
    };
    std::vector<Box> boxes{{0, colours.size()}};
    while (boxes.size() < wanted) {
        // Split the box with the most weight times spread.
        std::size_t pick = boxes.size();
        double score = 0;
        int channel = 0;
        for (std::size_t b = 0; b < boxes.size(); ++b) {
            // A single colour cannot be split. If every box is down to one, pick keeps its
            // starting value and the loop ends with fewer boxes than wanted.
            if (boxes[b].end - boxes[b].begin < 2) continue;
            int ch = 0;
            int spread = range(boxes[b], ch);
            double weight = 0;
            for (std::size_t i = boxes[b].begin; i < boxes[b].end; ++i) weight += colours[i].n;
            // The root damps the pull of large flat areas. Weight 10000 with spread 10 scores
            // 1000, while weight 100 with spread 120 scores 1200 and is split first.
            double s = std::sqrt(weight) * spread;
            if (s > score) {
                score = s;
                pick = b;
                channel = ch;
            }
        }
        if (pick == boxes.size()) break;
        Box box = boxes[pick];
        std::sort(colours.begin() + std::ptrdiff_t(box.begin), colours.begin() + std::ptrdiff_t(box.end),
                  [channel](const Entry& a, const Entry& b) { return a.c[channel] < b.c[channel]; });
        double total = 0;
        for (std::size_t i = box.begin; i < box.end; ++i) total += colours[i].n;
        double half = 0;
        // Advances until the lower part holds about half of the pixels, but stops one short of the
        // end so that the upper part keeps at least one colour.
        std::size_t mid = box.begin;
        while (mid < box.end - 1 && half + colours[mid].n <= total / 2) half += colours[mid++].n;
        // When the first colour alone outweighs half, the loop does not move. Counts 5, 1, 1, 1
        // have half = 4, so without this step the lower box would be empty; with it the split is 5
        // against 1, 1, 1.
        if (mid == box.begin) ++mid;
        boxes[pick] = {box.begin, mid};
        boxes.push_back({mid, box.end});
    }
    Palette pal;
    for (auto& b : boxes) {
        // The entry is the mean of the box weighted by pixel count. No box is empty as long as the
        // image has at least one pixel, so w is not zero.
        double s[3] = {0, 0, 0}, w = 0;
        for (std::size_t i = b.begin; i < b.end; ++i) {
            for (int ch = 0; ch < 3; ++ch) s[ch] += double(colours[i].c[ch]) * colours[i].n;
            w += colours[i].n;
        }
        pal.push_back({toByte(s[0] / w), toByte(s[1] / w), toByte(s[2] / w)});
    }
    while (pal.size() < wanted) pal.push_back({0, 0, 0});
    // Padding with black gives the palette exactly the wanted size, which iconFile depends on when
    // it writes fixed sizes for sixteen colours.
    return pal;
}

std::vector<std::uint8_t> mapToPalette(const Image& img, const Palette& pal) {
    std::vector<std::uint8_t> out(img.px.size());
    // Remembers the answer per colour, so the palette is searched once for each distinct colour
    // and not for each pixel.
    std::map<std::uint32_t, std::uint8_t> cache;
    for (std::size_t i = 0; i < img.px.size(); ++i) {
        auto& p = img.px[i];
        std::uint32_t key = std::uint32_t(p[0]) << 16 | std::uint32_t(p[1]) << 8 | p[2];
        auto it = cache.find(key);
        if (it == cache.end()) {
            int best = 0;
            long bestD = -1;
            for (std::size_t k = 0; k < pal.size(); ++k) {
                // Squared distance weighted 3, 4, 2, so an error in green costs most: 10 steps of
                // green count 400, 10 of blue 200. On a tie the lower index wins. The index is
                // kept in a byte, so a palette may have at most 256 entries.
                long d = sq(p[0] - pal[k][0]) * 3 + sq(p[1] - pal[k][1]) * 4 + sq(p[2] - pal[k][2]) * 2;
                if (bestD < 0 || d < bestD) {
                    bestD = d;
                    best = int(k);
                }
            }
            it = cache.emplace(key, std::uint8_t(best)).first;
        }
        out[i] = it->second;
    }
    return out;
}

using le::put16;
using le::put32;

// Rounds a row up to whole 4-byte words. For width 321 at 24 bits, (7704 + 31) / 32 is 241 words,
// or 964 bytes: 963 of pixels and one of padding.
std::uint32_t rowBytes(int width, int bits) { return std::uint32_t((width * bits + 31) / 32 * 4); }

// Info header with the given height (an icon doubles it) and image size.
void putInfoHeader(std::vector<std::uint8_t>& v, int width, int height, int bits, std::uint32_t imageSize,
                   std::uint32_t colours) {
    // The header's own length; the fields written below add up to these 40 bytes. The positive
    // height that follows means rows stored bottom-up, as putPixels writes them.
    put32(v, 40);
    put32(v, std::uint32_t(width));
    put32(v, std::uint32_t(height));
    put16(v, 1);
    put16(v, std::uint32_t(bits));
    put32(v, 0);  // uncompressed
    put32(v, imageSize);
    put32(v, 2835);  // 72 dpi
    put32(v, 2835);
    put32(v, colours);
    put32(v, 0);
}

void putPalette(std::vector<std::uint8_t>& v, const Palette& pal) {
    for (auto& c : pal) {
        // The file format wants blue, green, red and a zero byte, the reverse of the order held in
        // memory.
        v.push_back(c[2]);
        v.push_back(c[1]);
        v.push_back(c[0]);
        v.push_back(0);
    }
}

// Pixel rows, bottom-up, each padded to 4 bytes.
void putPixels(std::vector<std::uint8_t>& v, const Image& img, int bits, const std::vector<std::uint8_t>& index) {
    const std::uint32_t stride = rowBytes(img.width, bits);
    for (int y = img.height - 1; y >= 0; --y) {
        // Starting from zeros clears the padding and lets the 4-bit case below combine two pixels
        // into a byte with |=.
        std::vector<std::uint8_t> row(stride, 0);
        for (int x = 0; x < img.width; ++x) {
            std::size_t i = std::size_t(y) * img.width + x;
            if (bits == 24) {
                row[x * 3] = img.px[i][2];
                row[x * 3 + 1] = img.px[i][1];
                row[x * 3 + 2] = img.px[i][0];
            } else if (bits == 8) {
                row[x] = index[i];
            } else {
                // Two pixels share a byte, the left one in the high half. Indexes must be below
                // 16, or they would spill into the neighbour.
                row[x / 2] |= std::uint8_t(x % 2 == 0 ? index[i] << 4 : index[i]);
            }
        }
        v.insert(v.end(), row.begin(), row.end());
    }
}

std::vector<std::uint8_t> bmpFile(const Image& img, int bits) {
    Palette pal;
    std::vector<std::uint8_t> index;
    if (bits == 8) {
        pal = medianCut(img, 256);
    } else if (bits == 4) {
        // Small features (nose, mouth, sun, flowers) are too rare to win an
        // entry of their own among sixteen, so they are given theirs.
        const Palette keep = {{48, 30, 24}, {255, 224, 70}, {246, 150, 170}, {255, 255, 255}, {230, 60, 120}};
        // Eleven computed colours and the five fixed ones make sixteen. The palette must be
        // complete before mapToPalette runs, so that pixels can choose the fixed entries too.
        pal = medianCut(img, 16 - keep.size());
        pal.insert(pal.end(), keep.begin(), keep.end());
    }
    if (bits <= 8) index = mapToPalette(img, pal);
    const std::uint32_t imageSize = rowBytes(img.width, bits) * std::uint32_t(img.height);
    // 54 is the 14-byte file header plus the 40-byte info header; the palette takes 4 bytes an
    // entry. At 8 bits this gives 54 + 1024 = 1078, and at 24 bits, where the palette is empty,
    // 54.
    const std::uint32_t offBits = 54 + std::uint32_t(pal.size()) * 4;
    std::vector<std::uint8_t> v;
    v.push_back('B');
    v.push_back('M');
    put32(v, offBits + imageSize);
    put32(v, 0);
    put32(v, offBits);
    putInfoHeader(v, img.width, img.height, bits, imageSize, std::uint32_t(pal.size()));
    putPalette(v, pal);
    putPixels(v, img, bits, index);
    return v;
}

std::vector<std::uint8_t> iconFile() {
    std::vector<double> coverage;
    // The head and ears fill the 32 x 32 square.
    Image img = render(
        32, 32, 128, 128,
        [](double x, double y, bool& hit) {
            Rgb c;
            // Shifts the 128 x 128 window to x from 96 to 224 and y from 30 to 158 of the cat's
            // space, so one icon pixel covers 4 x 4 units.
            hit = catAt(x + 96, y + 30, c);
            return hit ? c : Rgb{0, 0, 0};
        },
        &coverage);
    // Pixels the cat barely touches are made transparent; the rest get their
    // colour without the black of the background mixed in.
    for (std::size_t i = 0; i < img.px.size(); ++i) {
        // The limit must match the one used for the mask below, so that each pixel is either
        // opaque with a corrected colour or transparent and black.
        if (coverage[i] >= 0.5) {
            // With 12 of 16 samples at 200 and the rest black, the average is 150 and the coverage
            // 0.75; 150 / 0.75 brings back 200. toByte catches a rounded quotient above 255.
            for (auto& ch : img.px[i]) ch = toByte(ch / coverage[i]);
        } else {
            img.px[i] = {0, 0, 0};
        }
    }
    Palette pal = medianCut(img, 16);
    std::vector<std::uint8_t> index = mapToPalette(img, pal);
    // Colour rows take 16 bytes and mask rows 4, so the parts are 512 and 128 bytes. With header
    // and palette the image comes to 40 + 64 + 512 + 128 = 744 bytes.
    const std::uint32_t xorSize = rowBytes(32, 4) * 32, andSize = rowBytes(32, 1) * 32;
    const std::uint32_t imageBytes = 40 + 16 * 4 + xorSize + andSize;

    std::vector<std::uint8_t> v;
    put16(v, 0);  // reserved
    put16(v, 1);  // icon
    put16(v, 1);  // one image
    // The directory entry: width, height, number of colours and a reserved byte, then planes, bits
    // per pixel, and the size and offset of the image data. The data starts at 22, after the
    // 6-byte header and this one 16-byte entry.
    v.push_back(32);
    v.push_back(32);
    v.push_back(16);
    v.push_back(0);
    put16(v, 1);
    put16(v, 4);
    put32(v, imageBytes);
    put32(v, 6 + 16);
    // The height is 64 because the header counts the colour rows and the mask rows together.
    putInfoHeader(v, 32, 64, 4, xorSize + andSize, 16);
    putPalette(v, pal);
    putPixels(v, img, 4, index);
    // The mask follows the colour rows and is bottom-up like them. A set bit means transparent,
    // and the leftmost pixel is the highest bit: x = 10 sets 0x20 in row[1].
    for (int y = 31; y >= 0; --y) {
        std::uint8_t row[4] = {0, 0, 0, 0};
        for (int x = 0; x < 32; ++x)
            if (coverage[std::size_t(y) * 32 + x] < 0.5) row[x / 8] |= std::uint8_t(0x80 >> (x % 8));
        v.insert(v.end(), row, row + 4);
    }
    return v;
}

bool writeFile(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    // Closing before the test flushes the buffer, so a full disk shows up here. A failed open also
    // leaves the stream in a failed state, so this one check covers opening, writing and closing.
    out.close();
    if (!out) {
        std::fprintf(stderr, "cat_samples: cannot write %s\n", path.string().c_str());
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3 || (std::strcmp(argv[1], "samples") != 0 && std::strcmp(argv[1], "icon") != 0)) {
        std::fprintf(stderr, "usage: cat_samples samples OUTDIR | cat_samples icon FILE\n");
        return 2;
    }
    std::filesystem::path target = argv[2];
    // Passing an error code keeps create_directories from throwing. Its value is not examined,
    // because a directory that could not be made causes writeFile to fail and report the path.
    std::error_code ec;
    if (std::strcmp(argv[1], "icon") == 0) {
        // A bare file name has no parent, and then there is no directory to create.
        if (target.has_parent_path()) std::filesystem::create_directories(target.parent_path(), ec);
        return writeFile(target, iconFile()) ? 0 : 1;
    }
    std::filesystem::create_directories(target, ec);
    // 321 x 241: no row of any depth is a whole number of 4-byte words
    // without padding.
    Image img = render(321, 241, 320, 240, [](double x, double y, bool& hit) {
        hit = true;
        return sceneAt(x, y);
    });
    bool ok = writeFile(target / "CAT256.bmp", bmpFile(img, 8));
    // The call stands before && ok, so a failure of one file does not keep the next from being
    // written, while the exit code still reports it.
    ok = writeFile(target / "TC.bmp", bmpFile(img, 24)) && ok;
    ok = writeFile(target / "CAT16.bmp", bmpFile(img, 4)) && ok;
    return ok ? 0 : 1;
}
