// Message retrieval order, painting and closing.
#include <windows.h>
#include <win32/testing.h>

#include "win32_test_util.h"

#include <gtest/gtest.h>

#include <functional>
#include <thread>

namespace {

using namespace wtest;

// Drives real windows through the Win32 message queue and checks which messages arrive, in what
// order, and which pixels result. Most tests start from shown_window, which pumps the first paint
// away and empties the shared log, so that later counts and sequences hold only what the test
// itself caused. A test then invalidates, posts, injects input or resizes, pumps, and reads the
// log, the update region or a snapshot. Tests that need their own window behaviour put a function
// in the shared reply_hook, which must be set before the messages it should see and reset to null
// afterwards.
HWND shown_window(UINT class_style = 0, DWORD style = WS_OVERLAPPEDWINDOW) {
    HWND h = CreateWindowExA(0, recording_class(class_style), "Paint", style, 50, 60, 208, 127, nullptr, nullptr,
                             nullptr, nullptr);
    ShowWindow(h, SW_SHOW);
    pump();
    log().clear();
    return h;
}

TEST(Retrieval, PostedBeforeInputBeforeQuitBeforePaint) {
    WindowGuard w(shown_window());
    // The paint request is made first and the quit second, yet both come out last, so the order
    // checked below is one of priority and not of arrival.
    InvalidateRect(w, nullptr, TRUE);
    PostQuitMessage(3);
    PostMessageA(w, WM_USER + 1, 0, 0);
    PostMessageA(nullptr, WM_USER + 2, 0, 0);
    POINT p{20, 20};
    // Injected mouse positions are screen coordinates. With the window at (50, 60) and its client
    // origin at (4, 23), client (20, 20) becomes (74, 103).
    ClientToScreen(w, &p);
    win32::testing::inject_mouse_move(p.x, p.y);
    std::vector<UINT> order;
    MSG m;
    // PeekMessageA returns TRUE for WM_QUIT too, where GetMessageA would return FALSE, so the loop
    // runs on past the quit and reaches WM_PAINT.
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
        order.push_back(m.message);
        if (m.message == WM_QUIT) {
            EXPECT_EQ(m.wParam, 3u);
        }
        // Dispatching matters for WM_PAINT: it is generated as long as the update region is not
        // empty, so without a handler to validate the window this loop would not end.
        DispatchMessageA(&m);
    }
    EXPECT_EQ(order, (std::vector<UINT>{WM_USER + 1, WM_USER + 2, WM_MOUSEMOVE, WM_QUIT, WM_PAINT}));
}

TEST(Retrieval, FiltersByWindowAndRange) {
    WindowGuard a(shown_window());
    WindowGuard b(shown_window());
    HWND child =
        CreateWindowExA(0, recording_class(), "", WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, a, nullptr, nullptr, nullptr);
    // Delivers the first paint of the new child now, so that the unfiltered steps below meet only
    // the four posted messages.
    pump();
    PostMessageA(b, WM_USER + 1, 0, 0);
    PostMessageA(child, WM_USER + 2, 0, 0);
    PostMessageA(a, WM_USER + 3, 0, 0);
    PostMessageA(a, WM_USER + 9, 0, 0);
    MSG m;
    // The steps share one queue and depend on their order. The second removes +3, the fourth takes
    // +2 from the child, and the fifth finds nothing because +9 lies above its range. The
    // unfiltered steps then get +1 and +9 in posting order.
    struct Step {
        HWND filter;
        UINT lo, hi;
        UINT remove;
        bool found;
        UINT message;
    } steps[] = {
        {a, WM_USER + 3, WM_USER + 3, PM_NOREMOVE, true, WM_USER + 3},
        {a, WM_USER + 3, WM_USER + 3, PM_REMOVE, true, WM_USER + 3},
        {a, WM_USER + 3, WM_USER + 3, PM_REMOVE, false, 0},
        {a, 0, 0, PM_REMOVE, true, WM_USER + 2},  // children of the filter window too
        {a, WM_USER, WM_USER + 5, PM_REMOVE, false, 0},
        {nullptr, 0, 0, PM_REMOVE, true, WM_USER + 1},
        {nullptr, 0, 0, PM_REMOVE, true, WM_USER + 9},
        {nullptr, 0, 0, PM_REMOVE, false, 0},
    };
    for (const Step& s : steps) {
        BOOL got = PeekMessageA(&m, s.filter, s.lo, s.hi, s.remove);
        EXPECT_EQ(got != FALSE, s.found);
        // A failed peek retrieves nothing, so m is compared only after a successful one.
        if (got) {
            EXPECT_EQ(m.message, s.message);
        }
    }
}

