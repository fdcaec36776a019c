// pixshow as a user sees it: real windows on a private X server, checked on
// the real screen.
#include "harness.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>

namespace {

using namespace e2e;

constexpr const char* kTitle = " Graphics Library 1.0";
constexpr std::uint32_t kWhite = 0xFFFFFF;
// The frame and caption around the client area of a top-level window.
constexpr int kFrame = 4, kCaption = 23;

struct Build {
    const char* exe;
    const char* file;
};
const Build kBuilds[] = {
    {"pixshow-CAT256", "CAT256.bmp"},
    {"pixshow-TC", "TC.bmp"},
    {"pixshow-CAT16", "CAT16.bmp"},
};

void PrintTo(const Build& b, std::ostream* os) { *os << b.exe; }

std::string build_name(const testing::TestParamInfo<Build>& info) {
    std::string n = info.param.exe;
    return n.substr(n.find('-') + 1);
}

// Keeps the last screenshot of a failed comparison for whoever investigates.
std::string keep(Desktop& desk, const Image& img, const std::string& name) {
    const auto dir = std::filesystem::temp_directory_path() / "pixshow-e2e";
    std::filesystem::create_directories(dir);
    const std::string path = (dir / (name + ".png")).string();
    desk.save_png(img, path);
    return path;
}

// Waits until the client area of the window at `g` shows exactly `want`.
// On failure it also says whether a forced repaint of `w` would have helped:
// that tells a lost present from wrong pixels.
::testing::AssertionResult shows(Desktop& desk, Window w, const Geometry& g, const Image& want, const std::string& name,
                                 std::chrono::milliseconds timeout = kDrawTimeout) {
    auto matches = [&](const Image& i) { return diff(i, want).empty(); };
    bool ok = false;
    const Image got = desk.wait_shot(g.x + kFrame, g.y + kCaption, want.width, want.height, matches, timeout, ok);
    if (ok) return ::testing::AssertionSuccess();
    const std::string path = keep(desk, desk.shot(), name);
    desk.expose(w);
    bool after = false;
    desk.wait_shot(g.x + kFrame, g.y + kCaption, want.width, want.height, matches, 3s, after);
    return ::testing::AssertionFailure() << "client area: " << diff(got, want) << " (screenshot " << path
                                         << "); after a forced repaint it "
                                         << (after ? "is right: a present was lost" : "is still wrong");
}

std::string stderr_after(Program& p, const std::string& prefix) {
    std::string text;
    poll_until(
        [&] {
            text = p.stderr_text();
            return text.find(prefix) != std::string::npos && text.find('\n', text.find(prefix)) != std::string::npos;
        },
        kStartTimeout);
    return text;
}

// A refused file is also told in a message box over the window; OK takes it
// away. False when no box came or it did not go.
bool dismiss_refusal(Desktop& desk, Program& p) {
    const Window box = desk.wait_for_window_of(p, "pixshow", kDrawTimeout);
    if (!box) return false;
    desk.focus(box);
    desk.key("Return");
    return poll_until([&] { return !desk.geometry(box).value_or(Geometry{}).viewable; }, kExitTimeout);
}

// A large picture, so that drawing it pixel by pixel takes a while.
void write_big_picture(const std::string& path, int w, int h) {
    write_bmp24(path, w, h, [](int x, int y) {
        return std::uint32_t((x * 7) & 0xFF) << 16 | ((y * 3) & 0xFF) << 8 | ((x ^ y) & 0xFF);
    });
}

// ---------------------------------------------------------------------------
// Without its image file every build opens the default window, white.

class PixshowWithoutImage : public testing::TestWithParam<Build> {};

TEST_P(PixshowWithoutImage, OpensCentredWhiteWindowAndReportsTheFile) {
    Desktop desk;
    TempDir empty;
    auto prog = desk.start(bin(GetParam().exe), empty.path());
    const Window w = desk.wait_for_window(*prog);
    ASSERT_NE(w, 0u) << "no window; " << prog->stderr_text();

    EXPECT_EQ(desk.title(w).value_or("<none>"), kTitle);
    const Geometry want = window_for_view(640, 480);
    EXPECT_TRUE(desk.wait_geometry(w, want)) << "window at " << desk.geometry(w)->x << "," << desk.geometry(w)->y
                                             << " size " << desk.geometry(w)->width << "x" << desk.geometry(w)->height;
    EXPECT_EQ(want.x, 363);
    EXPECT_EQ(want.y, 144);

    const std::string err = stderr_after(*prog, "pixshow: ");
    EXPECT_NE(err.find(std::string("pixshow: cannot open ") + GetParam().file + ": "), std::string::npos) << err;
    EXPECT_TRUE(dismiss_refusal(desk, *prog)) << "no message box, or it stayed";
    EXPECT_TRUE(
        shows(desk, w, want, solid(640, 480, kWhite), std::string("missing-") + GetParam().file, kStartTimeout));
    EXPECT_TRUE(prog->running()) << "a missing image must not end the program";
}

INSTANTIATE_TEST_SUITE_P(AllBuilds, PixshowWithoutImage, testing::ValuesIn(kBuilds), build_name);

// ---------------------------------------------------------------------------
// Each build shows its sample pixel for pixel.

class PixshowSample : public testing::TestWithParam<Build> {};

TEST_P(PixshowSample, ShowsTheSampleBelowOneWhiteRowInACentredWindow) {
    const std::string file = samples_dir() + "/" + GetParam().file;
    ASSERT_TRUE(std::filesystem::exists(file)) << file << " missing: build the samples target";
    const Image bmp = load_bmp(file);

    Desktop desk;
    auto prog = desk.start(bin(GetParam().exe), samples_dir());
    const Window w = desk.wait_for_window(*prog);
    ASSERT_NE(w, 0u) << "no window; " << prog->stderr_text();

    const Geometry want = window_for_view(bmp.width, bmp.height + 1);
    EXPECT_EQ(want.width, bmp.width + 8);
    EXPECT_EQ(want.height, bmp.height + 28);
    ASSERT_TRUE(desk.wait_geometry(w, want, kDrawTimeout))
        << "window " << desk.geometry(w)->x << "," << desk.geometry(w)->y << " " << desk.geometry(w)->width << "x"
        << desk.geometry(w)->height << ", want " << want.x << "," << want.y << " " << want.width << "x" << want.height;
    EXPECT_TRUE(shows(desk, w, want, view_of(bmp), std::string("sample-") + GetParam().file));
    EXPECT_EQ(desk.title(w).value_or("<none>"), kTitle);
    EXPECT_EQ(prog->stderr_text(), "");
}

INSTANTIATE_TEST_SUITE_P(AllBuilds, PixshowSample, testing::ValuesIn(kBuilds), build_name);

// Sizing the window from the desktop repaints it from the back buffer: the
// picture stays, and the newly uncovered part shows the buffer's white.
TEST(PixshowResize, ByTheDesktopRepaintsThePicture) {
    const Image bmp = load_bmp(samples_dir() + "/CAT16.bmp");
    Desktop desk;
    auto prog = desk.start(bin("pixshow-CAT16"), samples_dir());
    const Window w = desk.wait_for_window(*prog);
    ASSERT_NE(w, 0u) << prog->stderr_text();
    const Geometry g = window_for_view(bmp.width, bmp.height + 1);
    ASSERT_TRUE(desk.wait_geometry(w, g, kDrawTimeout));
    ASSERT_TRUE(shows(desk, w, g, view_of(bmp), "resize-before"));

    const struct { int dw, dh; } steps[] = {{40, 30}, {-20, -10}, {0, 25}};
    Geometry now = g;
    for (const auto& s : steps) {
        now.width += s.dw;
        now.height += s.dh;
        desk.resize(w, now.width, now.height);
        ASSERT_TRUE(desk.wait_geometry(w, now));
        Image want = solid(now.width - 8, now.height - 27, kWhite);
        const Image view = view_of(bmp);
        for (int y = 0; y < std::min(view.height, want.height); ++y)
            for (int x = 0; x < std::min(view.width, want.width); ++x)
                want.px[std::size_t(y) * std::size_t(want.width) + std::size_t(x)] = view.at(x, y);
        EXPECT_TRUE(shows(desk, w, now, want, "resize-" + std::to_string(now.width), kStartTimeout))
            << "after sizing to " << now.width << "x" << now.height;
    }
    EXPECT_TRUE(prog->running());
}

// ---------------------------------------------------------------------------
// Closing ends the process with 0: by the desktop's close request and by our
// own close box, idle or while the loader thread is still drawing.

enum class CloseBy { desktop_request, close_box, escape, ctrl_w, q };
struct CloseCase {
    const char* name;
    CloseBy by;
    bool busy;  // a large picture still being drawn
};
const CloseCase kCloseCases[] = {
    {"DesktopRequestIdle", CloseBy::desktop_request, false},
    {"CloseBoxIdle", CloseBy::close_box, false},
    {"DesktopRequestWhileDrawing", CloseBy::desktop_request, true},
    {"CloseBoxWhileDrawing", CloseBy::close_box, true},
    {"EscapeIdle", CloseBy::escape, false},
    {"CtrlWIdle", CloseBy::ctrl_w, false},
    {"QIdle", CloseBy::q, false},
    {"EscapeWhileDrawing", CloseBy::escape, true},
};

// The keys a viewer closes with, as xdotool names them.
const char* key_of(CloseBy by) {
    switch (by) {
    case CloseBy::escape: return "Escape";
    case CloseBy::ctrl_w: return "ctrl+w";
    case CloseBy::q: return "q";
    default: return nullptr;
    }
}

void PrintTo(const CloseCase& c, std::ostream* os) { *os << c.name; }

// The close box: 16 x 14 pixels at the right end of the caption, 2 pixels in
// from the frame.
void click_close_box(Desktop& desk, const Geometry& g) { desk.click(g.x + g.width - kFrame - 10, g.y + kFrame + 9); }

class PixshowClose : public testing::TestWithParam<CloseCase> {};

TEST_P(PixshowClose, EndsTheProcessWithExitCodeZero) {
    const CloseCase& c = GetParam();
    // Busy: a picture that takes long to plot. The close box must stay on the
    // screen, which bounds its size; a close request may come for any size.
    const int pw = c.by == CloseBy::close_box ? 1300 : 4000, ph = c.by == CloseBy::close_box ? 700 : 3000;
    TempDir dir;
    if (c.busy) write_big_picture(dir.file("TC.bmp"), pw, ph);
    const Geometry first = window_for_view(640, 480);
    const Geometry sized = window_for_view(pw, ph + 1);

    Desktop desk;
    // Waiting where the close box will be saves moving there in a hurry.
    if (c.busy && c.by == CloseBy::close_box)
        desk.mouse_move(sized.x + sized.width - kFrame - 10, sized.y + kFrame + 9);
    auto prog = desk.start(bin("pixshow-TC"), dir.path());
    const Window w = desk.wait_for_window(*prog);
    ASSERT_NE(w, 0u) << "no window; " << prog->stderr_text();

    Geometry at = first;
    if (c.busy) {
        // The loader sizes the window for the picture right before plotting
        // (for the largest one the layer keeps it from growing beyond reason).
        ASSERT_TRUE(poll_until(
            [&] {
                at = desk.geometry(w).value_or(first);
                return c.by == CloseBy::close_box ? at == sized : at.width != first.width || at.height != first.height;
            },
            kDrawTimeout, 1ms));
        if (prog->threads() < 2) GTEST_SKIP() << "the picture was drawn before the close could be sent";
        if (c.by == CloseBy::desktop_request) {
            desk.close_request(w);
        } else if (const char* key = key_of(c.by)) {
            desk.key(key);
        } else {
            // The box acts on release, as Win32's do.
            desk.button(1, true);
            desk.button(1, false);
        }
    } else {
        // Idle: the window of a missing file, its message box dismissed.
        ASSERT_TRUE(desk.wait_geometry(w, first));
        ASSERT_TRUE(dismiss_refusal(desk, *prog));
        ASSERT_TRUE(shows(desk, w, at, solid(640, 480, kWhite), std::string("close-") + c.name, kStartTimeout));
        if (c.by == CloseBy::desktop_request) desk.close_request(w);
        else if (const char* key = key_of(c.by)) desk.key(key);
        else click_close_box(desk, at);
    }

    const auto end = prog->wait_exit();
    ASSERT_TRUE(end.has_value()) << "still running after the close";
    EXPECT_TRUE(end->exited && end->code == 0) << describe(*end) << "; " << prog->stderr_text();
}

INSTANTIATE_TEST_SUITE_P(Ways, PixshowClose, testing::ValuesIn(kCloseCases),
                         [](const testing::TestParamInfo<CloseCase>& i) { return std::string(i.param.name); });

// The pointer rests where the close box will be while the loader moves and
// sizes the window around it (it stays inside the window all the while, so
// the desktop reports no motion): a click there, without moving, closes.
TEST(PixshowInput, ClickOnTheCloseBoxCountsWithoutAMotionFirst) {
    TempDir dir;
    write_big_picture(dir.file("TC.bmp"), 640, 400);
    const Geometry first = window_for_view(640, 480);
    const Geometry sized = window_for_view(640, 401);
    const int box_x = sized.x + sized.width - kFrame - 10, box_y = sized.y + kFrame + 9;
    ASSERT_TRUE(box_x >= first.x && box_x < first.x + first.width && box_y >= first.y &&
                box_y < first.y + sized.height);

    Desktop desk;
    desk.mouse_move(box_x, box_y);
    auto prog = desk.start(bin("pixshow-TC"), dir.path());
    const Window w = desk.wait_for_window(*prog);
    ASSERT_NE(w, 0u) << "no window; " << prog->stderr_text();
    ASSERT_TRUE(desk.wait_geometry(w, sized, kDrawTimeout));
    desk.button(1, true);
    desk.button(1, false);
    const auto end = prog->wait_exit();
    ASSERT_TRUE(end.has_value()) << "the click on the close box was lost";
    EXPECT_TRUE(end->exited && end->code == 0) << describe(*end) << "; " << prog->stderr_text();
}

// A click elsewhere in the window closes nothing.
TEST(PixshowInput, ClicksInTheClientAreaAndCaptionAndOtherKeysKeepItOpen) {
    TempDir empty;
    Desktop desk;
    auto prog = desk.start(bin("pixshow-TC"), empty.path());
    const Window w = desk.wait_for_window(*prog);
    ASSERT_NE(w, 0u);
    const Geometry g = window_for_view(640, 480);
    ASSERT_TRUE(desk.wait_geometry(w, g));
    ASSERT_TRUE(dismiss_refusal(desk, *prog));
    const struct {
        int x, y;
    } points[] = {{g.x + 320, g.y + 240}, {g.x + 100, g.y + 10}, {g.x + g.width - 60, g.y + 10}};
    for (const auto& p : points) desk.click(p.x, p.y);
    // Keys other than the viewer's closing ones do nothing either.
    for (const char* key : {"a", "w", "shift+q", "alt+q", "Return"}) desk.key(key);
    EXPECT_TRUE(shows(desk, w, g, solid(640, 480, kWhite), "clicks", kStartTimeout));
    EXPECT_FALSE(prog->wait_exit(300ms).has_value()) << "closed by a click outside the close box or another key";
}

// ---------------------------------------------------------------------------
// The loader thread resizes the window while the main thread repaints it
// again and again: no deadlock, no lost resize, the right picture.

enum class Storm { exposes, moves };
struct StormCase {
    const char* name;
    Storm storm;
};
const StormCase kStorms[] = {{"Exposes", Storm::exposes}, {"Moves", Storm::moves}};

void PrintTo(const StormCase& c, std::ostream* os) { *os << c.name; }

class PixshowRepaintStorm : public testing::TestWithParam<StormCase> {};

TEST_P(PixshowRepaintStorm, FinalWindowAndPictureAreRight) {
    constexpr int kW = 500, kH = 300;
    TempDir dir;
    write_big_picture(dir.file("TC.bmp"), kW, kH);
    const Image bmp = load_bmp(dir.file("TC.bmp"));
    const Geometry want = window_for_view(kW, kH + 1);
    std::mt19937 rng(7);

    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        Desktop desk;
        auto prog = desk.start(bin("pixshow-TC"), dir.path());
        const Window w = desk.wait_for_window(*prog, kStartTimeout);
        ASSERT_NE(w, 0u) << prog->stderr_text();

        // Storm from the first sight of the window until well after it took
        // the picture's size, while the loader resizes and draws.
        int after_resize = 0;
        Geometry g{};
        const auto end = Clock::now() + kDrawTimeout;
        for (int i = 0; after_resize < 300 && Clock::now() < end; ++i) {
            if (GetParam().storm == Storm::exposes || i % 2) desk.expose(w);
            else desk.move(w, int(rng() % 600), int(rng() % 300));
            ASSERT_TRUE(prog->running()) << prog->stderr_text();
            const auto now = desk.geometry(w);
            ASSERT_TRUE(now.has_value());
            g = *now;
            if (g.width == want.width && g.height == want.height) ++after_resize;
        }
        ASSERT_EQ(after_resize, 300) << "window never took the picture's size; it is " << g.width << "x" << g.height;

        // Once calm, the window keeps the size for the picture, and, unless
        // the storm moved it last, its centred place.
        if (GetParam().storm == Storm::exposes) {
            EXPECT_TRUE(desk.wait_geometry(w, want));
        }
        const Geometry last = desk.geometry(w).value_or(Geometry{});
        EXPECT_EQ(last.width, want.width);
        EXPECT_EQ(last.height, want.height);
        desk.expose(w);
        EXPECT_TRUE(shows(desk, w, last, view_of(bmp), std::string("storm-") + GetParam().name));

        desk.close_request(w);
        const auto ended = prog->wait_exit();
        ASSERT_TRUE(ended.has_value()) << "still running after the close";
        EXPECT_TRUE(ended->exited && ended->code == 0) << describe(*ended);
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, PixshowRepaintStorm, testing::ValuesIn(kStorms),
                         [](const testing::TestParamInfo<StormCase>& i) { return std::string(i.param.name); });

}  // namespace
