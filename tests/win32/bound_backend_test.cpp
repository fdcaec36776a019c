// A backend bound to one thread, as SDL is: every native call must reach it
// on that thread, whichever thread owns the window.
#include <windows.h>

#include "headless.h"
#include "user_internal.h"
#include "win32_test_util.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

using namespace wtest;

class BoundBackend : public layer::HeadlessBackend {
public:
    BoundBackend() : HeadlessBackend(800, 600) {}
    bool thread_bound() const override { return true; }
    void create_window(layer::NativeWindow id, const std::string& t, int x, int y, int w, int h,
                       layer::HitTestFn hit) override {
        check();
        HeadlessBackend::create_window(id, t, x, y, w, h, std::move(hit));
    }
    void move_resize(layer::NativeWindow id, int x, int y, int w, int h) override {
        check();
        HeadlessBackend::move_resize(id, x, y, w, h);
    }
    void show(layer::NativeWindow id, bool v) override {
        check();
        HeadlessBackend::show(id, v);
    }
    void raise(layer::NativeWindow id) override {
        check();
        HeadlessBackend::raise(id);
    }
    void set_title(layer::NativeWindow id, const std::string& t) override {
        check();
        HeadlessBackend::set_title(id, t);
    }
    void destroy_window(layer::NativeWindow id) override {
        check();
        HeadlessBackend::destroy_window(id);
    }
    void present(layer::NativeWindow id, const std::uint32_t* px, int w, int h, int pitch) override {
        check();
        ++presents;
        HeadlessBackend::present(id, px, w, h, pitch);
    }
    bool poll(layer::BackendEvent& out) override {
        check();
        return HeadlessBackend::poll(out);
    }
    void wait(int ms) override {
        check();
        HeadlessBackend::wait(ms);
    }
    void check() {
        if (GetCurrentThreadId() != owner) ++wrong_thread;
    }
    DWORD owner = 0;
    std::atomic<int> wrong_thread{0};
    std::atomic<int> presents{0};
};

BoundBackend* bound = nullptr;

layer::NativeWindow native_of(HWND h) {
    std::lock_guard<std::mutex> lock(layer::user().mutex);
    layer::Window* w = layer::find_window(h);
    return w ? w->native : 0;
}

// Runs the backend thread's message loop until the worker says it is done.
void serve_until_done(std::atomic<bool>& done) {
    MSG m;
    while (!done.load()) {
        if (GetMessageA(&m, nullptr, 0, 0) <= 0) break;
        DispatchMessageA(&m);
    }
}

TEST(BoundBackend, WindowsOfAWorkerAreShownThroughTheBackendThread) {
    std::atomic<bool> done{false};
    std::atomic<HWND> made{nullptr};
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
        PostThreadMessageA(main_tid, WM_NULL, 0, 0);
        // Keep the window alive until the main thread has looked at it.
        MSG m;
        while (GetMessageA(&m, nullptr, 0, 0) > 0) DispatchMessageA(&m);
        DestroyWindow(h);
    });
    serve_until_done(done);
    // Whatever native calls are still queued run on the next pass.
    MSG m;
    PeekMessageA(&m, nullptr, 0, 0, PM_NOREMOVE);
    layer::NativeWindow n = native_of(made);
    ASSERT_NE(n, 0u);
    int x, y, w, h;
    bool visible;
    std::string title;
    ASSERT_TRUE(bound->window_state(n, x, y, w, h, visible, title));
    EXPECT_EQ(x, 30);
    EXPECT_EQ(y, 40);
    EXPECT_EQ(w, 308);
    EXPECT_EQ(h, 227);
    EXPECT_TRUE(visible);
    EXPECT_EQ(title, "renamed");
    EXPECT_GT(bound->presents.load(), 0);
    auto shot = bound->compose();
    EXPECT_EQ(shot.px[std::size_t(40 + 23 + 5) * shot.width + 30 + 4 + 5], 0xFFFFFFu) << "client area on screen";
    PostThreadMessageA(GetWindowThreadProcessId(made, nullptr), WM_QUIT, 0, 0);
    worker.join();
    PeekMessageA(&m, nullptr, 0, 0, PM_NOREMOVE);
    EXPECT_FALSE(bound->window_state(n, x, y, w, h, visible, title)) << "destroyed natively too";
    EXPECT_EQ(bound->wrong_thread.load(), 0);
}

TEST(BoundBackend, BackendThreadWaitingInSendMessageStillServesNativeCalls) {
    // The worker's handler moves its window (a native call) while the
    // backend thread waits for that very handler.
    std::atomic<bool> ready{false};
    std::atomic<HWND> made{nullptr};
    std::thread worker([&] {
        HWND h = CreateWindowExA(0, recording_class(), "", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 208, 127,
                                 nullptr, nullptr, nullptr, nullptr);
        made = h;
        ready = true;
        MSG m;
        while (GetMessageA(&m, nullptr, 0, 0) > 0) DispatchMessageA(&m);
        DestroyWindow(h);
    });
    while (!ready.load()) Sleep(1);
    for (int i = 0; i < 200; ++i) {
        EXPECT_TRUE(SetWindowPos(made, nullptr, i, i, 208 + i, 127 + i, SWP_NOZORDER));
        EXPECT_TRUE(SetWindowTextA(made, i % 2 ? "odd" : "even"));
    }
    MSG m;
    PeekMessageA(&m, nullptr, 0, 0, PM_NOREMOVE);
    int x, y, w, h;
    bool visible;
    std::string title;
    ASSERT_TRUE(bound->window_state(native_of(made), x, y, w, h, visible, title));
    EXPECT_EQ(x, 199);
    EXPECT_EQ(w, 208 + 199);
    EXPECT_EQ(title, "odd");
    PostThreadMessageA(GetWindowThreadProcessId(made, nullptr), WM_QUIT, 0, 0);
    worker.join();
    EXPECT_EQ(bound->wrong_thread.load(), 0);
}

}  // namespace

int main(int argc, char** argv) {
    auto b = std::make_unique<BoundBackend>();
    b->owner = GetCurrentThreadId();
    bound = b.get();
    if (!layer::install_backend(std::move(b))) return 1;
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
