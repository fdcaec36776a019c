// pixshow under a flood of configure requests from another X client: the
// picture it draws meanwhile is shown while the flood goes on and after it,
// and a close asked for during the flood ends the program with status 0
// before the flood is over.
#include "harness.h"

#include <gtest/gtest.h>
// After gtest, whose names Xlib's macros would otherwise replace.
#include <X11/Xlib.h>
#include <signal.h>

#include <filesystem>
#include <functional>
#include <string>

namespace {

using namespace e2e;

constexpr int kFrame = 4, kCaption = 23;
constexpr std::uint32_t kWhite = 0xFFFFFF;
// A picture whose whole view fits the 1366 x 768 screen.
constexpr int kPicW = 1300, kPicH = 700;
// Where pixshow puts the window for that view (one white row above the picture).
constexpr Geometry kView{1366 / 2 - kPicW / 2, 768 / 2 - (kPicH + 1) / 2, kPicW + 8, kPicH + 1 + 27, true};
// The most requests one flood sends: far more than a program can handle one
// by one, and enough for seconds of flood.
constexpr int kMostRequests = 200000;
// How often the flood stops to look.
constexpr int kLookEvery = 1000;

std::uint32_t pixel(int x, int y) {
    return std::uint32_t((x * 5) & 0xFF) << 16 | std::uint32_t((y * 9) & 0xFF) << 8 | std::uint32_t((x + y) & 0xFF);
}

int ignore_errors(::Display*, XErrorEvent*) { return 0; }

// A client of its own that sends configure requests to one window as fast
// as the X server takes them.
class Flood {
public:
    explicit Flood(const std::string& display) : dpy_(XOpenDisplay(display.c_str())) {
        // The window may be gone before the last request arrives.
        XSetErrorHandler(ignore_errors);
    }
    ~Flood() {
        if (dpy_) XCloseDisplay(dpy_);
    }
    Flood(const Flood&) = delete;
    Flood& operator=(const Flood&) = delete;
    bool connected() const { return dpy_ != nullptr; }

    // Sends up to kMostRequests requests for the geometries `at(i)`, and
    // asks `done` before every kLookEvery-th whether to stop. The requests
    // sent.
    int send(Window w, const std::function<Geometry(int)>& at, const std::function<bool(int)>& done) {
        int i = 0;
        for (; i < kMostRequests; ++i) {
            if (i % kLookEvery == 0) {
                XSync(dpy_, False);
                if (done(i)) break;
            }
            configure_later(w, at(i));
        }
        XSync(dpy_, False);
        return i;
    }

    // One request, carried out before it returns.
    void configure(Window w, const Geometry& g) {
        configure_later(w, g);
        XSync(dpy_, False);
    }

private:
    void configure_later(Window w, const Geometry& g) {
        XMoveResizeWindow(dpy_, w, g.x, g.y, unsigned(g.width), unsigned(g.height));
    }

