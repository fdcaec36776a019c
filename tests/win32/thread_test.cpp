// Windows and messages across threads.
#include <windows.h>
#include <win32/testing.h>

#include "win32_test_util.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

using namespace wtest;

// Exercises windows and messages whose sender and owner are different threads. Several cases start
// a WindowThread, which creates a worker_proc window on a thread of its own and hands the handle
// back under a lock; the test body then sends it the messages below and checks the results.
// PaintLoop and ResizeWhilePainting turn this round: the test thread owns the window and pumps,
// while a worker resizes and plots. A sent message is answered when the owner retrieves messages
// or is itself waiting in a send, so who pumps, and when threads are joined, matters throughout.
constexpr UINT WM_ADD = WM_USER + 20;  // returns wParam + lParam
constexpr UINT WM_WHO = WM_USER + 21;  // returns the handling thread's id
constexpr UINT WM_BOUNCE = WM_USER + 22;  // sends WM_ADD to the window in lParam
constexpr UINT WM_STOP = WM_USER + 23;
constexpr UINT WM_THROW = WM_USER + 24;  // the handler throws

// Runs on the thread that owns the window, whichever thread sends. WM_ADD's sum lets a sender tell
// an answer, 3 for 1 and 2, from the 0 of a send that was never handled.
LRESULT CALLBACK worker_proc(HWND h, UINT m, WPARAM w, LPARAM l) {
    switch (m) {
    case WM_ADD: return LRESULT(w) + l;
    case WM_WHO: return LRESULT(GetCurrentThreadId());
    // A send from inside a handler: with wParam 5 the other window returns 5 + 1 and this adds one
    // more, so the first sender gets 7.
    case WM_BOUNCE: return SendMessageA(reinterpret_cast<HWND>(l), WM_ADD, w, 1) + 1;
    case WM_STOP:
        // Destroying has to happen here, on the owner thread; the quit message then ends that
        // thread's GetMessageA loop.
        DestroyWindow(h);
        PostQuitMessage(0);
        return 0;
    // An int, to match the catch in WindowThread's loop.
    case WM_THROW: throw 7;
    }
    return DefWindowProcA(h, m, w, l);
}

const char* worker_class() {
    // The initialiser of a local static runs once even if threads arrive together, so the class is
    // registered a single time although the test thread and window threads both call this.
    static const char* name = [] {
        WNDCLASSA wc{};
        wc.lpfnWndProc = worker_proc;
        wc.lpszClassName = "ThreadWorker";
        RegisterClassA(&wc);
        return "ThreadWorker";
    }();
    return name;
}

