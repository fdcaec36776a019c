/*
 * Runs weston in a private runtime directory and returns from construction only once the
 * compositor is usable: socket and Xwayland up, its window placed when it runs on a host X server,
 * background drawn. Programs are started with an environment pointing at that socket and display.
 * Pictures come from a separate screenshooter process, and input is made by xdotool on the host
 * server. Each start-up step depends on the one before, and teardown goes the other way: X
 * connection, compositor, host.
 */
#include "weston.h"

#include <X11/Xlib.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace e2e {
namespace {

namespace fs = std::filesystem;

// With [[noreturn]], shot() can end in fail() without a return statement after it.
[[noreturn]] void fail(const std::string& what) { throw std::runtime_error("e2e: weston: " + what); }

// A file that is missing or empty gives an empty string, so the start-up poll can call log()
// before weston has made its log.
std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Xlib's default handler ends the process on an X error, and a window that vanishes between two
// queries is enough to cause one.
int ignore_x_error(Display*, XErrorEvent*) { return 0; }

// No panel, no animations, no screen lock or blanking, one plain colour
// behind the windows: the shots then show the programs and nothing else.
const char kConfig[] =
    "[core]\n"
    "idle-time=0\n"
    "[shell]\n"
    "background-color=0xff204060\n"
    "panel-position=none\n"
    "locking=false\n"
    "animation=none\n"
    "close-animation=none\n"
    "startup-animation=none\n"
    "focus-animation=none\n";

// Where the host pointer goes to leave the output window.
constexpr int kOutside = 8;

}  // namespace

Weston::Weston(Output output, int width, int height) : width_(width), height_(height) {
    // Weston binds Xwayland's sockets itself but does not make their folder,
    // which X servers make: on a machine where none has run yet it is missing.
    if (::mkdir("/tmp/.X11-unix", 01777) == 0) ::chmod("/tmp/.X11-unix", 01777);
    for (const char* exe : {"/usr/bin/weston", "/usr/bin/weston-screenshooter", "/usr/bin/Xwayland"})
        if (!fs::exists(exe)) fail(std::string(exe) + " is missing; ./run tests installs it");
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // weston starts and reads it.
    std::ofstream(runtime_.file("weston.ini")) << kConfig;
    socket_ = "wl-e2e";
    std::vector<std::string> args{"--socket=" + socket_, "--config=" + runtime_.file("weston.ini"),
                                  "--log=" + runtime_.file("weston.log"), "--xwayland",
                                  // The screenshooter is offered only with it.
                                  "--debug", "--use-pixman", "--width=" + std::to_string(width),
                                  "--height=" + std::to_string(height)};
    // DISPLAY has to stay the fourth entry: the x11 branch below fills it in as env[3].
    EnvChanges env{{"XDG_RUNTIME_DIR", runtime_.path()},
                   {"WAYLAND_DISPLAY", std::nullopt},
                   {"WAYLAND_SOCKET", std::nullopt},
                   {"DISPLAY", std::nullopt}};
    // For 1024 x 768 the host screen is 1056 x 800, so the point pointer_away() uses, (1032, 776),
    // is on the host but off the output.
    if (output == Output::x11) {
        // Room beside the output window to take the pointer out of it.
        host_ = std::make_unique<Desktop>(width + 2 * kOutside + 16, height + 2 * kOutside + 16);
        args.push_back("--backend=x11-backend.so");
        env[3].second = host_->display_name();
    } else {
        args.push_back("--backend=headless-backend.so");
    }
    weston_ = std::make_unique<Program>("/usr/bin/weston", runtime_.path(), env, args);

    // Up once it listens on its socket and has named Xwayland's display.
    const std::string socket_path = runtime_.file(socket_);
    const bool up = poll_until(
        [&] {
            // Stops waiting early when weston has died; x_name_ is then still empty, which the
            // check after the poll turns into a failure.
            if (!weston_->running()) return true;
            const std::string l = log();
            const auto at = l.find("xserver listening on display ");
            // The line must be complete, or a display such as ":12" could be read as ":1" while it
            // is still being written.
            if (at == std::string::npos || l.find('\n', at) == std::string::npos || !fs::exists(socket_path))
                return false;
            // 29 is the length of the searched text, so reading starts at the display name and
            // stops at whitespace.
            std::istringstream in(l.substr(at + 29));
            in >> x_name_;
            return true;
        },
        kStartTimeout, 20ms);
    if (!up || x_name_.empty()) fail("did not start:\n" + log());

    // Xwayland starts on the first X connection.
    XSetErrorHandler(ignore_x_error);
    // Also ends when weston dies, leaving xdpy_ null for the next check.
    poll_until([&] { return (xdpy_ = XOpenDisplay(x_name_.c_str())) != nullptr || !weston_->running(); }, kStartTimeout,
               50ms);
    if (!xdpy_) fail("Xwayland on " + x_name_ + " did not answer:\n" + log());

    if (host_) {
        // The output window, mapped at the host's corner.
        const bool mapped = poll_until(
            [&] {
                for (Window w : xshot::windows_named(host_->dpy(), "Weston Compositor - screen0")) {
                    const auto g = host_->geometry(w);
                    // At (0, 0) output coordinates equal host coordinates, which is why enter_at()
                    // passes x and y on unchanged.
                    if (g && g->viewable && g->x == 0 && g->y == 0) return true;
                }
                return !weston_->running();
            },
            kStartTimeout, 20ms);
        if (!mapped || !weston_->running()) fail("the output window did not appear:\n" + log());
        pointer_away();
    }
    // The desktop is drawn once the shell's background shows.
    bool drawn = false;
    // kBackground must agree with background-color in kConfig. A screenshooter failure throws out
    // of this wait instead of being retried.
    wait_shot([](const Image& i) { return i.width > 0 && i.at(i.width / 2, i.height / 2) == kBackground; },
              kStartTimeout, drawn);
    if (!drawn) fail("the desktop never showed its background:\n" + log());
}

