// The programs on a Wayland desktop: Debian's weston with Xwayland. On its
// headless output through Xwayland, SDL's choice on a Wayland desktop; on
// an output in an Xvfb window, whose seat takes real clicks, through
// Xwayland and natively. Screens are weston's own screenshots.
#include "noiseframe_form.h"
#include "weston.h"

#include <gtest/gtest.h>

#include <SDL.h>
#include <X11/Xlib.h>
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <thread>

namespace {

using namespace e2e;
namespace fs = std::filesystem;
using Via = Weston::Via;
using Output = Weston::Output;

constexpr std::uint32_t kWhite = 0xFFFFFF;

struct Prog {
    const char* exe;
    const char* picture;  // in its working directory
};
const Prog kPrograms[] = {
    {"pixshow-CAT256", "CAT256.bmp"},
    {"pixshow-TC", "TC.bmp"},
    {"pixshow-CAT16", "CAT16.bmp"},
    {"noiseframe", "CAT16.bmp"},
};
void PrintTo(const Prog& p, std::ostream* os) { *os << p.exe; }
std::string prog_name(const testing::TestParamInfo<Prog>& i) {
    std::string n = i.param.exe;
    return n.find('-') == std::string::npos ? n : n.substr(n.find('-') + 1);
}

bool is_pixshow(const Prog& p) { return std::string(p.exe).rfind("pixshow", 0) == 0; }

// What the client area shows from its top-left corner once drawn: pixshow a
// white row, then the picture; noiseframe the picture's top-left in its box.
Image picture_shown(const Prog& p, const std::string& file) {
    const Image bmp = load_bmp(file);
    if (!is_pixshow(p)) return crop(bmp, 0, 0, std::min(bmp.width, kBoxW), std::min(bmp.height, kBoxH));
    return view_of(bmp);
}

// Outer size once drawn: pixshow's view is the picture and one row more.
std::pair<int, int> outer_size(const Prog& p, const std::string& file) {
    if (!is_pixshow(p)) return {kForm.width, kForm.height};
    const Image bmp = load_bmp(file);
    return {bmp.width + 2 * kFrame, bmp.height + 1 + kCaption + kFrame};
}

// Where `want` shows whole in `shot` (its top-left corner), if it does.
std::optional<std::pair<int, int>> find(const Image& shot, const Image& want) {
    if (want.width == 0 || want.height == 0) return std::nullopt;
    // A row of the picture that is not all one colour picks the candidates.
    int key = 0;
    for (int y = 0; y < want.height && key == 0; ++y)
        for (int x = 1; x < want.width; ++x)
            if (want.at(x, y) != want.at(0, y)) {
                key = y;
                break;
            }
    const int n = std::min(want.width, 32);
    for (int y = 0; y + want.height <= shot.height; ++y)
        for (int x = 0; x + want.width <= shot.width; ++x) {
            bool same = true;
            for (int i = 0; i < n && same; ++i) same = shot.at(x + i, y + key) == want.at(i, key);
            if (same && diff(crop(shot, x, y, want.width, want.height), want).empty()) return std::make_pair(x, y);
        }
    return std::nullopt;
}

std::string keep(const Image& img, const std::string& name) {
    const auto dir = fs::temp_directory_path() / "wayland-e2e";
    fs::create_directories(dir);
    const std::string path = (dir / (name + ".png")).string();
    xshot::write_png(path, img);
    return path;
}

std::string test_name() {
    std::string n = testing::UnitTest::GetInstance()->current_test_info()->name();
    for (char& c : n)
        if (c == '/') c = '_';
    return n;
}

// Ended with 0, and had nothing to say on the way.
void expect_exit_zero(Program& p) {
    const auto end = p.wait_exit();
    ASSERT_TRUE(end.has_value()) << "still running";
    EXPECT_TRUE(end->exited && end->code == 0) << describe(*end) << "; stderr: " << p.stderr_text();
    EXPECT_EQ(p.stderr_text(), "");
}

// A program on the compositor and where its window is. Through Xwayland the
// X server says; natively only the compositor knows, and its screenshot
// shows it: the one thing on the desktop's plain background.
class OnWeston {
public:
    OnWeston(Weston& wl, Via via) : wl_(wl), via_(via) {}

