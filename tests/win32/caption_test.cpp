// The caption of an overlapped window: its boxes act on release, the
// minimised and maximised states with their WM_SIZE kinds, double clicks
// and drags on the caption, Alt+F4, and the desktop's own changes.
#include <gtest/gtest.h>
#include <win32/testing.h>

#include "win32_test_util.h"

// Rectangles compared and printed by the checks below.
inline bool operator==(const RECT& a, const RECT& b) {
    // RECT is a plain C struct without comparison or printing, which EXPECT_EQ needs. Both
    // operators stand outside the unnamed namespace, beside RECT, so that the lookup from inside
    // the test library finds them.
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}
inline std::ostream& operator<<(std::ostream& os, const RECT& r) {
    return os << "{" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << "}";
}

namespace {

using namespace wtest;
namespace lt = win32::testing;

// The frame takes 8 pixels of the width and 27 of the height (4 on each side and 19 of caption),
// so the client area is 300 by 200.
constexpr int kX = 50, kY = 60, kW = 308, kH = 227;
constexpr RECT kNormal{kX, kY, kX + kW, kY + kH};
// The headless screen of the test program has no panels: the work area is
// the screen, and a maximised window's frame lies just off it.
constexpr RECT kMaximized{-4, -4, 1366 + 4, 768 + 4};

// Makes the window most tests start from, shown and painted. The log is emptied last, so a test
// finds only the messages it caused itself.
HWND shown_window() {
    HWND h = CreateWindowExA(0, recording_class(), "Caption", WS_OVERLAPPEDWINDOW, kX, kY, kW, kH, nullptr, nullptr,
                             nullptr, nullptr);
    ShowWindow(h, SW_SHOW);
    pump();
    log().clear();
    return h;
}

enum class Box { minimize, maximize, close };

// The middle of a caption box, on the screen.
POINT box_point(HWND h, Box b) {
    // Counts from the right edge: 4 of frame and 2 of margin, then boxes 16 wide, with a gap of 2
    // between close and maximise and none between maximise and minimise. For a window at kNormal,
    // whose right edge is 358, the middles lie at x = 344, 326 and 310, all at y = 73.
    RECT r = window_rect(h);
    int right_of_box = r.right - 4 - 2;
    if (b != Box::close) right_of_box -= 16 + 2;
    if (b == Box::minimize) right_of_box -= 16;
    return POINT{right_of_box - 8, r.top + 4 + 2 + 7};
}

// These helpers take screen points and put input in the queue; the window reacts once the test
// pumps or dispatches messages.
void press(POINT p) { lt::inject_mouse_button(p.x, p.y, true); }
void release(POINT p) { lt::inject_mouse_button(p.x, p.y, false); }
void move(POINT p) { lt::inject_mouse_move(p.x, p.y); }
void click(POINT p) {
    press(p);
    release(p);
}

// The WM_SIZE messages the window got: kind and client size.
struct SizeMsg {
    // The kind is the wparam of WM_SIZE, one of the SIZE_ values; the equality lets whole lists be
    // compared, order included.
    WPARAM kind;
    int cx, cy;
    bool operator==(const SizeMsg&) const = default;
};
std::ostream& operator<<(std::ostream& os, const SizeMsg& s) {
    return os << "{" << s.kind << ", " << s.cx << " x " << s.cy << "}";
}
// Gives the messages in the order they came, so a test sees a repeated WM_SIZE as well as a
// missing one. The lparam packs the client width in its low word and the height in its high word.
std::vector<SizeMsg> sizes(HWND h) {
    std::vector<SizeMsg> out;
    for (auto& e : log().entries())
        if (e.hwnd == h && e.msg == WM_SIZE) out.push_back({e.wparam, LOWORD(e.lparam), HIWORD(e.lparam)});
    return out;
}
// The system commands the window got, but the SC_MOVE of every press on
// the caption.
std::vector<WPARAM> commands(HWND h) {
    // The low four bits of a WM_SYSCOMMAND wparam are used by the system itself, so they are
    // masked off before a command is compared or returned.
    std::vector<WPARAM> out;
    for (auto& e : log().entries())
        if (e.hwnd == h && e.msg == WM_SYSCOMMAND && (e.wparam & 0xFFF0) != SC_MOVE) out.push_back(e.wparam & 0xFFF0);
    return out;
}

constexpr SizeMsg kRestoredSize{SIZE_RESTORED, kW - 8, kH - 27};
// The maximised frame lies off the screen by 4 on each side, so the client gets the full width of
// 1366 and loses only the caption's 19 rows: 768 - 19 = 749.
constexpr SizeMsg kMaximizedSize{SIZE_MAXIMIZED, 1366, 768 - 19};
constexpr SizeMsg kMinimizedSize{SIZE_MINIMIZED, 0, 0};

// ---------------------------------------------------------------------------
// The boxes: a click does what the box says; the window follows.

TEST(CaptionBoxes, AClickDoesWhatTheBoxSays) {
    struct Case {
        const char* name;
        Box box;
        WPARAM command;
        bool iconic, zoomed;
        RECT rect;
        std::vector<SizeMsg> sizes;
    } cases[] = {
        {"minimise", Box::minimize, SC_MINIMIZE, true, false, kNormal, {kMinimizedSize}},
        {"maximise", Box::maximize, SC_MAXIMIZE, false, true, kMaximized, {kMaximizedSize}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new window for each case, so neither starts from the state the other left.
        WindowGuard w(shown_window());
        click(box_point(w, c.box));
        pump();
        EXPECT_EQ(commands(w), std::vector<WPARAM>{c.command});
        EXPECT_EQ(bool(IsIconic(w)), c.iconic);
        EXPECT_EQ(bool(IsZoomed(w)), c.zoomed);
        EXPECT_EQ(window_rect(w), c.rect);
        EXPECT_EQ(sizes(w), c.sizes);
        // The state is checked in three places that must agree: the queries above, the style bits
        // here and the native window below.
        EXPECT_EQ((GetWindowLongPtrA(w, GWL_STYLE) & (WS_MINIMIZE | WS_MAXIMIZE)),
                  LONG_PTR((c.iconic ? WS_MINIMIZE : 0) | (c.zoomed ? WS_MAXIMIZE : 0)));
        const auto native = lt::native_state(w);
        EXPECT_EQ(native.minimized, c.iconic);
        EXPECT_EQ(native.maximized, c.zoomed) << "the desktop is told, for its task bar";
        // A minimised window keeps its normal rectangle, natively too; the state alone says that
        // it is minimised.
        EXPECT_EQ(native.rect, c.rect);
    }
}

TEST(CaptionBoxes, TheMaximiseBoxOfAMaximisedWindowRestoresIt) {
    WindowGuard w(shown_window());
    click(box_point(w, Box::maximize));
    pump();
    log().clear();
    // The point is worked out anew, as the box moved with the window: the right edge is now 1370,
    // which puts the middle at (1356, 9).
    click(box_point(w, Box::maximize));
    pump();
    EXPECT_EQ(commands(w), std::vector<WPARAM>{SC_RESTORE});
    EXPECT_FALSE(IsZoomed(w));
    EXPECT_EQ(window_rect(w), kNormal);
    EXPECT_EQ(sizes(w), std::vector<SizeMsg>{kRestoredSize});
    EXPECT_EQ(lt::native_state(w).rect, kNormal);
    EXPECT_FALSE(lt::native_state(w).maximized);
}

TEST(CaptionBoxes, TheCloseBoxClosesOnRelease) {
    WindowGuard w(shown_window());
    press(box_point(w, Box::close));
    // Held: nothing closed yet, the box drawn pushed in.
    MSG m;
    // Dispatches what comes before the press and stops with the press itself in hand, not yet
    // dispatched, so the window can be looked at while the button is down.
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
        if (m.message == WM_NCLBUTTONDOWN) break;
        DispatchMessageA(&m);
    }
    ASSERT_EQ(m.message, UINT(WM_NCLBUTTONDOWN));
    EXPECT_EQ(m.wParam, WPARAM(HTCLOSE));
    EXPECT_TRUE(IsWindow(w));
    // Queued before the press is dispatched, because handling the press tracks the box until the
    // button is released; without a release waiting, DispatchMessageA would not come back.
    release(box_point(w, Box::close));
    DispatchMessageA(&m);
    pump();
    EXPECT_FALSE(IsWindow(w));
    // The close box goes the whole way in this order: a system command, then WM_CLOSE, then the
    // destruction.
    EXPECT_EQ(log().messages({WM_SYSCOMMAND, WM_CLOSE, WM_DESTROY}),
              (std::vector<UINT>{WM_SYSCOMMAND, WM_CLOSE, WM_DESTROY}));
}

// Pressing, moving off and releasing cancels; coming back before the
// release does not.
TEST(CaptionBoxes, OnlyAReleaseOverTheBoxCounts) {
    struct Case {
        const char* name;
        bool back;
        bool acts;
    } cases[] = {{"moved off", false, false}, {"moved off and back", true, true}};
    for (Box box : {Box::minimize, Box::maximize, Box::close})
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " box " + std::to_string(int(box)));
            WindowGuard w(shown_window());
            // 40 to the left and 60 down is clear of the boxes and below the caption: from the
            // close box at (344, 73) it is (304, 133), in the client area.
            const POINT on = box_point(w, box), off{on.x - 40, on.y + 60};
            press(on);
            move(off);
            if (c.back) move(on);
            release(c.back ? on : off);
            pump();
            // One command if the release counted, none if it did not; the press alone must not
            // send any.
            EXPECT_EQ(commands(w).size(), c.acts ? 1u : 0u);
            if (!c.acts) {
                EXPECT_TRUE(IsWindow(w));
                EXPECT_FALSE(IsIconic(w));
                EXPECT_FALSE(IsZoomed(w));
                EXPECT_EQ(window_rect(w), kNormal);
            }
            // Tracking a box captures the mouse, and the capture has to be given up whether the
            // click counted or not.
            EXPECT_EQ(GetCapture(), nullptr);
        }
}

