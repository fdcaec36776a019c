// Double clicks of the three buttons on windows of classes with and without
// CS_DBLCLKS, by the double-click time and rectangle; the middle button;
// GetCursorPos. The clock is held, so presses are apart by exactly the time
// each case says.
#include <windows.h>
#include <win32/testing.h>

#include "win32_test_util.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace wtest;

class DoubleClicks : public ::testing::Test {
protected:
    void SetUp() override {
        // From here time moves only by advance_clock, so two clicks with no advance between them
        // are 0 ms apart.
        win32::testing::hold_clock(500000);
        pump();
    }
    void TearDown() override {
        // Zero brings back the default of 500 ms, so a time set by one test does not reach the
        // next, even when an assertion ended that test early.
        SetDoubleClickTime(0);
        win32::testing::release_clock();
    }
};

HWND shown_window(UINT class_style, int x = 100, int y = 100) {
    HWND h = CreateWindowExA(0, recording_class(class_style), "Clicks", WS_OVERLAPPEDWINDOW, x, y, 200, 150, nullptr,
                             nullptr, nullptr, nullptr);
    ShowWindow(h, SW_SHOW);
    pump();
    // Drops what creating and showing the window logged. The log is shared, so making a second
    // window also drops what the first had logged.
    log().clear();
    return h;
}

// Clicks are injected at screen coordinates, while the messages checked carry client coordinates.
POINT on_screen(HWND h, int x, int y) {
    POINT p{x, y};
    ClientToScreen(h, &p);
    return p;
}

// The buttons are numbered 1 left, 2 middle and 3 right. Nothing is pumped here, so both clicks of
// a pair can be waiting before the window sees either.
void click(POINT p, int button) {
    win32::testing::inject_mouse_button(p.x, p.y, true, button);
    win32::testing::inject_mouse_button(p.x, p.y, false, button);
}

// Holds all three buttons, so a message of the wrong button shows up in the comparison instead of
// being filtered out.
const std::vector<UINT> mouse_messages = {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK,
                                          WM_RBUTTONDOWN, WM_RBUTTONUP, WM_RBUTTONDBLCLK,
                                          WM_MBUTTONDOWN, WM_MBUTTONUP, WM_MBUTTONDBLCLK};

TEST_F(DoubleClicks, SecondPressWithinTimeAndRectangleOfTheFirst) {
    // The cases below rest on these three values: 500 ms, and a rectangle 4 wide and 4 high, which
    // reaches 2 to each side of the first press.
    EXPECT_EQ(GetDoubleClickTime(), 500u);
    EXPECT_EQ(GetSystemMetrics(SM_CXDOUBLECLK), 4);
    EXPECT_EQ(GetSystemMetrics(SM_CYDOUBLECLK), 4);
    struct Button {
        int button;
        UINT down, up, dbl;
    };
    const Button buttons[] = {{1, WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK},
                              {3, WM_RBUTTONDOWN, WM_RBUTTONUP, WM_RBUTTONDBLCLK},
                              {2, WM_MBUTTONDOWN, WM_MBUTTONUP, WM_MBUTTONDBLCLK}};
    struct Case {
        UINT class_style;
        DWORD gap;  // ms between the presses
        int dx, dy;  // where the second press is, from the first
        bool twice;  // a double click
    };
    // Each limit is tried on both sides. A gap of 500 still counts and 501 does not; an offset of
    // 2, -2 counts, while 3 across or -3 down alone is enough to fail. Without CS_DBLCLKS even a
    // gap of 0 at the same point gives two plain presses.
    const Case cases[] = {
        {CS_DBLCLKS, 0, 0, 0, true},    {CS_DBLCLKS, 500, 0, 0, true},
        {CS_DBLCLKS, 501, 0, 0, false}, {CS_DBLCLKS, 100, 2, -2, true},
        {CS_DBLCLKS, 100, 3, 0, false}, {CS_DBLCLKS, 100, 0, -3, false},
        {CS_DBLCLKS, 100, -2, 2, true}, {0, 0, 0, 0, false},
        {0, 100, 1, 1, false},
    };
    for (const Case& c : cases) {
        WindowGuard w(shown_window(c.class_style));
        for (const Button& b : buttons) {
            const std::string what = "class " + std::to_string(c.class_style) + " button " + std::to_string(b.button) +
                " gap " + std::to_string(c.gap) + " at " + std::to_string(c.dx) + "," + std::to_string(c.dy);
            // Far from the last case's presses in time.
            win32::testing::advance_clock(10000);
            log().clear();
            click(on_screen(w, 50, 50), b.button);
            win32::testing::advance_clock(c.gap);
            click(on_screen(w, 50 + c.dx, 50 + c.dy), b.button);
            pump();
            // The double-click message takes the place of the second press and is not added to it,
            // so there are four messages either way.
            std::vector<UINT> want{b.down, b.up, c.twice ? b.dbl : b.down, b.up};
            EXPECT_EQ(log().messages(mouse_messages, w), want) << what;
            // A double click's message carries the point as a press's does.
            for (const Logged& e : log().entries())
                if (e.msg == b.dbl) {
                    // In client coordinates: the case with 2, -2 expects 52, 48, the point of the
                    // second press and not of the first.
                    EXPECT_EQ(GET_X_LPARAM(e.lparam), 50 + c.dx) << what;
                    EXPECT_EQ(GET_Y_LPARAM(e.lparam), 50 + c.dy) << what;
                }
        }
    }
}

