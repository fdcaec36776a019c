// A program that says on standard output where it believes its window is
// (GetWindowRect) whenever it is moved or sized, and where each left click
// landed in its client area.
#include "one_window.h"

#include <cstdio>

namespace {

void tell(HWND hwnd, const char* what, int cx = 0, int cy = 0) {
    RECT r{};
    GetWindowRect(hwnd, &r);
    if (what[0] == 'c') std::printf("click %d %d ", cx, cy);
    else std::printf("%s ", what);
    std::printf("rect %ld %ld %ld %ld\n", long(r.left), long(r.top), long(r.right), long(r.bottom));
    std::fflush(stdout);
}

LRESULT CALLBACK WndProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
    case WM_MOVE: tell(hwnd, "moved"); return 0;
    case WM_SIZE: tell(hwnd, "sized"); return 0;
    case WM_LBUTTONUP: tell(hwnd, "click", GET_X_LPARAM(lp), GET_Y_LPARAM(lp)); return 0;
    case WM_DESTROY: PostQuitMessage(0); return 0;
    default: return DefWindowProcA(hwnd, msg, wp, lp);
    }
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int show) {
    return run_one_window(instance, show, "TellsPlace", "tells place", WndProc, 200, 150);
}