    void start(const std::string& exe, const std::string& workdir) {
        prog_ = wl_.start(bin(exe), workdir, via_);
        if (via_ == Via::xwayland) xwin_ = wl_.wait_for_x_window(*prog_);
    }
    Program& prog() { return *prog_; }
    Window xwin() const { return xwin_; }

    std::optional<Geometry> where(const Image& shot) {
        if (via_ == Via::xwayland) return xwin_ ? xshot::geometry(wl_.xdpy(), xwin_) : std::nullopt;
        Image s = shot;
        // What little of the parked cursor shows in the corner is not a window.
        for (int y = s.height - 24; y < s.height; ++y)
            for (int x = s.width - 24; x < s.width; ++x)
                if (x >= 0 && y >= 0)
                    s.px[std::size_t(y) * std::size_t(s.width) + std::size_t(x)] = Weston::kBackground;
        return bounds_not(s, Weston::kBackground);
    }

    // Waits until the window has the outer size and its client area shows
    // `want` at its top-left; the window's place then.
    std::optional<Geometry> wait_showing(int width, int height, const Image& want, std::string& why) {
        std::optional<Geometry> at;
        bool ok = false;
        const Image last = wl_.wait_shot(
            [&](const Image& s) {
                at = where(s);
                if (!at || at->width != width || at->height != height) return false;
                return diff(crop(s, at->x + kFrame, at->y + kCaption, want.width, want.height), want).empty();
            },
            kDrawTimeout, ok);
        if (ok) return at;
        std::ostringstream o;
        o << "window ";
        if (at) o << "at " << at->x << "," << at->y << " " << at->width << "x" << at->height;
        else o << "not found";
        o << ", want " << width << "x" << height;
        if (at)
            o << "; client area: " << diff(crop(last, at->x + kFrame, at->y + kCaption, want.width, want.height), want);
        o << " (screenshot " << keep(last, test_name()) << "); stderr: " << prog_->stderr_text();
        why = o.str();
        return std::nullopt;
    }

private:
    Weston& wl_;
    Via via_;
    std::unique_ptr<Program> prog_;
    Window xwin_ = 0;
};

// ------------------------------------------------ headless, through Xwayland

// SDL's own choice on a Wayland desktop: X11 through Xwayland. The headless
// output has no seat, so the only close there is the compositor's, the
// close request it sends an X window.
class XwaylandOnHeadless : public testing::TestWithParam<Prog> {};

// Without a seat weston's window manager does not tell the X server where
// it put a window it placed itself, so the picture is looked for on the
// whole screen, not at the window's X place.
TEST_P(XwaylandOnHeadless, ShowsItsPictureAndClosesWithZero) {
    const Prog& p = GetParam();
    Weston wl(Output::headless);
    TempDir work;
    fs::copy_file(samples_dir() + "/" + p.picture, work.file(p.picture));
    OnWeston on(wl, Via::xwayland);
    on.start(p.exe, work.path());
    ASSERT_NE(on.xwin(), 0u) << "no window on Xwayland; stderr: " << on.prog().stderr_text() << "\n" << wl.log();
    const auto [w, h] = outer_size(p, work.file(p.picture));
    // Drawn at its full size first.
    EXPECT_TRUE(poll_until(
        [&] {
            const auto g = xshot::geometry(wl.xdpy(), on.xwin());
            return g && g->width == w && g->height == h;
        },
        kDrawTimeout));
    const Image want = picture_shown(p, work.file(p.picture));
    std::optional<std::pair<int, int>> at;
    bool ok = false;
    const Image last = wl.wait_shot([&](const Image& s) { return (at = find(s, want)).has_value(); }, kDrawTimeout, ok);
    ASSERT_TRUE(ok) << "the picture is nowhere on the screen (screenshot " << keep(last, test_name())
                    << "); stderr: " << on.prog().stderr_text();
    RecordProperty("shown_at", std::to_string(at->first - kFrame) + "," + std::to_string(at->second - kCaption));
    xshot::send_close_request(wl.xdpy(), on.xwin());
    expect_exit_zero(on.prog());
}

INSTANTIATE_TEST_SUITE_P(Programs, XwaylandOnHeadless, testing::ValuesIn(kPrograms), prog_name);

// A click at (x, y) of an X window, as events sent to it: the only input a
// seatless compositor's X server can carry (Xwayland 22 there ends on input
// made with XTEST).
void click_sent(Display* d, Window w, int x, int y) {
    for (bool down : {true, false}) {
        XEvent e{};
        e.xbutton.type = down ? ButtonPress : ButtonRelease;
        e.xbutton.window = w;
        e.xbutton.root = DefaultRootWindow(d);
        e.xbutton.time = CurrentTime;
        e.xbutton.x = x;
        e.xbutton.y = y;
        e.xbutton.button = Button1;
        e.xbutton.state = down ? 0 : Button1Mask;
        e.xbutton.same_screen = True;
        XSendEvent(d, w, True, down ? ButtonPressMask : ButtonReleaseMask, &e);
        XSync(d, False);
    }
}

// Clicks reach the programs there too: noiseframe frames its picture and
// closes on "Close", pixshow closes on its close box.
TEST(XwaylandOnHeadlessClicks, FrameAndCloseButtonsAndTheCloseBoxAct) {
    Weston wl(Output::headless);
    TempDir work;
    fs::copy_file(samples_dir() + "/CAT16.bmp", work.file("CAT16.bmp"));
    {
        SCOPED_TRACE("noiseframe");
        const Prog p{"noiseframe", "CAT16.bmp"};
        OnWeston on(wl, Via::xwayland);
        on.start(p.exe, work.path());
        ASSERT_NE(on.xwin(), 0u) << on.prog().stderr_text();
        bool ok = false;
        const Image want = picture_shown(p, work.file(p.picture));
        wl.wait_shot([&](const Image& s) { return find(s, want).has_value(); }, kDrawTimeout, ok);
        ASSERT_TRUE(ok) << "the picture is not shown";
        click_sent(wl.xdpy(), on.xwin(), kFrame + kButtonX, kCaption + kButtonY);
        ASSERT_TRUE(poll_until(
            [&] {
                return fs::exists(work.file("lab_2.BMP")) &&
                    check_frame(read_all(work.file("lab_2.BMP")), read_all(work.file("CAT16.bmp"))).empty();
            },
            kDrawTimeout))
            << "no whole lab_2.BMP; stderr: " << on.prog().stderr_text();
        const Image framed = picture_shown(p, work.file("lab_2.BMP"));
        Image last = wl.wait_shot([&](const Image& s) { return find(s, framed).has_value(); }, kDrawTimeout, ok);
        ASSERT_TRUE(ok) << "the framed picture is not shown (screenshot " << keep(last, test_name()) << ")";
        click_sent(wl.xdpy(), on.xwin(), kFrame + 376 + 75 / 2, kCaption + 488 + 25 / 2);
        expect_exit_zero(on.prog());
    }
    {
        SCOPED_TRACE("pixshow-CAT16");
        const Prog p{"pixshow-CAT16", "CAT16.bmp"};
        OnWeston on(wl, Via::xwayland);
        on.start(p.exe, work.path());
        ASSERT_NE(on.xwin(), 0u) << on.prog().stderr_text();
        const auto [w, h] = outer_size(p, work.file(p.picture));
        bool ok = false;
        const Image want = picture_shown(p, work.file(p.picture));
        wl.wait_shot([&](const Image& s) { return find(s, want).has_value(); }, kDrawTimeout, ok);
        ASSERT_TRUE(ok) << "the picture is not shown";
        ASSERT_TRUE(poll_until(
            [&] {
                const auto g = xshot::geometry(wl.xdpy(), on.xwin());
                return g && g->width == w && g->height == h;
            },
            kDrawTimeout));
        click_sent(wl.xdpy(), on.xwin(), w - kFrame - 2 - 8, kFrame + 9);
        expect_exit_zero(on.prog());
    }
}

// Natively on a compositor without a seat SDL 2.26 cannot start: the
// programs say so in one line and end with 1 instead of crashing.
TEST(NativeOnHeadless, ProgramsEndWithOneLineAndStatusOne) {
    SDL_version v;
    SDL_GetVersion(&v);
    if (SDL_VERSIONNUM(v.major, v.minor, v.patch) >= SDL_VERSIONNUM(2, 30, 0))
        GTEST_SKIP() << "SDL " << int(v.major) << "." << int(v.minor) << " starts without a seat";
    Weston wl(Output::headless);
    TempDir work;
    fs::copy_file(samples_dir() + "/CAT16.bmp", work.file("CAT16.bmp"));
    for (const char* exe : {"pixshow-CAT16", "noiseframe"}) {
        SCOPED_TRACE(exe);
        auto prog = wl.start(bin(exe), work.path(), Via::native);
        const auto end = prog->wait_exit();
        ASSERT_TRUE(end.has_value()) << "still running";
        EXPECT_TRUE(end->exited && end->code == 1) << describe(*end);
        const std::string err = prog->stderr_text();
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
        EXPECT_NE(err.find(std::string(exe) + ": "), std::string::npos) << err;
        EXPECT_NE(err.find("no input seat"), std::string::npos) << err;
    }
    // Only the picture it was given is in its folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(work.path()), fs::directory_iterator()), 1);
}

// ------------------------------------------------ a seat: real clicks

class WithSeat : public testing::TestWithParam<Via> {
protected:
    void SetUp() override {
        wl_ = std::make_unique<Weston>(Output::x11);
        fs::copy_file(samples_dir() + "/CAT16.bmp", work_.file("CAT16.bmp"));
        fs::copy_file(samples_dir() + "/CAT256.bmp", work_.file("CAT256.bmp"));
    }
    std::unique_ptr<Weston> wl_;
    TempDir work_;
};
std::string via_name(const testing::TestParamInfo<Via>& i) { return i.param == Via::native ? "Native" : "Xwayland"; }

// The middle of the close box of a window at g.
std::pair<int, int> close_box(const Geometry& g) { return {g.x + g.width - kFrame - 2 - 8, g.y + kFrame + 9}; }

TEST_P(WithSeat, PixshowShowsItsPictureAndItsCloseBoxEndsItWithZero) {
    const Prog p{"pixshow-CAT256", "CAT256.bmp"};
    OnWeston on(*wl_, GetParam());
    on.start(p.exe, work_.path());
    const auto [w, h] = outer_size(p, work_.file(p.picture));
    std::string why;
    const auto at = on.wait_showing(w, h, picture_shown(p, work_.file(p.picture)), why);
    ASSERT_TRUE(at) << why;
    const auto [bx, by] = close_box(*at);
    wl_->click(bx, by);
    expect_exit_zero(on.prog());
}

TEST_P(WithSeat, NoiseframeFramesOnAClickAndItsCloseButtonEndsItWithZero) {
    const Prog p{"noiseframe", "CAT16.bmp"};
    OnWeston on(*wl_, GetParam());
    on.start(p.exe, work_.path());
    std::string why;
    const auto at = on.wait_showing(kForm.width, kForm.height, picture_shown(p, work_.file(p.picture)), why);
    ASSERT_TRUE(at) << why;
    wl_->pointer_away();

    wl_->click(at->x + kFrame + kButtonX, at->y + kCaption + kButtonY);
    ASSERT_TRUE(poll_until([&] { return fs::exists(work_.file("lab_2.BMP")); }, kDrawTimeout))
        << "no lab_2.BMP; stderr: " << on.prog().stderr_text();
    // The box shows the framed file once it is written whole.
    Image framed;
    ASSERT_TRUE(poll_until(
        [&] {
            if (!check_frame(read_all(work_.file("lab_2.BMP")), read_all(work_.file("CAT16.bmp"))).empty())
                return false;
            framed = picture_shown(p, work_.file("lab_2.BMP"));
            return true;
        },
        kDrawTimeout));
    wl_->pointer_away();
    const auto shown = on.wait_showing(kForm.width, kForm.height, framed, why);
    ASSERT_TRUE(shown) << "after the click: " << why;
    EXPECT_EQ(shown->x, at->x);
    EXPECT_EQ(shown->y, at->y);

    // "Close", the form's other button.
    wl_->click(at->x + kFrame + 376 + 75 / 2, at->y + kCaption + 488 + 25 / 2);
    expect_exit_zero(on.prog());
}

// What a program of our own says of its window.
struct Told {
    std::vector<std::string> lines;
    std::optional<Geometry> rect;  // the last place it reported
    std::optional<std::pair<int, int>> click;  // the last click, client coordinates
};
Told told(Program& p) {
    Told t;
    std::istringstream in(p.stdout_text());
    std::string line;
    while (std::getline(in, line)) {
        t.lines.push_back(line);
        std::istringstream l(line);
        std::string word;
        int cx = 0, cy = 0;
        l >> word;
        if (word == "click") {
            l >> cx >> cy >> word;
            t.click = std::make_pair(cx, cy);
        } else {
            l >> word;
        }
        long left, top, right, bottom;
        if (word == "rect" && (l >> left >> top >> right >> bottom))
            t.rect = Geometry{int(left), int(top), int(right - left), int(bottom - top), true};
    }
    return t;
}
std::string text(const Told& t) {
    std::string s;
    for (const auto& l : t.lines) s += "\n  " + l;
    return s.empty() ? " nothing" : s;
}
bool same_place(const std::optional<Geometry>& a, const std::optional<Geometry>& b) {
    return a && b && a->x == b->x && a->y == b->y && a->width == b->width && a->height == b->height;
}

// A drag on our caption is the compositor's move. Through Xwayland the X
// server knows where the window went, and the program is told so; natively
// nobody is told, and the program keeps the place it set. Either way its
// clicks land where the user clicked, nothing hangs, and it closes.
TEST_P(WithSeat, CaptionDragIsTheCompositorsMoveAndTheProgramIsNotMisled) {
    const Via via = GetParam();
    OnWeston on(*wl_, via);
    on.start("tells_place", work_.path());
    // It asks for 200,150 and 300 x 200.
    const Geometry asked{200, 150, 300, 200, true};
    std::string why;
    const Image white = solid(300 - 2 * kFrame, 200 - kCaption - kFrame, kWhite);
    const auto at = on.wait_showing(asked.width, asked.height, white, why);
    ASSERT_TRUE(at) << why;
    Told t;
    if (via == Via::xwayland) {
        EXPECT_TRUE(poll_until([&] { return same_place((t = told(on.prog())).rect, at); }, kStartTimeout))
            << "at " << at->x << "," << at->y << "; told:" << text(t);
    } else {
        EXPECT_TRUE(poll_until([&] { return same_place((t = told(on.prog())).rect, asked); }, kStartTimeout))
            << "told:" << text(t);
    }

    wl_->drag(at->x + 100, at->y + 12, at->x + 220, at->y + 92);
    wl_->pointer_away();
    std::optional<Geometry> moved;
    bool settled = false;
    wl_->wait_shot(
        [&](const Image& s) {
            moved = on.where(s);
            // The compositor's move starts where it first saw the pointer.
            return moved && std::abs(moved->x - (at->x + 120)) <= 10 && std::abs(moved->y - (at->y + 80)) <= 10;
        },
        kStartTimeout, settled);
    ASSERT_TRUE(settled) << "not moved: "
                         << (moved ? std::to_string(moved->x) + "," + std::to_string(moved->y) : "gone");
    // Settled where the last shot shows it.
    const Image still = wl_->shot();
    moved = on.where(still);
    ASSERT_TRUE(moved);

    const auto want = via == Via::xwayland ? moved : std::optional<Geometry>(asked);
    EXPECT_TRUE(poll_until([&] { return same_place((t = told(on.prog())).rect, want); }, kStartTimeout))
        << "window at " << moved->x << "," << moved->y << "; told:" << text(t);

    // A click lands at the client point under the pointer, and is heard.
    wl_->click(moved->x + kFrame + 50, moved->y + kCaption + 60);
    EXPECT_TRUE(poll_until(
        [&] {
            t = told(on.prog());
            return t.click == std::make_pair(50, 60);
        },
        kStartTimeout))
        << "told:" << text(t);
    EXPECT_TRUE(same_place(t.rect, want)) << "told:" << text(t);

    const auto [bx, by] = close_box(*moved);
    wl_->click(bx, by);
    expect_exit_zero(on.prog());
}

// The maximise box: the compositor puts the window where a maximised one
// goes, filling the screen with its caption boxes on it, and the restore box
// brings it back to its size; the program is told its size throughout.
TEST_P(WithSeat, MaximiseFillsTheScreenAndRestoreBringsTheWindowBack) {
    const Via via = GetParam();
    OnWeston on(*wl_, via);
    on.start("tells_place", work_.path());
    std::string why;
    const Image white = solid(300 - 2 * kFrame, 200 - kCaption - kFrame, kWhite);
    const auto at = on.wait_showing(300, 200, white, why);
    ASSERT_TRUE(at) << why;

    // The middle of the box left of the close box.
    auto max_box = [](const Geometry& g) {
        return std::make_pair(g.x + g.width - kFrame - 2 - 18 - 8, g.y + kFrame + 9);
    };
    const auto [mx, my] = max_box(*at);
    wl_->click(mx, my);
    wl_->pointer_away();
    std::optional<Geometry> big;
    bool filled = false;
    wl_->wait_shot(
        [&](const Image& s) {
            big = on.where(s);
            return big && big->x <= 0 && big->y <= 0 && big->x + big->width >= wl_->width() &&
                big->y + big->height >= wl_->height();
        },
        kStartTimeout, filled);
    ASSERT_TRUE(filled) << "not maximised: "
                        << (big ? std::to_string(big->width) + "x" + std::to_string(big->height) : "gone");
    Told t;
    EXPECT_TRUE(poll_until(
        [&] {
            t = told(on.prog());
            return t.rect && t.rect->width == big->width && t.rect->height == big->height;
        },
        kStartTimeout))
        << "window " << big->width << "x" << big->height << "; told:" << text(t);

    // Its restore box, where the screen shows it.
    const Geometry seen{std::max(big->x, 0), std::max(big->y, 0), std::min(big->width, wl_->width()),
                        std::min(big->height, wl_->height()), true};
    const auto [rx, ry] = max_box(seen);
    wl_->click(rx, ry);
    wl_->pointer_away();
    std::string again;
    const auto back = on.wait_showing(300, 200, white, again);
    ASSERT_TRUE(back) << "not restored: " << again;
    EXPECT_TRUE(poll_until(
        [&] {
            t = told(on.prog());
            return t.rect && t.rect->width == 300 && t.rect->height == 200;
        },
        kStartTimeout))
        << "told:" << text(t);
    const auto [bx, by] = close_box(*back);
    wl_->click(bx, by);
    expect_exit_zero(on.prog());
}

INSTANTIATE_TEST_SUITE_P(Weston, WithSeat, testing::Values(Via::xwayland, Via::native), via_name);

// ------------------------------------------------ compositors that fail

// Ended with 1 and one line on stderr that names the program and the display.
void expect_one_line_and_one(Program& p, const std::string& exe, const std::string& display) {
    const auto end = p.wait_exit();
    ASSERT_TRUE(end.has_value()) << "still running; stderr: " << p.stderr_text();
    EXPECT_TRUE(end->exited && end->code == 1) << describe(*end) << "; stderr: " << p.stderr_text();
    const std::string err = p.stderr_text();
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_EQ(err.rfind(exe + ": ", 0), 0u) << err;
    EXPECT_NE(err.find(display), std::string::npos) << err;
}

// What a compositor that is no compositor does with a connection.
enum class Fake { closes, garbage, silent };

// A Unix socket where a compositor's would be, served by a thread of the test.
class FakeCompositor {
public:
    FakeCompositor(Fake how, const std::string& dir) : how_(how), path_(dir + "/" + kName) {
        listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        std::strncpy(a.sun_path, path_.c_str(), sizeof a.sun_path - 1);
        if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
            ::listen(listener_, 16) != 0)
            throw std::runtime_error("cannot listen on " + path_ + ": " + std::strerror(errno));
        stop_ = ::eventfd(0, EFD_CLOEXEC);
        server_ = std::thread([this] { serve(); });
    }
    ~FakeCompositor() {
        const std::uint64_t one = 1;
        (void)!::write(stop_, &one, sizeof one);
        server_.join();
        for (int fd : held_) ::close(fd);
        ::close(listener_);
        ::close(stop_);
        ::unlink(path_.c_str());
    }
    FakeCompositor(const FakeCompositor&) = delete;
    FakeCompositor& operator=(const FakeCompositor&) = delete;