    ::Display* dpy_;
};

std::string keep(Desktop& desk, const std::string& name) {
    const auto dir = std::filesystem::temp_directory_path() / "storm-e2e";
    std::filesystem::create_directories(dir);
    const std::string path = (dir / (name + ".png")).string();
    desk.save_png(desk.shot(), path);
    return path;
}

// At the place of the view and never smaller than it, so that the whole
// picture can show at every moment; the size changes with every request.
Geometry around_the_view(int i) {
    Geometry g = kView;
    g.width += (i % 11) * 4;
    g.height += (i % 7) * 4;
    return g;
}

// The first window of the process, shown or not; 0 when none came.
Window first_window(Desktop& desk, Program& p) {
    Window found = 0;
    poll_until(
        [&] {
            const auto ws = xshot::windows_of_pid(desk.dpy(), p.pid());
            if (!ws.empty()) found = ws.front();
            return found != 0 || !p.running();
        },
        kStartTimeout, 1ms);
    return found;
}

// Writes pixshow's picture into `dir`; what its client area shows of it
// from the top-left corner: one white row, then the picture.
Image write_picture(const std::string& dir) {
    write_bmp24(dir + "/TC.bmp", kPicW, kPicH, pixel);
    const Image bmp = load_bmp(dir + "/TC.bmp");
    Image view = solid(kPicW, kPicH + 1, kWhite);
    std::copy(bmp.px.begin(), bmp.px.end(), view.px.begin() + kPicW);
    return view;
}

// The client area of a window at the view's place, as the screen shows it.
Image view_shot(Desktop& desk) { return desk.shot(kView.x + kFrame, kView.y + kCaption, kPicW, kPicH + 1); }

// Whether that client area shows `want` within `timeout`; `last` is the last
// screenshot taken.
bool shows(Desktop& desk, const Image& want, std::chrono::milliseconds timeout, Image& last) {
    bool ok = false;
    last = desk.wait_shot(
        kView.x + kFrame, kView.y + kCaption, want.width, want.height,
        [&](const Image& i) { return diff(i, want).empty(); }, timeout, ok);
    return ok;
}

TEST(Flood, PictureDrawnMeanwhileIsShownDuringItAndAfter) {
    TempDir dir;
    const Image want = write_picture(dir.path());

    Desktop desk;
    Flood flood(desk.display_name());
    ASSERT_TRUE(flood.connected());
    auto prog = desk.start(bin("pixshow-TC"), dir.path());
    // From the window's first moment on, before it is even shown: the loader
    // begins the drawing then.
    const Window w = first_window(desk, *prog);
    ASSERT_NE(w, 0u) << "no window; " << prog->stderr_text();

    bool drawing = false;
    const int sent = flood.send(w, around_the_view, [&](int) {
        drawing = drawing || prog->threads() > 1;
        return diff(view_shot(desk), want).empty();
    });
    RecordProperty("requests_before_the_picture", sent);
    RecordProperty("loader_seen_during_the_flood", drawing ? 1 : 0);
    EXPECT_LT(sent, kMostRequests) << "the picture did not show during " << sent << " requests (screenshot "
                                   << keep(desk, "during") << ")";

    // The flood's last word is the view's own geometry: the picture fills it.
    flood.configure(w, kView);
    Image got;
    EXPECT_TRUE(shows(desk, want, kStartTimeout, got))
        << "client area: " << diff(got, want) << " (screenshot " << keep(desk, "after") << ")";
    EXPECT_EQ(prog->stderr_text(), "");
    desk.close_request(w);
    const auto end = prog->wait_exit();
    ASSERT_TRUE(end.has_value()) << "still running after the close";
    EXPECT_TRUE(end->exited && end->code == 0) << describe(*end);
}

// The ways a program is asked to end.
struct CloseCase {
    const char* name;
    std::function<void(Desktop&, Program&, Window)> ask;
};

// A click of the close box, sent to the window as the X server would send
// it; the flood keeps the window's width, so the box stays where it is.
void click_close_box(Desktop& desk, Program&, Window w) {
    for (bool down : {true, false}) {
        XEvent e{};
        e.xbutton.type = down ? ButtonPress : ButtonRelease;
        e.xbutton.window = w;
        e.xbutton.root = DefaultRootWindow(desk.dpy());
        e.xbutton.time = CurrentTime;
        e.xbutton.x = kView.width - kFrame - 2 - 8;
        e.xbutton.y = kFrame + 9;
        e.xbutton.button = Button1;
        e.xbutton.state = down ? 0 : Button1Mask;
        e.xbutton.same_screen = True;
        XSendEvent(desk.dpy(), w, True, down ? ButtonPressMask : ButtonReleaseMask, &e);
    }
    XSync(desk.dpy(), False);
}

const CloseCase kCloses[] = {
    {"CloseBox", click_close_box},
    {"ManagersCloseRequest", [](Desktop& desk, Program&, Window w) { desk.close_request(w); }},
    {"Sigterm", [](Desktop&, Program& p, Window) { ::kill(p.pid(), SIGTERM); }},
};
void PrintTo(const CloseCase& c, std::ostream* os) { *os << c.name; }

class FloodAndClose : public testing::TestWithParam<CloseCase> {};

// The close is asked for once the flood is under way, and the flood goes on
// until the program has ended.
TEST_P(FloodAndClose, EndsTheProgramWithZeroDuringTheFlood) {
    // A sanitized program reads its events more slowly than a client can
    // send configure requests, so the close waits behind the flood there.
    if (kSanitized) GTEST_SKIP() << "a sanitized program cannot keep up with the flood";
    TempDir dir;
    const Image want = write_picture(dir.path());
    Desktop desk;
    auto prog = desk.start(bin("pixshow-TC"), dir.path());
    const Window w = desk.wait_for_window(*prog);
    ASSERT_NE(w, 0u) << "no window; " << prog->stderr_text();
    // Drawn, and at the view's size, so that the close meets neither the
    // loader nor a resize of pixshow's own, and the close box is where
    // the click goes.
    Image got;
    ASSERT_TRUE(desk.wait_geometry(w, kView, kDrawTimeout)) << "the window never took the view's size";
    ASSERT_TRUE(shows(desk, want, kDrawTimeout, got)) << "client area: " << diff(got, want);
    Flood flood(desk.display_name());
    ASSERT_TRUE(flood.connected());

    constexpr int kAskAt = 2 * kLookEvery;
    const int sent = flood.send(
        w,
        [](int i) {
            return Geometry{kView.x, kView.y + i % 5, kView.width, kView.height - (i % 13) * 12, true};
        },
        [&](int i) {
            if (i == kAskAt) GetParam().ask(desk, *prog, w);
            return i > kAskAt && !prog->running();
        });
    RecordProperty("requests_after_the_close", sent - kAskAt);
    EXPECT_LT(sent, kMostRequests) << "still running after " << sent - kAskAt << " requests since the close";
    const auto end = prog->wait_exit();
    ASSERT_TRUE(end.has_value()) << "still running after the close and the flood";
    EXPECT_TRUE(end->exited && end->code == 0) << describe(*end) << "; " << prog->stderr_text();
}

INSTANTIATE_TEST_SUITE_P(Ways, FloodAndClose, testing::ValuesIn(kCloses),
                         [](const testing::TestParamInfo<CloseCase>& i) { return std::string(i.param.name); });

}  // namespace
