// GDI objects: the handle table, creation, selection and deletion.
#include "gdi_internal.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <exception>
#include <new>
#include <system_error>
#include <thread>

namespace win32::gdi {

std::atomic<Slot*> chunks[max_chunks];
std::atomic<std::uint64_t> plot_targets_epoch{0};

namespace {

std::mutex table_mutex;
// Never destroyed: objects may still be deleted from other static destructors
// when the process exits, after this file's own statics would be gone.
struct SlotBook {
    std::deque<std::uint32_t> free_slots;  // FIFO, so a freed index is reused late
    std::vector<std::uint32_t> generations;
};
SlotBook& book() {
    static SlotBook* b = new SlotBook;
    return *b;
}
std::uint32_t next_index = 0;

std::atomic<int> live_dcs{0}, live_bitmaps{0}, live_pens{0}, live_brushes{0}, live_fonts{0};

std::atomic<int>* counter(const Object* o) {
    if (o->stock) return nullptr;
    switch (o->kind) {
    case Kind::dc: return static_cast<const Dc*>(o)->window ? nullptr : &live_dcs;
    case Kind::bitmap: return &live_bitmaps;
    case Kind::pen: return &live_pens;
    case Kind::brush: return &live_brushes;
    case Kind::font: return &live_fonts;
    default: return nullptr;
    }
}

Slot& slot(std::uint32_t index) {
    return chunks[index >> chunk_bits].load(std::memory_order_relaxed)[index & (chunk_size - 1)];
}

// The largest number of pixels one bitmap may have.
constexpr std::int64_t max_pixels = std::int64_t(1) << 28;

}  // namespace

bool enter(Object* obj) {
    std::lock_guard lock(table_mutex);
    auto& [free_slots, generations] = book();
    std::uint32_t index;
    if (!free_slots.empty() && (free_slots.size() > 1024 || next_index >= max_chunks * chunk_size)) {
        index = free_slots.front();
        free_slots.pop_front();
    } else {
        if (next_index >= max_chunks * chunk_size) return false;
        index = next_index;
        std::size_t c = index >> chunk_bits;
        if (!chunks[c].load(std::memory_order_relaxed)) {
            Slot* fresh = new (std::nothrow) Slot[chunk_size];
            if (!fresh) return false;
            chunks[c].store(fresh, std::memory_order_release);
        }
        ++next_index;
        generations.push_back(0);
    }
    std::uint32_t gen = (generations[index] + 1) & 0xFFFFFF;
    if (gen == 0) gen = 1;
    generations[index] = gen;
    std::uint64_t v = handle_mark | (std::uint64_t(gen) << 32) | (std::uint64_t(index) << 4) | std::uint64_t(obj->kind);
    obj->handle = reinterpret_cast<HGDIOBJ>(static_cast<std::uintptr_t>(v));
    Slot& s = slot(index);
    s.obj.store(obj, std::memory_order_relaxed);
    s.tag.store(v, std::memory_order_release);
    if (auto* n = counter(obj)) n->fetch_add(1, std::memory_order_relaxed);
    return true;
}

Object* retire(const void* handle) {
    std::uint64_t v;
    Slot* s = slot_of(handle, 0, v);
    if (!s) return nullptr;
    Object* obj;
    {
        std::lock_guard lock(table_mutex);
        if (s->tag.load(std::memory_order_relaxed) != v) return nullptr;
        s->tag.store(0, std::memory_order_seq_cst);
        obj = s->obj.load(std::memory_order_relaxed);
    }
    plot_targets_changed();
    // Calls that found it before it went are let finish.
    for (std::uint32_t n; (n = s->users.load(std::memory_order_seq_cst)) != 0;)
        s->users.wait(n, std::memory_order_acquire);
    return obj;
}

void dispose(Object* obj) {
    auto v = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(obj->handle));
    auto index = std::uint32_t((v >> 4) & 0xFFFFFFF);
    if (auto* n = counter(obj)) n->fetch_sub(1, std::memory_order_relaxed);
    delete obj;
    std::lock_guard lock(table_mutex);
    slot(index).obj.store(nullptr, std::memory_order_relaxed);
    book().free_slots.push_back(index);
}