TEST_F(DoubleClicks, ThirdPressBeginsAgainAndOtherWindowsOrButtonsBreakTheRun) {
    WindowGuard a(shown_window(CS_DBLCLKS, 100, 100));
    WindowGuard b(shown_window(CS_DBLCLKS, 400, 100));
    const POINT pa = on_screen(a, 30, 30);
    // The clock stands still, so all four clicks are 0 ms apart at one point. The second makes a
    // double click and uses up the first, so the third counts as a first press and the fourth
    // pairs with the third.
    click(pa, 1);
    click(pa, 1);
    click(pa, 1);
    click(pa, 1);
    pump();
    EXPECT_EQ(log().messages({WM_LBUTTONDOWN, WM_LBUTTONDBLCLK}, a),
              (std::vector<UINT>{WM_LBUTTONDOWN, WM_LBUTTONDBLCLK, WM_LBUTTONDOWN, WM_LBUTTONDBLCLK}));
    win32::testing::advance_clock(10000);
    log().clear();
    // Left, then right at the same place: two first presses.
    click(pa, 1);
    click(pa, 3);
    // Then a press on another window.
    click(pa, 1);
    click(on_screen(b, 30, 30), 1);
    pump();
    // The last left press is at the same time and place as the first one, yet stays a plain press
    // because the right press came between them.
    EXPECT_EQ(log().messages({WM_LBUTTONDOWN, WM_LBUTTONDBLCLK, WM_RBUTTONDOWN, WM_RBUTTONDBLCLK}, a),
              (std::vector<UINT>{WM_LBUTTONDOWN, WM_RBUTTONDOWN, WM_LBUTTONDOWN}));
    EXPECT_EQ(log().messages({WM_LBUTTONDOWN, WM_LBUTTONDBLCLK}, b), (std::vector<UINT>{WM_LBUTTONDOWN}));
}

TEST_F(DoubleClicks, TheTimeCanBeSet) {
    WindowGuard w(shown_window(CS_DBLCLKS));
    const POINT p = on_screen(w, 20, 20);
    struct Case {
        UINT set;
        UINT reads;
        DWORD gap;
        UINT second;
    };
    // With 200 set, a gap of 200 is a double click and 201 is not. Setting 0 reads back as 500, so
    // 450 is within it; with 900, a gap of 850 counts although it is past the default.
    const Case cases[] = {{200, 200, 200, WM_LBUTTONDBLCLK},
                          {200, 200, 201, WM_LBUTTONDOWN},
                          {0, 500, 450, WM_LBUTTONDBLCLK},
                          {900, 900, 850, WM_LBUTTONDBLCLK}};
    for (const Case& c : cases) {
        EXPECT_TRUE(SetDoubleClickTime(c.set));
        EXPECT_EQ(GetDoubleClickTime(), c.reads);
        win32::testing::advance_clock(10000);
        log().clear();
        click(p, 1);
        win32::testing::advance_clock(c.gap);
        click(p, 1);
        pump();
        EXPECT_EQ(log().messages({WM_LBUTTONDOWN, WM_LBUTTONDBLCLK}, w), (std::vector<UINT>{WM_LBUTTONDOWN, c.second}))
            << c.set << " " << c.gap;
    }
}

TEST_F(DoubleClicks, MiddleButtonIsHeldInKeyStateAndMouseKeys) {
    WindowGuard w(shown_window(0));
    const POINT p = on_screen(w, 40, 30);
    win32::testing::inject_mouse_button(p.x, p.y, true, 2);
    // GetKeyState follows the messages the thread has retrieved, so the press must be pumped
    // before the state is read. The 0x8000 bit is the one that says the key is down.
    pump();
    EXPECT_TRUE(GetKeyState(VK_MBUTTON) & 0x8000);
    win32::testing::inject_mouse_move(p.x + 5, p.y);
    win32::testing::inject_mouse_button(p.x + 5, p.y, false, 2);
    pump();
    EXPECT_FALSE(GetKeyState(VK_MBUTTON) & 0x8000);
    std::vector<WPARAM> keys;
    for (const Logged& e : log().entries())
        if (e.msg == WM_MBUTTONDOWN || e.msg == WM_MOUSEMOVE || e.msg == WM_MBUTTONUP) keys.push_back(e.wparam);
    // One press, one move and one release, in that order; the checks by index below depend on it.
    ASSERT_EQ(keys.size(), 3u);
    EXPECT_EQ(keys[0] & MK_MBUTTON, WPARAM(MK_MBUTTON));
    EXPECT_EQ(keys[1] & MK_MBUTTON, WPARAM(MK_MBUTTON));
    // The flags of a release give the state after it, so the button let go is no longer among
    // them.
    EXPECT_EQ(keys[2] & MK_MBUTTON, 0u);
}

TEST(CursorPos, WhereThePointerWasLastSeen) {
    // A program's window on the screen, as where pointers are followed.
    WindowGuard w(shown_window(0));
    // All of these lie outside the window, which covers 100 to 300 across and 100 to 250 down, so
    // the position has to be followed beyond it.
    const POINT points[] = {{10, 20}, {600, 400}, {0, 0}, {1365, 767}};
    for (POINT p : points) {
        win32::testing::inject_mouse_move(p.x, p.y);
        pump();
        // Starts at a point that is not in the list, so a call that wrote nothing cannot pass, not
        // even for 0, 0.
        POINT got{-1, -1};
        ASSERT_TRUE(GetCursorPos(&got));
        EXPECT_EQ(got.x, p.x);
        EXPECT_EQ(got.y, p.y);
    }
    // Cleared so that the error read below can only come from the failing call.
    SetLastError(0);
    EXPECT_FALSE(GetCursorPos(nullptr));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
}

}  // namespace
