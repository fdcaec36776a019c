// The programs under real window managers from Debian (openbox, metacity), each
// on its own Xvfb: placement, moving and sizing through the manager, the
// manager's close, our caption boxes, one frame only, and the activation.
#include <gtest/gtest.h>

#include "harness.h"
#include "noiseframe_form.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>
#include <sys/stat.h>

namespace {

using namespace e2e;
namespace fs = std::filesystem;

struct Manager {
    const char* name;
    const char* exe;
    std::vector<std::string> args;
};
const Manager kManagers[] = {
    {"openbox", "/usr/bin/openbox", {"--sm-disable"}},
    {"metacity", "/usr/bin/metacity", {"--sm-disable"}},
};
void PrintTo(const Manager& m, std::ostream* os) { *os << m.name; }

Atom atom(Display* d, const char* name) { return XInternAtom(d, name, False); }

// A property of 32-bit items (Xlib hands them over as longs).
std::vector<unsigned long> property(Display* d, Window w, const char* name, Atom type) {
    Atom got;
    int format;
    unsigned long n = 0, after;
    unsigned char* data = nullptr;
    std::vector<unsigned long> out;
    if (XGetWindowProperty(d, w, atom(d, name), 0, 64, False, type, &got, &format, &n, &after, &data) == Success &&
        data && format == 32) {
        const auto* items = reinterpret_cast<const unsigned long*>(data);
        out.assign(items, items + n);
    }
    if (data) XFree(data);
    return out;
}

// The manager announces itself on the root window once it runs.
bool manager_running(Display* d) {
    return property(d, DefaultRootWindow(d), "_NET_SUPPORTING_WM_CHECK", XA_WINDOW).size() == 1;
}

// ICCCM state: 1 normal, 3 iconic, 0 none.
long wm_state(Display* d, Window w) {
    const auto v = property(d, w, "WM_STATE", atom(d, "WM_STATE"));
    return v.empty() ? 0 : long(v[0]);
}

// What a task bar or pager asks of the manager.
void ask_manager(Display* d, Window w, const char* what, long l0, long l1, long l2 = 0) {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = w;
    e.xclient.message_type = atom(d, what);
    e.xclient.format = 32;
    e.xclient.data.l[0] = l0;
    e.xclient.data.l[1] = l1;
    e.xclient.data.l[2] = l2;
    XSendEvent(d, DefaultRootWindow(d), False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
    XSync(d, False);
}

// Whether the manager says the window is maximised both ways, as task bars read it.
bool manager_says_maximized(Display* d, Window w) {
    const auto v = property(d, w, "_NET_WM_STATE", XA_ATOM);
    const auto has = [&](const char* name) { return std::count(v.begin(), v.end(), atom(d, name)) > 0; };
    return has("_NET_WM_STATE_MAXIMIZED_VERT") && has("_NET_WM_STATE_MAXIMIZED_HORZ");
}

// The window the manager put ours in (ours when it put it in none).
Window frame_of(Display* d, Window w) {
    for (;;) {
        Window root, parent, *kids = nullptr;
        unsigned n = 0;
        if (!XQueryTree(d, w, &root, &parent, &kids, &n)) return w;
        if (kids) XFree(kids);
        if (parent == root) return w;
        w = parent;
    }
}

// A manager announces itself before it has finished starting, and a window
// mapped in between is never mapped by it (openbox; SDL then waits for the
// map for good). A probe window mapped again until the manager shows it tells
// when it handles windows.
bool manager_maps_windows(Display* d) {
    const Window probe = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 16, 16, 0, 0, 0);
    const bool shown = poll_until(
        [&] {
            XWindowAttributes a{};
            if (XGetWindowAttributes(d, probe, &a) && a.map_state == IsViewable) return true;
            XUnmapWindow(d, probe);
            XMapWindow(d, probe);
            XSync(d, False);
            return false;
        },
        kStartTimeout, std::chrono::milliseconds(200));
    XDestroyWindow(d, probe);
    XSync(d, False);
    return shown;
}

// The lines the program said that begin with `head`.
std::vector<std::string> lines_of(const Program& p, const std::string& head) {
    std::vector<std::string> out;
    const std::string text = p.stdout_text();
    for (std::size_t at = 0; at < text.size();) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos) break;  // not whole yet
        if (text.compare(at, head.size(), head) == 0) out.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return out;
}

