// A high-resolution screen: on a 3840 x 2160 X server whose resources say
// Xft.dpi 192, pixshow's window is twice as large, each of its pixels a 2 x 2
// block of the screen, and a click lands where the user made it, on the
// caption's close box and on a button of noiseframe's form. LAYER_SCALE turns
// the enlargement off or forces it.
#include "noiseframe_form.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

// After gtest, whose names Xlib's macros (None, Bool) would replace.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace {

using namespace e2e;

constexpr int kScreenW = 3840, kScreenH = 2160;

struct Case {
    const char* name;
    const char* resources;  // the server's RESOURCE_MANAGER; null: none
    const char* layer_scale;  // null: unset
    const char* gdk_scale;  // null: unset
    int factor;
};

const Case kCases[] = {
    {"Dpi192", "Xft.antialias:\t1\nXft.dpi:\t192\n", nullptr, nullptr, 2},
    {"Dpi192TurnedOff", "Xft.dpi:\t192\n", "1", nullptr, 1},
    {"Forced", nullptr, "2", nullptr, 2},
    {"GdkScale", nullptr, nullptr, "2", 2},
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// Every pixel of `img` as an f x f block.
Image enlarged(const Image& img, int f) {
    Image out = solid(img.width * f, img.height * f, 0);
    for (int y = 0; y < out.height; ++y)
        for (int x = 0; x < out.width; ++x)
            out.px[std::size_t(y) * std::size_t(out.width) + std::size_t(x)] = img.at(x / f, y / f);
    return out;
}

void set_resources(Display* dpy, const std::string& text) {
    const Atom prop = XInternAtom(dpy, "RESOURCE_MANAGER", False);
    XChangeProperty(dpy, DefaultRootWindow(dpy), prop, XA_STRING, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(text.data()), int(text.size()));
    XSync(dpy, False);
}

std::string keep(Desktop& desk, const std::string& name) {
    const auto dir = std::filesystem::temp_directory_path() / "scale-e2e";
    std::filesystem::create_directories(dir);
    const std::string path = (dir / (name + ".png")).string();
    desk.save_png(desk.shot(), path);
    return path;
}

class Scaled : public testing::TestWithParam<Case> {};

TEST_P(Scaled, PixshowShowsEveryPixelAsABlockAndItsCloseBoxCloses) {
    const Case& c = GetParam();
    const int f = c.factor;
    const Image bmp = load_bmp(samples_dir() + "/CAT16.bmp");
    Desktop desk(kScreenW, kScreenH);
    if (c.resources) set_resources(desk.dpy(), c.resources);
    auto setting = [](const char* v) { return v ? std::optional<std::string>(v) : std::nullopt; };
    const EnvChanges env{{"DISPLAY", desk.display_name()},
                         {"WAYLAND_DISPLAY", std::nullopt},
                         {"LAYER_SCALE", setting(c.layer_scale)},
                         {"GDK_SCALE", setting(c.gdk_scale)}};
    Program prog(bin("pixshow-CAT16"), samples_dir(), env, {});
    const Window w = desk.wait_for_window(prog);
    ASSERT_NE(w, 0u) << "no window; " << prog.stderr_text();

    // Centred on the screen as the program sees it, 3840 / f x 2160 / f.
    const Image view = view_of(bmp);
    const int ww = view.width + 2 * kFrame, wh = view.height + kCaption + kFrame;
    const Geometry want{f * (kScreenW / f / 2 - view.width / 2), f * (kScreenH / f / 2 - view.height / 2), f * ww,
                        f * wh, true};
    ASSERT_TRUE(desk.wait_geometry(w, want, kDrawTimeout))
        << "window " << desk.geometry(w)->x << "," << desk.geometry(w)->y << " " << desk.geometry(w)->width << "x"
        << desk.geometry(w)->height << ", want " << want.x << "," << want.y << " " << want.width << "x"
        << want.height;

    const Image blocks = enlarged(view, f);
    bool ok = false;
    const Image got = desk.wait_shot(
        want.x + f * kFrame, want.y + f * kCaption, blocks.width, blocks.height,
        [&](const Image& i) { return diff(i, blocks).empty(); }, kDrawTimeout, ok);
    EXPECT_TRUE(ok) << "client area: " << diff(got, blocks) << " (screenshot " << keep(desk, c.name) << ")";

    // The close box, 16 x 14 program pixels at the right end of the caption:
    // a click on its middle, where the screen shows it.
    desk.click(want.x + want.width - f * (kFrame + 10), want.y + f * (kFrame + 9));
    const auto end = prog.wait_exit();
    ASSERT_TRUE(end.has_value()) << "the click on the close box did not close the window";
    EXPECT_TRUE(end->exited && end->code == 0) << describe(*end);
    EXPECT_EQ(prog.stderr_text(), "");
}

// noiseframe's form keeps its designed place, in the program's pixels; its
// picture shows as blocks, and a click on its close button (a child window)
// reaches that button.
TEST(ScaledForm, NoiseframeShowsItsPictureAsBlocksAndItsCloseButtonCloses) {
    constexpr int f = 2;
    Desktop desk(kScreenW, kScreenH);
    set_resources(desk.dpy(), "Xft.dpi:\t192\n");
    TempDir work;
    std::filesystem::copy_file(samples_dir() + "/CAT16.bmp", work.file("CAT16.bmp"));
    Program prog(bin("noiseframe"), work.path(),
                 EnvChanges{{"DISPLAY", desk.display_name()},
                            {"WAYLAND_DISPLAY", std::nullopt},
                            {"LAYER_SCALE", std::nullopt},
                            {"GDK_SCALE", std::nullopt}},
                 {});
    const Window w = desk.wait_for_window(prog);
    ASSERT_NE(w, 0u) << "no form; " << prog.stderr_text();
    const Geometry want{f * kForm.x, f * kForm.y, f * kForm.width, f * kForm.height, true};
    ASSERT_TRUE(desk.wait_geometry(w, want, kDrawTimeout))
        << "form at " << desk.geometry(w)->x << "," << desk.geometry(w)->y << " " << desk.geometry(w)->width << "x"
        << desk.geometry(w)->height;

    const Image bmp = load_bmp(work.file("CAT16.bmp"));
    const Image blocks = enlarged(crop(bmp, 0, 0, std::min(bmp.width, kBoxW), std::min(bmp.height, kBoxH)), f);
    bool ok = false;
    const Image got = desk.wait_shot(
        want.x + f * kFrame, want.y + f * kCaption, blocks.width, blocks.height,
        [&](const Image& i) { return diff(i, blocks).empty(); }, kDrawTimeout, ok);
    EXPECT_TRUE(ok) << "picture: " << diff(got, blocks) << " (screenshot " << keep(desk, "form") << ")";

    // The close button: 75 x 25 at (376, 488) of the client area.
    desk.click(want.x + f * (kFrame + 376 + 75 / 2), want.y + f * (kCaption + 488 + 25 / 2));
    const auto end = prog.wait_exit();
    ASSERT_TRUE(end.has_value()) << "the click on the close button did not close the form";
    EXPECT_TRUE(end->exited && end->code == 0) << describe(*end) << "; " << prog.stderr_text();
}

INSTANTIATE_TEST_SUITE_P(HighResolution, Scaled, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });

}  // namespace
