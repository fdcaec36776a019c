// A window DC taken before its window (or an ancestor) moves, resizes, hides,
// changes parent or goes draws where the window is at the time of drawing.
#include <windows.h>
#include <win32/testing.h>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

namespace {

using win32::testing::window_snapshot;

constexpr COLORREF mark = RGB(250, 1, 2);
// The same colour as mark in the layout of snapshot pixels: mark is 0x000201FA as a COLORREF,
// while a snapshot holds red in the high byte. Red and blue differ, so swapped channels would not
// match.
constexpr std::uint32_t mark_px = 0x00FA0102u;

// Dispatches what is queued for the calling thread and returns once nothing is left, without
// waiting. Messages go to the thread that created the window, so it has to run on that thread.
void pump() {
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
}

const char* test_class() {
    // Registered on the first call only, since a second registration of the same name would fail.
    // Initialisation of a local static is thread-safe, which matters because a test below calls
    // this from a second thread.
    static bool registered = [] {
        WNDCLASSA wc{};
        wc.lpfnWndProc = DefWindowProcA;
        wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
        wc.lpszClassName = "DcTargetWindow";
        return RegisterClassA(&wc) != 0;
    }();
    return registered ? "DcTargetWindow" : nullptr;
}

// The position is in the parent's client area. These children have no frame, so their own client
// area starts at that very point.
HWND child(HWND parent, int x, int y, int cx, int cy) {
    return CreateWindowExA(0, test_class(), "", WS_CHILD | WS_VISIBLE, x, y, cx, cy, parent, nullptr, nullptr, nullptr);
}

// a: an overlapped window at (100, 100), client area from (4, 23) of its
// surface; p: a panel in it at (10, 10), whose client area starts at (14, 33);
// s and c: two children of p at the same place, (20, 30), c on top, from
// (34, 63); q: another panel of a at (250, 10), from (254, 33); b: a second
// top-level window, without a frame.
struct Tree {
    HWND a, p, s, c, q, b;
    Tree() {
        a = CreateWindowExA(0, test_class(), "a", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, 400, 300, nullptr,
                            nullptr, nullptr, nullptr);
        p = child(a, 10, 10, 200, 150);
        s = child(p, 20, 30, 60, 40);
        c = child(p, 20, 30, 60, 40);
        // Done explicitly, because the cases about overlapping siblings depend on c being on top
        // at the start.
        SetWindowPos(c, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        q = child(a, 250, 10, 100, 100);
        b = CreateWindowExA(0, test_class(), "b", WS_POPUP | WS_VISIBLE, 600, 100, 200, 200, nullptr, nullptr, nullptr,
                            nullptr);
        // Handles the messages left over from creation before a test takes a DC and draws.
        pump();
    }
    ~Tree() {
        // A case may already have destroyed a, hence the check. The children need no call of their
        // own, as they are destroyed with whichever top-level window holds them by then.
        for (HWND h : {a, b})
            if (IsWindow(h)) DestroyWindow(h);
        pump();
    }
    // A copy would destroy the same windows a second time.
    Tree(const Tree&) = delete;
    Tree& operator=(const Tree&) = delete;
};

// Counts over the whole surface, frame included. A destroyed window counts 0, so callers can add
// up a and b whatever has become of them.
int marks_in(HWND top) {
    if (!IsWindow(top)) return 0;
    auto img = window_snapshot(top);
    int n = 0;
    for (auto p : img.px) n += p == mark_px;
    return n;
}

// Which DC a case draws through: the client area of c, the client area of a, or the whole of a.
// The last has its origin at the outer corner, (4, 23) away from that of the client DC.
enum class Dc { child_client, top_client, top_whole };
// What must become of the pixel. With nowhere the DC still has its window but the point is hidden
// or clipped; with gone the window has been destroyed. SetPixel returns CLR_INVALID for both, and
// only gone also checks the last error.
enum class Lands { in_a, in_b, nowhere, gone };

struct Case {
    const char* name;
    Dc dc;
    std::function<void(Tree&, HDC)> change;  // given the DC, to use it on the way
    POINT at;  // drawn at, DC coordinates
    Lands lands;
    // Left as {} for nowhere and gone, where it is not looked at.
    POINT expect;  // in the surface it lands in
};

TEST(WindowDcTarget, DrawsWhereTheWindowIsNow) {
    // Expected points are written as sums: origin of the parent's client area, place of the child
    // in it, point drawn. For "child moved" that is 14 + 50 + 5 = 69 and 33 + 60 + 5 = 98. A
    // parent of 22 by 33 leaves 2 by 3 pixels of the child at (20, 30), so (1, 2) is the last one
    // that still lands and (5, 5) is cut off. The children lack WS_CLIPSIBLINGS, so a sibling
    // raised over c does not stop c from drawing.
    const Case cases[] = {
        {"child moved",
         Dc::child_client,
         [](Tree& t, HDC) { SetWindowPos(t.c, nullptr, 50, 60, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE); },
         {5, 5},
         Lands::in_a,
         {14 + 50 + 5, 33 + 60 + 5}},
        {"child grown",
         Dc::child_client,
         [](Tree& t, HDC) { SetWindowPos(t.c, nullptr, 0, 0, 100, 80, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE); },
         {70, 50},
         Lands::in_a,
         {34 + 70, 63 + 50}},
        {"child shrunk",
         Dc::child_client,
         [](Tree& t, HDC) { SetWindowPos(t.c, nullptr, 0, 0, 5, 5, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE); },
         {7, 7},
         Lands::nowhere,
         {}},
        {"child moved by MoveWindow",
         Dc::child_client,
         [](Tree& t, HDC) { MoveWindow(t.c, 0, 0, 60, 40, TRUE); },
         {5, 5},
         Lands::in_a,
         {14 + 5, 33 + 5}},
        {"child hidden", Dc::child_client, [](Tree& t, HDC) { ShowWindow(t.c, SW_HIDE); }, {5, 5}, Lands::nowhere, {}},
        {"child hidden and shown again",
         Dc::child_client,
         [](Tree& t, HDC) {
             // Hidden and shown in one step: the DC must not stay cut off because its window was
             // hidden for a while.
             ShowWindow(t.c, SW_HIDE);
             ShowWindow(t.c, SW_SHOW);
         },
         {5, 5},
         Lands::in_a,
         {34 + 5, 63 + 5}},
        {"parent hidden", Dc::child_client, [](Tree& t, HDC) { ShowWindow(t.p, SW_HIDE); }, {5, 5}, Lands::nowhere, {}},
        {"top-level window hidden",
         Dc::child_client,
         [](Tree& t, HDC) { ShowWindow(t.a, SW_HIDE); },
         {5, 5},
         Lands::nowhere,
         {}},
        {"parent moved",
         Dc::child_client,
         [](Tree& t, HDC) { SetWindowPos(t.p, nullptr, 40, 50, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE); },
         {5, 5},
         Lands::in_a,
         {4 + 40 + 20 + 5, 23 + 50 + 30 + 5}},
        {"parent shrunk over the child",
         Dc::child_client,
         [](Tree& t, HDC) { SetWindowPos(t.p, nullptr, 0, 0, 22, 33, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE); },
         {5, 5},
         Lands::nowhere,
         {}},
        {"parent shrunk, what is left of the child",
         Dc::child_client,
         [](Tree& t, HDC) { SetWindowPos(t.p, nullptr, 0, 0, 22, 33, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE); },
         {1, 2},
         Lands::in_a,
         {34 + 1, 63 + 2}},
        {"parent given a border",
         Dc::child_client,
         [](Tree& t, HDC) {
             // This changes the style bits alone. The frame, and with it the client origin,
             // follows at the SetWindowPos call with SWP_FRAMECHANGED, which moves the child in by
             // the border's 1 pixel each way.
             SetWindowLongPtrA(t.p, GWL_STYLE, GetWindowLongPtrA(t.p, GWL_STYLE) | WS_BORDER);
             SetWindowPos(t.p, nullptr, 0, 0, 0, 0,
                          SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
         },
         {5, 5},
         Lands::in_a,
         {34 + 1 + 5, 63 + 1 + 5}},
        // The frame waits for SWP_FRAMECHANGED, as GetClientRect reports it;
        // the DC agrees with it.
        {"parent's style changed alone",
         Dc::child_client,
         [](Tree& t, HDC) { SetWindowLongPtrA(t.p, GWL_STYLE, GetWindowLongPtrA(t.p, GWL_STYLE) | WS_BORDER); },
         {5, 5},
         Lands::in_a,
         {34 + 5, 63 + 5}},
        {"moved to another parent",
         Dc::child_client,
         [](Tree& t, HDC) { SetParent(t.c, t.q); },
         {5, 5},
         Lands::in_a,
         {254 + 20 + 5, 33 + 30 + 5}},
        {"moved into another top-level window",
         Dc::child_client,
         [](Tree& t, HDC) { SetParent(t.c, t.b); },
         {5, 5},
         Lands::in_b,
         {20 + 5, 30 + 5}},
        {"sibling raised over it",
         Dc::child_client,
         [](Tree& t, HDC) { SetWindowPos(t.s, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE); },
         {5, 5},
         Lands::in_a,
         {34 + 5, 63 + 5}},
        {"raised over its sibling again",
         Dc::child_client,
         [](Tree& t, HDC) {
             // Down and up again, so that c ends in the order it started from after having been
             // covered by s.
             SetWindowPos(t.c, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
             SetWindowPos(t.c, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
         },
         {5, 5},
         Lands::in_a,
         {34 + 5, 63 + 5}},
        {"child destroyed", Dc::child_client, [](Tree& t, HDC) { DestroyWindow(t.c); }, {5, 5}, Lands::gone, {}},
        {"parent destroyed", Dc::child_client, [](Tree& t, HDC) { DestroyWindow(t.p); }, {5, 5}, Lands::gone, {}},
        {"top-level window moved",
         Dc::top_client,
         [](Tree& t, HDC) { SetWindowPos(t.a, nullptr, 30, 40, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE); },
         {300, 200},
         Lands::in_a,
         {4 + 300, 23 + 200}},
        {"top-level window grown",
         Dc::top_client,
         [](Tree& t, HDC) { SetWindowPos(t.a, nullptr, 0, 0, 500, 400, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE); },
         {450, 300},
         Lands::in_a,
         {4 + 450, 23 + 300}},
        {"top-level window grown, whole-window DC",
         Dc::top_whole,
         [](Tree& t, HDC) { SetWindowPos(t.a, nullptr, 0, 0, 500, 400, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE); },
         {450, 350},
         Lands::in_a,
         {450, 350}},
        {"top-level window shrunk",
         Dc::top_client,
         [](Tree& t, HDC) { SetWindowPos(t.a, nullptr, 0, 0, 200, 100, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE); },
         {250, 20},
         Lands::nowhere,
         {}},
        {"top-level window's frame taken away",
         Dc::top_client,
         [](Tree& t, HDC) {
             // The style is replaced as a whole, which drops the caption and borders; WS_VISIBLE
             // is repeated to keep the window shown. Without a frame the client origin is the
             // surface origin, so (5, 5) lands at (5, 5).
             SetWindowLongPtrA(t.a, GWL_STYLE, WS_POPUP | WS_VISIBLE);
             SetWindowPos(t.a, nullptr, 0, 0, 0, 0,
                          SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
         },
         {5, 5},
         Lands::in_a,
         {5, 5}},
        {"top-level window destroyed",
         Dc::top_whole,
         [](Tree& t, HDC) { DestroyWindow(t.a); },
         {5, 5},
         Lands::gone,
         {}},
        {"top-level window destroyed while hidden",
         Dc::top_client,
         [](Tree& t, HDC dc) {
             ShowWindow(t.a, SW_HIDE);
             // Uses the DC while the window is hidden, so that it has met that state before the
             // window goes. The result does not matter here; the later drawing must still report a
             // window that is gone, not one that is hidden.
             GetPixel(dc, 0, 0);
             DestroyWindow(t.a);
         },
         {5, 5},
         Lands::gone,
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Built anew for each case, since the changes move, reparent or destroy its windows.
        Tree t;
        ASSERT_TRUE(t.a && t.p && t.s && t.c && t.q && t.b);
        HWND owner = c.dc == Dc::child_client ? t.c : t.a;
        HDC dc = c.dc == Dc::top_whole ? GetWindowDC(owner) : GetDC(owner);
        ASSERT_NE(dc, nullptr);
        // Used before the change, as a program's DC is.
        ASSERT_NE(GetPixel(dc, 0, 0), CLR_INVALID);
        c.change(t, dc);
        // Cleared so that the error checked for gone is one set by the drawing call and not left
        // over from the change.
        SetLastError(0);
        // SetPixel returns the colour it set, or CLR_INVALID when the point is clipped away or the
        // DC cannot be used.
        const COLORREF drawn = SetPixel(dc, c.at.x, c.at.y, mark);
        switch (c.lands) {
        case Lands::in_a:
        case Lands::in_b: {
            EXPECT_EQ(drawn, mark);
            EXPECT_EQ(GetPixel(dc, c.at.x, c.at.y), mark);
            HWND top = c.lands == Lands::in_a ? t.a : t.b;
            auto img = window_snapshot(top);
            // The bounds come first, and as assertions, so that a surface of the wrong size ends
            // the test before a pixel outside it is read.
            ASSERT_GT(img.width, c.expect.x);
            ASSERT_GT(img.height, c.expect.y);
            EXPECT_EQ(img.at(c.expect.x, c.expect.y), mark_px);
            // Taken over both top-level windows, the sum also catches a second mark left where the
            // window used to be.
            EXPECT_EQ(marks_in(t.a) + marks_in(t.b), 1) << "drawn once, and nowhere else";
            break;
        }
        case Lands::nowhere:
            EXPECT_EQ(drawn, CLR_INVALID);
            EXPECT_EQ(marks_in(t.a) + marks_in(t.b), 0);
            break;
        case Lands::gone:
            EXPECT_EQ(drawn, CLR_INVALID);
            EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
            // A fill has to fail as well, so the refusal is not peculiar to single pixels.
            EXPECT_FALSE(PatBlt(dc, 0, 0, 10, 10, PATCOPY));
            EXPECT_EQ(marks_in(t.a) + marks_in(t.b), 0);
            break;
        }
        ReleaseDC(owner, dc);
    }
}

// SetParent keeps a window DC working, and refuses what it cannot do.
TEST(WindowDcTarget, SetParentAnswersAsWin32) {
    Tree t;
    // SetParent returns the previous parent: p for the first move, then q when it is repeated.
    EXPECT_EQ(SetParent(t.c, t.q), t.p);
    EXPECT_EQ(GetParent(t.c), t.q);
    EXPECT_EQ(SetParent(t.c, t.q), t.q) << "the same parent again";
    RECT r{};
    GetWindowRect(t.c, &r);
    // 100 is the screen position of a, 254 the start of q's client area in it and 20 the place of
    // c, so the left edge is at 374.
    EXPECT_EQ(r.left, 100 + 254 + 20) << "its place in the parent's client area stays";
    struct Refused {
        const char* what;
        HWND child, parent;
        DWORD error;
    } refused[] = {
        {"a window under itself", t.q, t.q, ERROR_INVALID_PARAMETER},
        {"a window under its own child", t.q, t.c, ERROR_INVALID_PARAMETER},
        {"a top-level window under another", t.b, t.a, ERROR_INVALID_PARAMETER},
        {"a child made top-level", t.c, nullptr, ERROR_INVALID_PARAMETER},
        {"no such window", reinterpret_cast<HWND>(0x7), t.a, ERROR_INVALID_WINDOW_HANDLE},
        {"no such parent", t.c, reinterpret_cast<HWND>(0x7), ERROR_INVALID_WINDOW_HANDLE},
    };
    for (const Refused& c : refused) {
        // Cleared for each row, so that an error left by the row before cannot pass for this
        // one's.
        SetLastError(0);
        EXPECT_EQ(SetParent(c.child, c.parent), nullptr) << c.what;
        EXPECT_EQ(GetLastError(), c.error) << c.what;
    }
    // None of the refused calls may have changed the tree.
    EXPECT_EQ(GetParent(t.c), t.q);
    // Destroyed with its new parent.
    DestroyWindow(t.q);
    EXPECT_FALSE(IsWindow(t.c));
}

// A DC that a window procedure took while refusing its creation draws
// nothing once CreateWindowExA has failed.
TEST(WindowDcTarget, DcTakenDuringARefusedCreationDrawsNothing) {
    // Static because a window procedure is a plain function pointer: the lambda can be converted
    // to one only if it captures nothing, so it hands its results over through these.
    static HDC taken = nullptr;
    static HWND refused = nullptr;
    WNDCLASSA wc{};
    wc.lpfnWndProc = [](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
        // WM_NCCREATE arrives while CreateWindowExA is still running, and FALSE makes that call
        // fail and return null. The handle is therefore kept in refused, as the caller never
        // receives it.
        if (m == WM_NCCREATE) {
            refused = h;
            taken = GetWindowDC(h);
            // Uses the DC while the window still exists, so that the later failure is that of a DC
            // which has already been drawn through.
            SetPixel(taken, 1, 1, mark);
            return FALSE;
        }
        return DefWindowProcA(h, m, w, l);
    };
    wc.lpszClassName = "DcTargetRefused";
    ASSERT_TRUE(RegisterClassA(&wc));
    HWND h = CreateWindowExA(0, "DcTargetRefused", "", WS_POPUP, 0, 0, 50, 50, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(h, nullptr);
    ASSERT_NE(taken, nullptr);
    EXPECT_EQ(SetPixel(taken, 2, 2, mark), CLR_INVALID);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
    // The DC can still be given back, under the handle of the window that never came to be.
    EXPECT_EQ(ReleaseDC(refused, taken), 1);
}

// Windows end with their thread; a DC of one, held by another thread, then
// draws nothing.
TEST(WindowDcTarget, DcOfAWindowOfAnotherThreadThatEndedDrawsNothing) {
    HWND h = nullptr;
    HDC dc = nullptr;
    // The window is created inside the thread because it belongs to the thread that creates it and
    // ends with it.
    std::thread owner([&] {
        h = CreateWindowExA(0, test_class(), "", WS_POPUP | WS_VISIBLE, 0, 0, 50, 50, nullptr, nullptr, nullptr,
                            nullptr);
        dc = GetDC(h);
        pump();
    });
    // Joining ends the owner thread, and with it the window, and also makes its writes to h and dc
    // visible here.
    owner.join();
    ASSERT_NE(dc, nullptr);
    EXPECT_FALSE(IsWindow(h));
    EXPECT_EQ(SetPixel(dc, 1, 1, mark), CLR_INVALID);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
    ReleaseDC(h, dc);
}

// A worker draws through a child's DC while the window's thread moves it,
// hides it, gives it another parent and finally destroys the whole window.
TEST(WindowDcTarget, DrawingFromAnotherThreadWhileTheWindowMovesAndGoes) {
    Tree t;
    HDC dc = GetDC(t.c);
    ASSERT_NE(dc, nullptr);
    std::atomic<bool> destroyed{false};
    // drawn counts successful pixels, and refused_after becomes 1 if the one attempt made after
    // the destruction fails.
    std::atomic<int> drawn{0}, refused_after{0};
    std::thread painter([&] {
        SelectObject(dc, GetStockObject(GRAY_BRUSH));
        for (;;) {
            // Read before drawing. If it is true, the window was destroyed before this round's
            // SetPixel began, so that call must fail; read afterwards, it could blame a draw that
            // rightly succeeded just before the end.
            const bool gone = destroyed.load();
            // A failure is fine while gone is false, since the child may be hidden or clipped at
            // that moment.
            const bool ok = SetPixel(dc, 3, 3, mark) != CLR_INVALID;
            PatBlt(dc, 0, 0, 40, 20, PATCOPY);
            // Only the first success wakes the main thread, which waits for the count to leave 0.
            if (ok && drawn.fetch_add(1) == 0) drawn.notify_all();
            if (gone) {
                refused_after += !ok;
                break;
            }
        }
    });
    // The moves start once the painter has drawn where the child first is;
    // otherwise a painter started late finds it gone.
    drawn.wait(0);
    // The periods 7, 11, 13 and 17 share no factor, so the steps meet in changing combinations.
    // The child stays between 20 by 10 and 89 by 59, so the painter's point (3, 3) is always
    // inside it, though its parent may cut it off.
    for (int i = 0; i < 300; ++i) {
        SetWindowPos(t.c, nullptr, i % 150, i % 100, 20 + i % 70, 10 + i % 50, SWP_NOZORDER | SWP_NOACTIVATE);
        // Hides on even multiples of 7 and shows on odd ones: hidden at 0, shown at 7, hidden at
        // 14.
        if (i % 7 == 0) ShowWindow(t.c, (i / 7) % 2 ? SW_SHOW : SW_HIDE);
        if (i % 11 == 0) SetParent(t.c, (i / 11) % 2 ? t.p : t.q);
        if (i % 13 == 0) SetWindowPos(t.a, nullptr, 0, 0, 300 + i % 200, 250 + i % 150, SWP_NOMOVE | SWP_NOZORDER);
        // Comes after the switch between p and q, so when both fall in one round, at 0 and 187, c
        // ends up in b.
        if (i % 17 == 0) SetParent(t.c, t.b);
        pump();
    }
    ShowWindow(t.c, SW_SHOW);
    // DestroyWindow(t.a) takes only a's own descendants with it. Left under b, c would survive and
    // the painter's last pixel would be drawn.
    SetParent(t.c, t.p);
    DestroyWindow(t.a);
    // Set only after DestroyWindow has returned; the painter's final check depends on this order.
    destroyed = true;
    painter.join();
    EXPECT_GT(drawn.load(), 0);
    EXPECT_EQ(refused_after.load(), 1) << "drawing after the window went fails";
    ReleaseDC(t.c, dc);
}

}  // namespace
