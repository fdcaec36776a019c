// Input from the backend: mouse to the deepest child, keys to the focus.
#include <windows.h>
#include <win32/testing.h>

#include "win32_test_util.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using namespace wtest;
using win32::testing::inject_key;
using win32::testing::inject_mouse_button;
using win32::testing::inject_mouse_move;

// Destroying a window destroys its children too, so the tests put a guard on `top` alone.
struct Scene {
    HWND top, panel, button, disabled;
};

// A form at (100, 100) with a panel holding a button, and a disabled child.
Scene make_scene() {
    // The frame takes 4 pixels at the left, right and bottom and 23 at the top, so 408 by 327
    // outside leaves a client area of 400 by 300.
    Scene s;
    s.top = CreateWindowExA(0, recording_class(), "Form", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, 408, 327, nullptr,
                            nullptr, nullptr, nullptr);
    // The border is one pixel wide, so the panel's client area starts at (104 + 10 + 1, 123 + 20 +
    // 1) = (115, 144) on the screen. The button's position counts from there.
    s.panel = CreateWindowExA(0, recording_class(), "", WS_CHILD | WS_VISIBLE | WS_BORDER, 10, 20, 200, 100, s.top,
                              nullptr, nullptr, nullptr);
    s.button = CreateWindowExA(0, recording_class(), "", WS_CHILD | WS_VISIBLE, 5, 5, 50, 20, s.panel, nullptr, nullptr,
                               nullptr);
    s.disabled = CreateWindowExA(0, recording_class(), "", WS_CHILD | WS_VISIBLE | WS_DISABLED, 250, 20, 50, 50, s.top,
                                 nullptr, nullptr, nullptr);
    // The messages caused by creation are handled first and then dropped from the log, so a test
    // starts with an empty log and an empty queue.
    pump();
    log().clear();
    return s;
}

