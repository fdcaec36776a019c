// From exec to the whole picture on the screen: each pixshow build on a
// 1920 x 1080 file of its depth on a private 2560 x 1440 Xvfb, beside a
// minimal SDL viewer (startup_peer), beside the least a program keeping the
// per-pixel contract can do on raw Xlib (limit_peer), and beside feh when it
// is installed; every one of them under LANG=C.UTF-8 and under LANG=C.
// The clock stops when the picture's last plotted pixel, its top-right one,
// shows on the X screen. Runs alternate program by program; each row
// reports the median of the rounds (5 unless --rounds=N is given).
// --baseline=DIR also runs the pixshow builds in DIR (another build's bin
// folder) in the same rounds, as "BM_PictureBaseline/<build>".
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "../process_runs.h"
#include "harness.h"
#include "le_bytes.h"

namespace {

using namespace e2e;
namespace fs = std::filesystem;

constexpr int kScreenW = 2560, kScreenH = 1440;
constexpr int kW = 1920, kH = 1080;
constexpr int kFrame = 4, kCaption = 23;
// The top-right pixel's colour (0x00RRGGBB); nothing else on the screen has it.
constexpr std::uint32_t kMarker = 0x123456;

// pixshow centres a (W + 8) x (H + 1 + 27) window; its view row 0 stays white,
// so the file's top row is at client row 1. The peers put the picture there.
constexpr int kLeft = kScreenW / 2 - kW / 2 + kFrame;
constexpr int kTop = kScreenH / 2 - (kH + 1) / 2 + kCaption + 1;
constexpr int kMarkX = kLeft + kW - 1, kMarkY = kTop;

struct Depth {
    const char* name;  // the build's file name without ".bmp"
    int bits;
};
constexpr Depth kDepths[] = {{"TC", 24}, {"CAT256", 8}, {"CAT16", 4}};
constexpr const char* kLocales[] = {"C.UTF-8", "C"};

using le::put16;
using le::put32;

// A smooth picture with some grain, in the fixed layout the viewer reads:
// 54-byte header, full palette, rows bottom-up. The last palette entry is
// the marker colour and only the two top-right pixels use it.
void write_picture(const std::string& path, int bits) {
    const std::uint32_t stride = std::uint32_t((kW * bits + 31) / 32 * 4);
    const std::uint32_t entries = bits <= 8 ? (1u << bits) : 0;
    std::vector<std::uint8_t> v{'B', 'M'};
    put32(v, 54 + entries * 4 + stride * kH);
    put32(v, 0);
    put32(v, 54 + entries * 4);
    put32(v, 40);
    put32(v, kW);
    put32(v, kH);
    put16(v, 1);
    put16(v, std::uint32_t(bits));
    for (std::uint32_t x : {0u, stride * kH, 2835u, 2835u, 0u, 0u}) put32(v, x);
    for (std::uint32_t k = 0; k < entries; ++k) {
        const std::uint32_t rgb =
            k + 1 == entries ? kMarker : ((k * 37) & 0xFF) << 16 | ((k * 91) & 0xFF) << 8 | (k * 13 & 0xFF);
        v.insert(v.end(), {std::uint8_t(rgb), std::uint8_t(rgb >> 8), std::uint8_t(rgb >> 16), 0});
    }
    std::uint32_t seed = 12345;
    for (int row = 0; row < kH; ++row) {
        const int y = kH - 1 - row;  // top-down y of this file row
        std::vector<std::uint8_t> line(stride, 0);
        for (int x = 0; x < kW; ++x) {
            seed = seed * 1103515245u + 12345u;
            const int grain = int(seed >> 28);
            const bool mark = x >= kW - 2 && y == 0;
            if (bits == 24) {
                std::uint32_t rgb = mark ? kMarker
                                         : std::uint32_t((x * 255 / kW + grain) & 0xFF) << 16 |
                        std::uint32_t((y * 255 / kH + grain) & 0xFF) << 8 | std::uint32_t(((x + y) / 12) & 0xFF);
                if (!mark && rgb == kMarker) rgb ^= 1;
                line[std::size_t(x) * 3] = std::uint8_t(rgb);
                line[std::size_t(x) * 3 + 1] = std::uint8_t(rgb >> 8);
                line[std::size_t(x) * 3 + 2] = std::uint8_t(rgb >> 16);
            } else {
                const std::uint32_t last = entries - 1;
                const std::uint32_t index = mark ? last : std::uint32_t((x / 8 + y / 8 + grain) % last);
                if (bits == 8) line[std::size_t(x)] = std::uint8_t(index);
                else line[std::size_t(x) / 2] |= std::uint8_t(x % 2 == 0 ? index << 4 : index);
            }
        }
        v.insert(v.end(), line.begin(), line.end());
    }
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(v.data()), std::streamsize(v.size()));
    if (!out) throw std::runtime_error("cannot write " + path);
}

