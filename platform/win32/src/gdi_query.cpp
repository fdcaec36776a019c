// GDI queries: what an object is and holds (GetObjectA, GetObjectType),
// what a DC has selected (GetCurrentObject) and what its device can do
// (GetDeviceCaps).
#include "gdi_internal.h"

#include <cstring>

using namespace win32;
using namespace win32::gdi;

namespace {

// Copies `value` when the buffer takes it whole; its size, or 0.
template <class T>
int give_whole(const T& value, int c, LPVOID pv) {
    if (!pv) return int(sizeof(T));
    if (c < int(sizeof(T))) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::memcpy(pv, &value, sizeof(T));
    return int(sizeof(T));
}

}  // namespace

int WINAPI GetObjectA(HANDLE h, int c, LPVOID pv) {
    Held<Object> o(h);
    if (!o || o->kind == Kind::dc) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    switch (o->kind) {
    case Kind::bitmap: {
        auto* b = static_cast<Bitmap*>(o.get());
        BITMAP bm{};
        bm.bmType = 0;
        bm.bmWidth = b->width;
        bm.bmHeight = b->height;
        bm.bmPlanes = 1;
        bm.bmBitsPixel = WORD(b->bpp);
        // Device bitmaps' rows are whole 16-bit words; a 32-bit section's are
        // the same length.
        bm.bmWidthBytes = LONG(((long long)b->width * b->bpp + 15) / 16 * 2);
        bm.bmBits = b->dib ? b->memory : nullptr;
        return give_whole(bm, c, pv);
    }
    case Kind::pen: {
        auto* p = static_cast<Pen*>(o.get());
        LOGPEN lp{};
        lp.lopnStyle = UINT(p->style);
        lp.lopnWidth = POINT{p->logical_width, 0};
        lp.lopnColor = p->color;
        return give_whole(lp, c, pv);
    }
    case Kind::brush: {
        auto* b = static_cast<Brush*>(o.get());
        LOGBRUSH lb{};
        switch (b->type) {
        case Brush::solid:
            lb.lbStyle = BS_SOLID;
            lb.lbColor = b->color;
            break;
        case Brush::hollow: lb.lbStyle = BS_NULL; break;
        case Brush::pattern:
            if (b->hatched) {
                lb.lbStyle = BS_HATCHED;
                lb.lbColor = b->color;
                lb.lbHatch = ULONG_PTR(b->hatch_style);
            } else {
                lb.lbStyle = BS_PATTERN;
                lb.lbHatch = reinterpret_cast<ULONG_PTR>(b->bitmap);
            }
            break;
        }
        return give_whole(lb, c, pv);
    }
    case Kind::font: {
        // A shorter buffer gets the leading part of the LOGFONTA.
        if (!pv) return int(sizeof(LOGFONTA));
        int n = c < int(sizeof(LOGFONTA)) ? c : int(sizeof(LOGFONTA));
        if (n <= 0) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return 0;
        }
        std::memcpy(pv, &static_cast<Font*>(o.get())->lf, std::size_t(n));
        return n;
    }
    default: SetLastError(ERROR_INVALID_HANDLE); return 0;
    }
}

DWORD WINAPI GetObjectType(HGDIOBJ h) {
    Held<Object> o(h);
    if (!o) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    switch (o->kind) {
    case Kind::pen: return OBJ_PEN;
    case Kind::brush: return OBJ_BRUSH;
    case Kind::font: return OBJ_FONT;
    case Kind::bitmap: return OBJ_BITMAP;
    case Kind::dc: return static_cast<Dc*>(o.get())->window ? OBJ_DC : OBJ_MEMDC;
    default: return 0;
    }
}

HGDIOBJ WINAPI GetCurrentObject(HDC hdc, UINT type) {
    Held<Dc> dc(hdc);
    if (!dc) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    Object* o = nullptr;
    switch (type) {
    case OBJ_PEN: o = dc->pen; break;
    case OBJ_BRUSH: o = dc->brush; break;
    case OBJ_FONT: o = dc->font; break;
    // A window DC draws on the window's own pixels, which no bitmap handle names.
    case OBJ_BITMAP: o = dc->window ? nullptr : dc->bitmap; break;
    case OBJ_PAL: return nullptr;  // no palettes
    default: SetLastError(ERROR_INVALID_PARAMETER); return nullptr;
    }
    return o ? o->handle : nullptr;
}

// Window and memory DCs alike have the screen's capabilities: a memory DC is
// compatible with the screen whatever bitmap it holds.
int WINAPI GetDeviceCaps(HDC hdc, int index) {
    if (!Held<Dc>(hdc)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    const int w = GetSystemMetrics(SM_CXSCREEN), h = GetSystemMetrics(SM_CYSCREEN);
    constexpr int dpi = 96;
    switch (index) {
    case DRIVERVERSION: return 0x4000;
    case TECHNOLOGY: return DT_RASDISPLAY;
    case HORZSIZE: return int((w * 254LL + dpi * 5) / (dpi * 10));  // millimetres
    case VERTSIZE: return int((h * 254LL + dpi * 5) / (dpi * 10));
    case HORZRES:
    case DESKTOPHORZRES: return w;
    case VERTRES:
    case DESKTOPVERTRES: return h;
    case BITSPIXEL: return 32;
    case PLANES: return 1;
    case NUMBRUSHES:
    case NUMPENS:
    case NUMCOLORS: return -1;  // more than a palette holds
    case ASPECTX:
    case ASPECTY: return 36;  // square pixels
    case ASPECTXY: return 51;
    case LOGPIXELSX:
    case LOGPIXELSY: return dpi;
    case SIZEPALETTE: return 0;
    case NUMRESERVED: return 20;
    case COLORRES: return 24;
    case CLIPCAPS: return CP_RECTANGLE;
    case RASTERCAPS: return RC_BITBLT | RC_BITMAP64 | RC_STRETCHBLT;
    case VREFRESH: return 1;  // the hardware's default rate
    default: return 0;
    }
}
