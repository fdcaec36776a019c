// Timers: when WM_TIMER comes, what it carries, callbacks, identifiers and
// the ends of timers. The clock is held and moved on by hand, so that no
// case waits for time to pass except the one that waits for a real timer.
#include <windows.h>
#include <win32/testing.h>

#include "win32_test_util.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace wtest;

constexpr DWORD start = 1000000;

class Timers : public ::testing::Test {
protected:
    void SetUp() override {
        win32::testing::hold_clock(start);
        pump();
    }
    void TearDown() override { win32::testing::release_clock(); }
};

HWND shown_window() {
    HWND h = CreateWindowExA(0, recording_class(), "Timer", WS_OVERLAPPEDWINDOW, 40, 40, 200, 120, nullptr, nullptr,
                             nullptr, nullptr);
    ShowWindow(h, SW_SHOW);
    pump();
    log().clear();
    return h;
}

// The WM_TIMER messages retrieved now, removed.
std::vector<MSG> timer_messages(HWND filter = nullptr) {
    std::vector<MSG> out;
    MSG m;
    while (PeekMessageA(&m, filter, WM_TIMER, WM_TIMER, PM_REMOVE)) out.push_back(m);
    return out;
}

TEST_F(Timers, ComeWhenTheirTimeHasPassedOnceHoweverLate) {
    WindowGuard w(shown_window());
    ASSERT_EQ(SetTimer(w, 7, 100, nullptr), 7u);
    struct Step {
        DWORD advance;
        int messages;
    };
    // Each interval starts again when its message is taken.
    const Step steps[] = {{0, 0}, {99, 0}, {1, 1}, {0, 0}, {50, 0}, {50, 1}, {1000, 1}, {99, 0}, {1, 1}};
    int i = 0;
    for (const Step& s : steps) {
        win32::testing::advance_clock(s.advance);
        auto got = timer_messages();
        ASSERT_EQ(int(got.size()), s.messages) << "step " << i;
        for (const MSG& m : got) {
            EXPECT_EQ(m.hwnd, HWND(w));
            EXPECT_EQ(m.wParam, 7u);
            EXPECT_EQ(m.lParam, 0);
            EXPECT_EQ(m.time, GetTickCount());
        }
        ++i;
    }
}

TEST_F(Timers, ComeAfterPostedMessagesInputAndPainting) {
    WindowGuard w(shown_window());
    SetTimer(w, 1, 10, nullptr);
    win32::testing::advance_clock(10);
    InvalidateRect(w, nullptr, TRUE);
    PostMessageA(w, WM_USER + 1, 0, 0);
    POINT p{20, 20};
    ClientToScreen(w, &p);
    win32::testing::inject_mouse_move(p.x, p.y);
    std::vector<UINT> order;
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
        order.push_back(m.message);
        DispatchMessageA(&m);
    }
    EXPECT_EQ(order, (std::vector<UINT>{WM_USER + 1, WM_MOUSEMOVE, WM_PAINT, WM_TIMER}));
    EXPECT_EQ(log().count(WM_TIMER, w), 1);
}

TEST_F(Timers, ElapseIsKeptWithinTheDocumentedBounds) {
    WindowGuard w(shown_window());
    struct Case {
        UINT elapse;
        DWORD first_due;
    };
    const Case cases[] = {
        {0, USER_TIMER_MINIMUM}, {1, USER_TIMER_MINIMUM}, {9, USER_TIMER_MINIMUM}, {10, 10}, {37, 37}};
    for (const Case& c : cases) {
        SetTimer(w, 3, c.elapse, nullptr);
        win32::testing::advance_clock(c.first_due - 1);
        EXPECT_TRUE(timer_messages().empty()) << c.elapse;
        win32::testing::advance_clock(1);
        EXPECT_EQ(timer_messages().size(), 1u) << c.elapse;
        KillTimer(w, 3);
    }
    // Beyond the maximum the timer waits the maximum, not a wrapped time.
    SetTimer(w, 4, 0xFFFFFFFFu, nullptr);
    win32::testing::advance_clock(USER_TIMER_MAXIMUM - 1);
    EXPECT_TRUE(timer_messages().empty());
    win32::testing::advance_clock(1);
    EXPECT_EQ(timer_messages().size(), 1u);
}

