// Where top-level windows go: a captioned window keeps its close box on the
// screen, no native place wraps, and GetWindowRect says where the native
// window really is. Screen 1366 x 768 (main.cpp).
#include <windows.h>
#include <win32/testing.h>

#include <gtest/gtest.h>

#include <cctype>
#include <string>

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
    int want_x, want_y;  // where it goes (the size as asked)
};

// Close box of an overlapped window: 16 x 14, its top-right corner 6 pixels
// in from the window's top-right corner.
const PlaceCase kCases[] = {
    {"fits: stays exactly", WS_OVERLAPPEDWINDOW, 363, 144, 648, 507, 363, 144},
    {"caption above the screen", WS_OVERLAPPEDWINDOW, -340, -210, 1000, 600, -340, -6},
    {"close box left of the screen", WS_OVERLAPPEDWINDOW, -49040, 100, 1000, 600, -978, 100},
    {"far up and left (16-bit wrap before)", WS_OVERLAPPEDWINDOW, -49040, -49460, 1000, 600, -978, -6},
    {"close box right of the screen", WS_OVERLAPPEDWINDOW, 1300, 100, 400, 300, 972, 100},
    {"close box below the screen", WS_OVERLAPPEDWINDOW, 100, 760, 400, 300, 100, 748},
    {"far down and right", WS_OVERLAPPEDWINDOW, 100000, 100000, 400, 300, 972, 748},
    {"part of the caption off, close box on", WS_OVERLAPPEDWINDOW, -300, 100, 400, 300, -300, 100},
    {"close box just on at the right edge", WS_OVERLAPPEDWINDOW, 972, 0, 400, 300, 972, 0},
    {"close box just on at the top edge", WS_OVERLAPPEDWINDOW, 500, -6, 400, 300, 500, -6},
    {"popup without caption: only kept from wrapping", WS_POPUP, 100000, -100000, 50, 40, 32767 - 50, -32768},
    {"popup without caption elsewhere stays", WS_POPUP, -5000, 3000, 50, 40, -5000, 3000},
};

class Placement : public testing::TestWithParam<PlaceCase> {};

TEST_P(Placement, SetWindowPosGoesWhereTheUserCanReachIt) {
    const PlaceCase& c = GetParam();
    HWND h = CreateWindowExA(0, place_class(), "placed", c.style, 10, 10, 200, 150, nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(h);
    ASSERT_TRUE(SetWindowPos(h, nullptr, c.x, c.y, c.cx, c.cy, SWP_NOZORDER | SWP_NOACTIVATE | SWP_SHOWWINDOW));
    RECT r{};
    ASSERT_TRUE(GetWindowRect(h, &r));
    const RECT want{c.want_x, c.want_y, c.want_x + c.cx, c.want_y + c.cy};
    EXPECT_EQ(str(r), str(want));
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
    EXPECT_EQ(str(r), str(RECT{c.want_x, c.want_y, c.want_x + c.cx, c.want_y + c.cy}));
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

}  // namespace
