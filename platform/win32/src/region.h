// A region: a set of pixels kept as rectangles in y-x bands, as GDI keeps
// its regions. Used for update regions and the visible part of a window DC.
#ifndef LAYER_REGION_H
#define LAYER_REGION_H

#include <windows.h>

#include <utility>
#include <vector>

namespace win32 {

class Region {
public:
    Region() = default;
    explicit Region(const RECT& r);

    bool empty() const { return bands_.empty(); }
    // The smallest rectangle holding it; {0, 0, 0, 0} when empty.
    RECT bounds() const;
    // Disjoint rectangles covering exactly the region, top to bottom.
    std::vector<RECT> rects() const;
    // Just one rectangle (or none).
    bool is_rect() const { return bands_.size() <= 1 && (bands_.empty() || bands_[0].spans.size() == 1); }
    bool contains(POINT p) const;

    void unite(const Region& other);
    void subtract(const Region& other);
    void intersect(const Region& other);
    void unite(const RECT& r) { unite(Region(r)); }
    void subtract(const RECT& r) { subtract(Region(r)); }
    void intersect(const RECT& r) { intersect(Region(r)); }
    void offset(int dx, int dy);

    bool operator==(const Region& other) const = default;

private:
    using Span = std::pair<LONG, LONG>;  // [first, second)
    struct Band {
        LONG top = 0, bottom = 0;
        std::vector<Span> spans;  // sorted, disjoint, not touching
        bool operator==(const Band& other) const = default;
    };
    enum class Op { unite, subtract, intersect };
    void combine(const Region& other, Op op);
    std::vector<Band> bands_;  // sorted, disjoint; touching bands differ in spans
};

}  // namespace win32

#endif
