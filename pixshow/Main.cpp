#include <windows.h>

#include <cstdio>
#include <new>

#include "Viewer.h"

LRESULT CALLBACK WndProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_DESTROY:
        PostQuitMessage(0);
        break;
    case WM_PAINT:
        if (theSurface) theSurface->Show();
        break;
    }
    return DefWindowProcA(hWnd, message, wParam, lParam);
}

DWORD WINAPI LoaderThread(LPVOID) {
    int width = theSurface->GetWidth();
    int height = theSurface->GetHeight();
    theSurface->SetViewSize(width, height);
    DrawBitmapFile();
    theSurface->Show();
    return 0;
}

int WINAPI WinMain(HINSTANCE hInstance, HINSTANCE, LPSTR, int nCmdShow) {
    WNDCLASSA wc;
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = WndProc;
    wc.cbClsExtra = 0;
    wc.cbWndExtra = 0;
    wc.hInstance = hInstance;
    wc.hIcon = nullptr;
    wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    wc.lpszMenuName = "Menu_one";
    wc.lpszClassName = "NAME";
    if (!RegisterClassA(&wc)) return 0;

    HWND hWnd = CreateWindowExA(0, "NAME", " Graphics Library 1.0", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT,
                                CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, hInstance, nullptr);
    if (!hWnd) {
        std::fprintf(stderr, "pixshow: cannot create the main window\n");
        return 0;
    }

    WinGr* surface = nullptr;
    try {
        surface = new (std::nothrow) WinGr(hWnd, hInstance, 2);
    } catch (...) {
        surface = nullptr;
    }
    theSurface = surface;

    if (theSurface) {
        CreateThread(nullptr, 0, LoaderThread, hWnd, 0, nullptr);
    } else {
        // The window still works and closes; it just stays empty.
        std::fprintf(stderr, "pixshow: cannot create the drawing surface\n");
    }

    ShowWindow(hWnd, nCmdShow);
    UpdateWindow(hWnd);

    MSG msg;
    while (GetMessageA(&msg, nullptr, 0, 0)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    return int(msg.wParam);
}
