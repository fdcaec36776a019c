// A backend bound to one thread, as SDL is: every native call must reach it
// on that thread, whichever thread owns the window.
#include <windows.h>
#include <win32/testing.h>

#include "win32_test_util.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using namespace wtest;
using win32::testing::native_state;
using win32::testing::native_window;

// The in-memory screen behind a backend that wants every call but wake() on
// its own thread, and says which calls came from elsewhere.
class BoundBackend : public win32::Backend {
public:
    // Declares the backend tied to one thread; check() then counts the calls that break this.
    bool thread_bound() const override { return true; }
    void screen_size(int& w, int& h) override {
        check();
        screen_->screen_size(w, h);
    }
    // The id enters live_ only after the inner screen has accepted the window, so live() is false
    // for a refused one. The lock is taken after the screen call and is not held during it.
    bool create_window(win32::NativeWindow id, const std::string& t, int x, int y, int w, int h,
                       win32::HitTestFn hit) override {
        check();
        if (refuse_windows) return false;
        if (!screen_->create_window(id, t, x, y, w, h, std::move(hit))) return false;
        std::lock_guard<std::mutex> lock(mutex_);
        live_.insert(id);
        return true;
    }
    // The text given here must reappear at the end of the line on stderr in the refusal test.
    // There is no check(), so the calling thread is not counted.
    std::string last_error() const override { return refuse_windows ? "no room for it" : ""; }
    void move_resize(win32::NativeWindow id, int x, int y, int w, int h) override {
        check();
        screen_->move_resize(id, x, y, w, h);
    }
    void show(win32::NativeWindow id, bool v) override {
        check();
        screen_->show(id, v);
    }
    void raise(win32::NativeWindow id) override {
        check();
        screen_->raise(id);
    }
    void set_title(win32::NativeWindow id, const std::string& t) override {
        check();
        screen_->set_title(id, t);
    }
    void destroy_window(win32::NativeWindow id) override {
        check();
        screen_->destroy_window(id);
        std::lock_guard<std::mutex> lock(mutex_);
        live_.erase(id);
    }
    void minimize(win32::NativeWindow id) override {
        check();
        screen_->minimize(id);
    }
    void restore(win32::NativeWindow id) override {
        check();
        screen_->restore(id);
    }
    void set_icon(win32::NativeWindow id, const unsigned char* ico, std::size_t size) override {
        check();
        screen_->set_icon(id, ico, size);
    }
    // The area is noted before the call is passed on, so a present that the screen turns down is
    // recorded as well.
    bool present(win32::NativeWindow id, const std::uint32_t* px, int w, int h, int pitch,
                 const win32::PixelArea& changed) override {
        check();
        ++presents;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            areas_.push_back(changed);
        }
        return screen_->present(id, px, w, h, pitch, changed);
    }
    bool poll(win32::BackendEvent& out) override {
        check();
        return screen_->poll(out);
    }
    void wait(int ms) override {
        check();
        screen_->wait(ms);
    }
    // Left out of check() because other threads need it to end the owner's wait().
    void wake() override { screen_->wake(); }

    // Hands over the list and empties it under one lock, so each call returns just the presents
    // since the one before.
    std::vector<win32::PixelArea> take_areas() {
        std::lock_guard<std::mutex> lock(mutex_);
        return std::exchange(areas_, {});
    }
    // The native window exists on the desktop.
    bool live(win32::NativeWindow id) {
        std::lock_guard<std::mutex> lock(mutex_);
        return live_.count(id) != 0;
    }
    // Counts instead of failing on the spot, since it may run on any thread; the tests read the
    // total at their end. The total is not reset between tests, so a stray call in one also fails
    // later ones in the same process.
    void check() {
        if (GetCurrentThreadId() != owner) ++wrong_thread;
    }
    // Set in main before the backend is installed. It is a plain field, so it must not change once
    // other threads run.
    DWORD owner = 0;
    std::atomic<int> wrong_thread{0};
    std::atomic<int> presents{0};
    std::atomic<bool> refuse_windows{false};

private:
    std::unique_ptr<win32::Backend> screen_ = win32::testing::make_headless_backend(800, 600);
    // Guards areas_ and live_, but not screen_, which relies on calls arriving on the owner
    // thread.
    std::mutex mutex_;
    std::vector<win32::PixelArea> areas_;  // what each present said had changed
    std::set<win32::NativeWindow> live_;
};

// Does not own the backend: main hands ownership to install_backend and keeps this pointer for the
// tests.
BoundBackend* bound = nullptr;