// A thread that owns one window and runs a message loop until WM_STOP.
class WindowThread {
public:
    // Returns once the new thread has made its window, so hwnd() and tid() can be used from then
    // on without the lock.
    WindowThread() {
        thread_ = std::thread([this] {
            HWND h = CreateWindowExA(0, worker_class(), "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
            {
                // Handle and thread id are stored under one lock, so a waiter that sees the handle
                // also sees the id.
                std::lock_guard<std::mutex> lock(mutex_);
                hwnd_ = h;
                tid_ = GetCurrentThreadId();
            }
            cv_.notify_all();
            MSG m;
            for (;;) {
                // The try sits inside the loop so that a throwing handler is counted and the loop
                // goes on; outside it, the first throw would end the message loop.
                try {
                    // Messages sent by other threads are handled inside this call and not returned
                    // in m, so a throw can come from here as well as from DispatchMessageA. Zero
                    // means WM_QUIT and -1 an error; both end the loop.
                    if (GetMessageA(&m, nullptr, 0, 0) <= 0) break;
                    DispatchMessageA(&m);
                } catch (int) {
                    ++thrown_;
                }
            }
        });
        std::unique_lock<std::mutex> lock(mutex_);
        cv_.wait(lock, [this] { return hwnd_ != nullptr; });
    }
    ~WindowThread() {
        // The post fails if the window is already gone; WM_QUIT to the thread then ends the loop
        // instead. Without either, the join below would wait for ever.
        if (!PostMessageA(hwnd_, WM_STOP, 0, 0)) PostThreadMessageA(tid_, WM_QUIT, 0, 0);
        thread_.join();
    }
    HWND hwnd() const { return hwnd_; }
    DWORD tid() const { return tid_; }
    int thrown() const { return thrown_.load(); }

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    HWND hwnd_ = nullptr;
    DWORD tid_ = 0;
    std::atomic<int> thrown_{0};
    std::thread thread_;
};

TEST(CrossThread, SendMessageRunsOnTheOwnerAndReturnsItsResult) {
    WindowThread worker;
    EXPECT_EQ(GetWindowThreadProcessId(worker.hwnd(), nullptr), worker.tid());
    EXPECT_EQ(DWORD(SendMessageA(worker.hwnd(), WM_WHO, 0, 0)), worker.tid());
    // {1000000, -1} must give 999999, so a negative lParam keeps its sign on the way; {7, -7}
    // gives a 0 that is a real answer.
    struct Case {
        WPARAM w;
        LPARAM l;
    } cases[] = {{0, 0}, {20, 22}, {1000000, -1}, {7, -7}};
    for (const Case& c : cases) EXPECT_EQ(SendMessageA(worker.hwnd(), WM_ADD, c.w, c.l), LRESULT(c.w) + c.l);
}

TEST(CrossThread, HandlerThatThrowsReleasesTheSender) {
    WindowThread worker;
    EXPECT_EQ(SendMessageA(worker.hwnd(), WM_THROW, 0, 0), 0);
    EXPECT_EQ(SendMessageA(worker.hwnd(), WM_ADD, 1, 2), 3) << "the owner goes on";
    // The count is settled by now: the owner leaves its catch block before it can serve the WM_ADD
    // above.
    EXPECT_EQ(worker.thrown(), 1);
}

TEST(CrossThread, SendToAThreadThatEndsReturnsZero) {
    HWND made = nullptr;
    std::mutex mutex;
    std::condition_variable cv;
    std::thread t([&] {
        HWND h = CreateWindowExA(0, worker_class(), "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
        {
            std::lock_guard<std::mutex> lock(mutex);
            made = h;
        }
        cv.notify_all();
        Sleep(20);  // never reads its queue; the window ends with the thread
    });
    {
        std::unique_lock<std::mutex> lock(mutex);
        cv.wait(lock, [&] { return made != nullptr; });
    }
    // The owner never retrieves messages, so this waits until that thread ends and then yields 0,
    // not the 3 a handled WM_ADD would give.
    EXPECT_EQ(SendMessageA(made, WM_ADD, 1, 2), 0);
    t.join();
    EXPECT_FALSE(IsWindow(made));
    EXPECT_EQ(SendMessageA(made, WM_ADD, 1, 2), 0);
}

TEST(CrossThread, TwoThreadsSendingToEachOtherDoNotDeadlock) {
    // Each side's handler sends back to the other side while the other is
    // itself waiting in SendMessage.
    constexpr int rounds = 2000;
    HWND mine = CreateWindowExA(0, worker_class(), "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    // Declared before the WindowThread and so destroyed after it: the other thread has been joined
    // by the time this window goes.
    WindowGuard guard(mine);
    WindowThread other;
    std::atomic<int> wrong{0};
    DWORD me = GetCurrentThreadId();
    std::thread side([&] {
        for (int i = 0; i < rounds; ++i)
            if (SendMessageA(mine, WM_BOUNCE, WPARAM(i), reinterpret_cast<LPARAM>(other.hwnd())) != i + 2) ++wrong;
        // Posted after the last send, as the mark that ends the GetMessageA loop below; by then no
        // send from this thread is still waiting for an answer.
        PostThreadMessageA(me, WM_USER + 99, 0, 0);
    });
    for (int i = 0; i < rounds; ++i)
        if (SendMessageA(other.hwnd(), WM_BOUNCE, WPARAM(i), reinterpret_cast<LPARAM>(mine)) != i + 2) ++wrong;
    // Keep serving the side thread's messages until it is through.
    MSG m;
    while (GetMessageA(&m, nullptr, 0, 0) > 0 && m.message != WM_USER + 99) DispatchMessageA(&m);
    side.join();
    EXPECT_EQ(wrong.load(), 0);
}

// The owner thread paints in a loop while another thread resizes the window
// and plots under a lock shared with the painting, as the viewer does.
struct PaintLoop {
    // Static because a window procedure has no object to keep state in. The painter holds it
    // around FillRect, the worker around each SetPixel.
    static inline std::mutex surface_lock;
    static inline std::atomic<int> paints{0};
    static inline std::atomic<long> last_size{0};
    static inline std::atomic<bool> continuous{false};
    static LRESULT CALLBACK proc(HWND h, UINT m, WPARAM w, LPARAM l) {
        switch (m) {
        case WM_PAINT: {
            // GetDC does not validate the window as BeginPaint would; that is left to
            // DefWindowProcA below.
            HDC dc = GetDC(h);
            {
                std::lock_guard<std::mutex> lock(surface_lock);
                RECT r{0, 0, 20, 20};
                FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
            }
            ReleaseDC(h, dc);
            ++paints;
            if (continuous) {
                // Validation has to come before the new invalidation; the other way round it would
                // wipe that out and the painting would stop.
                LRESULT r = DefWindowProcA(h, m, w, l);
                InvalidateRect(h, nullptr, FALSE);  // paint again at once
                return r;
            }
            break;  // DefWindowProc validates
        }
        case WM_SIZE: last_size = long(l); break;
        case WM_DESTROY: PostQuitMessage(0); break;
        }
        return DefWindowProcA(h, m, w, l);
    }
};

class ResizeWhilePainting : public testing::TestWithParam<bool> {};

TEST_P(ResizeWhilePainting, NoDeadlockAndNoResizeSkipped) {
    WNDCLASSA wc{};
    // With these styles a change of width or height invalidates the whole client area, so resizing
    // causes painting even in the on-demand case.
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = PaintLoop::proc;
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    wc.lpszClassName = "PaintLoop";
    RegisterClassA(&wc);
    PaintLoop::continuous = GetParam();
    PaintLoop::paints = 0;
    HWND h = CreateWindowExA(0, "PaintLoop", "", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                             CW_USEDEFAULT, nullptr, nullptr, nullptr, nullptr);
    ShowWindow(h, SW_SHOW);
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
    // Every resize grows or shrinks the window's storage, which the
    // sanitizers watch byte by byte; fewer of them prove as much.
    constexpr int iterations = 600;
#else
    constexpr int iterations = 3000;
#endif
    std::atomic<int> skipped{0}, wrong_rect{0};
    std::thread worker([&] {
        HDC dc = GetDC(h);
        for (int i = 0; i < iterations; ++i) {
            // Client sizes run from 100 x 50 to at most 999 x 649, inside the track limits, so
            // none is clamped. Successive sizes differ; i = 30 gives 310 x 440.
            int cw = 100 + (i * 37) % 900, ch = 50 + (i * 53) % 600;
            // The 8 and 27 are what frame and caption add, which leaves a client area of cw x ch.
            SetWindowPos(h, HWND_TOP, i % 300, i % 200, cw + 8, ch + 27, SWP_SHOWWINDOW);
            // The move has been handled by the owner when SetWindowPos returns.
            if (PaintLoop::last_size.load() != long(MAKELPARAM(cw, ch))) ++skipped;
            RECT r;
            GetWindowRect(h, &r);
            if (r.left != i % 300 || r.top != i % 200 || r.right - r.left != cw + 8 || r.bottom - r.top != ch + 27)
                ++wrong_rect;
            for (int k = 0; k < 20; ++k) {
                // Taken afresh for each pixel, so the lock changes hands often between plotting
                // and painting.
                std::lock_guard<std::mutex> lock(PaintLoop::surface_lock);
                SetPixel(dc, k, k, RGB(255, 0, 0));
            }
        }
        ReleaseDC(h, dc);
        PostMessageA(h, WM_CLOSE, 0, 0);
    });
    MSG m;
    // The worker's SetWindowPos waits for this thread, so it has to pump until WM_CLOSE leads to
    // WM_DESTROY and the quit message.
    while (GetMessageA(&m, nullptr, 0, 0) > 0) {
        TranslateMessage(&m);
        DispatchMessageA(&m);
    }
    worker.join();
    EXPECT_EQ(skipped.load(), 0);
    EXPECT_EQ(wrong_rect.load(), 0);
    EXPECT_GT(PaintLoop::paints.load(), 0);
    EXPECT_FALSE(IsWindow(h));
}

INSTANTIATE_TEST_SUITE_P(CrossThread, ResizeWhilePainting, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& i) {
                             return i.param ? std::string("PaintingWithoutPause") : std::string("PaintingOnDemand");
                         });

TEST(CrossThread, ShowTextAndPlaceFromAnotherThreadRunOnTheOwnerButDestroyIsRefused) {
    WindowThread worker;
    HWND h = worker.hwnd();
    // ShowWindow returns whether the window was visible before, hence FALSE for one that was
    // hidden.
    EXPECT_FALSE(ShowWindow(h, SW_SHOWNA));
    EXPECT_TRUE(IsWindowVisible(h));
    EXPECT_TRUE(SetWindowTextA(h, "from afar"));
    char buf[32];
    EXPECT_EQ(GetWindowTextA(h, buf, sizeof buf), 9);
    EXPECT_STREQ(buf, "from afar");
    EXPECT_TRUE(SetWindowPos(h, nullptr, 5, 6, 70, 80, SWP_NOZORDER | SWP_NOACTIVATE));
    RECT r = window_rect(h);
    EXPECT_EQ(r.right - r.left, 70);
    // Only the thread that made a window may destroy it.
    SetLastError(0);
    EXPECT_FALSE(DestroyWindow(h));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
    EXPECT_TRUE(IsWindow(h));
}

// Focus belongs to a thread: another thread's window cannot take it.
TEST(CrossThread, SetFocusOnAnotherThreadsWindowFails) {
    WindowThread worker;
    WindowGuard mine(CreateWindowExA(0, recording_class(), "", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 100, 100,
                                     nullptr, nullptr, nullptr, nullptr));
    pump();
    ASSERT_EQ(GetFocus(), mine.hwnd);
    EXPECT_EQ(SetFocus(worker.hwnd()), nullptr);
    EXPECT_EQ(GetFocus(), mine.hwnd);
    EXPECT_EQ(GetActiveWindow(), mine.hwnd);
}

TEST(CrossThread, PostThreadMessageWakesAWaitingThread) {
    std::atomic<DWORD> tid{0};
    std::atomic<UINT> got{0};
    std::thread t([&] {
        MSG m;
        PeekMessageA(&m, nullptr, 0, 0, PM_NOREMOVE);  // makes the queue
        // Published after the queue exists, because posting to a thread that has no queue fails.
        tid = GetCurrentThreadId();
        while (GetMessageA(&m, nullptr, 0, 0) > 0) got = m.message;
    });
    while (!tid.load()) Sleep(1);
    EXPECT_TRUE(PostThreadMessageA(tid, WM_USER + 77, 0, 0));
    // Ends the loop without being stored in got, which therefore keeps the message posted before
    // it.
    EXPECT_TRUE(PostThreadMessageA(tid, WM_QUIT, 0, 0));
    t.join();
    EXPECT_EQ(got.load(), UINT(WM_USER + 77));
    EXPECT_FALSE(PostThreadMessageA(tid, WM_USER, 0, 0)) << "the thread has ended";
}

}  // namespace
