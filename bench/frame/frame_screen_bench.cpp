// A click of noiseframe's frame button on a 4000 x 4000 16-colour file, from
// the button's release (through XTEST, on a private Xvfb) until the image box
// shows the framed file's top-left part, beside copying the same file as
// safely as the click writes its result (read whole, write, fsync, rename).
// Each round starts noiseframe anew and waits for its first picture; rows
// alternate round by round and report medians; the counter file_ms says when
// the framed file was there. Runs under
// LANG=C.UTF-8 and LANG=C. --baseline=DIR also measures the noiseframe in
// DIR (another build's bin folder), as "BM_FrameClickScreenBaseline/...".
#include <benchmark/benchmark.h>

#include <X11/extensions/XTest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "../process_runs.h"
#include "noiseframe_form.h"

namespace {

using namespace e2e;

constexpr int kSide = 4000;
constexpr int kRounds = 8;
constexpr const char* kLocales[] = {"C.UTF-8", "C"};

std::unique_ptr<Desktop> g_desk;
std::unique_ptr<TempDir> g_dir;
std::string g_baseline;

// A 4-bit picture of 16 distinct colours in the layout noiseframe reads.
void write_source(const std::string& path) {
    const std::size_t stride = std::size_t((kSide * 4 + 31) / 32) * 4;
    Bytes b(118 + stride * kSide, 0);
    auto put = [&](std::size_t at, std::uint32_t v) {
        for (int k = 0; k < 4; ++k) b[at + std::size_t(k)] = static_cast<unsigned char>(v >> (8 * k));
    };
    b[0] = 'B';
    b[1] = 'M';
    put(2, std::uint32_t(b.size()));
    put(10, 118);
    put(14, 40);
    put(18, kSide);
    put(22, kSide);
    b[26] = 1;
    b[28] = 4;
    for (int i = 0; i < 16; ++i) {
        b[54 + 4 * i] = static_cast<unsigned char>(i * 16);
        b[55 + 4 * i] = static_cast<unsigned char>(255 - i * 16);
        b[56 + 4 * i] = static_cast<unsigned char>(i * 40);
    }
    std::uint32_t seed = 7;
    for (int row = 0; row < kSide; ++row)
        for (std::size_t k = 0; k < stride; ++k) {
            seed = seed * 1103515245u + 12345u;
            const unsigned a = (unsigned(row) / 16 + unsigned(k) / 8 + (seed >> 30)) % 16;
            b[118 + stride * std::size_t(row) + k] = static_cast<unsigned char>(a << 4 | ((a + 5) % 16));
        }
    write_all(path, b);
}

// The image box's part of a 4-bit file of the source's layout, top-down,
// read from its last rows only; empty when the file is not all there yet.
std::optional<Image> box_part(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    Bytes head(118);
    if (!in.read(reinterpret_cast<char*>(head.data()), 118)) return std::nullopt;
    const std::size_t stride = std::size_t((kSide * 4 + 31) / 32) * 4;
    Image img;
    img.width = kBoxW;
    img.height = kBoxH;
    img.px.resize(std::size_t(kBoxW) * kBoxH);
    Bytes row(std::size_t(kBoxW + 1) / 2);
    for (int y = 0; y < kBoxH; ++y) {
        in.seekg(std::streamoff(118 + stride * std::size_t(kSide - 1 - y)));
        if (!in.read(reinterpret_cast<char*>(row.data()), std::streamsize(row.size()))) return std::nullopt;
        for (int x = 0; x < kBoxW; ++x) {
            const unsigned v = x % 2 ? row[std::size_t(x / 2)] & 15u : row[std::size_t(x / 2)] >> 4;
            const unsigned char* e = head.data() + 54 + 4 * v;
            img.px[std::size_t(y) * kBoxW + std::size_t(x)] =
                std::uint32_t(e[2]) << 16 | std::uint32_t(e[1]) << 8 | e[0];
        }
    }
    return img;
}

bool box_is(const Image& want) {
    return diff(g_desk->shot(kForm.x + kFrame, kForm.y + kCaption, kBoxW, kBoxH), want, 0).empty();
}

enum class Who { program, peer, baseline };

struct Samples {
    std::vector<double> ms, file_ms;
    std::string error;
};
std::map<std::pair<int, Who>, Samples> g_samples;  // locale, program

// One click of the noiseframe `exe`; its time, and when the file was there.
void click_once(int locale, const std::string& exe, Samples& out) {
    const std::string framed = g_dir->file("lab_2.BMP");
    static const Image start = *box_part(g_dir->file("CAT16.bmp"));
    Display* dpy = g_desk->dpy();
    std::remove(framed.c_str());
    const EnvChanges env{{"DISPLAY", g_desk->display_name()}, {"WAYLAND_DISPLAY", std::nullopt},
                         {"SDL_VIDEODRIVER", "x11"},          {"LANG", kLocales[locale]},
                         {"LC_ALL", std::nullopt},            {"LC_CTYPE", std::nullopt}};
    Program prog(exe, g_dir->path(), env, {});
    if (!poll_until([&] { return box_is(start); }, kDrawTimeout, 2ms)) {
        out.error = "the first picture never appeared";
        return;
    }
    g_desk->mouse_move(kForm.x + kFrame + kButtonX, kForm.y + kCaption + kButtonY);
    XTestFakeButtonEvent(dpy, 1, True, 0);
    XSync(dpy, False);
    // The button acts on its release: the clock starts there.
    const auto t0 = Clock::now();
    XTestFakeButtonEvent(dpy, 1, False, 0);
    XFlush(dpy);
    std::optional<Image> want;
    Clock::time_point file_at{};
    const bool shown = poll_until(
        [&] {
            if (!want) {
                if (access(framed.c_str(), F_OK) != 0 || !(want = box_part(framed))) return false;
                file_at = Clock::now();
            }
            return box_is(*want);
        },
        kDrawTimeout, 1ms);
    const auto t1 = Clock::now();
    if (!shown) {
        out.error = "the framed picture never appeared";
        return;
    }
    out.ms.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
    out.file_ms.push_back(std::chrono::duration<double, std::milli>(file_at - t0).count());
    prog.kill();
    prog.wait_exit();
}

// The same file read whole and written again as safely as the click writes.
void copy_once(Samples& out) {
    const std::string source = g_dir->file("CAT16.bmp"), copy = g_dir->file("copy.BMP");
    const std::string temp = copy + ".tmp";
    const auto t0 = Clock::now();
    FILE* in = std::fopen(source.c_str(), "rb");
    struct stat st {};
    if (!in || fstat(fileno(in), &st) != 0) std::abort();
    std::vector<unsigned char> data(std::size_t(st.st_size));
    if (std::fread(data.data(), 1, data.size(), in) != data.size()) std::abort();
    std::fclose(in);
    FILE* out_file = std::fopen(temp.c_str(), "wb");
    if (!out_file || std::fwrite(data.data(), 1, data.size(), out_file) != data.size() ||
        std::fflush(out_file) != 0 || fsync(fileno(out_file)) != 0 || std::fclose(out_file) != 0 ||
        std::rename(temp.c_str(), copy.c_str()) != 0)
        std::abort();
    out.ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
}

// Every row once per round, in turn, so that a change of the machine's load
// falls on all of them alike.
void measure() {
    static bool measured = false;
    if (measured) return;
    measured = true;
    for (int r = 0; r < kRounds; ++r)
        for (int l = 0; l < int(std::size(kLocales)); ++l)
            for (Who who : {Who::program, Who::peer, Who::baseline}) {
                Samples& s = g_samples[{l, who}];
                if (!s.error.empty()) continue;
                if (who == Who::program) click_once(l, bin("noiseframe"), s);
                else if (who == Who::baseline && !g_baseline.empty()) click_once(l, g_baseline + "/noiseframe", s);
                else if (who == Who::peer) copy_once(s);
            }
}


void report(benchmark::State& state, int locale, Who who) {
    measure();
    const Samples& s = g_samples[{locale, who}];
    if (!report_runs(state, s.ms, s.error)) return;
    if (!s.file_ms.empty()) state.counters["file_ms"] = median(s.file_ms);
}


}  // namespace