TEST(Input, MouseReachesTheDeepestEnabledChildInClientCoordinates) {
    Scene s = make_scene();
    WindowGuard guard(s.top);
    // Client origin of the form on the screen: (104, 123).
    struct Case {
        // sx and sy are screen coordinates, cx and cy what `target` should see in its own client
        // area. For the button, (127, 152) less its origin (120, 149) gives (7, 3). A point on the
        // panel's border lies outside its client area, hence -1. The disabled child covers 250 to
        // 299 across and 20 to 69 down in the form, so (260, 30) is inside it and still goes to
        // the form.
        const char* what;
        int sx, sy;
        HWND target;
        int cx, cy;
    } cases[] = {
        {"form client area", 104 + 300, 123 + 200, s.top, 300, 200},
        {"panel", 104 + 10 + 1 + 100, 123 + 20 + 1 + 50, s.panel, 100, 50},
        {"button inside the panel", 104 + 10 + 1 + 5 + 7, 123 + 20 + 1 + 5 + 3, s.button, 7, 3},
        {"panel border belongs to the panel window", 104 + 10, 123 + 20, s.panel, -1, -1},
        {"disabled child: its parent gets it", 104 + 260, 123 + 30, s.top, 260, 30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        log().clear();
        inject_mouse_button(c.sx, c.sy, true);
        inject_mouse_button(c.sx, c.sy, false);
        pump();
        auto entries = log().entries();
        // The log may hold other messages caused by the click, so just the two button messages are
        // picked out.
        std::vector<Logged> clicks;
        for (auto& e : entries)
            if (e.msg == WM_LBUTTONDOWN || e.msg == WM_LBUTTONUP) clicks.push_back(e);
        // Stops the test here if one is missing, since both are indexed below.
        ASSERT_EQ(clicks.size(), 2u);
        EXPECT_EQ(clicks[0].msg, UINT(WM_LBUTTONDOWN));
        EXPECT_EQ(clicks[1].msg, UINT(WM_LBUTTONUP));
        for (auto& e : clicks) {
            EXPECT_EQ(e.hwnd, c.target);
            // GET_X_LPARAM keeps the sign. LOWORD would turn the -1 of the border case into 65535.
            EXPECT_EQ(GET_X_LPARAM(e.lparam), c.cx);
            EXPECT_EQ(GET_Y_LPARAM(e.lparam), c.cy);
        }
        // The flags describe the state after the change: the press already counts its own button,
        // the release no longer does.
        EXPECT_TRUE(clicks[0].wparam & MK_LBUTTON);
        EXPECT_FALSE(clicks[1].wparam & MK_LBUTTON);
    }
    // Outside every window nothing is delivered.
    log().clear();
    // (5, 5) is above and to the left of the form, which begins at (100, 100).
    inject_mouse_button(5, 5, true);
    inject_mouse_button(5, 5, false);
    pump();
    EXPECT_EQ(log().count(WM_LBUTTONDOWN), 0);
}

TEST(Input, CaptureTakesTheMouseAnywhere) {
    Scene s = make_scene();
    WindowGuard guard(s.top);
    // Neither point below is over the button. The first is in the form's client area and the
    // second is left of and above the whole form, so capture alone can bring them to the button.
    SetCapture(s.button);
    inject_mouse_move(104 + 300, 123 + 200);
    inject_mouse_move(90, 95);
    pump();
    auto entries = log().entries();
    std::vector<Logged> moves;
    for (auto& e : entries)
        if (e.msg == WM_MOUSEMOVE) moves.push_back(e);
    // The number of moves is left open, because pending moves may be merged into one. The last
    // position has to arrive in any case.
    ASSERT_FALSE(moves.empty());
    EXPECT_EQ(moves.back().hwnd, s.button);
    // Button client origin: (104 + 11 + 5, 123 + 21 + 5) = (120, 149).
    EXPECT_EQ(GET_X_LPARAM(moves.back().lparam), 90 - 120);
    EXPECT_EQ(GET_Y_LPARAM(moves.back().lparam), 95 - 149);
    EXPECT_TRUE(ReleaseCapture());
    EXPECT_EQ(GetCapture(), nullptr);
    // The window that loses the capture is told exactly once. Taking it sent the button no such
    // message.
    EXPECT_EQ(log().count(WM_CAPTURECHANGED, s.button), 1);
}

TEST(Input, KeysGoToTheFocusAndBecomeCharacters) {
    Scene s = make_scene();
    WindowGuard guard(s.top);
    EXPECT_EQ(GetFocus(), s.top) << "activation focuses the window";
    SetFocus(s.button);
    EXPECT_EQ(GetFocus(), s.button);
    // The old window hears of its loss before the new one hears of its gain.
    EXPECT_EQ(log().messages({WM_KILLFOCUS, WM_SETFOCUS}), (std::vector<UINT>{WM_KILLFOCUS, WM_SETFOCUS}));
    struct Case {
        // Pairs of virtual key and whether it goes down, with the characters expected in order. A
        // letter key gives the small letter unless Shift is held. With Control it gives the
        // letter's place in the alphabet: 'Z' is 90, and 90 - 64 = 26. Shift does not change that,
        // so Control, Shift and C give 3. An arrow key makes no character.
        std::vector<std::pair<int, bool>> keys;
        std::vector<WPARAM> chars;
    } cases[] = {
        {{{'A', true}, {'A', false}}, {'a'}},
        {{{VK_SHIFT, true}, {'A', true}, {'A', false}, {VK_SHIFT, false}}, {'A'}},
        {{{'7', true}, {'7', false}}, {'7'}},
        {{{VK_SPACE, true}, {VK_RETURN, true}, {VK_TAB, true}, {VK_ESCAPE, true}}, {' ', '\r', '\t', 0x1B}},
        {{{VK_LEFT, true}, {VK_LEFT, false}}, {}},
        // Control letters are the control characters 1..26.
        {{{VK_CONTROL, true}, {'A', true}, {'A', false}, {VK_CONTROL, false}}, {1}},
        {{{VK_CONTROL, true}, {'Z', true}, {'Z', false}, {VK_CONTROL, false}}, {26}},
        {{{VK_CONTROL, true}, {VK_SHIFT, true}, {'C', true}, {'C', false}, {VK_SHIFT, false}, {VK_CONTROL, false}},
         {3}},
    };
    for (const Case& c : cases) {
        log().clear();
        for (auto [vk, down] : c.keys) inject_key(vk, down);
        pump();
        std::vector<WPARAM> chars;
        // Counted so that the arrow case, which expects no characters, still proves that its key
        // arrived.
        int downs = 0;
        for (auto& e : log().entries()) {
            if (e.msg == WM_CHAR) chars.push_back(e.wparam);
            if (e.msg == WM_KEYDOWN) {
                ++downs;
                EXPECT_EQ(e.hwnd, s.button);
            }
        }
        EXPECT_EQ(chars, c.chars);
        EXPECT_GT(downs, 0);
        // One case presses these keys without releasing them. They are let go after every case so
        // that none stays down for the next.
        for (int vk : {VK_SPACE, VK_RETURN, VK_TAB, VK_ESCAPE}) inject_key(vk, false);
        pump();
    }
    // GetKeyState follows the input as it is read from the queue.
    inject_key(VK_SHIFT, true);
    // A negative result means the key is down. Injection only queues the press, so the key still
    // counts as up until pump() has read it. The release goes the same way.
    EXPECT_GE(GetKeyState(VK_SHIFT), 0);
    pump();
    EXPECT_LT(GetKeyState(VK_SHIFT), 0);
    inject_key(VK_SHIFT, false);
    pump();
    EXPECT_GE(GetKeyState(VK_SHIFT), 0);
}

// wParam of mouse messages: the buttons and keys held as the message was made.
TEST(Input, MouseMessagesCarryTheButtonsAndKeysHeld) {
    Scene s = make_scene();
    WindowGuard guard(s.top);
    const int x = 104 + 300, y = 123 + 200;
    // The steps build on each other: what one leaves pressed is still held in the next, so they
    // cannot be reordered or run alone. Button 1 is the left one and 3 the right one. Releasing
    // the right button while the left is held reports MK_LBUTTON alone.
    struct Step {
        std::function<void()> act;
        UINT msg;
        WPARAM keys;
    } steps[] = {
        {[] { inject_mouse_move(104 + 301, 123 + 200); }, WM_MOUSEMOVE, 0},
        {[&] { inject_mouse_button(x, y, true, 3); }, WM_RBUTTONDOWN, MK_RBUTTON},
        {[] { inject_mouse_move(104 + 302, 123 + 200); }, WM_MOUSEMOVE, MK_RBUTTON},
        {[&] { inject_mouse_button(x, y, true, 1); }, WM_LBUTTONDOWN, MK_LBUTTON | MK_RBUTTON},
        {[&] { inject_mouse_button(x, y, false, 3); }, WM_RBUTTONUP, MK_LBUTTON},
        {[] {
             // The key goes in ahead of the move, so it is already held when the mouse message is
             // made. Each move also goes to a new x, so that it is a real change of position.
             inject_key(VK_SHIFT, true);
             inject_mouse_move(104 + 303, 123 + 200);
         },
         WM_MOUSEMOVE, MK_LBUTTON | MK_SHIFT},
        {[] {
             inject_key(VK_CONTROL, true);
             inject_mouse_move(104 + 304, 123 + 200);
         },
         WM_MOUSEMOVE, MK_LBUTTON | MK_SHIFT | MK_CONTROL},
        {[&] { inject_mouse_button(x, y, false, 1); }, WM_LBUTTONUP, MK_SHIFT | MK_CONTROL},
        {[] {
             // With both keys and both buttons up again, the last move has to report 0. A flag
             // that got stuck in an earlier step would show here.
             inject_key(VK_SHIFT, false);
             inject_key(VK_CONTROL, false);
             inject_mouse_move(104 + 305, 123 + 200);
         },
         WM_MOUSEMOVE, 0},
    };
    int n = 0;
    for (const Step& st : steps) {
        SCOPED_TRACE(n++);
        log().clear();
        st.act();
        pump();
        std::vector<Logged> mouse;
        // The range from WM_MOUSEMOVE to WM_RBUTTONUP also takes in WM_LBUTTONDBLCLK, so an
        // unexpected double click would break the count of one.
        for (auto& e : log().entries())
            if (e.msg >= WM_MOUSEMOVE && e.msg <= WM_RBUTTONUP && e.hwnd == s.top) mouse.push_back(e);
        ASSERT_EQ(mouse.size(), 1u);
        EXPECT_EQ(mouse[0].msg, st.msg);
        EXPECT_EQ(mouse[0].wparam, st.keys);
    }
}

// TranslateMessage answers non-zero for every key message, key-up ones
// included, and makes characters of key-down ones only.
TEST(Input, TranslateMessageResults) {
    // Plain and system keys are both covered, with a letter that has a character and an arrow that
    // has none. Messages that do not come from a key must give FALSE, WM_CHAR among them, so a
    // character is not translated a second time.
    WindowGuard w(
        CreateWindowExA(0, recording_class(), "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr));
    struct Case {
        UINT msg;
        WPARAM wparam;
        BOOL result;
        int chars;
    } cases[] = {
        {WM_KEYDOWN, 'B', TRUE, 1},  {WM_KEYUP, 'B', TRUE, 0},       {WM_SYSKEYDOWN, 'B', TRUE, 1},
        {WM_SYSKEYUP, 'B', TRUE, 0}, {WM_KEYDOWN, VK_LEFT, TRUE, 0}, {WM_KEYUP, VK_LEFT, TRUE, 0},
        {WM_CHAR, 'b', FALSE, 0},    {WM_MOUSEMOVE, 0, FALSE, 0},    {WM_USER, 0, FALSE, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.msg << " " << c.wparam);
        // Emptied first, so that a character made in the previous case is not counted in this one.
        pump();
        log().clear();
        // The message is built by hand and never put in the queue or dispatched. Whatever
        // character appears after the pump was therefore posted by TranslateMessage itself.
        MSG m{w.hwnd, c.msg, c.wparam, 1, 0, {}};
        EXPECT_EQ(TranslateMessage(&m), c.result);
        pump();
        // WM_SYSKEYDOWN leads to WM_SYSCHAR instead of WM_CHAR, so the two counts are added.
        EXPECT_EQ(log().count(WM_CHAR, w) + log().count(WM_SYSCHAR, w), c.chars);
    }
    EXPECT_FALSE(TranslateMessage(nullptr));
}

// SetFocus makes the window's top-level window the active one.
TEST(Focus, SetFocusActivatesTheTopLevelWindow) {
    Scene s = make_scene();
    WindowGuard guard(s.top);
    // Created after the form and visible, so it takes the activation away and the form is inactive
    // when SetFocus is called.
    WindowGuard other(CreateWindowExA(0, recording_class(), "Other", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 600, 100, 200,
                                      100, nullptr, nullptr, nullptr, nullptr));
    pump();
    ASSERT_EQ(GetActiveWindow(), other.hwnd);
    log().clear();
    // SetFocus returns the window that had the focus before, here the other top-level window.
    EXPECT_EQ(SetFocus(s.button), other.hwnd);
    EXPECT_EQ(GetActiveWindow(), s.top);
    EXPECT_EQ(GetFocus(), s.button);
    EXPECT_EQ(log().count(WM_ACTIVATE, s.top), 1);
    EXPECT_EQ(log().count(WM_SETFOCUS, s.button), 1);
    // The caption says so too.
    pump();
    // The point is inside the top 23 pixels of the window, above the client area. The pump before
    // it lets the repaint finish, so the pixel has the colour of an active caption.
    EXPECT_EQ(win32::testing::window_snapshot(s.top).at(200, 12), (10u << 16) | (36u << 8) | 106u);
    log().clear();
    EXPECT_EQ(SetFocus(s.panel), s.button) << "within the active window nothing is activated";
    EXPECT_EQ(log().count(WM_ACTIVATE), 0);
}

TEST(Input, ClickActivatesAnInactiveWindow) {
    HWND a = CreateWindowExA(0, recording_class(), "A", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 300, 200, nullptr,
                             nullptr, nullptr, nullptr);
    HWND b = CreateWindowExA(0, recording_class(), "B", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 400, 0, 300, 200, nullptr,
                             nullptr, nullptr, nullptr);
    // The windows lie side by side, a from 0 to 299 and b from 400 to 699, so the click at (100,
    // 100) can hit nothing but a. b was created last and is active until then.
    WindowGuard ga(a), gb(b);
    pump();
    EXPECT_EQ(GetActiveWindow(), b);
    inject_mouse_button(100, 100, true);
    inject_mouse_button(100, 100, false);
    pump();
    EXPECT_EQ(GetActiveWindow(), a);
    EXPECT_EQ(GetFocus(), a);
}

TEST(Desktop, WindowFollowsMovesAndSizesMadeOnTheDesktop) {
    enum class K { moved, resized };
    // CS_HREDRAW and CS_VREDRAW make a change of size invalidate the whole client area, and the
    // single WM_PAINT expected after each resize rests on that.
    WindowGuard w(CreateWindowExA(0, recording_class(CS_HREDRAW | CS_VREDRAW), "", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 50,
                                  60, 208, 127, nullptr, nullptr, nullptr, nullptr));
    pump();
    struct Case {
        // `a` and `b` are a position for a move and an outer size for a resize. The cases run on
        // one window in turn, so both resizes keep the corner (300, 200) set by the move. lparam
        // is about the client area: its origin (300 + 4, 200 + 23) for WM_MOVE, its size (400 - 8,
        // 300 - 27) for WM_SIZE. The width of 3000 is cut to 1374 outside, which leaves 1366
        // inside.
        K kind;
        int a, b;
        RECT expect;  // outer, screen
        UINT message;
        LPARAM lparam;
    } cases[] = {
        {K::moved, 300, 200, {300, 200, 508, 327}, WM_MOVE, MAKELPARAM(304, 223)},
        {K::resized, 400, 300, {300, 200, 700, 500}, WM_SIZE, MAKELPARAM(392, 273)},
        {K::resized, 3000, 300, {300, 200, 1674, 500}, WM_SIZE, MAKELPARAM(1366, 273)},  // kept within the track size
    };
    for (const Case& c : cases) {
        log().clear();
        // The desktop moves or sizes the native window itself, then tells the layer.
        if (c.kind == K::moved) win32::testing::inject_desktop_move(w, c.a, c.b);
        else win32::testing::inject_desktop_resize(w, c.a, c.b);
        pump();
        RECT r = window_rect(w);
        EXPECT_EQ(r.left, c.expect.left);
        EXPECT_EQ(r.top, c.expect.top);
        EXPECT_EQ(r.right, c.expect.right);
        EXPECT_EQ(r.bottom, c.expect.bottom);
        auto entries = log().entries();
        // Other messages may come along with the change, so it is enough that one has both the
        // right number and the right lparam.
        bool seen = false;
        for (auto& e : entries)
            if (e.msg == c.message && e.lparam == c.lparam) seen = true;
        EXPECT_TRUE(seen) << c.message;
        if (c.kind == K::resized) {
            EXPECT_EQ(log().count(WM_PAINT, w), 1);
        }
    }
    // The desktop's own geometry is left as the desktop made it.
    const win32::testing::NativeState native = win32::testing::native_state(w);
    ASSERT_TRUE(native.exists);
    // The layer counts the window as 1374 wide after the last case, while the native window keeps
    // the 3000 it was given. The limit is not pushed back to the desktop.
    EXPECT_EQ(native.rect.right - native.rect.left, 3000);
    EXPECT_EQ(native.rect.bottom - native.rect.top, 300);
}

TEST(Activation, PassesToTheNextWindowWhenTheActiveOneGoes) {
    struct Case {
        const char* what;
        // A plain function pointer is enough, as the lambdas capture nothing.
        void (*remove)(HWND);
    } cases[] = {
        {"hidden", [](HWND h) { ShowWindow(h, SW_HIDE); }},
        {"destroyed", [](HWND h) { DestroyWindow(h); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HWND a = CreateWindowExA(0, recording_class(), "A", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 300, 200, nullptr,
                                 nullptr, nullptr, nullptr);
        HWND b = CreateWindowExA(0, recording_class(), "B", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 400, 0, 300, 200, nullptr,
                                 nullptr, nullptr, nullptr);
        WindowGuard ga(a), gb(b);
        // No pump is needed before these checks: activation and focus change inside the calls that
        // create, hide or destroy a window.
        EXPECT_EQ(GetActiveWindow(), b);
        EXPECT_EQ(GetFocus(), b);
        c.remove(b);
        EXPECT_EQ(GetActiveWindow(), a);
        // The keyboard focus has to move along with the activation and must not stay on a window
        // that is hidden or gone.
        EXPECT_EQ(GetFocus(), a);
    }
}

TEST(Activation, ReturnsToTheOwnerOfAModalWindowInEitherOrder) {
    struct Case {
        const char* what;
        // In the second order the owner is still disabled when the box goes, so it cannot simply
        // be picked as the next enabled window at that moment. It must be active once it is
        // enabled again.
        bool enable_first;
    } cases[] = {{"owner enabled, then box destroyed", true}, {"box destroyed, then owner enabled", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HWND owner = CreateWindowExA(0, recording_class(), "Form", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 300, 200,
                                     nullptr, nullptr, nullptr, nullptr);
        WindowGuard g(owner);
        // Disabled before the box appears, as a modal dialog does to its owner.
        EnableWindow(owner, FALSE);
        HWND box = CreateWindowExA(0, recording_class(), "Box", WS_POPUP | WS_CAPTION | WS_VISIBLE, 50, 50, 200, 100,
                                   owner, nullptr, nullptr, nullptr);
        EXPECT_EQ(GetActiveWindow(), box);
        EXPECT_EQ(GetParent(box), owner) << "a popup answers with its owner";
        if (c.enable_first) EnableWindow(owner, TRUE);
        DestroyWindow(box);
        if (!c.enable_first) EnableWindow(owner, TRUE);
        EXPECT_EQ(GetActiveWindow(), owner);
        // Both orders have to end alike, with the owner active and holding the focus.
        EXPECT_EQ(GetFocus(), owner);
    }
}

}  // namespace