// Whether the X keyboard focus is on `w`.
bool has_focus(Display* d, Window w) {
    ::Window f = 0;
    int revert;
    XGetInputFocus(d, &f, &revert);
    return f == w;
}

class OnManager : public testing::TestWithParam<Manager> {
protected:
    void SetUp() override {
        const Manager& m = GetParam();
        ASSERT_TRUE(fs::exists(m.exe)) << m.exe << " is missing; ./run tests installs it";
        wm_ = std::make_unique<Program>(m.exe, work_.path(), desk_.display_name(), m.args);
        ASSERT_TRUE(poll_until([&] { return manager_running(desk_.dpy()); }, kStartTimeout))
            << m.name << " did not start: " << wm_->stderr_text();
        ASSERT_TRUE(manager_maps_windows(desk_.dpy())) << m.name << " maps no window";
        fs::copy_file(samples_dir() + "/CAT16.bmp", work_.file("CAT16.bmp"));
    }

    // noiseframe, shown and painted where its form says.
    Window start_noiseframe() {
        prog_ = desk_.start(bin("noiseframe"), work_.path());
        const Window w = desk_.wait_for_window(*prog_);
        if (!w) return 0;
        poll_until([&] { return desk_.geometry(w) == kForm; }, kStartTimeout);
        Image last;
        std::string why;
        if (!box_shows(desk_, work_.file("CAT16.bmp"), last, why)) ADD_FAILURE() << "picture not shown: " << why;
        return w;
    }

    // pixshow with its picture, settled where the manager let it be.
    Window start_pixshow() {
        prog_ = desk_.start(bin("pixshow-CAT16"), work_.path());
        return settled_pixshow(*prog_);
    }
    Window settled_pixshow(Program& p) {
        const Window w = desk_.wait_for_window(p);
        if (!w) return 0;
        const int want_w = 321 + 8, want_h = 242 + 27;
        poll_until([&] { return where(w).width == want_w && where(w).height == want_h; }, kDrawTimeout);
        Geometry last{};
        // Still while nothing moves it any more.
        poll_until(
            [&] {
                const Geometry g = where(w);
                const bool still = g == last;
                last = g;
                return still;
            },
            kStartTimeout, 200ms);
        close_box_ = box_shot(last, 0);
        max_box_ = box_shot(last, 1);
        return w;
    }

    // The middle of a caption box of a window at g, as the screen shows it.
    Image box_shot(const Geometry& g, int which) {
        const Pt c = box(g, which);
        return desk_.shot(c.x - 6, c.y - 5, 12, 10);
    }

    // Keys go where the manager has put the keyboard focus, which it does a
    // moment after it maps a window.
    bool has_keyboard(Window w) {
        return poll_until(
            [&] {
                ::Window f = 0;
                int revert;
                XGetInputFocus(desk_.dpy(), &f, &revert);
                return f == w;
            },
            kStartTimeout);
    }

    Geometry where(Window w) { return desk_.geometry(w).value_or(Geometry{}); }
    bool wait_for(Window w, const Geometry& g) { return desk_.wait_geometry(w, g); }

    // A press held and moved as a hand does it.
    void drag(int x0, int y0, int x1, int y1) {
        desk_.xdotool({"mousemove", std::to_string(x0), std::to_string(y0), "mousedown", "1", "sleep", "0.15"});
        for (int i = 1; i <= 4; ++i)
            desk_.xdotool({"mousemove", std::to_string(x0 + (x1 - x0) * i / 4), std::to_string(y0 + (y1 - y0) * i / 4),
                           "sleep", "0.05"});
        desk_.xdotool({"sleep", "0.15", "mouseup", "1"});
    }
    void click_at(int x, int y) {
        desk_.xdotool(
            {"mousemove", std::to_string(x), std::to_string(y), "mousedown", "1", "sleep", "0.08", "mouseup", "1"});
    }
    // The middle of a caption box of a window at g: 0 close, 1 maximise, 2 minimise.
    struct Pt {
        int x, y;
    };
    static Pt box(const Geometry& g, int which) {
        int right = g.x + g.width - kFrame - 2 - (which ? 18 : 0) - (which == 2 ? 16 : 0);
        return Pt{right - 8, g.y + kFrame + 9};
    }
    std::uint32_t pixel(int x, int y) { return desk_.shot(x, y, 1, 1).px.at(0); }

