// Window surface: a screen-sized back buffer tied to one top-level window.
// Drawing goes to the back buffer (hMemDC); Show() copies it to the window,
// so call it after drawing and from WM_PAINT. hMemDC may be drawn on with
// GDI calls directly by one thread at a time; GetPixel, Show, Clear and
// WinGr::PutPixel take the surface's lock themselves.
#ifndef GRAPH_GRAPH_H
#define GRAPH_GRAPH_H

#include <windows.h>

class Graph {
public:
    // One surface per process: throws the string "---" when a surface
    // already exists. The window is placed centred on the screen and shown;
    // mode 0 draws on the whole window (its frame too) at the size of the
    // screen, mode 1 on the whole window at 640 x 480, and mode 2 (anything
    // else) on the client area, the window sized so that the client area is
    // 640 x 480. The back buffer starts white.
    Graph(HWND& hWnd, HINSTANCE& hInstance, int mode);
    virtual ~Graph();

    virtual COLORREF GetPixel(int x, int y);
    virtual int GetWidth();
    virtual int GetHeight();

    void Show();
    // Fills the back buffer with white, as a new surface starts.
    void Clear();
    // Resizes the window for a drawing of this size (the client area, in
    // mode 2); GetWidth and GetHeight give it back.
    void SetViewSize(int width, int height);

    HDC hDC;
    HDC hMemDC;
    HBITMAP hBuffer;
    HWND hWnd;
    HINSTANCE hInstance;
    int screenWidth;
    int screenHeight;
    int mode;

    static int instanceCount;
    static int viewWidth;
    static int viewHeight;

protected:
    // Guards every use of hMemDC (and of hDC while the buffer is copied into
    // it); held for one platform call at a time, never across SetWindowPos.
    // Waiters go in the order they came, so plotting without pause cannot
    // keep a repaint out, nor back-to-back repaints the plotting.
    CRITICAL_SECTION surfaceLock;

private:
    void PlaceWindow(int width, int height);
};

#endif
