// pixshow and the files it is given, as a user meets it: files it refuses
// (a message box over the untouched window) or cannot draw (a message box
// over the white view), files in other layouts than the plain one (drawn as
// their headers say), a file named on the command line, and the command
// line's options.
#include "harness.h"
#include "noiseframe_form.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <windows.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "win32/testing.h"

namespace {

using namespace e2e;
namespace fs = std::filesystem;

constexpr const char* kTitle = " Graphics Library 1.0";

// The title of a viewer given these arguments: a file named on the command
// line comes before the system's text.
std::string title_for(const std::vector<std::string>& args) {
    if (args.empty()) return kTitle;
    const std::string& file = args.back();
    return fs::path(file).filename().string() + " -" + kTitle;
}
constexpr std::uint32_t kWhite = 0xFFFFFF;

std::string keep(Desktop& desk, const std::string& name) {
    const auto dir = fs::temp_directory_path() / "pixshow-files-e2e";
    fs::create_directories(dir);
    const std::string path = (dir / (name + ".png")).string();
    desk.save_png(desk.shot(), path);
    return path;
}

// Test names from the cases' own names.
template <class Case>
std::string case_name(const testing::TestParamInfo<Case>& info) {
    return info.param.name;
}

// Waits until the client area of the window at `g` shows `want`.
::testing::AssertionResult shows(Desktop& desk, const Geometry& g, const Image& want, const std::string& name) {
    bool ok = false;
    const Image got = desk.wait_shot(
        g.x + kFrame, g.y + kCaption, want.width, want.height, [&](const Image& i) { return diff(i, want).empty(); },
        kDrawTimeout, ok);
    if (ok) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << diff(got, want) << " (screenshot " << keep(desk, name) << ")";
}

// The desktop's close request ends the program with 0.
void expect_closes_with_zero(Desktop& desk, Program& p, Window w) {
    desk.close_request(w);
    const auto end = p.wait_exit();
    ASSERT_TRUE(end.has_value()) << "still running after a close request";
    EXPECT_TRUE(end->exited && end->code == 0) << describe(*end);
}

// Started by a shell that points the program's standard error at a pipe
// whose reader has gone: a FIFO in `fifo_dir`, opened for both ends first so
// that opening it to write does not wait, then its reading end closed.
std::unique_ptr<Program> start_with_stderr_unread(Desktop& desk, const TempDir& fifo_dir, const std::string& exe,
                                                  const std::string& workdir, const std::vector<std::string>& args) {
    const std::string fifo = fifo_dir.file("stderr");
    EXPECT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::vector<std::string> sh{"-c", "exec 3<>\"$1\" 2>\"$1\" 3<&- && shift && exec \"$@\"", "sh", fifo, exe};
    sh.insert(sh.end(), args.begin(), args.end());
    return desk.start("/bin/sh", workdir, sh);
}

void write_file(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

void put32(Bytes& b, std::size_t at, std::uint32_t v) {
    for (int k = 0; k < 4; ++k) b[at + std::size_t(k)] = static_cast<unsigned char>(v >> (8 * k));
}

// A 24-bit file with the 124-byte header ImageMagick writes by default.
Bytes v5_file(int w, int h) {
    const std::size_t stride = (std::size_t(w) * 3 + 3) & ~std::size_t(3);
    Bytes f(138 + stride * std::size_t(h), 0);
    f[0] = 'B';
    f[1] = 'M';
    put32(f, 2, std::uint32_t(f.size()));
    put32(f, 10, 138);
    put32(f, 14, 124);
    put32(f, 18, std::uint32_t(w));
    put32(f, 22, std::uint32_t(h));
    f[26] = 1;
    f[28] = 24;
    put32(f, 34, std::uint32_t(stride * std::size_t(h)));
    put32(f, 70, 0x73524742);  // sRGB
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            unsigned char* p = &f[138 + std::size_t(y) * stride + std::size_t(x) * 3];
            p[0] = static_cast<unsigned char>(x * 9);
            p[1] = static_cast<unsigned char>(y * 5);
            p[2] = static_cast<unsigned char>((x + y) * 3);
        }
    return f;
}

// What pixshow shows of v5_file(w, h) cut after its first `rows` rows:
// the view w x (h + 1), row 0 white, file row y at h - y, the rest white.
Image v5_view(int w, int h, int rows) {
    Image v = solid(w, h + 1, kWhite);
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < w; ++x)
            v.px[std::size_t(h - y) * std::size_t(w) + std::size_t(x)] = std::uint32_t((x + y) * 3 & 0xFF) << 16 |
                std::uint32_t(y * 5 & 0xFF) << 8 | std::uint32_t(x * 9 & 0xFF);
    return v;
}