    // Maximised as Win32 does it, the sizing frame just off the screen; metacity
    // keeps windows inside the screen and gives exactly the work area instead.
    // Managers told of it give the work area: the layer follows, paints its
    // caption for the place the window really has, and takes the window for
    // maximised (the maximise box shows the restore picture).
    bool wait_maximized(Window w) {
        const Geometry win32{-4, -4, desk_.width() + 8, desk_.height() + 8, true};
        const Geometry inside{0, 0, desk_.width(), desk_.height(), true};
        if (!poll_until([&] { return where(w) == win32 || where(w) == inside; }, kStartTimeout)) return false;
        if (close_box_.width == 0) return true;
        return poll_until(
            [&] {
                return diff(box_shot(where(w), 0), close_box_).empty() &&
                    !diff(box_shot(where(w), 1), max_box_).empty();
            },
            kStartTimeout);
    }
    void double_click(int x, int y) {
        desk_.xdotool({"mousemove", std::to_string(x), std::to_string(y), "mousedown", "1", "sleep", "0.08", "mouseup",
                       "1", "sleep", "0.1", "mousedown", "1", "sleep", "0.08", "mouseup", "1"});
    }

    Image close_box_, max_box_;  // pixshow's, active, where it started
    Desktop desk_;
    TempDir work_;
    std::unique_ptr<Program> wm_;
    std::unique_ptr<Program> prog_;
};

// Placed where the layer put it, with our frame and no second one.
TEST_P(OnManager, TheFormAppearsWhereItsDescriptionSaysInOneFrame) {
    const Window w = start_noiseframe();
    ASSERT_NE(w, 0u);
    EXPECT_EQ(where(w), kForm);
    const Window frame = frame_of(desk_.dpy(), w);
    EXPECT_EQ(where(frame).width, kForm.width) << "decorated by the manager too";
    EXPECT_EQ(where(frame).height, kForm.height) << "decorated by the manager too";
    // Our own caption, active.
    EXPECT_EQ(pixel(kForm.x + 60, kForm.y + 12), 0x0A246Au);
}

// The manager's own ways to close: its key and a request from a task bar.
TEST_P(OnManager, TheManagersCloseEndsTheProgramWithZero) {
    for (bool by_key : {true, false}) {
        SCOPED_TRACE(by_key ? "Alt+F4" : "_NET_CLOSE_WINDOW");
        const Window w = start_noiseframe();
        ASSERT_NE(w, 0u);
        if (by_key) {
            ASSERT_TRUE(has_keyboard(w)) << "the manager never gave the window the keyboard";
            desk_.key("alt+F4");
        } else {
            ask_manager(desk_.dpy(), w, "_NET_CLOSE_WINDOW", CurrentTime, 2);
        }
        const auto end = prog_->wait_exit();
        ASSERT_TRUE(end.has_value()) << "still running";
        EXPECT_TRUE(end->exited && end->code == 0) << describe(*end);
    }
}

// Our maximise box under the manager: the window fills the screen and comes
// back where it was, and the manager knows of both, so task bars show them.
TEST_P(OnManager, TheMaximiseBoxMaximisesAndRestores) {
    const Window w = start_pixshow();
    ASSERT_NE(w, 0u);
    const Geometry start = where(w);
    click_at(box(start, 1).x, box(start, 1).y);
    ASSERT_TRUE(wait_maximized(w)) << "not maximised: " << where(w).width << " x " << where(w).height;
    EXPECT_TRUE(poll_until([&] { return manager_says_maximized(desk_.dpy(), w); }, kStartTimeout))
        << "the manager was not told";
    const Geometry maximized = where(w);
    click_at(box(maximized, 1).x, box(maximized, 1).y);
    EXPECT_TRUE(wait_for(w, start)) << "maximised at " << maximized.x << ", " << maximized.y << " " << maximized.width
                                    << " x " << maximized.height << ", restored to " << where(w).x << ", " << where(w).y
                                    << " " << where(w).width << " x " << where(w).height;
    EXPECT_TRUE(poll_until([&] { return !manager_says_maximized(desk_.dpy(), w); }, kStartTimeout))
        << "the manager still shows it maximised";
}

