// Insides of the drawing half: the object table, the objects, and the way a
// drawing call reaches the pixels of a memory bitmap or a window surface.
#ifndef LAYER_GDI_INTERNAL_H
#define LAYER_GDI_INTERNAL_H

#include <windows.h>

#include "region.h"
#include "surface.h"

#include <win32/images.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace win32 {

// For the window manager half: GetDC / GetWindowDC / BeginPaint make a window
// DC, ReleaseDC / EndPaint free it.
HDC make_window_dc(HWND hwnd, bool client_area);
void free_window_dc(HDC hdc);
// ReleaseDC: frees a window DC of that window; false for any other DC.
bool release_window_dc(HWND hwnd, HDC hdc);
// Limits a window DC to r (DC coordinates): BeginPaint's update region.
void clip_window_dc(HDC hdc, const Region& r);

namespace testing {
// Told on the calling thread whenever a GDI call has begun to use an object.
// Only test programs define it; elsewhere it stays null.
void gdi_object_in_use(const void* handle) __attribute__((weak));
}  // namespace testing

namespace gdi {

enum class Kind : std::uint8_t { none = 0, dc = 1, bitmap = 2, pen = 3, brush = 4, font = 5 };

// Objects of that kind made by Create* calls and not yet deleted (stock
// objects and window DCs excluded).
int live_objects(Kind kind);

struct Object {
    static constexpr Kind static_kind = Kind::none;  // any kind
    explicit Object(Kind k) : kind(k) {}
    virtual ~Object() = default;
    Kind kind;
    bool stock = false;
    std::atomic<int> selected{0};  // DCs this object is selected into
    HGDIOBJ handle = nullptr;
};

struct Bitmap : Object {
    static constexpr Kind static_kind = Kind::bitmap;
    Bitmap() : Object(Kind::bitmap) {}
    ~Bitmap() override;
    int width = 0;
    int height = 0;
    // 1 (pixels kept as black or white), 4, 8, 16, 24 or 32; all but 1 keep
    // their pixels as 32-bit colours.
    int bpp = 32;
    std::uint32_t* top = nullptr;  // first pixel of the top row
    std::ptrdiff_t stride = 0;  // pixels from one row to the next one down
    void* memory = nullptr;  // owned allocation
    bool dib = false;  // created as a DIB section
    std::uint32_t* row(int y) const { return top + stride * y; }