Bytes v5_cut(int w, int h, int rows) {
    Bytes f = v5_file(w, h);
    f.resize(138 + ((std::size_t(w) * 3 + 3) & ~std::size_t(3)) * std::size_t(rows));
    return f;
}

// ---------------------------------------------------------------------------
// What a message box with this text looks like: the layer draws the same box
// on the in-memory screen of this process, and the part of its client area
// that holds the text is kept, with where that part sits in the box.

struct BoxLook {
    int outer_w = 0, outer_h = 0;
    int text_x = 0, text_y = 0;  // of the text area, from the outer corner
    Image text;
    int ok_x = 0, ok_y = 0;  // centre of the OK button, from the outer corner
};

BoxLook box_look(const std::string& text, const std::string& caption) {
    static const bool headless = [] {
        win32::testing::use_headless(1366, 768);
        return true;
    }();
    (void)headless;
    BoxLook look;
    win32::testing::set_message_box_observer([&](const win32::testing::MessageBoxInfo& info) {
        RECT outer{}, client{}, ok{};
        GetWindowRect(info.box, &outer);
        GetClientRect(info.box, &client);
        GetWindowRect(info.ok_button, &ok);
        POINT origin{0, 0};
        ClientToScreen(info.box, &origin);
        look.outer_w = outer.right - outer.left;
        look.outer_h = outer.bottom - outer.top;
        look.text_x = origin.x - outer.left;
        look.text_y = origin.y - outer.top;
        look.ok_x = (ok.left + ok.right) / 2 - outer.left;
        look.ok_y = (ok.top + ok.bottom) / 2 - outer.top;
        // Everything above the OK button (whose focus mark may differ).
        const int text_h = ok.top - origin.y - 1;
        const win32::testing::Image shot = win32::testing::window_snapshot(info.box);
        look.text = solid(client.right, text_h, 0);
        for (int y = 0; y < text_h; ++y)
            for (int x = 0; x < client.right; ++x)
                look.text.px[std::size_t(y) * std::size_t(client.right) + std::size_t(x)] =
                    shot.at(look.text_x + x, look.text_y + y);
        PostMessageA(info.box, WM_COMMAND, IDOK, 0);
    });
    MessageBoxA(nullptr, text.c_str(), caption.c_str(), MB_OK | MB_ICONERROR);
    win32::testing::set_message_box_observer(nullptr);
    return look;
}

// ---------------------------------------------------------------------------
// Refused files: the window keeps its 640 x 480 white view, the line goes to
// standard error, and a box titled "pixshow" with the same text stands over
// the window, which takes no input until OK. Then it works and closes with 0.
// A file whose pixels are in a form pixshow cannot draw gets the same, over
// a white view of the picture's size.

enum class Dismiss { enter, click_ok };

struct Refusal {
    const char* name;
    // Makes the case in the working folder; returns the program's arguments.
    std::vector<std::string> (*prepare)(const TempDir&);
    const char* line;
    Dismiss dismiss = Dismiss::enter;
    bool limit_memory = false;  // run with little address space
    bool stderr_unread = false;  // standard error a pipe nobody reads
    int view_w = 640, view_h = 480;  // the view the box stands over
};
void PrintTo(const Refusal& r, std::ostream* os) { *os << r.name; }

Bytes corpus(const char* name) { return read_all(std::string(BMPSUITE_DIR) + "/" + name); }

