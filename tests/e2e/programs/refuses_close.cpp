// A program whose window refuses to close (as one asking "save changes?"
// would until answered): it says so on standard output each time.
#include "one_window.h"

#include <cstdio>

namespace {

LRESULT CALLBACK WndProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
    case WM_CLOSE:
        std::printf("close refused\n");
        std::fflush(stdout);
        return 0;
    case WM_DESTROY: PostQuitMessage(0); return 0;
    default: return DefWindowProcA(hwnd, msg, wp, lp);
    }
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int show) {
    return run_one_window(instance, show, "RefusesClose", "refuses close", WndProc, 100, 100);
}
