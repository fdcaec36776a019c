// Windows shown at a whole-number factor: which factor a desktop's settings
// give, and a window on a screen enlarged 2 times, whose program still sees
// 96-dpi pixels, coordinates and screen size.
#include <windows.h>
#include <win32/testing.h>

#include "win32_test_util.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

namespace {

using namespace wtest;
namespace lt = win32::testing;

constexpr int kNativeW = 1600, kNativeH = 1200, kFactor = 2;

struct Choice {
    const char* name;
    const char* layer_scale;  // null: unset
    const char* gdk_scale;
    const char* resources;
    int factor;
};

const Choice kChoices[] = {
    {"nothing asked", nullptr, nullptr, "", 1},
    {"96 dpi", nullptr, nullptr, "Xft.dpi:\t96\n", 1},
    {"192 dpi", nullptr, nullptr, "Xft.dpi:\t192\n", 2},
    {"144 dpi rounds down", nullptr, nullptr, "Xft.dpi:\t144\n", 1},
    {"288 dpi", nullptr, nullptr, "Xft.dpi:\t288\n", 3},
    {"a fraction", nullptr, nullptr, "Xft.dpi: 191.9\n", 1},
    {"among other resources", nullptr, nullptr, "Xft.antialias:\t1\nXft.dpi:\t192\nXft.hinting:\t1\n", 2},
    {"the last setting counts", nullptr, nullptr, "Xft.dpi:\t96\nXft.dpi:\t192\n", 2},
    {"below 96 dpi", nullptr, nullptr, "Xft.dpi:\t72\n", 1},
    {"not a number", nullptr, nullptr, "Xft.dpi:\tlarge\n", 1},
    {"another resource's dpi", nullptr, nullptr, "XTerm*dpi:\t192\n", 1},
    {"without a line end", nullptr, nullptr, "Xft.dpi:\t192", 2},
    {"far too many dpi", nullptr, nullptr, "Xft.dpi:\t96000\n", 8},
    {"GDK_SCALE", nullptr, "2", "", 2},
    {"GDK_SCALE over Xft.dpi", nullptr, "1", "Xft.dpi:\t192\n", 1},
    {"GDK_SCALE not a number", nullptr, "2x", "Xft.dpi:\t288\n", 3},
    {"GDK_SCALE zero", nullptr, "0", "Xft.dpi:\t192\n", 2},
    {"LAYER_SCALE=1 turns it off", "1", "2", "Xft.dpi:\t192\n", 1},
    {"LAYER_SCALE=2 forces it", "2", nullptr, "", 2},
    {"LAYER_SCALE=3 over the desktop's 2", "3", "2", "Xft.dpi:\t192\n", 3},
    {"LAYER_SCALE empty", "", nullptr, "Xft.dpi:\t192\n", 2},
    {"LAYER_SCALE negative", "-2", nullptr, "", 1},
    {"LAYER_SCALE too large", "40", nullptr, "", 8},
};

TEST(ScaleChoice, FollowsTheSettingsInOrder) {
    for (const Choice& c : kChoices)
        EXPECT_EQ(lt::display_scale(c.layer_scale, c.gdk_scale, c.resources), c.factor) << c.name;
}

// A window of a recording class whose client area is a pattern with a
// different colour in every pixel of a 16 x 16 tile, so a block that is
// misplaced by one pixel shows.
LRESULT paint_pattern(HWND h, UINT m, WPARAM, LPARAM, bool& handled) {
    if (m != WM_PAINT) return 0;
    handled = true;
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(h, &ps);
    RECT r;
    GetClientRect(h, &r);
    for (int y = 0; y < r.bottom; ++y)
        for (int x = 0; x < r.right; ++x) SetPixel(dc, x, y, RGB((x % 16) * 16, (y % 16) * 16, (x + y) & 0xFF));
    EndPaint(h, &ps);
    return 0;
}

// Where the screen shows a pixel of the window outside its block (the last
// column and row of blocks reaching the native window's edges); empty when
// none does.
std::string misplaced(HWND h) {
    const lt::Image own = lt::window_snapshot(h);
    const lt::NativeState st = lt::native_state(h);
    const lt::Image screen = lt::screen_snapshot();
    const int nw = st.rect.right - st.rect.left, nh = st.rect.bottom - st.rect.top;
    if (own.width <= 0 || nw / kFactor != own.width || nh / kFactor != own.height) return "the sizes differ";
    long wrong = 0;
    std::string first;
    for (int y = 0; y < nh; ++y)
        for (int x = 0; x < nw; ++x) {
            const std::uint32_t want = own.at(std::min(x / kFactor, own.width - 1), std::min(y / kFactor, own.height - 1));
            if (screen.at(st.rect.left + x, st.rect.top + y) == want) continue;
            if (!wrong++) first = std::to_string(x) + ", " + std::to_string(y);
        }
    if (!wrong) return "";
    return std::to_string(wrong) + " pixels, the first at " + first + " of " + std::to_string(nw) + " x " +
        std::to_string(nh);
}

struct Shown {
    HWND h = nullptr;
    ~Shown() {
        if (h) DestroyWindow(h);
        pump();
    }
};

TEST(ScaledScreen, ProgramsSeeTheScreenInTheirUnits) {
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), kNativeW / kFactor);
    EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), kNativeH / kFactor);
}

