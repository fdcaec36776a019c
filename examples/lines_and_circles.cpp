// Lines and circles plotted with WinGr::PutPixel in the sixteen colours of
// the 16-colour palette: line i runs from (20, 20 + 28 i) to (300, 40 + 28 i),
// circle i is centred on (470, 240) with radius 8 + 10 i. Colour 15 is the
// white of the background.
#include <WinGr.h>

#include <cstdlib>

namespace {

WinGr* surface = nullptr;

// Bresenham's line, both ends included.
void Line(int x0, int y0, int x1, int y1, int color) {
    int dx = std::abs(x1 - x0), sx = x0 < x1 ? 1 : -1;
    int dy = -std::abs(y1 - y0), sy = y0 < y1 ? 1 : -1;
    int err = dx + dy;
    for (;;) {
        int x = x0, y = y0, c = color;  // PutPixel takes variables
        surface->PutPixel(x, y, c);
        if (x0 == x1 && y0 == y1) break;
        const int e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x0 += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y0 += sy;
        }
    }
}

// The midpoint circle: the eight symmetric points of each step.
void Circle(int cx, int cy, int r, int color) {
    int x = r, y = 0, err = 1 - r;
    while (x >= y) {
        const int pts[8][2] = {{x, y}, {y, x}, {-y, x}, {-x, y}, {-x, -y}, {-y, -x}, {y, -x}, {x, -y}};
        for (const auto& p : pts) {
            int px = cx + p[0], py = cy + p[1], c = color;
            surface->PutPixel(px, py, c);
        }
        ++y;
        if (err < 0) {
            err += 2 * y + 1;
        } else {
            --x;
            err += 2 * (y - x) + 1;
        }
    }
}

LRESULT CALLBACK WndProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_PAINT:
        if (surface) surface->Show();
        break;
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcA(hWnd, message, wParam, lParam);
}

}  // namespace

int WINAPI WinMain(HINSTANCE hInstance, HINSTANCE, LPSTR, int) {
    WNDCLASSA wc = {};
    wc.lpfnWndProc = WndProc;
    wc.hInstance = hInstance;
    wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    wc.lpszClassName = "LinesAndCircles";
    RegisterClassA(&wc);
    HWND hWnd = CreateWindowExA(0, "LinesAndCircles", "Lines and circles", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100,
                                nullptr, nullptr, hInstance, nullptr);

    pixelDepth = 4;                      // PutPixel colours are palette16 indexes
    WinGr graph(hWnd, hInstance, 2);     // 640 x 480 client area, centred
    surface = &graph;
    for (int i = 0; i < 16; ++i) {
        Line(20, 20 + 28 * i, 300, 40 + 28 * i, i);
        Circle(470, 240, 8 + 10 * i, i);
    }
    graph.Show();

    MSG msg;
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    surface = nullptr;
    return int(msg.wParam);
}