// Runs the backend thread's message loop until the worker says it is done.
void serve_until_done(std::atomic<bool>& done) {
    MSG m;
    // The flag is looked at only between messages, so whoever sets it must also post a message, or
    // GetMessageA may go on blocking.
    while (!done.load()) {
        // Zero means WM_QUIT and -1 an error; both end the loop.
        if (GetMessageA(&m, nullptr, 0, 0) <= 0) break;
        DispatchMessageA(&m);
    }
}

TEST(BoundBackend, WindowsOfAWorkerAreShownThroughTheBackendThread) {
    std::atomic<bool> done{false};
    std::atomic<HWND> made{nullptr};
    // Taken outside the lambda, where the same call would give the worker's own id.
    DWORD main_tid = GetCurrentThreadId();
    std::thread worker([&] {
        HWND h = CreateWindowExA(0, recording_class(), "worker", WS_OVERLAPPEDWINDOW, 10, 20, 208, 127, nullptr,
                                 nullptr, nullptr, nullptr);
        made = h;
        ShowWindow(h, SW_SHOW);
        SetWindowPos(h, nullptr, 30, 40, 308, 227, SWP_NOZORDER);
        SetWindowTextA(h, "renamed");
        pump();  // paints and presents
        done = true;
        // Has to follow the store to done. Posted first, the message could be handled while the
        // flag is still false, and the main thread would block again.
        PostThreadMessageA(main_tid, WM_NULL, 0, 0);
        // Keep the window alive until the main thread has looked at it.
        MSG m;
        while (GetMessageA(&m, nullptr, 0, 0) > 0) DispatchMessageA(&m);
        DestroyWindow(h);
    });
    serve_until_done(done);
    // Whatever native calls are still queued run on the next pass.
    MSG m;
    // Called for its effect, not its result; PM_NOREMOVE leaves any message in the queue.
    PeekMessageA(&m, nullptr, 0, 0, PM_NOREMOVE);
    // Kept now because the native id is needed again after the window itself is gone.
    const win32::NativeWindow n = native_window(made);
    ASSERT_NE(n, 0u);
    const win32::testing::NativeState st = native_state(made);
    ASSERT_TRUE(st.exists);
    EXPECT_EQ(st.rect.left, 30);
    EXPECT_EQ(st.rect.top, 40);
    EXPECT_EQ(st.rect.right, 30 + 308);
    EXPECT_EQ(st.rect.bottom, 40 + 227);
    EXPECT_TRUE(st.visible);
    EXPECT_EQ(st.title, "renamed");
    EXPECT_GT(bound->presents.load(), 0);
    // This is client point (5, 5): the window stands at (30, 40) and its client area starts 4 to
    // the right and 23 down, which gives screen point (39, 68).
    EXPECT_EQ(win32::testing::screen_snapshot().at(30 + 4 + 5, 40 + 23 + 5), 0xFFFFFFu) << "client area on screen";
    // WM_QUIT ends the worker's loop, so the window is destroyed by the thread that owns it, as
    // DestroyWindow requires.
    PostThreadMessageA(GetWindowThreadProcessId(made, nullptr), WM_QUIT, 0, 0);
    worker.join();
    // The native destroy may still be queued for this thread after the join; this pass lets it run
    // before live() is asked.
    PeekMessageA(&m, nullptr, 0, 0, PM_NOREMOVE);
    EXPECT_FALSE(bound->live(n)) << "destroyed natively too";
    EXPECT_EQ(bound->wrong_thread.load(), 0);
}

// If the waiting backend thread did not serve native calls, each thread would wait for the other
// and the test would hang.
TEST(BoundBackend, BackendThreadWaitingInSendMessageStillServesNativeCalls) {
    // The worker's handler moves its window (a native call) while the
    // backend thread waits for that very handler.
    std::atomic<bool> ready{false};
    std::atomic<HWND> made{nullptr};
    std::thread worker([&] {
        HWND h = CreateWindowExA(0, recording_class(), "", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 208, 127, nullptr,
                                 nullptr, nullptr, nullptr);
        made = h;
        // Set after made, so the main thread has a valid handle once it sees the flag.
        ready = true;
        MSG m;
        while (GetMessageA(&m, nullptr, 0, 0) > 0) DispatchMessageA(&m);
        DestroyWindow(h);
    });
    while (!ready.load()) Sleep(1);
    for (int i = 0; i < 200; ++i) {
        // The last pass has i = 199, so the window ends at left 199 with width 208 + 199 = 407
        // and, 199 being odd, the title "odd".
        EXPECT_TRUE(SetWindowPos(made, nullptr, i, i, 208 + i, 127 + i, SWP_NOZORDER));
        EXPECT_TRUE(SetWindowTextA(made, i % 2 ? "odd" : "even"));
    }
    MSG m;
    PeekMessageA(&m, nullptr, 0, 0, PM_NOREMOVE);
    const win32::testing::NativeState st = native_state(made);
    ASSERT_TRUE(st.exists);
    EXPECT_EQ(st.rect.left, 199);
    EXPECT_EQ(st.rect.right - st.rect.left, 208 + 199);
    EXPECT_EQ(st.title, "odd");
    PostThreadMessageA(GetWindowThreadProcessId(made, nullptr), WM_QUIT, 0, 0);
    worker.join();
    EXPECT_EQ(bound->wrong_thread.load(), 0);
}

