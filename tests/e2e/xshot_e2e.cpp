// The xshot and xclose tools against a private X server.
#include "harness.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <unistd.h>

#include <filesystem>

namespace {

using namespace e2e;

// The position is in root window coordinates. The colour is 0xRRGGBB and goes to the server
// unconverted as a pixel value, and the tests expect the same number back from the PNG.
struct Rect {
    int x, y, w, h;
    unsigned long rgb;
};

// Plain X windows in known colours, drawn by the X server itself.
class Tiles {
public:
    // Returns once the tiles have been polled for as viewable, so a shot taken right after
    // construction finds them painted with their background.
    Tiles(Desktop& desk, std::initializer_list<Rect> rects) : dpy_(desk.dpy()) {
        for (const Rect& r : rects) {
            XSetWindowAttributes a{};
            a.background_pixel = r.rgb;
            // Keeps a window manager from intercepting the map request, so the tiles stay
            // undecorated at the exact coordinates the tests compute with.
            a.override_redirect = True;
            ::Window w =
                XCreateWindow(dpy_, DefaultRootWindow(dpy_), r.x, r.y, unsigned(r.w), unsigned(r.h), 0, CopyFromParent,
                              InputOutput, CopyFromParent, CWBackPixel | CWOverrideRedirect, &a);
            XMapWindow(dpy_, w);
            windows_.push_back(w);
        }
        // Pushes the buffered requests out and waits until the server has handled them, before the
        // polling below starts.
        XSync(dpy_, False);
        for (::Window w : windows_)
            poll_until([&] { return desk.geometry(w).value_or(Geometry{}).viewable; }, kStartTimeout);
    }
    // The display is borrowed from the Desktop, which must therefore outlive the tiles: declare it
    // first. The sync sends the destroy requests now instead of leaving them in Xlib's buffer.
    ~Tiles() {
        for (::Window w : windows_) XDestroyWindow(dpy_, w);
        XSync(dpy_, False);
    }

private:
    Display* dpy_;
    std::vector<::Window> windows_;
};

// Runs xshot on the desktop; its exit status.
ExitStatus run_xshot(Desktop& desk, const std::vector<std::string>& args, std::string* err = nullptr) {
    TempDir cwd;
    Program p(bin("xshot"), cwd.path(), desk.display_name(), args);
    const auto end = p.wait_exit();
    if (err) *err = p.stderr_text();
    // With no exit status to report, the result has exited false and code 0, so exited is what
    // tells it from a success.
    return end.value_or(ExitStatus{false, 0, 9});
}

TEST(Xshot, WritesTheWholeScreenOrARectangleOfIt) {
    Desktop desk;
    // Red and green share the edge at x = 150. Blue ends exactly at the screen's corner: 1340 + 26
    // = 1366 and 750 + 18 = 768.
    Tiles tiles(desk, {{100, 100, 50, 40, 0xFF0000}, {150, 100, 30, 40, 0x00FF00}, {1340, 750, 26, 18, 0x0000FF}});
    TempDir out;
    // The one-pixel case picks the last pixel of the red tile, which covers x 100..149 and y
    // 100..139, so an error of one in either direction shows as green or black.
    const struct {
        const char* name;
        std::vector<std::string> rect;  // empty: the whole screen
        int x, y, w, h;
    } cases[] = {
        {"screen", {}, 0, 0, 1366, 768},
        {"two tiles and their surroundings", {"90", "95", "100", "50"}, 90, 95, 100, 50},
        {"one pixel", {"149", "139", "1", "1"}, 149, 139, 1, 1},
        {"corner of the screen", {"1330", "740", "36", "28"}, 1330, 740, 36, 28},
    };
    // What the screen holds: black, with the tiles on it.
    auto expected = [](int x, int y) -> std::uint32_t {
        if (x >= 100 && x < 150 && y >= 100 && y < 140) return 0xFF0000;
        if (x >= 150 && x < 180 && y >= 100 && y < 140) return 0x00FF00;
        if (x >= 1340 && y >= 750) return 0x0000FF;
        return 0x000000;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case writes to the same file, so a later run has to replace the earlier picture.
        std::vector<std::string> args{out.file("shot.png")};
        args.insert(args.end(), c.rect.begin(), c.rect.end());
        std::string err;
        const ExitStatus st = run_xshot(desk, args, &err);
        ASSERT_TRUE(st.exited && st.code == 0) << describe(st) << ": " << err;
        const Image img = xshot::read_png(out.file("shot.png"));
        Image want = solid(c.w, c.h, 0);
        // The wanted image is row-major, and its pixel (x, y) is the screen's (c.x + x, c.y + y).
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x)
                want.px[std::size_t(y) * std::size_t(c.w) + std::size_t(x)] = expected(c.x + x, c.y + y);
        EXPECT_EQ(diff(img, want), "");
    }
}