const Refusal kRefusals[] = {
    {"Missing", [](const TempDir&) { return std::vector<std::string>{}; },
     "pixshow: cannot open TC.bmp: No such file or directory"},
    {"MissingGivenFile", [](const TempDir&) { return std::vector<std::string>{"no such.bmp"}; },
     "pixshow: cannot open no such.bmp: No such file or directory", Dismiss::click_ok},
    {"Directory",
     [](const TempDir& d) {
         fs::create_directory(d.file("TC.bmp"));
         return std::vector<std::string>{};
     },
     "pixshow: cannot read TC.bmp: Is a directory"},
    {"Fifo",
     [](const TempDir& d) {
         EXPECT_EQ(mkfifo(d.file("TC.bmp").c_str(), 0600), 0);
         return std::vector<std::string>{};
     },
     "pixshow: cannot open TC.bmp: it is not a regular file", Dismiss::click_ok},
    {"ShorterThanAHeader",
     [](const TempDir& d) {
         write_file(d.file("TC.bmp"), Bytes{'B', 'M', 1, 2, 3, 4, 5, 6, 7, 8});
         return std::vector<std::string>{};
     },
     "pixshow: cannot draw TC.bmp: file too short for a bitmap header"},
    {"PngRenamed",
     [](const TempDir& d) {
         xshot::write_png(d.file("TC.bmp"), solid(40, 30, 0x3366CC));
         return std::vector<std::string>{};
     },
     "pixshow: cannot draw TC.bmp: it is a PNG image, not a BMP file", Dismiss::click_ok},
    {"NotEnoughMemory",
     [](const TempDir& d) {
         { std::ofstream create(d.file("TC.bmp")); }
         fs::resize_file(d.file("TC.bmp"), 0x7FFFFFFF);  // sparse
         return std::vector<std::string>{};
     },
     "pixshow: cannot hold TC.bmp: not enough memory", Dismiss::enter, true},
    // The line cannot be written; the box comes all the same.
    {"MissingWithStandardErrorUnread", [](const TempDir&) { return std::vector<std::string>{}; },
     "pixshow: cannot open TC.bmp: No such file or directory", Dismiss::enter, false, true},
    {"PngInside",
     [](const TempDir& d) {
         write_file(d.file("TC.bmp"), corpus("q/rgb24png.bmp"));
         return std::vector<std::string>{};
     },
     "pixshow: cannot draw TC.bmp: its pixel data is a PNG image, which this viewer does not decode", Dismiss::click_ok,
     false, false, 127, 65},
};

class PixshowRefuses : public testing::TestWithParam<Refusal> {};

