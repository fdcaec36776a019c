// Region arithmetic: every operation sweeps the bands of both regions, so
// the result is in canonical form (equal sets compare equal).
#include "region.h"

#include "rect.h"

#include <algorithm>

namespace win32 {

// Keeps a pixel set as bands of half-open spans. The three set operations go through combine,
// which cuts y at the band edges of both operands and has combine_spans cut x the same way in each
// strip. The queries read bands_ directly and rely on its top-to-bottom order and on no band
// having an empty span list. An empty rectangle therefore adds no band at all.
Region::Region(const RECT& r) {
    if (!empty_rect(r)) bands_.push_back(Band{r.top, r.bottom, {Span{r.left, r.right}}});
}

RECT Region::bounds() const {
    if (bands_.empty()) return RECT{0, 0, 0, 0};
    RECT b{bands_.front().spans.front().first, bands_.front().top, bands_.front().spans.back().second,
           bands_.back().bottom};
    // Band order settles top and bottom, but a middle band may reach furthest left or right.
    for (const Band& band : bands_) {
        b.left = std::min(b.left, band.spans.front().first);
        b.right = std::max(b.right, band.spans.back().second);
    }
    return b;
}

std::vector<RECT> Region::rects() const {
    std::vector<RECT> out;
    for (const Band& band : bands_)
        for (const Span& s : band.spans) out.push_back(RECT{s.first, band.top, s.second, band.bottom});
    return out;
}

bool Region::contains(POINT p) const {
    for (const Band& band : bands_) {
        // Bands run downwards, so once p lies above one, no later band can hold it.
        if (p.y < band.top) return false;
        if (p.y >= band.bottom) continue;
        for (const Span& s : band.spans)
            if (p.x >= s.first && p.x < s.second) return true;
        return false;
    }
    return false;
}

// Shifting everything alike keeps order and gaps, so nothing needs merging again.
void Region::offset(int dx, int dy) {
    for (Band& band : bands_) {
        band.top += dy;
        band.bottom += dy;
        for (Span& s : band.spans) {
            s.first += dx;
            s.second += dx;
        }
    }
}

void Region::unite(const Region& other) { combine(other, Op::unite); }
void Region::subtract(const Region& other) { combine(other, Op::subtract); }
void Region::intersect(const Region& other) { combine(other, Op::intersect); }

namespace {

using Span = std::pair<LONG, LONG>;

// op is the int value of Op: 0 unite, 1 subtract, the rest intersect. The enum's order must stay
// in step with these cases.
bool keep(bool in_a, bool in_b, int op) {
    switch (op) {
    case 0: return in_a || in_b;
    case 1: return in_a && !in_b;
    default: return in_a && in_b;
    }
}

// The spans of a and b combined by op, merged where they touch.
std::vector<Span> combine_spans(const std::vector<Span>* a, const std::vector<Span>* b, int op) {
    static const std::vector<Span> none;
    const std::vector<Span>& sa = a ? *a : none;
    const std::vector<Span>& sb = b ? *b : none;
    std::vector<LONG> xs;
    xs.reserve(2 * (sa.size() + sb.size()));
    for (const Span& s : sa) xs.insert(xs.end(), {s.first, s.second});
    for (const Span& s : sb) xs.insert(xs.end(), {s.first, s.second});
    std::sort(xs.begin(), xs.end());
    xs.erase(std::unique(xs.begin(), xs.end()), xs.end());
    std::vector<Span> out;
    std::size_t ia = 0, ib = 0;
    // Membership cannot change between neighbouring edges, so testing x decides the whole piece.
    // For [0,10) minus [4,6) the edges are 0, 4, 6, 10; the middle piece is dropped, leaving [0,4)
    // and [6,10).
    for (std::size_t i = 0; i + 1 < xs.size(); ++i) {
        LONG x = xs[i];
        while (ia < sa.size() && sa[ia].second <= x) ++ia;
        while (ib < sb.size() && sb[ib].second <= x) ++ib;
        bool in_a = ia < sa.size() && sa[ia].first <= x;
        bool in_b = ib < sb.size() && sb[ib].first <= x;
        if (!keep(in_a, in_b, op)) continue;
        // Uniting [0,5) with [5,9) gives two kept pieces that meet at 5; extending the last one
        // yields the single span [0,9).
        if (!out.empty() && out.back().second == x) out.back().second = xs[i + 1];
        else out.push_back(Span{x, xs[i + 1]});
    }
    return out;
}

}  // namespace

void Region::combine(const Region& other, Op op) {
    std::vector<LONG> ys;
    for (const Band& b : bands_) ys.insert(ys.end(), {b.top, b.bottom});
    for (const Band& b : other.bands_) ys.insert(ys.end(), {b.top, b.bottom});
    std::sort(ys.begin(), ys.end());
    ys.erase(std::unique(ys.begin(), ys.end()), ys.end());
    std::vector<Band> out;
    std::size_t ia = 0, ib = 0;
    for (std::size_t i = 0; i + 1 < ys.size(); ++i) {
        LONG y = ys[i], next = ys[i + 1];
        while (ia < bands_.size() && bands_[ia].bottom <= y) ++ia;
        while (ib < other.bands_.size() && other.bands_[ib].bottom <= y) ++ib;
        const std::vector<Span>* a = ia < bands_.size() && bands_[ia].top <= y ? &bands_[ia].spans : nullptr;
        const std::vector<Span>* b =
            ib < other.bands_.size() && other.bands_[ib].top <= y ? &other.bands_[ib].spans : nullptr;
        if (!a && !b) continue;
        std::vector<Span> spans = combine_spans(a, b, int(op));
        if (spans.empty()) continue;
        // A strip joins the band above only if they touch and their spans are equal; the defaulted
        // operator== needs this single form.
        if (!out.empty() && out.back().bottom == y && out.back().spans == spans) out.back().bottom = next;
        else out.push_back(Band{y, next, std::move(spans)});
    }
    // Replaced only after the sweep, so other may be this very region.
    bands_ = std::move(out);
}

}  // namespace win32