// The manager maximises and restores on its own (a task bar asks it to): the
// layer takes the window for maximised, so our box then restores it, and
// after the manager's restore our box maximises again.
TEST_P(OnManager, TheManagersMaximiseIsFollowed) {
    const Window w = start_pixshow();
    ASSERT_NE(w, 0u);
    const Geometry start = where(w);
    const long vert = long(atom(desk_.dpy(), "_NET_WM_STATE_MAXIMIZED_VERT"));
    const long horz = long(atom(desk_.dpy(), "_NET_WM_STATE_MAXIMIZED_HORZ"));
    for (bool by_box : {true, false}) {
        SCOPED_TRACE(by_box ? "restored by our box" : "restored by the manager");
        ask_manager(desk_.dpy(), w, "_NET_WM_STATE", 1 /* add */, vert, horz);
        ASSERT_TRUE(wait_maximized(w)) << "not maximised: " << where(w).width << " x " << where(w).height;
        const Geometry maximized = where(w);
        if (by_box) click_at(box(maximized, 1).x, box(maximized, 1).y);
        else ask_manager(desk_.dpy(), w, "_NET_WM_STATE", 0 /* remove */, vert, horz);
        ASSERT_TRUE(wait_for(w, start)) << "restored to " << where(w).x << ", " << where(w).y << " " << where(w).width
                                        << " x " << where(w).height;
        EXPECT_TRUE(poll_until([&] { return !manager_says_maximized(desk_.dpy(), w); }, kStartTimeout));
    }
    // Restored in the layer too: the box maximises.
    click_at(box(start, 1).x, box(start, 1).y);
    EXPECT_TRUE(wait_maximized(w)) << "the box did not maximise: " << where(w).width << " x " << where(w).height;
}

// Our minimise box iconifies through the manager, and a task bar's request
// brings the window back, painted.
TEST_P(OnManager, TheMinimiseBoxIconifiesAndTheManagerBringsItBack) {
    const Window w = start_pixshow();
    ASSERT_NE(w, 0u);
    const Geometry start = where(w);
    click_at(box(start, 2).x, box(start, 2).y);
    ASSERT_TRUE(poll_until([&] { return wm_state(desk_.dpy(), w) == 3; }, kStartTimeout)) << "not iconified";
    ask_manager(desk_.dpy(), w, "_NET_ACTIVE_WINDOW", 2, CurrentTime);
    ASSERT_TRUE(poll_until([&] { return wm_state(desk_.dpy(), w) == 1; }, kStartTimeout)) << "not brought back";
    EXPECT_TRUE(wait_for(w, start));
    // The picture is there again: the cat's meadow is not white.
    bool shown = false;
    desk_.wait_shot(
        start.x + kFrame, start.y + kCaption + 1, 321, 241,
        [](const Image& i) { return count_not(i, 0xFFFFFF) > 1000; }, kDrawTimeout, shown);
    EXPECT_TRUE(shown);
}

