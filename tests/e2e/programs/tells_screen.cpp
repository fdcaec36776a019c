// A program that says on standard output how large it finds the screen and
// where its window goes when maximised: once before its message loop, once
// on the loop's first message. Then it ends.
#include <windows.h>

#include <cstdio>

namespace {

constexpr UINT kTellAgain = WM_USER + 1;

void tell(HWND hwnd, const char* when) {
    ShowWindow(hwnd, SW_SHOWMAXIMIZED);
    RECT r{};
    GetWindowRect(hwnd, &r);
    std::printf("%s screen %d %d maximized %ld %ld %ld %ld\n", when, GetSystemMetrics(SM_CXSCREEN),
                GetSystemMetrics(SM_CYSCREEN), long(r.left), long(r.top), long(r.right), long(r.bottom));
    std::fflush(stdout);
    ShowWindow(hwnd, SW_RESTORE);
}

LRESULT CALLBACK WndProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
    case kTellAgain:
        tell(hwnd, "loop");
        DestroyWindow(hwnd);
        return 0;
    case WM_DESTROY: PostQuitMessage(0); return 0;
    default: return DefWindowProcA(hwnd, msg, wp, lp);
    }
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = WndProc;
    wc.hInstance = instance;
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    wc.lpszClassName = "TellsScreen";
    if (!RegisterClassA(&wc)) return 1;
    HWND hwnd = CreateWindowExA(0, "TellsScreen", "tells screen", WS_OVERLAPPEDWINDOW, 100, 100, 300, 200, nullptr,
                                nullptr, instance, nullptr);
    if (!hwnd) return 1;
    tell(hwnd, "start");
    PostMessageA(hwnd, kTellAgain, 0, 0);
    MSG m;
    while (GetMessageA(&m, nullptr, 0, 0) > 0) {
        TranslateMessage(&m);
        DispatchMessageA(&m);
    }
    return int(m.wParam);
}
