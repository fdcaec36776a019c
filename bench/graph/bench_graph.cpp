// Plotting and copying of the graphics library on a 1920 x 1080 headless
// screen, each beside a plain array doing the same work.
#include <windows.h>

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <vector>

#include "WinGr.h"
#include "win32/testing.h"

namespace {

constexpr int kScreenW = 1920;
constexpr int kScreenH = 1080;
constexpr int kPlotW = 1024;
constexpr int kPlotH = 512;

WinGr* surface = nullptr;

// Colour argument of pixel n at a depth: an index or a COLORREF.
int ColorFor(int depth, int n) {
    switch (depth) {
    case 4: return n & 15;
    case 8: return n & 255;
    default: return n & 0x00FFFFFF;
    }
}

void BM_PutPixel(benchmark::State& state) {
    const int depth = int(state.range(0));
    pixelDepth = BYTE(depth);
    for (int i = 0; i < 256; ++i) palette256[i] = COLORREF(i * 0x010203);
    for (auto _ : state) {
        for (int y = 0; y < kPlotH; ++y) {
            for (int x = 0; x < kPlotW; ++x) {
                int px = x, py = y, c = ColorFor(depth, x + y);
                surface->PutPixel(px, py, c);
            }
        }
    }
    state.SetItemsProcessed(state.iterations() * kPlotW * kPlotH);
}
BENCHMARK(BM_PutPixel)->Arg(4)->Arg(8)->Arg(24)->Unit(benchmark::kMillisecond);

// The same pixels, looked up the same way, written straight into an array.
void BM_PutPixel_Peer(benchmark::State& state) {
    const int depth = int(state.range(0));
    std::vector<std::uint32_t> pixels(std::size_t(kScreenW) * kScreenH);
    for (auto _ : state) {
        for (int y = 0; y < kPlotH; ++y) {
            for (int x = 0; x < kPlotW; ++x) {
                int c = ColorFor(depth, x + y);
                COLORREF v = depth == 4 ? palette16[c] : depth == 8 ? palette256[c] : COLORREF(c);
                pixels[std::size_t(y) * kScreenW + x] = v;
            }
        }
        benchmark::DoNotOptimize(pixels.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kPlotW * kPlotH);
}
BENCHMARK(BM_PutPixel_Peer)->Arg(4)->Arg(8)->Arg(24)->Unit(benchmark::kMillisecond);

// PutPixel again, set against the least a locked plot can cost: the same
// colours under a std::mutex taken for each pixel, stored with a bounds
// test into a screen-sized array.
void BM_PutPixelVsLockedStore(benchmark::State& state) { BM_PutPixel(state); }
BENCHMARK(BM_PutPixelVsLockedStore)->Arg(4)->Arg(8)->Arg(24)->Unit(benchmark::kMillisecond);

void BM_PutPixelVsLockedStore_Peer(benchmark::State& state) {
    const int depth = int(state.range(0));
    std::vector<std::uint32_t> pixels(std::size_t(kScreenW) * kScreenH);
    std::mutex lock;
    for (auto _ : state) {
        for (int y = 0; y < kPlotH; ++y) {
            for (int x = 0; x < kPlotW; ++x) {
                int c = ColorFor(depth, x + y);
                COLORREF v = depth == 4 ? palette16[c] : depth == 8 ? palette256[c] : COLORREF(c);
                std::lock_guard<std::mutex> hold(lock);
                if (unsigned(x) < unsigned(kScreenW) && unsigned(y) < unsigned(kScreenH))
                    pixels[std::size_t(y) * kScreenW + x] = v;
            }
        }
        benchmark::DoNotOptimize(pixels.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kPlotW * kPlotH);
}
BENCHMARK(BM_PutPixelVsLockedStore_Peer)->Arg(4)->Arg(8)->Arg(24)->Unit(benchmark::kMillisecond);

// The same with the least a lock taken by a locked instruction costs: one
// atomic exchange to take it, a store to give it back.
void BM_PutPixelVsLockedStore_ExchangePeer(benchmark::State& state) {
    const int depth = int(state.range(0));
    std::vector<std::uint32_t> pixels(std::size_t(kScreenW) * kScreenH);
    std::atomic<int> held{0};
    for (auto _ : state) {
        for (int y = 0; y < kPlotH; ++y) {
            for (int x = 0; x < kPlotW; ++x) {
                int c = ColorFor(depth, x + y);
                COLORREF v = depth == 4 ? palette16[c] : depth == 8 ? palette256[c] : COLORREF(c);
                while (held.exchange(1, std::memory_order_acquire)) {}
                if (unsigned(x) < unsigned(kScreenW) && unsigned(y) < unsigned(kScreenH))
                    pixels[std::size_t(y) * kScreenW + x] = v;
                held.store(0, std::memory_order_release);
            }
        }
        benchmark::DoNotOptimize(pixels.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kPlotW * kPlotH);
}
BENCHMARK(BM_PutPixelVsLockedStore_ExchangePeer)->Arg(4)->Arg(8)->Arg(24)->Unit(benchmark::kMillisecond);

void BM_Show(benchmark::State& state) {
    for (auto _ : state) surface->Show();
    state.SetBytesProcessed(state.iterations() * std::int64_t(kScreenW) * kScreenH * 4);
}
BENCHMARK(BM_Show)->Unit(benchmark::kMillisecond);

void BM_Show_Peer(benchmark::State& state) {
    std::vector<std::uint32_t> from(std::size_t(kScreenW) * kScreenH, 0x00FFFFFF), to(from.size());
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), from.size() * 4);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * std::int64_t(kScreenW) * kScreenH * 4);
}
BENCHMARK(BM_Show_Peer)->Unit(benchmark::kMillisecond);

// A repaint of an unchanged picture copies nothing (rows that already show
// are left alone); here a pixel of every row changes before each Show, so
// every row is copied, as after drawing.
void BM_ShowChanged(benchmark::State& state) {
    pixelDepth = 24;
    int round = 0;
    for (auto _ : state) {
        ++round;
        for (int row = 0; row < kScreenH; ++row) {
            int x = 0, y = row, color = round & 1 ? 0x000000 : 0xFFFFFF;
            surface->PutPixel(x, y, color);
        }
        surface->Show();
    }
    state.SetBytesProcessed(state.iterations() * std::int64_t(kScreenW) * kScreenH * 4);
}
BENCHMARK(BM_ShowChanged)->Unit(benchmark::kMillisecond);

void BM_ShowChanged_Peer(benchmark::State& state) { BM_Show_Peer(state); }
BENCHMARK(BM_ShowChanged_Peer)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    win32::testing::use_headless(kScreenW, kScreenH);
    HINSTANCE hInstance = GetModuleHandleA(nullptr);
    HWND hWnd = win32::testing::make_plain_window("GraphBench");
    // Full screen: Show copies the whole 1920 x 1080 buffer into the window.
    surface = new WinGr(hWnd, hInstance, 0);

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    delete surface;
    DestroyWindow(hWnd);
    return 0;
}
