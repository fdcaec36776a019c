// Where pixshow's window goes on a 1920 x 1080 screen: exactly where the
// library centres it when it fits; where its whole caption row (title and
// the three boxes) is on the screen, and the close box can be clicked, when
// the picture is larger than the screen.
#include "harness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <string>

namespace {

using namespace e2e;

constexpr int kScreenW = 1920, kScreenH = 1080;
// The caption row lies inside the 4-pixel frame, 19 high; the title starts 4
// pixels into it. The boxes: 16 x 14, the close box's top-right corner 6
// pixels in from the window's, the maximise box 2 pixels left of it and the
// minimise box right beside that.
constexpr int kFrame = 4, kCaptionH = 19, kTitleIn = 4;
constexpr int kBoxRight = 6, kBoxW = 16, kBoxTop = 6, kBoxH = 14;
constexpr std::uint32_t kBoxFace = 0xD4D0C8;

// A 24-bit bitmap header claiming w x h, with one pixel's bytes after it:
// the viewer sizes its window from the header and stops drawing at once.
void write_header_only(const std::string& path, std::int32_t w, std::int32_t h) {
    unsigned char f[57] = {'B', 'M'};
    auto put32 = [&](int at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) f[at + i] = static_cast<unsigned char>(v >> (8 * i));
    };
    put32(2, sizeof f);
    put32(10, 54);
    put32(14, 40);
    put32(18, std::uint32_t(w));
    put32(22, std::uint32_t(h));
    f[26] = 1;
    f[28] = 24;
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(f), sizeof f);
    ASSERT_TRUE(out.good()) << path;
}

struct Case {
    const char* name;
    int w, h;  // the header's picture size
    bool fits;
};

const Case kCases[] = {
    {"Fits1000x700", 1000, 700, true},          {"Fits640x480", 640, 480, true},
    {"Wider2600Taller1500", 2600, 1500, false}, {"Taller400x1200", 400, 1200, false},
    {"Wide4000x400", 4000, 400, false},         {"Huge100000x100000", 100000, 100000, false},
};

class Placement : public testing::TestWithParam<Case> {};

TEST_P(Placement, CaptionReachableAndFittingWindowsExact) {
    const Case& c = GetParam();
    Desktop desk(kScreenW, kScreenH);
    TempDir dir;
    write_header_only(dir.file("TC.bmp"), c.w, c.h);
    auto prog = desk.start(bin("pixshow-TC"), dir.path());
    const Window win = desk.wait_for_window(*prog);
    ASSERT_NE(win, 0u) << prog->stderr_text();

    // The library's own centring for a view of w x (h + 1).
    const long long view_h = (long long)c.h + 1;
    const long long cx = kScreenW / 2 - c.w / 2, cy = kScreenH / 2 - view_h / 2;
    // Where the window must go for the size it has: the library's place if
    // it fits, else the least move that brings the caption row onto the
    // screen.
    auto onto = [](long long at, long long lo, long long hi, long long size) {
        return std::clamp<long long>(at, -lo, std::max(size - hi, -lo));
    };
    auto want_place = [&](const Geometry& g) {
        return std::make_pair(onto(cx, kFrame, g.width - kFrame, kScreenW),
                              onto(cy, kFrame, kFrame + kCaptionH, kScreenH));
    };
    // The loader sizes the window for the picture, then it settles there
    // (size and place reach the server one after the other).
    std::optional<Geometry> g;
    const bool settled = poll_until(
        [&] {
            g = desk.geometry(win);
            if (!g || !g->viewable) return false;
            if (c.fits && (g->width != c.w + 8 || g->height != c.h + 1 + 27)) return false;
            if (!c.fits && g->width == 640 + 8 && g->height == 480 + 27) return false;
            const auto [x, y] = want_place(*g);
            return g->x == x && g->y == y;
        },
        kDrawTimeout);
    ASSERT_TRUE(g) << "window gone; stderr: " << prog->stderr_text();
    RecordProperty("window",
                   std::to_string(g->x) + "," + std::to_string(g->y) + " " + std::to_string(g->width) + "x" +
                       std::to_string(g->height));
    const auto [want_x, want_y] = want_place(*g);
    ASSERT_TRUE(settled) << "window at " << g->x << "," << g->y << " " << g->width << "x" << g->height << ", want "
                         << want_x << "," << want_y << " (library's place " << cx << "," << cy << ")";
    // A window that fits is exactly where the library put it.
    if (c.fits) {
        EXPECT_EQ(want_x, cx);
        EXPECT_EQ(want_y, cy);
    }
    const int box_x = g->x + g->width - kBoxRight - kBoxW, box_y = g->y + kBoxTop;
    // On the screen: the title's start (text on the caption's colour) and
    // the three boxes, each with its face colour inside its edges and glyph.
    const int row_x = g->x + kFrame, row_y = g->y + kFrame;
    ASSERT_GE(row_x, 0);
    ASSERT_GE(row_y, 0);
    ASSERT_LE(row_x + g->width - 2 * kFrame, kScreenW);
    ASSERT_LE(row_y + kCaptionH, kScreenH);
    const int box_lefts[] = {box_x - 2 * kBoxW - 2, box_x - kBoxW - 2, box_x};
    auto caption_drawn = [&](const Image& row) {
        const std::uint32_t back = row.at(1, 1);
        long title = 0;
        for (int y = 0; y < kCaptionH; ++y)
            for (int x = kTitleIn; x < kTitleIn + 60; ++x) title += row.at(x, y) != back;
        if (title < 10) return false;
        for (int left : box_lefts) {
            const Image box = crop(row, left - row_x, kBoxTop - kFrame, kBoxW, kBoxH);
            if (count_not(box, kBoxFace) > kBoxW * kBoxH * 3 / 4) return false;
        }
        return true;
    };
    bool drawn = false;
    const Image row =
        desk.wait_shot(row_x, row_y, g->width - 2 * kFrame, kCaptionH, caption_drawn, kStartTimeout, drawn);
    if (!drawn) desk.save_png(row, std::string("caption-") + c.name + ".png");
    EXPECT_TRUE(drawn) << "the caption's title start or a box is not on the screen (caption-" << c.name << ".png)";
    EXPECT_GE(box_x, 0);
    EXPECT_GE(box_y, 0);
    EXPECT_LE(box_x + kBoxW, kScreenW);
    EXPECT_LE(box_y + kBoxH, kScreenH);

    // The user closes it with the close box.
    desk.click(box_x + kBoxW / 2, box_y + kBoxH / 2);
    const auto end = prog->wait_exit();
    ASSERT_TRUE(end) << "the close box did not close it";
    EXPECT_TRUE(end->exited && end->code == 0) << describe(*end);
}

