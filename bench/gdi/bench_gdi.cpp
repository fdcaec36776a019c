// Drawing calls of the layer on the headless backend, each beside plain
// memory work of the same size (its _Peer).
#include <windows.h>

#include <malloc.h>

#include <win32/testing.h>

#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <vector>

namespace {

constexpr int W = 1920;
constexpr int H = 1080;
constexpr int PlotW = 1024;
constexpr int PlotH = 512;

struct Mem {
    HDC dc;
    HBITMAP bmp;
    HGDIOBJ old;
    Mem(int w, int h) {
        dc = CreateCompatibleDC(nullptr);
        bmp = CreateCompatibleBitmap(nullptr, w, h);
        old = SelectObject(dc, bmp);
    }
    ~Mem() {
        SelectObject(dc, old);
        DeleteObject(bmp);
        DeleteDC(dc);
    }
};

// The graphics library's plot: one lock and one SetPixel on a memory DC.
void BM_PutPixelPath(benchmark::State& state) {
    Mem m(W, H);
    std::mutex lock;
    for (auto _ : state) {
        for (int y = 0; y < PlotH; ++y)
            for (int x = 0; x < PlotW; ++x) {
                std::lock_guard g(lock);
                SetPixel(m.dc, x, y, COLORREF(x + y));
            }
    }
    benchmark::DoNotOptimize(GetPixel(m.dc, 1, 1));
    state.SetItemsProcessed(state.iterations() * PlotW * PlotH);
}
BENCHMARK(BM_PutPixelPath)->Unit(benchmark::kMillisecond);

void BM_PutPixelPath_Peer(benchmark::State& state) {
    std::vector<std::uint32_t> px(std::size_t(W) * H);
    std::mutex lock;
    for (auto _ : state) {
        for (int y = 0; y < PlotH; ++y)
            for (int x = 0; x < PlotW; ++x) {
                std::lock_guard g(lock);
                if (unsigned(x) < unsigned(W) && unsigned(y) < unsigned(H))
                    px[std::size_t(y) * W + x] = std::uint32_t(x + y);
            }
        benchmark::DoNotOptimize(px.data());
    }
    state.SetItemsProcessed(state.iterations() * PlotW * PlotH);
}
BENCHMARK(BM_PutPixelPath_Peer)->Unit(benchmark::kMillisecond);

// A screen-sized back buffer made and cleared white, then a picture plotted
// into it from its bottom row up, as a viewer does at start-up: the time
// from the clear to the first pixel (range 0) or to the picture's last one
// (range 1). _Peer: the same after the clear is done and out of the clock.
constexpr int ScreenW = 2560, ScreenH = 1440;

void plot_after_clear(benchmark::State& state, bool settled) {
    const bool whole = state.range(0) == 1;
    // Fresh pages each time, as at start-up, not the last round's memory.
    mallopt(M_MMAP_THRESHOLD, 1 << 20);
    for (auto _ : state) {
        HDC dc = CreateCompatibleDC(nullptr);
        HBITMAP bmp = CreateBitmap(ScreenW, ScreenH, 1, 32, nullptr);
        HGDIOBJ old = SelectObject(dc, bmp);
        auto t0 = std::chrono::steady_clock::now();
        PatBlt(dc, 0, 0, ScreenW, ScreenH, WHITENESS);
        if (settled) {
            PatBlt(dc, 0, 0, 1, 1, WHITENESS);  // waits for the whole fill
            t0 = std::chrono::steady_clock::now();
        }
        for (int y = H - 1; y >= 0; --y) {
            for (int x = 0; x < (whole ? W : 1); ++x) SetPixel(dc, x, y, COLORREF(x + y));
            if (!whole) break;
        }
        const auto t1 = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
        benchmark::DoNotOptimize(GetPixel(dc, 1, 1));
        SelectObject(dc, old);
        DeleteObject(bmp);
        DeleteDC(dc);
    }
}
void BM_PlotAfterClear(benchmark::State& state) { plot_after_clear(state, false); }
BENCHMARK(BM_PlotAfterClear)->Arg(0)->Arg(1)->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);
void BM_PlotAfterClear_Peer(benchmark::State& state) { plot_after_clear(state, true); }
BENCHMARK(BM_PlotAfterClear_Peer)->Arg(0)->Arg(1)->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_GetPixel(benchmark::State& state) {
    Mem m(W, H);
    for (auto _ : state) {
        COLORREF sum = 0;
        for (int y = 0; y < PlotH; ++y)
            for (int x = 0; x < PlotW; ++x) sum += GetPixel(m.dc, x, y);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * PlotW * PlotH);
}
BENCHMARK(BM_GetPixel)->Unit(benchmark::kMillisecond);