    // The first solid fill of a whole large bitmap (a screen-sized back
    // buffer cleared at start-up) is made by threads of their own, band by
    // band: touching fresh memory costs several milliseconds. Until it is
    // done the bitmap reads as `fill_value` everywhere; a pixel waits only
    // for its own band (settle_row), anything else that uses the pixels calls
    // settle() first, which waits for all of it.
    bool fill_later(std::uint32_t value);
    void settle() {
        if (filling.load(std::memory_order_acquire)) finish_fill();
    }
    // y inside the bitmap.
    void settle_row(int y) {
        if (filling.load(std::memory_order_acquire)) finish_row(y);
    }
    // Nothing written since the fill began: still its colour everywhere.
    bool reads_as_fill() const {
        return filling.load(std::memory_order_acquire) && untouched.load(std::memory_order_acquire);
    }
    bool pending() const { return filling.load(std::memory_order_acquire); }
    // Before a pixel is written without settle().
    void written() {
        if (untouched.load(std::memory_order_relaxed)) untouched.store(false, std::memory_order_release);
    }
    std::uint32_t fill_value = 0;
    struct Fill;

private:
    void finish_fill();
    void finish_row(int y);
    std::atomic<bool> filling{false};
    std::atomic<bool> untouched{false};
    bool filled_once = false;
    std::mutex fill_mutex;  // ends the fill once
    // Set before `filling` and kept until the bitmap goes; shared with the
    // threads that fill.
    std::shared_ptr<Fill> fill;
};

struct Pen : Object {
    static constexpr Kind static_kind = Kind::pen;
    Pen() : Object(Kind::pen) {}
    int style = PS_SOLID;
    int width = 1;          // as drawn, in pixels
    int logical_width = 1;  // as created: 0 stays 0
    COLORREF color = 0;
    bool dc_colour = false;  // DC_PEN: drawn in the DC's pen colour
};

struct Brush : Object {
    static constexpr Kind static_kind = Kind::brush;
    Brush() : Object(Kind::brush) {}
    enum Type { solid, pattern, hollow } type = solid;
    COLORREF color = 0;
    int pw = 0, ph = 0;
    bool mono = false;  // 1-bpp pattern: black = text colour, white = bk colour
    // Hatch: a mono pattern whose black is the brush colour and whose white
    // is the bk colour, or left alone in TRANSPARENT mode.
    bool hatched = false;
    int hatch_style = 0;  // HS_*, for GetObjectA
    bool dc_colour = false;  // DC_BRUSH: drawn in the DC's brush colour
    std::vector<std::uint32_t> pixels;  // pattern, 0x00RRGGBB, top-down
    HGDIOBJ bitmap = nullptr;  // the pattern's bitmap, as GetObjectA tells it
};

struct Font : Object {
    static constexpr Kind static_kind = Kind::font;
    Font() : Object(Kind::font) {}
    LOGFONTA lf{};
    void* face = nullptr;  // rasteriser's font, filled in lazily by the text code
};

struct Dc : Object {
    static constexpr Kind static_kind = Kind::dc;
    Dc() : Object(Kind::dc) {}
    bool window = false;
    // Next to `window`: SetPixel reads the two and nothing else of the DC.
    Bitmap* bitmap = nullptr;  // memory DCs only
    HWND hwnd = nullptr;
    bool client = true;
    bool clipped = false;  // window DCs: drawing limited to `clip` as well
    Region clip;  // DC coordinates
    // Window DCs: where the window was last resolved to draw, and the lock
    // one drawing call holds on it.
    WindowTarget target;
    std::mutex use;
    Pen* pen = nullptr;
    Brush* brush = nullptr;
    Font* font = nullptr;
    COLORREF text_color = 0;
    COLORREF bk_color = 0xFFFFFF;
    int bk_mode = OPAQUE;
    POINT pos{};
    int rop2 = R2_COPYPEN;
    int poly_fill_mode = ALTERNATE;
    COLORREF dc_brush_color = 0xFFFFFF;
    COLORREF dc_pen_color = 0;
    UINT text_align = TA_LEFT | TA_TOP | TA_NOUPDATECP;
};

inline COLORREF brush_color(const Brush* b, const Dc* dc) { return b->dc_colour && dc ? dc->dc_brush_color : b->color; }
inline COLORREF pen_color(const Pen* p, const Dc* dc) { return p->dc_colour && dc ? dc->dc_pen_color : p->color; }

// Handle table: a handle carries (generation, index, kind) and a mark bit no
// user-space pointer has; lookups (Held) are lock-free and reject stale or
// foreign handles. Chunks are never moved or freed.
//
// A slot has a cache line of its own: every call counts itself in and out of
// its object's slot, and threads drawing on DCs made one after the other
// would otherwise write to the same line.
struct alignas(64) Slot {
    std::atomic<std::uint64_t> tag{0};  // the live handle's value, 0 when free
    std::atomic<Object*> obj{nullptr};
    // Calls using the object now (Held); its delete waits for them to end.
    std::atomic<std::uint32_t> users{0};
};
inline constexpr unsigned chunk_bits = 10;  // 64 KiB a chunk
inline constexpr std::size_t chunk_size = std::size_t(1) << chunk_bits;
inline constexpr std::size_t max_chunks = 16384;
inline constexpr std::uint64_t handle_mark = std::uint64_t(1) << 63;
extern std::atomic<Slot*> chunks[max_chunks];

// The slot a handle of that kind (0: any) would live in, or null.
inline Slot* slot_of(const void* h, unsigned kind_bits, std::uint64_t& v) {
    v = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(h));
    if (!(v & handle_mark) || (kind_bits && (v & 0xF) != kind_bits)) return nullptr;
    std::uint64_t index = (v >> 4) & 0xFFFFFFF;
    if ((index >> chunk_bits) >= max_chunks) return nullptr;
    Slot* chunk = chunks[index >> chunk_bits].load(std::memory_order_acquire);
    if (!chunk) return nullptr;
    return &chunk[index & (chunk_size - 1)];
}

// Ends one call's use of the object of the slot; wakes its delete when it
// was the last.
inline void end_use(Slot& s) {
    if (s.users.fetch_sub(1, std::memory_order_release) == 1) s.users.notify_all();
}

// The object a handle names, kept for the length of one call: a delete on
// another thread meanwhile takes the handle away at once (later calls fail
// with ERROR_INVALID_HANDLE) and waits for this to end before it frees
// anything. Two atomic operations on the object's own slot.
template <class T>
class Held {
public:
    explicit Held(const void* h) {
        std::uint64_t v;
        Slot* s = slot_of(h, unsigned(T::static_kind), v);
        if (!s || s->tag.load(std::memory_order_acquire) != v) return;
        // Counted first, then checked again: a delete that cleared the tag
        // before this count sees it, or this sees the tag cleared.
        s->users.fetch_add(1, std::memory_order_seq_cst);
        if (s->tag.load(std::memory_order_seq_cst) != v) {
            end_use(*s);
            return;
        }
        slot_ = s;
        obj_ = static_cast<T*>(s->obj.load(std::memory_order_relaxed));
        if (testing::gdi_object_in_use) testing::gdi_object_in_use(h);
    }
    ~Held() {
        if (slot_) end_use(*slot_);
    }
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
    T* get() const { return obj_; }
    operator T*() const { return obj_; }
    T* operator->() const { return obj_; }

private:
    Slot* slot_ = nullptr;
    T* obj_ = nullptr;
};