INSTANTIATE_TEST_SUITE_P(Headers, Placement, testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

namespace {

// A whole picture larger than the screen in either direction is said once
// on standard error; one the screen's size is not.
struct SizeCase {
    const char* name;
    int w, h;
    bool larger;
};

const SizeCase kSizeCases[] = {
    {"ScreenSized1920x1080", 1920, 1080, false},
    {"OneColumnWider1921x20", 1921, 20, true},
    {"OneRowTaller20x1081", 20, 1081, true},
};

class LargerThanTheScreen : public testing::TestWithParam<SizeCase> {};

TEST_P(LargerThanTheScreen, SaidOnceOnStandardError) {
    const SizeCase& c = GetParam();
    Desktop desk(kScreenW, kScreenH);
    TempDir dir;
    write_bmp24(dir.file("TC.bmp"), c.w, c.h, [](int x, int y) { return std::uint32_t(x * 7 + y * 13) & 0xFFFFFF; });
    auto prog = desk.start(bin("pixshow-TC"), dir.path());
    const Window win = desk.wait_for_window(*prog);
    ASSERT_NE(win, 0u) << prog->stderr_text();
    // The loader has begun once it sized the window for the picture (the
    // surface first gives it a 640 x 480 view); with the main thread alone
    // left after that, it has drawn the picture and said all it says.
    ASSERT_TRUE(poll_until(
        [&] {
            const auto g = desk.geometry(win);
            return g && (g->width != 640 + 8 || g->height != 480 + 27);
        },
        kDrawTimeout))
        << prog->stderr_text();
    ASSERT_TRUE(poll_until([&] { return prog->threads() == 1; }, kDrawTimeout)) << prog->stderr_text();
    const std::string want = c.larger
        ? "pixshow: TC.bmp: the picture is " + std::to_string(c.w) + " x " + std::to_string(c.h) +
            " pixels, larger than the 1920 x 1080 screen; only the part that fits the " + "screen is shown\n"
        : std::string();
    EXPECT_EQ(prog->stderr_text(), want);
    desk.close_request(win);
    const auto end = prog->wait_exit();
    ASSERT_TRUE(end);
    EXPECT_TRUE(end->exited && end->code == 0) << describe(*end);
}

INSTANTIATE_TEST_SUITE_P(Pictures, LargerThanTheScreen, testing::ValuesIn(kSizeCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