// A held box is drawn sunken: its top-left corner turns dark, and light
// again once it is let go.
std::uint32_t box_corner(HWND h) {
    // Steps from the middle of the box to its top-left pixel, 8 left and 7 up, and makes the point
    // relative to the window, as the snapshot is. At kNormal that is (268, 6).
    const RECT r = window_rect(h);
    const POINT on = box_point(h, Box::maximize);
    return lt::window_snapshot(h).at(on.x - 8 - r.left, on.y - 7 - r.top);
}

TEST(CaptionBoxes, AHeldBoxIsDrawnPushedIn) {
    // Static, as the hook below captures nothing and could not reach a local; emptied because a
    // static keeps its content if the test runs again in the same process.
    static std::vector<std::uint32_t> corners;
    corners.clear();
    WindowGuard w(shown_window());
    corners.push_back(box_corner(w));
    // Looked at from inside the box's tracking, which runs until the release.
    reply_hook() = [](HWND h, UINT m, WPARAM, LPARAM, bool&) -> LRESULT {
        // The press does not return until the button is let go, so a message is posted to be
        // handled while the box is being tracked. That is when the pushed-in look can be read.
        if (m == WM_NCLBUTTONDOWN) PostMessageA(h, WM_USER + 1, 0, 0);
        if (m == WM_USER + 1) {
            corners.push_back(box_corner(h));
            const POINT on = box_point(h, Box::maximize);
            // Let go 40 below the box, which ends the tracking without maximising; the window must
            // therefore still be unzoomed at the end.
            release(POINT{on.x, on.y + 40});
        }
        return 0;
    };
    press(box_point(w, Box::maximize));
    pump();
    // Taken out so that the hook does not act on messages of later tests.
    reply_hook() = nullptr;
    corners.push_back(box_corner(w));
    // Light before, dark while held, light again after the release.
    EXPECT_EQ(corners, (std::vector<std::uint32_t>{0xD4D0C8u, 0x404040u, 0xD4D0C8u}));
    EXPECT_FALSE(IsZoomed(w));
}