// WM_QUIT comes whatever the filter, so a loop filtered by window or range ends.
TEST(Retrieval, QuitPassesEveryFilter) {
    WindowGuard w(shown_window());
    struct Case {
        const char* what;
        HWND hwnd;
        UINT lo, hi;
    } cases[] = {
        {"a window", w.hwnd, 0, 0},
        {"a range of key messages", nullptr, WM_KEYDOWN, WM_KEYUP},
        {"a window and one message", w.hwnd, WM_USER + 7, WM_USER + 7},
        {"thread messages only", reinterpret_cast<HWND>(-1), 0, 0},
    };
    int code = 40;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case quits with its own code, 41 to 44, so a quit left over from an earlier case
        // would show up as a wrong wParam.
        PostQuitMessage(++code);
        MSG m{};
        // Peeking first: a loop that missed the quit would wait for ever.
        ASSERT_TRUE(PeekMessageA(&m, c.hwnd, c.lo, c.hi, PM_NOREMOVE));
        EXPECT_EQ(m.message, UINT(WM_QUIT));
        EXPECT_EQ(GetMessageA(&m, c.hwnd, c.lo, c.hi), FALSE);
        EXPECT_EQ(m.message, UINT(WM_QUIT));
        EXPECT_EQ(m.wParam, WPARAM(code));
        EXPECT_FALSE(PeekMessageA(&m, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) << "taken once";
    }
}

// GetMessageA for a window that is gone fails with -1 instead of waiting.
TEST(Retrieval, FilterForADestroyedWindowFails) {
    // A plain handle instead of a WindowGuard, since the test destroys the window itself.
    HWND h = shown_window();
    DestroyWindow(h);
    pump();
    MSG m;
    // Clears the last error so that the value read below must come from GetMessageA.
    SetLastError(0);
    EXPECT_EQ(GetMessageA(&m, h, 0, 0), -1);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_WINDOW_HANDLE));
    EXPECT_FALSE(PeekMessageA(&m, h, 0, 0, PM_REMOVE));
    EXPECT_EQ(GetMessageA(nullptr, nullptr, 0, 0), -1);
    // Destroyed while the loop waits for it: a close sent from another thread.
    HWND w = shown_window();
    // A message sent from another thread is handled only while this thread retrieves messages.
    // GetMessageA therefore runs the close itself, the window is destroyed inside that call, and
    // the wait ends with -1.
    std::thread closer([w] { SendMessageA(w, WM_CLOSE, 0, 0); });
    EXPECT_EQ(GetMessageA(&m, w, 0, 0), -1);
    // The thread must be joined before its object goes out of scope, or the destructor would
    // terminate the program.
    closer.join();
    EXPECT_FALSE(IsWindow(w));
}