// A present names what drawing changed, in the window's outer coordinates;
// a new size or a nonclient repaint names all of it.
TEST(BoundBackend, PresentsNameWhatChanged) {
    HWND h = CreateWindowExA(0, recording_class(), "areas", WS_OVERLAPPEDWINDOW, 10, 20, 208, 127, nullptr, nullptr,
                             nullptr, nullptr);
    ShowWindow(h, SW_SHOW);
    pump();
    // Throws away the presents from showing the window, so the first step starts with an empty
    // list.
    bound->take_areas();
    HDC dc = GetDC(h);
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    HDC mem = CreateCompatibleDC(dc);
    HBITMAP bits = CreateCompatibleBitmap(dc, 20, 20);
    HGDIOBJ old_bits = SelectObject(mem, bits);
    // Lists one area for each present expected after the step; an empty list means that no present
    // may happen.
    struct Step {
        const char* name;
        std::function<void()> act;
        std::vector<win32::PixelArea> want;
    };
    using A = win32::PixelArea;
    // The order matters: the steps draw on the same window, and the copy that differs in two rows
    // relies on the memory bitmap filled by the step before it.
    const Step steps[] = {
        {"one pixel", [&] { SetPixel(dc, 5, 6, RGB(1, 2, 3)); }, {A{4 + 5, 23 + 6, 1, 1}}},
        {"a fill",
         [&] {
             // Right and bottom are exclusive, so the fill is 12 - 2 = 10 wide and 11 - 3 = 8
             // high.
             RECT r{2, 3, 12, 11};
             FillRect(dc, &r, red);
         },
         {A{4 + 2, 23 + 3, 10, 8}}},
        {"a fill partly outside",
         [&] {
             // Clipped to the client area, x runs from 0 to 3 and y from 0 to 2, which leaves 3 by
             // 2 at the client origin.
             RECT r{-5, -5, 3, 2};
             FillRect(dc, &r, red);
         },
         {A{4, 23, 3, 2}}},
        {"two pixels, one present",
         [&] {
             // One present covers both pixels with their bounding box: columns 1 to 9 and rows 1
             // to 4, so 9 by 4.
             SetPixel(dc, 1, 1, 0);
             SetPixel(dc, 9, 4, 0);
         },
         {A{4 + 1, 23 + 1, 9, 4}}},
        {"nothing drawn", [] {}, {}},
        {"a copy of what it shows",
         [&] {
             // Copying the pixels out and straight back changes none of them, so nothing is to be
             // presented.
             BitBlt(mem, 0, 0, 20, 20, dc, 0, 0, SRCCOPY);
             BitBlt(dc, 0, 0, 20, 20, mem, 0, 0, SRCCOPY);
         },
         {}},
        {"a copy that differs in two rows",
         [&] {
             // Rows 7 to 9 make the area 3 high. Its width stays the full 20 of the copy although
             // only columns 3 and 15 differ: a copy is narrowed by rows, not by columns.
             SetPixel(mem, 3, 7, RGB(9, 9, 9));
             SetPixel(mem, 15, 9, RGB(9, 9, 9));
             BitBlt(dc, 0, 0, 20, 20, mem, 0, 0, SRCCOPY);
             // Shows that the changed pixel did reach the window, apart from what the area says.
             EXPECT_EQ(GetPixel(dc, 15, 9), RGB(9, 9, 9));
         },
         {A{4, 23 + 7, 20, 3}}},
        {"a new size",
         [&] { SetWindowPos(h, nullptr, 0, 0, 300, 150, SWP_NOMOVE | SWP_NOZORDER); },
         {A{0, 0, 300, 150}}},
    };
    for (const Step& st : steps) {
        SCOPED_TRACE(st.name);
        st.act();
        // Presents come out while messages are handled, so the areas are collected only after
        // this.
        pump();
        const auto got = bound->take_areas();
        // Stops the test on a wrong count, which also keeps the index below inside both lists.
        ASSERT_EQ(got.size(), st.want.size());
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].x, st.want[i].x);
            EXPECT_EQ(got[i].y, st.want[i].y);
            EXPECT_EQ(got[i].width, st.want[i].width);
            EXPECT_EQ(got[i].height, st.want[i].height);
        }
    }
    // A bitmap cannot be deleted while selected into a device context, so the old one goes back
    // first.
    SelectObject(mem, old_bits);
    DeleteObject(bits);
    DeleteDC(mem);
    ReleaseDC(h, dc);
    DeleteObject(red);
    DestroyWindow(h);
    pump();
}

