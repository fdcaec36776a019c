// Programs written against the kit as its users write them, in real windows:
// the tutorial-style Win32 programs and the examples. They come from this
// build, or from the folder KIT_PROGRAMS_DIR names (a build outside the tree
// against the installed kit).
#include "harness.h"

#include <gtest/gtest.h>

#include <cstdio>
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

TEST(TutorialProgram, BounceMovesItsBallOnATimer) {
    Desktop desk;
    Running r = start(desk, "bounce", "Bouncing Ball");
    ASSERT_NE(r.window, 0u) << r.prog->stderr_text();
    // One red disc (a null pen: Ellipse fills one pixel less each way),
    // the same size wherever it is.
    Box first;
    auto ball = [](const Image& img) {
        const Box b = bounds_of(img, 0xFF0000);
        return (!b.empty() && b.width() == 39 && b.height() == 39) ? b : Box{};
    };
    bool ok = false;
    shot_of(desk, r, [&](const Image& img) { return !(first = ball(img)).empty(); }, ok);
    ASSERT_TRUE(ok) << "no ball of 39 x 39 pixels";
    const Image img = shot_of(desk, r,
                              [&](const Image& i) {
                                  const Box b = ball(i);
                                  return !b.empty() && (b.left != first.left || b.top != first.top);
                              },
                              ok);
    if (!ok) desk.save_png(img, "kit-bounce.png");
    EXPECT_TRUE(ok) << "the ball did not move; see kit-bounce.png";
    close_and_expect_clean_exit(desk, r);
}

// The sixteen colours of WinGr's palette as the screen shows them.
constexpr std::uint32_t kPalette16[16] = {0x000000, 0x0000FF, 0x00FF00, 0x00FFFF, 0xFF0000, 0xFF00FF,
                                          0x964B00, 0xBBBBBB, 0x808080, 0x42AAFF, 0x90EE90, 0xE0FFFF,
                                          0xFF9999, 0xFF77FF, 0xFFFF00, 0xFFFFFF};

// The 640 x 480 client area of a WinGr surface of mode 2: the frame around
// it is as wide at the left, right and bottom.
Image client_of(const Image& window) {
    const int border = (window.width - 640) / 2;
    return crop(window, border, window.height - border - 480, 640, 480);
}

std::string hex(std::uint32_t rgb) {
    char s[16];
    std::snprintf(s, sizeof s, "%06X", unsigned(rgb));
    return s;
}

TEST(Example, LinesAndCirclesPlotEachColourWhereItsLineAndCircleRun) {
    Desktop desk;
    Running r = start(desk, "lines_and_circles", "Lines and circles");
    ASSERT_NE(r.window, 0u) << r.prog->stderr_text();
    std::string why;
    // Ends of the lines (Bresenham includes both) and the four points of each
    // circle on its axes, which every circle rule plots.
    auto good = [&](const Image& img) {
        if (img.width < 640 || img.height < 480) return false;
        const Image c = client_of(img);
        for (int i = 0; i < 16; ++i) {
            const int rad = 8 + 10 * i;
            const int pts[6][2] = {{20, 20 + 28 * i}, {300, 40 + 28 * i}, {470, 240 - rad},
                                   {470, 240 + rad},  {470 - rad, 240},   {470 + rad, 240}};
            for (const auto& p : pts)
                if (c.at(p[0], p[1]) != kPalette16[i]) {
                    why = "colour " + std::to_string(i) + " at (" + std::to_string(p[0]) + ", " +
                          std::to_string(p[1]) + ") is " + hex(c.at(p[0], p[1]));
                    return false;
                }
            // A line of 281 pixels and a circle: no fewer pixels of the colour.
            if (i < 15 && count_of(c, kPalette16[i]) < 281 + 4 * rad) {
                why = "too few pixels of colour " + std::to_string(i);
                return false;
            }
        }
        return true;
    };
    bool ok = false;
    const Image img = shot_of(desk, r, good, ok);
    if (!ok) desk.save_png(img, "kit-lines.png");
    EXPECT_TRUE(ok) << why << "; see kit-lines.png";
    close_and_expect_clean_exit(desk, r);
}

