// Update regions as sets of pixels, BeginPaint and erasing clipped to them,
// and window DCs kept off the siblings above them.
#include <windows.h>
#include <win32/testing.h>

#include "win32_test_util.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace {

using namespace wtest;
namespace lt = win32::testing;

constexpr int kW = 48, kH = 32;
// Pixels as snapshots hold them (0x00RRGGBB), and the same colours as COLORREFs.
constexpr std::uint32_t white = 0xFFFFFF, red = 0xFF0000, blue = 0x0000FF, green = 0x00FF00;
COLORREF ref(std::uint32_t px) { return RGB((px >> 16) & 0xFF, (px >> 8) & 0xFF, px & 0xFF); }

// The update region as the documentation describes it: a set of client pixels.
struct PixelSet {
    std::vector<bool> in = std::vector<bool>(kW * kH, false);
    void set(const RECT* r, bool on) {
        RECT a = r ? *r : RECT{0, 0, kW, kH};
        for (int y = std::max<LONG>(a.top, 0); y < std::min<LONG>(a.bottom, kH); ++y)
            for (int x = std::max<LONG>(a.left, 0); x < std::min<LONG>(a.right, kW); ++x) in[y * kW + x] = on;
    }
    bool at(int x, int y) const { return in[y * kW + x]; }
    RECT bounds() const {
        RECT b{kW, kH, 0, 0};
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x)
                if (at(x, y))
                    b = RECT{std::min<LONG>(b.left, x), std::min<LONG>(b.top, y), std::max<LONG>(b.right, x + 1),
                             std::max<LONG>(b.bottom, y + 1)};
        return b.left < b.right ? b : RECT{0, 0, 0, 0};
    }
};

struct Op {
    bool invalidate;
    bool whole;  // a null rectangle
    RECT r;
};

HWND make_popup() {
    // A frameless popup: client and window coordinates are the same.
    return CreateWindowExA(0, recording_class(), "", WS_POPUP | WS_VISIBLE, 200, 200, kW, kH, nullptr, nullptr, nullptr,
                           nullptr);
}