// The rectangle starts at (-5, -5), so screen pixel (0, 0) lands at image pixel (5, 5) and the
// 10-pixel tile fills 5..14 both ways.
TEST(Xshot, LeavesWhatLiesBeyondTheScreenBlack) {
    Desktop desk;
    Tiles tiles(desk, {{0, 0, 10, 10, 0xFFFFFF}});
    TempDir out;
    ASSERT_TRUE(run_xshot(desk, {out.file("s.png"), "-5", "-5", "20", "20"}).code == 0);
    const Image img = xshot::read_png(out.file("s.png"));
    ASSERT_EQ(img.width, 20);
    ASSERT_EQ(img.height, 20);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x)
            EXPECT_EQ(img.at(x, y), (x >= 5 && x < 15 && y >= 5 && y < 15) ? 0xFFFFFFu : 0u) << x << "," << y;
}

TEST(Xshot, RefusesBadArgumentsAndAMissingDisplay) {
    Desktop desk;
    TempDir out;
    // Status 2 stands for arguments that are missing, not numbers or not a positive size; status 1
    // for a well-formed call that fails when it runs.
    const struct {
        std::vector<std::string> args;
        int code;
    } cases[] = {
        {{}, 2},
        {{out.file("a.png"), "1", "2", "3"}, 2},
        {{out.file("a.png"), "x", "0", "10", "10"}, 2},
        {{out.file("a.png"), "0", "0", "0", "10"}, 2},
        {{out.file("a.png"), "0", "0", "10", "-1"}, 2},
        {{out.path() + "/no/such/dir/a.png"}, 1},
    };
    for (const auto& c : cases) {
        std::string err;
        const ExitStatus st = run_xshot(desk, c.args, &err);
        EXPECT_TRUE(st.exited && st.code == c.code) << describe(st) << " for " << c.args.size() << " arguments";
        EXPECT_FALSE(err.empty());
    }
    // The refused calls above that named this file must not have created it.
    EXPECT_FALSE(std::filesystem::exists(out.file("a.png")));

    Program p(bin("xshot"), out.path(), EnvChanges{{"DISPLAY", ":9999"}}, {out.file("b.png")});
    const auto end = p.wait_exit();
    ASSERT_TRUE(end.has_value());
    EXPECT_EQ(end->code, 1);
    EXPECT_NE(p.stderr_text().find("cannot open display"), std::string::npos) << p.stderr_text();
}

TEST(Xclose, AsksTheProgramsWindowsToClose) {
    Desktop desk;
    TempDir empty;
    auto prog = desk.start(bin("pixshow-TC"), empty.path());
    // Without a window there is nothing to ask, so xclose may run only after this wait.
    ASSERT_NE(desk.wait_for_window(*prog), 0u) << prog->stderr_text();

    // The test's own process id is valid but owns no window, so xclose must report failure and
    // leave the other program running.
    Program none(bin("xclose"), empty.path(), desk.display_name(), {std::to_string(getpid())});
    EXPECT_EQ(none.wait_exit().value_or(ExitStatus{}).code, 1) << "this process has no window";
    EXPECT_TRUE(prog->running());

    Program close(bin("xclose"), empty.path(), desk.display_name(), {std::to_string(prog->pid())});
    EXPECT_EQ(close.wait_exit().value_or(ExitStatus{false, 0, 9}).code, 0) << close.stderr_text();
    // Exit code 0 shows that the program ended by itself after the request and was not killed.
    const auto end = prog->wait_exit();
    ASSERT_TRUE(end.has_value()) << "the program did not close";
    EXPECT_TRUE(end->exited && end->code == 0) << describe(*end);
}

}  // namespace
