/*
 * Builds the GDI pens, brushes and pattern brushes of a drawing surface and plots single pixels
 * into its back buffer. PutPixel turns a colour number into a COLORREF by the global pixelDepth,
 * through palette16 or palette256, which SetPaletteEntry changes. Depth and palettes are
 * process-wide and looked up afresh for each pixel, so the depth must be set before entries are
 * changed or pixels plotted. Pens and brushes use the fixed default colours and do not follow
 * palette changes.
 */
#include "WinGr.h"

// COLORREF keeps red in its low byte: 0x00FF0000 (index 1) is pure blue, 0x000000FF (index 4) pure
// red. One macro fills both tables, so palette16 starts out equal to the fixed defaults.
#define DEFAULT_COLORS \
    0x00000000, 0x00FF0000, 0x0000FF00, 0x00FFFF00, 0x000000FF, 0x00FF00FF, 0x00004B96, 0x00BBBBBB, \
    0x00808080, 0x00FFAA42, 0x0090EE90, 0x00FFFFE0, 0x009999FF, 0x00FF77FF, 0x0000FFFF, 0x00FFFFFF

namespace {

// Fixed: later changes to palette16 never reach it.
const COLORREF defaultColors[16] = {DEFAULT_COLORS};

}  // namespace

COLORREF palette16[16] = {DEFAULT_COLORS};
COLORREF palette256[256] = {};
COLORREF savedPalette16[16] = {};
BYTE pixelDepth = 0;

#define PATTERN(a, b, c, d, e, f, g, h) \
    { a, 0xFF, b, 0xFF, c, 0xFF, d, 0xFF, e, 0xFF, f, 0xFF, g, 0xFF, h, 0xFF }

const BYTE fillPatternTable[12][16] = {
    PATTERN(0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00),  // solid
    PATTERN(0xFF, 0x00, 0x00, 0xFF, 0xFF, 0x00, 0x00, 0xFF),  // thick horizontal lines
    PATTERN(0xFE, 0xFD, 0xFB, 0xF7, 0xEF, 0xDF, 0xBF, 0x7F),  // thin rising diagonals
    PATTERN(0x1E, 0x3C, 0x78, 0xF0, 0xE1, 0xC3, 0x87, 0x0F),  // thick rising diagonals
    PATTERN(0x0F, 0x87, 0xC3, 0xE1, 0xF0, 0x78, 0x3C, 0x1E),  // thick falling diagonals
    PATTERN(0x7F, 0xBF, 0xDF, 0xEF, 0xF7, 0xFB, 0xFD, 0xFE),  // thin falling diagonals
    PATTERN(0xEE, 0xEE, 0xEE, 0x00, 0xEE, 0xEE, 0xEE, 0x00),  // square grid
    PATTERN(0x7E, 0xBD, 0xDB, 0xE7, 0xE7, 0xDB, 0xBD, 0x7E),  // cross-hatch
    PATTERN(0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55),  // checkerboard
    PATTERN(0xFF, 0xEF, 0xFF, 0xFE, 0xFF, 0xEF, 0xFF, 0xFE),  // sparse dots
    PATTERN(0xBB, 0xFF, 0xEE, 0xFF, 0xBB, 0xFF, 0xEE, 0xFF),  // dense dots
    PATTERN(0xBB, 0xFF, 0xEE, 0xFF, 0xBB, 0xFF, 0xEE, 0xFF),  // dense dots
};

#undef PATTERN

WinGr::WinGr(HWND& hWnd, HINSTANCE& hInstance, int mode) : Graph(hWnd, hInstance, mode) {
    drawColor = 0;
    backColor = 15;
    fillPattern = 3;
    fillColor = 4;

    // Brush numbers run one ahead of the table rows: the starting fillPattern 3 is row 2, the thin
    // rising diagonals.
    for (int fill = 1; fill <= 12; ++fill) {
        HBITMAP bits = CreateBitmap(8, 8, 1, 1, fillPatternTable[fill - 1]);
        fillBrushes[fill] = CreatePatternBrush(bits);
        // The brush keeps its own copy of the pattern.
        DeleteObject(bits);
    }
    fillBrushes[0] = static_cast<HBRUSH>(GetStockObject(NULL_BRUSH));

    for (int index = 15; index >= 0; --index) {
        pens[index] = CreatePen(PS_SOLID, 1, DefaultColor(index));
        brushes[index] = CreateSolidBrush(DefaultColor(index));
        // Saved as it stands now, with changes made before construction.
        savedPalette16[index] = palette16[index];
    }
    pens[16] = CreatePen(PS_NULL, 1, 0);
    brushes[16] = static_cast<HBRUSH>(GetStockObject(NULL_BRUSH));

    SetBkMode(hDC, TRANSPARENT);
}

WinGr::~WinGr() {
    for (int index = 16; index >= 0; --index) {
        DeleteObject(pens[index]);
        // Brush 16 is a stock object, owned by the system; pen 16 was created here, so it is
        // deleted.
        if (index < 16) DeleteObject(brushes[index]);
    }
    for (int fill = 1; fill <= 12; ++fill) DeleteObject(fillBrushes[fill]);
}

void WinGr::PutPixel(int& x, int& y, int& color) {
    COLORREF c;
    switch (pixelDepth) {
    case 4:
        if (color < 0 || color > 15) color = 0;
        c = palette16[color];
        break;
    case 8:
        if (color < 0 || color > 255) color = 0;
        c = palette256[color];
        break;
    case 24:
    case 32:
        c = static_cast<COLORREF>(color);
        break;
    default:
        return;
    }
    // The colour is settled before this point, so the lock spans just the SetPixel call.
    EnterCriticalSection(&surfaceLock);
    SetPixel(hMemDC, x, y, c);
    LeaveCriticalSection(&surfaceLock);
}

// At other depths, or with an index out of range, the call changes nothing and reports nothing.
void WinGr::SetPaletteEntry(int index, int color) {
    if (pixelDepth == 4) {
        if (index >= 0 && index <= 15) palette16[index] = static_cast<COLORREF>(color);
    } else if (pixelDepth == 8) {
        if (index >= 0 && index <= 255) palette256[index] = static_cast<COLORREF>(color);
    }
}

COLORREF WinGr::DefaultColor(int& index) {
    if (index < 0 || index > 15) return 0;
    return defaultColors[index];
}
