// The layer's system "BUTTON" class, and the pieces of its look that other
// button drawing (owner-drawn buttons of the component library) shares.
#ifndef LAYER_BUTTON_H
#define LAYER_BUTTON_H

#include <windows.h>

namespace win32 {

// Registers "BUTTON" once; every user of the class calls this first.
void ensure_button_class();

// Fills `r` with the face and draws its edges: raised, or sunk while pressed;
// a default button gets a black outline. Returns the area inside the edges.
RECT draw_button_face(HDC dc, RECT r, bool pressed, bool is_default);
// The dotted focus mark: every other pixel of the rectangle's outline.
void draw_focus_mark(HDC dc, const RECT& r);

}  // namespace win32

#endif