    static constexpr const char* kName = "fake-wayland";

private:
    void serve() {
        for (;;) {
            pollfd p[2] = {{listener_, POLLIN, 0}, {stop_, POLLIN, 0}};
            if (::poll(p, 2, -1) < 0) {
                if (errno == EINTR) continue;
                return;
            }
            if (p[1].revents) return;
            const int c = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (c < 0) continue;
            if (how_ == Fake::closes) {
                ::close(c);
                continue;
            }
            if (how_ == Fake::garbage) {
                // An event of the display object that it does not have.
                const std::uint32_t message[] = {1, (8u << 16) | 7u};
                (void)!::send(c, message, sizeof message, MSG_NOSIGNAL);
            }
            held_.push_back(c);
        }
    }

    Fake how_;
    std::string path_;
    int listener_ = -1;
    int stop_ = -1;
    std::vector<int> held_;  // the server thread's until it is joined
    std::thread server_;
};

struct FakeCase {
    const char* name;
    Fake how;
};
const FakeCase kFakes[] = {
    {"AcceptsAndCloses", Fake::closes},
    {"AnswersGarbage", Fake::garbage},
    {"NeverAnswers", Fake::silent},
};
void PrintTo(const FakeCase& c, std::ostream* os) { *os << c.name; }

class FailingCompositor : public testing::TestWithParam<FakeCase> {};