TEST_P(PixshowRefuses, WithAMessageBoxOverTheUntouchedWindow) {
    const Refusal& c = GetParam();
    if (c.limit_memory && kSanitized) GTEST_SKIP() << "sanitizers reserve address space of their own";
    TempDir dir;
    const std::vector<std::string> args = c.prepare(dir);
    const BoxLook look = box_look(c.line, "pixshow");
    ASSERT_GT(look.text.height, 0);

    Desktop desk;
    std::unique_ptr<Program> prog;
    TempDir fifo_dir;
    if (c.stderr_unread) {
        prog = start_with_stderr_unread(desk, fifo_dir, bin("pixshow-TC"), dir.path(), args);
    } else if (c.limit_memory) {
        // The program in a shell that gives it 1 GB of address space: enough
        // to run, not enough to hold the file.
        std::vector<std::string> sh{"-c", "ulimit -v 1000000 && exec \"$0\" \"$@\"", bin("pixshow-TC")};
        sh.insert(sh.end(), args.begin(), args.end());
        prog = desk.start("/bin/sh", dir.path(), sh);
    } else {
        prog = desk.start(bin("pixshow-TC"), dir.path(), args);
    }
    const Window main = desk.wait_for_window_of(*prog, title_for(args));
    ASSERT_NE(main, 0u) << "no main window; " << prog->stderr_text();
    const Window box = desk.wait_for_window_of(*prog, "pixshow", kDrawTimeout);
    ASSERT_NE(box, 0u) << "no message box; " << prog->stderr_text() << " (screenshot " << keep(desk, c.name) << ")";
    EXPECT_EQ(desk.windows_of(*prog).size(), 2u);
    // Owned by the main window: the desktop is told it is that window's dialog.
    EXPECT_EQ(xshot::transient_for(desk.dpy(), box).value_or(0), main);

    // Nothing was drawn: white around the box.
    const Geometry g = window_for_view(c.view_w, c.view_h);
    EXPECT_TRUE(desk.wait_geometry(main, g));
    const auto bg = desk.geometry(box);
    ASSERT_TRUE(bg.has_value());
    {
        const Image view = desk.shot(g.x + kFrame, g.y + kCaption, c.view_w, c.view_h);
        long drawn = 0;
        for (int y = 0; y < view.height; ++y)
            for (int x = 0; x < view.width; ++x) {
                const int sx = g.x + kFrame + x, sy = g.y + kCaption + y;
                const bool under_box = sx >= bg->x && sx < bg->x + bg->width && sy >= bg->y && sy < bg->y + bg->height;
                if (!under_box && view.at(x, y) != kWhite) ++drawn;
            }
        EXPECT_EQ(drawn, 0) << "screenshot " << keep(desk, std::string(c.name) + "-view");
    }
    EXPECT_EQ(prog->stderr_text(), c.stderr_unread ? std::string() : std::string(c.line) + "\n");

    // The box shows that text, drawn as the layer draws it.
    EXPECT_EQ(bg->width, look.outer_w);
    EXPECT_EQ(bg->height, look.outer_h);
    bool same = false;
    const Image got = desk.wait_shot(
        bg->x + look.text_x, bg->y + look.text_y, look.text.width, look.text.height,
        [&](const Image& i) { return diff(i, look.text).empty(); }, kStartTimeout, same);
    EXPECT_TRUE(same) << "box text: " << diff(got, look.text) << " (screenshot "
                      << keep(desk, std::string(c.name) + "-box") << ")";

    // The box is modal: the main window's close box does nothing meanwhile.
    desk.click(g.x + g.width - kFrame - 10, g.y + kFrame + 9);
    EXPECT_FALSE(prog->wait_exit(500ms).has_value()) << "the main window took a click while the box was up";

    if (c.dismiss == Dismiss::enter) {
        desk.focus(box);
        desk.key("Return");
    } else {
        desk.click(bg->x + look.ok_x, bg->y + look.ok_y);
    }
    EXPECT_TRUE(poll_until([&] { return !desk.geometry(box).value_or(Geometry{}).viewable; }, kExitTimeout))
        << "the box did not go";
    EXPECT_TRUE(prog->running()) << prog->stderr_text();
    EXPECT_EQ(desk.windows_of(*prog).size(), 1u);
    EXPECT_TRUE(desk.wait_geometry(main, g));
    bool white = false;
    desk.wait_shot(
        g.x + kFrame, g.y + kCaption, c.view_w, c.view_h, [](const Image& i) { return count_not(i, kWhite) == 0; },
        kStartTimeout, white);
    EXPECT_TRUE(white) << "not all white where the box was; " << keep(desk, std::string(c.name) + "-after");

    // Usable again: its own close box ends it, with 0.
    desk.click(g.x + g.width - kFrame - 10, g.y + kFrame + 9);
    const auto end = prog->wait_exit();
    ASSERT_TRUE(end.has_value()) << "still running after a click on the close box";
    EXPECT_TRUE(end->exited && end->code == 0) << describe(*end);
}

INSTANTIATE_TEST_SUITE_P(Files, PixshowRefuses, testing::ValuesIn(kRefusals), case_name<Refusal>);

