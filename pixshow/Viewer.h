// The viewer's shared pieces: the one drawing surface, the image decoder and
// the calls through which the decoder reaches the surface.
#ifndef PIXSHOW_VIEWER_H
#define PIXSHOW_VIEWER_H

#include <windows.h>

#include <cstdio>

#include "WinGr.h"

// Set once by WinMain before the loader thread starts; never destroyed.
extern WinGr* theSurface;

// The image file read from the working directory, fixed when the program is
// built.
extern const char imageFileName[];
// The file DrawBitmapFile reads: imageFileName unless the command line named
// another one.
extern const char* imageFile;

void DrawBitmapFile();
// Why the last DrawBitmapFile drew nothing at all (the line it wrote to
// standard error, without its line end), or null when it read the file.
const char* DrawRefusal();
// What the last DrawBitmapFile read but could not draw, in a form this viewer
// does not decode (the line it wrote to standard error, without its line
// end), or null when it drew the picture or refused the file.
const char* DrawFailure();
// Length of an open file in bytes, or -1 when it cannot be taken (or does
// not fit in 32 bits); the read position is kept.
LONG FileLength(FILE* file);

void SetViewSize(int width, int height);
void SetPaletteEntry(int index, int color);
void PutPixel(int& x, int& y, int& color);

#endif
