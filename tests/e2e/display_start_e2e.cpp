// Starting the programs: without a usable display they say so and end with
// status 1; on a busy X server every start shows its window.
#include "harness.h"

#include <gtest/gtest.h>
// After gtest, whose names Xlib's macros would otherwise replace.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <tuple>

namespace {

using namespace e2e;

// Runs the real programs as child processes and judges them from outside, by exit status, output
// text and the windows the X server lists. Most of the tests shape the child's environment first,
// removing or replacing the variables that choose a display; the screen test also puts a work area
// on the root window before the start. The last test starts programs in batches while a background
// thread keeps connecting and leaving, then closes each window and collects every failure before
// judging. This list feeds both the tests without a display and those batches.
const std::vector<std::string> kPrograms{"pixshow-CAT256", "pixshow-TC", "pixshow-CAT16", "noiseframe"};

enum class NoDisplay { unset, empty, unreachable };

// Counts newline characters, so a last line without one is not counted: a result of 1 means the
// message ended its line.
int line_count(const std::string& text) { return int(std::count(text.begin(), text.end(), '\n')); }

class WithoutDisplay : public testing::TestWithParam<std::tuple<std::string, NoDisplay>> {};

TEST_P(WithoutDisplay, SaysSoInOneLineAndEndsWithStatusOne) {
    const auto& [program, how] = GetParam();
    const std::string display = how == NoDisplay::unreachable ? unused_display() : "";
    // An entry of nullopt takes the variable out of the child's environment. Left in place, these
    // could lead the program to a video driver other than X11, and it would then start without
    // DISPLAY.
    EnvChanges env{
        {"WAYLAND_DISPLAY", std::nullopt}, {"LAYER_BACKEND", std::nullopt}, {"SDL_VIDEODRIVER", std::nullopt}};
    if (how == NoDisplay::unset) env.emplace_back("DISPLAY", std::nullopt);
    else env.emplace_back("DISPLAY", display);

    const auto t0 = Clock::now();
    Program p(bin(program), samples_dir(), env, {});
    const auto end = p.wait_exit();
    ASSERT_TRUE(end) << program << " still runs without a display";
    RecordProperty("ms_to_end", int(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t0).count()));
    EXPECT_TRUE(end->exited && end->code == 1) << describe(*end);

    const std::string err = p.stderr_text();
    EXPECT_EQ(line_count(err), 1) << err;
    // rfind from position 0 can match only at the start, so this is a prefix test: the line must
    // begin with, say, "pixshow-TC: ".
    EXPECT_EQ(err.rfind(program + ": ", 0), 0u) << err;
    if (how == NoDisplay::unreachable) {
        EXPECT_NE(err.find("\"" + display + "\""), std::string::npos) << err;
        EXPECT_NE(err.find("x11 not available"), std::string::npos) << "SDL's own words: " << err;
    } else {
        EXPECT_NE(err.find("DISPLAY"), std::string::npos) << err;
    }
}

INSTANTIATE_TEST_SUITE_P(Programs, WithoutDisplay,
                         testing::Combine(testing::ValuesIn(kPrograms),
                                          testing::Values(NoDisplay::unset, NoDisplay::empty, NoDisplay::unreachable)),
                         [](const auto& info) {
                             std::string name = std::get<0>(info.param);
                             // GoogleTest does not accept a dash in a parameter name, so
                             // "pixshow-CAT256" with DISPLAY unset becomes
                             // "pixshow_CAT256_DisplayUnset".
                             for (char& c : name)
                                 if (c == '-') c = '_';
                             const NoDisplay how = std::get<1>(info.param);
                             return name +
                                 (how == NoDisplay::unset       ? "_DisplayUnset"
                                      : how == NoDisplay::empty ? "_DisplayEmpty"
                                                                : "_NoServerThere");
                         });

TEST(WithoutDisplay, InMemoryScreenOnlyWhenAskedFor) {
    // An empty folder: pixshow gets as far as reading its file and says so.
    TempDir dir;
    Program p(bin("pixshow-TC"), dir.path(),
              EnvChanges{{"DISPLAY", std::nullopt}, {"WAYLAND_DISPLAY", std::nullopt}, {"LAYER_BACKEND", "headless"}},
              {});
    // A complaint naming the picture file shows that the program got past choosing its display,
    // although DISPLAY is removed.
    EXPECT_TRUE(poll_until([&] { return p.stderr_text().find("TC.bmp") != std::string::npos; }, kStartTimeout))
        << p.stderr_text();
    EXPECT_TRUE(p.running());
}

