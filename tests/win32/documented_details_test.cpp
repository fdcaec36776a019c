// Activation on minimising and on clicks, the previous-key-state bit of key
// messages, MSG.pt of the messages a thread retrieves, and which windows a
// message box disables.
#include <windows.h>
#include <win32/testing.h>

#include "win32_test_util.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>
#include <vector>

namespace {

using namespace wtest;
namespace lt = win32::testing;

// The window is created with WS_VISIBLE, so the last one made is the active one, which the tests
// assert before they start. Callers pass x as 20, 400 or 700; at a width of 300 these cover 20 to
// 320, 400 to 700 and 700 to 1000, so no two overlap and a click meant for one cannot land on
// another.
HWND top_window(const char* title, int x, DWORD extra = 0) {
    return CreateWindowExA(0, recording_class(), title, WS_OVERLAPPEDWINDOW | WS_VISIBLE | extra, x, 50, 300, 200,
                           nullptr, nullptr, nullptr, nullptr);
}

// The WM_ACTIVATE codes (LOWORD of wParam) a window got.
std::vector<WPARAM> activations(HWND h) {
    // Reads the shared log in the order the messages came, so callers clear it just before the
    // action they look at. The high word of wParam is dropped here, and the codes compare equal
    // whether or not the window was minimised.
    std::vector<WPARAM> out;
    for (auto& e : log().entries())
        if (e.msg == WM_ACTIVATE && e.hwnd == h) out.push_back(LOWORD(e.wparam));
    return out;
}

TEST(Activation, MinimisingTheActiveWindowActivatesTheNextOne) {
    struct Case {
        const char* what;
        int cmd;
        // Set up with SW_SHOWMINNOACTIVE, which leaves the main window active.
        bool other_minimised;  // the only other window is minimised already
        // When false, no window is expected to be active or to have the focus afterwards.
        bool other_active;  // the other window is active after
    } cases[] = {
        {"SW_MINIMIZE hands the activation to the next window", SW_MINIMIZE, false, true},
        {"a minimised window is passed over", SW_MINIMIZE, true, false},
        {"SW_SHOWMINNOACTIVE activates nothing", SW_SHOWMINNOACTIVE, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WindowGuard other(top_window("Other", 400));
        WindowGuard w(top_window("Main", 20));
        if (c.other_minimised) ShowWindow(other, SW_SHOWMINNOACTIVE);
        pump();
        ASSERT_EQ(GetActiveWindow(), w.hwnd);
        // Creating the two windows has already logged activations; without this they would be
        // counted with those of the minimising.
        log().clear();
        ShowWindow(w, c.cmd);
        pump();
        EXPECT_EQ(GetActiveWindow(), c.other_active ? other.hwnd : nullptr);
        EXPECT_EQ(GetFocus(), c.other_active ? other.hwnd : nullptr);
        // The whole list is compared, so a second WA_INACTIVE fails as well as a missing one. It
        // is the same for all the cases, even where nothing else becomes active.
        EXPECT_EQ(activations(w), std::vector<WPARAM>{WA_INACTIVE});
        EXPECT_EQ(activations(other), c.other_active ? std::vector<WPARAM>{WA_ACTIVE} : std::vector<WPARAM>{});
    }
}

// The high word of WM_ACTIVATE's wParam: whether the window is minimised.
TEST(Activation, TheHighWordSaysTheWindowIsMinimised) {
    WindowGuard other(top_window("Other", 400));
    WindowGuard w(top_window("Main", 20));
    pump();
    ASSERT_EQ(GetActiveWindow(), w.hwnd);
    // Keeps both halves of wParam: the code and whether the high word is non-zero. Any non-zero
    // value counts as minimised.
    const auto words = [](HWND h) {
        std::vector<std::pair<WPARAM, bool>> out;
        for (auto& e : log().entries())
            if (e.msg == WM_ACTIVATE && e.hwnd == h) out.emplace_back(LOWORD(e.wparam), HIWORD(e.wparam) != 0);
        return out;
    };
    using Said = std::vector<std::pair<WPARAM, bool>>;
    log().clear();
    ShowWindow(w, SW_MINIMIZE);
    pump();
    // The window being minimised must count as minimised by the time it hears of its deactivation,
    // while the one taking over is on the screen and gets a zero high word.
    EXPECT_EQ(words(w), (Said{{WA_INACTIVE, true}}));
    EXPECT_EQ(words(other), (Said{{WA_ACTIVE, false}}));
    // Cleared again so that the lists below hold only what the restore caused.
    log().clear();
    ShowWindow(w, SW_RESTORE);
    pump();
    ASSERT_EQ(GetActiveWindow(), w.hwnd);
    EXPECT_EQ(words(w), (Said{{WA_ACTIVE, false}}));
    EXPECT_EQ(words(other), (Said{{WA_INACTIVE, false}}));
}

TEST(Activation, MinimisingAWindowThatIsNotActiveLeavesTheActiveOne) {
    // The second window is created last and so holds the activation; the first is minimised from
    // behind it.
    WindowGuard a(top_window("A", 20));
    WindowGuard b(top_window("B", 400));
    pump();
    ASSERT_EQ(GetActiveWindow(), b.hwnd);
    log().clear();
    ShowWindow(a, SW_MINIMIZE);
    pump();
    EXPECT_EQ(GetActiveWindow(), b.hwnd);
    // Staying active is not enough: a deactivation followed by a new activation would end in the
    // same state but leave two entries here.
    EXPECT_TRUE(activations(b).empty());
}

TEST(Activation, TheWayAWindowWasActivatedIsSaid) {
    struct Case {
        const char* what;
        int how;  // 0: click on the client area, 1: click on the caption, 2: SetFocus
        WPARAM code;
    } cases[] = {
        {"a click on the client area", 0, WA_CLICKACTIVE},
        {"a click on the caption", 1, WA_CLICKACTIVE},
        {"SetFocus", 2, WA_ACTIVE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WindowGuard a(top_window("A", 20));
        WindowGuard b(top_window("B", 400));
        pump();
        ASSERT_EQ(GetActiveWindow(), b.hwnd);
        log().clear();
        const RECT r = window_rect(a);
        if (c.how <= 1) {
            // Both points are 100 to the right of the window's left edge. In a window 200 high,
            // 100 below the top is well inside the client area and 10 below it is on the caption.
            const int x = r.left + 100, y = c.how == 0 ? r.top + 100 : r.top + 10;
            lt::inject_mouse_button(x, y, true);
            // The release is queued together with the press, so no button is still down when the
            // next case starts.
            lt::inject_mouse_button(x, y, false);
        } else {
            // Giving the focus to a window that is not active activates it, but with the code for
            // anything other than a click.
            SetFocus(a);
        }
        pump();
        EXPECT_EQ(GetActiveWindow(), a.hwnd);
        EXPECT_EQ(activations(a), std::vector<WPARAM>{c.code});
        EXPECT_EQ(activations(b), std::vector<WPARAM>{WA_INACTIVE});
    }
}

// ------------------------------------------------------------------ input details

// Every message retrieved by this thread until the queue is empty.
std::vector<MSG> retrieve_all() {
    std::vector<MSG> out;
    MSG m;
    // TranslateMessage posts a WM_CHAR for a character key while the loop runs, so the characters
    // are retrieved and returned too. Dispatching matters for the end of the loop: a WM_PAINT
    // keeps coming back until its window has validated the area.
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
        out.push_back(m);
        TranslateMessage(&m);
        DispatchMessageA(&m);
    }
    return out;
}

TEST(KeyMessages, Bit30SaysTheKeyWasDownBefore) {
    WindowGuard w(top_window("Keys", 20));
    pump();
    // Key messages go to the window with the focus.
    SetFocus(w);
    struct Step {
        bool down;
        UINT msg;
        // The state before this message, not after it. Press, press, press, release gives 0, 1, 1,
        // 1, and the press after that release gives 0 again.
        bool previous;  // bit 30
        bool released;  // bit 31
    } steps[] = {
        {true, WM_KEYDOWN, false, false}, {true, WM_KEYDOWN, true, false},  // held: the desktop repeats the press
        {true, WM_KEYDOWN, true, false},  {false, WM_KEYUP, true, true},
        {true, WM_KEYDOWN, false, false}, {false, WM_KEYUP, true, true},
    };
    // All the steps are queued before one is retrieved, so each message's bit 30 has to follow
    // from the steps before it and not from how the key stands at the end.
    for (const Step& s : steps) lt::inject_key('K', s.down);
    std::vector<MSG> keys;
    // Leaves out the WM_CHAR messages that translating the presses adds.
    for (const MSG& m : retrieve_all())
        if (m.message == WM_KEYDOWN || m.message == WM_KEYUP) keys.push_back(m);
    // Must stop the test on a mismatch, because the loop below indexes the steps by the position
    // of the key. It also shows that held presses are not merged into one message with a higher
    // repeat count.
    ASSERT_EQ(keys.size(), std::size(steps));
    for (std::size_t i = 0; i < keys.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(keys[i].message, steps[i].msg);
        EXPECT_EQ(keys[i].wParam, WPARAM('K'));
        EXPECT_EQ((keys[i].lParam >> 30) & 1, LPARAM(steps[i].previous));
        // lParam is signed, so the shift may fill with copies of the top bit; the mask leaves just
        // the one asked for.
        EXPECT_EQ((keys[i].lParam >> 31) & 1, LPARAM(steps[i].released));
        EXPECT_EQ(keys[i].lParam & 0xFFFF, 1) << "repeat count";
    }
}

bool same_point(POINT a, POINT b) { return a.x == b.x && a.y == b.y; }

// MSG.pt is where the cursor was when the message was made, whatever came after.
TEST(MessagePoint, IsTheCursorWhenTheMessageWasMade) {
    WindowGuard w(top_window("Points", 20));
    pump();
    SetFocus(w);
    const RECT r = window_rect(w);
    // Both points lie inside the 300 by 200 window, 70 apart across and 30 down, so neither can
    // pass for the other.
    const POINT first{r.left + 50, r.top + 60}, second{r.left + 120, r.top + 90};
    const UINT posted = WM_USER + 7;
    struct Case {
        const char* what;
        UINT msg;
    } cases[] = {
        {"a posted message", posted},
        {"a thread message", posted + 1},
        {"a key", WM_KEYDOWN},
        {"the character of a key", WM_CHAR},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        lt::inject_mouse_move(first.x, first.y);
        // Takes the first move out of the queue, so that the messages retrieved later start with
        // the one under test.
        pump();
        if (c.msg == posted) PostMessageA(w, posted, 0, 0);
        if (c.msg == posted + 1) PostThreadMessageA(GetCurrentThreadId(), posted + 1, 0, 0);
        // The key and the character cases inject the same key. The WM_CHAR does not exist until
        // retrieve_all translates the press, when the cursor has already moved on, yet it must
        // carry the first point, that of its key.
        if (c.msg == WM_KEYDOWN || c.msg == WM_CHAR) {
            lt::inject_key('A', true);
            lt::inject_key('A', false);
        }
        // Moved with the message still in the queue: a point read from the cursor at retrieval
        // would be the second one and fail the check below.
        lt::inject_mouse_move(second.x, second.y);
        bool seen = false;
        POINT last_move{};
        for (const MSG& m : retrieve_all()) {
            if (m.message == c.msg) {
                seen = true;
                EXPECT_TRUE(same_point(m.pt, first)) << m.pt.x << "," << m.pt.y;
            }
            if (m.message == WM_MOUSEMOVE) last_move = m.pt;
        }
        EXPECT_TRUE(seen);
        EXPECT_TRUE(same_point(last_move, second)) << "a mouse message has its own point";
        // Made after the move: the new point.
        PostMessageA(w, posted, 0, 0);
        MSG m;
        // The window and the range of a single message keep whatever else is queued from being
        // taken instead.
        ASSERT_TRUE(PeekMessageA(&m, w, posted, posted, PM_REMOVE));
        EXPECT_TRUE(same_point(m.pt, second));
    }
}

}  // namespace

// ------------------------------------------------------------------ modality

TEST(MessageBoxModality, WhichWindowsAreDisabledWhileTheBoxIsUp) {
    struct Case {
        const char* what;
        UINT type;
        int owner;  // 0: none, 1: window A, 2: a child of A
        bool a_disabled_before;
        bool a_while, b_while;  // enabled while the box is up
        // False only where the window was disabled beforehand: closing the box must enable again
        // just what the box itself disabled.
        bool a_after;
    } cases[] = {
        {"MB_TASKMODAL without an owner disables the thread's windows", MB_TASKMODAL, 0, false, false, false, true},
        {"a window disabled before stays so", MB_TASKMODAL, 0, true, false, false, false},
        {"application modal without an owner disables nothing", MB_OK, 0, false, true, true, true},
        {"the owner is disabled while the box is up", MB_OK, 1, false, false, true, true},
        {"a child as the owner: its top-level window", MB_OK, 2, false, false, true, true},
        {"MB_TASKMODAL with an owner disables the owner", MB_TASKMODAL, 1, false, false, true, true},
    };
    // A top-level window of another thread, which no box of this one
    // touches; that thread answers what is sent to it until told to quit.
    std::promise<HWND> made;
    std::thread other([&] {
        HWND h = top_window("Elsewhere", 700);
        made.set_value(h);
        MSG m;
        while (GetMessageA(&m, nullptr, 0, 0) > 0) DispatchMessageA(&m);
        // A window can be destroyed only by the thread that created it, so this is done here,
        // after the loop ends, and not by the test.
        DestroyWindow(h);
    });
    // Waits until the other thread has created its window, so that it exists before the first box
    // goes up.
    HWND elsewhere = made.get_future().get();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WindowGuard a(top_window("A", 20));
        WindowGuard b(top_window("B", 400));
        HWND child = CreateWindowExA(0, recording_class(), "", WS_CHILD | WS_VISIBLE, 5, 5, 20, 20, a, nullptr, nullptr,
                                     nullptr);
        pump();
        if (c.a_disabled_before) EnableWindow(a, FALSE);
        // If the observer never ran, elsewhere_while would stay false and its check below would
        // fail, so the other starting values cannot pass for a result.
        bool a_while = true, b_while = true, elsewhere_while = false;
        HWND box_owner = nullptr;
        lt::set_message_box_observer([&](const lt::MessageBoxInfo& info) {
            a_while = IsWindowEnabled(a) != 0;
            b_while = IsWindowEnabled(b) != 0;
            elsewhere_while = IsWindowEnabled(elsewhere) != 0;
            box_owner = info.owner;
            // MessageBoxA returns only once the box is closed, so the observer closes it after
            // taking its readings. Closing a box with just an OK button returns IDOK.
            PostMessageA(info.box, WM_CLOSE, 0, 0);
        });
        HWND owner = c.owner == 0 ? nullptr : c.owner == 1 ? a.hwnd : child;
        EXPECT_EQ(MessageBoxA(owner, "text", "caption", c.type), IDOK);
        // The observer holds references to this round's variables, so it must not outlive them.
        lt::set_message_box_observer(nullptr);
        // Owner 1 and owner 2 both expect the top-level window here: a child handed in is replaced
        // by the window it sits in.
        EXPECT_EQ(box_owner, c.owner ? a.hwnd : nullptr);
        EXPECT_EQ(a_while, c.a_while);
        EXPECT_EQ(b_while, c.b_while);
        EXPECT_TRUE(elsewhere_while) << "another thread's window";
        EXPECT_EQ(IsWindowEnabled(a) != 0, c.a_after);
        EXPECT_TRUE(IsWindowEnabled(b));
    }
    // Posted to a window of the other thread, this lands in that thread's queue and makes its
    // GetMessageA return 0. PostQuitMessage would reach only the calling thread.
    PostMessageA(elsewhere, WM_QUIT, 0, 0);
    other.join();
}
