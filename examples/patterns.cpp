// The twelve pattern brushes of WinGr in a grid of four by three, each
// rectangle outlined with one of the sixteen pens: pattern k (1 to 12) fills
// the rectangle at column (k - 1) % 4, row (k - 1) / 4, each 150 x 150 with
// its top left corner at (10 + 158 column, 10 + 158 row). A pattern brush
// draws the pattern's clear bits in the text colour (here palette16[k]) and
// its set bits in the background colour (yellow), whatever the background
// mode. Pattern k is outlined with pen k - 1 (pen 0 for pattern 1).
#include <WinGr.h>

namespace {

WinGr* surface = nullptr;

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
    wc.lpszClassName = "Patterns";
    RegisterClassA(&wc);
    HWND hWnd = CreateWindowExA(0, "Patterns", "Patterns", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr, nullptr,
                                hInstance, nullptr);

    pixelDepth = 4;
    WinGr graph(hWnd, hInstance, 2);
    surface = &graph;
    // The back buffer is drawn on by this thread alone until the loop runs.
    HDC dc = graph.hMemDC;
    SetBkMode(dc, OPAQUE);
    SetBkColor(dc, palette16[14]);
    for (int k = 1; k <= 12; ++k) {
        const int col = (k - 1) % 4, row = (k - 1) / 4;
        const int left = 10 + 158 * col, top = 10 + 158 * row;
        SetTextColor(dc, palette16[k]);
        SelectObject(dc, graph.fillBrushes[k]);
        SelectObject(dc, graph.pens[k == 1 ? 0 : k - 1]);
        Rectangle(dc, left, top, left + 150, top + 150);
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