// The manager iconifies the window on its own (xdotool asks it as a task bar
// would): the program then takes its window for minimised, and once the
// manager brings it back, for restored.
TEST_P(OnManager, TheManagersMinimiseIsFollowedByTheProgram) {
    prog_ = desk_.start(bin("tells_state"), work_.path());
    const Window w = desk_.wait_for_window(*prog_);
    ASSERT_NE(w, 0u) << "no window; " << prog_->stderr_text();
    ASSERT_TRUE(poll_until([&] { return wm_state(desk_.dpy(), w) == 1; }, kStartTimeout)) << "not shown normally";
    struct Step {
        const char* name;
        std::function<void()> act;
        long wm_state;
        const char* told;  // the program's line on the WM_SIZE that follows
    };
    const Step steps[] = {
        {"iconified by the manager",
         [&] {
             desk_.xdotool({"windowminimize", std::to_string(w)});
         },
         3, "size 1 iconic 1 zoomed 0"},
        {"brought back by the manager", [&] { ask_manager(desk_.dpy(), w, "_NET_ACTIVE_WINDOW", 2, CurrentTime); }, 1,
         "size 0 iconic 0 zoomed 0"},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        const std::size_t before = lines_of(*prog_, "size").size();
        s.act();
        ASSERT_TRUE(poll_until([&] { return wm_state(desk_.dpy(), w) == s.wm_state; }, kStartTimeout))
            << "the manager did not do it";
        std::vector<std::string> said;
        ASSERT_TRUE(poll_until(
            [&] {
                said = lines_of(*prog_, "size");
                return said.size() > before && said.back() == s.told;
            },
            kStartTimeout))
            << "the program last said \"" << (said.empty() ? std::string() : said.back()) << "\", "
            << said.size() - before << " new lines";
    }
    desk_.close_request(w);
    const auto end = prog_->wait_exit();
    ASSERT_TRUE(end.has_value()) << "still running";
    EXPECT_TRUE(end->exited && end->code == 0) << describe(*end);
}

// Away to another window and back: the focus mark stays on the button that
// had it, the keys go there, and Tab goes on in the form's order.
TEST_P(OnManager, FocusFollowsTheManagersActivation) {
    const Window w = start_noiseframe();
    ASSERT_NE(w, 0u);
    ASSERT_TRUE(has_keyboard(w)) << "the manager never gave the form the keyboard";
    desk_.key("Tab");  // from the close button to "Рамка"
    TempDir other_dir;
    fs::copy_file(samples_dir() + "/CAT16.bmp", other_dir.file("CAT16.bmp"));
    auto other = desk_.start(bin("pixshow-CAT16"), other_dir.path());
    // Clicked where it ends up: it first opens larger, over the form.
    const Window o = settled_pixshow(*other);
    ASSERT_NE(o, 0u);
    const Geometry og = where(o);
    click_at(og.x + og.width - 60, og.y + og.height / 2);
    EXPECT_TRUE(poll_until([&] { return pixel(kForm.x + 60, kForm.y + 12) == 0x808080u; }, kStartTimeout))
        << "noiseframe's caption still active";
    EXPECT_TRUE(has_keyboard(o)) << "the manager did not give pixshow the keyboard";
    click_at(kForm.x + 60, kForm.y + 12);
    EXPECT_TRUE(poll_until([&] { return pixel(kForm.x + 60, kForm.y + 12) == 0x0A246Au; }, kStartTimeout))
        << "noiseframe's caption not active again";
    ASSERT_TRUE(has_keyboard(w)) << "the manager did not give the form the keyboard back";
    desk_.key("space");
    EXPECT_TRUE(poll_until([&] { return fs::exists(work_.file("lab_2.BMP")); }, kDrawTimeout))
        << "Space did not reach the button that had the focus";
    desk_.key("Tab");  // on to the close button
    desk_.key("space");
    const auto end = prog_->wait_exit();
    ASSERT_TRUE(end.has_value()) << "Tab and Space did not reach the close button";
    EXPECT_TRUE(end->exited && end->code == 0) << describe(*end);
}

