// GDI: a DC's attributes for drawing text and patterns.
#include "gdi_internal.h"

using namespace win32;
using namespace win32::gdi;

// Setters swap one field of the DC and return its previous value, so a caller can put it back
// later; getters read the same field. The DC is kept by Held for the length of the call, which
// makes a delete on another thread wait. Nothing is drawn here: fills and blits read the colours
// when they run, so a change affects later drawing only.
int WINAPI SetBkMode(HDC hdc, int mode) {
    Held<Dc> dc(hdc);
    if (!dc || (mode != TRANSPARENT && mode != OPAQUE)) {
        SetLastError(dc ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
        return 0;
    }
    int old = dc->bk_mode;
    dc->bk_mode = mode;
    return old;
}

int WINAPI GetBkMode(HDC hdc) {
    Held<Dc> dc(hdc);
    return dc ? dc->bk_mode : 0;
}

COLORREF WINAPI SetBkColor(HDC hdc, COLORREF color) {
    Held<Dc> dc(hdc);
    if (!dc) return CLR_INVALID;
    COLORREF old = dc->bk_color;
    // Dropping the top byte keeps a stored colour distinct from CLR_INVALID: 0xFFFFFFFF is kept as
    // 0xFFFFFF.
    dc->bk_color = color & 0xFFFFFF;
    return old;
}

COLORREF WINAPI GetBkColor(HDC hdc) {
    Held<Dc> dc(hdc);
    return dc ? dc->bk_color : CLR_INVALID;
}

COLORREF WINAPI SetTextColor(HDC hdc, COLORREF color) {
    Held<Dc> dc(hdc);
    if (!dc) return CLR_INVALID;
    COLORREF old = dc->text_color;
    dc->text_color = color & 0xFFFFFF;
    return old;
}

COLORREF WINAPI GetTextColor(HDC hdc) {
    Held<Dc> dc(hdc);
    return dc ? dc->text_color : CLR_INVALID;
}

BOOL WINAPI GdiFlush() { return TRUE; }

// Alignment flags beyond TA_MASK are kept out.
UINT WINAPI SetTextAlign(HDC hdc, UINT align) {
    Held<Dc> dc(hdc);
    if (!dc) {
        SetLastError(ERROR_INVALID_HANDLE);
        // 0 could not signal failure, since TA_LEFT | TA_TOP | TA_NOUPDATECP is 0.
        return GDI_ERROR;
    }
    UINT old = dc->text_align;
    dc->text_align = align & TA_MASK;
    return old;
}

UINT WINAPI GetTextAlign(HDC hdc) {
    Held<Dc> dc(hdc);
    if (!dc) {
        SetLastError(ERROR_INVALID_HANDLE);
        return GDI_ERROR;
    }
    return dc->text_align;
}