enum class Who { pixshow, sdl, limit, feh, baseline };

struct Samples {
    std::vector<double> ms;
    std::vector<double> peak_mib;
    std::string error;
};

struct Bench {
    std::unique_ptr<Desktop> desk;
    std::unique_ptr<TempDir> dir;
    std::string feh;  // empty when not installed
    std::string baseline;  // bin folder of another build, or empty
    int rounds = 5;
    bool measured = false;
    std::map<std::tuple<int, int, Who>, Samples> samples;  // depth, locale, program
};
Bench g;

bool marked_at(int x) { return g.desk->shot(x, kMarkY, 1, 1).px[0] == kMarker; }

// feh's reader (Imlib2) leaves out the last pixel of a 4-bit file; it shows
// a picture all at once, so its neighbour marks the moment just as well.
int mark_x(Who who, const Depth& d) { return who == Who::feh && d.bits == 4 ? kMarkX - 1 : kMarkX; }

std::vector<std::string> command(Who who, const Depth& d) {
    const std::string file = g.dir->file(std::string(d.name) + ".bmp");
    const std::string size = std::to_string(kW) + "x" + std::to_string(kH);
    switch (who) {
    case Who::pixshow: return {bin(std::string("pixshow-") + d.name)};
    case Who::baseline: return {g.baseline + "/pixshow-" + d.name};
    case Who::sdl:
        return {bin("startup_peer"),
                file,
                std::to_string(kLeft),
                std::to_string(kTop),
                std::to_string(kW),
                std::to_string(kH),
                "0",
                "FFFFFF"};
    case Who::limit: return {bin("limit_peer"), file, std::to_string(kLeft), std::to_string(kTop)};
    case Who::feh:
        return {g.feh,
                "--borderless",
                "--no-menus",
                "--geometry",
                size + "+" + std::to_string(kLeft) + "+" + std::to_string(kTop),
                file};
    }
    return {};
}

void run_once(Who who, int depth, int locale, Samples& out) {
    if (!out.error.empty()) return;
    const std::vector<std::string> cmd = command(who, kDepths[depth]);
    const int x = mark_x(who, kDepths[depth]);
    auto marked = [x] { return marked_at(x); };
    // A clean screen first: the last run's window is gone.
    if (!poll_until([&] { return !marked_at(kMarkX) && !marked_at(kMarkX - 1); }, kExitTimeout, 2ms)) {
        out.error = "the screen kept the last run's picture";
        return;
    }
    const auto t0 = Clock::now();
    // The locale is LANG's alone: no LC_ variable overrides it.
    const EnvChanges env{{"DISPLAY", g.desk->display_name()}, {"WAYLAND_DISPLAY", std::nullopt},
                         {"SDL_VIDEODRIVER", "x11"},          {"LANG", kLocales[locale]},
                         {"LC_ALL", std::nullopt},            {"LC_CTYPE", std::nullopt},
                         {"LC_MESSAGES", std::nullopt}};
    Program prog(cmd[0], g.dir->path(), env, std::vector<std::string>(cmd.begin() + 1, cmd.end()));
    if (!poll_until(marked, kDrawTimeout, 1ms)) {
        out.error = "the picture never appeared";
        return;
    }
    const auto t1 = Clock::now();
    out.ms.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
    out.peak_mib.push_back(double(prog.peak_kib()) / 1024.0);
    prog.kill();
}

