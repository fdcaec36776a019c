// Every file of the public BMP corpus given to each program as its input, on
// private X servers: no crash, no hang, exit code 0 on a close request, and a
// clear message wherever a file is refused.
#include "noiseframe_form.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace e2e;
namespace fs = std::filesystem;

std::int64_t le(const Bytes& b, std::size_t at, int n) {
    std::uint64_t v = 0;
    for (int k = 0; k < n; ++k) v |= std::uint64_t(b[at + std::size_t(k)]) << (8 * k);
    return std::int64_t(v);
}

std::vector<std::string> corpus() {
    std::vector<std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(BMPSUITE_DIR))
        if (e.is_regular_file() && e.path().extension() == ".bmp") files.push_back(e.path().string());
    std::sort(files.begin(), files.end());
    return files;
}

std::string short_name(const std::string& path) {
    const fs::path p(path);
    return p.parent_path().filename().string() + "/" + p.filename().string();
}

// Waits until the process has settled: one thread left, three times in a row.
bool settled(Program& p) {
    int calm = 0;
    return poll_until([&] { return p.threads() == 1 ? ++calm >= 3 : (calm = 0, false); }, kDrawTimeout, 20ms);
}

std::string close_and_reap(Desktop& desk, Program& p, Window w) {
    desk.close_request(w);
    const auto end = p.wait_exit();
    if (!end) return "still running after a close request";
    if (!end->exited || end->code != 0) return describe(*end) + "; " + p.stderr_text();
    return {};
}

// ---------------------------------------------------------------------------
// pixshow: a file too short for a header or without the "BM" signature is
// refused with a message box, and so is one whose pixels are in a form it
// cannot draw; any other is drawn. A good file of the corpus is drawn
// without a word; the others may get lines that say what was wrong.

bool refused_by_pixshow(const Bytes& f) { return f.size() < 54 || f[0] != 'B' || f[1] != 'M'; }

// The lines of pixshow's standard error, each with its line end.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = text.find('\n', at);
        if (end == std::string::npos) {
            out.push_back(text.substr(at));
            break;
        }
        out.push_back(text.substr(at, end + 1 - at));
        at = end + 1;
    }
    return out;
}

std::string run_pixshow(Desktop& desk, const std::string& exe, const std::string& name, const std::string& file) {
    TempDir dir;
    fs::copy_file(file, dir.file(name));
    const Bytes bytes = read_all(file);
    auto prog = desk.start(bin(exe), dir.path());
    const Window w = desk.wait_for_window(*prog);
    if (!w) return "no window; " + prog->stderr_text();
    const std::string cannot = "pixshow: cannot draw " + name + ": ";
    std::string problem;
    // A box comes for a file refused or not drawn; otherwise the drawing ends.
    Window box = 0;
    int calm = 0;
    const bool answered = poll_until(
        [&] {
            box = desk.wait_for_window_of(*prog, "pixshow", 0ms);
            return box != 0 || (prog->threads() == 1 ? ++calm >= 3 : (calm = 0, false));
        },
        kDrawTimeout, 20ms);
    if (!answered) return "still drawing after " + std::to_string(kDrawTimeout.count()) + " ms";
    if (refused_by_pixshow(bytes) && !box) return "refused without a message box; " + prog->stderr_text();
    if (box) {
        desk.focus(box);
        desk.key("Return");
        if (!poll_until([&] { return !desk.geometry(box).value_or(Geometry{}).viewable; }, kExitTimeout))
            problem = "the message box does not go away";
        if (!settled(*prog)) return "still drawing after its box";
    }
    if (!prog->running()) return "ended by itself; " + prog->stderr_text();
    // A box comes with its one line; a good file gets none.
    const bool good = short_name(file).rfind("g/", 0) == 0;
    if (box || good)
        poll_until([&] { return lines_of(prog->stderr_text()).size() >= (box ? 1u : 0u); }, kDrawTimeout, 20ms);
    const std::vector<std::string> got = lines_of(prog->stderr_text());
    bool right = box ? got.size() == 1 && got[0].rfind(cannot, 0) == 0 : good ? got.empty() : true;
    for (const auto& line : got)
        right = right && line.rfind("pixshow: ", 0) == 0 && line.back() == '\n' && (box || line.rfind(cannot, 0) != 0);
    if (!right)
        problem += (problem.empty() ? "" : "; ") +
            std::string(box        ? "a box, "
                            : good ? "a good file, "
                                   : "") +
            "got \"" + prog->stderr_text() + "\"";
    const std::string closed = close_and_reap(desk, *prog, w);
    if (!closed.empty()) problem += (problem.empty() ? "" : "; ") + closed;
    if (read_all(dir.file(name)) != bytes) problem += " (the input file changed)";
    return problem;
}

// ---------------------------------------------------------------------------
// noiseframe: a refused picture at start and a refused frame each end in a
// message box, which is dismissed; the form goes on and closes with 0.

// The viewable message box, or 0.
Window message_box(Desktop& desk, std::chrono::milliseconds timeout) {
    return desk.wait_for_window_named("noiseframe", timeout);
}

