// Programs written against the kit as its users write them, in real windows:
// the tutorial-style Win32 programs and the examples. They come from this
// build, or from the folder KIT_PROGRAMS_DIR names (a build outside the tree
// against the installed kit).
#include "harness.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

using namespace e2e;

std::string program(const std::string& name) {
    const char* dir = std::getenv("KIT_PROGRAMS_DIR");
    return (dir && *dir ? std::string(dir) : bin_dir()) + "/" + name;
}

struct Box {
    int left = 0, top = 0, right = -1, bottom = -1;  // inclusive; empty when right < left
    bool empty() const { return right < left; }
    int width() const { return right - left + 1; }
    int height() const { return bottom - top + 1; }
};

// The smallest box holding every pixel of this colour.
Box bounds_of(const Image& img, std::uint32_t rgb) {
    Box b{img.width, img.height, -1, -1};
    for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < img.width; ++x)
            if (img.at(x, y) == rgb) {
                b.left = std::min(b.left, x);
                b.top = std::min(b.top, y);
                b.right = std::max(b.right, x);
                b.bottom = std::max(b.bottom, y);
            }
    return b;
}

long count_of(const Image& img, std::uint32_t rgb) { return long(img.px.size()) - count_not(img, rgb); }

// A started program with its window on the screen.
struct Running {
    std::unique_ptr<TempDir> cwd;  // outlives the program
    std::unique_ptr<Program> prog;
    Window window = 0;
    Geometry g;
};

Running start(Desktop& desk, const std::string& name, const std::string& title) {
    Running r;
    r.cwd = std::make_unique<TempDir>();
    r.prog = desk.start(program(name), r.cwd->path());
    r.window = desk.wait_for_window_of(*r.prog, title);
    if (r.window) r.g = desk.geometry(r.window).value_or(Geometry{});
    return r;
}

void close_and_expect_clean_exit(Desktop& desk, Running& r) {
    desk.close_request(r.window);
    const auto end = r.prog->wait_exit();
    ASSERT_TRUE(end) << "the program did not end on a close request";
    EXPECT_TRUE(end->exited && end->code == 0) << describe(*end) << "\n" << r.prog->stderr_text();
}

Image shot_of(Desktop& desk, const Running& r, const std::function<bool(const Image&)>& good, bool& ok) {
    return desk.wait_shot(r.g.x, r.g.y, r.g.width, r.g.height, good, kDrawTimeout, ok);
}

TEST(TutorialProgram, HelloWinDrawsItsSquareAndGreeting) {
    Desktop desk;
    Running r = start(desk, "hellowin", "The Hello Program");
    ASSERT_NE(r.window, 0u) << r.prog->stderr_text();
    // A red square framed by the black pen, its side half the smaller side
    // of the client area (min and max), and dark text above it.
    auto good = [](const Image& img) {
        const Box red = bounds_of(img, 0xFF0000);
        if (red.empty() || red.width() != red.height() || red.width() < 20) return false;
        if (img.at(red.left - 1, red.top + 3) != 0x000000 || img.at(red.right + 1, red.top + 3) != 0x000000)
            return false;
        const Box black = bounds_of(crop(img, 0, 0, img.width, red.top - 1), 0x000000);
        return !black.empty();
    };
    bool ok = false;
    const Image img = shot_of(desk, r, good, ok);
    if (!ok) desk.save_png(img, "kit-hellowin.png");
    EXPECT_TRUE(ok) << "no framed red square and greeting; see kit-hellowin.png";
    close_and_expect_clean_exit(desk, r);
}

TEST(TutorialProgram, ScribbleInCDrawsWhereTheMouseIsDragged) {
    Desktop desk;
    Running r = start(desk, "scribble", "Scribble");
    ASSERT_NE(r.window, 0u) << r.prog->stderr_text();
    const int y = r.g.y + r.g.height / 2;
    const int x0 = r.g.x + r.g.width / 4, x1 = r.g.x + r.g.width * 3 / 4;
    desk.mouse_move(x0, y);
    desk.button(1, true);
    for (int x = x0; x <= x1; x += 20) desk.mouse_move(x, y);
    desk.mouse_move(x1, y);
    desk.button(1, false);
    // One blue line from where the button went down to where it came up;
    // LineTo leaves out the last point.
    auto good = [&](const Image& img) {
        const Box blue = bounds_of(img, 0x0000FF);
        return !blue.empty() && blue.top == blue.bottom && blue.top == y - r.g.y && blue.left == x0 - r.g.x &&
               blue.right == x1 - r.g.x - 1 && count_of(img, 0x0000FF) == blue.width();
    };
    bool ok = false;
    const Image img = shot_of(desk, r, good, ok);
    if (!ok) desk.save_png(img, "kit-scribble.png");
    EXPECT_TRUE(ok) << "no single blue line along the drag; see kit-scribble.png";
    close_and_expect_clean_exit(desk, r);
}

}  // namespace