HWND screen_window() {
    static HWND hwnd = [] {
        WNDCLASSA wc{};
        wc.lpfnWndProc = DefWindowProcA;
        wc.lpszClassName = "BenchGdi";
        RegisterClassA(&wc);
        HWND h =
            CreateWindowExA(0, "BenchGdi", "", WS_POPUP | WS_VISIBLE, 0, 0, W, H, nullptr, nullptr, nullptr, nullptr);
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
        return h;
    }();
    return hwnd;
}

// Show() of the graphics library: a screen-sized back buffer to a window DC.
void BM_BitBltToWindowDC(benchmark::State& state) {
    HWND hwnd = screen_window();
    HDC dc = GetDC(hwnd);
    Mem m(W, H);
    for (auto _ : state) BitBlt(dc, 0, 0, W, H, m.dc, 0, 0, SRCCOPY);
    state.SetBytesProcessed(state.iterations() * std::int64_t(W) * H * 4);
    ReleaseDC(hwnd, dc);
}
BENCHMARK(BM_BitBltToWindowDC)->Unit(benchmark::kMicrosecond);

// memcpy of the same bytes.
void BM_BitBltToWindowDC_Peer(benchmark::State& state) {
    std::vector<std::uint32_t> a(std::size_t(W) * H, 1), b(std::size_t(W) * H, 2);
    for (auto _ : state) {
        std::memcpy(b.data(), a.data(), a.size() * 4);
        benchmark::DoNotOptimize(b.data());
    }
    state.SetBytesProcessed(state.iterations() * std::int64_t(W) * H * 4);
}
BENCHMARK(BM_BitBltToWindowDC_Peer)->Unit(benchmark::kMicrosecond);

// The same copy to a child of WS_CLIPSIBLINGS filling the window, with no
// sibling above it (0), a button-sized one (1), or one over its right half
// (2): what keeping the DC off a sibling costs.
void BM_BitBltToChildUnderSibling(benchmark::State& state) {
    HWND top = screen_window();
    HWND child = CreateWindowExA(0, "BenchGdi", "", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, 0, 0, W, H, top, nullptr,
                                 nullptr, nullptr);
    HWND sibling = nullptr;
    if (state.range(0) == 1)
        sibling =
            CreateWindowExA(0, "BenchGdi", "", WS_CHILD | WS_VISIBLE, 20, 20, 75, 23, top, nullptr, nullptr, nullptr);
    if (state.range(0) == 2)
        sibling = CreateWindowExA(0, "BenchGdi", "", WS_CHILD | WS_VISIBLE, W / 2, 0, W / 2, H, top, nullptr, nullptr,
                                  nullptr);
    // A new child goes below the ones before it: the child is put on the bottom.
    if (sibling) SetWindowPos(child, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    HDC dc = GetDC(child);
    Mem m(W, H);
    for (auto _ : state) BitBlt(dc, 0, 0, W, H, m.dc, 0, 0, SRCCOPY);
    state.SetBytesProcessed(state.iterations() * std::int64_t(W) * H * 4);
    ReleaseDC(child, dc);
    if (sibling) DestroyWindow(sibling);
    DestroyWindow(child);
}
BENCHMARK(BM_BitBltToChildUnderSibling)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);