namespace {
// Threads of a fill of its own; the window's spare storage is being filled
// at the same time.
constexpr int fill_threads = 2;
}  // namespace

// The bitmap in bands of rows, each filled once by whoever claims it first:
// one of the fill's own threads, or a caller that needs the band at once.
struct Bitmap::Fill {
    enum : int { open = 0, claimed = 1, done = 2 };
    std::uint32_t* top;
    std::ptrdiff_t stride;
    int width, height, rows, bands;
    std::uint32_t value;
    std::unique_ptr<std::atomic<int>[]> state;
    std::atomic<int> left;  // bands not done
    std::atomic<int> hint;  // the band a caller asked for last

    Fill(const Bitmap& b, std::uint32_t v) : top(b.top), stride(b.stride), width(b.width), height(b.height), value(v) {
        // About 256 KiB a band: a caller that fills its own band waits a
        // fraction of a millisecond.
        rows = std::max(1, int((std::size_t(256) << 10) / (std::size_t(width) * sizeof(std::uint32_t))));
        bands = (height + rows - 1) / rows;
        state.reset(new std::atomic<int>[std::size_t(bands)]);
        for (int k = 0; k < bands; ++k) state[k].store(open, std::memory_order_relaxed);
        left.store(bands, std::memory_order_relaxed);
        // Pictures are plotted from their bottom row up.
        hint.store(bands - 1, std::memory_order_relaxed);
    }

    bool claim(int k) {
        int expected = open;
        return state[k].compare_exchange_strong(expected, claimed, std::memory_order_acquire,
                                                std::memory_order_relaxed);
    }

    void make(int k, bool write) {
        if (write) {
            const int y0 = k * rows, y1 = std::min(height, y0 + rows);
            populate(top + stride * (stride < 0 ? y1 - 1 : y0),
                     std::size_t(y1 - y0 - 1) * std::size_t(std::abs(stride)) + std::size_t(width));
            for (int y = y0; y < y1; ++y) std::fill_n(top + stride * y, width, value);
        }
        state[k].store(done, std::memory_order_release);
        state[k].notify_all();
        left.fetch_sub(1, std::memory_order_acq_rel);
    }

    // Asks for the pages at once: faster than a trap for each first write.
    static void populate(std::uint32_t* first, std::size_t pixels) {
        populate_fresh_pages(first, pixels * sizeof(std::uint32_t));
    }

    // Fills one open band, the nearest above the one asked for last if it
    // can; false when none is open.
    bool make_next() {
        const int h = std::clamp(hint.load(std::memory_order_relaxed), 0, bands - 1);
        for (int k = h; k >= 0; --k)
            if (claim(k)) return make(k, true), true;
        for (int k = h + 1; k < bands; ++k)
            if (claim(k)) return make(k, true), true;
        return false;
    }

    void wait_for(int k, bool write) {
        for (;;) {
            const int s = state[k].load(std::memory_order_acquire);
            if (s == done) return;
            if (s == open && claim(k)) return make(k, write);
            if (s == claimed) state[k].wait(claimed, std::memory_order_acquire);
        }
    }

    void need_row(int y) {
        const int k = y / rows;
        if (state[k].load(std::memory_order_acquire) == done) return;
        hint.store(k, std::memory_order_relaxed);
        wait_for(k, true);
    }

    // write false: the pixels are not wanted any more.
    void finish(bool write) {
        for (int k = bands - 1; k >= 0; --k) wait_for(k, write);
    }
};

Bitmap::~Bitmap() {
    // Threads still filling must be done with the memory.
    if (filling.load(std::memory_order_acquire)) fill->finish(false);
    std::free(memory);
}