bool same_rect(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// Applies the operations to a freshly painted window and to the model, then
// checks GetUpdateRect and what BeginPaint lets a fill of the whole client
// area reach against the model, pixel by pixel.
void check_against_model(HWND h, const std::vector<Op>& ops) {
    ValidateRect(h, nullptr);
    fill_client(h, RECT{0, 0, kW, kH}, ref(white));
    PixelSet model;
    for (const Op& op : ops) {
        const RECT* r = op.whole ? nullptr : &op.r;
        if (op.invalidate) InvalidateRect(h, r, FALSE);
        else ValidateRect(h, r);
        model.set(r, op.invalidate);
    }
    RECT bounds{-1, -1, -1, -1};
    const RECT expected = model.bounds();
    const bool has = expected.right > 0;
    EXPECT_EQ(GetUpdateRect(h, &bounds, FALSE) != FALSE, has);
    EXPECT_TRUE(same_rect(bounds, expected))
        << bounds.left << "," << bounds.top << "," << bounds.right << "," << bounds.bottom;
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(h, &ps);
    ASSERT_NE(dc, nullptr);
    EXPECT_TRUE(same_rect(ps.rcPaint, expected));
    fill(dc, RECT{0, 0, kW, kH}, ref(red));
    EndPaint(h, &ps);
    EXPECT_FALSE(GetUpdateRect(h, nullptr, FALSE)) << "BeginPaint validates everything";
    lt::Image img = lt::window_snapshot(h);
    int wrong = 0;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            if ((img.at(x, y) == red) != model.at(x, y) && wrong++ < 5)
                ADD_FAILURE() << "pixel " << x << "," << y << " painted " << (img.at(x, y) == red) << ", in region "
                              << model.at(x, y);
}

TEST(UpdateRegion, CasesAgainstPixelSets) {
    WindowGuard h(make_popup());
    struct Case {
        const char* what;
        std::vector<Op> ops;
    } cases[] = {
        {"two apart: nothing between them is painted",
         {{true, false, {2, 2, 10, 10}}, {true, false, {30, 20, 40, 30}}}},
        {"a partial validation removes its part", {{true, false, {0, 0, 40, 20}}, {false, false, {10, 5, 20, 15}}}},
        {"validating a strip splits the region in two", {{true, true, {}}, {false, false, {0, 10, kW, 20}}}},
        {"validating one of two leaves the other",
         {{true, false, {2, 2, 10, 10}}, {true, false, {30, 20, 40, 30}}, {false, false, {0, 0, 20, 20}}}},
        {"validating all of it leaves nothing",
         {{true, false, {2, 2, 10, 10}}, {true, false, {5, 5, 20, 20}}, {false, false, {0, 0, 25, 25}}}},
        {"overlapping and touching rectangles",
         {{true, false, {0, 0, 10, 10}}, {true, false, {10, 0, 20, 5}}, {true, false, {5, 5, 15, 15}}}},
        {"a rectangle past the client area is cut to it", {{true, false, {-10, -10, 5, 100}}}},
        {"invalidating again after a validation", {{true, true, {}}, {false, true, {}}, {true, false, {3, 4, 7, 9}}}},
        {"an empty rectangle adds nothing", {{true, false, {5, 5, 5, 20}}, {true, false, {8, 8, 4, 4}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        check_against_model(h, c.ops);
    }
}

// Random sequences, seeded, so a failure repeats.
TEST(UpdateRegion, RandomSequencesAgainstPixelSets) {
    WindowGuard h(make_popup());
    std::mt19937 rng(20270102);
    auto coord = [&](int limit) { return int(rng() % (limit + 8)) - 4; };
    for (int round = 0; round < 60; ++round) {
        std::vector<Op> ops;
        const int n = 1 + int(rng() % 12);
        for (int i = 0; i < n; ++i) {
            int x0 = coord(kW), x1 = coord(kW), y0 = coord(kH), y1 = coord(kH);
            Op op{rng() % 3 != 0, rng() % 20 == 0,
                  RECT{std::min(x0, x1), std::min(y0, y1), std::max(x0, x1), std::max(y0, y1)}};
            ops.push_back(op);
        }
        SCOPED_TRACE(round);
        check_against_model(h, ops);
        if (HasFailure()) break;
    }
}

// The class brush erases only the update region, as BeginPaint's drawing.
TEST(UpdateRegion, ErasingIsClippedToTheRegion) {
    WindowGuard h(make_popup());
    ValidateRect(h, nullptr);
    fill_client(h, RECT{0, 0, kW, kH}, ref(green));
    const RECT a{2, 2, 10, 10}, b{30, 20, 40, 30};
    InvalidateRect(h, &a, TRUE);
    InvalidateRect(h, &b, TRUE);
    PAINTSTRUCT ps;
    EndPaint(h, (BeginPaint(h, &ps), &ps));
    lt::Image img = lt::window_snapshot(h);
    EXPECT_EQ(img.at(5, 5), white);
    EXPECT_EQ(img.at(35, 25), white);
    EXPECT_EQ(img.at(20, 15), green) << "between the two rectangles";
    EXPECT_EQ(img.at(5, 25), green);
}

// Two overlapping children; `lower` was made last, so it lies below `upper`.
struct Siblings {
    WindowGuard parent{CreateWindowExA(0, recording_class(), "", WS_POPUP | WS_VISIBLE, 300, 200, 100, 80, nullptr,
                                       nullptr, nullptr, nullptr)};
    HWND upper = nullptr, lower = nullptr, inner = nullptr;
    explicit Siblings(DWORD lower_style) {
        upper = CreateWindowExA(0, recording_class(), "", WS_CHILD | WS_VISIBLE, 30, 20, 40, 40, parent, nullptr,
                                nullptr, nullptr);
        lower = CreateWindowExA(0, recording_class(), "", WS_CHILD | WS_VISIBLE | lower_style, 10, 10, 40, 40, parent,
                                nullptr, nullptr, nullptr);
        // A child of the lower one that reaches under the upper one.
        inner = CreateWindowExA(0, recording_class(), "", WS_CHILD | WS_VISIBLE, 10, 10, 30, 30, lower, nullptr,
                                nullptr, nullptr);
        ValidateRect(parent, nullptr);
        for (HWND c : {upper, lower, inner}) ValidateRect(c, nullptr);
        fill_client(parent, RECT{0, 0, 100, 80}, ref(white));
        fill_client(upper, RECT{0, 0, 40, 40}, ref(blue));
    }
    std::uint32_t at(int x, int y) { return lt::window_snapshot(parent).at(x, y); }
};

TEST(SiblingClipping, WindowDcsOfLowerSiblings) {
    struct Case {
        const char* what;
        DWORD lower_style;
        bool inner_draws;  // else the lower sibling draws
        bool paint;  // through BeginPaint on an update region of two parts, else GetDC
        std::uint32_t overlap;  // at (40, 30) of the parent: in both siblings
    } cases[] = {
        {"WS_CLIPSIBLINGS keeps GetDC off the sibling above", WS_CLIPSIBLINGS, false, false, blue},
        {"without it the DC draws over the sibling", 0, false, false, red},
        {"a child of a clipped window is kept off its parent's siblings", WS_CLIPSIBLINGS, true, false, blue},
        {"the child of an unclipped window draws over them", 0, true, false, red},
        {"BeginPaint's region less the sibling", WS_CLIPSIBLINGS, false, true, blue},
        {"BeginPaint's region over the sibling", 0, false, true, red},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Siblings s(c.lower_style);
        HWND target = c.inner_draws ? s.inner : s.lower;
        const int ox = c.inner_draws ? 20 : 10, oy = c.inner_draws ? 20 : 10;  // target's origin in the parent
        if (c.paint) {
            // Update region: the target's top-left corner and the part under the sibling.
            const RECT corner{0, 0, 5, 5}, under{25, 15, 35, 25};
            InvalidateRect(target, &corner, FALSE);
            InvalidateRect(target, &under, FALSE);
            PAINTSTRUCT ps;
            HDC dc = BeginPaint(target, &ps);
            fill(dc, RECT{0, 0, 40, 40}, ref(red));
            EndPaint(target, &ps);
            EXPECT_EQ(s.at(ox + 10, oy + 10), white) << "outside the update region";
        } else {
            fill_client(target, RECT{0, 0, 40, 40}, ref(red));
        }
        EXPECT_EQ(s.at(ox + 1, oy + 1), red) << "its own part";
        EXPECT_EQ(s.at(40, 30), c.overlap);
        EXPECT_EQ(s.at(65, 55), blue) << "the sibling alone";
    }
}

// The sibling above draws over the lower one in any case; hiding it takes
// the clipping away.
TEST(SiblingClipping, UpperSiblingAndHiddenSibling) {
    Siblings s(WS_CLIPSIBLINGS);
    fill_client(s.lower, RECT{0, 0, 40, 40}, ref(red));
    fill_client(s.upper, RECT{0, 0, 40, 40}, ref(green));
    EXPECT_EQ(s.at(40, 30), green);
    ShowWindow(s.upper, SW_HIDE);
    fill_client(s.lower, RECT{0, 0, 40, 40}, ref(red));
    EXPECT_EQ(s.at(40, 30), red);
}

}  // namespace