TEST(Painting, OnlyWhenTheQueueIsEmptyAndOncePerInvalidation) {
    WindowGuard w(shown_window());
    EXPECT_EQ(log().count(WM_PAINT), 0);
    InvalidateRect(w, nullptr, FALSE);
    RECT part{1, 2, 3, 4};
    // The second call adds to the pending region and asks for an erase, which the first did not.
    // One WM_PAINT serves both, and its BeginPaint sends the WM_ERASEBKGND.
    InvalidateRect(w, &part, TRUE);
    PostMessageA(w, WM_USER, 0, 0);
    pump();
    EXPECT_EQ(log().messages({WM_USER, WM_PAINT, WM_ERASEBKGND}, w),
              (std::vector<UINT>{WM_USER, WM_PAINT, WM_ERASEBKGND}));
    log().clear();
    pump();
    EXPECT_EQ(log().count(WM_PAINT), 0) << "DefWindowProc validated the window";
    RECT r;
    EXPECT_FALSE(GetUpdateRect(w, &r, FALSE));
    // Hidden windows get no WM_PAINT until shown.
    ShowWindow(w, SW_HIDE);
    InvalidateRect(w, nullptr, TRUE);
    pump();
    EXPECT_EQ(log().count(WM_PAINT), 0);
    ShowWindow(w, SW_SHOW);
    pump();
    EXPECT_EQ(log().count(WM_PAINT), 1);
}

TEST(Painting, UpdateWindowPaintsAtOnceOnlyWhenNeeded) {
    WindowGuard w(shown_window());
    // UpdateWindow succeeds even with an empty update region; it just sends no WM_PAINT.
    EXPECT_TRUE(UpdateWindow(w));
    EXPECT_EQ(log().count(WM_PAINT), 0);
    InvalidateRect(w, nullptr, TRUE);
    EXPECT_TRUE(UpdateWindow(w));
    EXPECT_EQ(log().count(WM_PAINT), 1);
    // The paint was sent straight to the window procedure and emptied the region, so the queue has
    // no second one to give.
    pump();
    EXPECT_EQ(log().count(WM_PAINT), 1);
}

TEST(Painting, ParentBeforeChildren) {
    WindowGuard parent(shown_window());
    HWND child = CreateWindowExA(0, recording_class(), "", WS_CHILD | WS_VISIBLE, 10, 10, 50, 20, parent, nullptr,
                                 nullptr, nullptr);
    pump();
    log().clear();
    InvalidateRect(parent, nullptr, TRUE);
    RECT r;
    EXPECT_TRUE(GetUpdateRect(child, &r, FALSE)) << "invalidating a parent invalidates its visible children";
    pump();
    std::vector<HWND> painted;
    for (auto& e : log().entries())
        if (e.msg == WM_PAINT) painted.push_back(e.hwnd);
    EXPECT_EQ(painted, (std::vector<HWND>{parent.hwnd, child}));
}