bool Bitmap::fill_later(std::uint32_t value) {
    // Small bitmaps, and bitmaps already cleared once, are filled at once.
    constexpr std::int64_t large = std::int64_t(1) << 20;
    if (filled_once || bpp != 32 || dib || std::int64_t(width) * height < large) return false;
    std::shared_ptr<Fill> state;
    try {
        state = std::make_shared<Fill>(*this, value);
    } catch (const std::exception&) {
        return false;
    }
    int started = 0;
    for (int i = 0; i < fill_threads; ++i) {
        try {
            // Detached: a program may end without ever using the bitmap again.
            std::thread([state] {
                while (state->make_next()) {}
            }).detach();
            ++started;
        } catch (const std::system_error&) {
            break;
        }
    }
    if (started == 0) return false;
    filled_once = true;
    fill_value = value;
    fill = std::move(state);
    untouched.store(true, std::memory_order_relaxed);
    filling.store(true, std::memory_order_release);
    plot_targets_changed();
    return true;
}

// Whoever uses the pixels first helps with the fill and waits for it.
void Bitmap::finish_fill() {
    fill->finish(true);
    filling.store(false, std::memory_order_release);
}

void Bitmap::finish_row(int y) {
    fill->need_row(y);
    if (fill->left.load(std::memory_order_acquire) == 0) filling.store(false, std::memory_order_release);
}