TEST(Example, PatternsFillWithTheirTwoColoursInsideTheirPensOutline) {
    Desktop desk;
    Running r = start(desk, "patterns", "Patterns");
    ASSERT_NE(r.window, 0u) << r.prog->stderr_text();
    const std::uint32_t yellow = kPalette16[14];
    std::string why;
    auto good = [&](const Image& img) {
        if (img.width < 640 || img.height < 480) return false;
        const Image c = client_of(img);
        for (int k = 1; k <= 12; ++k) {
            const int left = 10 + 158 * ((k - 1) % 4), top = 10 + 158 * ((k - 1) / 4);
            const std::uint32_t pen = kPalette16[k == 1 ? 0 : k - 1], fill = kPalette16[k];
            const std::string name = "pattern " + std::to_string(k);
            // The outline: the rectangle's own pixels, right and bottom edges excluded.
            for (int t = 0; t < 150; ++t)
                if (c.at(left + t, top) != pen || c.at(left, top + t) != pen || c.at(left + t, top + 149) != pen ||
                    c.at(left + 149, top + t) != pen) {
                    why = name + ": outline not in pen " + hex(pen);
                    return false;
                }
            if (c.at(left + 150, top + 75) == pen || c.at(left + 75, top + 150) == pen) {
                why = name + ": outline beyond the right or bottom edge";
                return false;
            }
            const Image inside = crop(c, left + 1, top + 1, 148, 148);
            const long in_fill = count_of(inside, fill), in_yellow = count_of(inside, yellow);
            // Pattern 1 has no set bit: all of it is the text colour.
            if (in_fill == 0 || in_fill + in_yellow != 148L * 148L || (k == 1 && in_yellow != 0)) {
                why = name + ": inside not of " + hex(fill) + " and yellow only";
                return false;
            }
        }
        return true;
    };
    bool ok = false;
    const Image img = shot_of(desk, r, good, ok);
    if (!ok) desk.save_png(img, "kit-patterns.png");
    EXPECT_TRUE(ok) << why << "; see kit-patterns.png";
    close_and_expect_clean_exit(desk, r);
}

TEST(Example, PaletteCycleTurnsItsBandsOnATimer) {
    Desktop desk;
    Running r = start(desk, "palette_cycle", "Palette cycle");
    ASSERT_NE(r.window, 0u) << r.prog->stderr_text();
    // Band b shows palette entry 1 + (b + turns) % 15 of the default colours.
    auto turns_of = [](const Image& img) -> int {
        if (img.width < 640 || img.height < 480) return -1;
        const Image c = client_of(img);
        for (int t = 0; t < 15; ++t) {
            bool all = true;
            for (int b = 0; b < 15 && all; ++b)
                all = count_not(crop(c, 10 + 40 * b, 10, 40, 200), kPalette16[1 + (b + t) % 15]) == 0;
            if (all) return t;
        }
        return -1;
    };
    bool ok = false;
    int first = -1;
    Image img = shot_of(desk, r, [&](const Image& i) { return (first = turns_of(i)) >= 0; }, ok);
    ASSERT_TRUE(ok) << "the bands are not the palette turned some steps";
    // Two turns later, in order: each one step on from the one before.
    for (int step = 1; step <= 2 && ok; ++step) {
        const int want = (first + step) % 15;
        img = shot_of(desk, r, [&](const Image& i) { return turns_of(i) == want; }, ok);
        if (!ok) desk.save_png(img, "kit-palette.png");
        EXPECT_TRUE(ok) << "the palette did not turn to step " << want << "; see kit-palette.png";
    }
    close_and_expect_clean_exit(desk, r);
}

TEST(Example, FormProgramPaintsItselfRedWhenItsButtonIsClicked) {
    Desktop desk;
    Running r = start(desk, "red_form", "Red form");
    ASSERT_NE(r.window, 0u) << r.prog->stderr_text();
    // The button fills the left of the form; the right of it is the form.
    const int right_x = r.g.width * 5 / 8, right_w = r.g.width / 4, mid_y = r.g.height / 3;
    auto form_is = [&](bool red) {
        return [&, red](const Image& img) {
            const long not_red = count_not(crop(img, right_x, mid_y, right_w, r.g.height / 3), 0xFF0000);
            return red ? not_red == 0 : not_red == long(right_w) * (r.g.height / 3);
        };
    };
    bool ok = false;
    shot_of(desk, r, form_is(false), ok);
    EXPECT_TRUE(ok) << "the form is red before the click";
    desk.click(r.g.x + 75, r.g.y + r.g.height / 2);
    const Image img = shot_of(desk, r, form_is(true), ok);
    if (!ok) desk.save_png(img, "kit-form.png");
    EXPECT_TRUE(ok) << "the form did not turn red; see kit-form.png";
    EXPECT_TRUE(poll_until([&] { return desk.title(r.window) == std::string("Red form: 1 click"); }, kDrawTimeout))
        << "caption: " << desk.title(r.window).value_or("(none)");
    close_and_expect_clean_exit(desk, r);
}

}  // namespace
