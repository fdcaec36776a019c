// Showing a window's finished pixels through the SDL backend, beside a bare
// XPutImage of the same pixels into a plain X window, both on a private Xvfb.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <win32/testing.h>

#include "harness.h"

namespace {

// Set by main before the benchmarks run and used by BM_Present without a null check.
std::unique_ptr<win32::Backend> g_backend;

// Multiplying the index scatters the colours while keeping them the same on every run; the mask
// clears the top byte. Index 1 gives 0x9E3779B1, stored as 0x3779B1.
std::vector<std::uint32_t> pixels(int w, int h) {
    std::vector<std::uint32_t> px(std::size_t(w) * std::size_t(h));
    for (std::size_t i = 0; i < px.size(); ++i) px[i] = std::uint32_t(i * 2654435761u) & 0xFFFFFF;
    return px;
}

// From plain memory (copied into SDL's window surface), or from the storage
// the layer keeps a window's pixels in (put by the X server from there).
void present_from(benchmark::State& state, std::uint32_t* px) {
    const int w = int(state.range(0)), h = int(state.range(1));
    g_backend->create_window(1, "bench", 0, 0, w, h, nullptr);
    g_backend->show(1, true);
    win32::BackendEvent ev;
    while (g_backend->poll(ev)) {}
    for (auto _ : state) {
        px[0] ^= 1;  // never the same picture twice
        g_backend->present(1, px, w, h, w * 4, win32::PixelArea{0, 0, w, h});
    }
    g_backend->destroy_window(1);
    while (g_backend->poll(ev)) {}
    state.SetItemsProcessed(state.iterations() * w * h);
}

void BM_Present(benchmark::State& state) {
    auto px = pixels(int(state.range(0)), int(state.range(1)));
    present_from(state, px.data());
}

void BM_Present_WindowStorage(benchmark::State& state) {
    const auto px = pixels(int(state.range(0)), int(state.range(1)));
    const auto storage = win32::testing::window_storage(px.size());
    std::copy(px.begin(), px.end(), storage.get());
    present_from(state, storage.get());
}

void BM_Present_Peer(benchmark::State& state) {
    const int w = int(state.range(0)), h = int(state.range(1));
    auto px = pixels(w, h);
    Display* dpy = XOpenDisplay(nullptr);
    if (!dpy) {
        state.SkipWithError("no display");
        return;
    }
    const int screen = DefaultScreen(dpy);
    ::Window win = XCreateSimpleWindow(dpy, RootWindow(dpy, screen), 0, 0, unsigned(w), unsigned(h), 0, 0, 0);
    XMapWindow(dpy, win);
    // Waits until the server has handled the create and map requests, keeping them out of the
    // timing.
    XSync(dpy, False);
    GC gc = XCreateGC(dpy, win, 0, nullptr);
    // XCreateImage keeps the pointer rather than copying, so the flip of px[0] below reaches the
    // next XPutImage. A row is w * 4 bytes, 2592 for a width of 648.
    XImage* img = XCreateImage(dpy, DefaultVisual(dpy, screen), unsigned(DefaultDepth(dpy, screen)), ZPixmap, 0,
                               reinterpret_cast<char*>(px.data()), unsigned(w), unsigned(h), 32, w * 4);
    for (auto _ : state) {
        px[0] ^= 1;
        XPutImage(dpy, win, gc, img, 0, 0, 0, 0, unsigned(w), unsigned(h));
        // XPutImage only queues a request; the round trip makes the server's copying count.
        XSync(dpy, False);
    }
    img->data = nullptr;  // the pixels belong to the vector
    XDestroyImage(img);
    XFreeGC(dpy, gc);
    XDestroyWindow(dpy, win);
    XCloseDisplay(dpy);
    state.SetItemsProcessed(state.iterations() * w * h);
}

// The same backend, lent to a wrapper that takes ownership of what it wraps.
class Lent final : public win32::Backend {
public:
    explicit Lent(win32::Backend& b) : b_(b) {}
    bool thread_bound() const override { return b_.thread_bound(); }
    void screen_size(int& w, int& h) override { b_.screen_size(w, h); }
    bool create_window(win32::NativeWindow id, const std::string& t, int x, int y, int w, int h,
                       win32::HitTestFn hit) override {
        return b_.create_window(id, t, x, y, w, h, std::move(hit));
    }
    void move_resize(win32::NativeWindow id, int x, int y, int w, int h) override { b_.move_resize(id, x, y, w, h); }
    void show(win32::NativeWindow id, bool v) override { b_.show(id, v); }
    void raise(win32::NativeWindow id) override { b_.raise(id); }
    void set_title(win32::NativeWindow id, const std::string& t) override { b_.set_title(id, t); }
    void destroy_window(win32::NativeWindow id) override { b_.destroy_window(id); }
    bool present(win32::NativeWindow id, const std::uint32_t* px, int w, int h, int pitch,
                 const win32::PixelArea& changed) override {
        return b_.present(id, px, w, h, pitch, changed);
    }
    bool stage(win32::NativeWindow id, const std::uint32_t* px, int w, int h, int pitch,
               const win32::PixelArea& changed) override {
        return b_.stage(id, px, w, h, pitch, changed);
    }
    bool show_staged(win32::NativeWindow id) override { return b_.show_staged(id); }
    bool poll(win32::BackendEvent& out) override { return b_.poll(out); }
    void wait(int ms) override { b_.wait(ms); }
    void wake() override { b_.wake(); }

private:
    win32::Backend& b_;
};

// A window of w x h program pixels shown twice as large, as on a 192-dpi
// screen: the same native pixels as BM_Present at 2w x 2h.
void BM_Present_Scaled2(benchmark::State& state) {
    const int w = int(state.range(0)) / 2, h = int(state.range(1)) / 2;
    auto px = pixels(w, h);
    auto scaled = win32::testing::make_scaled_backend(std::make_unique<Lent>(*g_backend), 2);
    scaled->create_window(1, "bench", 0, 0, w, h, nullptr);
    scaled->show(1, true);
    win32::BackendEvent ev;
    while (scaled->poll(ev)) {}
    for (auto _ : state) {
        px[0] ^= 1;
        scaled->present(1, px.data(), w, h, w * 4, win32::PixelArea{0, 0, w, h});
    }
    scaled->destroy_window(1);
    while (scaled->poll(ev)) {}
    state.SetItemsProcessed(state.iterations() * w * h * 4);
}

// pixshow's default window, a window for a 1300 x 700 picture, the whole screen.
void Sizes(benchmark::internal::Benchmark* b) {
    b->Args({648, 507})->Args({1308, 728})->Args({1366, 768})->Unit(benchmark::kMicrosecond);
}
BENCHMARK(BM_Present)->Apply(Sizes);
BENCHMARK(BM_Present_WindowStorage)->Apply(Sizes);
BENCHMARK(BM_Present_Peer)->Apply(Sizes);
BENCHMARK(BM_Present_Scaled2)->Apply(Sizes);

}  // namespace

int main(int argc, char** argv) {
    // Declared outside the try block so that the desktop lives until main returns.
    std::unique_ptr<e2e::Desktop> desk;
    try {
        desk = std::make_unique<e2e::Desktop>(1366, 768);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_display: %s\n", e.what());
        return 1;
    }
    // The environment must be in place before the backend is made, and XOpenDisplay(nullptr) in
    // the peer reads DISPLAY too.
    setenv("DISPLAY", desk->display_name().c_str(), 1);
    unsetenv("WAYLAND_DISPLAY");
    setenv("SDL_VIDEODRIVER", "x11", 1);
    std::string error;
    g_backend = win32::testing::make_sdl_backend(error);
    if (!g_backend) {
        std::fprintf(stderr, "bench_display: %s\n", error.c_str());
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Released by hand while desk still exists; as a global it would otherwise outlive the display
    // it draws on.
    g_backend.reset();
    return 0;
}
