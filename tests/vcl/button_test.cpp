// The layer's "BUTTON" class on its own: activation, notifications, fonts
// and owner drawing, seen from a plain parent window.
#include "util.h"

#include <win32/button.h>

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

using namespace vcltest;

namespace {

struct Command {
    WORD id;
    WORD code;
    HWND from;
};
// Globals, because a window procedure has no test object at hand. They outlive each test's
// windows, so SetUp empties both.
std::vector<Command> commands;
std::vector<DRAWITEMSTRUCT> draws;

// Records what a button tells its parent. A WM_COMMAND is noted and still goes on to the default
// handling. A WM_DRAWITEM is copied by value, because the structure lParam points to is only good
// while the message is handled; TRUE then says the item was drawn, although nothing is painted.
LRESULT CALLBACK parent_proc(HWND h, UINT m, WPARAM w, LPARAM l) {
    if (m == WM_COMMAND) commands.push_back({LOWORD(w), HIWORD(w), reinterpret_cast<HWND>(l)});
    if (m == WM_DRAWITEM) {
        draws.push_back(*reinterpret_cast<const DRAWITEMSTRUCT*>(l));
        return TRUE;
    }
    return DefWindowProcA(h, m, w, l);
}

// Handles what is queued and returns without waiting for more. Tests call it after injecting input
// and before they look at commands, draws or pixels.
void drain() {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

class ButtonClass : public ::testing::Test {
protected:
    void SetUp() override {
        commands.clear();
        draws.clear();
        WNDCLASSA wc{};
        wc.lpfnWndProc = parent_proc;
        wc.lpszClassName = "ButtonTestParent";
        // Runs again for each test. Once the name is registered a further call fails, and that
        // result is ignored because the first registration still serves.
        RegisterClassA(&wc);
        parent = CreateWindowExA(0, "ButtonTestParent", "Parent", WS_OVERLAPPEDWINDOW, 50, 50, 300, 200, nullptr,
                                 nullptr, nullptr, nullptr);
        ShowWindow(parent, SW_SHOW);
    }
    // Destroying the parent destroys its child buttons too, so most tests leave theirs alone.
    void TearDown() override { DestroyWindow(parent); }
    // Places an 80 by 24 button at client position 20,30; the pixel, size and drag checks below
    // count on these numbers. For a child window the menu argument carries the control id, which
    // comes back as the low word of WM_COMMAND's wParam.
    HWND make(DWORD style, int id = 42) {
        // The class has to exist before CreateWindowExA can name it.
        win32::ensure_button_class();
        HWND b = CreateWindowExA(0, "BUTTON", "Push", WS_CHILD | WS_VISIBLE | WS_TABSTOP | style, 20, 30, 80, 24,
                                 parent, reinterpret_cast<HMENU>(static_cast<ULONG_PTR>(id)), nullptr, nullptr);
        // Gets the first paint done, so an owner-drawn button has already asked its parent to draw
        // it when this returns.
        drain();
        return b;
    }
    HWND parent = nullptr;
};

// One way of treating a focused button. When clicks is set, exactly one BN_CLICKED is expected;
// otherwise no WM_COMMAND at all.
struct ActivationCase {
    const char* name;
    std::function<void(HWND)> act;
    bool clicks;
};
// googletest finds this by argument-dependent lookup and prints the case's name in place of its
// raw bytes.
void PrintTo(const ActivationCase& c, std::ostream* os) { *os << c.name; }

// Takes the parent window from ButtonClass and the case from the parameter interface; TEST_P needs
// both in one fixture.
class Activation : public ButtonClass, public ::testing::WithParamInterface<ActivationCase> {};

TEST_P(Activation, NotifiesTheParentOnlyWhenActivated) {
    HWND b = make(BS_PUSHBUTTON);
    // The keyboard cases inject keys without naming a window, so the button must hold the focus to
    // get them.
    SetFocus(b);
    drain();
    GetParam().act(b);
    drain();
    if (!GetParam().clicks) {
        EXPECT_TRUE(commands.empty());
        return;
    }
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0].id, 42);
    EXPECT_EQ(commands[0].code, BN_CLICKED);
    EXPECT_EQ(commands[0].from, b);
    // Back to the raised look, nothing held.
    EXPECT_EQ(SendMessageA(b, BM_GETSTATE, 0, 0) & BST_PUSHED, 0);
}

