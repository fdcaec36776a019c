// Pattern brushes on window DCs: the pattern is tiled from the DC's own
// origin (the client area's top-left corner for GetDC, the window's for
// GetWindowDC, a child's client area for its DC), wherever the window is on
// the screen and wherever the fill begins or is clipped.
#include <windows.h>
#include <win32/testing.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "gdi_test_util.h"

namespace {

using win32::testing::window_snapshot;

void pump() {
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
}

// The raster operation PATINVERT (pattern XOR destination), which the
// header does not name.
constexpr DWORD kPatInvert = 0x005A0049;

constexpr COLORREF kText = RGB(200, 10, 0), kBk = RGB(0, 20, 160);

std::uint32_t xrgb(COLORREF c) { return std::uint32_t(GetRValue(c)) << 16 | GetGValue(c) << 8 | GetBValue(c); }

// A brush and what it paints at a point of the DC, as 0x00RRGGBB.
struct Pattern {
    const char* name;
    std::function<HBRUSH()> make;
    std::function<std::uint32_t(int x, int y)> at;
};

// No row equals another and no row is its own shift, so a pattern tiled
// from any other origin differs somewhere in a few rows and columns.
const std::vector<std::uint8_t> kRows = {0x80, 0x60, 0xF0, 0x0E, 0x3C, 0x01, 0xA8, 0x00};
// Five by three, every pixel its own colour.
const std::uint32_t kColours[3][5] = {
    {0x102030, 0x405060, 0x708090, 0xA0B0C0, 0xD0E0F0},
    {0x11AA00, 0x22BB11, 0x33CC22, 0x44DD33, 0x55EE44},
    {0xFF0001, 0xEE0102, 0xDD0203, 0xCC0304, 0xBB0405},
};

int mod(int v, int n) { return ((v % n) + n) % n; }

const Pattern kPatterns[] = {
    {"black and white 8 x 8",
     [] {
         HBITMAP b = mono_bitmap(kRows);
         HBRUSH br = CreatePatternBrush(b);
         DeleteObject(b);
         return br;
     },
     [](int x, int y) {
         const bool one = (kRows[std::size_t(mod(y, 8))] >> (7 - mod(x, 8))) & 1;
         return xrgb(one ? kBk : kText);
     }},
    {"colour 5 x 3",
     [] {
         HBITMAP b = CreateBitmap(5, 3, 1, 32, kColours);
         HBRUSH br = CreatePatternBrush(b);
         DeleteObject(b);
         return br;
     },
     [](int x, int y) { return kColours[mod(y, 3)][mod(x, 5)]; }},
    {"hatch, diagonal cross", [] { return CreateHatchBrush(HS_DIAGCROSS, RGB(0, 150, 40)); },
     [](int x, int y) {
         const int hx = mod(x, 8), hy = mod(y, 8);
         return hx == hy || hx + hy == 7 ? 0x009628u : xrgb(kBk);
     }},
};

// How a rectangle of the DC is painted with the selected brush, and what a
// pixel becomes over white.
struct Fill {
    const char* name;
    std::function<void(HDC, HBRUSH, const RECT&)> paint;
    bool inverts;
};

const Fill kFills[] = {
    {"PatBlt PATCOPY",
     [](HDC dc, HBRUSH, const RECT& r) {
         EXPECT_TRUE(PatBlt(dc, r.left, r.top, r.right - r.left, r.bottom - r.top, PATCOPY));
     },
     false},
    {"PatBlt PATINVERT",
     [](HDC dc, HBRUSH, const RECT& r) {
         EXPECT_TRUE(PatBlt(dc, r.left, r.top, r.right - r.left, r.bottom - r.top, kPatInvert));
     },
     true},
    {"FillRect", [](HDC dc, HBRUSH br, const RECT& r) { EXPECT_TRUE(FillRect(dc, &r, br)); }, false},
};

// A DC of a window, where its origin lies in the top-level window's outer
// area, and how much of it can be drawn on.
struct Target {
    const char* name;
    bool child;
    bool whole_window;
};

const Target kTargets[] = {
    {"client DC", false, false},
    {"whole-window DC", false, true},
    {"child's client DC", true, false},
};

// Where the top-level window is put on the screen: on it, at odd places,
// and partly off it.
const POINT kPlaces[] = {{100, 100}, {37, 51}, {-21, 30}, {611, -9}};

// Fills, each starting before the DC origin (clipped) or inside it at
// places that are no multiple of any pattern's size.
const RECT kRects[] = {{-5, -3, 45, 37}, {3, 7, 30, 26}, {11, 1, 12, 2}};

class WindowPattern : public ::testing::Test {
protected:
    void SetUp() override {
        static bool registered = [] {
            WNDCLASSA wc{};
            wc.lpfnWndProc = DefWindowProcA;
            wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
            wc.lpszClassName = "GdiPatternWindow";
            return RegisterClassA(&wc) != 0;
        }();
        ASSERT_TRUE(registered);
        top = CreateWindowExA(0, "GdiPatternWindow", "pattern", WS_OVERLAPPEDWINDOW, 100, 100, 300, 200, nullptr,
                              nullptr, nullptr, nullptr);
        ASSERT_NE(top, nullptr);
        // At no multiple of 8, 5 or 3 inside the client area.
        child = CreateWindowExA(0, "GdiPatternWindow", "", WS_CHILD | WS_VISIBLE, 13, 7, 90, 70, top, nullptr, nullptr,
                                nullptr);
        ASSERT_NE(child, nullptr);
        ShowWindow(top, SW_SHOW);
        UpdateWindow(top);
        pump();
    }
    void TearDown() override {
        if (IsWindow(top)) DestroyWindow(top);
        pump();
    }

