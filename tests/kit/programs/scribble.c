/* SCRIBBLE.C -- Draws with the mouse while the left button is held. */
#include <windows.h>

#define MAXPOINTS 4096

/* Points of all strokes lie one after another; starts[i] is TRUE where points[i] begins a new
   stroke. The first count entries of both arrays are in use. */
static POINT points[MAXPOINTS];
static BOOL starts[MAXPOINTS];
static int count;
/* The strokes are kept under a lock, as a program that records them from
   another thread would. */
static CRITICAL_SECTION strokes;

static void AddPoint(int x, int y, BOOL start)
{
    EnterCriticalSection(&strokes);
    /* Once the arrays are full, further points are dropped without a word and count stays at
       MAXPOINTS. */
    if (count < MAXPOINTS) {
        points[count].x = x;
        points[count].y = y;
        starts[count] = start;
        count++;
    }
    LeaveCriticalSection(&strokes);
}

static void DrawStrokes(HDC hdc, int from)
{
    HPEN pen = CreatePen(PS_SOLID, 1, RGB(0, 0, 255));
    HGDIOBJ old = SelectObject(hdc, pen);
    int first, i;
    EnterCriticalSection(&strokes);
    /* Drawing begins one point before the new ones so that the new segment joins the line already
       on screen. With from = 5 and six points, the pen moves to points[4] and draws to points[5];
       with from = 0 it begins at the first point. */
    first = max(from - 1, 0);
    for (i = first; i < count; i++) {
        if (starts[i] || i == first)
            MoveToEx(hdc, points[i].x, points[i].y, NULL);
        else
            LineTo(hdc, points[i].x, points[i].y);
    }
    LeaveCriticalSection(&strokes);
    /* The pen must be out of the device context before it is deleted. */
    SelectObject(hdc, old);
    DeleteObject(pen);
}

LRESULT CALLBACK WndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    HDC hdc;
    PAINTSTRUCT ps;
    int before;

    switch (message) {
    case WM_LBUTTONDOWN:
        /* Capture keeps mouse messages coming when the pointer is dragged outside the window.
           Coordinates can then be negative, which the GET_X_LPARAM and GET_Y_LPARAM macros
           preserve. */
        SetCapture(hwnd);
        AddPoint(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam), TRUE);
        return 0;
    case WM_MOUSEMOVE:
        if (wParam & MK_LBUTTON) {
            /* The count before the new point tells DrawStrokes where to resume, so a move draws
               one segment and not the whole picture. */
            before = count;
            AddPoint(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam), FALSE);
            hdc = GetDC(hwnd);
            DrawStrokes(hdc, before);
            ReleaseDC(hwnd, hdc);
        }
        return 0;
    case WM_LBUTTONUP:
        ReleaseCapture();
        return 0;
    case WM_PAINT:
        hdc = BeginPaint(hwnd, &ps);
        DrawStrokes(hdc, 0);
        EndPaint(hwnd, &ps);
        return 0;
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProc(hwnd, message, wParam, lParam);
}

int WINAPI WinMain(HINSTANCE hInstance, HINSTANCE hPrevInstance, LPSTR lpCmdLine, int nCmdShow)
{
    WNDCLASS wc = {0};
    HWND hwnd;
    MSG msg;

    (void)hPrevInstance;
    (void)lpCmdLine;
    /* The lock must exist before the window does, because UpdateWindow already leads to WM_PAINT
       and so to DrawStrokes. */
    InitializeCriticalSection(&strokes);

    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = WndProc;
    wc.hInstance = hInstance;
    wc.hIcon = LoadIcon(NULL, IDI_APPLICATION);
    wc.hCursor = LoadCursor(NULL, IDC_CROSS);
    wc.hbrBackground = (HBRUSH)GetStockObject(WHITE_BRUSH);
    wc.lpszClassName = TEXT("Scribble");
    if (!RegisterClass(&wc)) {
        MessageBox(NULL, TEXT("Cannot register the window class."), TEXT("Scribble"), MB_OK | MB_ICONERROR);
        return 1;
    }
    hwnd = CreateWindow(TEXT("Scribble"), TEXT("Scribble"), WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT, 400,
                        300, NULL, NULL, hInstance, NULL);
    ShowWindow(hwnd, nCmdShow);
    UpdateWindow(hwnd);
    /* The comparison with 0 also ends the loop when GetMessage fails with -1. */
    while (GetMessage(&msg, NULL, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessage(&msg);
    }
    DeleteCriticalSection(&strokes);
    return (int)msg.wParam;
}
