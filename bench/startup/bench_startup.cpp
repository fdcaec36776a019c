// Start-up of each program to its first painted frame on a private Xvfb:
// the clock runs from the start of the process until the real screen shows
// the window's expected content. Each program's peer is a bare SDL program
// that shows the same picture in the same place. Peak memory (VmHWM) of the
// process at that moment is reported as a counter.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include "harness.h"

namespace {

using namespace e2e;

std::unique_ptr<Desktop> g_desk;

constexpr std::uint32_t kWhite = 0xFFFFFF, kFace = 0xD4D0C8;
constexpr int kFrame = 4, kCaption = 23;

// What a run must show, where, and how to start it.
struct Scene {
    std::string exe;
    std::vector<std::string> args;
    int x = 0, y = 0;  // where `want` must appear on the screen
    Image want;
    // Also a pixel that must differ from the form's colour (a drawn button), if any.
    int extra_x = -1, extra_y = -1;
};

Image view_of(const Image& bmp) {
    Image v = solid(bmp.width, bmp.height + 1, kWhite);
    std::copy(bmp.px.begin(), bmp.px.end(), v.px.begin() + bmp.width);
    return v;
}

Scene scene(const std::string& program, bool peer) {
    Scene s;
    const bool form = program == "noiseframe";
    const std::string file =
        samples_dir() + "/" + (form ? "CAT16.bmp" : program.substr(program.find('-') + 1) + ".bmp");
    const Image bmp = load_bmp(file);
    if (form) {
        s.x = 225 + kFrame;
        s.y = 140 + kCaption;
        s.want = bmp;
        if (!peer) s.extra_x = s.x + 8 + 74, s.extra_y = s.y + 488 + 24;  // the frame button's dark corner
    } else {
        const int w = bmp.width, h = bmp.height + 1;
        s.x = 1366 / 2 - w / 2 + kFrame;
        s.y = 768 / 2 - h / 2 + kCaption;
        s.want = view_of(bmp);
    }
    if (peer) {
        s.exe = bin("startup_peer");
        const int w = form ? 462 : s.want.width, h = form ? 526 : s.want.height;
        s.args = {file,
                  std::to_string(s.x),
                  std::to_string(s.y),
                  std::to_string(w),
                  std::to_string(h),
                  form ? "0" : "1",
                  form ? "D4D0C8" : "FFFFFF"};
    } else {
        s.exe = bin(program);
    }
    return s;
}

bool shows(const Scene& s) {
    if (!diff(g_desk->shot(s.x, s.y, s.want.width, s.want.height), s.want, 0).empty()) return false;
    return s.extra_x < 0 || g_desk->shot(s.extra_x, s.extra_y, 1, 1).px[0] != kFace;
}

void run(benchmark::State& state, const std::string& program, bool peer) {
    const Scene s = scene(program, peer);
    // Every program reads its picture from the samples folder.
    const std::string dir = samples_dir();
    double peak = 0;
    int unclean = 0;
    for (auto _ : state) {
        // A clean screen first: the last run's window is gone.
        poll_until([&] { return !shows(s); }, kExitTimeout, 5ms);
        const auto t0 = Clock::now();
        auto prog = std::make_unique<Program>(s.exe, dir, g_desk->display_name(), s.args);
        if (!poll_until([&] { return shows(s); }, kDrawTimeout, 1ms)) {
            state.SkipWithError("the expected picture never appeared");
            break;
        }
        const auto t1 = Clock::now();
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
        peak += double(prog->peak_kib()) / 1024.0;
        // How the run ends is not measured; an unclean end is counted.
        const Window w = g_desk->wait_for_window(*prog);
        if (w) g_desk->close_request(w);
        const auto end = prog->wait_exit();
        if (!end || !end->exited || end->code != 0) ++unclean;
    }
    state.counters["peak_rss_MiB"] = benchmark::Counter(peak, benchmark::Counter::kAvgIterations);
    state.counters["unclean_ends"] = unclean;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        g_desk = std::make_unique<Desktop>(1366, 768);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_startup: %s\n", e.what());
        return 1;
    }
    // Named "BM_Startup/<program>" beside "BM_Startup_Peer/<program>".
    for (const char* program : {"pixshow-CAT256", "pixshow-TC", "pixshow-CAT16", "noiseframe"})
        for (bool peer : {false, true})
            benchmark::RegisterBenchmark((std::string(peer ? "BM_Startup_Peer/" : "BM_Startup/") + program).c_str(),
                                         [program, peer](benchmark::State& st) { run(st, program, peer); })
                ->Iterations(10)
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_desk.reset();
    return 0;
}
