// A program that says on standard output what its window gets and believes:
// each key pressed in it, and, whenever it is sized, the kind of the sizing
// and whether it takes itself for minimised (IsIconic) or maximised (IsZoomed).
#include "one_window.h"

#include <cstdio>

namespace {

LRESULT CALLBACK WndProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
    case WM_KEYDOWN:
        std::printf("key %u\n", unsigned(wp));
        std::fflush(stdout);
        return 0;
    case WM_SIZE:
        std::printf("size %u iconic %d zoomed %d\n", unsigned(wp), IsIconic(hwnd) ? 1 : 0, IsZoomed(hwnd) ? 1 : 0);
        std::fflush(stdout);
        return 0;
    case WM_DESTROY: PostQuitMessage(0); return 0;
    default: return DefWindowProcA(hwnd, msg, wp, lp);
    }
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int show) {
    return run_one_window(instance, show, "TellsState", "tells state", WndProc, 100, 100);
}