// Every program of every depth once per round, in turn, so that a change of
// the machine's load falls on all of them alike. Every other round runs them
// in the opposite order: the program that runs first after another build's
// runs measured a few milliseconds slower than the same program run later.
void measure() {
    if (g.measured) return;
    g.measured = true;
    for (int r = 0; r < g.rounds; ++r)
        for (int d = 0; d < int(std::size(kDepths)); ++d)
            for (int l = 0; l < int(std::size(kLocales)); ++l) {
                std::vector<Who> order{Who::pixshow, Who::sdl, Who::limit, Who::feh, Who::baseline};
                if (r % 2) std::reverse(order.begin(), order.end());
                for (Who who : order) {
                    Samples& s = g.samples[{d, l, who}];
                    if (who == Who::feh && g.feh.empty()) s.error = "feh missing";
                    else if (who == Who::baseline && g.baseline.empty()) continue;
                    else run_once(who, d, l, s);
                }
            }
}


void report(benchmark::State& state, int depth, int locale, Who who) {
    measure();
    const Samples& s = g.samples[{depth, locale, who}];
    if (!report_runs(state, s.ms, s.error)) return;
    state.counters["peak_rss_MiB"] = median(s.peak_mib);
    if (who == Who::pixshow || who == Who::baseline) {
        // What the viewer cannot do without: two screen-sized buffers (its
        // back buffer, the window's pixels, which the X server shows from
        // where they are) and the file it holds whole.
        const double screen = double(kScreenW) * kScreenH * 4;
        const double file = double(fs::file_size(g.dir->file(std::string(kDepths[depth].name) + ".bmp")));
        state.counters["floor_MiB"] = (2 * screen + file) / (1024.0 * 1024.0);
    }
}

std::string find_feh() {
    const char* path = std::getenv("PATH");
    std::string p = path ? path : "/usr/bin:/bin";
    for (std::size_t at = 0; at <= p.size();) {
        const std::size_t end = std::min(p.find(':', at), p.size());
        const std::string f = p.substr(at, end - at) + "/feh";
        if (access(f.c_str(), X_OK) == 0) return f;
        at = end + 1;
    }
    return {};
}

}  // namespace

int main(int argc, char** argv) {
    // Our own flag first; the rest is Google Benchmark's.
    std::vector<char*> rest{argv[0]};
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--rounds=", 9) == 0) g.rounds = std::max(1, std::atoi(argv[i] + 9));
        else if (std::strncmp(argv[i], "--baseline=", 11) == 0) g.baseline = argv[i] + 11;
        else rest.push_back(argv[i]);
    }
    int n = int(rest.size());
    try {
        g.desk = std::make_unique<Desktop>(kScreenW, kScreenH);
        g.dir = std::make_unique<TempDir>();
        for (const Depth& d : kDepths) write_picture(g.dir->file(std::string(d.name) + ".bmp"), d.bits);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_picture: %s\n", e.what());
        return 1;
    }
    g.feh = find_feh();
    // "BM_Picture/<build>/LANG=<locale>" beside "BM_Picture_Peer/..." (the
    // SDL viewer), "BM_Picture_Limit/..." (the contract's limit) and
    // "BM_Picture_Feh/...".
    for (int d = 0; d < int(std::size(kDepths)); ++d)
        for (int l = 0; l < int(std::size(kLocales)); ++l)
            for (auto [who, prefix] :
                 {std::pair{Who::pixshow, "BM_Picture/"}, std::pair{Who::sdl, "BM_Picture_Peer/"},
                  std::pair{Who::limit, "BM_Picture_Limit/"}, std::pair{Who::feh, "BM_Picture_Feh/"},
                  std::pair{Who::baseline, "BM_PictureBaseline/"}}) {
                if (who == Who::baseline && g.baseline.empty()) continue;
                const std::string name = prefix + std::string(kDepths[d].name) + "/LANG=" + kLocales[l];
                benchmark::RegisterBenchmark(name.c_str(),
                                             [d, l, who = who](benchmark::State& st) { report(st, d, l, who); })
                    ->Iterations(1)
                    ->UseManualTime()
                    ->Unit(benchmark::kMillisecond);
            }
    benchmark::Initialize(&n, rest.data());
    if (benchmark::ReportUnrecognizedArguments(n, rest.data())) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g.dir.reset();
    g.desk.reset();
    return 0;
}