// Checks the box carries text, then presses Enter on it and waits until it is gone.
std::string dismiss(Desktop& desk, Window box, const char* when) {
    const auto g = desk.geometry(box);
    if (!g) return std::string("message box ") + when + " vanished";
    bool text = false;
    desk.wait_shot(
        g->x + 8, g->y + 30, g->width - 16, 20, [](const Image& i) { return count_not(i, kFace) > 20; }, kStartTimeout,
        text);
    desk.focus(box);
    desk.key("Return");
    if (!poll_until([&] { return !desk.geometry(box).value_or(Geometry{}).viewable; }, kExitTimeout))
        return std::string("message box ") + when + " does not go away";
    return text ? "" : std::string("message box ") + when + " without text";
}

std::string run_noiseframe(Desktop& desk, const std::string& file) {
    TempDir dir;
    fs::copy_file(file, dir.file("CAT16.bmp"));
    const Bytes bytes = read_all(file);
    const std::string out = dir.file("lab_2.BMP");
    auto prog = desk.start(bin("noiseframe"), dir.path());
    // The picture is read before the form shows: a box first means it was refused.
    const Window first = desk.wait_for_window(*prog);
    if (!first) return "no window; " + prog->stderr_text();
    std::string problem;
    auto note = [&](const std::string& s) {
        if (!s.empty()) problem += (problem.empty() ? "" : "; ") + s;
    };
    const bool refused_at_start = desk.title(first).value_or("") == "noiseframe";
    if (refused_at_start) note(dismiss(desk, first, "at start"));
    const Window form = desk.wait_for_window_named("Form1");
    if (!form) return problem + " no form; " + prog->stderr_text();
    if (!desk.wait_geometry(form, kForm)) return problem + " form not in its place";
    // Ready for input once the buttons are drawn.
    bool ready = false;
    desk.wait_shot(
        kForm.x + kFrame + 8, kForm.y + kCaption + 488, 75, 25,
        [](const Image& i) { return i.at(i.width - 1, i.height - 1) != kFace; }, kDrawTimeout, ready);
    if (!ready) note("buttons never drawn");

    desk.click(kForm.x + kFrame + kButtonX, kForm.y + kCaption + kButtonY);
    Window box = 0;
    const bool answered = poll_until(
        [&] {
            std::error_code ec;
            if (fs::exists(out, ec)) return true;
            box = message_box(desk, 0ms);
            return box != 0;
        },
        kDrawTimeout, 20ms);
    if (!answered) {
        note("no answer to a click of the frame button");
    } else if (fs::exists(out)) {
        const Bytes frame = read_all(out);
        const std::int64_t length = std::int64_t(bytes.size());
        const std::size_t P = std::size_t(length < 14 ? length : std::min<std::int64_t>(le(bytes, 10, 4), length));
        if (frame.size() != bytes.size() ||
            !std::equal(bytes.begin(), bytes.begin() + std::ptrdiff_t(P), frame.begin()))
            note("lab_2.BMP is not a frame of the file (" + std::to_string(frame.size()) + " bytes)");
        // The frame of a picture the form could show must show too.
        if (const Window late = message_box(desk, 1500ms)) {
            note(dismiss(desk, late, "after the frame"));
            if (!refused_at_start) note("the frame of a picture shown at start was refused");
        }
    } else {
        note(dismiss(desk, box, "on the click"));
        if (fs::exists(out)) note("a refused frame wrote lab_2.BMP");
    }
    if (!prog->running()) return problem + " ended by itself; " + prog->stderr_text();
    note(close_and_reap(desk, *prog, form));
    if (read_all(dir.file("CAT16.bmp")) != bytes) note("CAT16.bmp changed");
    return problem;
}

// ---------------------------------------------------------------------------

struct Target {
    const char* exe;
    const char* file;  // the name the program reads
};
const Target kTargets[] = {
    {"pixshow-CAT256", "CAT256.bmp"},
    {"pixshow-TC", "TC.bmp"},
    {"pixshow-CAT16", "CAT16.bmp"},
    {"noiseframe", "CAT16.bmp"},
};

// Every program gets the corpus in a few slices, each on its own server, so
// that a parallel run of the suite works through it side by side.
constexpr int kSlices = 4;
struct Slice {
    Target target;
    int index;
};
void PrintTo(const Slice& s, std::ostream* os) { *os << s.target.exe << " slice " << s.index + 1 << " of " << kSlices; }

std::vector<Slice> slices() {
    std::vector<Slice> all;
    for (const Target& t : kTargets)
        for (int k = 0; k < kSlices; ++k) all.push_back({t, k});
    return all;
}

class Corpus : public testing::TestWithParam<Slice> {};

TEST_P(Corpus, EveryFileEndsCleanly) {
    const std::vector<std::string> files = corpus();
    ASSERT_GT(files.size(), 50u) << "corpus missing at " << BMPSUITE_DIR;
    const Target& t = GetParam().target;
    const bool viewer = std::string(t.exe) != "noiseframe";
    Desktop desk;
    for (std::size_t i = std::size_t(GetParam().index); i < files.size(); i += kSlices) {
        SCOPED_TRACE(short_name(files[i]));
        std::string why;
        try {
            why = viewer ? run_pixshow(desk, t.exe, t.file, files[i]) : run_noiseframe(desk, files[i]);
        } catch (const std::exception& e) {
            why = e.what();
        }
        EXPECT_EQ(why, "") << short_name(files[i]);
    }
}

INSTANTIATE_TEST_SUITE_P(Programs, Corpus, testing::ValuesIn(slices()), [](const testing::TestParamInfo<Slice>& i) {
    std::string n = i.param.target.exe;
    std::replace(n.begin(), n.end(), '-', '_');
    return n + "_slice" + std::to_string(i.param.index + 1);
});

}  // namespace
