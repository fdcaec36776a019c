// The viewer's decoder on 1920 x 1080 images beside SDL's reader converting
// the same file to 32-bit pixels.
#include <SDL.h>
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Viewer.h"
#include "le_bytes.h"
#include "win32/testing.h"

// Times decoding of a generated BMP file, once through DrawBitmapFile and once through SDL's load
// and conversion. Both benchmarks call WriteImage with the depth from their argument before the
// timed loop, so writing the file is not measured. The file name is relative, so main enters a
// temporary folder before any benchmark runs. It also creates the window and theSurface first,
// since the viewer's decoder draws through that surface.
const char imageFileName[] = "BENCH.bmp";

namespace {

namespace fs = std::filesystem;

constexpr int kW = 1920;
constexpr int kH = 1080;

using le::put16;
using le::put32;

// A bottom-up image with a full palette and varied pixels.
void WriteImage(int bits) {
    // Rows are padded to whole 32-bit words: at 4 bits, (7680 + 31) / 32 * 4 gives 960 bytes.
    const std::uint32_t stride = std::uint32_t((kW * bits + 31) / 32 * 4);
    // Four bytes per entry: 64 bytes for 16 colours at 4 bits, 1024 for 256 at 8 bits.
    const std::uint32_t palette = bits <= 8 ? (4u << bits) : 0;
    std::vector<std::uint8_t> v{'B', 'M'};
    put32(v, 54 + palette + stride * kH);
    put32(v, 0);
    put32(v, 54 + palette);
    put32(v, 40);
    put32(v, kW);
    put32(v, kH);
    put16(v, 1);
    put16(v, std::uint32_t(bits));
    put32(v, 0);
    put32(v, stride * kH);
    put32(v, 2835);
    put32(v, 2835);
    put32(v, 0);
    put32(v, 0);
    for (std::uint32_t k = 0; k < palette / 4; ++k)
        v.insert(v.end(), {std::uint8_t(k * 3), std::uint8_t(k * 5), std::uint8_t(k * 7), 0});
    // A fixed seed gives both benchmarks identical pixel bytes at the same depth.
    std::uint32_t seed = 12345;
    for (int y = 0; y < kH; ++y) {
        for (std::uint32_t b = 0; b < stride; ++b) {
            seed = seed * 1103515245u + 12345u;
            v.push_back(std::uint8_t(seed >> 16));
        }
    }
    std::ofstream out(imageFileName, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(v.data()), std::streamsize(v.size()));
}

void BM_DrawBitmapFile(benchmark::State& state) {
    WriteImage(int(state.range(0)));
    for (auto _ : state) DrawBitmapFile();
    // iterations() comes first so the product is 64-bit; at 2,073,600 pixels a pass, an int would
    // overflow after 1035 passes.
    state.SetItemsProcessed(state.iterations() * kW * kH);
}
BENCHMARK(BM_DrawBitmapFile)->Arg(4)->Arg(8)->Arg(24)->Arg(32)->Unit(benchmark::kMillisecond);

void BM_DrawBitmapFile_Peer(benchmark::State& state) {
    WriteImage(int(state.range(0)));
    for (auto _ : state) {
        SDL_Surface* loaded = SDL_LoadBMP(imageFileName);
        SDL_Surface* argb = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_ARGB8888, 0);
        benchmark::DoNotOptimize(argb->pixels);
        SDL_FreeSurface(argb);
        SDL_FreeSurface(loaded);
    }
    state.SetItemsProcessed(state.iterations() * kW * kH);
}
BENCHMARK(BM_DrawBitmapFile_Peer)->Arg(4)->Arg(8)->Arg(24)->Arg(32)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    win32::testing::use_headless(kW, kH);
    HINSTANCE hInstance = GetModuleHandleA(nullptr);
    HWND hWnd = win32::testing::make_plain_window("DecoderBench");
    theSurface = new WinGr(hWnd, hInstance, 2);

    // The process id keeps simultaneous runs from overwriting each other's image.
    const fs::path dir = fs::temp_directory_path() / ("pixshow_bench_" + std::to_string(getpid()));
    fs::create_directories(dir);
    if (chdir(dir.c_str()) != 0) return 1;

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    // Step out of the folder before deleting it.
    if (chdir("/") == 0) fs::remove_all(dir);
    return 0;
}