// WM_ACTIVATE says how the window was activated, though the manager's focus
// change comes before the press it was for: a click on the window while the
// other one is active gives WA_CLICKACTIVE; the manager's activation on
// request gives WA_ACTIVE. (Its Alt+Tab is left out: whether the manager's
// keyboard grab comes before the release of Alt is a race of its own.)
TEST_P(OnManager, TheActivationSaysWhetherAClickGaveIt) {
    prog_ = desk_.start(bin("tells_activation"), work_.path(), {"40"});
    const Window a = desk_.wait_for_window(*prog_);
    ASSERT_NE(a, 0u) << "no window; " << prog_->stderr_text();
    ASSERT_TRUE(has_keyboard(a)) << "the manager never gave the window the keyboard";
    TempDir other_dir;
    auto other = desk_.start(bin("tells_activation"), other_dir.path(), {"420"});
    const Window b = desk_.wait_for_window(*other);
    ASSERT_NE(b, 0u) << "no second window; " << other->stderr_text();
    // What the first program says next, after the `before` lines it said.
    const auto next_said = [&](std::size_t before) {
        std::vector<std::string> said;
        poll_until(
            [&] {
                said = lines_of(*prog_, "activate");
                return said.size() > before;
            },
            kStartTimeout);
        return said.size() > before ? said[before] : std::string("nothing");
    };
    const auto away = [&] {
        const std::size_t before = lines_of(*prog_, "activate").size();
        desk_.xdotool({"windowactivate", std::to_string(b)});
        ASSERT_TRUE(has_keyboard(b)) << "the manager did not activate the other window";
        if (lines_of(*prog_, "activate").empty() || lines_of(*prog_, "activate").back() != "activate 0 0") {
            EXPECT_EQ(next_said(before), "activate 0 0");
        }
    };
    struct Step {
        const char* name;
        std::function<void()> act;
        const char* told;
        bool pressed;
    };
    const Step steps[] = {
        {"a click on the window",
         [&] {
             const Geometry g = where(a);
             desk_.xdotool({"mousemove", std::to_string(g.x + g.width / 2), std::to_string(g.y + g.height / 2),
                            "mousedown", "1"});
         },
         "activate 2 0", true},
        {"a click on its caption",
         [&] {
             const Geometry g = where(a);
             desk_.xdotool({"mousemove", std::to_string(g.x + 40), std::to_string(g.y + kFrame + 9), "mousedown", "1"});
         },
         "activate 2 0", true},
        {"the manager asked to activate it", [&] { desk_.xdotool({"windowactivate", std::to_string(a)}); },
         "activate 1 0", false},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        away();
        const std::size_t before = lines_of(*prog_, "activate").size();
        s.act();
        // The button stays down until the program has said how it was activated.
        EXPECT_EQ(next_said(before), s.told);
        if (s.pressed) desk_.xdotool({"mouseup", "1"});
        EXPECT_TRUE(has_keyboard(a)) << "the window did not get the keyboard";
    }
    for (Window w : {a, b}) desk_.close_request(w);
    for (Program* p : {prog_.get(), other.get()}) {
        const auto end = p->wait_exit();
        ASSERT_TRUE(end.has_value()) << "still running";
        EXPECT_TRUE(end->exited && end->code == 0) << describe(*end);
    }
}

// The manager moves and sizes the window through our caption and frame; the
// layer follows, which a maximise and restore by double clicks on the caption
// then shows: the window comes back where the user put it.
// While pixshow's message box is up its window is disabled, as in Win32: a
// click on the window brings the box back to the front with the keyboard,
// so Return still dismisses it, and the window then works and closes.
TEST_P(OnManager, AClickOnTheWindowUnderABoxGivesTheBoxTheKeyboard) {
    TempDir empty;  // no picture: pixshow says so in a box
    prog_ = desk_.start(bin("pixshow-TC"), empty.path());
    const Window w = desk_.wait_for_window_of(*prog_, " Graphics Library 1.0");
    ASSERT_NE(w, 0u) << prog_->stderr_text();
    const Window box = desk_.wait_for_window_of(*prog_, "pixshow", kDrawTimeout);
    ASSERT_NE(box, 0u) << prog_->stderr_text();
    ASSERT_TRUE(has_keyboard(box)) << "the manager never gave the box the keyboard";
    const Geometry g = where(w), b = where(box);
    // A point of the window's client area that the box does not cover.
    const int x = g.x + 40, y = g.y + g.height - 40;
    ASSERT_FALSE(x >= b.x && x < b.x + b.width && y >= b.y && y < b.y + b.height);
    click_at(x, y);
    ASSERT_TRUE(has_keyboard(box)) << "the click left the keyboard with the disabled window";
    desk_.key("Return");
    ASSERT_TRUE(desk_.wait_gone(box)) << "Return did not reach the box";
    ASSERT_TRUE(has_keyboard(w)) << "the window did not get the keyboard back";
    desk_.key("Escape");
    const auto end = prog_->wait_exit();
    ASSERT_TRUE(end.has_value()) << "still running";
    EXPECT_TRUE(end->exited && end->code == 0) << describe(*end);
}