// Under a limit of one process no thread can be made: not the one that
// draws the file, nor the one that answers signals. The viewer says so as it
// refuses a file, and ends with the box, with a status that tells it failed.
// A limit on processes binds no process of the superuser, so the program
// then runs as nobody.
TEST(PixshowWithoutThreads, SaysSoAndEndsWithTheBox) {
    const std::string line = "pixshow: cannot draw TC.bmp: no thread could be started to draw it";
    const BoxLook look = box_look(line, "pixshow");
    ASSERT_GT(look.text.height, 0);
    TempDir dir;
    fs::copy_file(samples_dir() + "/TC.bmp", dir.file("TC.bmp"));
    fs::permissions(dir.path(),
                    fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read |
                        fs::perms::others_exec);
    fs::permissions(dir.file("TC.bmp"),
                    fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);

    std::vector<std::string> args;
    if (geteuid() == 0) args = {"--reuid=65534", "--regid=65534", "--clear-groups", "prlimit"};
    for (const char* a : {"--nproc=1", "--"}) args.push_back(a);
    args.push_back(bin("pixshow-TC"));
    Desktop desk;
    auto prog = desk.start(geteuid() == 0 ? "/usr/bin/setpriv" : "/usr/bin/prlimit", dir.path(), args);

    const Window main = desk.wait_for_window_of(*prog, kTitle);
    ASSERT_NE(main, 0u) << "no main window; " << prog->stderr_text();
    const Window box = desk.wait_for_window_of(*prog, "pixshow", kDrawTimeout);
    ASSERT_NE(box, 0u) << "no message box; " << prog->stderr_text() << " (screenshot " << keep(desk, "NoThreads")
                       << ")";
    EXPECT_EQ(xshot::transient_for(desk.dpy(), box).value_or(0), main);
    EXPECT_EQ(prog->stderr_text(), line + "\n");
    const auto bg = desk.geometry(box);
    ASSERT_TRUE(bg.has_value());
    EXPECT_EQ(bg->width, look.outer_w);
    EXPECT_EQ(bg->height, look.outer_h);
    bool same = false;
    const Image got = desk.wait_shot(
        bg->x + look.text_x, bg->y + look.text_y, look.text.width, look.text.height,
        [&](const Image& i) { return diff(i, look.text).empty(); }, kStartTimeout, same);
    EXPECT_TRUE(same) << "box text: " << diff(got, look.text) << " (screenshot " << keep(desk, "NoThreads-box") << ")";
    EXPECT_TRUE(prog->running()) << "ended before the box was closed";

    desk.focus(box);
    desk.key("Return");
    const auto end = prog->wait_exit();
    ASSERT_TRUE(end.has_value()) << "still running after its box was closed";
    EXPECT_TRUE(end->exited && end->code == 1) << describe(*end) << "; " << prog->stderr_text();
}

// ---------------------------------------------------------------------------
// Files in other layouts than the plain one: drawn as SDL's reader sees them
// (or, for the hand-made ones, as they are written), with no box, and with a
// line only where the pixel data ends before the picture does.

struct Drawn {
    const char* name;
    const char* exe;
    const char* file;  // the name the build reads
    Bytes (*bytes)();
    Image (*want)();  // the whole view
    std::vector<std::string> lines;  // on standard error, in order
    bool stderr_unread = false;  // standard error a pipe nobody reads: the lines are lost
};
void PrintTo(const Drawn& m, std::ostream* os) { *os << m.name; }

// A corpus file as SDL reads it, below the view's white first row.
Image corpus_view(const char* name) { return view_of(load_bmp(std::string(BMPSUITE_DIR) + "/" + name)); }

// The same with each channel of n bits widened by repeating its bits, where
// SDL only shifts them up.
Image corpus_view_widened(const char* name, const int (&bits)[3]) {
    Image want = corpus_view(name);
    for (std::size_t k = std::size_t(want.width); k < want.px.size(); ++k) {
        std::uint32_t out = 0;
        for (int c = 0; c < 3; ++c) {
            const int n = bits[2 - c];  // blue in the low byte
            const std::uint32_t v = (want.px[k] >> (8 * c) & 0xFF) >> (8 - n);
            out |= ((v << (8 - n) | v >> (2 * n - 8)) & 0xFF) << (8 * c);
        }
        want.px[k] = out;
    }
    return want;
}

const std::string kCut = "pixshow: stopped drawing TC.bmp: the pixel data ends before the image does";

