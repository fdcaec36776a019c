// Files dropped from a file manager: a drag source of the test's own speaks
// XDND (version 5) with the programs' windows. pixshow takes the file and
// shows it; noiseframe's window offers itself to no drag source.
#include "harness.h"
#include "noiseframe_form.h"

#include <gtest/gtest.h>
#include <poll.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <initializer_list>
#include <string>
#include <vector>

namespace {

using namespace e2e;

constexpr const char* kTitle = " Graphics Library 1.0";

// The XDND version a window says it speaks (XdndAware), if any.
std::optional<long> xdnd_version(::Display* d, ::Window w) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    const Atom aware = XInternAtom(d, "XdndAware", False);
    std::optional<long> v;
    if (XGetWindowProperty(d, w, aware, 0, 1, False, AnyPropertyType, &type, &format, &count, &after, &data) ==
            Success &&
        type == XA_ATOM && format == 32 && count == 1)
        v = reinterpret_cast<long*>(data)[0];
    if (data) XFree(data);
    return v;
}

// A drag source as a file manager is one: it owns XdndSelection and answers
// its requests for text/uri-list with `uris`.
class DragSource {
public:
    DragSource(const std::string& display, std::string uris) : uris_(std::move(uris)) {
        d_ = XOpenDisplay(display.c_str());
        if (!d_) return;
        win_ = XCreateSimpleWindow(d_, DefaultRootWindow(d_), 0, 0, 1, 1, 0, 0, 0);
        for (const char* n : {"XdndEnter", "XdndPosition", "XdndStatus", "XdndDrop", "XdndFinished", "XdndSelection",
                              "XdndActionCopy", "text/uri-list"})
            atoms_.push_back(XInternAtom(d_, n, False));
        XSetSelectionOwner(d_, atom(kSelection), win_, CurrentTime);
        XSync(d_, False);
    }
    ~DragSource() {
        if (!d_) return;
        XDestroyWindow(d_, win_);
        XCloseDisplay(d_);
    }
    bool ok() const { return d_ && XGetSelectionOwner(d_, atom(kSelection)) == win_; }

    struct Outcome {
        bool aware = false;  // the target says it speaks XDND 5 or later
        bool status = false;  // an XdndStatus came
        bool accepted = false;  // ... and it accepts the drop
        bool finished = false;  // XdndFinished came
        bool finished_ok = false;  // ... and says the drop was taken
        bool data_asked = false;  // the target asked for the file list
    };

    // Enter, position at (x, y) of the root and, once the target accepts,
    // drop; answers the target until it says it is finished.
    Outcome drop_on(::Window target, int x, int y) {
        Outcome o;
        // A target that does not say it takes drops is offered nothing.
        o.aware = xdnd_version(d_, target).value_or(0) >= 5;
        if (!o.aware) return o;
        send(target, kEnter, {long(win_), 5L << 24, long(atom(kUriList)), 0, 0});
        send(target, kPosition, {long(win_), 0, (long(x) << 16) | long(y), CurrentTime, long(atom(kCopy))});
        XEvent e;
        if (!next(e, [&](const XEvent& ev) { return is(ev, kStatus); })) return o;
        o.status = true;
        o.accepted = e.xclient.data.l[1] & 1;
        if (!o.accepted) return o;
        send(target, kDrop, {long(win_), 0, CurrentTime, 0, 0});
        const bool done = next(e, [&](const XEvent& ev) {
            if (ev.type == SelectionRequest) {
                answer(ev.xselectionrequest);
                o.data_asked = true;
                return false;
            }
            return is(ev, kFinished);
        });
        if (!done) return o;
        o.finished = true;
        o.finished_ok = e.xclient.data.l[1] & 1;
        return o;
    }

private:
    enum { kEnter, kPosition, kStatus, kDrop, kFinished, kSelection, kCopy, kUriList };
    Atom atom(int k) const { return atoms_[std::size_t(k)]; }
    bool is(const XEvent& e, int k) const {
        return e.type == ClientMessage && e.xclient.message_type == atom(k) && e.xclient.window == win_;
    }

    void send(::Window target, int kind, std::initializer_list<long> l) {
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.display = d_;
        e.xclient.window = target;
        e.xclient.message_type = atom(kind);
        e.xclient.format = 32;
        std::copy(l.begin(), l.end(), e.xclient.data.l);
        XSendEvent(d_, target, False, NoEventMask, &e);
        XFlush(d_);
    }

    void answer(const XSelectionRequestEvent& r) {
        XEvent n{};
        n.xselection.type = SelectionNotify;
        n.xselection.display = d_;
        n.xselection.requestor = r.requestor;
        n.xselection.selection = r.selection;
        n.xselection.target = r.target;
        n.xselection.time = r.time;
        n.xselection.property = None;
        if (r.target == atom(kUriList) && r.property != None) {
            XChangeProperty(d_, r.requestor, r.property, atom(kUriList), 8, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(uris_.data()), int(uris_.size()));
            n.xselection.property = r.property;
        }
        XSendEvent(d_, r.requestor, False, NoEventMask, &n);
        XFlush(d_);
    }

    // The next event that `want` takes, waiting on the connection; false when
    // none came within the draw timeout.
    template <class Want>
    bool next(XEvent& e, Want want) {
        const auto end = Clock::now() + kDrawTimeout;
        for (;;) {
            while (XPending(d_)) {
                XNextEvent(d_, &e);
                if (want(e)) return true;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
            if (left <= 0) return false;
            pollfd p{ConnectionNumber(d_), POLLIN, 0};
            poll(&p, 1, int(left));
        }
    }

    ::Display* d_ = nullptr;
    ::Window win_ = 0;
    std::vector<Atom> atoms_;
    std::string uris_;
};

void write_picture(const std::string& path, int w, int h, int seed) {
    write_bmp24(path, w, h, [seed](int x, int y) {
        return std::uint32_t((x * 7 + seed) & 0xFF) << 16 | ((y * 3) & 0xFF) << 8 | ((x ^ y ^ seed) & 0xFF);
    });
}

}  // namespace

