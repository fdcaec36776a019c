// Start-up of each program to its first painted frame on a private Xvfb:
// the clock runs from the start of the process until the real screen shows
// the window's expected content. Each program's peer is a bare SDL program
// that shows the same picture in the same place. Every one runs under
// LANG=C.UTF-8 and under LANG=C. Runs alternate program and peer, round by
// round (10 rounds unless --rounds=N is given); each row reports the median
// and the peak memory (VmHWM) at that moment. --baseline=DIR also runs the
// programs in DIR (another build's bin folder) in the same rounds, as
// "BM_StartupBaseline/<program>".
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "../process_runs.h"
#include "harness.h"

namespace {

using namespace e2e;

std::unique_ptr<Desktop> g_desk;

constexpr std::uint32_t kWhite = 0xFFFFFF, kFace = 0xD4D0C8;
constexpr int kFrame = 4, kCaption = 23;
constexpr const char* kLocales[] = {"C.UTF-8", "C"};

enum class Who { program, peer, baseline };

struct Samples {
    std::vector<double> ms, peak_mib;
    int unclean = 0;
    std::string error;
};

int g_rounds = 10;
std::string g_baseline;  // bin folder of another build, or empty
std::map<std::tuple<std::string, int, Who>, Samples> g_samples;  // program, locale, who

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

Scene scene(const std::string& program, Who who) {
    const bool peer = who == Who::peer;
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
        s.exe = who == Who::baseline ? g_baseline + "/" + program : bin(program);
    }
    return s;
}

bool shows(const Scene& s) {
    if (!diff(g_desk->shot(s.x, s.y, s.want.width, s.want.height), s.want, 0).empty()) return false;
    return s.extra_x < 0 || g_desk->shot(s.extra_x, s.extra_y, 1, 1).px[0] != kFace;
}

void run_once(const Scene& s, int locale, Samples& out) {
    if (!out.error.empty()) return;
    // A clean screen first: the last run's window is gone.
    if (!poll_until([&] { return !shows(s); }, kExitTimeout, 5ms)) {
        out.error = "the screen kept the last run's picture";
        return;
    }
    // The locale is LANG's alone: no LC_ variable overrides it.
    const EnvChanges env{{"DISPLAY", g_desk->display_name()}, {"WAYLAND_DISPLAY", std::nullopt},
                         {"SDL_VIDEODRIVER", "x11"},          {"LANG", kLocales[locale]},
                         {"LC_ALL", std::nullopt},            {"LC_CTYPE", std::nullopt},
                         {"LC_MESSAGES", std::nullopt}};
    const auto t0 = Clock::now();
    // Every program reads its picture from the samples folder.
    Program prog(s.exe, samples_dir(), env, s.args);
    if (!poll_until([&] { return shows(s); }, kDrawTimeout, 1ms)) {
        out.error = "the expected picture never appeared";
        return;
    }
    const auto t1 = Clock::now();
    out.ms.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
    out.peak_mib.push_back(double(prog.peak_kib()) / 1024.0);
    // How the run ends is not measured; an unclean end is counted.
    const Window w = g_desk->wait_for_window(prog);
    if (w) g_desk->close_request(w);
    const auto end = prog.wait_exit();
    if (!end || !end->exited || end->code != 0) ++out.unclean;
}

// The program, its peer and the baseline once per round under each locale,
// in turn, the order reversed every other round, so that a change of the
// machine's load falls on all of them alike.
void measure(const std::string& program) {
    static std::vector<std::string> measured;
    if (std::find(measured.begin(), measured.end(), program) != measured.end()) return;
    measured.push_back(program);
    std::vector<Who> order{Who::program, Who::peer};
    if (!g_baseline.empty()) order.push_back(Who::baseline);
    std::map<Who, Scene> scenes;
    for (Who who : order) scenes[who] = scene(program, who);
    for (int r = 0; r < g_rounds; ++r) {
        for (int l = 0; l < int(std::size(kLocales)); ++l)
            for (Who who : order) run_once(scenes[who], l, g_samples[{program, l, who}]);
        std::reverse(order.begin(), order.end());
    }
}

void report(benchmark::State& state, const std::string& program, int locale, Who who) {
    measure(program);
    const Samples& s = g_samples[{program, locale, who}];
    if (!report_runs(state, s.ms, s.error)) return;
    state.counters["peak_rss_MiB"] = median(s.peak_mib);
    state.counters["unclean_ends"] = s.unclean;
}

}  // namespace

int main(int argc, char** argv) {
    // Our own flags first; the rest is Google Benchmark's.
    std::vector<char*> rest{argv[0]};
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--rounds=", 9) == 0) g_rounds = std::max(1, std::atoi(argv[i] + 9));
        else if (std::strncmp(argv[i], "--baseline=", 11) == 0) g_baseline = argv[i] + 11;
        else rest.push_back(argv[i]);
    }
    int n = int(rest.size());
    try {
        g_desk = std::make_unique<Desktop>(1366, 768);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_startup: %s\n", e.what());
        return 1;
    }
    // "BM_Startup/<program>/LANG=<locale>" beside "BM_Startup_Peer/..." and
    // "BM_StartupBaseline/...".
    for (const char* program : {"pixshow-CAT256", "pixshow-TC", "pixshow-CAT16", "noiseframe"})
        for (int l = 0; l < int(std::size(kLocales)); ++l)
            for (auto [who, prefix] : {std::pair{Who::program, "BM_Startup/"}, std::pair{Who::peer, "BM_Startup_Peer/"},
                                       std::pair{Who::baseline, "BM_StartupBaseline/"}}) {
                if (who == Who::baseline && g_baseline.empty()) continue;
                const std::string name = prefix + std::string(program) + "/LANG=" + kLocales[l];
                benchmark::RegisterBenchmark(
                    name.c_str(), [program, l, who = who](benchmark::State& st) { report(st, program, l, who); })
                    ->Iterations(1)
                    ->UseManualTime()
                    ->Unit(benchmark::kMillisecond);
            }
    benchmark::Initialize(&n, rest.data());
    if (benchmark::ReportUnrecognizedArguments(n, rest.data())) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_desk.reset();
    return 0;
}