namespace {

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
    if (w <= 0 || h <= 0 || std::int64_t(w) * h > max_pixels) {
        SetLastError(w <= 0 || h <= 0 ? ERROR_INVALID_PARAMETER : ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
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

struct Stock {
    Brush* brushes[6] = {};
    Brush* sys_brushes[COLOR_MENUBAR + 1] = {};  // GetSysColorBrush
    Pen* pens[3] = {};
    Font* gui_font = nullptr;
    Bitmap* default_bitmap = nullptr;  // 1x1 monochrome, selected into new memory DCs

    Stock() {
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
        gui_font = new Font;
        gui_font->stock = true;
        gui_font->lf.lfHeight = -11;
        gui_font->lf.lfWeight = FW_NORMAL;
        gui_font->lf.lfCharSet = DEFAULT_CHARSET;
        std::strcpy(gui_font->lf.lfFaceName, "MS Shell Dlg");
        enter(gui_font);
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

Stock& stock() {
    static Stock* s = new Stock;  // lives as long as the process
    return *s;
}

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

void release(Object* o) {
    if (o) o->selected.fetch_sub(1, std::memory_order_relaxed);
}

Dc* make_dc(bool window) {
    Stock& s = stock();
    auto* dc = new (std::nothrow) Dc;
    if (!dc) return nullptr;
    dc->window = window;
    select_into(dc, s.brushes[WHITE_BRUSH]);
    select_into(dc, s.pens[BLACK_PEN - WHITE_PEN]);
    select_into(dc, s.gui_font);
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
        Held<Dc> dc(hdc);
        if (!dc || dc->window != window || (hwnd && dc->hwnd != *hwnd)) return false;
    }
    auto* dc = static_cast<Dc*>(retire(hdc));
    if (!dc) return false;
    release(dc->brush);
    release(dc->pen);
    release(dc->font);
    release(dc->bitmap);
    dispose(dc);
    return true;
}

// Bitmap depth that a bitmap compatible with this DC gets.
int compatible_bpp(const Dc* dc) {
    if (dc && !dc->window && dc->bitmap) return dc->bitmap->bpp;
    return 32;
}

}  // namespace

Font* default_font() { return stock().gui_font; }

}  // namespace win32::gdi

using namespace win32::gdi;

namespace win32 {

HDC make_window_dc(HWND hwnd, bool client_area) {
    Dc* dc = make_dc(true);
    if (!dc) return nullptr;
    dc->hwnd = hwnd;
    dc->client = client_area;
    resolve_window_target(hwnd, client_area, dc->target);
    return static_cast<HDC>(dc->handle);
}

void free_window_dc(HDC hdc) { free_dc(hdc, true); }

void clip_window_dc(HDC hdc, const RECT& r) {
    if (Held<Dc> dc(hdc); dc && dc->window) {
        dc->clipped = true;
        dc->clip = r;
    }
}

bool release_window_dc(HWND hwnd, HDC hdc) { return free_dc(hdc, true, &hwnd); }

int gdi::live_objects(Kind kind) {
    switch (kind) {
    case Kind::dc: return live_dcs.load();
    case Kind::bitmap: return live_bitmaps.load();
    case Kind::pen: return live_pens.load();
    case Kind::brush: return live_brushes.load();
    case Kind::font: return live_fonts.load();
    default: return 0;
    }
}

}  // namespace win32

HDC WINAPI CreateCompatibleDC(HDC hdc) {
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
    if (cx == 0 || cy == 0) return static_cast<HBITMAP>(stock().default_bitmap->handle);
    Bitmap* b = make_bitmap(cx, cy, compatible_bpp(dc));
    if (!b) return nullptr;
    // A bitmap made for a window's DC is mostly a back buffer for it.
    if (dc && dc->window) win32::expect_window_content(dc->hwnd, cx, cy, dc->client);
    return static_cast<HBITMAP>(b->handle);
}

HBITMAP WINAPI CreateBitmap(int nWidth, int nHeight, UINT nPlanes, UINT nBitCount, const void* lpBits) {
    if (nWidth < 0 || nHeight < 0 || nPlanes != 1 || (nBitCount != 1 && nBitCount != 32)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if (nWidth == 0 || nHeight == 0) return static_cast<HBITMAP>(stock().default_bitmap->handle);
    Bitmap* b = make_bitmap(nWidth, nHeight, int(nBitCount));
    if (!b) return nullptr;
    if (lpBits) {
        auto* src = static_cast<const std::uint8_t*>(lpBits);
        if (nBitCount == 1) {
            std::size_t row_bytes = ((std::size_t(nWidth) + 15) / 16) * 2;
            for (int y = 0; y < nHeight; ++y) {
                const std::uint8_t* r = src + row_bytes * std::size_t(y);
                std::uint32_t* d = b->row(y);
                for (int x = 0; x < nWidth; ++x) d[x] = (r[x >> 3] & (0x80 >> (x & 7))) ? 0xFFFFFFu : 0u;
            }
        } else {
            for (int y = 0; y < nHeight; ++y) {
                std::uint32_t* d = b->row(y);
                std::memcpy(d, src + std::size_t(y) * std::size_t(nWidth) * 4, std::size_t(nWidth) * 4);
                for (int x = 0; x < nWidth; ++x) d[x] &= 0xFFFFFFu;
            }
        }
    }
    return static_cast<HBITMAP>(b->handle);
}

HBITMAP WINAPI CreateDIBSection(HDC hdc, const BITMAPINFO* pbmi, UINT usage, void** ppvBits, HANDLE hSection,
                                DWORD offset) {
    (void)offset;
    if (ppvBits) *ppvBits = nullptr;
    if (hdc && !Held<Dc>(hdc)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    if (!pbmi || usage != DIB_RGB_COLORS || hSection || pbmi->bmiHeader.biSize < sizeof(BITMAPINFOHEADER) ||
        pbmi->bmiHeader.biBitCount != 32 || pbmi->bmiHeader.biCompression != BI_RGB || pbmi->bmiHeader.biPlanes != 1 ||
        pbmi->bmiHeader.biWidth <= 0 || pbmi->bmiHeader.biHeight == 0 || pbmi->bmiHeader.biHeight == INT32_MIN) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    const BITMAPINFOHEADER& h = pbmi->bmiHeader;
    bool bottom_up = h.biHeight > 0;
    Bitmap* b = make_bitmap(h.biWidth, bottom_up ? h.biHeight : -h.biHeight, 32, bottom_up);
    if (!b) return nullptr;
    b->dib = true;
    if (ppvBits) *ppvBits = b->memory;
    return static_cast<HBITMAP>(b->handle);
}

HBRUSH WINAPI CreateSolidBrush(COLORREF color) {
    auto* b = make<Brush>();
    if (!b) return nullptr;
    b->color = color & 0xFFFFFF;
    return static_cast<HBRUSH>(b->handle);
}

HBRUSH WINAPI CreatePatternBrush(HBITMAP hbm) {
    Held<Bitmap> src(hbm);
    if (!src) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    src->settle();
    auto* b = new (std::nothrow) Brush;
    if (!b) return nullptr;
    b->type = Brush::pattern;
    b->pw = src->width;
    b->ph = src->height;
    b->mono = src->bpp == 1;
    b->pixels.resize(std::size_t(src->width) * std::size_t(src->height));
    for (int y = 0; y < src->height; ++y)
        std::memcpy(&b->pixels[std::size_t(y) * std::size_t(src->width)], src->row(y), std::size_t(src->width) * 4);
    if (!enter(b)) {
        delete b;
        return nullptr;
    }
    return static_cast<HBRUSH>(b->handle);
}

HPEN WINAPI CreatePen(int iStyle, int cWidth, COLORREF color) {
    if (iStyle < PS_SOLID || iStyle > PS_NULL) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto* p = make<Pen>();
    if (!p) return nullptr;
    p->style = iStyle;
    // Styled pens other than solid are drawn solid; wider ones are always solid.
    p->width = cWidth < 1 ? 1 : cWidth;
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
    f->lf.lfFaceName[LF_FACESIZE - 1] = 0;
    return static_cast<HFONT>(f->handle);
}

HFONT WINAPI CreateFontA(int cHeight, int cWidth, int cEscapement, int cOrientation, int cWeight, DWORD bItalic,
                         DWORD bUnderline, DWORD bStrikeOut, DWORD iCharSet, DWORD iOutPrecision, DWORD iClipPrecision,
                         DWORD iQuality, DWORD iPitchAndFamily, LPCSTR pszFaceName) {
    LOGFONTA lf{};
    lf.lfHeight = cHeight;
    lf.lfWidth = cWidth;
    lf.lfEscapement = cEscapement;
    lf.lfOrientation = cOrientation;
    lf.lfWeight = cWeight;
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

HGDIOBJ WINAPI GetStockObject(int i) {
    Stock& s = stock();
    if (i >= WHITE_BRUSH && i <= NULL_BRUSH) return s.brushes[i]->handle;
    if (i >= WHITE_PEN && i <= NULL_PEN) return s.pens[i - WHITE_PEN]->handle;
    if (i == DEFAULT_GUI_FONT) return s.gui_font->handle;
    return nullptr;
}

HBRUSH WINAPI GetSysColorBrush(int i) {
    if (i < 0 || i > COLOR_MENUBAR) return nullptr;
    return static_cast<HBRUSH>(stock().sys_brushes[i]->handle);
}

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
        if (o == previous) return previous->handle;
        // A bitmap lives in one memory DC at a time.
        if (!o->stock && o->selected.load(std::memory_order_relaxed) > 0) return nullptr;
        break;
    }
    default: return nullptr;
    }
    release(previous);
    select_into(dc, o);
    return previous ? previous->handle : nullptr;
}

BOOL WINAPI DeleteObject(HGDIOBJ ho) {
    {
        Held<Object> o(ho);
        if (!o || o->kind == Kind::dc) {
            SetLastError(ERROR_INVALID_HANDLE);
            return FALSE;
        }
        if (o->stock) return TRUE;
        if (o->selected.load(std::memory_order_relaxed) > 0) return FALSE;
    }
    Object* o = retire(ho);
    if (!o) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    dispose(o);
    return TRUE;
}

int WINAPI GetObjectA(HANDLE h, int c, LPVOID pv) {
    Held<Object> o(h);
    if (!o) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    if (o->kind == Kind::bitmap) {
        auto* b = static_cast<Bitmap*>(o.get());
        if (!pv) return int(sizeof(BITMAP));
        if (c < int(sizeof(BITMAP))) return 0;
        BITMAP bm{};
        bm.bmType = 0;
        bm.bmWidth = b->width;
        bm.bmHeight = b->height;
        bm.bmPlanes = 1;
        bm.bmBitsPixel = WORD(b->bpp);
        bm.bmWidthBytes = b->bpp == 1 ? ((b->width + 15) / 16) * 2 : b->width * 4;
        bm.bmBits = b->dib ? b->memory : nullptr;
        std::memcpy(pv, &bm, sizeof bm);
        return int(sizeof(BITMAP));
    }
    if (o->kind == Kind::font) {
        if (!pv) return int(sizeof(LOGFONTA));
        int n = c < int(sizeof(LOGFONTA)) ? c : int(sizeof(LOGFONTA));
        if (n <= 0) return 0;
        std::memcpy(pv, &static_cast<Font*>(o.get())->lf, std::size_t(n));
        return n;
    }
    return 0;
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