TEST_P(OnManager, DragAndResizeAreFollowed) {
    const Window w = start_pixshow();
    ASSERT_NE(w, 0u);
    const Geometry start = where(w);
    drag(start.x + 100, start.y + 12, start.x + 220, start.y + 92);
    Geometry moved{};
    // Managers start their move at the pointer they see first: a few pixels
    // of the drag may be lost.
    ASSERT_TRUE(poll_until(
        [&] {
            moved = where(w);
            return std::abs(moved.x - (start.x + 120)) <= 10 && std::abs(moved.y - (start.y + 80)) <= 10;
        },
        kStartTimeout))
        << "now at " << moved.x << ", " << moved.y << ", was " << start.x << ", " << start.y;
    poll_until([&] { return where(w) == moved; }, 1s);
    moved = where(w);

    drag(moved.x + moved.width - 2, moved.y + moved.height - 2, moved.x + moved.width + 58,
         moved.y + moved.height + 38);
    Geometry sized{};
    ASSERT_TRUE(poll_until(
        [&] {
            sized = where(w);
            return sized.width > moved.width + 40 && sized.height > moved.height + 20;
        },
        kStartTimeout))
        << "now " << sized.width << " x " << sized.height;
    poll_until([&] { return where(w) == sized; }, 1s);
    sized = where(w);
    // The area the resize added is painted white, as the view's back buffer is.
    bool painted = false;
    desk_.wait_shot(
        sized.x + sized.width - 30, sized.y + sized.height - 30, 20, 20,
        [](const Image& i) { return count_not(i, 0xFFFFFF) == 0; }, kDrawTimeout, painted);
    EXPECT_TRUE(painted) << "the area the resize added is not painted";

    double_click(sized.x + 100, sized.y + 12);
    ASSERT_TRUE(wait_maximized(w)) << "not maximised: " << where(w).width << " x " << where(w).height;
    double_click(300, 8);
    EXPECT_TRUE(wait_for(w, sized)) << "restored to " << where(w).x << ", " << where(w).y << " " << where(w).width
                                    << " x " << where(w).height;
}

INSTANTIATE_TEST_SUITE_P(Managers, OnManager, testing::ValuesIn(kManagers),
                         [](const testing::TestParamInfo<Manager>& i) { return std::string(i.param.name); });

// A program that starts with the desktop's session maps its window while the
// manager is still starting, and a manager may drop that map. Started at the
// same moment, and a little after, the window still shows, and the program
// answers the close request and ends with 0.
class StartedWithTheManager : public testing::TestWithParam<Manager> {};
TEST_P(StartedWithTheManager, TheWindowShowsAndTheProgramCloses) {
    const Manager& m = GetParam();
    ASSERT_TRUE(fs::exists(m.exe)) << m.exe << " is missing; ./run tests installs it";
    TempDir work;
    fs::copy_file(samples_dir() + "/CAT16.bmp", work.file("CAT16.bmp"));
    for (int round = 0; round < 12; ++round) {
        SCOPED_TRACE("program started " + std::to_string(round * 25) + " ms after the manager");
        Desktop desk;
        Program wm(m.exe, work.path(), desk.display_name(), m.args);
        std::this_thread::sleep_for(std::chrono::milliseconds(round * 25));
        auto prog = desk.start(bin("noiseframe"), work.path());
        const Window w = desk.wait_for_window(*prog);
        EXPECT_NE(w, 0u) << "the window never showed";
        // Closed even when it never showed: the program must not hang.
        std::vector<Window> ws = w ? std::vector<Window>{w} : xshot::windows_of_pid(desk.dpy(), prog->pid());
        for (Window x : ws) desk.close_request(x);
        const auto end = prog->wait_exit();
        ASSERT_TRUE(end.has_value()) << "still running: it hangs";
        EXPECT_TRUE(end->exited && end->code == 0) << describe(*end);
        if (HasFailure()) break;
    }
}
INSTANTIATE_TEST_SUITE_P(Managers, StartedWithTheManager, testing::ValuesIn(kManagers),
                         [](const testing::TestParamInfo<Manager>& i) { return std::string(i.param.name); });

