// pixshow under pressure on a private X server: a picture larger than the
// screen drawn while the desktop moves, sizes and repaints the window without
// pause, and closes that come at any moment of the drawing.
#include "harness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <string>

namespace {

using namespace e2e;

constexpr int kFrame = 4, kCaption = 23;
constexpr std::uint32_t kWhite = 0xFFFFFF;
// Larger than the 1366 x 768 screen both ways, and long enough to draw that
// the storm below meets the loader at work.
constexpr int kBigW = 4000, kBigH = 2400;

std::uint32_t big_pixel(int x, int y) {
    return std::uint32_t((x * 7) & 0xFF) << 16 | std::uint32_t((y * 3) & 0xFF) << 8 | std::uint32_t((x ^ y) & 0xFF);
}

// What the client area shows of the picture at client point (x, y): one
// white row, then the picture from its top row.
std::uint32_t view_pixel(const Image& bmp, int x, int y) { return y == 0 ? kWhite : bmp.at(x, y - 1); }

// What pixshow says once it has drawn the picture.
const std::string kTooLarge = "pixshow: TC.bmp: the picture is " + std::to_string(kBigW) + " x " +
    std::to_string(kBigH) +
    " pixels, larger than the 1366 x 768 screen; only the part that fits the screen is shown\n";

std::string id(Window w) { return std::to_string(w); }

std::string keep(Desktop& desk, const std::string& name) {
    const auto dir = std::filesystem::temp_directory_path() / "pixshow-stress-e2e";
    std::filesystem::create_directories(dir);
    const std::string path = (dir / (name + ".png")).string();
    desk.save_png(desk.shot(), path);
    return path;
}

TEST(PixshowStress, BigPictureDrawnWhileTheWindowIsMovedSizedAndRepainted) {
    TempDir dir;
    write_bmp24(dir.file("TC.bmp"), kBigW, kBigH, big_pixel);
    const Image bmp = load_bmp(dir.file("TC.bmp"));

    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        Desktop desk;
        auto prog = desk.start(bin("pixshow-TC"), dir.path());
        const Window w = desk.wait_for_window(*prog);
        ASSERT_NE(w, 0u) << "no window; " << prog->stderr_text();

        // Moves and sizes through xdotool, repaints in between, from the first
        // sight of the window until well after the drawing has ended, which
        // the program tells on its standard error once the last pixel is
        // plotted. (Its threads tell nothing: the layer's helpers and a
        // sanitizer's runtime come and go or stay of their own accord.)
        std::mt19937 rng(11 + round);
        int after_drawn = 0, storms = 0;
        bool met_drawing = false;
        const auto end = Clock::now() + kDrawTimeout;
        while (after_drawn < 40 && Clock::now() < end) {
            switch (storms++ % 4) {
            case 0:
                EXPECT_EQ(desk.xdotool({"windowmove", id(w), std::to_string(int(rng() % 900) - 300),
                                        std::to_string(int(rng() % 500) - 200)}),
                          0);
                break;
            case 2:
                EXPECT_EQ(desk.xdotool({"windowsize", id(w), std::to_string(200 + int(rng() % 1300)),
                                        std::to_string(150 + int(rng() % 700))}),
                          0);
                break;
            default:
                for (int k = 0; k < 5; ++k) desk.expose(w);
            }
            ASSERT_TRUE(prog->running()) << "ended during the storm; " << prog->stderr_text();
            if (prog->stderr_text().find(kTooLarge) != std::string::npos) ++after_drawn;
            else met_drawing = true;
        }
        ASSERT_EQ(after_drawn, 40) << "the drawing did not end";

        // Calm: a known place and size, one repaint; the visible part of the
        // client area shows the picture below its white row.
        constexpr int kX = 10, kY = 10, kOuterW = 1200, kOuterH = 700;
        desk.move(w, kX, kY);
        desk.resize(w, kOuterW, kOuterH);
        ASSERT_TRUE(desk.wait_geometry(w, {kX, kY, kOuterW, kOuterH, true}));
        desk.expose(w);
        const int cw = kOuterW - 8, ch = kOuterH - 27;
        Image want = solid(cw, ch, kWhite);
        for (int y = 0; y < ch; ++y)
            for (int x = 0; x < cw; ++x)
                want.px[std::size_t(y) * std::size_t(cw) + std::size_t(x)] = view_pixel(bmp, x, y);
        bool ok = false;
        const Image got = desk.wait_shot(
            kX + kFrame, kY + kCaption, cw, ch, [&](const Image& i) { return diff(i, want).empty(); }, kStartTimeout,
            ok);
        if (!ok) {
            // A window that took another size afterwards lost the last resize.
            const Geometry now = desk.geometry(w).value_or(Geometry{});
            ADD_FAILURE() << "client area: " << diff(got, want) << " after " << storms << " storm steps; window now "
                          << now.x << "," << now.y << " " << now.width << "x" << now.height << " (screenshot "
                          << keep(desk, "storm-" + std::to_string(round)) << ")";
        }
        EXPECT_TRUE(met_drawing) << "the drawing ended before the storm began";
        EXPECT_EQ(prog->stderr_text(), kTooLarge);

        desk.close_request(w);
        const auto ended = prog->wait_exit();
        ASSERT_TRUE(ended.has_value()) << "still running after the close";
        EXPECT_TRUE(ended->exited && ended->code == 0) << describe(*ended);
    }
}