const Drawn kDrawn[] = {
    {"V5Header", "pixshow-TC", "TC.bmp", [] { return v5_file(61, 40); }, [] { return v5_view(61, 40, 40); }, {}},
    {"Rle8",
     "pixshow-CAT256",
     "CAT256.bmp",
     [] { return corpus("g/pal8rle.bmp"); },
     [] { return corpus_view("g/pal8rle.bmp"); },
     {}},
    {"TopDown",
     "pixshow-CAT256",
     "CAT256.bmp",
     [] { return corpus("g/pal8topdown.bmp"); },
     [] { return corpus_view("g/pal8topdown.bmp"); },
     {}},
    {"OneBit",
     "pixshow-CAT16",
     "CAT16.bmp",
     [] { return corpus("g/pal1bg.bmp"); },
     [] { return corpus_view("g/pal1bg.bmp"); },
     {}},
    {"SixteenBitMasks",
     "pixshow-TC",
     "TC.bmp",
     [] { return corpus("g/rgb16-565.bmp"); },
     [] {
         return corpus_view_widened("g/rgb16-565.bmp", {5, 6, 5});
     },
     {}},
    {"ThirtyTwoBitMasks",
     "pixshow-TC",
     "TC.bmp",
     [] { return corpus("g/rgb32bf.bmp"); },
     [] { return corpus_view("g/rgb32.bmp"); },
     {}},
    {"CutShort", "pixshow-TC", "TC.bmp", [] { return v5_cut(61, 40, 17); }, [] { return v5_view(61, 40, 17); }, {kCut}},
    {"CutShortWithStandardErrorUnread",
     "pixshow-TC",
     "TC.bmp",
     [] { return v5_cut(61, 40, 17); },
     [] { return v5_view(61, 40, 17); },
     {},
     true},
};

class PixshowDraws : public testing::TestWithParam<Drawn> {};

TEST_P(PixshowDraws, AsTheHeaderSays) {
    const Drawn& c = GetParam();
    const Bytes bytes = c.bytes();
    ASSERT_GT(bytes.size(), 54u);
    TempDir dir;
    write_file(dir.file(c.file), bytes);
    const Image want = c.want();

    Desktop desk;
    TempDir fifo_dir;
    auto prog = c.stderr_unread ? start_with_stderr_unread(desk, fifo_dir, bin(c.exe), dir.path(), {})
                                : desk.start(bin(c.exe), dir.path());
    const Window w = desk.wait_for_window(*prog);
    ASSERT_NE(w, 0u) << prog->stderr_text();
    const Geometry g = window_for_view(want.width, want.height);
    ASSERT_TRUE(desk.wait_geometry(w, g, kDrawTimeout))
        << "window at " << desk.geometry(w)->x << "," << desk.geometry(w)->y << " " << desk.geometry(w)->width << "x"
        << desk.geometry(w)->height;
    EXPECT_TRUE(shows(desk, g, want, c.name));

    std::string lines;
    for (const auto& l : c.lines) lines += l + "\n";
    EXPECT_TRUE(poll_until([&] { return prog->stderr_text().size() >= lines.size(); }, kDrawTimeout));
    EXPECT_EQ(prog->stderr_text(), lines);
    EXPECT_EQ(desk.windows_of(*prog).size(), 1u) << "no box for a file that is drawn";
    EXPECT_EQ(read_all(dir.file(c.file)), bytes);

    expect_closes_with_zero(desk, *prog, w);
}

INSTANTIATE_TEST_SUITE_P(Files, PixshowDraws, testing::ValuesIn(kDrawn), case_name<Drawn>);

// ---------------------------------------------------------------------------
// A file named on the command line is shown instead of the build's own,
// whatever depth it has, by a path relative to the working folder or whole.

struct GivenFile {
    const char* name;
    const char* exe;
    const char* sample;  // copied into the working folder as `path`
    const char* path;
    const char* dashes;  // an argument before the path, or null
};
void PrintTo(const GivenFile& g, std::ostream* os) { *os << g.name; }

const GivenFile kGivenFiles[] = {
    {"RelativeWithBlanks", "pixshow-CAT16", "CAT256.bmp", "my pictures/cat 256.bmp", nullptr},
    {"Absolute", "pixshow-CAT256", "TC.bmp", "", nullptr},
    {"AfterDoubleDash", "pixshow-TC", "CAT16.bmp", "-cat.bmp", "--"},
};

class PixshowGivenFile : public testing::TestWithParam<GivenFile> {};

