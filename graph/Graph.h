// Window surface: a screen-sized back buffer tied to one top-level window.
#ifndef GRAPH_GRAPH_H
#define GRAPH_GRAPH_H

#include <windows.h>

class Graph {
public:
    // Throws "---" when a surface already exists.
    Graph(HWND& hWnd, HINSTANCE& hInstance, int mode);
    virtual ~Graph();

    virtual COLORREF GetPixel(int x, int y);
    virtual int GetWidth();
    virtual int GetHeight();

    void Show();
    // Fills the back buffer with white, as a new surface starts.
    void Clear();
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