    HWND top = nullptr, child = nullptr;
};

TEST_F(WindowPattern, TiledFromTheOriginOfTheDc) {
    for (const POINT& place : kPlaces) {
        ASSERT_TRUE(SetWindowPos(top, nullptr, place.x, place.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE));
        pump();
        for (const Target& t : kTargets) {
            const HWND w = t.child ? child : top;
            // The DC's origin in the top-level window's outer area, and its size.
            RECT wr{}, tr{};
            GetWindowRect(w, &wr);
            GetWindowRect(top, &tr);
            POINT o{wr.left - tr.left, wr.top - tr.top};
            SIZE size{wr.right - wr.left, wr.bottom - wr.top};
            if (!t.whole_window) {
                POINT c{0, 0};
                ClientToScreen(w, &c);
                o = POINT{c.x - tr.left, c.y - tr.top};
                RECT cr{};
                GetClientRect(w, &cr);
                size = SIZE{cr.right, cr.bottom};
            }
            for (const Pattern& p : kPatterns)
                for (const Fill& f : kFills)
                    for (const RECT& r : kRects) {
                        SCOPED_TRACE(testing::Message()
                                     << t.name << " (origin " << o.x << ", " << o.y << "), window at " << place.x
                                     << ", " << place.y << ", " << p.name << ", " << f.name << " of {" << r.left << ", "
                                     << r.top << ", " << r.right << ", " << r.bottom << "}");
                        HDC dc = t.whole_window ? GetWindowDC(w) : GetDC(w);
                        ASSERT_NE(dc, nullptr);
                        SetTextColor(dc, kText);
                        SetBkColor(dc, kBk);
                        ASSERT_TRUE(PatBlt(dc, -50, -50, 500, 500, WHITENESS));
                        HBRUSH br = p.make();
                        ASSERT_NE(br, nullptr);
                        HGDIOBJ old = SelectObject(dc, br);
                        f.paint(dc, br, r);
                        SelectObject(dc, old);
                        DeleteObject(br);
                        ReleaseDC(w, dc);

                        const auto img = window_snapshot(top);
                        ASSERT_EQ(img.width, tr.right - tr.left);
                        int checked = 0;
                        for (int y = std::max<int>(r.top, 0); y < std::min<int>(r.bottom, size.cy); ++y)
                            for (int x = std::max<int>(r.left, 0); x < std::min<int>(r.right, size.cx); ++x) {
                                const std::uint32_t want = f.inverts ? 0xFFFFFFu ^ p.at(x, y) : p.at(x, y);
                                ASSERT_EQ(img.at(o.x + x, o.y + y), want)
                                    << "at " << x << ", " << y << " of the DC: " << std::hex << img.at(o.x + x, o.y + y)
                                    << ", want " << want;
                                ++checked;
                            }
                        EXPECT_GT(checked, 0);
                    }
        }
    }
}

}  // namespace