TEST(Drop, PixshowOpensTheFirstFileDroppedOnItsWindow) {
    struct Case {
        const char* what;
        int first_w, first_h;
        bool drop_while_drawing;  // else once the first picture is shown
    } cases[] = {
        {"after the first picture is shown", 120, 80, false},
        // A large picture is still being drawn: the dropped one comes after it.
        {"while the first picture is drawn", 900, 600, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        write_picture(dir.file("first.bmp"), c.first_w, c.first_h, 0);
        // A space in the name: the file manager sends it escaped in the URI.
        write_picture(dir.file("second picture.bmp"), 90, 60, 99);
        write_picture(dir.file("third.bmp"), 30, 20, 50);
        const Image first = load_bmp(dir.file("first.bmp"));
        const Image second = load_bmp(dir.file("second picture.bmp"));

        Desktop desk;
        auto prog = desk.start(bin("pixshow-TC"), dir.path(), {dir.file("first.bmp")});
        const Window w = desk.wait_for_window(*prog);
        ASSERT_NE(w, 0u) << "no window; " << prog->stderr_text();
        EXPECT_EQ(xdnd_version(desk.dpy(), w), 5);
        Geometry g = desk.geometry(w).value_or(Geometry{});
        bool ok = false;
        if (!c.drop_while_drawing) {
            g = window_for_view(first.width, first.height + 1);
            ASSERT_TRUE(desk.wait_geometry(w, g, kDrawTimeout));
            desk.wait_shot(
                g.x + kFrame, g.y + kCaption, first.width, first.height + 1,
                [&](const Image& i) { return diff(i, view_of(first)).empty(); }, kDrawTimeout, ok);
            ASSERT_TRUE(ok) << "the first picture is not shown";
        }

        DragSource source(desk.display_name(),
                          "file://" + dir.path() + "/second%20picture.bmp\r\nfile://" + dir.path() + "/third.bmp\r\n");
        ASSERT_TRUE(source.ok());
        const DragSource::Outcome o = source.drop_on(w, g.x + 40, g.y + 40);
        ASSERT_TRUE(o.aware) << "pixshow's window does not say it takes drops";
        ASSERT_TRUE(o.status) << "no XdndStatus";
        ASSERT_TRUE(o.accepted);
        EXPECT_TRUE(o.data_asked);
        EXPECT_TRUE(o.finished);
        EXPECT_TRUE(o.finished_ok);

        const std::string title = std::string("second picture.bmp -") + kTitle;
        EXPECT_TRUE(poll_until([&] { return desk.title(w).value_or("") == title; }, kStartTimeout))
            << "title " << desk.title(w).value_or("<none>");
        g = window_for_view(second.width, second.height + 1);
        ASSERT_TRUE(desk.wait_geometry(w, g, kDrawTimeout)) << "the window did not take the dropped picture's size";
        const Image want = view_of(second);
        const Image got = desk.wait_shot(
            g.x + kFrame, g.y + kCaption, want.width, want.height,
            [&](const Image& i) { return diff(i, want).empty(); }, kDrawTimeout, ok);
        EXPECT_TRUE(ok) << "the dropped picture is not shown: " << diff(got, want);

        ASSERT_TRUE(prog->running()) << prog->stderr_text();
        desk.close_request(w);
        const auto end = prog->wait_exit();
        ASSERT_TRUE(end.has_value());
        EXPECT_TRUE(end->exited && end->code == 0) << describe(*end);
        EXPECT_EQ(prog->stderr_text(), "");
    }
}

TEST(Drop, NoiseframeOffersNoWindowToADragSource) {
    ASSERT_TRUE(std::filesystem::exists(samples_dir() + "/CAT16.bmp")) << "build the samples target";
    TempDir dir;
    std::filesystem::copy_file(samples_dir() + "/CAT16.bmp", dir.file("CAT16.bmp"));
    write_picture(dir.file("dropped.bmp"), 40, 30, 7);
    Desktop desk;
    auto prog = desk.start(bin("noiseframe"), dir.path());
    const Window w = desk.wait_for_window_named("Form1");
    ASSERT_NE(w, 0u) << "no form; " << prog->stderr_text();
    ASSERT_TRUE(desk.wait_geometry(w, kForm));
    Image last;
    std::string why;
    ASSERT_TRUE(box_shows(desk, dir.file("CAT16.bmp"), last, why)) << why;

    // SDL would take a drop on any window that says it speaks XDND.
    for (Window each : desk.windows_of(*prog)) EXPECT_FALSE(xdnd_version(desk.dpy(), each).has_value()) << each;
    DragSource source(desk.display_name(), "file://" + dir.file("dropped.bmp") + "\r\n");
    ASSERT_TRUE(source.ok());
    const DragSource::Outcome o = source.drop_on(w, kForm.x + 100, kForm.y + 100);
    EXPECT_FALSE(o.aware);
    EXPECT_FALSE(o.data_asked);

    // It goes on as before: the same picture, the same title, and it closes.
    EXPECT_TRUE(box_shows(desk, dir.file("CAT16.bmp"), last, why)) << why;
    EXPECT_EQ(desk.title(w).value_or("<none>"), "Form1");
    ASSERT_TRUE(prog->running()) << prog->stderr_text();
    desk.close_request(w);
    const auto end = prog->wait_exit();
    ASSERT_TRUE(end.has_value()) << "still running";
    EXPECT_TRUE(end->exited && end->code == 0) << describe(*end);
}
