// noiseframe as a user sees it: its form on a private X server, checked on
// the real screen and driven by real input.
#include "noiseframe_form.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>

namespace {

using namespace e2e;

constexpr std::uint32_t kBlack = 0x000000;

// Positions count from the top left of the form's client area, not of the screen. client_shot and
// the tests add kForm, kFrame and kCaption to reach the screen.
struct Rect {
    int x, y, w, h;
};
const Rect kImage{0, 0, 457, 481};
const Rect kBitBtn1{376, 488, 75, 25};
const Rect kButton2{8, 488, 75, 25};

// Called inside the failure messages, so the screen is shot only when a check has failed, and
// shows that later moment. The file goes to the system's temporary folder, where it outlasts the
// test's own folders.
std::string keep(Desktop& desk, const std::string& name) {
    const auto dir = std::filesystem::temp_directory_path() / "noiseframe-e2e";
    std::filesystem::create_directories(dir);
    const std::string path = (dir / (name + ".png")).string();
    desk.save_png(desk.shot(), path);
    return path;
}

// A working directory holding the sample "CAT16.bmp" (or nothing).
struct Workdir {
    // The member dir is built before this body runs, although it is declared below, so the copy
    // has a folder to go to.
    explicit Workdir(bool with_picture) {
        if (with_picture) std::filesystem::copy_file(samples_dir() + "/CAT16.bmp", dir.file("CAT16.bmp"));
    }
    TempDir dir;
};

// The client area of the form at its place on the screen.
Image client_shot(Desktop& desk, const Rect& r) {
    return desk.shot(kForm.x + kFrame + r.x, kForm.y + kCaption + r.y, r.w, r.h);
}

// The dotted focus mark runs along the button's inside, 4 pixels in.
bool has_focus_mark(const Image& button) {
    // Needs a shot cut exactly to the button, so that (4, 4) counts from its corner. Black at 4
    // and 6 with another colour at 5 tells a dotted line from a solid one.
    return button.at(4, 4) == kBlack && button.at(6, 4) == kBlack && button.at(5, 4) != kBlack;
}

// A test calls start, then wait_form, then wait_buttons before it clicks or types, and ends with
// expect_exit_zero. The screen positions come from the constant kForm, so they hold only once
// wait_form has seen the window there.
class Noiseframe : public ::testing::Test {
protected:
    void start(bool with_picture) {
        // Checked even for a start without a picture, so an unbuilt sample gives this hint rather
        // than an exception from copy_file.
        ASSERT_TRUE(std::filesystem::exists(samples_dir() + "/CAT16.bmp")) << "build the samples target";
        work = std::make_unique<Workdir>(with_picture);
        prog = desk.start(bin("noiseframe"), work->dir.path());
    }
    void wait_form() {
        // The window is found by its caption; 0 means that none came up. The tests send their
        // later requests and keys to the w set here.
        w = desk.wait_for_window_named("Form1");
        ASSERT_NE(w, 0u) << "no form; " << prog->stderr_text();
        ASSERT_TRUE(desk.wait_geometry(w, kForm)) << "form at " << desk.geometry(w)->x << "," << desk.geometry(w)->y
                                                  << " " << desk.geometry(w)->width << "x" << desk.geometry(w)->height;
    }
    // Waits until the buttons are drawn (their raised edges show).
    bool wait_buttons() {
        // One pixel decides: the bottom right one of kButton2, (74, 24) in its 75 x 25 shot. It
        // has the form's colour until the button's dark edge is drawn.
        bool ok = false;
        desk.wait_shot(
            kForm.x + kFrame + kButton2.x, kForm.y + kCaption + kButton2.y, kButton2.w, kButton2.h,
            [](const Image& i) { return i.at(i.width - 1, i.height - 1) != kFace; }, kDrawTimeout, ok);
        return ok;
    }
    void expect_exit_zero() {
        auto end = prog->wait_exit();
        // An empty result means the program had not ended. A program ended by a signal must fail
        // too, so the exited flag is checked as well as the code.
        ASSERT_TRUE(end.has_value()) << "still running";
        EXPECT_TRUE(end->exited && end->code == 0) << describe(*end) << "; " << prog->stderr_text();
    }
    // Members are destroyed in reverse order: prog goes first, then its working folder, and the
    // display last.
    Desktop desk;
    std::unique_ptr<Workdir> work;
    std::unique_ptr<Program> prog;
    Window w = 0;
};

TEST_F(Noiseframe, FormShowsThePictureAndTheButtonsWhereTheyBelong) {
    start(true);
    wait_form();
    EXPECT_EQ(desk.title(w).value_or("<none>"), "Form1");
    const Image bmp = load_bmp(samples_dir() + "/CAT16.bmp");
    // The box cuts off what does not fit, so only the top left part is compared: of a 640 x 480
    // picture, 457 x 480 pixels.
    const int pw = std::min(bmp.width, kImage.w), ph = std::min(bmp.height, kImage.h);
    const Image want = crop(bmp, 0, 0, pw, ph);
    bool ok = false;
    Image got = desk.wait_shot(
        kForm.x + kFrame, kForm.y + kCaption, pw, ph, [&](const Image& i) { return diff(i, want).empty(); },
        kDrawTimeout, ok);
    EXPECT_TRUE(ok) << "picture: " << diff(got, want) << " (screenshot " << keep(desk, "picture") << ")";
    // Around a smaller picture the rest of the box shows the form's colour.
    if (pw < kImage.w) { EXPECT_EQ(count_not(client_shot(desk, {pw, 0, kImage.w - pw, kImage.h}), kFace), 0); }
    // This strip is only as wide as the picture, because the one at the right already covers the
    // corner. A 200 x 150 picture leaves 257 x 481 at the right and 200 x 331 below.
    if (ph < kImage.h) { EXPECT_EQ(count_not(client_shot(desk, {0, ph, pw, kImage.h - ph}), kFace), 0); }

    ASSERT_TRUE(wait_buttons()) << keep(desk, "buttons");
    // Raised buttons: a light top-left edge, a dark bottom-right one, the
    // face colour just outside.
    const Image b2 = client_shot(desk, {kButton2.x - 1, kButton2.y - 1, kButton2.w + 2, kButton2.h + 2});
    // The shot has a margin of one pixel, so the button's own first pixel is at (1, 1) and its
    // last at (75, 25). (0, 0) and (76, 26) lie outside it.
    EXPECT_EQ(b2.at(0, 0), kFace);
    EXPECT_EQ(b2.at(2, 1), 0xFFFFFFu);
    EXPECT_EQ(b2.at(kButton2.w, kButton2.h), 0x404040u);
    EXPECT_EQ(b2.at(kButton2.w + 1, kButton2.h + 1), kFace);
    const Image b1 = client_shot(desk, {kBitBtn1.x - 1, kBitBtn1.y - 1, kBitBtn1.w + 2, kBitBtn1.h + 2});
    EXPECT_EQ(b1.at(0, 0), kFace);
    // These corners need only differ from the face, without a fixed colour as for kButton2. This
    // button has the focus at the start, which the Tab test checks.
    EXPECT_NE(b1.at(1, 1), kFace);
    EXPECT_NE(b1.at(kBitBtn1.w, kBitBtn1.h), kFace);
    EXPECT_EQ(b1.at(kBitBtn1.w + 1, kBitBtn1.h + 1), kFace);
    // Both carry a caption (and the close button its glyph).
    EXPECT_GT(count_not(client_shot(desk, {kButton2.x + 6, kButton2.y + 6, kButton2.w - 12, kButton2.h - 12}), kFace),
              10);
    // Six pixels off each side leave 63 x 13, clear of the raised edges and of the focus mark 4
    // pixels in, so only the caption and glyph are counted.
    EXPECT_GT(count_not(client_shot(desk, {kBitBtn1.x + 6, kBitBtn1.y + 6, kBitBtn1.w - 12, kBitBtn1.h - 12}), kFace),
              30);
    desk.close_request(w);
    expect_exit_zero();
}

// The font a program found is remembered in its cache folder for the next
// start, and only while fontconfig's configuration is the same: a changed
// configuration, a damaged file or a link in its place are not followed.
TEST_F(Noiseframe, RememberedFontIsUsedOnlyWhileTheConfigurationIsUnchanged) {
    // One home for all the starts below: the cache one start writes is what the next one finds.
    // Only the working folder is new each time.
    TempDir home;
    const std::string cache = home.file("cache") + "/pixgraph/font-matches";
    std::filesystem::create_directories(home.file("config"));
    // The frame button's caption, as it shows after a start in this home.
    auto caption = [&](const std::string& name) {
        work = std::make_unique<Workdir>(true);
        // Started directly, not through desk.start, to point the home, cache and configuration
        // folders into this test's own. The display must then be named here too.
        prog = std::make_unique<Program>(bin("noiseframe"), work->dir.path(),
                                         EnvChanges{{"DISPLAY", desk.display_name()},
                                                    {"HOME", home.path()},
                                                    {"XDG_CACHE_HOME", home.file("cache")},
                                                    {"XDG_CONFIG_HOME", home.file("config")}},
                                         std::vector<std::string>{});
        wait_form();
        EXPECT_TRUE(wait_buttons()) << name << ": no buttons; " << keep(desk, name);
        // The button's face with its caption on it.
        bool ok = false;
        const Image text = desk.wait_shot(
            kForm.x + kFrame + kButton2.x + 6, kForm.y + kCaption + kButton2.y + 6, kButton2.w - 12, kButton2.h - 12,
            [](const Image& i) {
                // Of the 63 x 13 = 819 pixels, 11 to 408 must differ from the face. Fewer would be
                // a button still without its caption, more an area not yet drawn as a button.
                const int other = count_not(i, kFace);
                return other > 10 && other < int(i.px.size()) / 2;
            },
            kDrawTimeout, ok);
        EXPECT_TRUE(ok) << name << ": no caption; " << keep(desk, name);
        desk.close_request(w);
        expect_exit_zero();
        // The raw pixels are returned, so two starts compare equal only if the caption is the same
        // in each pixel.
        return text.px;
    };
    auto text_of = [](const std::string& path) {
        // A file that cannot be opened reads as an empty string, so the search for a match line
        // then fails the test instead of throwing.
        std::ifstream in(path);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };

    const auto first = caption("font-first");
    ASSERT_NE(text_of(cache).find("\nmatch\t"), std::string::npos) << "nothing remembered";
    // The second start finds the cache file the first one left and must draw the same caption.
    EXPECT_EQ(caption("font-remembered"), first);

    // Every face becomes DejaVu Serif: the next start must follow.
    std::filesystem::create_directories(home.file("config") + "/fontconfig");
    // The stream is a temporary, closed at the end of this statement, so the file is complete
    // before the next start reads it. The rule puts the family in front of whatever a program asks
    // for.
    std::ofstream(home.file("config") + "/fontconfig/fonts.conf")
        << "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n<fontconfig>\n"
           "<match target=\"pattern\"><edit name=\"family\" mode=\"prepend_first\" binding=\"strong\">"
           "<string>DejaVu Serif</string></edit></match>\n</fontconfig>\n";
    const auto serif = caption("font-serif");
    // The cache still holds the match made under the old configuration; using it would give the
    // first caption again.
    EXPECT_NE(serif, first) << "the changed configuration was not followed";
    EXPECT_NE(text_of(cache).find("DejaVuSerif"), std::string::npos) << text_of(cache);

    // Opening the file truncates it, so this one entry, whose font file does not exist, is all
    // that is left. The caption must still come out in the serif face, and the entry must be gone
    // afterwards.
    std::ofstream(cache) << "pixgraph-font-matches 1\nmatch\tms sans serif\t0\t0\t/nonexistent\t0\t0\t0\n";
    EXPECT_EQ(caption("font-damaged"), serif);
    EXPECT_EQ(text_of(cache).find("/nonexistent"), std::string::npos) << text_of(cache);

    const std::string elsewhere = home.file("elsewhere");
    std::ofstream(elsewhere) << "kept\n";
    // The name must be free first, since create_symlink fails on an existing one.
    std::filesystem::remove(cache);
    std::filesystem::create_symlink(elsewhere, cache);
    EXPECT_EQ(caption("font-link"), serif);
    // The program must not write its matches through the link: the target keeps its text.
    EXPECT_EQ(text_of(elsewhere), "kept\n");
}

TEST_F(Noiseframe, TabMovesTheFocusFromTheCloseButtonToTheFrameButton) {
    start(true);
    wait_form();
    ASSERT_TRUE(wait_buttons());
    bool ok = false;
    // The mark may come after the raised edges that wait_buttons looks for, so it is waited for
    // separately.
    desk.wait_shot(kForm.x + kFrame + kBitBtn1.x, kForm.y + kCaption + kBitBtn1.y, kBitBtn1.w, kBitBtn1.h,
                   has_focus_mark, kDrawTimeout, ok);
    EXPECT_TRUE(ok) << "close button not focused at start; " << keep(desk, "focus-start");
    // One shot is enough here, as the other button's mark has already been seen.
    EXPECT_FALSE(has_focus_mark(client_shot(desk, kButton2)));
    // Keys go to the window that has the input focus, so it is set before the first Tab.
    desk.focus(w);
    desk.key("Tab");
    desk.wait_shot(kForm.x + kFrame + kButton2.x, kForm.y + kCaption + kButton2.y, kButton2.w, kButton2.h,
                   has_focus_mark, kDrawTimeout, ok);
    EXPECT_TRUE(ok) << "frame button not focused after Tab; " << keep(desk, "focus-tab");
    EXPECT_FALSE(has_focus_mark(client_shot(desk, kBitBtn1)));
    // The form has two stops, so a second Tab comes round to the close button.
    desk.key("Tab");
    desk.wait_shot(kForm.x + kFrame + kBitBtn1.x, kForm.y + kCaption + kBitBtn1.y, kBitBtn1.w, kBitBtn1.h,
                   has_focus_mark, kDrawTimeout, ok);
    EXPECT_TRUE(ok) << "focus did not come back; " << keep(desk, "focus-back");
    desk.close_request(w);
    expect_exit_zero();
}

struct EndCase {
    const char* name;
    // A plain function pointer: the lambdas given for it cannot capture, so the desktop and the
    // window come in as arguments.
    void (*act)(Desktop&, Window);
};
// GoogleTest finds this by argument type and prints the case's name instead of the bytes of the
// struct.
void PrintTo(const EndCase& c, std::ostream* os) { *os << c.name; }

class NoiseframeEnds : public Noiseframe, public ::testing::WithParamInterface<EndCase> {};

TEST_P(NoiseframeEnds, WithExitCodeZero) {
    start(true);
    wait_form();
    ASSERT_TRUE(wait_buttons());
    GetParam().act(desk, w);
    expect_exit_zero();
}

INSTANTIATE_TEST_SUITE_P(Ways, NoiseframeEnds,
                         ::testing::Values(EndCase{"CloseButtonClicked",
                                                   [](Desktop& d, Window) {
                                                       // The middle of the button, (376 + 37, 488 + 12) =
                                                       // (413, 500) in the client area.
                                                       d.click(kForm.x + kFrame + kBitBtn1.x + kBitBtn1.w / 2,
                                                               kForm.y + kCaption + kBitBtn1.y + kBitBtn1.h / 2);
                                                   }},
                                           EndCase{"CloseRequest", [](Desktop& d, Window w) { d.close_request(w); }},
                                           EndCase{"Escape",
                                                   [](Desktop& d, Window w) {
                                                       d.focus(w);
                                                       d.key("Escape");
                                                   }}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Noiseframe, FrameButtonShowsTheFileItWrote) {
    start(true);
    wait_form();
    ASSERT_TRUE(wait_buttons());
    const std::string out = work->dir.file("lab_2.BMP");
    const auto size = std::filesystem::file_size(work->dir.file("CAT16.bmp"));
    desk.click(kForm.x + kFrame + kButton2.x + kButton2.w / 2, kForm.y + kCaption + kButton2.y + kButton2.h / 2);
    ASSERT_TRUE(poll_until(
        [&] {
            // With an error code, a file that is not there yet gives an error instead of an
            // exception, and the poll goes on. The frame is drawn over the picture, so the result
            // has the input's length.
            std::error_code ec;
            return std::filesystem::file_size(out, ec) == size && !ec;
        },
        kDrawTimeout))
        << "no lab_2.BMP of the input's length; " << prog->stderr_text();
    // The box shows the new file, not the old picture.
    Image bmp;
    ASSERT_TRUE(poll_until(
        [&] {
            // load_bmp throws on a file it cannot read as a picture; that counts as not ready, and
            // it is tried again until the timeout.
            try {
                bmp = load_bmp(out);
                return true;
            } catch (const std::exception&) {
                return false;
            }
        },
        kDrawTimeout));
    const int pw = std::min(bmp.width, kImage.w), ph = std::min(bmp.height, kImage.h);
    const Image want = crop(bmp, 0, 0, pw, ph);
    bool ok = false;
    Image got = desk.wait_shot(
        kForm.x + kFrame, kForm.y + kCaption, pw, ph, [&](const Image& i) { return diff(i, want).empty(); },
        kDrawTimeout, ok);
    EXPECT_TRUE(ok) << diff(got, want) << " (screenshot " << keep(desk, "frame") << ")";
    // Without a difference in the visible part, the check above would also pass with the old
    // picture still in the box.
    EXPECT_NE(diff(want, crop(load_bmp(work->dir.file("CAT16.bmp")), 0, 0, pw, ph)), "")
        << "the written file shows no frame";
    // The buttons are still there.
    bool buttons = false;
    desk.wait_shot(
        kForm.x + kFrame, kForm.y + kCaption + kBitBtn1.y, kBitBtn1.x + kBitBtn1.w, kBitBtn1.h,
        [](const Image& i) {
            // The strip starts at the client area's left edge but at the buttons' top, so x
            // includes the button's position and y does not: the pixels are (82, 24) and (450,
            // 24).
            return i.at(kButton2.x + kButton2.w - 1, kButton2.h - 1) != kFace &&
                i.at(kBitBtn1.x + kBitBtn1.w - 1, kBitBtn1.h - 1) != kFace;
        },
        kDrawTimeout, buttons);
    EXPECT_TRUE(buttons) << keep(desk, "frame-buttons");
    EXPECT_TRUE(prog->running());
    desk.close_request(w);
    expect_exit_zero();
}

TEST_F(Noiseframe, MissingPictureIsReportedAndTheFormShowsAnEmptyBox) {
    start(false);
    // The message box comes before the form and is told from it by its caption.
    Window box = desk.wait_for_window_named("noiseframe");
    ASSERT_NE(box, 0u) << "no message box; " << prog->stderr_text();
    auto g = desk.geometry(box);
    ASSERT_TRUE(g.has_value());
    // Centred on the screen, with text drawn in it.
    EXPECT_LE(std::abs(g->x + g->width / 2 - desk.width() / 2), 1);
    // Halving odd sizes rounds, so the centres may be one pixel apart.
    EXPECT_LE(std::abs(g->y + g->height / 2 - desk.height() / 2), 1);
    bool ok = false;
    desk.wait_shot(
        g->x + 8, g->y + 30, g->width - 16, 20, [](const Image& i) { return count_not(i, kFace) > 20; }, kDrawTimeout,
        ok);
    EXPECT_TRUE(ok) << "no message text; " << keep(desk, "missing-box");
    desk.focus(box);
    // Return dismisses the box; only then is the form waited for.
    desk.key("Return");
    wait_form();
    ASSERT_TRUE(wait_buttons()) << keep(desk, "missing-form");
    bool empty = false;
    // With no picture, all 457 x 481 pixels of the box must have the form's colour.
    Image got = desk.wait_shot(
        kForm.x + kFrame, kForm.y + kCaption, kImage.w, kImage.h,
        [](const Image& i) { return count_not(i, kFace) == 0; }, kDrawTimeout, empty);
    EXPECT_TRUE(empty) << count_not(got, kFace) << " pixels in the box; " << keep(desk, "missing-empty");
    EXPECT_TRUE(prog->running());
    desk.close_request(w);
    expect_exit_zero();
}

}  // namespace