// Moves on whenever a memory DC may draw somewhere else than before: a
// bitmap selected, an object destroyed, a fill begun. What a thread found
// for the last memory DC it plotted on stays good while this stands still.
extern std::atomic<std::uint64_t> plot_targets_epoch;
inline void plot_targets_changed() { plot_targets_epoch.fetch_add(1, std::memory_order_acq_rel); }

// Enters a new object into the table (sets obj->handle); false when full.
bool enter(Object* obj);
// Takes the object of the handle out of the table, so that no call finds it
// any more, and waits until the calls that hold it (Held) are done. The
// object, or null when the handle was not live (another thread took it
// first). The caller must hold none of it itself.
Object* retire(const void* handle);
// Destroys a retired object and frees its slot.
void dispose(Object* obj);

Font* default_font();
// The 1 x 1 monochrome bitmap of a new memory DC.
Bitmap* default_bitmap();

// Pixels a drawing call works on. Coordinates given to a DC are offset by
// (ox, oy) into buffer coordinates; clip is in buffer coordinates.
struct Canvas {
    std::uint32_t* top = nullptr;
    std::ptrdiff_t stride = 0;
    int width = 0;
    int height = 0;
    bool mono = false;
    int ox = 0, oy = 0;
    RECT clip{};
    std::uint32_t* row(int y) const { return top + stride * y; }
    bool empty() const { return clip.left >= clip.right || clip.top >= clip.bottom; }
};

// Opens the pixels of up to two DCs for one call: a window DC's target is
// resolved again when window geometry changed since it last was, its
// surface locked (once, when both DCs share it) and marked changed when the
// call ends.
class Access {
public:
    Access() = default;
    ~Access();
    Access(const Access&) = delete;
    Access& operator=(const Access&) = delete;
    // settle_b false: b's bitmap is only read as its pending fill.
    bool open(Dc* a, Dc* b = nullptr, bool settle_b = true);
    Canvas& first() { return canvas_[0]; }
    Canvas& second() { return canvas_[1]; }
    // The first DC's pixels changed: all it may draw on, or only `r`
    // (buffer coordinates).
    void changed() { changed(canvas_[0].clip); }
    void changed(const RECT& r);
    // The first DC draws on a window, whose changes are presented.
    bool onto_window() const { return surface_[0] != nullptr; }

private:
    void keep_outside(const Canvas& c, const Region& visible);
    // Declared first, released last: the DCs' targets keep the surfaces alive.
    std::unique_lock<std::mutex> dc_lock_[2];
    Surface* surface_[2] = {};  // window DCs only
    std::unique_lock<std::mutex> lock_[2];
    Canvas canvas_[2];
    // The first DC's clip is not one rectangle: the call draws within its
    // bounds, and these parts of them outside it are put back when it ends.
    std::vector<RECT> kept_;
    std::vector<std::uint32_t> kept_pixels_;
    bool changed_ = false;
    RECT changed_rect_{};
};

inline std::uint32_t mono_snap(std::uint32_t p) {
    int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
    int to_black = r * r + g * g + b * b;
    int to_white = (255 - r) * (255 - r) + (255 - g) * (255 - g) + (255 - b) * (255 - b);
    return to_white <= to_black ? 0xFFFFFFu : 0u;
}

// What a pattern or hatch brush paints on c: its set bits in ink, the rest
// in paper, or left alone for a hatch in TRANSPARENT mode.
struct BrushInks {
    std::uint32_t ink, paper;
    bool see_through;
};
inline BrushInks brush_inks(const Canvas& c, const Dc* dc, const Brush* br) {
    std::uint32_t ink = to_pixel(br->hatched ? br->color : dc->text_color), paper = to_pixel(dc->bk_color);
    if (c.mono) {
        ink = mono_snap(ink);
        paper = mono_snap(paper);
    }
    return {ink, paper, br->hatched && dc->bk_mode == TRANSPARENT};
}

// Clips r (DC coordinates) to the canvas; returns it in buffer coordinates.
RECT to_buffer(const Canvas& c, RECT r);

}  // namespace gdi
}  // namespace win32

#endif
