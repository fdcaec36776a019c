// Frame changes that wait for SWP_FRAMECHANGED, AdjustWindowRect's room for
// a menu bar, and a program's own "BUTTON" class.
#include <windows.h>
#include <win32/testing.h>

#include "win32_test_util.h"

#include <gtest/gtest.h>

namespace {

using namespace wtest;
namespace lt = win32::testing;

SIZE client_size(HWND h) {
    RECT r = client_rect(h);
    return SIZE{r.right - r.left, r.bottom - r.top};
}

// Maps client point (0, 0) to the screen, so the result is in screen coordinates; taking the
// window's own position away leaves the thickness of the frame at the left and top.
POINT client_origin(HWND h) {
    POINT p{0, 0};
    ClientToScreen(h, &p);
    return p;
}

// Each case reads the client area three times: after creation, after a new style and a plain move,
// and after SWP_FRAMECHANGED. Only the last may differ from the first.
TEST(StyleChanges, TheFrameStaysUntilSwpFramechanged) {
    constexpr int x = 100, y = 120, w = 308, h = 227;
    // A frame takes 4 pixels at each side, 23 at the top and 4 at the bottom, so 308 x 227 outside
    // leaves 300 x 200 inside, starting at (104, 143). Without a frame the client area is the
    // whole window.
    const SIZE framed{w - 8, h - 27}, bare{w, h};
    const POINT framed_origin{x + 4, y + 23}, bare_origin{x, y};
    struct Case {
        const char* what;
        DWORD from, to;
        SIZE before, after;
        POINT origin_before, origin_after;
    } cases[] = {
        {"frame taken away", WS_OVERLAPPEDWINDOW, WS_POPUP, framed, bare, framed_origin, bare_origin},
        {"frame given", WS_POPUP, WS_POPUP | WS_CAPTION | WS_THICKFRAME | WS_SYSMENU, bare, framed, bare_origin,
         framed_origin},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WindowGuard win(CreateWindowExA(0, recording_class(), "Style", c.from | WS_VISIBLE, x, y, w, h, nullptr,
                                        nullptr, nullptr, nullptr));
        pump();
        ASSERT_EQ(client_size(win).cx, c.before.cx);
        // GWL_STYLE replaces the whole style, so WS_VISIBLE has to be given again or the write
        // would drop it.
        SetWindowLongPtrA(win, GWL_STYLE, LONG_PTR(c.to | WS_VISIBLE));
        // WS_CLIPSIBLINGS is masked out because Win32 adds it to top-level windows unasked, and
        // the cases don't list it.
        EXPECT_EQ(GetWindowLongPtrA(win, GWL_STYLE) & ~LONG_PTR(WS_CLIPSIBLINGS), LONG_PTR(c.to | WS_VISIBLE))
            << "the style reads back at once";
        // Neither the style change nor a move without the flag takes the new frame.
        SetWindowPos(win, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        pump();
        EXPECT_EQ(client_size(win).cx, c.before.cx);
        EXPECT_EQ(client_size(win).cy, c.before.cy);
        EXPECT_EQ(client_origin(win).x, c.origin_before.x);
        EXPECT_EQ(client_origin(win).y, c.origin_before.y);
        // A window DC still draws from the old client origin.
        fill_client(win, RECT{0, 0, 1, 1}, RGB(255, 0, 0));
        // The snapshot counts from the window's outer corner: the dot is looked for at (4, 23)
        // with the old frame and at (0, 0) without one.
        EXPECT_EQ(lt::window_snapshot(win).at(c.origin_before.x - x, c.origin_before.y - y), 0xFF0000u);
        // The zeros are ignored because of SWP_NOMOVE and SWP_NOSIZE; the call does nothing but
        // take the new frame.
        SetWindowPos(win, nullptr, 0, 0, 0, 0,
                     SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
        pump();
        EXPECT_EQ(client_size(win).cx, c.after.cx);
        EXPECT_EQ(client_size(win).cy, c.after.cy);
        EXPECT_EQ(client_origin(win).x, c.origin_after.x);
        EXPECT_EQ(client_origin(win).y, c.origin_after.y);
        EXPECT_EQ(window_rect(win).right - window_rect(win).left, w) << "the outer size stays";
    }
}

TEST(StyleChanges, AdjustWindowRectMakesRoomForAMenu) {
    // Pinned as a number first, since the expectations below are built from the same metric and
    // would follow a wrong value.
    EXPECT_EQ(GetSystemMetrics(SM_CYMENU), 19);
    const int menu = GetSystemMetrics(SM_CYMENU);
    // Each expectation is the outer rectangle around a 100 x 50 client area. A menu bar moves only
    // the top edge: -23 becomes -42 under a caption, and -1 becomes -20 inside a plain border.
    struct Case {
        DWORD style;
        BOOL menu;
        RECT expect;
    } cases[] = {
        {WS_OVERLAPPEDWINDOW, FALSE, {-4, -23, 104, 54}},
        {WS_OVERLAPPEDWINDOW, TRUE, {-4, -23 - menu, 104, 54}},
        {WS_POPUP, TRUE, {0, -menu, 100, 50}},
        {WS_POPUP | WS_BORDER, TRUE, {-1, -1 - menu, 101, 51}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.style << " menu " << c.menu);
        // Both functions change the rectangle in place, so each gets its own copy; with no
        // extended style they must agree.
        RECT a{0, 0, 100, 50}, b = a;
        EXPECT_TRUE(AdjustWindowRect(&a, c.style, c.menu));
        EXPECT_TRUE(AdjustWindowRectEx(&b, c.style, c.menu, 0));
        for (const RECT& r : {a, b}) {
            EXPECT_EQ(r.left, c.expect.left);
            EXPECT_EQ(r.top, c.expect.top);
            EXPECT_EQ(r.right, c.expect.right);
            EXPECT_EQ(r.bottom, c.expect.bottom);
        }
    }
}

// Counts WM_CREATE messages reaching the program's own procedure; set to 0 before a creation, it
// tells whose class that window got.
int own_button_creates = 0;
LRESULT CALLBACK own_button_proc(HWND h, UINT m, WPARAM w, LPARAM l) {
    if (m == WM_CREATE) ++own_button_creates;
    return DefWindowProcA(h, m, w, l);
}

TEST(ProgramClasses, AProgramsButtonClassComesFirst) {
    WindowGuard top(CreateWindowExA(0, recording_class(), "", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 50, 50, 300, 200,
                                    nullptr, nullptr, nullptr, nullptr));
    auto make_button = [&](const char* cls) {
        return CreateWindowExA(0, cls, "B", WS_CHILD | WS_VISIBLE, 5, 5, 60, 20, top, nullptr, nullptr, nullptr);
    };
    // Read before the program registers its class, because afterwards the same name finds the
    // program's procedure.
    const LONG_PTR layer_proc = GetWindowLongPtrA(make_button("BUTTON"), GWLP_WNDPROC);
    ASSERT_NE(layer_proc, 0);
    WNDCLASSA wc{};
    wc.lpfnWndProc = own_button_proc;
    wc.lpszClassName = "Button";
    ASSERT_NE(RegisterClassA(&wc), 0) << "a program may register a class of that name";
    struct Case {
        const char* name;
    } names[] = {{"BUTTON"}, {"button"}, {"Button"}};
    // Registered as "Button", the class must be found under every spelling, as class names ignore
    // case.
    for (const Case& c : names) {
        SCOPED_TRACE(c.name);
        own_button_creates = 0;
        HWND b = make_button(c.name);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(own_button_creates, 1);
        EXPECT_EQ(GetWindowLongPtrA(b, GWLP_WNDPROC), reinterpret_cast<LONG_PTR>(&own_button_proc));
    }
    EXPECT_EQ(RegisterClassA(&wc), 0) << "but only once";
    // The layer's own windows keep its button: a message box's OK button.
    LONG_PTR ok_proc = 0;
    // Set before MessageBoxA, which doesn't return until the box is closed. The observer posts
    // WM_CLOSE to end it; if it never ran, ok_proc would stay 0 and differ from layer_proc.
    lt::set_message_box_observer([&](const lt::MessageBoxInfo& info) {
        ok_proc = GetWindowLongPtrA(info.ok_button, GWLP_WNDPROC);
        PostMessageA(info.box, WM_CLOSE, 0, 0);
    });
    MessageBoxA(top, "text", "caption", MB_OK);
    lt::set_message_box_observer(nullptr);
    EXPECT_EQ(ok_proc, layer_proc);
    // Unregistered, the name means the layer's class again, which stays.
    EXPECT_FALSE(UnregisterClassA("BUTTON", nullptr)) << "its windows still exist";
    // Destroys the child buttons along with their parent, so no window of the class is left to
    // hold up unregistering.
    DestroyWindow(top.hwnd);
    pump();
    EXPECT_TRUE(UnregisterClassA("BUTTON", nullptr));
    // The second call finds no class of the program's, and the layer's own can't be removed this
    // way.
    EXPECT_FALSE(UnregisterClassA("BUTTON", nullptr));
    WindowGuard top2(CreateWindowExA(0, recording_class(), "", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 50, 50, 300, 200,
                                     nullptr, nullptr, nullptr, nullptr));
    // The loop above left the count at 1.
    own_button_creates = 0;
    HWND b = CreateWindowExA(0, "BUTTON", "B", WS_CHILD | WS_VISIBLE, 5, 5, 60, 20, top2, nullptr, nullptr, nullptr);
    EXPECT_EQ(own_button_creates, 0);
    EXPECT_EQ(GetWindowLongPtrA(b, GWLP_WNDPROC), layer_proc);
}

}  // namespace