TEST_F(Timers, SettingAgainStartsTheIntervalAgain) {
    WindowGuard w(shown_window());
    SetTimer(w, 5, 100, nullptr);
    win32::testing::advance_clock(80);
    SetTimer(w, 5, 50, nullptr);
    win32::testing::advance_clock(49);
    EXPECT_TRUE(timer_messages().empty());
    win32::testing::advance_clock(1);
    EXPECT_EQ(timer_messages().size(), 1u);
}

TEST_F(Timers, EachWindowHasItsOwnIdentifiers) {
    WindowGuard a(shown_window());
    WindowGuard b(shown_window());
    SetTimer(a, 1, 20, nullptr);
    SetTimer(b, 1, 30, nullptr);
    win32::testing::advance_clock(20);
    EXPECT_EQ(timer_messages(b).size(), 0u);
    auto got = timer_messages();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].hwnd, HWND(a));
    win32::testing::advance_clock(10);
    got = timer_messages();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].hwnd, HWND(b));
    // Left in the queue when only looked at.
    win32::testing::advance_clock(30);
    MSG m;
    ASSERT_TRUE(PeekMessageA(&m, b, WM_TIMER, WM_TIMER, PM_NOREMOVE));
    EXPECT_EQ(m.hwnd, HWND(b));
    EXPECT_EQ(timer_messages(b).size(), 1u);
}

std::vector<MSG> calls;
void CALLBACK record_call(HWND hwnd, UINT msg, UINT_PTR id, DWORD time) {
    calls.push_back(MSG{hwnd, msg, id, 0, time, {}});
}
void CALLBACK never_a_timer(HWND, UINT, UINT_PTR, DWORD) { ADD_FAILURE() << "called for a message no timer made"; }

TEST_F(Timers, CallbacksAreCalledByDispatchInsteadOfTheWindowProcedure) {
    WindowGuard w(shown_window());
    calls.clear();
    SetTimer(w, 9, 25, record_call);
    win32::testing::advance_clock(25);
    auto got = timer_messages();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].lParam, reinterpret_cast<LPARAM>(&record_call));
    DispatchMessageA(&got[0]);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].hwnd, HWND(w));
    EXPECT_EQ(calls[0].message, UINT(WM_TIMER));
    EXPECT_EQ(calls[0].wParam, 9u);
    EXPECT_EQ(calls[0].time, start + 25);
    EXPECT_EQ(log().count(WM_TIMER, w), 0);
    // A WM_TIMER posted with a function that no timer has calls nothing.
    PostMessageA(w, WM_TIMER, 9, reinterpret_cast<LPARAM>(&never_a_timer));
    pump();
    EXPECT_EQ(calls.size(), 1u);
}

TEST_F(Timers, ThreadTimersGetIdentifiersOfTheirOwn) {
    calls.clear();
    UINT_PTR a = SetTimer(nullptr, 0, 10, record_call);
    UINT_PTR b = SetTimer(nullptr, 0, 20, record_call);
    ASSERT_NE(a, 0u);
    ASSERT_NE(b, 0u);
    EXPECT_NE(a, b);
    // An identifier no timer has is not taken as asked.
    UINT_PTR c = SetTimer(nullptr, 0x5000, 30, record_call);
    EXPECT_NE(c, 0x5000u);
    EXPECT_NE(c, a);
    EXPECT_NE(c, b);
    // That of a timer of the thread replaces it.
    EXPECT_EQ(SetTimer(nullptr, b, 15, record_call), b);
    win32::testing::advance_clock(15);
    MSG m;
    std::vector<UINT_PTR> seen;
    // Only messages for no window are asked for.
    while (PeekMessageA(&m, reinterpret_cast<HWND>(-1), 0, 0, PM_REMOVE)) {
        EXPECT_EQ(m.hwnd, nullptr);
        seen.push_back(m.wParam);
        DispatchMessageA(&m);
    }
    std::sort(seen.begin(), seen.end());
    std::vector<UINT_PTR> want{a, b};
    std::sort(want.begin(), want.end());
    EXPECT_EQ(seen, want);
    EXPECT_EQ(calls.size(), 2u);
    for (UINT_PTR id : {a, b, c}) EXPECT_TRUE(KillTimer(nullptr, id));
}

