// tools/start-program.sh, the way ./run starts a program for a user: on the
// user's desktop when there is one, else on a private X server with a
// screenshot of the result.
#include "harness.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using namespace e2e;

constexpr const char* kTitle = " Graphics Library 1.0";

std::string build_dir() { return std::filesystem::path(bin_dir()).parent_path().string(); }
std::string script() { return source_dir() + "/tools/start-program.sh"; }

// The picture pixshow-CAT16 shows in its client area: a white row, then the image.
Image cat16_view(int& w, int& h) {
    const Image bmp = load_bmp(samples_dir() + "/CAT16.bmp");
    w = bmp.width;
    h = bmp.height;
    return view_of(bmp);
}

TEST(StartProgram, WithoutADesktopSavesAScreenshotAndClosesTheProgram) {
    int w = 0, h = 0;
    const Image view = cat16_view(w, h);
    const std::string shot = build_dir() + "/screenshots/pixshow-CAT16.png";
    std::filesystem::remove(shot);

    TempDir cwd;
    Program run(script(), cwd.path(), EnvChanges{{"DISPLAY", std::nullopt}, {"WAYLAND_DISPLAY", std::nullopt}},
                {build_dir(), "pixshow-CAT16"});
    const auto end = run.wait_exit(kDrawTimeout);
    ASSERT_TRUE(end.has_value()) << "start-program.sh still running";
    EXPECT_TRUE(end->exited && end->code == 0) << describe(*end) << "\n" << run.stderr_text();
    EXPECT_NE(run.stdout_text().find("screenshot: " + shot + "\n"), std::string::npos) << run.stdout_text();

    ASSERT_TRUE(std::filesystem::exists(shot));
    const Image screen = xshot::read_png(shot);
    ASSERT_EQ(screen.width, 1366);
    ASSERT_EQ(screen.height, 768);
    // The window centred for the picture, the picture in its client area.
    const int x = 1366 / 2 - w / 2, y = 768 / 2 - (h + 1) / 2;
    EXPECT_EQ(diff(crop(screen, x + 4, y + 23, w, h + 1), view), "");
    // Nothing but the window on the screen.
    EXPECT_EQ(count_not(crop(screen, 0, 0, 1366, y), 0x000000), 0) << "something above the window";
}

TEST(StartProgram, OnADesktopRunsTheProgramThereInTheSamples) {
    int w = 0, h = 0;
    const Image view = cat16_view(w, h);
    Desktop desk;
    TempDir cwd;
    Program run(script(), cwd.path(), EnvChanges{{"DISPLAY", desk.display_name()}, {"WAYLAND_DISPLAY", std::nullopt}},
                {build_dir(), "pixshow-CAT16"});
    const Window win = desk.wait_for_window_named(kTitle);
    ASSERT_NE(win, 0u) << run.stderr_text();
    const Geometry g{1366 / 2 - w / 2, 768 / 2 - (h + 1) / 2, w + 8, h + 28, true};
    ASSERT_TRUE(desk.wait_geometry(win, g, kDrawTimeout));
    bool ok = false;
    const Image got = desk.wait_shot(
        g.x + 4, g.y + 23, w, h + 1, [&](const Image& i) { return diff(i, view).empty(); }, kDrawTimeout, ok);
    EXPECT_TRUE(ok) << diff(got, view);

    // The script became the program: closing the window ends it with 0.
    desk.close_request(win);
    const auto end = run.wait_exit();
    ASSERT_TRUE(end.has_value());
    EXPECT_TRUE(end->exited && end->code == 0) << describe(*end);
}

TEST(StartProgram, RefusesWhatIsNotBuilt) {
    TempDir cwd;
    const struct {
        std::vector<std::string> args;
        int code;
        const char* says;
    } cases[] = {
        {{build_dir(), "no-such-program"}, 1, "is not built"},
        {{cwd.path(), "pixshow-CAT16"}, 1, "is not built"},
        {{build_dir()}, 2, "usage:"},
    };
    for (const auto& c : cases) {
        Program run(script(), cwd.path(), EnvChanges{{"DISPLAY", std::nullopt}, {"WAYLAND_DISPLAY", std::nullopt}},
                    c.args);
        const auto end = run.wait_exit();
        ASSERT_TRUE(end.has_value());
        EXPECT_TRUE(end->exited && end->code == c.code) << describe(*end) << " for " << c.args.back();
        EXPECT_NE(run.stderr_text().find(c.says), std::string::npos) << run.stderr_text();
    }
}

}  // namespace