TEST(CaptionBoxes, WindowsWithoutTheStylesHaveOnlyTheCloseBox) {
    HWND h = CreateWindowExA(0, recording_class(), "Plain", WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU, kX, kY, kW, kH,
                             nullptr, nullptr, nullptr, nullptr);
    WindowGuard w(h);
    ShowWindow(w, SW_SHOW);
    pump();
    log().clear();
    // Where the maximise box would be is caption.
    const POINT p = box_point(w, Box::maximize);
    const RECT r = window_rect(w);
    // The active caption's colour, so no box is drawn at this point; the click after it shows that
    // none reacts there either.
    EXPECT_EQ(lt::window_snapshot(w).at(p.x - r.left, p.y - r.top), 0x0A246Au);
    click(p);
    pump();
    EXPECT_FALSE(IsZoomed(w));
    EXPECT_TRUE(commands(w).empty());
}

// ---------------------------------------------------------------------------
// ShowWindow's state commands, one after another, and the native window.

TEST(ShowWindowStates, EachCommandLeavesTheStateItNames) {
    // The steps form one chain: each starts from the state the one before it left. An empty sizes
    // list means the command must not send WM_SIZE, as when a maximised window is maximised again
    // or SW_SHOW meets a minimised one.
    struct Step {
        int cmd;
        bool iconic, zoomed;
        RECT rect;
        std::vector<SizeMsg> sizes;
    } steps[] = {
        {SW_MAXIMIZE, false, true, kMaximized, {kMaximizedSize}},
        {SW_MAXIMIZE, false, true, kMaximized, {}},
        {SW_MINIMIZE, true, false, kMaximized, {kMinimizedSize}},
        // Restored from the minimised state to the maximised one it left.
        {SW_RESTORE, false, true, kMaximized, {kMaximizedSize}},
        {SW_RESTORE, false, false, kNormal, {kRestoredSize}},
        {SW_SHOWMINIMIZED, true, false, kNormal, {kMinimizedSize}},
        {SW_SHOWMAXIMIZED, false, true, kMaximized, {kMaximizedSize}},
        {SW_SHOWNORMAL, false, false, kNormal, {kRestoredSize}},
        {SW_SHOWMINNOACTIVE, true, false, kNormal, {kMinimizedSize}},
        {SW_SHOW, true, false, kNormal, {}},
        {SW_RESTORE, false, false, kNormal, {kRestoredSize}},
        {SW_RESTORE, false, false, kNormal, {}},
    };
    WindowGuard w(shown_window());
    int i = 0;
    for (const Step& s : steps) {
        SCOPED_TRACE("step " + std::to_string(i++) + ", command " + std::to_string(s.cmd));
        // Emptied for each step, so sizes() gives the messages of this command alone.
        log().clear();
        ShowWindow(w, s.cmd);
        pump();
        EXPECT_TRUE(IsWindowVisible(w));
        EXPECT_EQ(bool(IsIconic(w)), s.iconic);
        EXPECT_EQ(bool(IsZoomed(w)), s.zoomed);
        // Minimising leaves the rectangle as it was: kMaximized when the window was maximised
        // before, kNormal otherwise.
        EXPECT_EQ(window_rect(w), s.rect);
        EXPECT_EQ(sizes(w), s.sizes);
        const auto native = lt::native_state(w);
        EXPECT_TRUE(native.visible);
        EXPECT_EQ(native.minimized, s.iconic);
        EXPECT_EQ(native.rect, s.rect);
    }
}

