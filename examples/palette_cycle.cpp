// Fifteen colour bands, 40 pixels wide and 200 high from (10, 10), plotted
// with the palette indexes 1 to 15; every 250 ms a timer turns the palette
// by one entry and the bands are plotted again, so each band takes the
// colour of the band to its right.
#include <WinGr.h>

namespace {

WinGr* surface = nullptr;
const UINT_PTR kTurn = 1;

void PlotBands() {
    for (int band = 0; band < 15; ++band)
        for (int y = 10; y < 210; ++y)
            for (int x = 10 + 40 * band; x < 50 + 40 * band; ++x) {
                int px = x, py = y, color = band + 1;
                surface->PutPixel(px, py, color);
            }
}

void TurnPalette() {
    const COLORREF first = palette16[1];
    for (int i = 1; i < 15; ++i) surface->SetPaletteEntry(i, int(palette16[i + 1]));
    surface->SetPaletteEntry(15, int(first));
}

LRESULT CALLBACK WndProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_TIMER:
        if (wParam == kTurn && surface) {
            TurnPalette();
            PlotBands();
            surface->Show();
        }
        return 0;
    case WM_PAINT:
        if (surface) surface->Show();
        break;
    case WM_DESTROY:
        KillTimer(hWnd, kTurn);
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
    wc.lpszClassName = "PaletteCycle";
    RegisterClassA(&wc);
    HWND hWnd = CreateWindowExA(0, "PaletteCycle", "Palette cycle", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr,
                                nullptr, hInstance, nullptr);

    pixelDepth = 4;
    WinGr graph(hWnd, hInstance, 2);
    surface = &graph;
    PlotBands();
    graph.Show();
    SetTimer(hWnd, kTurn, 250, nullptr);

    MSG msg;
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    surface = nullptr;
    return int(msg.wParam);
}