// One pixel per call on a window DC: what a plot costs when it draws on the
// window rather than on a back buffer.
void BM_SetPixelWindowDC(benchmark::State& state) {
    HWND hwnd = screen_window();
    HDC dc = GetDC(hwnd);
    for (auto _ : state) {
        for (int y = 0; y < PlotH; ++y)
            for (int x = 0; x < PlotW; ++x) SetPixel(dc, x, y, COLORREF(x + y));
    }
    ReleaseDC(hwnd, dc);
    state.SetItemsProcessed(state.iterations() * PlotW * PlotH);
}
BENCHMARK(BM_SetPixelWindowDC)->Unit(benchmark::kMillisecond);

// Windows for the threaded rows, made on the main thread, which they belong to.
const std::array<HWND, 8>& thread_windows() {
    static const std::array<HWND, 8> made = [] {
        std::array<HWND, 8> w{};
        for (HWND& h : w)
            h = CreateWindowExA(0, "BenchGdi", "", WS_POPUP | WS_VISIBLE, 0, 0, PlotW, PlotH / 8, nullptr, nullptr,
                                nullptr, nullptr);
        return w;
    }();
    return made;
}

// Several threads, each on a window DC of a window of its own (made on the
// main thread, as a program's worker threads draw on its windows).
void BM_SetPixelWindowDCThreaded(benchmark::State& state) {
    const auto& windows = thread_windows();
    HWND hwnd = windows[std::size_t(state.thread_index()) % windows.size()];
    HDC dc = GetDC(hwnd);
    const int rows = PlotH / int(windows.size());
    for (auto _ : state) {
        for (int y = 0; y < rows; ++y)
            for (int x = 0; x < PlotW; ++x) SetPixel(dc, x, y, COLORREF(x + y));
    }
    ReleaseDC(hwnd, dc);
    state.SetItemsProcessed(state.iterations() * PlotW * rows);
}
BENCHMARK(BM_SetPixelWindowDCThreaded)->Threads(1)->Threads(4)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_BitBltMemory(benchmark::State& state) {
    Mem a(W, H), b(W, H);
    for (auto _ : state) BitBlt(b.dc, 0, 0, W, H, a.dc, 0, 0, SRCCOPY);
    state.SetBytesProcessed(state.iterations() * std::int64_t(W) * H * 4);
}
BENCHMARK(BM_BitBltMemory)->Unit(benchmark::kMicrosecond);

void BM_BitBltMemory_Peer(benchmark::State& state) { BM_BitBltToWindowDC_Peer(state); }
BENCHMARK(BM_BitBltMemory_Peer)->Unit(benchmark::kMicrosecond);

// Raster operations other than a copy, with a solid brush: one the layer
// does directly (SRCAND), one with the pattern (MERGECOPY) and one it reads
// from its table (0xE2, DSPDxax).
void BM_BitBltMemoryRop(benchmark::State& state) {
    Mem a(W, H), b(W, H);
    HBRUSH brush = CreateSolidBrush(RGB(90, 160, 30));
    HGDIOBJ old = SelectObject(b.dc, brush);
    const DWORD rop = DWORD(state.range(0));
    for (auto _ : state) BitBlt(b.dc, 0, 0, W, H, a.dc, 0, 0, rop);
    state.SetBytesProcessed(state.iterations() * std::int64_t(W) * H * 4);
    SelectObject(b.dc, old);
    DeleteObject(brush);
}
BENCHMARK(BM_BitBltMemoryRop)->Arg(SRCAND)->Arg(MERGECOPY)->Arg(0x00E20746)->Unit(benchmark::kMicrosecond);

// Clearing the back buffer: PatBlt with a solid brush.
void BM_PatBltSolid(benchmark::State& state) {
    Mem m(W, H);
    SelectObject(m.dc, GetStockObject(WHITE_BRUSH));
    for (auto _ : state) PatBlt(m.dc, 0, 0, W, H, PATCOPY);
    state.SetBytesProcessed(state.iterations() * std::int64_t(W) * H * 4);
}
BENCHMARK(BM_PatBltSolid)->Unit(benchmark::kMicrosecond);