TEST_P(PixshowGivenFile, IsShownInsteadOfTheBuildsOwn) {
    const GivenFile& c = GetParam();
    TempDir dir;
    const std::string sample = samples_dir() + "/" + c.sample;
    std::string arg = c.path;
    std::string copy = dir.file(c.path);
    if (arg.empty()) {
        // Whole path, in another folder than the working one.
        arg = copy = dir.file("elsewhere/picture.bmp");
    }
    fs::create_directories(fs::path(copy).parent_path());
    fs::copy_file(sample, copy);
    // The build's own file is there too, and must not be the one shown.
    const std::string own = std::string(c.exe).substr(8) + ".bmp";
    if (own != c.sample) fs::copy_file(samples_dir() + "/" + own, dir.file(own));
    const Image bmp = load_bmp(sample);

    std::vector<std::string> args;
    if (c.dashes) args.push_back(c.dashes);
    args.push_back(arg);
    Desktop desk;
    auto prog = desk.start(bin(c.exe), dir.path(), args);
    const Window w = desk.wait_for_window(*prog);
    ASSERT_NE(w, 0u) << prog->stderr_text();
    EXPECT_EQ(desk.title(w).value_or("<none>"), fs::path(copy).filename().string() + " - Graphics Library 1.0");
    const Geometry g = window_for_view(bmp.width, bmp.height + 1);
    ASSERT_TRUE(desk.wait_geometry(w, g, kDrawTimeout)) << prog->stderr_text();
    EXPECT_TRUE(shows(desk, g, view_of(bmp), c.name));
    EXPECT_EQ(prog->stderr_text(), "");
    expect_closes_with_zero(desk, *prog, w);
}

INSTANTIATE_TEST_SUITE_P(Paths, PixshowGivenFile, testing::ValuesIn(kGivenFiles), case_name<GivenFile>);

// ---------------------------------------------------------------------------
// Options answer at once, without a window.

struct OptionCase {
    const char* name;
    const char* exe;
    std::vector<std::string> args;
    int code;
    const char* out_starts;  // standard output begins so ("" for empty)
    const char* err_has;  // standard error holds this ("" for empty)
};
void PrintTo(const OptionCase& o, std::ostream* os) { *os << o.name; }

const OptionCase kOptions[] = {
    {"Help", "pixshow-TC", {"--help"}, 0, "Usage: pixshow-TC [FILE]\n", ""},
    {"HelpOfAnotherBuild", "pixshow-CAT16", {"--help"}, 0, "Usage: pixshow-CAT16 [FILE]\n", ""},
    {"ShortHelp", "pixshow-TC", {"-h"}, 0, "Usage: pixshow-TC [FILE]\n", ""},
    {"Version", "pixshow-CAT256", {"--version"}, 0, "pixshow-CAT256 (pixgraph) 1.0\n", ""},
    {"UnknownLongOption", "pixshow-TC", {"--bogus"}, 2, "", "Usage: pixshow-TC [FILE]\n"},
    {"UnknownShortOption", "pixshow-TC", {"-x", "TC.bmp"}, 2, "", "unknown option -x"},
    {"TwoFiles", "pixshow-TC", {"a.bmp", "b.bmp"}, 2, "", "Usage: pixshow-TC [FILE]\n"},
    {"EmptyName", "pixshow-TC", {""}, 2, "", "Usage: pixshow-TC [FILE]\n"},
};

class PixshowOptions : public testing::TestWithParam<OptionCase> {};

TEST_P(PixshowOptions, AnswerWithoutAWindow) {
    const OptionCase& c = GetParam();
    TempDir dir;
    Desktop desk;
    auto prog = desk.start(bin(c.exe), dir.path(), c.args);
    const auto end = prog->wait_exit();
    ASSERT_TRUE(end.has_value()) << "still running";
    EXPECT_TRUE(end->exited && end->code == c.code) << describe(*end);
    const std::string out = prog->stdout_text(), err = prog->stderr_text();
    if (*c.out_starts) EXPECT_EQ(out.rfind(c.out_starts, 0), 0u) << out;
    else EXPECT_EQ(out, "");
    if (*c.err_has) EXPECT_NE(err.find(c.err_has), std::string::npos) << err;
    else EXPECT_EQ(err, "");
    EXPECT_TRUE(xshot::windows_of_pid(desk.dpy(), prog->pid()).empty());
}

INSTANTIATE_TEST_SUITE_P(CommandLine, PixshowOptions, testing::ValuesIn(kOptions), case_name<OptionCase>);

}  // namespace