TEST_F(Timers, KilledOrOfAWindowGoneTheyGiveNoMessage) {
    WindowGuard w(shown_window());
    SetTimer(w, 1, 10, nullptr);
    SetTimer(w, 2, 10, nullptr);
    win32::testing::advance_clock(10);
    EXPECT_TRUE(KillTimer(w, 1));
    auto got = timer_messages();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].wParam, 2u);

    struct Bad {
        HWND hwnd;
        UINT_PTR id;
        DWORD error;
    };
    const Bad bad[] = {{w, 1, ERROR_INVALID_PARAMETER},
                       {w, 77, ERROR_INVALID_PARAMETER},
                       {nullptr, 0x7777, ERROR_INVALID_PARAMETER},
                       {reinterpret_cast<HWND>(0x1234), 2, ERROR_INVALID_WINDOW_HANDLE}};
    for (const Bad& b : bad) {
        SetLastError(0);
        EXPECT_FALSE(KillTimer(b.hwnd, b.id));
        EXPECT_EQ(GetLastError(), b.error);
    }
    SetLastError(0);
    EXPECT_EQ(SetTimer(reinterpret_cast<HWND>(0x1234), 1, 10, nullptr), 0u);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_WINDOW_HANDLE));

    HWND gone = w;
    DestroyWindow(w);
    win32::testing::advance_clock(100);
    EXPECT_TRUE(timer_messages().empty());
    EXPECT_FALSE(KillTimer(gone, 2));
}

TEST(TimersOnTheClock, GetMessageWaitsForTheNextTimer) {
    WindowGuard w(CreateWindowExA(0, recording_class(), "T", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr, nullptr,
                                  nullptr, nullptr));
    pump();
    // Read before the timer is set: the tick it is set on may end just after.
    const DWORD before = GetTickCount();
    ASSERT_NE(SetTimer(w, 11, 10, nullptr), 0u);
    // Nothing else will come: only the timer can end this wait.
    MSG m;
    ASSERT_EQ(GetMessageA(&m, w, WM_TIMER, WM_TIMER), TRUE);
    EXPECT_EQ(m.wParam, 11u);
    EXPECT_GE(m.time - before, DWORD(USER_TIMER_MINIMUM));
    KillTimer(w, 11);
}

TEST(TimersOnTheClock, ATimerDueButFilteredOutIsNotWaitedForAgainAndAgain) {
    WindowGuard a(CreateWindowExA(0, recording_class(), "A", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr, nullptr,
                                  nullptr, nullptr));
    WindowGuard b(CreateWindowExA(0, recording_class(), "B", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr, nullptr,
                                  nullptr, nullptr));
    pump();
    // a's timer is due long before b's, and only b's messages are asked for.
    SetTimer(a, 1, 10, nullptr);
    SetTimer(b, 2, 60, nullptr);
    const unsigned long long before = win32::testing::queue_waits();
    MSG m;
    ASSERT_EQ(GetMessageA(&m, b, 0, 0), TRUE);
    EXPECT_EQ(m.message, UINT(WM_TIMER));
    EXPECT_EQ(m.wParam, 2u);
    // A wait until a's timer, one until b's, and a few for what else wakes
    // the thread; not one each time round while a's stays due.
    EXPECT_LT(win32::testing::queue_waits() - before, 20u);
    KillTimer(a, 1);
    KillTimer(b, 2);
}

}  // namespace
