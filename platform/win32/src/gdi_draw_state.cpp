// GDI: a DC's attributes for drawing lines and shapes.
#include "gdi_internal.h"

using namespace win32;
using namespace win32::gdi;

// Pairs of calls store and read one attribute of a DC, with setters returning the value they
// replace. The mode setters refuse a value outside their set and leave the old one in place, while
// the colour setters take any value and keep its low 24 bits. A failed call sets the last error
// and returns 0 or CLR_INVALID, which no stored value equals.
int WINAPI SetROP2(HDC hdc, int rop2) {
    Held<Dc> dc(hdc);
    if (!dc || rop2 < R2_BLACK || rop2 > R2_WHITE) {
        SetLastError(dc ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
        // 0 is free to mean failure because the lowest mode, R2_BLACK, is 1.
        return 0;
    }
    const int old = dc->rop2;
    dc->rop2 = rop2;
    return old;
}

int WINAPI GetROP2(HDC hdc) {
    Held<Dc> dc(hdc);
    if (!dc) SetLastError(ERROR_INVALID_HANDLE);
    return dc ? dc->rop2 : 0;
}

int WINAPI SetPolyFillMode(HDC hdc, int mode) {
    Held<Dc> dc(hdc);
    if (!dc || (mode != ALTERNATE && mode != WINDING)) {
        SetLastError(dc ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
        return 0;
    }
    const int old = dc->poly_fill_mode;
    dc->poly_fill_mode = mode;
    return old;
}

int WINAPI GetPolyFillMode(HDC hdc) {
    Held<Dc> dc(hdc);
    if (!dc) SetLastError(ERROR_INVALID_HANDLE);
    return dc ? dc->poly_fill_mode : 0;
}

COLORREF WINAPI SetDCBrushColor(HDC hdc, COLORREF color) {
    Held<Dc> dc(hdc);
    if (!dc) {
        SetLastError(ERROR_INVALID_HANDLE);
        return CLR_INVALID;
    }
    const COLORREF old = dc->dc_brush_color;
    // brush_color reads this at each fill, for brushes with dc_colour set, so they need not be
    // selected again.
    dc->dc_brush_color = color & 0xFFFFFF;
    return old;
}

COLORREF WINAPI GetDCBrushColor(HDC hdc) {
    Held<Dc> dc(hdc);
    if (!dc) SetLastError(ERROR_INVALID_HANDLE);
    return dc ? dc->dc_brush_color : CLR_INVALID;
}

COLORREF WINAPI SetDCPenColor(HDC hdc, COLORREF color) {
    Held<Dc> dc(hdc);
    if (!dc) {
        SetLastError(ERROR_INVALID_HANDLE);
        return CLR_INVALID;
    }
    const COLORREF old = dc->dc_pen_color;
    dc->dc_pen_color = color & 0xFFFFFF;
    return old;
}

COLORREF WINAPI GetDCPenColor(HDC hdc) {
    Held<Dc> dc(hdc);
    if (!dc) SetLastError(ERROR_INVALID_HANDLE);
    return dc ? dc->dc_pen_color : CLR_INVALID;
}