TEST(ShowWindowStates, AHiddenWindowIsShownInTheState) {
    HWND h = CreateWindowExA(0, recording_class(), "Hidden", WS_OVERLAPPEDWINDOW, kX, kY, kW, kH, nullptr, nullptr,
                             nullptr, nullptr);
    WindowGuard w(h);
    // The first show of the window goes straight to the maximised state, without a normal one
    // before it.
    ShowWindow(w, SW_SHOWMAXIMIZED);
    pump();
    EXPECT_TRUE(IsWindowVisible(w));
    EXPECT_TRUE(IsZoomed(w));
    EXPECT_EQ(GetActiveWindow(), HWND(w));
    EXPECT_TRUE(lt::native_state(w).visible);
    // Though never shown at its normal size, the window still knows the rectangle it was created
    // with and returns to it.
    ShowWindow(w, SW_RESTORE);
    EXPECT_EQ(window_rect(w), kNormal);
}

// Minimising hands the activation and the focus on.
TEST(ShowWindowStates, MinimisingDeactivates) {
    WindowGuard w(shown_window());
    ASSERT_EQ(GetActiveWindow(), HWND(w));
    ShowWindow(w, SW_MINIMIZE);
    pump();
    // No other window of the test can take over, so nothing is active and nothing has the focus
    // until the restore brings both back.
    EXPECT_EQ(GetActiveWindow(), nullptr);
    EXPECT_EQ(GetFocus(), nullptr);
    ShowWindow(w, SW_RESTORE);
    pump();
    EXPECT_EQ(GetActiveWindow(), HWND(w));
    EXPECT_EQ(GetFocus(), HWND(w));
}

