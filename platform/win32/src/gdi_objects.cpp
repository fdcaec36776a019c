// GDI objects: creation, selection and deletion; stock objects; DCs.
#include "gdi_internal.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>

namespace win32::gdi {

namespace {

// The largest number of pixels one bitmap may have.
constexpr std::int64_t max_pixels = std::int64_t(1) << 28;

// Allocates a pen, brush or font and enters it in the handle table before the caller fills it in,
// so a caller gets an object whose handle is already set. When enter fails, the object has no
// handle anyone could free it by, so it is deleted here and null is returned.
template <class T>
T* make() {
    T* o = new (std::nothrow) T;
    if (!o) return nullptr;
    if (!enter(o)) {
        delete o;
        return nullptr;
    }
    return o;
}

// A bitmap of w x h pixels with zeroed (black) memory.
Bitmap* make_bitmap(int w, int h, int bpp, bool bottom_up = false) {
    // The product is taken in 64 bits, because two large int sides could overflow 32. A bitmap of
    // 16384 x 16384 is exactly 2^28 pixels and still passes; one more column is refused as out of
    // memory, while a zero or negative side is a bad parameter.
    if (w <= 0 || h <= 0 || std::int64_t(w) * h > max_pixels) {
        SetLastError(w <= 0 || h <= 0 ? ERROR_INVALID_PARAMETER : ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    // Pixels take four bytes each whatever bpp says. The depth is kept as a property, for
    // GetObjectA and compatible_bpp among others, and does not shape the memory.
    void* mem = std::calloc(std::size_t(w) * std::size_t(h), sizeof(std::uint32_t));
    if (!mem) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    auto* b = new (std::nothrow) Bitmap;
    if (!b) {
        std::free(mem);
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    b->width = w;
    b->height = h;
    b->bpp = bpp;
    b->memory = mem;
    auto* px = static_cast<std::uint32_t*>(mem);
    // Row 0 is the top of the picture in both layouts; top and stride hide the difference from
    // code that goes by rows. For a bottom-up bitmap of 4 x 3, top is px + 8 and the stride is -4,
    // so row 1 starts at px + 4 and row 2 at px.
    if (bottom_up) {
        b->top = px + std::size_t(h - 1) * std::size_t(w);
        b->stride = -std::ptrdiff_t(w);
    } else {
        b->top = px;
        b->stride = w;
    }
    if (!enter(b)) {
        delete b;
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    return b;
}

// The shared objects behind GetStockObject, GetSysColorBrush and the defaults of new DCs. Each
// carries the stock flag, which makes DeleteObject report success and leave it alone, and lets the
// default bitmap sit in many DCs at once.
struct Stock {
    // Indexed directly by stock number, WHITE_BRUSH (0) to NULL_BRUSH (5).
    Brush* brushes[6] = {};
    Brush* sys_brushes[COLOR_MENUBAR + 1] = {};  // GetSysColorBrush
    // White, black and null, indexed by stock number less WHITE_PEN.
    Pen* pens[3] = {};
    Brush* dc_brush = nullptr;  // DC_BRUSH and DC_PEN
    Pen* dc_pen = nullptr;
    Font* gui_font = nullptr;
    // OEM_FIXED_FONT to SYSTEM_FIXED_FONT (15, a palette, stays empty).
    Font* fonts[SYSTEM_FIXED_FONT - OEM_FIXED_FONT + 1] = {};
    Bitmap* default_bitmap = nullptr;  // 1x1 monochrome, selected into new memory DCs

    // The stock fonts as Windows describes them at 96 pixels per inch.
    static Font* stock_font(LONG height, LONG width, LONG weight, BYTE charset, BYTE pitch_family, const char* face) {
        // Height and width are cell sizes in pixels. The face must fit lfFaceName with its closing
        // zero, as strcpy does not check.
        auto* f = new Font;
        f->stock = true;
        f->lf.lfHeight = height;
        f->lf.lfWidth = width;
        f->lf.lfWeight = weight;
        f->lf.lfCharSet = charset;
        f->lf.lfPitchAndFamily = pitch_family;
        std::strcpy(f->lf.lfFaceName, face);
        enter(f);
        return f;
    }

    Stock() {
        // The order must follow the stock numbers, white, light grey, grey, dark grey, black,
        // since GetStockObject uses the number as the index. The sixth brush has no colour and is
        // hollow.
        const COLORREF grey[5] = {RGB(255, 255, 255), RGB(192, 192, 192), RGB(128, 128, 128), RGB(64, 64, 64),
                                  RGB(0, 0, 0)};
        for (int i = 0; i < 6; ++i) {
            auto* b = new Brush;
            b->stock = true;
            if (i < 5) b->color = grey[i];
            else b->type = Brush::hollow;
            enter(b);
            brushes[i] = b;
        }
        for (int i = 0; i <= COLOR_MENUBAR; ++i) {
            auto* b = new Brush;
            b->stock = true;
            // The colour is read once, when the set is built, and not at each GetSysColorBrush
            // call.
            b->color = GetSysColor(i);
            enter(b);
            sys_brushes[i] = b;
        }
        const COLORREF pen_colors[2] = {RGB(255, 255, 255), RGB(0, 0, 0)};
        for (int i = 0; i < 3; ++i) {
            auto* p = new Pen;
            p->stock = true;
            if (i < 2) p->color = pen_colors[i];
            else p->style = PS_NULL;
            enter(p);
            pens[i] = p;
        }
        // These two get no colour of their own here; the dc_colour flag sets them apart from the
        // other stock brushes and pens.
        dc_brush = new Brush;
        dc_brush->stock = dc_brush->dc_colour = true;
        enter(dc_brush);
        dc_pen = new Pen;
        dc_pen->stock = dc_pen->dc_colour = true;
        enter(dc_pen);
        gui_font = new Font;
        gui_font->stock = true;
        // A negative height asks for the character height without internal leading, unlike the
        // positive cell heights of the fonts below. At 96 pixels per inch, 11 pixels are about 8
        // points (11 * 72 / 96 = 8.25).
        gui_font->lf.lfHeight = -11;
        gui_font->lf.lfWeight = FW_NORMAL;
        gui_font->lf.lfCharSet = DEFAULT_CHARSET;
        std::strcpy(gui_font->lf.lfFaceName, "MS Shell Dlg");
        enter(gui_font);
        // The slot is the stock number less OEM_FIXED_FONT (10): SYSTEM_FONT (13) goes to slot 3
        // and SYSTEM_FIXED_FONT (16) to slot 6. Slot 5 stays null, and GetStockObject tests for
        // that.
        fonts[OEM_FIXED_FONT - OEM_FIXED_FONT] =
            stock_font(12, 8, FW_NORMAL, OEM_CHARSET, FIXED_PITCH | FF_MODERN, "Terminal");
        fonts[ANSI_FIXED_FONT - OEM_FIXED_FONT] =
            stock_font(13, 8, FW_NORMAL, ANSI_CHARSET, FIXED_PITCH | FF_MODERN, "Courier");
        fonts[ANSI_VAR_FONT - OEM_FIXED_FONT] =
            stock_font(13, 5, FW_NORMAL, ANSI_CHARSET, VARIABLE_PITCH | FF_SWISS, "MS Sans Serif");
        fonts[SYSTEM_FONT - OEM_FIXED_FONT] =
            stock_font(16, 7, FW_BOLD, DEFAULT_CHARSET, VARIABLE_PITCH | FF_SWISS, "System");
        fonts[DEVICE_DEFAULT_FONT - OEM_FIXED_FONT] =
            stock_font(16, 7, FW_BOLD, DEFAULT_CHARSET, VARIABLE_PITCH | FF_SWISS, "System");
        fonts[SYSTEM_FIXED_FONT - OEM_FIXED_FONT] =
            stock_font(15, 8, FW_NORMAL, DEFAULT_CHARSET, FIXED_PITCH | FF_MODERN, "Fixedsys");
        // Built like the bitmaps of make_bitmap: its one pixel takes a full 32-bit word although
        // its depth is 1.
        default_bitmap = new Bitmap;
        default_bitmap->stock = true;
        default_bitmap->width = default_bitmap->height = 1;
        default_bitmap->bpp = 1;
        default_bitmap->memory = std::calloc(1, sizeof(std::uint32_t));
        default_bitmap->top = static_cast<std::uint32_t*>(default_bitmap->memory);
        default_bitmap->stride = 1;
        enter(default_bitmap);
    }
};

// The first call builds the whole set; the language makes other threads that arrive meanwhile wait
// for it. As it is never destroyed, the pointers and handles taken from it do not dangle during
// process exit.
Stock& stock() {
    static Stock* s = new Stock;  // lives as long as the process
    return *s;
}

// Counts the object as selected and stores it in the slot for its kind. It does not release what
// the slot held before, so the caller must do that first, as SelectObject does, or start with an
// empty DC, as make_dc does.
void select_into(Dc* dc, Object* o) {
    o->selected.fetch_add(1, std::memory_order_relaxed);
    switch (o->kind) {
    case Kind::pen: dc->pen = static_cast<Pen*>(o); break;
    case Kind::brush: dc->brush = static_cast<Brush*>(o); break;
    case Kind::font: dc->font = static_cast<Font*>(o); break;
    case Kind::bitmap:
        dc->bitmap = static_cast<Bitmap*>(o);
        plot_targets_changed();
        break;
    default: break;
    }
}

// Takes back one count of select_into. Reaching zero frees nothing; it merely allows DeleteObject
// to do so. Null is accepted because a window DC has no bitmap.
void release(Object* o) {
    if (o) o->selected.fetch_sub(1, std::memory_order_relaxed);
}

// Builds a DC with a white brush, a black pen and the system font, and for a memory DC the 1x1
// bitmap. All are selected before enter, so the DC is complete by the time it has a handle. If
// enter fails, the counts are taken back before the DC is deleted. No error code is set here; that
// is left to the caller.
Dc* make_dc(bool window) {
    Stock& s = stock();
    auto* dc = new (std::nothrow) Dc;
    if (!dc) return nullptr;
    dc->window = window;
    select_into(dc, s.brushes[WHITE_BRUSH]);
    select_into(dc, s.pens[BLACK_PEN - WHITE_PEN]);
    // A new DC holds the system font; the layer's own text selects the GUI font.
    select_into(dc, s.fonts[SYSTEM_FONT - OEM_FIXED_FONT]);
    if (!window) select_into(dc, s.default_bitmap);
    if (!enter(dc)) {
        release(dc->brush);
        release(dc->pen);
        release(dc->font);
        release(dc->bitmap);
        delete dc;
        return nullptr;
    }
    return dc;
}

// Frees the DC of the handle when it is a live DC of that type (and of that
// window, for a window DC); a call drawing on it meanwhile is let finish, and
// keeps what is selected into it.
bool free_dc(HDC hdc, bool window, const HWND* hwnd = nullptr) {
    {
        // The hold ends with this block, so this call no longer holds the DC itself when it
        // retires the handle.
        Held<Dc> dc(hdc);
        if (!dc || dc->window != window || (hwnd && dc->hwnd != *hwnd)) return false;
    }
    // Another thread may have freed the handle since the check above, so a null result here is a
    // failure too, and the counts are then left untouched.
    auto* dc = static_cast<Dc*>(retire(hdc));
    if (!dc) return false;
    // The counts go down but the DC's pointers stay as they are. From here on a bitmap that was in
    // this DC can be selected into another one or deleted.
    release(dc->brush);
    release(dc->pen);
    release(dc->font);
    release(dc->bitmap);
    dispose(dc);
    return true;
}

// The colours of 4- and 8-bit device bitmaps: the sixteen of the VGA at 4
// bits; at 8 bits the twenty the default palette reserves, ten at each end,
// and black for the entries it leaves to programs.
std::uint32_t indexed_colour(unsigned index, int bpp) {
    static constexpr std::uint32_t vga[16] = {0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080,
                                              0x008080, 0xC0C0C0, 0x808080, 0xFF0000, 0x00FF00, 0xFFFF00,
                                              0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};
    static constexpr std::uint32_t low[10] = {0x000000, 0x800000, 0x008000, 0x808000, 0x000080,
                                              0x800080, 0x008080, 0xC0C0C0, 0xC0DCC0, 0xA6CAF0};
    static constexpr std::uint32_t high[10] = {0xFFFBF0, 0xA0A0A4, 0x808080, 0xFF0000, 0x00FF00,
                                               0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};
    // The entries are 0x00RRGGBB, like the stored pixels, and not in COLORREF order, which has red
    // in the low byte.
    if (bpp == 4) return vga[index & 15];
    if (index < 10) return low[index];
    // Indices 246 to 255 map to high[0] to high[9]; 249, for instance, gives high[3], pure red.
    if (index >= 246) return high[index - 246];
    return 0;
}

// Pixel x of a row of a device bitmap of that depth, as 0x00RRGGBB.
std::uint32_t device_pixel(const std::uint8_t* row, int x, int bpp) {
    switch (bpp) {
    // The leftmost pixel is the top bit of its byte. Pixel 10 is in byte 1 under the mask 0x80 >>
    // 2 = 0x20.
    case 1: return (row[x >> 3] & (0x80 >> (x & 7))) ? 0xFFFFFFu : 0u;
    // Two pixels share a byte, the even one in the upper half: pixel 3 is the lower half of byte
    // 1.
    case 4: return indexed_colour((x & 1) ? row[x >> 1] & 15u : unsigned(row[x >> 1]) >> 4, 4);
    case 8: return indexed_colour(row[x], 8);
    case 16: {
        // x-5-5-5, little-endian; each part widened by repeating its top bits.
        const unsigned v = row[2 * x] | unsigned(row[2 * x + 1]) << 8;
        // Five bits become eight so that both ends of the range are kept: 31 gives 248 | 7 = 255,
        // 0 stays 0, and 16 gives 128 | 4 = 132. A plain shift would turn white into 248.
        const unsigned r = (v >> 10) & 31, g = (v >> 5) & 31, b = v & 31;
        return (r << 3 | r >> 2) << 16 | (g << 3 | g >> 2) << 8 | (b << 3 | b >> 2);
    }
    // The bytes lie in memory as blue, green, red. At 32 bits the fourth byte is dropped, so the
    // result's top byte is zero there too.
    case 24: return std::uint32_t(row[3 * x + 2]) << 16 | std::uint32_t(row[3 * x + 1]) << 8 | row[3 * x];
    default: return std::uint32_t(row[4 * x + 2]) << 16 | std::uint32_t(row[4 * x + 1]) << 8 | row[4 * x];
    }
}

// Bitmap depth that a bitmap compatible with this DC gets.
int compatible_bpp(const Dc* dc) {
    // A memory DC passes on the depth of the bitmap it holds. A fresh one holds the 1x1 monochrome
    // bitmap, so a bitmap made compatible with it has depth 1; a window DC or no DC gives 32.
    if (dc && !dc->window && dc->bitmap) return dc->bitmap->bpp;
    return 32;
}

}  // namespace

Font* default_font() { return stock().gui_font; }
Bitmap* default_bitmap() { return stock().default_bitmap; }

}  // namespace win32::gdi

using namespace win32::gdi;

namespace win32 {

// The DC already has its handle when window, area and target are filled in, but the handle is
// handed out only after that. Returns null when make_dc fails.
HDC make_window_dc(HWND hwnd, bool client_area) {
    Dc* dc = make_dc(true);
    if (!dc) return nullptr;
    dc->hwnd = hwnd;
    dc->client = client_area;
    resolve_window_target(hwnd, client_area, dc->target);
    return static_cast<HDC>(dc->handle);
}

void free_window_dc(HDC hdc) { free_dc(hdc, true); }

// Does nothing for a dead handle or a memory DC. A second call replaces the earlier region; it
// does not intersect the two.
void clip_window_dc(HDC hdc, const Region& r) {
    if (Held<Dc> dc(hdc); dc && dc->window) {
        dc->clipped = true;
        dc->clip = r;
    }
}

// The address of hwnd is passed so that a null window is compared as well; in free_dc a null
// pointer means that any window will do.
bool release_window_dc(HWND hwnd, HDC hdc) { return free_dc(hdc, true, &hwnd); }

}  // namespace win32

HDC WINAPI CreateCompatibleDC(HDC hdc) {
    // The given DC is only checked, and null is fine. The new DC takes nothing over from it and
    // starts with the defaults of make_dc.
    if (hdc && !Held<Dc>(hdc)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    Dc* dc = make_dc(false);
    if (!dc) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    return static_cast<HDC>(dc->handle);
}

// Accepts memory DCs alone: free_dc refuses a window DC, which must go through release_window_dc
// or free_window_dc.
BOOL WINAPI DeleteDC(HDC hdc) {
    if (!free_dc(hdc, false)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return TRUE;
}

HBITMAP WINAPI CreateCompatibleBitmap(HDC hdc, int cx, int cy) {
    Held<Dc> dc(hdc);
    if (hdc && !dc) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    // A zero side yields the shared 1x1 stock bitmap, which the program may pass to DeleteObject
    // without effect. Negative sides go on to make_bitmap, which refuses them and sets the error.
    if (cx == 0 || cy == 0) return static_cast<HBITMAP>(stock().default_bitmap->handle);
    Bitmap* b = make_bitmap(cx, cy, compatible_bpp(dc));
    if (!b) return nullptr;
    // A bitmap made for a window's DC is mostly a back buffer for it.
    if (dc && dc->window) win32::expect_window_content(dc->hwnd, cx, cy, dc->client);
    return static_cast<HBITMAP>(b->handle);
}

HBITMAP WINAPI CreateBitmap(int nWidth, int nHeight, UINT nPlanes, UINT nBitCount, const void* lpBits) {
    const bool depth_ok =
        nBitCount == 1 || nBitCount == 4 || nBitCount == 8 || nBitCount == 16 || nBitCount == 24 || nBitCount == 32;
    // The checks come before the zero-size case, so a bad depth fails even for an empty bitmap.
    if (nWidth < 0 || nHeight < 0 || nPlanes != 1 || !depth_ok) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if (nWidth == 0 || nHeight == 0) return static_cast<HBITMAP>(stock().default_bitmap->handle);
    Bitmap* b = make_bitmap(nWidth, nHeight, int(nBitCount));
    if (!b) return nullptr;
    if (lpBits) {
        // Rows of the given depth, each padded to a whole number of 16-bit words.
        auto* src = static_cast<const std::uint8_t*>(lpBits);
        // Ten pixels at 1 bit make (10 + 15) / 16 = 1 word, 2 bytes a row; three pixels at 24 bits
        // make (72 + 15) / 16 = 5 words, 10 bytes.
        const std::size_t row_bytes = ((std::size_t(nWidth) * nBitCount + 15) / 16) * 2;
        for (int y = 0; y < nHeight; ++y) {
            const std::uint8_t* r = src + row_bytes * std::size_t(y);
            std::uint32_t* d = b->row(y);
            for (int x = 0; x < nWidth; ++x) d[x] = device_pixel(r, x, int(nBitCount));
        }
    }
    return static_cast<HBITMAP>(b->handle);
}

HBITMAP WINAPI CreateDIBSection(HDC hdc, const BITMAPINFO* pbmi, UINT usage, void** ppvBits, HANDLE hSection,
                                DWORD offset) {
    (void)offset;
    // Cleared before any check, so that each failure leaves the program with a null pointer and
    // not an old one.
    if (ppvBits) *ppvBits = nullptr;
    if (hdc && !Held<Dc>(hdc)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    // Takes uncompressed 32-bit sections without a file mapping. INT32_MIN is ruled out because
    // the height is negated below, and its positive counterpart does not fit in 32 bits.
    if (!pbmi || usage != DIB_RGB_COLORS || hSection || pbmi->bmiHeader.biSize < sizeof(BITMAPINFOHEADER) ||
        pbmi->bmiHeader.biBitCount != 32 || pbmi->bmiHeader.biCompression != BI_RGB || pbmi->bmiHeader.biPlanes != 1 ||
        pbmi->bmiHeader.biWidth <= 0 || pbmi->bmiHeader.biHeight == 0 || pbmi->bmiHeader.biHeight == INT32_MIN) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    const BITMAPINFOHEADER& h = pbmi->bmiHeader;
    // The sign of the height gives the row order: 480 stores the bottom row first, -480 the top
    // row first, and both make 480 rows.
    bool bottom_up = h.biHeight > 0;
    Bitmap* b = make_bitmap(h.biWidth, bottom_up ? h.biHeight : -h.biHeight, 32, bottom_up);
    if (!b) return nullptr;
    // Marks the bitmap so that GetObjectA reports its memory address; for other bitmaps it reports
    // null.
    b->dib = true;
    // The program writes straight into the bitmap's own pixels. This is the start of the memory,
    // which in a bottom-up section is the bottom row and not b->top.
    if (ppvBits) *ppvBits = b->memory;
    return static_cast<HBITMAP>(b->handle);
}

HBRUSH WINAPI CreateSolidBrush(COLORREF color) {
    auto* b = make<Brush>();
    if (!b) return nullptr;
    // Keeps the three colour bytes; the top byte of a COLORREF holds flags and no colour.
    b->color = color & 0xFFFFFF;
    return static_cast<HBRUSH>(b->handle);
}

// The brush gets its own copy of the pixels, so drawing on the bitmap later does not change the
// pattern. The handle is kept as well, for GetObjectA to report.
HBRUSH WINAPI CreatePatternBrush(HBITMAP hbm) {
    Held<Bitmap> src(hbm);
    if (!src) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    // Must precede the copy below, which reads the bitmap's memory directly.
    src->settle();
    auto* b = new (std::nothrow) Brush;
    if (!b) return nullptr;
    b->type = Brush::pattern;
    b->pw = src->width;
    b->ph = src->height;
    b->mono = src->bpp == 1;
    b->bitmap = hbm;
    b->pixels.resize(std::size_t(src->width) * std::size_t(src->height));
    // Copied row by row because the source may be bottom-up, with its rows running backwards in
    // memory. The brush's pixels are packed from the top row down.
    for (int y = 0; y < src->height; ++y)
        std::memcpy(&b->pixels[std::size_t(y) * std::size_t(src->width)], src->row(y), std::size_t(src->width) * 4);
    if (!enter(b)) {
        delete b;
        return nullptr;
    }
    return static_cast<HBRUSH>(b->handle);
}

// The hatches repeat every 8 pixels from the DC origin: the horizontal line
// on row 0, the vertical on column 0, the diagonals through pixel (0, 0)
// (downward, x = y) and pixel (7, 0) (upward, x + y = 7).
HBRUSH WINAPI CreateHatchBrush(int iHatch, COLORREF color) {
    // This range also protects the index into the six-entry table on[] below.
    if (iHatch < HS_HORIZONTAL || iHatch > HS_DIAGCROSS) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto* b = new (std::nothrow) Brush;
    if (!b) return nullptr;
    b->type = Brush::pattern;
    b->pw = b->ph = 8;
    // A hatch is kept as a monochrome 8 x 8 pattern in which 0 marks the lines and white the gaps.
    // The colour stays in its own field and is not written into the pixels.
    b->mono = b->hatched = true;
    b->hatch_style = iHatch;
    b->color = color & 0xFFFFFF;
    b->pixels.assign(64, 0xFFFFFFu);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            // With HS_DIAGCROSS (5), pixel (3, 4) is on a line because 3 + 4 = 7 sets u; with
            // HS_CROSS (4), pixel (0, 5) is, because v is set.
            const bool h = y == 0, v = x == 0, f = x == y, u = x + y == 7;
            const bool on[6] = {h, v, f, u, h || v, f || u};  // by HS_* value
            if (on[iHatch]) b->pixels[std::size_t(y * 8 + x)] = 0;
        }
    if (!enter(b)) {
        delete b;
        return nullptr;
    }
    return static_cast<HBRUSH>(b->handle);
}

HPEN WINAPI CreatePen(int iStyle, int cWidth, COLORREF color) {
    if (iStyle < PS_SOLID || iStyle > PS_INSIDEFRAME) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto* p = make<Pen>();
    if (!p) return nullptr;
    // Width 0 or less draws as one pixel, while logical_width keeps the number as given for
    // GetObjectA.
    p->width = cWidth < 1 ? 1 : cWidth;
    // The style below depends on the corrected width: PS_DOT at width 3 becomes PS_SOLID, at width
    // 0 it stays PS_DOT. PS_NULL and PS_INSIDEFRAME are kept at any width.
    p->logical_width = cWidth;
    // Dashes and dots exist only one pixel wide; a wider pen is solid.
    p->style = p->width > 1 && iStyle >= PS_DASH && iStyle <= PS_DASHDOTDOT ? PS_SOLID : iStyle;
    p->color = color & 0xFFFFFF;
    return static_cast<HPEN>(p->handle);
}

HFONT WINAPI CreateFontIndirectA(const LOGFONTA* lplf) {
    if (!lplf) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto* f = make<Font>();
    if (!f) return nullptr;
    f->lf = *lplf;
    // The caller's array may be full without a closing zero; this cuts the name to 31 characters
    // at most.
    f->lf.lfFaceName[LF_FACESIZE - 1] = 0;
    return static_cast<HFONT>(f->handle);
}

HFONT WINAPI CreateFontA(int cHeight, int cWidth, int cEscapement, int cOrientation, int cWeight, DWORD bItalic,
                         DWORD bUnderline, DWORD bStrikeOut, DWORD iCharSet, DWORD iOutPrecision, DWORD iClipPrecision,
                         DWORD iQuality, DWORD iPitchAndFamily, LPCSTR pszFaceName) {
    // Starting from zeroes gives an empty face name when none is passed, and a closing zero after
    // strncpy, which copies at most 31 characters and adds none to a longer name.
    LOGFONTA lf{};
    lf.lfHeight = cHeight;
    lf.lfWidth = cWidth;
    lf.lfEscapement = cEscapement;
    lf.lfOrientation = cOrientation;
    lf.lfWeight = cWeight;
    // Compared with zero before narrowing: a flag of 256 cast straight to BYTE would become 0.
    lf.lfItalic = BYTE(bItalic != 0);
    lf.lfUnderline = BYTE(bUnderline != 0);
    lf.lfStrikeOut = BYTE(bStrikeOut != 0);
    lf.lfCharSet = BYTE(iCharSet);
    lf.lfOutPrecision = BYTE(iOutPrecision);
    lf.lfClipPrecision = BYTE(iClipPrecision);
    lf.lfQuality = BYTE(iQuality);
    lf.lfPitchAndFamily = BYTE(iPitchAndFamily);
    if (pszFaceName) std::strncpy(lf.lfFaceName, pszFaceName, LF_FACESIZE - 1);
    return CreateFontIndirectA(&lf);
}

// Maps a stock number to its object's handle. Unknown numbers and the palette's empty slot give
// null, and no error code is set.
HGDIOBJ WINAPI GetStockObject(int i) {
    Stock& s = stock();
    if (i >= WHITE_BRUSH && i <= NULL_BRUSH) return s.brushes[i]->handle;
    if (i >= WHITE_PEN && i <= NULL_PEN) return s.pens[i - WHITE_PEN]->handle;
    if (i == DEFAULT_GUI_FONT) return s.gui_font->handle;
    if (i == DC_BRUSH) return s.dc_brush->handle;
    if (i == DC_PEN) return s.dc_pen->handle;
    if (i >= OEM_FIXED_FONT && i <= SYSTEM_FIXED_FONT && s.fonts[i - OEM_FIXED_FONT])
        return s.fonts[i - OEM_FIXED_FONT]->handle;
    return nullptr;
}

HBRUSH WINAPI GetSysColorBrush(int i) {
    if (i < 0 || i > COLOR_MENUBAR) return nullptr;
    return static_cast<HBRUSH>(stock().sys_brushes[i]->handle);
}

// Puts the object into the DC's slot for its kind and returns the handle of the one it replaces,
// so that the program can put it back. Both handles are held for the whole call.
HGDIOBJ WINAPI SelectObject(HDC hdc, HGDIOBJ h) {
    Held<Dc> dc(hdc);
    Held<Object> o(h);
    if (!dc || !o || o->kind == Kind::dc) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    Object* previous = nullptr;
    switch (o->kind) {
    case Kind::pen: previous = dc->pen; break;
    case Kind::brush: previous = dc->brush; break;
    case Kind::font: previous = dc->font; break;
    case Kind::bitmap: {
        if (dc->window) return nullptr;  // only memory DCs hold bitmaps
        previous = dc->bitmap;
        // Must come before the count is tested: a bitmap already in this DC has a count of at
        // least one and would be refused as busy. The stock bitmap skips that test, as each new
        // memory DC starts with it.
        if (o == previous) return previous->handle;
        // A bitmap lives in one memory DC at a time.
        if (!o->stock && o->selected.load(std::memory_order_relaxed) > 0) return nullptr;
        break;
    }
    default: return nullptr;
    }
    // The old object gives up its count before the new one gains one, so selecting the same pen,
    // brush or font again leaves its count unchanged.
    release(previous);
    select_into(dc, o);
    return previous ? previous->handle : nullptr;
}

BOOL WINAPI DeleteObject(HGDIOBJ ho) {
    {
        // As in free_dc, the hold ends with this block, before the handle is retired.
        Held<Object> o(ho);
        if (!o || o->kind == Kind::dc) {
            SetLastError(ERROR_INVALID_HANDLE);
            return FALSE;
        }
        if (o->stock) return TRUE;
        // An object still selected in a DC is kept, as the DC points to it. The program has to
        // select another in its place first and then delete it.
        if (o->selected.load(std::memory_order_relaxed) > 0) return FALSE;
    }
    Object* o = retire(ho);
    // Another thread may have deleted the object after the checks; then there is nothing left to
    // dispose of here.
    if (!o) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    dispose(o);
    return TRUE;
}