POINT inside(HWND b) { return centre_of(b); }

INSTANTIATE_TEST_SUITE_P(
    Button, Activation,
    ::testing::Values(ActivationCase{"ReleasedInside",
                                     [](HWND b) {
                                         POINT p = inside(b);
                                         click_at(p.x, p.y);
                                     },
                                     true},
                      ActivationCase{"ReleasedOutside",
                                     [](HWND b) {
                                         POINT p = inside(b);
                                         win32::testing::inject_mouse_move(p.x, p.y);
                                         win32::testing::inject_mouse_button(p.x, p.y, true);
                                         // The centre is 40 pixels from the right edge, so moving
                                         // 100 to the right ends 60 pixels outside the button. The
                                         // press began inside, but the place of the release
                                         // decides.
                                         win32::testing::inject_mouse_move(p.x + 100, p.y);
                                         win32::testing::inject_mouse_button(p.x + 100, p.y, false);
                                     },
                                     false},
                      ActivationCase{"DraggedOutAndBack",
                                     [](HWND b) {
                                         POINT p = inside(b);
                                         win32::testing::inject_mouse_move(p.x, p.y);
                                         win32::testing::inject_mouse_button(p.x, p.y, true);
                                         // Leaving the button with the mouse held does not cancel
                                         // the press for good: coming back before the release
                                         // still clicks.
                                         win32::testing::inject_mouse_move(p.x + 100, p.y);
                                         win32::testing::inject_mouse_move(p.x, p.y);
                                         win32::testing::inject_mouse_button(p.x, p.y, false);
                                     },
                                     true},
                      ActivationCase{"Space", [](HWND) { press_key(VK_SPACE); }, true},
                      ActivationCase{"SpaceHeld", [](HWND) { win32::testing::inject_key(VK_SPACE, true); }, false},
                      ActivationCase{"SpaceLostWithTheFocus",
                                     [](HWND) {
                                         win32::testing::inject_key(VK_SPACE, true);
                                         // Lets the button take the key down while it still has
                                         // the focus; otherwise there might be no press to
                                         // abandon.
                                         drain();
                                         SetFocus(nullptr);
                                         win32::testing::inject_key(VK_SPACE, false);
                                     },
                                     false},
                      ActivationCase{"OtherKey", [](HWND) { press_key('A'); }, false},
                      ActivationCase{"ClickMessage", [](HWND b) { SendMessageA(b, BM_CLICK, 0, 0); }, true}),
    [](const auto& info) { return std::string(info.param.name); });

// The state is compared as a whole, not masked, so an extra flag fails the test as surely as a
// missing one.
TEST_F(ButtonClass, StateFollowsPressAndFocus) {
    HWND b = make(BS_PUSHBUTTON);
    EXPECT_EQ(SendMessageA(b, BM_GETSTATE, 0, 0), 0);
    SetFocus(b);
    drain();
    EXPECT_EQ(SendMessageA(b, BM_GETSTATE, 0, 0), BST_FOCUS);
    win32::testing::inject_key(VK_SPACE, true);
    drain();
    EXPECT_EQ(SendMessageA(b, BM_GETSTATE, 0, 0), BST_FOCUS | BST_PUSHED);
    win32::testing::inject_key(VK_SPACE, false);
    drain();
    EXPECT_EQ(SendMessageA(b, BM_GETSTATE, 0, 0), BST_FOCUS);
}

// WM_GETFONT gives 0 until a font is set, then the very handle that was passed in, not one for a
// copy.
TEST_F(ButtonClass, KeepsTheFontItIsGiven) {
    HWND b = make(BS_PUSHBUTTON);
    EXPECT_EQ(SendMessageA(b, WM_GETFONT, 0, 0), 0);
    HFONT f = CreateFontA(-13, 0, 0, 0, FW_BOLD, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "Arial");
    SendMessageA(b, WM_SETFONT, reinterpret_cast<WPARAM>(f), TRUE);
    EXPECT_EQ(reinterpret_cast<HFONT>(SendMessageA(b, WM_GETFONT, 0, 0)), f);
    // The test owns the font, so the button using it goes first and the font is deleted after it.
    DestroyWindow(b);
    DeleteObject(f);
}

