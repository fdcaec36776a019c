// Window classes, creation, the window model, size clamping and the
// messages of placement and destruction.
#include <windows.h>
#include <win32/testing.h>

#include "win32_test_util.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

namespace {

using namespace wtest;

// Checks window classes, creation, geometry, system colours, stacking, message order and window
// text against fixed values for a 1366 x 768 screen. Many tests are tables of cases run in a loop,
// with a trace naming the case that failed. Their windows mostly use the recording class, whose
// procedure writes each message to the shared log() and then offers it to reply_hook(), so a test
// clears the log just before the action it measures. WindowGuard destroys the window, pumps and
// resets the hook when its scope ends. Snapshots from win32/testing.h supply the pixels;
// plain_proc serves classes that need no log.
LRESULT CALLBACK plain_proc(HWND h, UINT m, WPARAM w, LPARAM l) { return DefWindowProcA(h, m, w, l); }

TEST(WindowClasses, RegistrationRules) {
    WNDCLASSA good{};
    good.lpfnWndProc = plain_proc;
    good.lpszClassName = "ClassRulesA";
    // The variants are copies of good with one field changed, so a refusal can be put down to that
    // field.
    WNDCLASSA no_name = good;
    no_name.lpszClassName = nullptr;
    WNDCLASSA empty_name = good;
    empty_name.lpszClassName = "";
    WNDCLASSA no_proc = good;
    no_proc.lpfnWndProc = nullptr;
    WNDCLASSA same_other_case = good;
    same_other_case.lpszClassName = "CLASSRULESa";
    WNDCLASSA second = good;
    second.lpszClassName = "ClassRulesB";
    struct Case {
        const char* what;
        const WNDCLASSA* wc;
        bool ok;
    } cases[] = {
        {"null class", nullptr, false},
        {"null name", &no_name, false},
        {"empty name", &empty_name, false},
        {"null procedure", &no_proc, false},
        {"first", &good, true},
        {"same name again", &good, false},
        {"same name in other case", &same_other_case, false},
        {"another name", &second, true},
    };
    // The order of the table counts: "first" has to register before the two entries that repeat
    // its name can be refused as duplicates. The null entry passes no class structure at all.
    for (const Case& c : cases) EXPECT_EQ(RegisterClassA(c.wc) != 0, c.ok) << c.what;
    // The lookup ignores case as registration does: "classrulesb" finds ClassRulesB.
    EXPECT_NE(CreateWindowExA(0, "classrulesb", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr),
              nullptr);
    EXPECT_EQ(CreateWindowExA(0, "NoSuchClass", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr),
              nullptr);
    // Read straight after the failed creation, before another call can change the thread's last
    // error.
    EXPECT_EQ(GetLastError(), 1407u);
}

TEST(WindowCreation, DefaultPlacementIsHiddenAndOnScreen) {
    // Creation sends its messages from within CreateWindowExA, so the log has to be empty before
    // the call, not after it.
    log().clear();
    WindowGuard w(CreateWindowExA(0, recording_class(), "Default", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT,
                                  CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, nullptr, nullptr));
    ASSERT_NE(w.hwnd, nullptr);
    EXPECT_FALSE(IsWindowVisible(w));
    RECT r = window_rect(w);
    EXPECT_GE(r.left, 0);
    EXPECT_GE(r.top, 0);
    EXPECT_GT(r.right - r.left, 100);
    EXPECT_GT(r.bottom - r.top, 100);
    EXPECT_LE(r.right, GetSystemMetrics(SM_CXSCREEN));
    EXPECT_LE(r.bottom, GetSystemMetrics(SM_CYSCREEN));
    // The exact list in order. The window is created hidden, so no message about showing,
    // activation or focus belongs in it.
    EXPECT_EQ(log().messages({}, w), (std::vector<UINT>{WM_GETMINMAXINFO, WM_NCCREATE, WM_CREATE, WM_SIZE, WM_MOVE}));
    // Nothing of a hidden window reaches the screen.
    pump();
    auto shot = win32::testing::screen_snapshot();
    // The point lies in the client area, past the 4 pixel frame and the 23 pixels above it. Had
    // the window been painted there, the class's white brush would show instead of 0.
    EXPECT_EQ(shot.at(r.left + 10, r.top + 40), 0u);
}

// Answers WM_CREATE alone. For other messages handled stays false, so recording_proc ignores the 0
// and goes on to DefWindowProcA.
LRESULT refuse_create(HWND, UINT m, WPARAM, LPARAM, bool& handled) {
    if (m == WM_CREATE) {
        handled = true;
        return -1;
    }
    return 0;
}
// The same for the earlier WM_NCCREATE, where FALSE is the refusal.
LRESULT refuse_nccreate(HWND, UINT m, WPARAM, LPARAM, bool& handled) {
    if (m == WM_NCCREATE) {
        handled = true;
        return FALSE;
    }
    return 0;
}

TEST(WindowCreation, RefusedCreation) {
    // A window that refuses WM_CREATE has already accepted WM_NCCREATE, so it is taken down with
    // WM_DESTROY and WM_NCDESTROY. One that refuses WM_NCCREATE gets nothing more.
    struct Case {
        const char* what;
        LRESULT (*hook)(HWND, UINT, WPARAM, LPARAM, bool&);
        std::vector<UINT> messages;
    } cases[] = {
        {"WM_CREATE returns -1", refuse_create, {WM_GETMINMAXINFO, WM_NCCREATE, WM_CREATE, WM_DESTROY, WM_NCDESTROY}},
        {"WM_NCCREATE returns FALSE", refuse_nccreate, {WM_GETMINMAXINFO, WM_NCCREATE}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        log().clear();
        // Set before the creation, since the messages to be refused arrive during the call.
        reply_hook() = c.hook;
        HWND h = CreateWindowExA(0, recording_class(), "", WS_OVERLAPPEDWINDOW, 10, 10, 200, 100, nullptr, nullptr,
                                 nullptr, nullptr);
        // Cleared by hand: a refused creation leaves no window for a WindowGuard, which would
        // otherwise reset the hook.
        reply_hook() = nullptr;
        EXPECT_EQ(h, nullptr);
        ASSERT_FALSE(log().entries().empty());
        // CreateWindowExA returned null, so the handle the window had for a while can be learned
        // only from the log. The assertion above keeps front() from being called on an empty list.
        HWND made = log().entries().front().hwnd;
        EXPECT_FALSE(IsWindow(made));
        EXPECT_EQ(log().messages(), c.messages);
    }
}

// CW_USEDEFAULT chooses a place and size for overlapped windows only.
TEST(WindowCreation, DefaultValuesOnAPopupAreZeros) {
    // A default x makes y count for nothing, and a default width does the same to the height: {5,
    // 6, default, 99} ends as the empty rectangle (5, 6)-(5, 6), with the 99 ignored.
    struct Case {
        const char* what;
        int x, y, w, h;
        RECT expect;
    } cases[] = {
        {"all default", CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, {0, 0, 0, 0}},
        {"default place, y ignored", CW_USEDEFAULT, 77, 30, 20, {0, 0, 30, 20}},
        {"default size, height ignored", 5, 6, CW_USEDEFAULT, 99, {5, 6, 5, 6}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WindowGuard w(CreateWindowExA(0, recording_class(), "", WS_POPUP, c.x, c.y, c.w, c.h, nullptr, nullptr, nullptr,
                                      nullptr));
        ASSERT_NE(w.hwnd, nullptr);
        RECT r = window_rect(w);
        EXPECT_EQ(r.left, c.expect.left);
        EXPECT_EQ(r.top, c.expect.top);
        EXPECT_EQ(r.right, c.expect.right);
        EXPECT_EQ(r.bottom, c.expect.bottom);
    }
}

// "BUTTON" is there without anyone registering it (each test runs in a
// process of its own, so nothing else has made a message box or a form).
TEST(WindowCreation, TheButtonClassIsAlwaysThere) {
    WindowGuard parent(CreateWindowExA(0, recording_class(), "", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 300, 200,
                                       nullptr, nullptr, nullptr, nullptr));
    // Two spellings, since class names are matched without regard to case.
    for (const char* name : {"BUTTON", "Button"}) {
        SCOPED_TRACE(name);
        // For a child window the menu argument carries its identifier, here 1.
        HWND b = CreateWindowExA(0, name, "OK", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 10, 10, 75, 23, parent,
                                 reinterpret_cast<HMENU>(1), nullptr, nullptr);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(SendMessageA(b, BM_GETSTATE, 0, 0), 0);
        SetFocus(b);
        // The state was 0 before SetFocus, so the focus bit must come from that call and be the
        // only one set.
        EXPECT_EQ(SendMessageA(b, BM_GETSTATE, 0, 0), BST_FOCUS);
        log().clear();
        // BM_CLICK acts as a press and a release, which must reach the parent as exactly one
        // WM_COMMAND. The log is cleared first so that nothing from creation or focus is counted.
        SendMessageA(b, BM_CLICK, 0, 0);
        EXPECT_EQ(log().count(WM_COMMAND, parent), 1);
        DestroyWindow(b);
    }
}

TEST(WindowCreation, ChildNeedsParentAndKeepsItsId) {
    // WS_CHILD with a null parent is refused outright, not turned into a top-level window.
    EXPECT_EQ(CreateWindowExA(0, recording_class(), "", WS_CHILD, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr),
              nullptr);
    WindowGuard parent(CreateWindowExA(0, recording_class(), "P", WS_OVERLAPPEDWINDOW, 0, 0, 300, 200, nullptr, nullptr,
                                       nullptr, nullptr));
    HWND child = CreateWindowExA(0, recording_class(), "C", WS_CHILD | WS_VISIBLE, 5, 6, 50, 20, parent,
                                 reinterpret_cast<HMENU>(77), nullptr, nullptr);
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(GetParent(child), parent.hwnd);
    EXPECT_EQ(GetParent(parent), nullptr);
    // The 77 given as the menu argument comes back as the child's identifier.
    EXPECT_EQ(GetWindowLongPtrA(child, GWLP_ID), 77);
    EXPECT_FALSE(IsWindowVisible(child)) << "visible only when its parent is";
    // The child already has WS_VISIBLE; showing the parent is enough to make it count as visible,
    // with no call on the child itself.
    ShowWindow(parent, SW_SHOW);
    EXPECT_TRUE(IsWindowVisible(child));
}

// ------------------------------------------------------------------ window model

TEST(WindowModel, OuterSizeClientAreaAndOrigins) {
    // The client area is the outer size less the frame. For the overlapped window 648 - 4 - 4 =
    // 640 and 507 - 4 - 19 - 4 = 480, with its origin at (363 + 4, 144 + 23) = (367, 167). A plain
    // border takes one pixel a side, so 100 x 50 leaves 98 x 48.
    struct Case {
        const char* what;
        DWORD style;
        int x, y, w, h;  // outer
        RECT client;
        POINT client_origin;  // screen
    } cases[] = {
        {"overlapped window", WS_OVERLAPPEDWINDOW, 363, 144, 648, 507, {0, 0, 640, 480}, {367, 167}},
        {"caption only", WS_CAPTION | WS_SYSMENU, 10, 20, 308, 227, {0, 0, 300, 200}, {14, 43}},
        {"plain popup", WS_POPUP, 5, 7, 100, 50, {0, 0, 100, 50}, {5, 7}},
        {"bordered popup", WS_POPUP | WS_BORDER, 5, 7, 100, 50, {0, 0, 98, 48}, {6, 8}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WindowGuard w(
            CreateWindowExA(0, recording_class(), "", c.style, c.x, c.y, c.w, c.h, nullptr, nullptr, nullptr, nullptr));
        RECT r = window_rect(w);
        EXPECT_EQ(r.left, c.x);
        EXPECT_EQ(r.top, c.y);
        EXPECT_EQ(r.right - r.left, c.w);
        EXPECT_EQ(r.bottom - r.top, c.h);
        RECT cr = client_rect(w);
        EXPECT_EQ(cr.right, c.client.right);
        EXPECT_EQ(cr.bottom, c.client.bottom);
        POINT p{0, 0};
        ClientToScreen(w, &p);
        EXPECT_EQ(p.x, c.client_origin.x);
        EXPECT_EQ(p.y, c.client_origin.y);
        // Converts the same point back, so the two conversions must undo each other for every
        // frame in the table.
        ScreenToClient(w, &p);
        EXPECT_EQ(p.x, 0);
        EXPECT_EQ(p.y, 0);
        // The snapshot covers the outer window, frame included, not just its client area.
        auto snap = win32::testing::window_snapshot(w);
        EXPECT_EQ(snap.width, c.w);
        EXPECT_EQ(snap.height, c.h);
    }
}

TEST(WindowModel, ChildWindowsInClientCoordinates) {
    WindowGuard parent(CreateWindowExA(0, recording_class(), "", WS_OVERLAPPEDWINDOW, 100, 50, 408, 327, nullptr,
                                       nullptr, nullptr, nullptr));
    HWND plain = CreateWindowExA(0, recording_class(), "", WS_CHILD, 10, 20, 80, 30, parent, nullptr, nullptr, nullptr);
    HWND bordered = CreateWindowExA(0, recording_class(), "", WS_CHILD | WS_BORDER, 10, 20, 80, 30, parent, nullptr,
                                    nullptr, nullptr);
    // The parent's client area starts at (100 + 4, 50 + 23) = (104, 73), so a child placed at (10,
    // 20) is at (114, 93) on the screen. A border lies inside the child's rectangle: the outer
    // size stays 80 x 30, the client area shrinks to 78 x 28 and starts one pixel further in.
    struct Case {
        HWND hwnd;
        RECT screen;
        RECT client;
        POINT origin;
    } cases[] = {
        {plain, {114, 93, 194, 123}, {0, 0, 80, 30}, {114, 93}},
        {bordered, {114, 93, 194, 123}, {0, 0, 78, 28}, {115, 94}},
    };
    for (const Case& c : cases) {
        RECT r = window_rect(c.hwnd);
        EXPECT_EQ(r.left, c.screen.left);
        EXPECT_EQ(r.top, c.screen.top);
        EXPECT_EQ(r.right, c.screen.right);
        EXPECT_EQ(r.bottom, c.screen.bottom);
        RECT cr = client_rect(c.hwnd);
        EXPECT_EQ(cr.right, c.client.right);
        EXPECT_EQ(cr.bottom, c.client.bottom);
        POINT p{0, 0};
        ClientToScreen(c.hwnd, &p);
        EXPECT_EQ(p.x, c.origin.x);
        EXPECT_EQ(p.y, c.origin.y);
    }
}

TEST(WindowModel, SizesAreClampedAsWin32Does) {
    // Screen 1366 x 768: track sizes 100 x 27 up to 1374 x 795 for framed
    // windows; any top-level window at most four screens with their frames,
    // 4 x 1374 by 4 x 795.
    struct Case {
        // Width and height are limited separately: -2000000000 x 100 becomes 100 x 100. 1374 x 795
        // and 1375 x 796 lie on either side of the upper limit. A popup has no minimum, so a width
        // of -5 becomes 0. WS_BORDER alone does not bring in the track limits, while WS_THICKFRAME
        // does: 2000 x 1 becomes 1374 x 27.
        DWORD style;
        int w, h;
        int ew, eh;
    } cases[] = {
        {WS_OVERLAPPEDWINDOW, 3000008, 2000028, 1374, 795},
        {WS_OVERLAPPEDWINDOW, 648, 507, 648, 507},
        {WS_OVERLAPPEDWINDOW, 1374, 795, 1374, 795},
        {WS_OVERLAPPEDWINDOW, 1375, 796, 1374, 795},
        {WS_OVERLAPPEDWINDOW, 0, 0, 100, 27},
        {WS_OVERLAPPEDWINDOW, -8, -27, 100, 27},
        {WS_OVERLAPPEDWINDOW, -2000000000, 100, 100, 100},
        {WS_OVERLAPPEDWINDOW, 99, 26, 100, 27},
        {WS_OVERLAPPEDWINDOW, 109, 78, 109, 78},
        {WS_CAPTION, 3000008, 2000028, 1374, 795},
        {WS_POPUP, -5, 30, 0, 30},
        {WS_POPUP, 10, 5, 10, 5},
        {WS_POPUP, 3000008, 2000028, 5496, 3180},
        {WS_POPUP, 5496, 3180, 5496, 3180},
        {WS_POPUP, 5497, 3181, 5496, 3180},
        {WS_POPUP, 2000, 900, 2000, 900},
        {WS_POPUP | WS_BORDER, 2000, 1, 2000, 1},
        {WS_POPUP | WS_THICKFRAME, 2000, 1, 1374, 27},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.style << ": " << c.w << " x " << c.h);
        WindowGuard w(
            CreateWindowExA(0, recording_class(), "", c.style, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr));
        // Starts from a 100 x 100 window, so the requested size comes from SetWindowPos and the
        // limits are tested on resizing first.
        EXPECT_TRUE(SetWindowPos(w, HWND_TOP, 3, 4, c.w, c.h, SWP_SHOWWINDOW));
        RECT r = window_rect(w);
        EXPECT_EQ(r.right - r.left, c.ew);
        EXPECT_EQ(r.bottom - r.top, c.eh);
        // The window's picture must have the clamped size too, not just the rectangle that is
        // reported.
        auto snap = win32::testing::window_snapshot(w);
        EXPECT_EQ(snap.width, c.ew);
        EXPECT_EQ(snap.height, c.eh);
        // The same limits apply at creation.
        WindowGuard made(
            CreateWindowExA(0, recording_class(), "", c.style, 0, 0, c.w, c.h, nullptr, nullptr, nullptr, nullptr));
        r = window_rect(made);
        EXPECT_EQ(r.right - r.left, c.ew);
        EXPECT_EQ(r.bottom - r.top, c.eh);
    }
}

// Changes the size in place, since lParam points to the WINDOWPOS that the window manager goes on
// to use. Setting handled keeps the message from DefWindowProcA, and with it the track limits.
LRESULT decide_position_myself(HWND, UINT m, WPARAM, LPARAM l, bool& handled) {
    if (m != WM_WINDOWPOSCHANGING) return 0;
    auto* pos = reinterpret_cast<WINDOWPOS*>(l);
    if (pos->cx == 777) pos->cx = 15;  // the procedure's own limit
    handled = true;
    return 0;
}

// The track sizes come from DefWindowProcA's handling of
// WM_WINDOWPOSCHANGING: a window procedure that handles the message itself
// gets the size it decides, within the layer's own bound only.
TEST(WindowModel, ProcedureHandlingWindowPosChangingDecidesTheSize) {
    // With the message handled here, 10 x 5 and 2000 x 1000 stand although both break the track
    // limits. The outer bound still holds: 3000008 x 2000028 is cut to 5496 x 3180, and -3 x -4
    // becomes 0 x 0.
    struct Case {
        int w, h;
        int ew, eh;
    } cases[] = {
        {10, 5, 10, 5},  // below the minimum track size
        {2000, 1000, 2000, 1000},  // beyond the maximum track size
        {777, 100, 15, 100},      {3000008, 2000028, 5496, 3180}, {-3, -4, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << " x " << c.h);
        // Created before the hook is set, so creation itself still goes through the default
        // handling.
        WindowGuard w(CreateWindowExA(0, recording_class(), "", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr, nullptr,
                                      nullptr, nullptr));
        log().clear();
        reply_hook() = decide_position_myself;
        EXPECT_TRUE(SetWindowPos(w, nullptr, 3, 4, c.w, c.h, SWP_NOZORDER | SWP_NOACTIVATE));
        reply_hook() = nullptr;
        RECT r = window_rect(w);
        EXPECT_EQ(r.right - r.left, c.ew);
        EXPECT_EQ(r.bottom - r.top, c.eh);
        EXPECT_EQ(win32::testing::window_snapshot(w).width, c.ew);
        // DefWindowProcA asks for the track sizes while it handles WM_WINDOWPOSCHANGING; a count
        // of zero shows that it was bypassed.
        EXPECT_EQ(log().count(WM_GETMINMAXINFO, w), 0);
    }
}

TEST(WindowModel, SurfaceKeepsItsPixelsAcrossResizes) {
    WindowGuard w(
        CreateWindowExA(0, recording_class(), "", WS_POPUP, 0, 0, 20, 10, nullptr, nullptr, nullptr, nullptr));
    fill_client(w, RECT{0, 0, 20, 10}, RGB(255, 0, 0));
    // The cases build on one another, as the same window is resized each time. Growing to 30 x 15
    // keeps the red and adds white. Shrinking to 10 x 5 cuts pixels off for good: at 25 x 8 the
    // point (10, 4), red at the start, is white.
    struct Case {
        int w, h;
        std::vector<std::pair<POINT, std::uint32_t>> expect;
    } cases[] = {
        {30,
         15,
         {{{0, 0}, 0xFF0000}, {{19, 9}, 0xFF0000}, {{20, 9}, 0xFFFFFF}, {{5, 10}, 0xFFFFFF}, {{29, 14}, 0xFFFFFF}}},
        {10, 5, {{{0, 0}, 0xFF0000}, {{9, 4}, 0xFF0000}}},
        {25, 8, {{{9, 4}, 0xFF0000}, {{10, 4}, 0xFFFFFF}, {{24, 7}, 0xFFFFFF}}},
    };
    for (const Case& c : cases) {
        // SWP_NOREDRAW keeps painting out of it, so the pixels seen are what the resize itself
        // left.
        SetWindowPos(w, nullptr, 0, 0, c.w, c.h, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOREDRAW);
        auto snap = win32::testing::window_snapshot(w);
        ASSERT_EQ(snap.width, c.w);
        ASSERT_EQ(snap.height, c.h);
        for (auto& [p, colour] : c.expect)
            EXPECT_EQ(snap.at(p.x, p.y), colour) << c.w << "x" << c.h << " at " << p.x << "," << p.y;
    }
}

TEST(WindowModel, SystemMetrics) {
    // The values hang together: the minimum track height 27 is the caption's 19 plus two frames of
    // 4, and the maximum track size is the screen plus that allowance, 1366 + 8 by 768 + 27. An
    // unknown index gives 0.
    struct Case {
        int index;
        int value;
    } cases[] = {
        {SM_CXSCREEN, 1366},  {SM_CYSCREEN, 768},  {SM_CYCAPTION, 19},  {SM_CXFRAME, 4},
        {SM_CYFRAME, 4},      {SM_CXMINTRACK, 100}, {SM_CYMINTRACK, 27}, {SM_CXMAXTRACK, 1374},
        {SM_CYMAXTRACK, 795}, {SM_CXBORDER, 1},    {SM_CYBORDER, 1},    {-1, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(GetSystemMetrics(c.index), c.value) << c.index;
    EXPECT_NE(LoadCursorA(nullptr, IDC_ARROW), nullptr);
}

TEST(WindowModel, AdjustWindowRectExGivesTheWindowOfAClientArea) {
    // The top grows by 23 where there is a caption, 4 of frame and 19 of caption. With the insets
    // {4, 23, 4, 4}, the rectangle (100, 50)-(400, 250) becomes (96, 27)-(404, 254).
    struct Case {
        const char* what;
        DWORD style;
        RECT insets;  // what each side grows by
    } cases[] = {
        {"overlapped window: the 8 x 27 allowance", WS_OVERLAPPEDWINDOW, {4, 23, 4, 4}},
        {"overlapped style without a caption still gets one", WS_OVERLAPPED, {4, 23, 4, 4}},
        {"caption only", WS_POPUP | WS_CAPTION | WS_SYSMENU, {4, 23, 4, 4}},
        {"sizing frame", WS_POPUP | WS_THICKFRAME, {4, 4, 4, 4}},
        {"border", WS_POPUP | WS_BORDER, {1, 1, 1, 1}},
        {"plain popup", WS_POPUP, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RECT r{100, 50, 400, 250};
        // The rectangle is changed in place: a wanted client area goes in, the outer window comes
        // out.
        ASSERT_TRUE(AdjustWindowRectEx(&r, c.style, FALSE, 0));
        EXPECT_EQ(r.left, 100 - c.insets.left);
        EXPECT_EQ(r.top, 50 - c.insets.top);
        EXPECT_EQ(r.right, 400 + c.insets.right);
        EXPECT_EQ(r.bottom, 250 + c.insets.bottom);
        // A window of that outer rectangle has exactly the client area asked for.
        WindowGuard w(CreateWindowExA(0, recording_class(), "", c.style, r.left, r.top, r.right - r.left,
                                      r.bottom - r.top, nullptr, nullptr, nullptr, nullptr));
        RECT cr = client_rect(w);
        EXPECT_EQ(cr.right, 300);
        EXPECT_EQ(cr.bottom, 200);
        POINT origin{0, 0};
        // The client area must also land where it was asked for, at (100, 50), which fails if the
        // insets are right in sum but on the wrong sides.
        ClientToScreen(w, &origin);
        EXPECT_EQ(origin.x, 100);
        EXPECT_EQ(origin.y, 50);
        RECT plain{0, 0, 10, 10};
        AdjustWindowRect(&plain, c.style, FALSE);
        // AdjustWindowRect takes no extended style but must agree: with 4 on each side, a width of
        // 10 becomes 18.
        EXPECT_EQ(plain.right - plain.left, 10 + c.insets.left + c.insets.right);
    }
    // A null rectangle is reported as failure.
    EXPECT_FALSE(AdjustWindowRectEx(nullptr, WS_OVERLAPPEDWINDOW, FALSE, 0));
}

// Turns a COLORREF, which has red in its low byte, into the snapshots' form with red in the high
// byte: RGB(10, 36, 106) is 0x6A240A as a COLORREF and 0x0A246A as a pixel.
std::uint32_t pixel_of(COLORREF c) { return (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c); }

TEST(SystemColours, TheClassicScheme) {
    // The last two entries lie just outside the valid range, one on each side.
    struct Case {
        int index;
        COLORREF colour;
    } cases[] = {
        {COLOR_SCROLLBAR, RGB(212, 208, 200)},
        {COLOR_BACKGROUND, RGB(58, 110, 165)},
        {COLOR_ACTIVECAPTION, RGB(10, 36, 106)},
        {COLOR_INACTIVECAPTION, RGB(128, 128, 128)},
        {COLOR_WINDOW, RGB(255, 255, 255)},
        {COLOR_WINDOWTEXT, RGB(0, 0, 0)},
        {COLOR_CAPTIONTEXT, RGB(255, 255, 255)},
        {COLOR_HIGHLIGHT, RGB(10, 36, 106)},
        {COLOR_BTNFACE, RGB(212, 208, 200)},
        {COLOR_BTNSHADOW, RGB(128, 128, 128)},
        {COLOR_GRAYTEXT, RGB(128, 128, 128)},
        {COLOR_BTNTEXT, RGB(0, 0, 0)},
        {COLOR_BTNHIGHLIGHT, RGB(255, 255, 255)},
        {COLOR_3DDKSHADOW, RGB(64, 64, 64)},
        {COLOR_3DLIGHT, RGB(212, 208, 200)},
        {COLOR_INFOBK, RGB(255, 255, 225)},
        {COLOR_MENUBAR, RGB(212, 208, 200)},
        {-1, 0},
        {COLOR_MENUBAR + 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        EXPECT_EQ(GetSysColor(c.index), c.colour);
        HBRUSH b = GetSysColorBrush(c.index);
        // The colour alone cannot show that an index is invalid, because 0 is also black, the real
        // colour of COLOR_WINDOWTEXT. The null brush is what tells them apart.
        if (c.index < 0 || c.index > COLOR_MENUBAR) {
            EXPECT_EQ(b, nullptr);
            continue;
        }
        ASSERT_NE(b, nullptr);
        // A system brush belongs to the system: deleting it changes nothing.
        DeleteObject(b);
        // The same handle must come back after the deletion and still be a brush, so it is shared,
        // not made anew for each call.
        EXPECT_EQ(GetSysColorBrush(c.index), b);
        EXPECT_EQ(GetObjectType(b), DWORD(OBJ_BRUSH));
    }
}

TEST(SystemColours, ClassBrushOfASystemColourErasesWithIt) {
    struct Case {
        int index;
    } cases[] = {{COLOR_WINDOW}, {COLOR_BTNFACE}, {COLOR_APPWORKSPACE}, {COLOR_INFOBK}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        // One class per colour: a name registers only once, and the background brush belongs to
        // the class.
        std::string name = "SysBrushClass" + std::to_string(c.index);
        WNDCLASSA wc{};
        wc.lpfnWndProc = plain_proc;
        // Win32 lets a class name a system colour by its index plus one in place of a brush
        // handle; the added one keeps index 0 from looking like a null brush.
        wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<std::uintptr_t>(c.index + 1));
        wc.lpszClassName = name.c_str();
        ASSERT_NE(RegisterClassA(&wc), 0);
        WindowGuard w(CreateWindowExA(0, name.c_str(), "", WS_POPUP | WS_VISIBLE, 10, 10, 40, 30, nullptr, nullptr,
                                      nullptr, nullptr));
        // The erasing comes with WM_PAINT, so the queue has to be emptied before the picture is
        // looked at.
        pump();
        auto snap = win32::testing::window_snapshot(w);
        ASSERT_EQ(snap.width, 40);
        // The middle of the 40 x 30 window. A plain popup has no frame, so this is client area
        // that the class brush filled.
        EXPECT_EQ(snap.at(20, 15), pixel_of(GetSysColor(c.index)));
    }
}

// The caption of the active window has the active caption colour; the
// others the inactive one; the frame around both the button face.
TEST(NonClient, CaptionColourFollowsActivation) {
    WindowGuard a(CreateWindowExA(0, recording_class(), "", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10, 200, 100, nullptr,
                                  nullptr, nullptr, nullptr));
    // Shown last, so it takes the activation from a; the first two checks rest on this.
    WindowGuard b(CreateWindowExA(0, recording_class(), "", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 300, 10, 200, 100,
                                  nullptr, nullptr, nullptr, nullptr));
    pump();
    const std::uint32_t active = pixel_of(GetSysColor(COLOR_ACTIVECAPTION));
    const std::uint32_t inactive = pixel_of(GetSysColor(COLOR_INACTIVECAPTION));
    // If both captions had the same colour, the comparisons below could not tell active from
    // inactive.
    ASSERT_NE(active, inactive);
    // Samples row 4 + 9 = 13, halfway down the caption below the 4 pixel frame, and column 100,
    // the middle of a window 200 wide.
    auto caption = [](HWND h) { return win32::testing::window_snapshot(h).at(100, 4 + 19 / 2); };
    // Column 2 is inside the 4 pixel frame at the left, well below the caption.
    auto frame = [](HWND h) { return win32::testing::window_snapshot(h).at(2, 50); };
    EXPECT_EQ(caption(b), active);
    EXPECT_EQ(caption(a), inactive);
    // Without SWP_NOACTIVATE this call activates a as well as raising it, though neither place nor
    // size changes.
    SetWindowPos(a, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    pump();
    EXPECT_EQ(caption(a), active);
    EXPECT_EQ(caption(b), inactive);
    EXPECT_EQ(frame(a), pixel_of(GetSysColor(COLOR_BTNFACE)));
    EXPECT_EQ(frame(b), pixel_of(GetSysColor(COLOR_BTNFACE)));
    // The screen shows the same.
    auto screen = win32::testing::screen_snapshot();
    // Row 13 and column 100 again, moved by each window's corner: (110, 23) for a and (400, 23)
    // for b. The windows do not overlap, so both captions are in view.
    EXPECT_EQ(screen.at(10 + 100, 10 + 13), active);
    EXPECT_EQ(screen.at(300 + 100, 10 + 13), inactive);
}

// Paints the client area in the colour kept in GWLP_USERDATA, if any.
LRESULT paint_own_colour(HWND h, UINT m, WPARAM, LPARAM, bool& handled) {
    auto colour = GetWindowLongPtrA(h, GWLP_USERDATA);
    if (m != WM_PAINT || !colour) return 0;
    handled = true;
    PAINTSTRUCT ps;
    // BeginPaint validates the window. Without it WM_PAINT would keep coming and pump() would
    // never find the queue empty.
    HDC dc = BeginPaint(h, &ps);
    fill(dc, client_rect(h), COLORREF(colour));
    EndPaint(h, &ps);
    return 0;
}

// Siblings that overlap: a new child goes below the ones before it, and
// SetWindowPos restacks children; the mouse and the picture follow.
TEST(ChildWindows, ZOrderOfSiblings) {
    // Stays set for the whole test, since each restacking is followed by a repaint; parent's guard
    // resets it at the end.
    reply_hook() = paint_own_colour;
    WindowGuard parent(CreateWindowExA(0, recording_class(), "", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, 308, 227,
                                       nullptr, nullptr, nullptr, nullptr));
    HWND first = CreateWindowExA(0, recording_class(), "", WS_CHILD | WS_VISIBLE, 10, 10, 60, 40, parent, nullptr,
                                 nullptr, nullptr);
    HWND second = CreateWindowExA(0, recording_class(), "", WS_CHILD | WS_VISIBLE, 40, 30, 60, 40, parent, nullptr,
                                  nullptr, nullptr);
    SetWindowLongPtrA(first, GWLP_USERDATA, RGB(255, 0, 0));
    SetWindowLongPtrA(second, GWLP_USERDATA, RGB(0, 0, 255));
    // The colours are stored after the windows were created, so a repaint is asked for before the
    // first look.
    InvalidateRect(parent, nullptr, TRUE);
    pump();
    // This is client point (50, 40), as the parent's client area starts at (104, 123). The first
    // child covers x 10 to 70 and y 10 to 50, the second x 40 to 100 and y 30 to 70, so the point
    // is in both.
    const POINT overlap{104 + 50, 123 + 40};  // on the screen, inside both
    // Finds the upper sibling by clicking: whichever window logged WM_LBUTTONDOWN was hit. The
    // release is injected too, so that no button is still held at the next probe, and the log is
    // cleared so that an earlier click is not found.
    auto on_top = [&]() -> HWND {
        log().clear();
        win32::testing::inject_mouse_button(overlap.x, overlap.y, true);
        win32::testing::inject_mouse_button(overlap.x, overlap.y, false);
        pump();
        for (auto& e : log().entries())
            if (e.msg == WM_LBUTTONDOWN) return e.hwnd;
        return nullptr;
    };
    // The same client point within the parent's own picture, so the frame's 4 and 23 are added but
    // not the parent's place on the screen.
    auto shown = [&]() { return win32::testing::window_snapshot(parent).at(4 + 50, 23 + 40); };
    const std::uint32_t red = 0xFF0000, blue = 0x0000FF;
    EXPECT_EQ(on_top(), first) << "the new child went below";
    EXPECT_EQ(shown(), red);
    // The steps build on one another. After the second one first is on top; putting it just below
    // second then brings second up again, although second itself was not moved.
    struct Step {
        const char* what;
        HWND hwnd, after;
        HWND top;
        std::uint32_t colour;
    } steps[] = {
        {"second to the top", second, HWND_TOP, second, blue},
        {"second to the bottom", second, HWND_BOTTOM, first, red},
        {"first just below second", first, second, second, blue},
        {"first to the top", first, HWND_TOP, first, red},
    };
    for (const Step& st : steps) {
        SCOPED_TRACE(st.what);
        EXPECT_TRUE(SetWindowPos(st.hwnd, st.after, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE));
        pump();
        EXPECT_EQ(on_top(), st.top);
        EXPECT_EQ(shown(), st.colour);
    }
    // SWP_NOZORDER leaves the order alone.
    SetWindowPos(second, HWND_TOP, 41, 30, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    pump();
    // HWND_TOP was passed, yet first stays on top. The move by one pixel leaves the probe point
    // inside both children, so the answer still depends on the order alone.
    EXPECT_EQ(on_top(), first);
}

// ------------------------------------------------------------------ message order

const std::vector<UINT> placement_messages = {
    WM_SHOWWINDOW, WM_WINDOWPOSCHANGING, WM_GETMINMAXINFO, WM_WINDOWPOSCHANGED, WM_MOVE,     WM_SIZE,
    WM_ACTIVATE,   WM_SETFOCUS,          WM_NCPAINT,       WM_DESTROY,          WM_NCDESTROY};

TEST(MessageOrder, SetWindowPosAndShowWindow) {
    // WM_GETMINMAXINFO comes when a size is passed, even an unchanged one, and not with
    // SWP_NOSIZE. WM_MOVE and WM_SIZE come only for a real change: showing at (20, 20) with the
    // old 200 x 100 gives WM_MOVE alone. WM_SHOWWINDOW belongs to ShowWindow; SetWindowPos with
    // SWP_SHOWWINDOW does not send it.
    struct Case {
        const char* what;
        bool visible_before;
        std::function<void(HWND)> act;
        std::vector<UINT> expected;
    } cases[] = {
        {"move and size a hidden window",
         false,
         [](HWND h) { SetWindowPos(h, nullptr, 30, 40, 300, 200, SWP_NOZORDER | SWP_NOACTIVATE); },
         {WM_WINDOWPOSCHANGING, WM_GETMINMAXINFO, WM_WINDOWPOSCHANGED, WM_MOVE, WM_SIZE}},
        {"size only",
         false,
         [](HWND h) { SetWindowPos(h, nullptr, 0, 0, 300, 200, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE); },
         {WM_WINDOWPOSCHANGING, WM_GETMINMAXINFO, WM_WINDOWPOSCHANGED, WM_SIZE}},
        {"move only",
         false,
         [](HWND h) { SetWindowPos(h, nullptr, 1, 2, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE); },
         {WM_WINDOWPOSCHANGING, WM_WINDOWPOSCHANGED, WM_MOVE}},
        {"same place and size",
         false,
         [](HWND h) { SetWindowPos(h, nullptr, 10, 10, 200, 100, SWP_NOZORDER | SWP_NOACTIVATE); },
         {WM_WINDOWPOSCHANGING, WM_GETMINMAXINFO, WM_WINDOWPOSCHANGED}},
        {"show",
         false,
         [](HWND h) { ShowWindow(h, SW_SHOW); },
         {WM_SHOWWINDOW, WM_WINDOWPOSCHANGING, WM_ACTIVATE, WM_SETFOCUS, WM_NCPAINT, WM_WINDOWPOSCHANGED}},
        {"show through SetWindowPos",
         false,
         [](HWND h) { SetWindowPos(h, HWND_TOP, 20, 20, 200, 100, SWP_SHOWWINDOW); },
         {WM_WINDOWPOSCHANGING, WM_GETMINMAXINFO, WM_ACTIVATE, WM_SETFOCUS, WM_NCPAINT, WM_WINDOWPOSCHANGED, WM_MOVE}},
        {"hide",
         true,
         [](HWND h) { ShowWindow(h, SW_HIDE); },
         {WM_SHOWWINDOW, WM_WINDOWPOSCHANGING, WM_WINDOWPOSCHANGED}},
        {"hide a hidden window", false, [](HWND h) { ShowWindow(h, SW_HIDE); }, {}},
        {"destroy a visible window",
         true,
         [](HWND h) { DestroyWindow(h); },
         {WM_WINDOWPOSCHANGING, WM_WINDOWPOSCHANGED, WM_DESTROY, WM_NCDESTROY}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new window at (10, 10), 200 x 100, for each case. "Same place and size" and "show
        // through SetWindowPos" depend on these numbers.
        WindowGuard w(CreateWindowExA(0, recording_class(), "", WS_OVERLAPPEDWINDOW, 10, 10, 200, 100, nullptr, nullptr,
                                      nullptr, nullptr));
        if (c.visible_before) ShowWindow(w, SW_SHOW);
        // Works off what creating and showing left queued before the log is cleared, so that just
        // the action's own messages are compared.
        pump();
        log().clear();
        c.act(w);
        // Limited to placement_messages, so other traffic such as erasing does not count. In the
        // destroy case the handle no longer names a window, but it still serves to pick out the
        // entries.
        EXPECT_EQ(log().messages(placement_messages, w), c.expected);
    }
}

TEST(MessageOrder, DestroyReachesChildrenAndClearsFocusAndCapture) {
    WindowGuard parent(CreateWindowExA(0, recording_class(), "", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 300, 200,
                                       nullptr, nullptr, nullptr, nullptr));
    HWND a = CreateWindowExA(0, recording_class(), "", WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, parent, nullptr, nullptr,
                             nullptr);
    HWND b = CreateWindowExA(0, recording_class(), "", WS_CHILD | WS_VISIBLE, 20, 0, 10, 10, parent, nullptr, nullptr,
                             nullptr);
    HWND grandchild =
        CreateWindowExA(0, recording_class(), "", WS_CHILD | WS_VISIBLE, 0, 0, 5, 5, a, nullptr, nullptr, nullptr);
    // Focus and capture are put on two different descendants, neither of which is the window being
    // destroyed, so clearing them has to work for the whole tree.
    SetFocus(grandchild);
    SetCapture(b);
    EXPECT_EQ(GetFocus(), grandchild);
    EXPECT_EQ(GetCapture(), b);
    pump();
    log().clear();
    EXPECT_TRUE(DestroyWindow(parent));
    // Handle and message are kept as pairs, because the order between windows matters here as much
    // as the order within one.
    std::vector<std::pair<HWND, UINT>> seen;
    for (auto& e : log().entries())
        if (e.msg == WM_DESTROY || e.msg == WM_NCDESTROY) seen.emplace_back(e.hwnd, e.msg);
    // WM_DESTROY from the window down (children still exist meanwhile),
    // WM_NCDESTROY from the children up.
    std::vector<std::pair<HWND, UINT>> expected = {
        {parent.hwnd, WM_DESTROY},  {a, WM_DESTROY},   {grandchild, WM_DESTROY}, {b, WM_DESTROY},
        {grandchild, WM_NCDESTROY}, {a, WM_NCDESTROY}, {b, WM_NCDESTROY},        {parent.hwnd, WM_NCDESTROY},
    };
    EXPECT_EQ(seen, expected);
    for (HWND h : {parent.hwnd, a, b, grandchild}) EXPECT_FALSE(IsWindow(h));
    EXPECT_EQ(GetFocus(), nullptr);
    EXPECT_EQ(GetCapture(), nullptr);
    // The handle is already dead, so a second destruction must fail. For the same reason the
    // guard's IsWindow test skips it.
    EXPECT_FALSE(DestroyWindow(parent));
}

TEST(MessageOrder, DestroyingAnOwnerDestroysItsOwnedWindowsFirst) {
    // Needs no guard, because the test destroys it and its owned window goes with it.
    HWND owner = CreateWindowExA(0, recording_class(), "", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 300, 200, nullptr,
                                 nullptr, nullptr, nullptr);
    // Without WS_CHILD the window argument names an owner, not a parent: the popup stays top-level
    // but shares its owner's end.
    HWND owned = CreateWindowExA(0, recording_class(), "", WS_POPUP | WS_CAPTION | WS_VISIBLE, 20, 20, 100, 80, owner,
                                 nullptr, nullptr, nullptr);
    // Has no owner, and so shows that other top-level windows of the same thread are left alone.
    HWND other = CreateWindowExA(0, recording_class(), "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    WindowGuard guard(other);
    pump();
    log().clear();
    EXPECT_TRUE(DestroyWindow(owner));
    EXPECT_FALSE(IsWindow(owned));
    EXPECT_TRUE(IsWindow(other));
    std::vector<std::pair<HWND, UINT>> seen;
    for (auto& e : log().entries())
        if (e.msg == WM_DESTROY || e.msg == WM_NCDESTROY) seen.emplace_back(e.hwnd, e.msg);
    // An owned window is completely gone before its owner gets WM_DESTROY. Children differ: their
    // parent's WM_DESTROY comes before theirs and its WM_NCDESTROY after.
    std::vector<std::pair<HWND, UINT>> expected = {
        {owned, WM_DESTROY}, {owned, WM_NCDESTROY}, {owner, WM_DESTROY}, {owner, WM_NCDESTROY}};
    EXPECT_EQ(seen, expected);
}

// ------------------------------------------------------------------ text and data

TEST(WindowData, TextReachesTheNativeTitle) {
    WindowGuard w(CreateWindowExA(0, recording_class(), " Graphics Library 1.0", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100,
                                  nullptr, nullptr, nullptr, nullptr));
    struct Case {
        const char* text;
        const char* native;
    } cases[] = {
        {" Graphics Library 1.0", " Graphics Library 1.0"},
        {"Form1", "Form1"},
        {"\xD0\xE0\xEC\xEA\xE0", "\xD0\xA0\xD0\xB0\xD0\xBC\xD0\xBA\xD0\xB0"},  // CP1251 text
        {"x\x98y", "x\xEF\xBF\xBDy"},  // 0x98 has no character: U+FFFD, as painted text shows it
        {"", ""},
    };
    bool first = true;
    for (const Case& c : cases) {
        // The first round sets nothing, so it checks that the title given at creation reaches the
        // native window as well.
        if (!first) {
            EXPECT_TRUE(SetWindowTextA(w, c.text));
        }
        first = false;
        char buf[64];
        // The window keeps the bytes it was given: the CP1251 case has length 5 here, while its
        // native title takes 10 bytes in UTF-8.
        EXPECT_EQ(GetWindowTextA(w, buf, sizeof buf), int(std::strlen(c.text)));
        EXPECT_STREQ(buf, c.text);
        EXPECT_EQ(GetWindowTextLengthA(w), int(std::strlen(c.text)));
        const win32::testing::NativeState native = win32::testing::native_state(w);
        ASSERT_TRUE(native.exists);
        EXPECT_EQ(native.title, c.native);
    }
    char small[4];
    SetWindowTextA(w, "abcdef");
    // The size counts the terminating null, so a buffer of 4 holds three characters, and the
    // returned 3 is what was copied, not the full length of 6.
    EXPECT_EQ(GetWindowTextA(w, small, sizeof small), 3);
    EXPECT_STREQ(small, "abc");
}

// Answers one message itself and passes the others to the procedure it replaced, which it expects
// to find in the window's user data.
LRESULT CALLBACK subclass_proc(HWND h, UINT m, WPARAM w, LPARAM l) {
    if (m == WM_USER + 5) return 55;
    auto old = reinterpret_cast<WNDPROC>(GetWindowLongPtrA(h, GWLP_USERDATA));
    return CallWindowProcA(old, h, m, w, l);
}

TEST(WindowData, LongsAndSubclassing) {
    WindowGuard w(
        CreateWindowExA(0, recording_class(), "", WS_POPUP, 0, 0, 20, 20, nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(GetWindowLongPtrA(w, GWLP_USERDATA), 0);
    // The return value is the previous one, 0 here; line by line the test relies on this to learn
    // what was there before.
    EXPECT_EQ(SetWindowLongPtrA(w, GWLP_USERDATA, 1234), 0);
    EXPECT_EQ(GetWindowLongPtrA(w, GWLP_USERDATA), 1234);
    // The mask picks out two style bits: WS_POPUP must be set, and WS_VISIBLE must still be clear
    // before the window is shown.
    EXPECT_EQ(GetWindowLongPtrA(w, GWL_STYLE) & (WS_POPUP | WS_VISIBLE), LONG_PTR(WS_POPUP));
    ShowWindow(w, SW_SHOWNA);
    EXPECT_EQ(GetWindowLongPtrA(w, GWL_STYLE) & WS_VISIBLE, LONG_PTR(WS_VISIBLE));
    LONG_PTR old = SetWindowLongPtrA(w, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(subclass_proc));
    EXPECT_EQ(old, reinterpret_cast<LONG_PTR>(recording_proc));
    // Has to follow the replacement at once. Until now the user data holds 1234, which
    // subclass_proc would take for the old procedure on the next message it passes on.
    SetWindowLongPtrA(w, GWLP_USERDATA, old);
    EXPECT_EQ(SendMessageA(w, WM_USER + 5, 0, 0), 55);
    log().clear();
    SendMessageA(w, WM_USER + 6, 0, 0);
    EXPECT_EQ(log().count(WM_USER + 6, w), 1) << "the old procedure still gets the rest";
    // An index that names nothing reads as 0.
    EXPECT_EQ(GetWindowLongPtrA(w, 9999), 0);
    EXPECT_EQ(GetWindowThreadProcessId(w, nullptr), GetCurrentThreadId());
    EXPECT_TRUE(IsWindowEnabled(w));
    // EnableWindow returns whether the window was disabled before the call, so the first call
    // gives FALSE and the later one, which enables it again, gives TRUE.
    EXPECT_FALSE(EnableWindow(w, FALSE));
    EXPECT_FALSE(IsWindowEnabled(w));
    EXPECT_TRUE(EnableWindow(w, TRUE));
}

}  // namespace
