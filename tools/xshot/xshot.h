// Reading the real X screen and talking to top-level windows through Xlib.
#ifndef XSHOT_XSHOT_H
#define XSHOT_XSHOT_H

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Xlib's own types, declared here so that users are spared Xlib's macros.
struct _XDisplay;

namespace xshot {

using Display = ::_XDisplay;
using Window = unsigned long;  // an XID

// A pixel outside the screen; no 24-bit screen pixel can take this value.
inline constexpr std::uint32_t kOffScreen = 0xFF000000u;

struct Image {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> px;  // 0x00RRGGBB, rows top-down
    std::uint32_t at(int x, int y) const { return px[std::size_t(y) * std::size_t(width) + std::size_t(x)]; }
};

// Grabs the rectangle (x, y, w, h) of the root window. Parts of it beyond the
// screen come back as kOffScreen. Throws std::runtime_error on failure.
Image grab(Display* dpy, int x, int y, int w, int h);
Image grab_screen(Display* dpy);

// Writes an 8-bit RGB PNG. Throws std::runtime_error on failure.
void write_png(const std::string& path, const Image& img);
// Reads a PNG of any colour type, dropping alpha. Throws std::runtime_error.
Image read_png(const std::string& path);

struct Geometry {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool viewable = false;
    bool operator==(const Geometry&) const = default;
};

// Outer position (root coordinates) and size as the X server sees them.
std::optional<Geometry> geometry(Display* dpy, Window w);

// The window's title: _NET_WM_NAME (UTF-8) if set, else WM_NAME.
std::optional<std::string> title(Display* dpy, Window w);

// _NET_WM_PID, if the client set it.
std::optional<long> pid_of(Display* dpy, Window w);

// The window this one is a dialog of (WM_TRANSIENT_FOR), if it says.
std::optional<Window> transient_for(Display* dpy, Window w);

// Every window in the tree below the root, depth first.
std::vector<Window> all_windows(Display* dpy);

// Windows whose title equals `name` / that belong to `pid`.
std::vector<Window> windows_named(Display* dpy, const std::string& name);
std::vector<Window> windows_of_pid(Display* dpy, long pid);

// The desktop's close request: a WM_PROTOCOLS client message carrying
// WM_DELETE_WINDOW, as a window manager sends it for a title-bar close.
void send_close_request(Display* dpy, Window w);

}  // namespace xshot

#endif
