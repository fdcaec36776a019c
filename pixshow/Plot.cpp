/*
 * Forwards the decoder's plain calls to theSurface, which must be set before they run.
 */
#include "Viewer.h"

WinGr* theSurface = nullptr;

void SetViewSize(int width, int height) { theSurface->SetViewSize(width, height); }

void SetPaletteEntry(int index, int color) { theSurface->SetPaletteEntry(index, color); }

void PutPixel(int& x, int& y, int& color) { theSurface->PutPixel(x, y, color); }