// Natively, with no X display to fall back on: no crash and no wait for good.
TEST_P(FailingCompositor, ProgramsEndWithOneLineAndStatusOne) {
    TempDir runtime;
    FakeCompositor fake(GetParam().how, runtime.path());
    TempDir work;
    fs::copy_file(samples_dir() + "/CAT16.bmp", work.file("CAT16.bmp"));
    const EnvChanges env{{"XDG_RUNTIME_DIR", runtime.path()}, {"WAYLAND_DISPLAY", FakeCompositor::kName},
                         {"WAYLAND_SOCKET", std::nullopt},    {"DISPLAY", std::nullopt},
                         {"SDL_VIDEODRIVER", std::nullopt},   {"LAYER_BACKEND", std::nullopt}};
    for (const char* exe : {"pixshow-CAT16", "noiseframe"}) {
        SCOPED_TRACE(exe);
        Program prog(bin(exe), work.path(), env, {});
        expect_one_line_and_one(prog, exe, FakeCompositor::kName);
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(work.path()), fs::directory_iterator()), 1);
}

INSTANTIATE_TEST_SUITE_P(Fakes, FailingCompositor, testing::ValuesIn(kFakes),
                         [](const testing::TestParamInfo<FakeCase>& i) { return std::string(i.param.name); });