// Closing at a random moment of the drawing, again and again, always ends the
// process promptly with exit code 0. The moments are measured in the CPU
// time the program has spent since its window came, within what one whole
// drawing took: on a loaded machine they still fall inside the drawing.
TEST(PixshowStress, ClosedAtRandomMomentsOfTheDrawing) {
    TempDir dir;
    write_bmp24(dir.file("TC.bmp"), kBigW, kBigH, big_pixel);
    Desktop desk;
    const auto drawn = [](Program& p) { return p.stderr_text().find(kTooLarge) != std::string::npos; };

    long drawing_ticks = 0;
    {
        auto prog = desk.start(bin("pixshow-TC"), dir.path());
        const Window w = desk.wait_for_window(*prog);
        ASSERT_NE(w, 0u) << "no window; " << prog->stderr_text();
        const long shown = prog->cpu_ticks();
        ASSERT_TRUE(poll_until([&] { return drawn(*prog) || !prog->running(); }, kDrawTimeout))
            << "the drawing did not end";
        ASSERT_TRUE(drawn(*prog)) << "ended while drawing; " << prog->stderr_text();
        drawing_ticks = std::max(prog->cpu_ticks() - shown, 0L);
        desk.close_request(w);
        const auto ended = prog->wait_exit(kExitTimeout);
        ASSERT_TRUE(ended.has_value()) << "still running after the close";
        EXPECT_TRUE(ended->exited && ended->code == 0) << describe(*ended) << "; " << prog->stderr_text();
    }

    std::mt19937 rng(2024);
    for (int run = 0; run < 20; ++run) {
        const long after_ticks = long(rng() % std::uint32_t(drawing_ticks + 1));
        SCOPED_TRACE("run " + std::to_string(run) + ", close after " + std::to_string(after_ticks) + " of " +
                     std::to_string(drawing_ticks) + " ticks of drawing");
        auto prog = desk.start(bin("pixshow-TC"), dir.path());
        const Window w = desk.wait_for_window(*prog);
        ASSERT_NE(w, 0u) << "no window; " << prog->stderr_text();
        const long shown = prog->cpu_ticks();
        ASSERT_TRUE(poll_until(
            [&] { return !prog->running() || drawn(*prog) || prog->cpu_ticks() - shown >= after_ticks; },
            kDrawTimeout, 1ms));
        ASSERT_TRUE(prog->running()) << "ended before the close; " << prog->stderr_text();
        desk.close_request(w);
        const auto ended = prog->wait_exit(kExitTimeout);
        ASSERT_TRUE(ended.has_value()) << "still running after the close";
        EXPECT_TRUE(ended->exited && ended->code == 0) << describe(*ended) << "; " << prog->stderr_text();
    }
}

}  // namespace