TEST(Painting, ResizeRepaintsAsTheClassAsks) {
    // Client area 200 x 100 before each resize.
    struct Case {
        const char* what;
        UINT class_style;
        int client_w, client_h;
        bool expect_update;
        // Bounding box of the update region in client coordinates. A plain class made wider and
        // taller uncovers an L-shaped strip, whose bounds are the whole 250 x 130. With CS_HREDRAW
        // alone and an unchanged width, only the new rows 100 to 130 are invalid.
        RECT update;
    } cases[] = {
        {"redraw class, wider", CS_HREDRAW | CS_VREDRAW, 250, 100, true, {0, 0, 250, 100}},
        {"redraw class, narrower", CS_HREDRAW | CS_VREDRAW, 150, 100, true, {0, 0, 150, 100}},
        {"redraw class, taller", CS_HREDRAW | CS_VREDRAW, 200, 130, true, {0, 0, 200, 130}},
        {"horizontal only, taller", CS_HREDRAW, 200, 130, true, {0, 100, 200, 130}},
        {"plain class, wider", 0, 250, 100, true, {200, 0, 250, 100}},
        {"plain class, wider and taller", 0, 250, 130, true, {0, 0, 250, 130}},
        {"plain class, smaller", 0, 150, 80, false, {0, 0, 0, 0}},
        {"redraw class, moved only", CS_HREDRAW | CS_VREDRAW, 200, 100, false, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WindowGuard w(shown_window(c.class_style));
        // Turns the client size into a window size: 8 for the left and right frame, 27 for frame
        // and caption, so 250 x 100 becomes 258 x 127. The position changes in each case as well,
        // which by itself must invalidate nothing.
        SetWindowPos(w, nullptr, 70, 80, c.client_w + 8, c.client_h + 27, SWP_NOZORDER | SWP_NOACTIVATE);
        RECT r;
        EXPECT_EQ(GetUpdateRect(w, &r, FALSE) != FALSE, c.expect_update);
        // With no update region GetUpdateRect sets the rectangle to zeros, which is what the cases
        // without an update expect.
        EXPECT_EQ(r.left, c.update.left);
        EXPECT_EQ(r.top, c.update.top);
        EXPECT_EQ(r.right, c.update.right);
        EXPECT_EQ(r.bottom, c.update.bottom);
        pump();
        EXPECT_EQ(log().count(WM_PAINT, w), c.expect_update ? 1 : 0);
    }
}

LRESULT paint_red(HWND h, UINT m, WPARAM, LPARAM, bool& handled) {
    if (m != WM_PAINT) return 0;
    // Keeps the default handling away, as BeginPaint and EndPaint already validate the window.
    handled = true;
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(h, &ps);
    fill(dc, RECT{0, 0, 10, 10}, RGB(255, 0, 0));
    EndPaint(h, &ps);
    return 0;
}

TEST(Painting, PixelsReachTheScreenWithFrameAndCaption) {
    reply_hook() = paint_red;
    WindowGuard w(shown_window());
    InvalidateRect(w, nullptr, TRUE);
    pump();
    // Reset before the ASSERT lines, which leave the test at once on failure and would otherwise
    // let the hook reach later tests.
    reply_hook() = nullptr;
    auto win = win32::testing::window_snapshot(w);
    ASSERT_EQ(win.width, 208);
    ASSERT_EQ(win.height, 127);
    EXPECT_EQ(win.at(4, 23), 0xFF0000u) << "client origin at (4, 23)";
    // Last pixel of the 10 x 10 square, 4 + 9 and 23 + 9; the next check is one pixel further on
    // both axes.
    EXPECT_EQ(win.at(13, 32), 0xFF0000u);
    EXPECT_EQ(win.at(14, 33), 0xFFFFFFu) << "the rest erased with the class brush";
    // Last client pixel of the 200 x 100 area: 4 + 199 and 23 + 99.
    EXPECT_EQ(win.at(203, 122), 0xFFFFFFu);
    EXPECT_NE(win.at(1, 1), 0xFFFFFFu) << "frame";
    EXPECT_NE(win.at(50, 12), 0xFFFFFFu) << "caption";
    auto screen = win32::testing::screen_snapshot();
    ASSERT_EQ(screen.width, 1366);
    EXPECT_EQ(screen.at(50 + 4, 60 + 23), 0xFF0000u);
    EXPECT_EQ(screen.at(50 + 100, 60 + 60), 0xFFFFFFu);
    EXPECT_EQ(screen.at(49, 59), 0u) << "desktop";
    EXPECT_EQ(screen.at(50, 60), win.at(0, 0));
}

LRESULT paint_all_red(HWND h, UINT m, WPARAM, LPARAM, bool& handled) {
    if (m != WM_PAINT) return 0;
    handled = true;
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(h, &ps);
    // Reaches far past the client area on all sides, so only the clipping of the DC can limit what
    // turns red.
    fill(dc, RECT{-100, -100, 1000, 1000}, RGB(255, 0, 0));
    EndPaint(h, &ps);
    // Hands the corner of rcPaint to the test through the window's user data, left in the low word
    // and top in the high word.
    SetWindowLongPtrA(h, GWLP_USERDATA, MAKELONG(ps.rcPaint.left, ps.rcPaint.top));
    return 0;
}

// BeginPaint's DC draws only inside the update region, and the background
// erase (DefWindowProcA's, on BeginPaint or before SetWindowPos returns)
// covers the update region only.
TEST(Painting, DrawingAndErasingStayInTheUpdateRegion) {
    const std::uint32_t blue = 0x0000FF, red = 0xFF0000, white = 0xFFFFFF;
    struct Case {
        const char* what;
        LRESULT (*hook)(HWND, UINT, WPARAM, LPARAM, bool&);
        std::function<void(HWND)> act;
        RECT inside;  // client coordinates that change, to `colour`
        std::uint32_t colour;
    } cases[] = {
        {"painting a part",
         paint_all_red,
         [](HWND h) {
             RECT r{10, 10, 30, 20};
             InvalidateRect(h, &r, TRUE);
         },
         {10, 10, 30, 20},
         red},
        {"erasing a part",
         nullptr,
         [](HWND h) {
             RECT r{40, 30, 50, 40};
             InvalidateRect(h, &r, TRUE);
         },
         {40, 30, 50, 40},
         white},
        {"erasing what a resize uncovered",
         nullptr,
         [](HWND h) { SetWindowPos(h, nullptr, 0, 0, 120, 60, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE); },
         {100, 0, 120, 60},
         white},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A popup without a frame, so client coordinates can be used directly in the window
        // snapshot.
        WindowGuard w(shown_window(0, WS_POPUP));
        SetWindowPos(w, nullptr, 0, 0, 100, 60, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        pump();
        // Painted only after the pending paints are gone, so a pixel that is no longer blue was
        // changed by the case's own action.
        fill_client(w, RECT{0, 0, 100, 60}, RGB(0, 0, 255));
        reply_hook() = c.hook;
        c.act(w);
        pump();
        reply_hook() = nullptr;
        auto snap = win32::testing::window_snapshot(w);
        for (int y = 0; y < 60; ++y)
            for (int x = 0; x < 100; ++x) {
                // Right and bottom are exclusive: for {10, 10, 30, 20} pixel (29, 19) must be red
                // and (30, 20) still blue.
                bool in = x >= c.inside.left && x < c.inside.right && y >= c.inside.top && y < c.inside.bottom;
                ASSERT_EQ(snap.at(x, y), in ? c.colour : blue) << x << "," << y;
            }
        if (c.hook) { EXPECT_EQ(GetWindowLongPtrA(w, GWLP_USERDATA), MAKELONG(10, 10)) << "rcPaint"; }
    }
}

// The headless screen shows visible windows only: one hidden after it was
// presented leaves the desktop (or what lies below it) in its place.
TEST(Painting, HiddenWindowLeavesTheScreen) {
    // Covers screen (40, 50) to (80, 90), so it lies under the probe at (54, 83) but not under the
    // one at (150, 120). The hook may paint its top-left 10 x 10 red as well, which misses the
    // first probe.
    WindowGuard below(CreateWindowExA(0, recording_class(), "", WS_POPUP | WS_VISIBLE, 40, 50, 40, 40, nullptr, nullptr,
                                      nullptr, nullptr));
    reply_hook() = paint_red;
    WindowGuard w(shown_window());
    InvalidateRect(w, nullptr, TRUE);
    pump();
    reply_hook() = nullptr;
    auto before = win32::testing::screen_snapshot();
    ASSERT_EQ(before.at(50 + 4, 60 + 23), 0xFF0000u);
    ASSERT_EQ(before.at(50 + 100, 60 + 60), 0xFFFFFFu);
    ShowWindow(w, SW_HIDE);
    pump();
    auto after = win32::testing::screen_snapshot();
    EXPECT_EQ(after.at(50 + 100, 60 + 60), 0u) << "desktop";
    EXPECT_EQ(after.at(50 + 4, 60 + 23), 0xFFFFFFu) << "the window below";
    ShowWindow(w, SW_SHOWNA);
    pump();
    EXPECT_EQ(win32::testing::screen_snapshot().at(50 + 100, 60 + 60), 0xFFFFFFu) << "shown again";
}

// Draws the whole client area red through its own DC, then lets
// DefWindowProc validate, as a program that never calls BeginPaint does.
LRESULT paint_without_begin(HWND h, UINT m, WPARAM, LPARAM, bool&) {
    if (m != WM_PAINT) return 0;
    fill_client(h, RECT{0, 0, 2000, 2000}, RGB(255, 0, 0));
    return 0;
}

TEST(Painting, ResizedWindowKeepsWhatWasDrawnWithoutBeginPaint) {
    struct Case {
        const char* what;
        void (*change)(HWND);
    } cases[] = {
        {"wider", [](HWND h) { SetWindowPos(h, nullptr, 0, 0, 400, 127, SWP_NOMOVE | SWP_NOZORDER); }},
        {"taller", [](HWND h) { SetWindowPos(h, nullptr, 0, 0, 208, 300, SWP_NOMOVE | SWP_NOZORDER); }},
        {"hidden and shown",
         [](HWND h) {
             ShowWindow(h, SW_HIDE);
             ShowWindow(h, SW_SHOW);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        reply_hook() = paint_without_begin;
        WindowGuard w(shown_window(CS_HREDRAW | CS_VREDRAW));
        // Sizes here are those of the window: 400 x 127 gives a client area of 392 x 100.
        c.change(w);
        pump();
        reply_hook() = nullptr;
        RECT cr = client_rect(w);
        auto win = win32::testing::window_snapshot(w);
        EXPECT_EQ(win.at(4, 23), 0xFF0000u);
        // Last client pixel. After widening it is at x = 4 + 391, far outside the old client area,
        // so it is red only if the hook painted again after the change.
        EXPECT_EQ(win.at(4 + cr.right - 1, 23 + cr.bottom - 1), 0xFF0000u);
    }
}

LRESULT quit_on_destroy(HWND, UINT m, WPARAM, LPARAM, bool&) {
    // Leaves handled untouched, so default processing still carries out the close and the
    // destruction.
    if (m == WM_DESTROY) PostQuitMessage(7);
    return 0;
}

TEST(Closing, CloseRequestAndCloseBoxEndTheLoop) {
    struct Case {
        const char* what;
        void (*close)(HWND);
    } cases[] = {
        {"desktop close request", [](HWND h) { win32::testing::inject_close_request(h); }},
        {"click on the close box",
         [](HWND h) {
             RECT r = window_rect(h);
             // The close box sits at the right end of the caption.
             int x = r.right - 4 - 2 - 8, y = r.top + 4 + 9;
             win32::testing::inject_mouse_button(x, y, true);
             win32::testing::inject_mouse_button(x, y, false);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        reply_hook() = quit_on_destroy;
        HWND h = shown_window();
        c.close(h);
        MSG m;
        int guard = 0;
        BOOL r;
        // Stops on 0 for WM_QUIT and on -1 for an error. After 1000 messages the guard ends it
        // with r still positive, so a missing quit fails the check on r instead of looping on.
        while ((r = GetMessageA(&m, nullptr, 0, 0)) > 0 && ++guard < 1000) {
            TranslateMessage(&m);
            DispatchMessageA(&m);
        }
        reply_hook() = nullptr;
        EXPECT_EQ(r, FALSE);
        EXPECT_EQ(m.message, UINT(WM_QUIT));
        EXPECT_EQ(m.wParam, 7u);
        EXPECT_FALSE(IsWindow(h));
        // Both ways of closing must begin as a system command; WM_CLOSE follows from it, and its
        // default handling destroys the window.
        EXPECT_EQ(log().messages({WM_SYSCOMMAND, WM_CLOSE, WM_DESTROY, WM_NCDESTROY}, h),
                  (std::vector<UINT>{WM_SYSCOMMAND, WM_CLOSE, WM_DESTROY, WM_NCDESTROY}));
    }
}

}  // namespace
