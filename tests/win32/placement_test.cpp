// Where top-level windows go: a captioned window keeps its whole caption row
// on the screen, no native place wraps, and GetWindowRect says where the native
// window really is. Screen 1366 x 768 (main.cpp).
#include <windows.h>
#include <win32/testing.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <string>
#include <vector>

namespace {

LRESULT CALLBACK place_proc(HWND h, UINT m, WPARAM w, LPARAM l) { return DefWindowProcA(h, m, w, l); }

const char* place_class() {
    static const bool registered = [] {
        WNDCLASSA wc{};
        wc.lpfnWndProc = place_proc;
        wc.lpszClassName = "PlacementTest";
        return RegisterClassA(&wc) != 0;
    }();
    return registered ? "PlacementTest" : nullptr;
}

// The native window's outer rectangle.
RECT native_rect(HWND hwnd) {
    const win32::testing::NativeState st = win32::testing::native_state(hwnd);
    return st.exists ? st.rect : RECT{-1, -1, -1, -1};
}

std::string str(const RECT& r) {
    return "(" + std::to_string(r.left) + ", " + std::to_string(r.top) + ") " + std::to_string(r.right - r.left) +
        " x " + std::to_string(r.bottom - r.top);
}

struct PlaceCase {
    const char* what;
    DWORD style;
    int x, y, cx, cy;  // asked for
    int want_x, want_y;  // where it goes
    int want_cx = 0, want_cy = 0;  // the size it gets; 0: as asked
};

// The caption row of an overlapped window: inside the 4-pixel frame, 19
// high, its boxes at its right end. On a 1366 x 768 screen a captioned
// window is at most 1374 x 795, as large as a maximised one.
const PlaceCase kCases[] = {
    {"fits: stays exactly", WS_OVERLAPPEDWINDOW, 363, 144, 648, 507, 363, 144},
    {"caption above the screen", WS_OVERLAPPEDWINDOW, -340, -210, 1000, 600, -4, -4},
    {"close box left of the screen", WS_OVERLAPPEDWINDOW, -49040, 100, 1000, 600, -4, 100},
    {"far up and left (16-bit wrap before)", WS_OVERLAPPEDWINDOW, -49040, -49460, 1000, 600, -4, -4},
    {"close box right of the screen", WS_OVERLAPPEDWINDOW, 1300, 100, 400, 300, 970, 100},
    {"close box below the screen", WS_OVERLAPPEDWINDOW, 100, 760, 400, 300, 100, 745},
    {"far down and right", WS_OVERLAPPEDWINDOW, 100000, 100000, 400, 300, 970, 745},
    {"title start off, close box on", WS_OVERLAPPEDWINDOW, -300, 100, 400, 300, -4, 100},
    {"only the frame off at the left", WS_OVERLAPPEDWINDOW, -4, 100, 400, 300, -4, 100},
    {"caption row just on at the right edge", WS_OVERLAPPEDWINDOW, 970, 0, 400, 300, 970, 0},
    {"caption row two pixels over the right edge", WS_OVERLAPPEDWINDOW, 972, 0, 400, 300, 970, 0},
    {"caption row just on at the top edge", WS_OVERLAPPEDWINDOW, 500, -4, 400, 300, 500, -4},
    {"caption row just on at the bottom edge", WS_OVERLAPPEDWINDOW, 500, 745, 400, 300, 500, 745},
    // Centred for a picture larger than the screen, as a viewer places it.
    {"wider than the screen", WS_OVERLAPPEDWINDOW, -1317, 184, 4008, 428, -4, 184, 1374, 428},
    {"taller than the screen", WS_OVERLAPPEDWINDOW, 483, -216, 408, 1228, 483, -4, 408, 795},
    {"wider and taller than the screen", WS_OVERLAPPEDWINDOW, -617, -366, 2608, 1528, -4, -4, 1374, 795},
    {"screen-wide caption placed to the right", WS_OVERLAPPEDWINDOW, 500, 100, 1374, 300, -4, 100},
    {"popup without caption: only kept from wrapping", WS_POPUP, 100000, -100000, 50, 40, 32767 - 50, -32768},
    {"popup without caption elsewhere stays", WS_POPUP, -5000, 3000, 50, 40, -5000, 3000},
};

RECT wanted(const PlaceCase& c) {
    const int cx = c.want_cx ? c.want_cx : c.cx, cy = c.want_cy ? c.want_cy : c.cy;
    return RECT{c.want_x, c.want_y, c.want_x + cx, c.want_y + cy};
}

class Placement : public testing::TestWithParam<PlaceCase> {};

TEST_P(Placement, SetWindowPosGoesWhereTheUserCanReachIt) {
    const PlaceCase& c = GetParam();
    HWND h = CreateWindowExA(0, place_class(), "placed", c.style, 10, 10, 200, 150, nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(h);
    ASSERT_TRUE(SetWindowPos(h, nullptr, c.x, c.y, c.cx, c.cy, SWP_NOZORDER | SWP_NOACTIVATE | SWP_SHOWWINDOW));
    RECT r{};
    ASSERT_TRUE(GetWindowRect(h, &r));
    EXPECT_EQ(str(r), str(wanted(c)));
    EXPECT_EQ(str(native_rect(h)), str(r)) << "GetWindowRect is where the native window is";
    DestroyWindow(h);
}

TEST_P(Placement, CreateWindowGoesThereToo) {
    const PlaceCase& c = GetParam();
    HWND h =
        CreateWindowExA(0, place_class(), "placed", c.style, c.x, c.y, c.cx, c.cy, nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(h);
    RECT r{};
    ASSERT_TRUE(GetWindowRect(h, &r));
    EXPECT_EQ(str(r), str(wanted(c)));
    EXPECT_EQ(str(native_rect(h)), str(r));
    DestroyWindow(h);
}

INSTANTIATE_TEST_SUITE_P(Cases, Placement, testing::ValuesIn(kCases), [](const auto& info) {
    std::string name;
    for (const char* p = info.param.what; *p; ++p)
        if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
    return name;
});

TEST(PlacementSizes, NoNativeSizeBeyondWhatWindowSystemsTake) {
    // A popup is kept only within the layer's bound and the native limit.
    HWND h =
        CreateWindowExA(0, place_class(), "big", WS_POPUP, 0, 0, 100000, 100000, nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(h);
    RECT r{};
    ASSERT_TRUE(GetWindowRect(h, &r));
    EXPECT_LE(r.right - r.left, win32::kMaxNativeSize);
    EXPECT_LE(r.bottom - r.top, win32::kMaxNativeSize);
    EXPECT_LE(r.right, win32::kNativeCoordMax);
    EXPECT_EQ(str(native_rect(h)), str(r));
    DestroyWindow(h);
}

TEST(PlacementByTheUser, MovesMadeOnTheDesktopStandAsTheyAre) {
    // The user may drag a window's caption off the screen; the layer follows.
    HWND h = CreateWindowExA(0, place_class(), "dragged", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, 400, 300, nullptr,
                             nullptr, nullptr, nullptr);
    ASSERT_TRUE(h);
    win32::testing::inject_desktop_move(h, -390, -200);
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
    RECT r{};
    ASSERT_TRUE(GetWindowRect(h, &r));
    EXPECT_EQ(str(r), str(RECT{-390, -200, 10, 100}));
    DestroyWindow(h);
}

// A window whose DC got a large bitmap (a back buffer) grows into storage
// made ready for it: what was drawn stays where it was, everything the
// growth added is white, and nothing cut off by an earlier shrink comes
// back, whether the growth fits that storage or not.
struct GrowCase {
    const char* what;
    int bitmap_w, bitmap_h;  // made for the window's DC; 0: none
    bool client_dc;  // that DC is GetDC's, else GetWindowDC's
    std::vector<SIZE> sizes;  // outer sizes, in turn, from 300 x 200
    bool spare_given_back = false;  // before the first growth
};
// The screen is 1366 x 768, so no window grows beyond 1374 x 795.
const GrowCase kGrowCases[] = {
    {"screen-sized bitmap, growth within it", 1366, 768, true, {{1200, 700}}},
    {"bitmap for the whole window", 1366, 768, false, {{1300, 760}}},
    {"growth beyond the bitmap", 1300, 780, true, {{1374, 795}}},
    {"shrink first, then growth", 1366, 768, true, {{200, 150}, {1200, 700}}},
    {"growth within it, then beyond it", 1300, 780, true, {{1000, 600}, {1300, 790}, {1374, 795}}},
    {"no bitmap", 0, 0, true, {{1200, 700}}},
    // The storage made ready is given back when no growth claims it soon.
    {"growth long after the bitmap", 1366, 768, true, {{1200, 700}}, true},
};

LRESULT CALLBACK bare_proc(HWND h, UINT m, WPARAM w, LPARAM l) { return DefWindowProcA(h, m, w, l); }

// No background brush: nothing erases what a growth uncovers.
const char* bare_class() {
    static const bool registered = [] {
        WNDCLASSA wc{};
        wc.lpfnWndProc = bare_proc;
        wc.lpszClassName = "GrowthTest";
        return RegisterClassA(&wc) != 0;
    }();
    return registered ? "GrowthTest" : nullptr;
}

class Growth : public testing::TestWithParam<GrowCase> {};

TEST_P(Growth, KeepsWhatWasDrawnAndShowsNothingStale) {
    const GrowCase& c = GetParam();
    constexpr int frame = 4, caption = 23, white = 0xFFFFFF;
    HWND h = CreateWindowExA(0, bare_class(), "grows", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10, 300, 200, nullptr,
                             nullptr, nullptr, nullptr);
    ASSERT_TRUE(h);
    HDC dc = GetDC(h);
    HDC wdc = GetWindowDC(h);
    // Given back at once, instead of after the layer's own time.
    if (c.spare_given_back) win32::testing::set_spare_storage_kept(0);
    HBITMAP bitmap = c.bitmap_w ? CreateCompatibleBitmap(c.client_dc ? dc : wdc, c.bitmap_w, c.bitmap_h) : nullptr;
    if (c.spare_given_back) win32::testing::set_spare_storage_kept(-1);
    RECT client{0, 0, 300 - 2 * frame, 200 - caption - frame};
    HBRUSH brush = CreateSolidBrush(RGB(200, 30, 40));
    FillRect(dc, &client, brush);
    DeleteObject(brush);
    // Client coordinates, and the colours as the surface keeps them.
    struct Dot {
        int x, y;
        COLORREF color;
    };
    const Dot dots[] = {{0, 0, RGB(1, 2, 3)}, {100, 50, RGB(4, 5, 6)}, {291, 172, RGB(7, 8, 9)}};
    for (const Dot& d : dots) SetPixel(dc, d.x, d.y, d.color);

    if (c.spare_given_back) {
        ASSERT_TRUE(win32::testing::wait_for_spare_storage_given_back(h, 60000));
    }
    int prev_w = 300, prev_h = 200, min_w = 300, min_h = 200;
    for (const SIZE& size : c.sizes) {
        const int w = size.cx, hgt = size.cy;
        ASSERT_TRUE(SetWindowPos(h, nullptr, 0, 0, w, hgt, SWP_NOZORDER | SWP_NOACTIVATE));
        min_w = std::min(min_w, w);
        min_h = std::min(min_h, hgt);
        const win32::testing::Image snap = win32::testing::window_snapshot(h);
        ASSERT_EQ(snap.width, w);
        ASSERT_EQ(snap.height, hgt);
        // Every step kept these (they lay inside every client area so far).
        for (const Dot& d : dots) {
            const int x = frame + d.x, y = caption + d.y;
            if (x < min_w - frame && y < min_h - frame) {
                EXPECT_EQ(snap.at(x, y), (GetRValue(d.color) << 16) | (GetGValue(d.color) << 8) | GetBValue(d.color))
                    << "dot at " << d.x << "," << d.y << " after growing to " << w << " x " << hgt;
            }
        }
        if (frame + 150 < min_w - frame && caption + 100 < min_h - frame) {
            EXPECT_EQ(snap.at(frame + 150, caption + 100), (200u << 16) | (30u << 8) | 40u);
        }
        // What this step added, inside the client area: white throughout.
        int stale = 0;
        std::string first;
        for (int y = caption; y < hgt - frame; ++y)
            for (int x = frame; x < w - frame; ++x) {
                if (x < prev_w && y < prev_h) continue;
                if (snap.at(x, y) != std::uint32_t(white) && stale++ == 0)
                    first = std::to_string(x) + "," + std::to_string(y) + " is " + std::to_string(snap.at(x, y));
            }
        EXPECT_EQ(stale, 0) << "pixels not white after growing to " << w << " x " << hgt << ", first " << first;
        prev_w = w;
        prev_h = hgt;
    }
    if (bitmap) DeleteObject(bitmap);
    ReleaseDC(h, wdc);
    ReleaseDC(h, dc);
    DestroyWindow(h);
}

INSTANTIATE_TEST_SUITE_P(Cases, Growth, testing::ValuesIn(kGrowCases), [](const auto& info) {
    std::string name;
    for (const char* p = info.param.what; *p; ++p)
        if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
    return name;
});

}  // namespace
