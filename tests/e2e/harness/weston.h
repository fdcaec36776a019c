// A private weston compositor for end-to-end tests, with Xwayland, and
// programs started on it either through Xwayland or natively.
//
//   e2e::Weston wl(e2e::Weston::Output::headless);      // 1024 x 768
//   auto prog = wl.start(e2e::bin("pixshow-CAT256"), e2e::samples_dir(), e2e::Weston::Via::xwayland);
//   e2e::Image screen = wl.shot();                       // weston's own screenshooter
//
// The headless output has no seat: nothing can be clicked there. The x11
// output is a window on a private Xvfb (host()), with the compositor's seat
// fed by real input to that window: click() and drag() at output coordinates.
#ifndef E2E_WESTON_H
#define E2E_WESTON_H

#include "harness.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace e2e {

class Weston {
public:
    enum class Output { headless, x11 };
    enum class Via { xwayland, native };

    // The desktop's own background, set by our configuration.
    static constexpr std::uint32_t kBackground = 0x204060;

    explicit Weston(Output output, int width = 1024, int height = 768);
    ~Weston();
    Weston(const Weston&) = delete;
    Weston& operator=(const Weston&) = delete;

    int width() const { return width_; }
    int height() const { return height_; }
    const std::string& socket() const { return socket_; }
    const std::string& runtime_dir() const { return runtime_.path(); }
    // The X display Xwayland serves for this compositor.
    const std::string& xwayland_display() const { return x_name_; }
    // A connection to Xwayland, for the place of X windows.
    Display* xdpy() const { return xdpy_; }

    // What a program sees on this compositor's desktop. Through Xwayland is
    // SDL's own choice there; natively is SDL_VIDEODRIVER=wayland.
    EnvChanges env(Via via) const;
    std::unique_ptr<Program> start(const std::string& exe, const std::string& workdir, Via via,
                                   const std::vector<std::string>& args = {});

    // The whole output, taken by weston-screenshooter. Throws on failure.
    Image shot();
    // Shots until `good` accepts one; the last one either way.
    Image wait_shot(const std::function<bool(const Image&)>& good, std::chrono::milliseconds timeout, bool& ok);

    // The viewable X window of the process on Xwayland; 0 on timeout or
    // when the process ends first.
    Window wait_for_x_window(Program& p, std::chrono::milliseconds timeout = kStartTimeout);

    // The X server holding the x11 output (null for headless).
    Desktop* host() { return host_.get(); }
    // Real input on the x11 output, at output coordinates.
    void click(int x, int y);
    void double_click(int x, int y);
    void drag(int x0, int y0, int x1, int y1);
    // Takes the pointer off the output, so no cursor shows in shots.
    void pointer_away();

    // Weston's log and its standard error (where Xwayland writes too).
    std::string log() const;

    // Sends the compositor `sig` (SIGSTOP and SIGCONT too) and, when the
    // signal ends it, waits until it is gone. The connection to Xwayland,
    // which goes with the compositor, is closed first: xdpy() is null after.
    void signal(int sig);

private:
    // The compositor's pointer follows motion relatively and stops at the
    // output's edges; entering its window again puts it where the X pointer is.
    void enter_at(int x, int y);

    int width_, height_;
    TempDir runtime_;  // XDG_RUNTIME_DIR, mode 0700, ours
    TempDir shots_;
    std::string socket_;
    std::string x_name_;
    std::unique_ptr<Desktop> host_;
    std::unique_ptr<Program> weston_;
    Display* xdpy_ = nullptr;
};

// The smallest rectangle holding every pixel that differs from `rgb`.
std::optional<Geometry> bounds_not(const Image& img, std::uint32_t rgb);

}  // namespace e2e

#endif