Weston::~Weston() {
    if (xdpy_) XCloseDisplay(xdpy_);
    xdpy_ = nullptr;
    // Asked to end, weston removes Xwayland's lock file and socket itself.
    if (weston_ && weston_->running()) {
        ::kill(weston_->pid(), SIGTERM);
        weston_->wait_exit(5s);
    }
    // The compositor goes before the host, since its output window lives on that X server; if
    // SIGTERM did not end it, it is killed here.
    weston_.reset();
    host_.reset();
}

// The connection is closed before the signal because Xlib ends the process when it finds its
// server gone. It is not reopened, even after SIGCONT, so wait_for_x_window() has no display to
// use from then on.
void Weston::signal(int sig) {
    if (xdpy_) XCloseDisplay(xdpy_);
    xdpy_ = nullptr;
    ::kill(weston_->pid(), sig);
    if (sig != SIGSTOP && sig != SIGCONT) weston_->wait_exit();
}

EnvChanges Weston::env(Via via) const {
    EnvChanges e{{"XDG_RUNTIME_DIR", runtime_.path()}, {"WAYLAND_DISPLAY", socket_},
                 {"WAYLAND_SOCKET", std::nullopt},     {"DISPLAY", x_name_},
                 {"SDL_VIDEODRIVER", std::nullopt},    {"LAYER_BACKEND", std::nullopt}};
    // e[4] is SDL_VIDEODRIVER, the only difference between the two ways; both get the Wayland
    // socket and the X display.
    if (via == Via::native) e[4].second = "wayland";
    return e;
}

std::unique_ptr<Program> Weston::start(const std::string& exe, const std::string& workdir, Via via,
                                       const std::vector<std::string>& args) {
    return std::make_unique<Program>(exe, workdir, env(via), args);
}