// A compositor that is stopped answers nothing either.
TEST(StoppedCompositor, ProgramsEndWithOneLineAndStatusOne) {
    Weston wl(Output::x11);
    TempDir work;
    fs::copy_file(samples_dir() + "/CAT16.bmp", work.file("CAT16.bmp"));
    wl.signal(SIGSTOP);
    for (const char* exe : {"pixshow-CAT16", "noiseframe"}) {
        SCOPED_TRACE(exe);
        auto prog = wl.start(bin(exe), work.path(), Via::native);
        expect_one_line_and_one(*prog, exe, wl.socket());
    }
    wl.signal(SIGCONT);
}

// The compositor ends under a program shown natively: as on X11 when the
// server goes, the program says it lost the display and ends with 1.
class KilledCompositor : public testing::TestWithParam<int> {};

TEST_P(KilledCompositor, EndsTheProgramWithOneLineAndStatusOne) {
    TempDir work;
    fs::copy_file(samples_dir() + "/CAT16.bmp", work.file("CAT16.bmp"));
    for (const Prog& p : {Prog{"pixshow-CAT16", "CAT16.bmp"}, Prog{"noiseframe", "CAT16.bmp"}}) {
        SCOPED_TRACE(p.exe);
        Weston wl(Output::x11);
        OnWeston on(wl, Via::native);
        on.start(p.exe, work.path());
        const auto [w, h] = outer_size(p, work.file(p.picture));
        std::string why;
        ASSERT_TRUE(on.wait_showing(w, h, picture_shown(p, work.file(p.picture)), why)) << why;
        wl.signal(GetParam());
        expect_one_line_and_one(on.prog(), p.exe, "lost the connection to the display " + wl.socket());
    }
}

INSTANTIATE_TEST_SUITE_P(Signals, KilledCompositor, testing::Values(SIGTERM, SIGKILL, SIGSEGV),
                         [](const testing::TestParamInfo<int>& i) { return std::string(sigabbrev_np(i.param)); });

}  // namespace
