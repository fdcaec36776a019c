/*------------------------------------------------------------
   HELLOWIN.CPP -- Displays a square and a greeting in its window,
                   the way first programs of Windows courses do.
  ------------------------------------------------------------*/
#include <Windows.h>
#include <tchar.h>

LRESULT CALLBACK WndProc(HWND, UINT, WPARAM, LPARAM);

int WINAPI WinMain(HINSTANCE hInstance, HINSTANCE hPrevInstance, PSTR szCmdLine, int iCmdShow)
{
    static TCHAR szAppName[] = TEXT("HelloWin");
    HWND hwnd;
    MSG msg;
    WNDCLASS wndclass;

    UNREFERENCED_PARAMETER(hPrevInstance);
    UNREFERENCED_PARAMETER(szCmdLine);

    // The structure is not zeroed, so each of its ten fields has to be assigned before
    // RegisterClass reads it. The two redraw styles repaint the whole window on a resize, which
    // the centred square needs because its place and size come from the client area.
    wndclass.style = CS_HREDRAW | CS_VREDRAW;
    wndclass.lpfnWndProc = WndProc;
    wndclass.cbClsExtra = 0;
    wndclass.cbWndExtra = 0;
    wndclass.hInstance = hInstance;
    wndclass.hIcon = LoadIcon(NULL, IDI_APPLICATION);
    wndclass.hCursor = LoadCursor(NULL, IDC_ARROW);
    wndclass.hbrBackground = (HBRUSH)GetStockObject(WHITE_BRUSH);
    wndclass.lpszMenuName = NULL;
    wndclass.lpszClassName = szAppName;

    if (!RegisterClass(&wndclass)) {
        MessageBox(NULL, TEXT("This program requires Windows NT!"), szAppName, MB_ICONERROR);
        return 0;
    }

    hwnd = CreateWindow(szAppName, TEXT("The Hello Program"), WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT,
                        400, 300, NULL, NULL, hInstance, NULL);

    ShowWindow(hwnd, iCmdShow);
    UpdateWindow(hwnd);

    while (GetMessage(&msg, NULL, 0, 0)) {
        TranslateMessage(&msg);
        DispatchMessage(&msg);
    }
    return (int)msg.wParam;
}

LRESULT CALLBACK WndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    HDC hdc;
    PAINTSTRUCT ps;
    RECT rect;
    TCHAR szSize[64];
    int side, cx, cy;
    HBRUSH hBrush;

    switch (message) {
    case WM_PAINT:
        hdc = BeginPaint(hwnd, &ps);
        GetClientRect(hwnd, &rect);
        cx = rect.right / 2;
        cy = rect.bottom / 2;
        // The square takes half the shorter side of the client area, but at least 10 pixels. A
        // client area of 300 x 200 gives side 100 around the centre (150, 100), so the corners are
        // (100, 50) and (200, 150).
        side = min(rect.right, rect.bottom) / 2;
        side = max(side, 10);

        hBrush = CreateSolidBrush(RGB(255, 0, 0));
        SelectObject(hdc, hBrush);
        SelectObject(hdc, GetStockObject(BLACK_PEN));
        Rectangle(hdc, cx - side / 2, cy - side / 2, cx + side / 2, cy + side / 2);
        // Selecting a stock brush releases the red one, which GDI would not delete while it is in
        // use by the device context.
        SelectObject(hdc, GetStockObject(WHITE_BRUSH));
        DeleteObject(hBrush);

        // The greeting needs at most 41 characters and a terminator, even with two
        // eleven-character numbers, so it fits the 64 of szSize.
        _stprintf(szSize, _T("Hello, Windows! %d x %d"), (int)rect.right, (int)rect.bottom);
        TextOut(hdc, 4, 4, szSize, lstrlen(szSize));
        EndPaint(hwnd, &ps);
        return 0;

    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProc(hwnd, message, wParam, lParam);
}