TEST(ScaledScreen, EveryPixelIsABlockAndInputLandsWhereItWasGiven) {
    reply_hook() = paint_pattern;
    Shown w;
    w.h = CreateWindowExA(0, recording_class(), "Scaled", WS_OVERLAPPEDWINDOW, 30, 40, 160, 120, nullptr, nullptr,
                          nullptr, nullptr);
    ASSERT_NE(w.h, nullptr);
    ShowWindow(w.h, SW_SHOW);
    pump();
    reply_hook() = nullptr;

    const RECT r = window_rect(w.h);
    EXPECT_EQ(r.left, 30);
    EXPECT_EQ(r.top, 40);
    EXPECT_EQ(r.right - r.left, 160);
    const lt::NativeState st = lt::native_state(w.h);
    EXPECT_EQ(st.rect.left, 30 * kFactor);
    EXPECT_EQ(st.rect.top, 40 * kFactor);
    EXPECT_EQ(st.rect.right, (30 + 160) * kFactor);
    EXPECT_EQ(st.rect.bottom, (40 + 120) * kFactor);

    const lt::Image own = lt::window_snapshot(w.h);
    ASSERT_EQ(own.width, 160);
    ASSERT_EQ(own.height, 120);
    EXPECT_EQ(own.at(4 + 17, 23 + 3), std::uint32_t((1 * 16) << 16 | (3 * 16) << 8 | 20)) << "the program's pixels";
    EXPECT_EQ(misplaced(w.h), "");

    // A press on the screen's pixel (2x + 1, 2y + 1) is the program's (x, y).
    log().clear();
    const POINT client{57, 33};
    const int sx = (30 + 4 + client.x) * kFactor + 1, sy = (40 + 23 + client.y) * kFactor + 1;
    lt::inject_mouse_button(sx, sy, true);
    lt::inject_mouse_button(sx, sy, false);
    pump();
    bool pressed = false;
    for (const Logged& e : log().entries()) {
        if (e.hwnd != w.h || e.msg != WM_LBUTTONDOWN) continue;
        pressed = true;
        EXPECT_EQ(GET_X_LPARAM(e.lparam), client.x);
        EXPECT_EQ(GET_Y_LPARAM(e.lparam), client.y);
    }
    EXPECT_TRUE(pressed) << "the press did not reach the window";

    // A size from the desktop that is no whole number of blocks: the
    // program gets the whole blocks, and its last pixels reach the edges.
    reply_hook() = paint_pattern;
    lt::inject_desktop_resize(w.h, 2 * 200 + 1, 2 * 150 + 1);
    pump();
    reply_hook() = nullptr;
    const RECT sized = window_rect(w.h);
    EXPECT_EQ(sized.right - sized.left, 200);
    EXPECT_EQ(sized.bottom - sized.top, 150);
    EXPECT_EQ(misplaced(w.h), "");

    // The desktop moving the window is told in the program's units.
    lt::inject_desktop_move(w.h, 301, 201);
    pump();
    const RECT moved = window_rect(w.h);
    EXPECT_EQ(moved.left, 150);
    EXPECT_EQ(moved.top, 100);
}

}  // namespace

int main(int argc, char** argv) {
    if (!lt::install_backend(lt::make_scaled_backend(lt::make_headless_backend(kNativeW, kNativeH), kFactor)))
        return 1;
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