// ---------------------------------------------------------------------------
// The caption itself.

TEST(CaptionClicks, ADoubleClickMaximisesAndRestores) {
    // The press reaches the layer either as a plain press or, where the
    // desktop took it to move the window, as a caption press.
    for (bool through_desktop : {false, true}) {
        SCOPED_TRACE(through_desktop ? "caption press" : "mouse press");
        WindowGuard w(shown_window());
        // Reads the rectangle at each call, so the second double click meets the caption where it
        // is by then: (110, 72) on the normal window, (56, 8) on the maximised one.
        auto double_click = [&] {
            RECT r = window_rect(w);
            const POINT p{r.left + 60, r.top + 12};
            for (int i = 0; i < 2; ++i) {
                // A caption press is given relative to the window, a click in screen coordinates;
                // both hit the same spot.
                if (through_desktop) lt::inject_caption_press(w, p.x - r.left, p.y - r.top);
                else click(p);
            }
            pump();
        };
        double_click();
        EXPECT_TRUE(IsZoomed(w));
        EXPECT_EQ(window_rect(w), kMaximized);
        EXPECT_EQ(commands(w), std::vector<WPARAM>{SC_MAXIMIZE});
        double_click();
        EXPECT_FALSE(IsZoomed(w));
        EXPECT_EQ(window_rect(w), kNormal);
    }
}

TEST(CaptionClicks, SingleClicksOnTheCaptionChangeNothing) {
    WindowGuard w(shown_window());
    const RECT r = window_rect(w);
    click(POINT{r.left + 60, r.top + 12});
    pump();
    // 60 pixels along from the first click.
    click(POINT{r.left + 120, r.top + 12});  // too far from the first for a double click
    pump();
    EXPECT_FALSE(IsZoomed(w));
    EXPECT_EQ(window_rect(w), kNormal);
}

TEST(CaptionClicks, DraggingAMaximisedCaptionRestoresTheWindowUnderThePointer) {
    WindowGuard w(shown_window());
    ShowWindow(w, SW_MAXIMIZE);
    pump();
    // Three quarters along the caption.
    const POINT start{1366 * 3 / 4, 8}, end{700, 300};
    // Pressed at (1024, 8), as 1366 * 3 / 4 is cut to a whole number. The maximised frame starts
    // at -4, so that is 12 below its top.
    press(start);
    move(POINT{start.x + 1, start.y + 1});  // within the drag distance: nothing yet
    // Far enough to count as a drag; from here the window is restored and follows the pointer to
    // the end point.
    move(POINT{start.x + 30, start.y + 30});
    move(end);
    release(end);
    pump();
    EXPECT_FALSE(IsZoomed(w));
    const RECT r = window_rect(w);
    EXPECT_EQ(r.right - r.left, kW);
    EXPECT_EQ(r.bottom - r.top, kH);
    // The pointer is where it held the caption: same height, same share of its length.
    EXPECT_EQ(end.y - r.top, start.y - kMaximized.top);
    // The press was at 1028 of 1374, about 0.748 of the caption. On the restored width of 308 that
    // is about 230 pixels from the left edge, and the tolerance of 0.02 allows some 6 pixels for
    // rounding.
    EXPECT_NEAR(double(end.x - r.left) / kW, double(start.x - kMaximized.left) / (1366 + 8), 0.02);
    EXPECT_EQ(lt::native_state(w).rect, r);
    EXPECT_EQ(GetCapture(), nullptr);
}