TEST(BoundBackend, AWindowTheDesktopRefusesIsNotMadeAndTheProcessMayNotReportSuccess) {
    // Needs a process in which no window has been refused yet. The mark outlasts the refusal: it
    // is still expected below, after refuse_windows is off again.
    ASSERT_FALSE(win32::testing::native_window_refused());
    bound->refuse_windows = true;
    testing::internal::CaptureStderr();
    // Cleared so that an error left by an earlier call cannot pass for this one.
    SetLastError(0);
    HWND h = CreateWindowExA(0, recording_class(), "refused", WS_OVERLAPPEDWINDOW, 10, 20, 208, 127, nullptr, nullptr,
                             nullptr, nullptr);
    // Read at once, since later calls may overwrite the thread's last error.
    const DWORD error = GetLastError();
    const std::string said = testing::internal::GetCapturedStderr();
    // Switched back before the first expectation, so later windows can be made whatever the
    // outcome.
    bound->refuse_windows = false;
    EXPECT_EQ(h, nullptr);
    EXPECT_EQ(error, DWORD(ERROR_NOT_ENOUGH_MEMORY));
    EXPECT_NE(said.find("cannot open a window on the display: no room for it\n"), std::string::npos) << said;
    // A single newline means the refusal is reported once and nothing else is printed.
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    EXPECT_TRUE(win32::testing::native_window_refused());
    // The next window is made as usual.
    HWND next = CreateWindowExA(0, recording_class(), "next", WS_OVERLAPPEDWINDOW, 10, 20, 208, 127, nullptr, nullptr,
                                nullptr, nullptr);
    EXPECT_NE(next, nullptr);
    EXPECT_TRUE(native_state(next).exists);
    DestroyWindow(next);
}

// The backend's thread waits in the backend itself; a timer ends that wait
// as it ends a wait on the queue.
TEST(BoundBackend, TimersEndTheBackendThreadsWait) {
    WindowGuard w(CreateWindowExA(0, recording_class(), "timer", WS_OVERLAPPEDWINDOW, 10, 20, 208, 127, nullptr,
                                  nullptr, nullptr, nullptr));
    pump();
    ASSERT_NE(SetTimer(w, 5, 10, nullptr), 0u);
    // Without a window the id passed in is ignored and the system picks one, so the returned id is
    // needed to recognise the message and to stop the timer.
    UINT_PTR thread_timer = SetTimer(nullptr, 0, 15, nullptr);
    ASSERT_NE(thread_timer, 0u);
    MSG m;
    ASSERT_EQ(GetMessageA(&m, w, WM_TIMER, WM_TIMER), TRUE);
    EXPECT_EQ(m.wParam, 5u);
    // A window handle of -1 selects only messages that belong to no window, so the repeating
    // window timer cannot be returned here.
    ASSERT_EQ(GetMessageA(&m, reinterpret_cast<HWND>(-1), WM_TIMER, WM_TIMER), TRUE);
    EXPECT_EQ(m.hwnd, nullptr);
    EXPECT_EQ(m.wParam, thread_timer);
    // Timers repeat until killed; the thread's own would otherwise run on into whatever follows in
    // this process.
    KillTimer(w, 5);
    KillTimer(nullptr, thread_timer);
    EXPECT_EQ(bound->wrong_thread.load(), 0);
}

}  // namespace

int main(int argc, char** argv) {
    auto b = std::make_unique<BoundBackend>();
    // The thread that runs main is also the one that runs the tests, which makes it the backend
    // thread in all of them.
    b->owner = GetCurrentThreadId();
    // Taken before the move below, which leaves b empty.
    bound = b.get();
    // Comes before any test can create a window. If the backend is not accepted, the program fails
    // without running a test.
    if (!win32::testing::install_backend(std::move(b))) return 1;
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
