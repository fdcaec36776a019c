// xclose PID: asks every window of that process to close, as the desktop's
// close button does. Exits 1 when the process has no window.
#include "xshot/xshot.h"

#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    char* end = nullptr;
    const long pid = argc == 2 ? std::strtol(argv[1], &end, 10) : 0;
    if (argc != 2 || end == argv[1] || *end != '\0' || pid <= 0) {
        std::fprintf(stderr, "usage: xclose PID\n");
        return 2;
    }
    Display* dpy = XOpenDisplay(nullptr);
    if (!dpy) {
        std::fprintf(stderr, "xclose: cannot open display\n");
        return 1;
    }
    int sent = 0;
    for (Window w : xshot::windows_of_pid(dpy, pid)) {
        xshot::send_close_request(dpy, w);
        ++sent;
    }
    XCloseDisplay(dpy);
    if (sent == 0) {
        std::fprintf(stderr, "xclose: no window of process %ld\n", pid);
        return 1;
    }
    return 0;
}