TEST(CaptionClicks, AClickOnAMaximisedCaptionKeepsItMaximised) {
    WindowGuard w(shown_window());
    ShowWindow(w, SW_MAXIMIZE);
    pump();
    // A press and a release without a move between them: a drag is what restores the window, not
    // the press that might begin one.
    click(POINT{400, 8});
    pump();
    EXPECT_TRUE(IsZoomed(w));
    EXPECT_EQ(window_rect(w), kMaximized);
}

// ---------------------------------------------------------------------------
// Keys.

TEST(SystemKeys, AltF4ClosesTheActiveWindow) {
    struct Case {
        const char* name;
        bool alt;
        bool closes;
        bool focus_in_child;
    } cases[] = {
        {"Alt+F4", true, true, false},
        {"Alt+F4 with the focus in a child", true, true, true},
        {"F4 alone", false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WindowGuard w(shown_window());
        if (c.focus_in_child) {
            // With the focus in the child, the keys go to the child, yet it is the top-level
            // window that must get the command and close.
            HWND child = CreateWindowExA(0, recording_class(), "", WS_CHILD | WS_VISIBLE, 0, 0, 50, 20, w, nullptr,
                                         nullptr, nullptr);
            SetFocus(child);
        }
        pump();
        log().clear();
        // Alt goes down before F4 and comes up after it, so F4 is pressed and released with Alt
        // held.
        if (c.alt) lt::inject_key(VK_MENU, true);
        lt::inject_key(VK_F4, true);
        lt::inject_key(VK_F4, false);
        if (c.alt) lt::inject_key(VK_MENU, false);
        pump();
        EXPECT_EQ(!IsWindow(w), c.closes);
        if (c.closes) {
            // Alt and F4 reach the focus as system keys; the window closes.
            EXPECT_EQ(log().messages({WM_SYSKEYDOWN, WM_KEYDOWN}), (std::vector<UINT>{WM_SYSKEYDOWN, WM_SYSKEYDOWN}));
            // Looked up by the top-level window: its handle is gone by now, but the log entries
            // still carry its value.
            EXPECT_EQ(log().messages({WM_SYSCOMMAND, WM_CLOSE, WM_DESTROY}, w),
                      (std::vector<UINT>{WM_SYSCOMMAND, WM_CLOSE, WM_DESTROY}));
            EXPECT_EQ(commands(w), std::vector<WPARAM>{SC_CLOSE});
        } else {
            // Without Alt, F4 is an ordinary key: one WM_KEYDOWN, and the window stays.
            EXPECT_EQ(log().count(WM_SYSKEYDOWN), 0);
            EXPECT_EQ(log().count(WM_KEYDOWN), 1);
        }
    }
}

TEST(SystemKeys, KeysWithAltHeldAreSystemKeys) {
    WindowGuard w(shown_window());
    lt::inject_key(VK_MENU, true);
    lt::inject_key('X', true);
    lt::inject_key('X', false);
    lt::inject_key(VK_MENU, false);
    // Pressed again after Alt is up, to show that the key is ordinary once more and no trace of
    // Alt remains.
    lt::inject_key('X', true);
    pump();
    std::vector<std::pair<UINT, WPARAM>> keys;
    // The range from WM_KEYDOWN to WM_SYSCHAR also holds the character messages; they are left out
    // here and counted separately below.
    for (auto& e : log().entries())
        if (e.hwnd == w.hwnd && e.msg >= WM_KEYDOWN && e.msg <= WM_SYSCHAR && e.msg != WM_CHAR && e.msg != WM_SYSCHAR)
            keys.emplace_back(e.msg, e.wparam);
    const std::vector<std::pair<UINT, WPARAM>> want{
        {WM_SYSKEYDOWN, VK_MENU}, {WM_SYSKEYDOWN, 'X'}, {WM_SYSKEYUP, 'X'}, {WM_SYSKEYUP, VK_MENU}, {WM_KEYDOWN, 'X'}};
    EXPECT_EQ(keys, want);
    // X was pressed once with Alt and once without, so there is one character message of each
    // kind.
    EXPECT_EQ(log().count(WM_SYSCHAR, w), 1);
    EXPECT_EQ(log().count(WM_CHAR, w), 1);
}

// ---------------------------------------------------------------------------
// The desktop's own changes are followed.

TEST(DesktopChanges, MinimiseAndRestoreByTheDesktopAreFollowed) {
    WindowGuard w(shown_window());
    lt::inject_desktop_change(w, lt::DesktopChange::minimized);
    pump();
    EXPECT_TRUE(IsIconic(w));
    // The program's side reacts as to a minimise of its own: the same WM_SIZE, and the activation
    // is lost.
    EXPECT_EQ(sizes(w), std::vector<SizeMsg>{kMinimizedSize});
    EXPECT_EQ(GetActiveWindow(), nullptr);
    EXPECT_FALSE(lt::native_state(w).minimized) << "the desktop's own change is not asked back";
    log().clear();
    lt::inject_desktop_change(w, lt::DesktopChange::restored);
    // The restore and the return of the focus are two separate changes by the desktop, so both are
    // injected before the activation is checked.
    lt::inject_desktop_change(w, lt::DesktopChange::focus_gained);
    pump();
    EXPECT_FALSE(IsIconic(w));
    EXPECT_EQ(sizes(w), std::vector<SizeMsg>{kRestoredSize});
    EXPECT_EQ(GetActiveWindow(), HWND(w));
    EXPECT_EQ(window_rect(w), kNormal);
}

TEST(DesktopChanges, AMaximiseByTheDesktopIsFollowedAndUndone) {
    WindowGuard w(shown_window());
    lt::inject_desktop_change(w, lt::DesktopChange::maximized);
    pump();
    EXPECT_TRUE(IsZoomed(w));
    // The kind is SIZE_MAXIMIZED but the client is still 300 by 200: the injected change brings no
    // new rectangle, and the layer does not work one out itself.
    EXPECT_EQ(sizes(w), (std::vector<SizeMsg>{SizeMsg{SIZE_MAXIMIZED, kW - 8, kH - 27}}));
    EXPECT_FALSE(lt::native_state(w).maximized) << "the desktop's own change is not asked back";
    log().clear();
    lt::inject_desktop_change(w, lt::DesktopChange::restored);
    pump();
    EXPECT_FALSE(IsZoomed(w));
    EXPECT_EQ(sizes(w), std::vector<SizeMsg>{kRestoredSize});
}

// Another program's window becoming active deactivates ours; coming back
// activates it and gives it the focus again.
TEST(DesktopChanges, ActivationFollowsTheDesktop) {
    WindowGuard w(shown_window());
    const RECT r = window_rect(w);
    // Relative to the window, as snapshots are; the pixel shows the caption's background, whose
    // colour tells active from inactive.
    const POINT in_caption{120 - 0, 12};
    ASSERT_EQ(lt::window_snapshot(w).at(in_caption.x, in_caption.y), 0x0A246Au);
    lt::inject_desktop_change(w, lt::DesktopChange::focus_lost);
    pump();
    EXPECT_EQ(GetActiveWindow(), nullptr);
    EXPECT_EQ(GetFocus(), nullptr);
    EXPECT_EQ(log().count(WM_KILLFOCUS, w), 1);
    // The caption is repainted in its inactive colour, so the change shows on the window as well
    // as in the queries.
    EXPECT_EQ(lt::window_snapshot(w).at(in_caption.x, in_caption.y), 0x808080u);
    // The same window gets activation, focus and caption colour back without a click or a call
    // from the program.
    lt::inject_desktop_change(w, lt::DesktopChange::focus_gained);
    pump();
    EXPECT_EQ(GetActiveWindow(), HWND(w));
    EXPECT_EQ(GetFocus(), HWND(w));
    EXPECT_EQ(lt::window_snapshot(w).at(in_caption.x, in_caption.y), 0x0A246Au);
    (void)r;
}

// ---------------------------------------------------------------------------

TEST(NativeWindow, CarriesTheProgramsIcon) {
    WindowGuard w(shown_window());
    // A null module means the running program, so the test needs an icon group named MAINICON
    // linked into it.
    HRSRC res = FindResourceA(nullptr, "MAINICON", RT_GROUP_ICON);
    ASSERT_NE(res, nullptr);
    // Compares the number of bytes with the size of the resource: the icon reached the native
    // window whole, though its content is not looked at.
    EXPECT_EQ(lt::native_state(w).icon_bytes, std::size_t(SizeofResource(nullptr, res)));
}

}  // namespace
