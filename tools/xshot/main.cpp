// xshot OUT.png [X Y W H]: writes the X screen of $DISPLAY, or a rectangle of
// it, to a PNG file.
#include "xshot/xshot.h"

#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

namespace {

// The whole string must be a number: "12px" stops at the p and an empty string leaves end at s, so
// both fail and out keeps its old value. The range check makes the narrowing to int exact and
// keeps the x + w sum in grab within 200000.
bool parse_int(const char* s, int& out) {
    char* end = nullptr;
    const long v = std::strtol(s, &end, 10);
    if (end == s || *end != '\0' || v < -100000 || v > 100000) return false;
    out = int(v);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2 && argc != 6) {
        std::fprintf(stderr, "usage: xshot OUT.png [X Y W H]\n");
        return 2;
    }
    int r[4] = {0, 0, 0, 0};
    if (argc == 6) {
        for (int i = 0; i < 4; ++i) {
            if (!parse_int(argv[2 + i], r[i])) {
                std::fprintf(stderr, "xshot: not a number: %s\n", argv[2 + i]);
                return 2;
            }
        }
        // X and Y may be negative, since grab fills the part beyond the screen itself.
        if (r[2] <= 0 || r[3] <= 0) {
            std::fprintf(stderr, "xshot: width and height must be positive\n");
            return 2;
        }
    }
    Display* dpy = XOpenDisplay(nullptr);
    if (!dpy) {
        const char* name = std::getenv("DISPLAY");
        std::fprintf(stderr, "xshot: cannot open display %s\n", name ? name : "(DISPLAY not set)");
        return 1;
    }
    // The result is kept in rc so that the display is closed after a failed grab or write too.
    int rc = 0;
    try {
        const xshot::Image img = argc == 6 ? xshot::grab(dpy, r[0], r[1], r[2], r[3]) : xshot::grab_screen(dpy);
        xshot::write_png(argv[1], img);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        rc = 1;
    }
    XCloseDisplay(dpy);
    return rc;
}