// The screen a program is told of before SDL has started (asked of the X
// server) is the one SDL tells of once it runs: its size, and the work
// area the desktop gives, however that lies on the screen.
struct ScreenCase {
    const char* name;
    int width, height;
    // Four values, x, y, width and height. They are long because Xlib reads format 32 property
    // data as an array of long, even where long has 64 bits.
    std::vector<long> work_area;  // _NET_WORKAREA, none when empty
    // Null removes the variable from the child's environment; otherwise it must be a whole number
    // above zero, as the test divides the screen size by it.
    const char* scale;  // LAYER_SCALE
};

const ScreenCase kScreens[] = {
    {"NoWorkArea", 1366, 768, {}, nullptr},
    {"PanelOnTop", 1920, 1080, {0, 32, 1920, 1048}, nullptr},
    {"PanelsLeftAndBottom", 1600, 900, {48, 0, 1552, 860}, nullptr},
    {"AreaBeyondTheScreen", 1024, 768, {-20, -20, 3000, 3000}, nullptr},
    {"AreaOffTheScreen", 1024, 768, {2000, 2000, 100, 100}, nullptr},
    {"ScaledTwice", 2560, 1440, {0, 40, 2560, 1400}, "2"},
};

void PrintTo(const ScreenCase& c, std::ostream* os) { *os << c.name; }

class StartedLater : public testing::TestWithParam<ScreenCase> {};

TEST_P(StartedLater, ScreenAndWorkAreaAreSdlsBeforeItStarts) {
    const ScreenCase& c = GetParam();
    Desktop desk(c.width, c.height);
    if (!c.work_area.empty()) {
        XChangeProperty(desk.dpy(), DefaultRootWindow(desk.dpy()), XInternAtom(desk.dpy(), "_NET_WORKAREA", False),
                        XA_CARDINAL, 32, PropModeReplace, reinterpret_cast<const unsigned char*>(c.work_area.data()),
                        int(c.work_area.size()));
        // Waits until the server has handled the request, so the property is in place before the
        // program starts and reads it.
        XSync(desk.dpy(), False);
    }
    TempDir dir;
    EnvChanges env{{"DISPLAY", desk.display_name()}, {"WAYLAND_DISPLAY", std::nullopt},
                   {"LAYER_BACKEND", std::nullopt},  {"SDL_VIDEODRIVER", std::nullopt},
                   {"GDK_SCALE", std::nullopt},      {"LAYER_SCALE", c.scale ? std::optional<std::string>(c.scale)
                                                                          : std::nullopt}};
    Program p(bin("tells_screen"), dir.path(), env, {});
    const auto end = p.wait_exit(kStartTimeout);
    ASSERT_TRUE(end && end->exited && end->code == 0)
        << (end ? describe(*end) : "still running") << "; stderr: " << p.stderr_text();
    const std::string out = p.stdout_text();
    const auto start = out.find("start "), loop = out.find("loop ");
    ASSERT_TRUE(start != std::string::npos && loop != std::string::npos) << out;
    // Takes the text between the tag and the end of its line; 6 is the length of "start ", as 5 is
    // that of "loop " below.
    const std::string before = out.substr(start + 6, out.find('\n', start) - start - 6);
    const std::string in_loop = out.substr(loop + 5, out.find('\n', loop) - loop - 5);
    // Compares the rest of both lines whole, so the odd work areas need no expected numbers here:
    // the two reports only have to agree.
    EXPECT_EQ(before, in_loop);
    const int f = c.scale ? std::atoi(c.scale) : 1;
    // Agreement alone would let two equally wrong reports pass, so the size is also checked
    // against the server's own. For 2560 by 1440 at scale 2 the line must begin with "screen 1280
    // 720 ".
    EXPECT_EQ(before.rfind("screen " + std::to_string(c.width / f) + " " + std::to_string(c.height / f) + " ", 0), 0u)
        << before;
}

INSTANTIATE_TEST_SUITE_P(Screens, StartedLater, testing::ValuesIn(kScreens),
                         [](const auto& info) { return std::string(info.param.name); });