// The directory is emptied first, so whatever .png is found afterwards belongs to this run and its
// name does not matter.
Image Weston::shot() {
    for (const auto& f : fs::directory_iterator(shots_.path())) fs::remove(f.path());
    Program shooter("/usr/bin/weston-screenshooter", shots_.path(),
                    EnvChanges{{"XDG_RUNTIME_DIR", runtime_.path()}, {"WAYLAND_DISPLAY", socket_}}, {});
    const auto end = shooter.wait_exit();
    if (!end || !end->exited || end->code != 0)
        fail("weston-screenshooter failed (" + (end ? describe(*end) : std::string("still running")) +
             "): " + shooter.stderr_text());
    for (const auto& f : fs::directory_iterator(shots_.path()))
        if (f.path().extension() == ".png") return xshot::read_png(f.path().string());
    fail("weston-screenshooter wrote no picture: " + shooter.stderr_text());
}

Image Weston::wait_shot(const std::function<bool(const Image&)>& good, std::chrono::milliseconds timeout, bool& ok) {
    Image last;
    ok = poll_until(
        [&] {
            last = shot();
            return good(last);
        },
        timeout, 50ms);
    return last;
}

Window Weston::wait_for_x_window(Program& p, std::chrono::milliseconds timeout) {
    return wait_for_viewable_window(xdpy_, p, timeout);
}

void Weston::pointer_away() {
    // The compositor keeps drawing its cursor where the pointer left: in the
    // bottom-right corner, little of it shows.
    if (host_) enter_at(width_ - 1, height_ - 1);
    // Does nothing on the headless output, unlike enter_at(), which throws there.
    if (host_) host_->mouse_move(width_ + kOutside, height_ + kOutside);
}

void Weston::enter_at(int x, int y) {
    if (!host_) fail("the headless output takes no input");
    // Leaves the window first, then enters at the target; the pauses give the compositor time to
    // handle each motion.
    host_->xdotool({"mousemove", std::to_string(width_ + kOutside), std::to_string(height_ + kOutside), "sleep", "0.05",
                    "mousemove", std::to_string(x), std::to_string(y), "sleep", "0.05"});
}

void Weston::click(int x, int y) {
    enter_at(x, y);
    host_->xdotool({"mousedown", "1", "sleep", "0.08", "mouseup", "1"});
}

// The second press comes about 0.18 s after the first.
void Weston::double_click(int x, int y) {
    enter_at(x, y);
    host_->xdotool({"mousedown", "1", "sleep", "0.08", "mouseup", "1", "sleep", "0.1", "mousedown", "1", "sleep",
                    "0.08", "mouseup", "1"});
}

void Weston::drag(int x0, int y0, int x1, int y1) {
    enter_at(x0, y0);
    // The moves below bypass enter_at(), which would take the pointer off the output with the
    // button held. Multiplying before dividing makes the last step land exactly on the target:
    // from 0 to 10 the stops are 2, 5, 7, 10.
    host_->xdotool({"mousedown", "1", "sleep", "0.15"});
    // Small steps, as a hand moves: the compositor's move follows each.
    for (int i = 1; i <= 4; ++i)
        host_->xdotool({"mousemove", std::to_string(x0 + (x1 - x0) * i / 4), std::to_string(y0 + (y1 - y0) * i / 4),
                        "sleep", "0.05"});
    host_->xdotool({"sleep", "0.15", "mouseup", "1"});
}

std::string Weston::log() const {
    return slurp(runtime_.file("weston.log")) + (weston_ ? weston_->stderr_text() : std::string());
}

std::optional<Geometry> bounds_not(const Image& img, std::uint32_t rgb) {
    // The bounds start inside out, so x1 stays -1 when no pixel differs. Differing pixels at (3,
    // 2) and (5, 6) give x 3, y 2, width 3, height 5.
    int x0 = img.width, y0 = img.height, x1 = -1, y1 = -1;
    for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < img.width; ++x)
            if (img.at(x, y) != rgb) {
                x0 = std::min(x0, x);
                y0 = std::min(y0, y);
                x1 = std::max(x1, x);
                y1 = std::max(y1, y);
            }
    if (x1 < 0) return std::nullopt;
    return Geometry{x0, y0, x1 - x0 + 1, y1 - y0 + 1, true};
}

}  // namespace e2e
