// Settings the display libraries read from the environment.
#include "backend.h"

#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace win32 {

namespace {

// With no session bus to be found, libdbus (which SDL's video start asks
// for one) forks to autolaunch a bus, and its child runs code that is not
// safe after a fork: under AddressSanitizer it was seen to hang for good,
// with the program waiting on it and never showing a window. Where there is
// no bus, none is looked for.
void no_bus_autolaunch() {
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (address && *address) return;
    if (const char* run = std::getenv("XDG_RUNTIME_DIR"); run && *run) {
        struct stat st {};
        if (::stat((std::string(run) + "/bus").c_str(), &st) == 0 && S_ISSOCK(st.st_mode)) return;
    }
    setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
}

}  // namespace

// SDL's X11 start opens an input method, and Xlib's builds the locale's whole
// compose table for it: 12-30 ms of a UTF-8 locale's start on this kind of
// machine, the largest part of SDL's video start. The layer takes no typed
// text from SDL (keys are read as keys), so where the user has chosen no
// compose table of their own, Xlib is given an empty one.
// Both settings are made before other threads run: setenv may free the
// array that a getenv on another thread (fontconfig's) is reading.
void prepare_display_environment() {
    no_bus_autolaunch();
    if (std::getenv("XCOMPOSEFILE")) return;
    // SDL's Wayland driver reads the same variable through xkbcommon, which
    // cannot read /dev/null and says so on stderr at every start.
    const char* display = std::getenv("DISPLAY");
    const char* named = std::getenv("SDL_VIDEODRIVER");
    if (!display || !*display || (named && *named && std::strcmp(named, "x11") != 0)) return;
    if (const char* home = std::getenv("HOME"); home && *home) {
        struct stat st {};
        if (::stat((std::string(home) + "/.XCompose").c_str(), &st) == 0) return;
    }
    setenv("XCOMPOSEFILE", "/dev/null", 0);
}

}  // namespace win32