// Clients that come and go all the time, as on a busy desktop. Whenever the
// last one leaves, the server resets, and a client connecting meanwhile is
// turned away.
class Churn {
public:
    explicit Churn(const std::string& display) : thread_([this, display] { run(display); }) {}
    // The flag must be set before the join, or the loop in run() would never end and the join
    // would wait forever.
    ~Churn() {
        stop_ = true;
        thread_.join();
    }
    long rounds() const { return rounds_; }

private:
    void run(const std::string& display) {
        while (!stop_) {
            Display* d = XOpenDisplay(display.c_str());
            // A refused connection is tried again at once and does not count as a round.
            if (!d) continue;
            if (XImage* img = XGetImage(d, DefaultRootWindow(d), 0, 0, 64, 64, AllPlanes, ZPixmap)) XDestroyImage(img);
            XCloseDisplay(d);
            ++rounds_;
        }
    }
    std::atomic<bool> stop_{false};
    std::atomic<long> rounds_{0};
    // Declared last so that stop_ and rounds_ are initialised before the thread starts reading
    // them.
    std::thread thread_;
};

// Our own look at the screen, through the same resets.
Display* connect(const std::string& display) {
    // Tries every millisecond to catch a moment between resets. Returns null when the start
    // timeout runs out; otherwise the caller must close the connection.
    Display* d = nullptr;
    poll_until([&] { return (d = XOpenDisplay(display.c_str())) != nullptr; }, kStartTimeout, 1ms);
    return d;
}

TEST(BusyServer, EveryStartShowsItsWindowAndClosesWithZero) {
    // Has to come before any other Xlib call, because the churn thread and this one use Xlib at
    // the same time.
    XInitThreads();
    // A connection the resetting server drops while Xlib writes to it must
    // fail that connection, not end the test.
    signal(SIGPIPE, SIG_IGN);
    XServer server(1366, 768, /*resets=*/true);
    // Declared after the server, so it is destroyed first and its thread has stopped before the
    // server goes.
    Churn churn(server.display_name());
    constexpr int kStarts = 320, kBatch = 10;
    std::vector<std::string> failures;
    for (int started = 0; started < kStarts; started += kBatch) {
        std::vector<std::unique_ptr<Program>> batch;
        std::vector<std::string> names;
        for (int i = 0; i < kBatch; ++i) {
            // Goes round the four programs across batch borders: the batch at 10 begins with index
            // 2, and 320 starts give each program 80.
            names.push_back(kPrograms[std::size_t(started + i) % kPrograms.size()]);
            batch.push_back(std::make_unique<Program>(bin(names.back()), samples_dir(), server.display_name()));
        }
        // While this connection is open the server has a client left and does not reset; the churn
        // can cause resets again once it is closed below.
        Display* d = connect(server.display_name());
        ASSERT_TRUE(d) << "cannot connect to " << server.display_name();
        std::vector<Window> shown(batch.size(), 0);
        poll_until(
            [&] {
                bool waiting = false;
                for (std::size_t i = 0; i < batch.size(); ++i) {
                    if (shown[i]) continue;
                    for (Window w : xshot::windows_of_pid(d, batch[i]->pid())) {
                        const auto g = xshot::geometry(d, w);
                        if (g && g->viewable) shown[i] = w;
                    }
                    // A program that ended without a window is not waited for, so one early exit
                    // does not use up the whole timeout.
                    waiting = waiting || (!shown[i] && batch[i]->running());
                }
                return !waiting;
            },
            kStartTimeout, 20ms);
        // Asks every window to close before waiting for any program, so the batch shuts down side
        // by side.
        for (std::size_t i = 0; i < batch.size(); ++i)
            if (shown[i]) xshot::send_close_request(d, shown[i]);
        XCloseDisplay(d);
        for (std::size_t i = 0; i < batch.size(); ++i) {
            const std::string who = "start " + std::to_string(started + int(i)) + " (" + names[i] + ")";
            if (!shown[i]) {
                // Read before the kill, so the report can tell a program that hung from one that
                // ended by itself.
                const bool ran = batch[i]->running();
                batch[i]->kill();
                const auto end = batch[i]->wait_exit();
                failures.push_back(who + ": no window; " +
                                   (ran       ? "still running"
                                        : end ? describe(*end)
                                              : "ended") +
                                   "; stderr: " + batch[i]->stderr_text());
                continue;
            }
            const auto end = batch[i]->wait_exit();
            if (!end || !end->exited || end->code != 0)
                failures.push_back(who + ": closed with " + (end ? describe(*end) : "no end") +
                                   "; stderr: " + batch[i]->stderr_text());
        }
    }
    // Without a completed round the server was never busy, and the starts would have proved
    // nothing.
    EXPECT_GT(churn.rounds(), 0);
    // The message is built only when the check fails, so failures[0] is not touched while the list
    // is empty.
    EXPECT_TRUE(failures.empty()) << failures.size() << " of " << kStarts << " starts failed, first: " << failures[0];
}

}  // namespace