int main(int argc, char** argv) {
    std::vector<char*> rest{argv[0]};
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--baseline=", 11) == 0) g_baseline = argv[i] + 11;
        else rest.push_back(argv[i]);
    }
    int n = int(rest.size());
    try {
        g_desk = std::make_unique<Desktop>(1366, 768);
        g_dir = std::make_unique<TempDir>();
        write_source(g_dir->file("CAT16.bmp"));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_frame_screen: %s\n", e.what());
        return 1;
    }
    // "BM_FrameClickScreen/LANG=<locale>" beside "BM_FrameClickScreen_Peer/LANG=<locale>".
    for (int l = 0; l < int(std::size(kLocales)); ++l)
        for (auto [who, prefix] : {std::pair{Who::program, "BM_FrameClickScreen"},
                                   std::pair{Who::peer, "BM_FrameClickScreen_Peer"},
                                   std::pair{Who::baseline, "BM_FrameClickScreenBaseline"}}) {
            if (who == Who::baseline && g_baseline.empty()) continue;
            const std::string name = std::string(prefix) + "/LANG=" + kLocales[l];
            benchmark::RegisterBenchmark(name.c_str(), [l, who = who](benchmark::State& st) { report(st, l, who); })
                ->Iterations(1)
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond);
        }
    benchmark::Initialize(&n, rest.data());
    if (benchmark::ReportUnrecognizedArguments(n, rest.data())) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_dir.reset();
    g_desk.reset();
    return 0;
}