// The default button's outline takes its outermost pixels and moves the light edge one pixel in.
// The plain button is light at its corner 20,30; the default one is black at its corner 150,30 and
// light at 151,31.
TEST_F(ButtonClass, DefaultButtonHasABlackOutline) {
    HWND plain = make(BS_PUSHBUTTON, 1);
    // Created directly, since make puts each button in the same place and this one must stand
    // beside the first.
    HWND def = CreateWindowExA(0, "BUTTON", "Def", WS_CHILD | WS_VISIBLE | BS_DEFPUSHBUTTON, 150, 30, 80, 24, parent,
                               reinterpret_cast<HMENU>(static_cast<ULONG_PTR>(2)), nullptr, nullptr);
    drain();
    EXPECT_EQ(client_pixel(parent, 20, 30), 0xFFFFFFu);  // light edge
    EXPECT_EQ(client_pixel(parent, 150, 30), 0x000000u);  // outline
    EXPECT_EQ(client_pixel(parent, 151, 31), 0xFFFFFFu);
    (void)plain;
    (void)def;
}

TEST_F(ButtonClass, OwnerDrawnButtonAsksTheParent) {
    HWND b = make(BS_OWNERDRAW, 7);
    ASSERT_FALSE(draws.empty());
    // Refers into the vector, so it is used only until the next draw is recorded, which may move
    // the elements. The later checks call draws.back() afresh.
    const DRAWITEMSTRUCT& d = draws.back();
    EXPECT_EQ(d.CtlType, UINT(ODT_BUTTON));
    EXPECT_EQ(d.CtlID, 7u);
    EXPECT_EQ(d.hwndItem, b);
    EXPECT_EQ(d.rcItem.right - d.rcItem.left, 80);
    EXPECT_EQ(d.rcItem.bottom - d.rcItem.top, 24);
    EXPECT_EQ(d.itemState, 0u);
    SetFocus(b);
    drain();
    EXPECT_EQ(draws.back().itemState, UINT(ODS_FOCUS));
    POINT p = centre_of(b);
    win32::testing::inject_mouse_move(p.x, p.y);
    win32::testing::inject_mouse_button(p.x, p.y, true);
    drain();
    EXPECT_EQ(draws.back().itemState, UINT(ODS_FOCUS | ODS_SELECTED));
    win32::testing::inject_mouse_button(p.x, p.y, false);
    drain();
    EXPECT_EQ(draws.back().itemState, UINT(ODS_FOCUS));
    // Focus changes and redraws leave no WM_COMMAND behind, so only the click counts.
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0].id, 7);
}

TEST(MessageBoxAlone, WithoutOwnerReturnsOk) {
    BoxWatcher boxes;
    EXPECT_EQ(MessageBoxA(nullptr, "First line\nSecond line", nullptr, MB_OK | MB_ICONERROR), IDOK);
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].owner, nullptr);
    EXPECT_EQ(boxes.boxes[0].text, "First line\nSecond line");
    // A watcher of its own, so that index 0 in each means its own box and the two heights can be
    // compared.
    BoxWatcher one_line;
    MessageBoxA(nullptr, "First line", "Caption", MB_OK);
    ASSERT_EQ(one_line.boxes.size(), 1u);
    // Two lines make a taller box than one.
    EXPECT_GT(boxes.rects[0].bottom - boxes.rects[0].top, one_line.rects[0].bottom - one_line.rects[0].top);
}

TEST(MessageBoxAlone, HugeTextIsCutToTheScreen) {
    // Two shapes of too much text: one unbroken word of 200000 letters, with no space to wrap at,
    // strains the width, and 20000 short lines strain the height.
    const std::string texts[] = {std::string(200000, 'W'), [] {
                                     std::string t;
                                     for (int i = 0; i < 20000; ++i) t += "line " + std::to_string(i) + "\n";
                                     return t;
                                 }()};
    for (const auto& text : texts) {
        BoxWatcher boxes;
        EXPECT_EQ(MessageBoxA(nullptr, text.c_str(), "Big", MB_OK), IDOK);
        ASSERT_EQ(boxes.rects.size(), 1u);
        const RECT& r = boxes.rects[0];
        EXPECT_GE(r.top, 0);
        EXPECT_LE(r.bottom, kScreenH);
        EXPECT_LE(r.right - r.left, kScreenW);
    }
}

}  // namespace