void BM_PatBltSolid_Peer(benchmark::State& state) {
    std::vector<std::uint32_t> a(std::size_t(W) * H);
    for (auto _ : state) {
        std::fill(a.begin(), a.end(), 0xFFFFFFu);
        benchmark::DoNotOptimize(a.data());
    }
    state.SetBytesProcessed(state.iterations() * std::int64_t(W) * H * 4);
}
BENCHMARK(BM_PatBltSolid_Peer)->Unit(benchmark::kMicrosecond);

// Shapes as large as the back buffer, outlined and filled (the peer is
// BM_PatBltSolid_Peer's fill of as many pixels): 0 Rectangle, 1 Ellipse,
// 2 RoundRect, 3 Pie, 4 a five-pointed star by WINDING, 5 Ellipse with a
// pen 9 wide, 6 a hundred lines 9 wide across it, 7 a hundred dashed ones.
void BM_ShapesOnTheBackBuffer(benchmark::State& state) {
    Mem m(W, H);
    HPEN thin = CreatePen(PS_SOLID, 1, RGB(0, 0, 128)), wide = CreatePen(PS_SOLID, 9, RGB(0, 0, 128));
    HPEN dashed = CreatePen(PS_DASH, 1, RGB(0, 0, 128));
    HBRUSH brush = CreateSolidBrush(RGB(200, 100, 0));
    SelectObject(m.dc, brush);
    const int kind = int(state.range(0));
    SelectObject(m.dc, kind == 5 || kind == 6 ? wide : kind == 7 ? dashed : thin);
    SetPolyFillMode(m.dc, WINDING);
    const POINT star[] = {{W / 2, 0}, {W * 4 / 5, H}, {0, H * 2 / 5}, {W, H * 2 / 5}, {W / 5, H}};
    const char* names[] = {"Rectangle", "Ellipse",      "RoundRect",  "Pie",
                           "Polygon",   "wide Ellipse", "wide lines", "dashed lines"};
    state.SetLabel(names[kind]);
    for (auto _ : state) {
        switch (kind) {
        case 0: Rectangle(m.dc, 0, 0, W, H); break;
        case 1:
        case 5: Ellipse(m.dc, 0, 0, W, H); break;
        case 2: RoundRect(m.dc, 0, 0, W, H, 200, 150); break;
        case 3: Pie(m.dc, 0, 0, W, H, W, H / 3, W / 3, 0); break;
        case 4: Polygon(m.dc, star, 5); break;
        default:
            for (int i = 0; i < 100; ++i) {
                MoveToEx(m.dc, 0, i * H / 100, nullptr);
                LineTo(m.dc, W, H - i * H / 100);
            }
        }
    }
    benchmark::DoNotOptimize(GetPixel(m.dc, W / 2, H / 2));
    state.SetBytesProcessed(state.iterations() * std::int64_t(W) * H * 4);
    SelectObject(m.dc, GetStockObject(BLACK_PEN));
    SelectObject(m.dc, GetStockObject(WHITE_BRUSH));
    DeleteObject(thin);
    DeleteObject(wide);
    DeleteObject(dashed);
    DeleteObject(brush);
}
BENCHMARK(BM_ShapesOnTheBackBuffer)->DenseRange(0, 7)->Unit(benchmark::kMillisecond);

void BM_DrawTextCaption(benchmark::State& state) {
    Mem m(200, 40);
    SetBkMode(m.dc, TRANSPARENT);
    RECT r{0, 0, 200, 40};
    for (auto _ : state) DrawTextA(m.dc, "\xD0\xE0\xEC\xEA\xE0", 5, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
}
BENCHMARK(BM_DrawTextCaption)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    win32::testing::use_headless(W, H);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    screen_window();
    thread_windows();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
