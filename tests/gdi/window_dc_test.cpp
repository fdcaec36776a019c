// Drawing through window DCs on the headless screen.
#include <windows.h>
#include <win32/testing.h>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>
#include <vector>

#include "gdi_test_util.h"

namespace {

using win32::testing::window_snapshot;

// Client origin inside the outer area of an overlapped window.
constexpr int fx = 4, fy = 23;

// Runs until the calling thread's queue is empty and does not block, so a test can go on as soon
// as the messages from creating, resizing or destroying a window are handled.
void pump() {
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
}

// Gives each test its own visible window of 300 by 200 at (100, 100), painted white before the
// test body starts. A failed assertion in SetUp keeps the body from running without a window.
class WindowDc : public ::testing::Test {
protected:
    HWND hwnd = nullptr;
    void SetUp() override {
        // SetUp runs for each test, but the class name can be registered only once, so the result
        // is kept in a static.
        static bool registered = [] {
            WNDCLASSA wc{};
            wc.lpfnWndProc = DefWindowProcA;
            wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
            wc.lpszClassName = "GdiTestWindow";
            return RegisterClassA(&wc) != 0;
        }();
        ASSERT_TRUE(registered);
        hwnd = CreateWindowExA(0, "GdiTestWindow", "gdi", WS_OVERLAPPEDWINDOW, 100, 100, 300, 200, nullptr, nullptr,
                               nullptr, nullptr);
        ASSERT_NE(hwnd, nullptr);
        ShowWindow(hwnd, SW_SHOW);
        // Has any pending paint done now, and pump() deals with the rest, so that no late erase
        // covers what a test draws.
        UpdateWindow(hwnd);
        pump();
    }
    void TearDown() override {
        // Some tests destroy the window themselves.
        if (IsWindow(hwnd)) DestroyWindow(hwnd);
        pump();
    }
    // GetClientRect reports left and top as 0, so right and bottom are the size.
    SIZE client() {
        RECT r{};
        GetClientRect(hwnd, &r);
        return SIZE{r.right, r.bottom};
    }
};

TEST_F(WindowDc, ClientAndWholeWindowOrigins) {
    struct Case {
        const char* name;
        std::function<HDC(HWND)> get;
        int ox, oy;
    };
    // Both functions take just the window, so they fit one table; the same drawing has to land at
    // (4, 23) through the first and at the outer corner through the second.
    const Case cases[] = {{"client", GetDC, fx, fy}, {"whole window", GetWindowDC, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HDC dc = c.get(hwnd);
        ASSERT_NE(dc, nullptr);
        EXPECT_EQ(GetObjectType(dc), DWORD(OBJ_DC));
        EXPECT_EQ(SetPixel(dc, 0, 0, RGB(255, 0, 0)), RGB(255, 0, 0));
        EXPECT_EQ(SetPixel(dc, 7, 5, RGB(0, 0, 255)), RGB(0, 0, 255));
        EXPECT_EQ(GetPixel(dc, 7, 5), RGB(0, 0, 255));
        auto img = window_snapshot(hwnd);
        ASSERT_EQ(img.width, 300);
        EXPECT_EQ(img.at(c.ox, c.oy), 0x00FF0000u);
        EXPECT_EQ(img.at(c.ox + 7, c.oy + 5), 0x000000FFu);
        ReleaseDC(hwnd, dc);
    }
}

TEST_F(WindowDc, ClientDrawingStaysInsideTheClientArea) {
    auto before = window_snapshot(hwnd);
    SIZE cs = client();
    ASSERT_GT(cs.cx, 0);
    HDC dc = GetDC(hwnd);
    // Client columns run from 0 to cx - 1, so cx is the first one outside.
    EXPECT_EQ(SetPixel(dc, cs.cx, 0, 0), CLR_INVALID);
    EXPECT_EQ(SetPixel(dc, -1, 0, 0), CLR_INVALID);
    EXPECT_EQ(GetPixel(dc, 0, cs.cy), CLR_INVALID);
    SelectObject(dc, GetStockObject(BLACK_BRUSH));
    // Starts before the origin and ends far past the edges: the fill must be clipped and still
    // succeed.
    EXPECT_TRUE(PatBlt(dc, -50, -50, 10000, 10000, PATCOPY));
    auto after = window_snapshot(hwnd);
    for (int y = 0; y < after.height; ++y)
        for (int x = 0; x < after.width; ++x) {
            bool in_client = x >= fx && x < fx + cs.cx && y >= fy && y < fy + cs.cy;
            // Black inside the client area, and outside it whatever was there before, so the frame
            // has to come through untouched.
            ASSERT_EQ(after.at(x, y), in_client ? 0u : before.at(x, y)) << x << "," << y;
        }
    ReleaseDC(hwnd, dc);
}

TEST_F(WindowDc, BlockTransfersBothWays) {
    // Filled with x * 7 + y * 131, so being off by one column changes a pixel by 7 and by one row
    // by 131. The literal 1920 in the index is the row length and has to match the width given
    // here.
    MemSurface big(1920, 1080);
    for (int y = 0; y < big.h; ++y)
        for (int x = 0; x < big.w; ++x)
            big.bits[std::size_t(y) * 1920 + std::size_t(x)] = std::uint32_t(x * 7 + y * 131) & 0xFFFFFF;
    HDC dc = GetDC(hwnd);
    SIZE cs = client();
    // Much larger than the client area; the surplus is dropped and the call still succeeds.
    ASSERT_TRUE(BitBlt(dc, 0, 0, 1920, 1080, big.dc, 0, 0, SRCCOPY));
    auto img = window_snapshot(hwnd);
    for (int y = 0; y < cs.cy; ++y)
        for (int x = 0; x < cs.cx; ++x) ASSERT_EQ(img.at(fx + x, fy + y), big.at(x, y)) << x << "," << y;
    // And back: the client area read into a memory bitmap.
    MemSurface back(400, 300, 0x00123456);
    // Too large for both sides: from (10, 10) it runs past the edge of the bitmap, and the source
    // ends at the client area. Bitmap pixels with no source pixel keep their fill.
    ASSERT_TRUE(BitBlt(back.dc, 10, 10, 400, 300, dc, 0, 0, SRCCOPY));
    EXPECT_EQ(back.at(9, 9), 0x00123456u);
    EXPECT_EQ(back.at(10, 10), big.at(0, 0));
    EXPECT_EQ(back.at(10 + cs.cx - 1, 10 + cs.cy - 1), big.at(cs.cx - 1, cs.cy - 1));
    EXPECT_EQ(back.at(10 + cs.cx, 10), 0x00123456u) << "nothing copied from outside the client area";
    // Within one window: overlapping move.
    ASSERT_TRUE(BitBlt(dc, 3, 2, 100, 50, dc, 0, 0, SRCCOPY));
    img = window_snapshot(hwnd);
    // The far corner shows whether the overlap was handled. Its source (99, 49) is also part of
    // the destination, so a copy running from the top left would already have overwritten it.
    EXPECT_EQ(img.at(fx + 3 + 99, fy + 2 + 49), big.at(99, 49));
    EXPECT_EQ(img.at(fx + 3, fy + 2), big.at(0, 0));
    ReleaseDC(hwnd, dc);
}

TEST_F(WindowDc, FollowsTheWindowWhenItResizes) {
    HDC dc = GetDC(hwnd);
    // The DC was taken at the old size and is not fetched again.
    SetWindowPos(hwnd, nullptr, 50, 60, 500, 400, SWP_NOZORDER);
    SIZE cs = client();
    // 500 less 4 pixels of frame on each side.
    ASSERT_EQ(cs.cx, 492);
    // The last pixel of the new client area, at x = 491, lies outside the window as it was when
    // the DC was taken.
    EXPECT_EQ(SetPixel(dc, cs.cx - 1, cs.cy - 1, RGB(0, 255, 0)), RGB(0, 255, 0));
    auto img = window_snapshot(hwnd);
    ASSERT_EQ(img.width, 500);
    EXPECT_EQ(img.at(fx + cs.cx - 1, fy + cs.cy - 1), 0x0000FF00u);
    ReleaseDC(hwnd, dc);
}

TEST_F(WindowDc, DestroyedWindowFailsWithoutHarm) {
    HDC dc = GetDC(hwnd);
    DestroyWindow(hwnd);
    EXPECT_EQ(SetPixel(dc, 1, 1, 0), CLR_INVALID);
    EXPECT_EQ(GetPixel(dc, 1, 1), CLR_INVALID);
    EXPECT_FALSE(PatBlt(dc, 0, 0, 5, 5, PATCOPY));
    MemSurface m(4, 4);
    // The destination is in order, so the failure must come from the source DC, whose window is
    // gone.
    EXPECT_FALSE(BitBlt(m.dc, 0, 0, 4, 4, dc, 0, 0, SRCCOPY));
    EXPECT_FALSE(TextOutA(dc, 0, 0, "a", 1));
    ReleaseDC(hwnd, dc);
}

// ReleaseDC releases a window DC of that window once; anything else is refused with 0.
TEST_F(WindowDc, ReleaseOnlyWhatWasTaken) {
    HWND other =
        CreateWindowExA(0, "GdiTestWindow", "other", WS_POPUP, 0, 0, 20, 20, nullptr, nullptr, nullptr, nullptr);
    HDC dc = GetDC(hwnd);
    HDC whole = GetWindowDC(hwnd);
    MemSurface mem(2, 2);
    // The order of the rows matters: the client DC is first refused under another window, which
    // must not use it up, then released with 1, then refused as already released.
    struct Case {
        const char* what;
        HWND hwnd;
        HDC dc;
        int result;
    } cases[] = {
        {"a null DC", hwnd, nullptr, 0}, {"a memory DC", hwnd, mem.dc, 0},   {"another window's", other, dc, 0},
        {"the client DC", hwnd, dc, 1},  {"the same DC again", hwnd, dc, 0}, {"the whole-window DC", hwnd, whole, 1},
    };
    for (const Case& c : cases) EXPECT_EQ(ReleaseDC(c.hwnd, c.dc), c.result) << c.what;
    EXPECT_EQ(GetPixel(mem.dc, 0, 0), RGB(255, 255, 255)) << "the memory DC still works";
    DestroyWindow(other);
}

TEST_F(WindowDc, TextAndShapesDrawInside) {
    HDC dc = GetDC(hwnd);
    // Taken while the window DC is held and compared after its release, so a window DC included in
    // the total would show up as a difference of one.
    auto counts = win32::testing::gdi_counts();
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(255, 0, 0));
    ASSERT_TRUE(TextOutA(dc, 10, 10, "\xD0\xE0\xEC\xEA\xE0", 5));
    SelectObject(dc, GetStockObject(BLACK_PEN));
    MoveToEx(dc, 0, 100, nullptr);
    // Ends far outside the window, so the line has to be cut at the last client column.
    LineTo(dc, 5000, 100);
    auto img = window_snapshot(hwnd);
    // Counts pixels with full red that are not white. Red text over white keeps red at FF even in
    // blended edge pixels, so those count too.
    int red = 0;
    for (int y = fy + 10; y < fy + 30; ++y)
        for (int x = fx + 10; x < fx + 60; ++x)
            red += (img.at(x, y) >> 16) == 0xFF && (img.at(x, y) & 0xFFFF) != 0xFFFF;
    EXPECT_GT(red, 5);
    EXPECT_EQ(img.at(fx, fy + 100), 0u);
    EXPECT_EQ(img.at(fx + client().cx - 1, fy + 100), 0u);
    EXPECT_NE(img.at(fx + client().cx, fy + 100), 0u) << "the line stops at the client edge";
    ReleaseDC(hwnd, dc);
    EXPECT_EQ(win32::testing::gdi_counts().total(), counts.total()) << "window DCs are not counted";
}

TEST_F(WindowDc, DrawingFromAnotherThreadWhileResizing) {
    HDC dc = GetDC(hwnd);
    std::atomic<bool> stop{false};
    std::atomic<int> rounds{0};
    std::thread painter([&] {
        SelectObject(dc, GetStockObject(GRAY_BRUSH));
        // Runs at least one round even if stop is set before the thread gets going, so the later
        // check on rounds cannot fail through bad timing.
        while (!stop || rounds == 0) {
            // Larger than any size the window takes on, so each fill is clipped to the client area
            // as it is at that moment.
            PatBlt(dc, 0, 0, 2000, 2000, PATCOPY);
            SetPixel(dc, 3, 3, RGB(1, 2, 3));
            ++rounds;
            std::this_thread::yield();
        }
    });
    // The window grows from 200 by 150 to 447 by 283 while the painter uses the same DC.
    for (int i = 0; i < 20; ++i) {
        SetWindowPos(hwnd, nullptr, 0, 0, 200 + i * 13, 150 + i * 7, SWP_NOZORDER | SWP_NOMOVE);
        pump();
    }
    stop = true;
    painter.join();
    EXPECT_GT(rounds.load(), 0);
    // The DC has to go on working on this thread after the other one has drawn through it and
    // ended.
    EXPECT_EQ(SetPixel(dc, 4, 4, RGB(1, 2, 3)), RGB(1, 2, 3));
    EXPECT_EQ(GetPixel(dc, 4, 4), RGB(1, 2, 3));
    ReleaseDC(hwnd, dc);
}

// A window's pixels are white until drawn, whether or not it was resized
// before anything was drawn; drawn pixels survive resizes.
TEST(WindowPixels, WhiteUntilDrawnAcrossResizes) {
    static bool registered = [] {
        WNDCLASSA wc{};
        wc.lpfnWndProc = DefWindowProcA;
        wc.hbrBackground = nullptr;  // no erase that could hide unmade pixels
        wc.lpszClassName = "GdiUnerasedWindow";
        return RegisterClassA(&wc) != 0;
    }();
    ASSERT_TRUE(registered);
    struct Case {
        const char* name;
        bool draw_first;
        // Applied one after another to a window of 40 by 30; an empty list leaves it at that size.
        std::vector<SIZE> sizes;
    };
    const Case cases[] = {
        {"untouched", false, {}},
        {"grown untouched", false, {{60, 50}}},
        {"shrunk then grown untouched", false, {{10, 5}, {70, 40}}},
        {"drawn then grown", true, {{60, 50}}},
        {"drawn then shrunk and grown", true, {{20, 20}, {80, 60}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HWND w =
            CreateWindowExA(0, "GdiUnerasedWindow", "", WS_POPUP, 0, 0, 40, 30, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(w, nullptr);
        HDC dc = GetWindowDC(w);
        // (3, 2) lies inside each size in the table, the smallest being 10 by 5, so no resize may
        // lose it.
        if (c.draw_first) { EXPECT_EQ(SetPixel(dc, 3, 2, RGB(1, 2, 3)), RGB(1, 2, 3)); }
        SIZE last{40, 30};
        for (SIZE sz : c.sizes) {
            SetWindowPos(w, nullptr, 0, 0, sz.cx, sz.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
            last = sz;
        }
        // The corners of the final size. After growing, the right and bottom ones lie in area that
        // was added, and for {10, 5} then {70, 40} also beyond the window's first size.
        for (POINT p : {POINT{0, 0}, POINT{last.cx - 1, 0}, POINT{0, last.cy - 1}, POINT{last.cx - 1, last.cy - 1}})
            EXPECT_EQ(GetPixel(dc, p.x, p.y), RGB(255, 255, 255)) << p.x << "," << p.y;
        EXPECT_EQ(GetPixel(dc, 3, 2), c.draw_first ? RGB(1, 2, 3) : RGB(255, 255, 255));
        ReleaseDC(w, dc);
        DestroyWindow(w);
        pump();
    }
}

}  // namespace
