/*
 * Keeps a picture in an off-screen bitmap as large as the screen and copies it to the window when
 * Show is called. Clear and GetPixel work on that bitmap, under the same lock as Show. The view
 * size is static and separate from the bitmap: SetViewSize resizes and recentres the window but
 * leaves the pixels alone.
 */
#include "Graph.h"

#include <climits>
#include <cstdint>

int Graph::instanceCount = 0;
int Graph::viewWidth = 0;
int Graph::viewHeight = 0;

namespace {

// The allowance for frame and caption added to the view size: fixed by the
// library, whatever the system's frame metrics are.
constexpr int frameAllowanceWidth = 8;
constexpr int frameAllowanceHeight = 27;

// Sizes come straight from image headers, so sums are taken wide and
// saturated instead of overflowing.
int Saturate(std::int64_t v) {
    // Clamping keeps a width of INT_MAX plus the allowance of 8 at INT_MAX instead of wrapping
    // negative.
    if (v > INT_MAX) return INT_MAX;
    if (v < INT_MIN) return INT_MIN;
    return static_cast<int>(v);
}

}  // namespace

Graph::Graph(HWND& hWnd, HINSTANCE& hInstance, int mode)
    : hDC(nullptr),
      hMemDC(nullptr),
      hBuffer(nullptr),
      hWnd(hWnd),
      hInstance(hInstance),
      screenWidth(GetSystemMetrics(SM_CXSCREEN)),
      screenHeight(GetSystemMetrics(SM_CYSCREEN)),
      mode(mode) {
    // Thrown before the count goes up, so a refused second instance leaves the first one's count
    // and view size intact.
    if (instanceCount != 0) throw "---";
    ++instanceCount;
    viewHeight = 480;
    viewWidth = 640;

    // Modes 0 and 1 draw through the whole window's DC, frame included; others use the client area
    // and enlarge the window, 640 x 480 becoming 648 x 507.
    switch (mode) {
    case 0:
        hDC = GetWindowDC(this->hWnd);
        viewWidth = screenWidth;
        viewHeight = screenHeight;
        PlaceWindow(viewWidth, viewHeight);
        break;
    case 1:
        hDC = GetWindowDC(this->hWnd);
        PlaceWindow(viewWidth, viewHeight);
        break;
    default:
        hDC = GetDC(this->hWnd);
        PlaceWindow(Saturate(std::int64_t(viewWidth) + frameAllowanceWidth),
                    Saturate(std::int64_t(viewHeight) + frameAllowanceHeight));
        break;
    }

    hMemDC = CreateCompatibleDC(hDC);
    // Made from hDC because a new memory DC holds a monochrome bitmap, and one compatible with it
    // would lose colour.
    hBuffer = CreateCompatibleBitmap(hDC, screenWidth, screenHeight);
    SelectObject(hMemDC, hBuffer);
    SelectObject(hMemDC, GetStockObject(WHITE_BRUSH));
    PatBlt(hMemDC, 0, 0, screenWidth, screenHeight, PATCOPY);

    InitializeCriticalSection(&surfaceLock);
}

Graph::~Graph() {
    --instanceCount;
    ReleaseDC(hWnd, hDC);
    // The DC goes first, since a bitmap still selected into a DC cannot be deleted.
    DeleteDC(hMemDC);
    DeleteObject(hBuffer);
    DeleteCriticalSection(&surfaceLock);
}

void Graph::PlaceWindow(int width, int height) {
    // Centres by the view size, not by the width and height passed, so callers set the view first.
    // On a 1920 x 1080 screen a 640 x 480 view lands at (640, 300).
    SetWindowPos(hWnd, HWND_TOP, screenWidth / 2 - viewWidth / 2, screenHeight / 2 - viewHeight / 2, width, height,
                 SWP_SHOWWINDOW);
}

COLORREF Graph::GetPixel(int x, int y) {
    EnterCriticalSection(&surfaceLock);
    COLORREF color = ::GetPixel(hMemDC, x, y);
    LeaveCriticalSection(&surfaceLock);
    return color;
}

int Graph::GetWidth() { return viewWidth; }

int Graph::GetHeight() { return viewHeight; }

void Graph::Show() {
    EnterCriticalSection(&surfaceLock);
    BitBlt(hDC, 0, 0, screenWidth, screenHeight, hMemDC, 0, 0, SRCCOPY);
    LeaveCriticalSection(&surfaceLock);
}

void Graph::Clear() {
    EnterCriticalSection(&surfaceLock);
    HGDIOBJ brush = SelectObject(hMemDC, GetStockObject(WHITE_BRUSH));
    PatBlt(hMemDC, 0, 0, screenWidth, screenHeight, PATCOPY);
    SelectObject(hMemDC, brush);
    LeaveCriticalSection(&surfaceLock);
}

void Graph::SetViewSize(int width, int height) {
    viewWidth = width;
    viewHeight = height;
    // No lock here: SetWindowPos waits for the window's thread, which may be
    // waiting for the lock in Show.
    PlaceWindow(Saturate(std::int64_t(viewWidth) + frameAllowanceWidth),
                Saturate(std::int64_t(viewHeight) + frameAllowanceHeight));
}
