// A program that says on standard output each WM_ACTIVATE its window gets:
// the code (low word of wParam) and the minimised flag (high word). Its
// window stands at the x the command line gives (100 without one).
#include "one_window.h"

#include <cstdio>
#include <cstdlib>

namespace {

LRESULT CALLBACK WndProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
    case WM_ACTIVATE:
        std::printf("activate %u %u\n", unsigned(LOWORD(wp)), HIWORD(wp) ? 1u : 0u);
        std::fflush(stdout);
        return DefWindowProcA(hwnd, msg, wp, lp);
    case WM_DESTROY: PostQuitMessage(0); return 0;
    default: return DefWindowProcA(hwnd, msg, wp, lp);
    }
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR cmd, int show) {
    const int x = cmd && *cmd ? std::atoi(cmd) : 100;
    return run_one_window(instance, show, "TellsActivation", "tells activation", WndProc, x, 100);
}
