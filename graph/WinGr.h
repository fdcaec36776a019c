// Palette drawing surface: sixteen default colours with their pens and
// brushes, twelve fill patterns, and pixel plotting by the pixel depth.
#ifndef GRAPH_WINGR_H
#define GRAPH_WINGR_H

#include "Graph.h"

extern COLORREF palette16[16];
extern COLORREF palette256[256];
extern COLORREF savedPalette16[16];
// 4 and 8 plot through palette16 / palette256, 24 and 32 plot COLORREFs,
// anything else plots nothing.
extern BYTE pixelDepth;
// Rows of the 8 x 8 fill patterns as one-bit bitmap bits: each row is the
// pattern byte followed by a 0xFF pad byte (rows are word aligned).
extern const BYTE fillPatternTable[12][16];

class WinGr : public Graph {
public:
    WinGr(HWND& hWnd, HINSTANCE& hInstance, int mode);
    virtual ~WinGr();

    virtual void PutPixel(int& x, int& y, int& color);

    void SetPaletteEntry(int index, int color);
    COLORREF DefaultColor(int& index);

    HPEN pens[17];
    HBRUSH brushes[17];
    HBRUSH fillBrushes[13];
    int drawColor;
    int backColor;
    int fillPattern;
    int fillColor;
};

#endif
