// End-to-end test support: a private X server, programs started on it, and
// the real screen and input of that server.
//
//   e2e::Desktop desk;                                  // Xvfb 1366 x 768 x 24
//   auto prog = desk.start(e2e::bin("pixshow-CAT256"), e2e::samples_dir());
//   Window w = desk.wait_for_window(*prog);
//   auto g = desk.geometry(w);                          // outer position and size
//   xshot::Image img = desk.shot(g->x, g->y, g->width, g->height);
//   desk.close_request(w);
//   auto end = prog->wait_exit();
//
// Every wait is bounded; on timeout it returns empty / false instead of
// hanging, and a Program still running when it goes out of scope is killed.
#ifndef E2E_HARNESS_H
#define E2E_HARNESS_H

#include "xshot/xshot.h"

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace e2e {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using Image = xshot::Image;
using Geometry = xshot::Geometry;
using Display = xshot::Display;
using Window = xshot::Window;

// Generous limits: machines running the whole suite in parallel are slow.
inline constexpr std::chrono::milliseconds kStartTimeout = 30s;
inline constexpr std::chrono::milliseconds kExitTimeout = 20s;
inline constexpr std::chrono::milliseconds kDrawTimeout = 60s;

// Whether these tests, and the programs of their build, run under a sanitizer.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
inline constexpr bool kSanitized = true;
#else
inline constexpr bool kSanitized = false;
#endif
#else
inline constexpr bool kSanitized = false;
#endif

// Where the build put executables and sample images, and the source tree.
std::string bin_dir();
std::string samples_dir();
std::string source_dir();
inline std::string bin(const std::string& name) { return bin_dir() + "/" + name; }

// Polls `done` every `step` until it returns true or `timeout` passes.
bool poll_until(const std::function<bool()>& done, std::chrono::milliseconds timeout,
                std::chrono::milliseconds step = 10ms);

// A display name no X server answers at.
std::string unused_display();

// A fresh empty directory, removed with everything in it on destruction.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

struct ExitStatus {
    bool exited = false;  // normal exit with `code`; otherwise killed by `signal`
    int code = 0;
    int signal = 0;
};
std::string describe(const ExitStatus& s);

// Environment variables to set (a value) or remove (none) for a child.
using EnvChanges = std::vector<std::pair<std::string, std::optional<std::string>>>;

// A program running in its own working directory, with its standard output
// and error captured.
class Program {
public:
    // On the X server `display` only: DISPLAY set, Wayland hidden.
    Program(const std::string& exe, const std::string& workdir, const std::string& display,
            const std::vector<std::string>& args = {});
    // With our environment changed by `env`.
    Program(const std::string& exe, const std::string& workdir, const EnvChanges& env,
            const std::vector<std::string>& args);
    ~Program();  // kills the process if it still runs
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    pid_t pid() const { return pid_; }
    bool running();
    // The exit status, or empty if the process still runs after `timeout`.
    std::optional<ExitStatus> wait_exit(std::chrono::milliseconds timeout = kExitTimeout);
    void kill();
    std::string stderr_text() const;
    std::string stdout_text() const;
    // CPU time (user + system) used so far, in clock ticks; -1 once ended.
    long cpu_ticks() const;
    // Peak resident memory so far (VmHWM), in KiB; -1 once ended.
    long peak_kib() const;
    // Threads the process runs now, apart from the layer's signal watcher
    // (which waits all the program's life); 0 once ended.
    int threads() const;

private:
    pid_t pid_ = -1;
    std::optional<ExitStatus> status_;
    TempDir io_;
};

// The first viewable X window of the program's process, or 0 once it has
// ended or the time is up.
Window wait_for_viewable_window(Display* dpy, Program& p, std::chrono::milliseconds timeout);

// A private Xvfb with its own display number, ended with the object. With
// `resets`, it resets itself whenever its last client leaves, as X servers
// do by default; `args` go to Xvfb besides (say, "-extension" "MIT-SHM").
class XServer {
public:
    XServer(int width, int height, bool resets = false, const std::vector<std::string>& args = {});
    ~XServer();
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;
    const std::string& display_name() const { return name_; }
    // Ends the server (SIGTERM) and waits until it is gone.
    void stop();

private:
    pid_t pid_ = -1;
    std::string name_;
};

// A private Xvfb with its own display number, and the real screen and input
// of it. Programs started here see only this server (DISPLAY set, no Wayland).
class Desktop {
public:
    explicit Desktop(int width = 1366, int height = 768, const std::vector<std::string>& server_args = {});
    ~Desktop();
    Desktop(const Desktop&) = delete;
    Desktop& operator=(const Desktop&) = delete;

    const std::string& display_name() const { return server_.display_name(); }
    Display* dpy() const { return dpy_; }
    int width() const { return width_; }
    int height() const { return height_; }

    std::unique_ptr<Program> start(const std::string& exe, const std::string& workdir,
                                   const std::vector<std::string>& args = {});

    // The first viewable window of the process (its _NET_WM_PID); 0 on timeout
    // or when the process ends first.
    Window wait_for_window(Program& p, std::chrono::milliseconds timeout = kStartTimeout);
    // The first viewable window with this exact title; 0 on timeout.
    Window wait_for_window_named(const std::string& title, std::chrono::milliseconds timeout = kStartTimeout);
    // The first viewable window of the process with this exact title (a
    // message box beside its main window, say); 0 on timeout or when the
    // process ends first.
    Window wait_for_window_of(Program& p, const std::string& title, std::chrono::milliseconds timeout = kStartTimeout);
    // The viewable top-level windows of the process now.
    std::vector<Window> windows_of(Program& p);

    std::optional<Geometry> geometry(Window w);
    std::optional<std::string> title(Window w);
    // Polls until the window's geometry equals `want` (viewable included).
    bool wait_geometry(Window w, const Geometry& want, std::chrono::milliseconds timeout = kStartTimeout);
    // Polls until the window is destroyed or no longer viewable.
    bool wait_gone(Window w, std::chrono::milliseconds timeout = kExitTimeout);

    // Pixels of the real screen.
    Image shot(int x, int y, int w, int h);
    Image shot();
    // Polls screenshots of the rectangle until `good` accepts one; returns
    // the last one taken either way and sets `ok`.
    Image wait_shot(int x, int y, int w, int h, const std::function<bool(const Image&)>& good,
                    std::chrono::milliseconds timeout, bool& ok);
    void save_png(const Image& img, const std::string& path);

    // Real input through the XTEST extension (xdotool).
    void mouse_move(int x, int y);
    void click(int x, int y, int button = 1);
    void button(int button, bool down);  // at wherever the pointer is
    void key(const std::string& keysym);  // e.g. "Tab", "shift+Tab", "Return", "a"
    void type(const std::string& text);
    void focus(Window w);

    // What a window manager would do for the user.
    void close_request(Window w);
    void move(Window w, int x, int y);
    void resize(Window w, int width, int height);
    // Has the server send the window Expose events for all of it.
    void expose(Window w);

    // Ends the X server (SIGTERM, as `kill` would) and waits until it is
    // gone. Only display_name() may be used afterwards.
    void stop_server();

    // Runs xdotool with these arguments against this server; its exit code.
    int xdotool(const std::vector<std::string>& args);

private:
    XServer server_;
    Display* dpy_ = nullptr;
    int width_ = 0;
    int height_ = 0;
};

// Compares two images; empty when equal, else a short account of the size
// difference or the first differing pixels.
std::string diff(const Image& got, const Image& want, int max_reported = 5);
// A region of an image.
Image crop(const Image& img, int x, int y, int w, int h);
// An image of one colour.
Image solid(int w, int h, std::uint32_t rgb);
// How many pixels differ from `rgb`.
long count_not(const Image& img, std::uint32_t rgb);

// Where pixshow puts its window for a view of w x h pixels on the Desktop's
// default 1366 x 768 screen: centred, never narrower than its three caption
// boxes and a little title.
Geometry window_for_view(int w, int h);
// What pixshow's client area shows for a picture: one white row, then the
// picture.
Image view_of(const Image& picture);

// Decodes a BMP file the way the SDL library reads it, as 0x00RRGGBB rows
// top-down. Throws std::runtime_error when it cannot.
Image load_bmp(const std::string& path);
// Writes a bottom-up 24-bit BMP whose pixel (x, y) is rgb(x, y) (0x00RRGGBB).
void write_bmp24(const std::string& path, int w, int h, const std::function<std::uint32_t(int, int)>& rgb);

}  // namespace e2e

#endif
