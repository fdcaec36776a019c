// What the little test programs share: one top-level window of their own
// class and the message loop, until the window is destroyed.
#pragma once

#include <windows.h>

inline int run_one_window(HINSTANCE instance, int show, const char* class_name, const char* title, WNDPROC proc, int x,
                          int y) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = proc;
    wc.hInstance = instance;
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    wc.lpszClassName = class_name;
    if (!RegisterClassA(&wc)) return 1;
    HWND hwnd =
        CreateWindowExA(0, class_name, title, WS_OVERLAPPEDWINDOW, x, y, 300, 200, nullptr, nullptr, instance, nullptr);
    if (!hwnd) return 1;
    ShowWindow(hwnd, show);
    UpdateWindow(hwnd);
    MSG m;
    while (GetMessageA(&m, nullptr, 0, 0) > 0) {
        TranslateMessage(&m);
        DispatchMessageA(&m);
    }
    return int(m.wParam);
}
