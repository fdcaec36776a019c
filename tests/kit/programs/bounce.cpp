// BOUNCE.CPP -- A ball bouncing in the window, moved by a timer.
#include <windows.h>

#define ID_TIMER 1

LRESULT CALLBACK WndProc(HWND, UINT, WPARAM, LPARAM);

int WINAPI WinMain(HINSTANCE hInstance, HINSTANCE hPrevInstance, LPSTR lpCmdLine, int nCmdShow)
{
    static TCHAR szAppName[] = TEXT("Bounce");
    WNDCLASS wndclass;
    HWND hwnd;
    MSG msg;

    UNREFERENCED_PARAMETER(hPrevInstance);
    UNREFERENCED_PARAMETER(lpCmdLine);
    // Zeroing first gives the fields not assigned below, such as the menu name and the extra byte
    // counts, a value of zero or NULL.
    ZeroMemory(&wndclass, sizeof(wndclass));
    wndclass.style = CS_HREDRAW | CS_VREDRAW;
    wndclass.lpfnWndProc = WndProc;
    wndclass.hInstance = hInstance;
    wndclass.hIcon = LoadIcon(NULL, IDI_APPLICATION);
    wndclass.hCursor = LoadCursor(NULL, IDC_ARROW);
    wndclass.hbrBackground = (HBRUSH)GetStockObject(WHITE_BRUSH);
    wndclass.lpszClassName = szAppName;
    if (!RegisterClass(&wndclass)) {
        MessageBox(NULL, TEXT("Cannot register the window class."), szAppName, MB_ICONERROR);
        return 0;
    }
    hwnd = CreateWindow(szAppName, TEXT("Bouncing Ball"), WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT, 400,
                        300, NULL, NULL, hInstance, NULL);
    ShowWindow(hwnd, nCmdShow);
    UpdateWindow(hwnd);
    while (GetMessage(&msg, NULL, 0, 0)) {
        TranslateMessage(&msg);
        DispatchMessage(&msg);
    }
    return (int)msg.wParam;
}

LRESULT CALLBACK WndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    static int x = 20, y = 20, dx = 4, dy = 3;
    const int radius = 20;
    static int cxClient, cyClient;
    HDC hdc;
    PAINTSTRUCT ps;
    HBRUSH hBrush;

    switch (message) {
    case WM_CREATE:
        // SetTimer returns zero when it gets no timer; the -1 then makes CreateWindow destroy the
        // window again and return NULL. With NULL as the callback, the ticks arrive here as
        // WM_TIMER messages.
        if (!SetTimer(hwnd, ID_TIMER, 30, NULL)) {
            MessageBox(hwnd, TEXT("Too many clocks or timers!"), TEXT("Bounce"), MB_ICONEXCLAMATION | MB_OK);
            return -1;
        }
        return 0;
    case WM_SIZE:
        cxClient = LOWORD(lParam);
        cyClient = HIWORD(lParam);
        return 0;
    case WM_TIMER:
        x += dx;
        y += dy;
        // The step is taken first and its direction turned afterwards, so the clamps below must
        // pull the ball back inside. In a client area 384 wide, x = 366 reaches 386 at its right
        // edge: dx becomes -4, x is set back to 364, and the next tick gives 360.
        if (x - radius < 0 || x + radius > cxClient) dx = -dx;
        if (y - radius < 0 || y + radius > cyClient) dy = -dy;
        // The outer max wins when the client area is narrower than the ball, which keeps x at
        // radius.
        x = max(radius, min(x, cxClient - radius));
        y = max(radius, min(y, cyClient - radius));
        InvalidateRect(hwnd, NULL, TRUE);
        return 0;
    case WM_PAINT:
        hdc = BeginPaint(hwnd, &ps);
        hBrush = CreateSolidBrush(RGB(255, 0, 0));
        SelectObject(hdc, hBrush);
        SelectObject(hdc, GetStockObject(NULL_PEN));
        Ellipse(hdc, x - radius, y - radius, x + radius, y + radius);
        // The red brush has to leave the device context before DeleteObject, since GDI does not
        // free an object that is still selected.
        SelectObject(hdc, GetStockObject(WHITE_BRUSH));
        DeleteObject(hBrush);
        EndPaint(hwnd, &ps);
        (void)wParam;
        return 0;
    case WM_DESTROY:
        KillTimer(hwnd, ID_TIMER);
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProc(hwnd, message, wParam, lParam);
}