// Without a manager nobody else gives a newly shown window the keyboard: the
// layer does, so a real key press reaches it with the pointer elsewhere.
TEST(NoManager, ANewWindowGetsTheKeyboard) {
    struct Case {
        const char* exe;
        const char* key;
        const char* what;  // what the key does there
        std::function<bool(Program&)> done;
    };
    const Case cases[] = {
        {"tells_state", "a", "WM_KEYDOWN of A",
         [](Program& p) {
             const auto keys = lines_of(p, "key");
             return std::find(keys.begin(), keys.end(), "key 65") != keys.end();
         }},
        // The form's close button has the focus from the start.
        {"noiseframe", "space", "the close button pressed", [](Program& p) { return !p.running(); }},
    };
    Desktop desk;
    TempDir work;
    fs::copy_file(samples_dir() + "/CAT16.bmp", work.file("CAT16.bmp"));
    // Away from where the windows appear, so the keys cannot follow the pointer.
    desk.mouse_move(desk.width() - 1, desk.height() - 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.exe);
        auto prog = desk.start(bin(c.exe), work.path());
        const Window w = desk.wait_for_window(*prog);
        ASSERT_NE(w, 0u) << "no window; " << prog->stderr_text();
        ASSERT_TRUE(poll_until([&] { return has_focus(desk.dpy(), w); }, kStartTimeout))
            << "the window never got the keyboard";
        desk.key(c.key);
        EXPECT_TRUE(poll_until([&] { return c.done(*prog); }, kStartTimeout)) << c.what << " did not happen";
        if (prog->running()) desk.close_request(w);
        const auto end = prog->wait_exit();
        ASSERT_TRUE(end.has_value()) << "still running";
        EXPECT_TRUE(end->exited && end->code == 0) << describe(*end);
    }
}

// Without a manager, Alt+F4 still closes: the layer's own default procedure.
TEST(NoManager, AltF4Closes) {
    Desktop desk;
    TempDir work;
    fs::copy_file(samples_dir() + "/CAT16.bmp", work.file("CAT16.bmp"));
    for (const char* exe : {"noiseframe", "pixshow-CAT16"}) {
        SCOPED_TRACE(exe);
        auto prog = desk.start(bin(exe), work.path());
        const Window w = desk.wait_for_window(*prog);
        ASSERT_NE(w, 0u);
        desk.focus(w);
        desk.key("alt+F4");
        const auto end = prog->wait_exit();
        ASSERT_TRUE(end.has_value()) << "still running";
        EXPECT_TRUE(end->exited && end->code == 0) << describe(*end);
    }
}

}  // namespace

// With nobody else to do it, our own caption boxes maximise and restore: the
// press and release reach the layer through the X events.
TEST(NoManager, TheMaximiseBoxMaximisesAndRestores) {
    Desktop desk;
    TempDir work;
    fs::copy_file(samples_dir() + "/CAT16.bmp", work.file("CAT16.bmp"));
    auto prog = desk.start(bin("pixshow-CAT16"), work.path());
    const Window w = desk.wait_for_window(*prog);
    ASSERT_NE(w, 0u);
    // Sized and centred as the viewer places it; the native size and place may
    // arrive one after the other, so wait for both.
    const Geometry start{desk.width() / 2 - 321 / 2, desk.height() / 2 - 242 / 2, 321 + 8, 242 + 27, true};
    ASSERT_TRUE(desk.wait_geometry(w, start, kDrawTimeout)) << "not placed for the picture";
    // The middle of the box left of the close box.
    auto click_maximise_box = [&](const Geometry& g) {
        const int x = g.x + g.width - 4 - 2 - 18 - 8, y = g.y + 4 + 9;
        desk.xdotool(
            {"mousemove", std::to_string(x), std::to_string(y), "mousedown", "1", "sleep", "0.08", "mouseup", "1"});
    };
    click_maximise_box(start);
    const Geometry maximized{-4, -4, desk.width() + 8, desk.height() + 8, true};
    ASSERT_TRUE(desk.wait_geometry(w, maximized)) << "not maximised";
    click_maximise_box(maximized);
    EXPECT_TRUE(desk.wait_geometry(w, start)) << "not restored";
    desk.close_request(w);
    const auto end = prog->wait_exit();
    ASSERT_TRUE(end.has_value()) << "still running";
    EXPECT_TRUE(end->exited && end->code == 0) << describe(*end);
}
