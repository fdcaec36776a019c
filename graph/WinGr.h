// Palette drawing surface: sixteen default colours with their pens and
// brushes, twelve fill patterns, and pixel plotting by the pixel depth.
#ifndef GRAPH_WINGR_H
#define GRAPH_WINGR_H

#include "Graph.h"

extern COLORREF palette16[16];
extern COLORREF palette256[256];
extern COLORREF savedPalette16[16];
// Must be set before plotting: it starts at 0, which plots nothing. 4 and 8
// plot through palette16 / palette256 (the colour is an index), 24 and 32
// plot the colour as a COLORREF; anything else plots nothing.
extern BYTE pixelDepth;
// Rows of the 8 x 8 fill patterns as one-bit bitmap bits: each row is the
// pattern byte followed by a 0xFF pad byte (rows are word aligned).
extern const BYTE fillPatternTable[12][16];

class WinGr : public Graph {
public:
    WinGr(HWND& hWnd, HINSTANCE& hInstance, int mode);
    virtual ~WinGr();

    // Plots one pixel of the back buffer in the colour pixelDepth says.
    // Takes variables, not values (int x = 1; PutPixel(x, y, c)); an index
    // out of the palette is plotted, and left in `color`, as 0. Pixels off
    // the back buffer are not plotted. Show() puts them on the screen.
    virtual void PutPixel(int& x, int& y, int& color);

    // Changes palette16[index] (pixelDepth 4) or palette256[index] (8) for
    // the pixels plotted after; pixels already plotted keep their colour.
    void SetPaletteEntry(int index, int color);
    // The default colour of palette16[index] (0 outside 0 to 15).
    COLORREF DefaultColor(int& index);

    // Solid pens (width 1) and brushes in the sixteen default colours;
    // index 16 is the null pen and brush.
    HPEN pens[17];
    HBRUSH brushes[17];
    // The twelve 8 x 8 patterns of fillPatternTable (index 1 to 12; 0 is
    // the null brush): their clear bits draw in the DC's text colour, their
    // set bits in its background colour.
    HBRUSH fillBrushes[13];
    int drawColor;
    int backColor;
    int fillPattern;
    int fillColor;
};

#endif
