// What the window manager (USER) and drawing (GDI) halves of the layer share:
// the pixels of a top-level window, and how a window DC finds them.
#ifndef LAYER_SURFACE_H
#define LAYER_SURFACE_H

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace win32 {

// Pixels are 0x00RRGGBB (bytes B, G, R, X), rows top-down, as in a 32-bit DIB.
inline std::uint32_t to_pixel(COLORREF c) { return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF); }
inline COLORREF to_colorref(std::uint32_t p) { return ((p & 0xFF) << 16) | (p & 0xFF00) | ((p >> 16) & 0xFF); }

struct SpareStorage;

// Storage of window pixels. Large blocks are shared memory the window
// system can read straight from (see shared_pixels in pixel_store.h), so a
// window's pixels need not be copied into a second buffer to be shown.
void* allocate_window_pixels(std::size_t bytes);
void free_window_pixels(void* p, std::size_t bytes) noexcept;

template <class T>
struct WindowPixelAllocator {
    using value_type = T;
    WindowPixelAllocator() = default;
    template <class U>
    WindowPixelAllocator(const WindowPixelAllocator<U>&) noexcept {}
    T* allocate(std::size_t n) { return static_cast<T*>(allocate_window_pixels(n * sizeof(T))); }
    void deallocate(T* p, std::size_t n) noexcept { free_window_pixels(p, n * sizeof(T)); }
    // Left as they are when made: whoever grows the storage writes them
    // at once, whole rows at a time (not element by element).
    template <class U>
    void construct(U* p) noexcept {
        ::new (static_cast<void*>(p)) U;
    }
    template <class U, class... A>
    void construct(U* p, A&&... a) {
        ::new (static_cast<void*>(p)) U(std::forward<A>(a)...);
    }
    template <class U>
    bool operator==(const WindowPixelAllocator<U>&) const noexcept {
        return true;
    }
};
using WindowPixels = std::vector<std::uint32_t, WindowPixelAllocator<std::uint32_t>>;

// The outer area of one top-level window, frame and caption included.
// Child windows draw into their top-level window's surface.
struct Surface {
    HWND window = nullptr;  // the top-level window it belongs to
    std::mutex mutex;  // guards width, height, px and changed
    int width = 0;
    int height = 0;
    WindowPixels px;  // empty until first used
    // What drawing changed since the last present, in surface coordinates;
    // everything when `all_changed` (a new size, shown again, exposed), which
    // is set without the mutex.
    RECT changed{};
    std::atomic<bool> all_changed{true};
    // Drawing asked USER for a present that has not begun yet; cleared by the
    // present (before it takes `changed`), so later drawing asks again.
    std::atomic<bool> present_asked{false};
    // Made ahead by the pixel store for the next change of size, which
    // takes it when it grows the surface within it and drops it otherwise.
    // Guarded by `mutex`.
    std::shared_ptr<SpareStorage> spare;
    ~Surface();
    void mark(const RECT& r) {  // caller holds `mutex`
        if (r.left >= r.right || r.top >= r.bottom) return;
        if (changed.left >= changed.right || changed.top >= changed.bottom) {
            changed = r;
            return;
        }
        changed = RECT{std::min(changed.left, r.left), std::min(changed.top, r.top), std::max(changed.right, r.right),
                       std::max(changed.bottom, r.bottom)};
    }
    // The pixels, made white when first used: most windows are resized
    // before anything is drawn or shown. Caller holds `mutex`.
    std::uint32_t* pixels();
};

// Bumped by USER after every change that can change where any window DC
// draws: a window made or gone, its rectangle, frame, parent or visibility,
// or that of an ancestor, a surface resized. A window DC resolves its target
// again only when this has moved on, so drawing does not ask USER per call.
extern std::atomic<std::uint64_t> geometry_generation;
inline std::uint64_t geometry_now() { return geometry_generation.load(std::memory_order_acquire); }

// Where a window DC draws, as of `generation`.
struct WindowTarget {
    std::shared_ptr<Surface> surface;  // null: the window is gone
    POINT origin{};  // the DC's (0, 0) in surface coordinates
    RECT clip{};  // visible part, in surface coordinates
    std::vector<RECT> covered;  // parts of clip hidden by siblings above, surface coordinates
    std::uint64_t generation = 0;  // 0: never resolved
};

// USER side: fills `out` for the client area (GetDC, BeginPaint) or the whole
// window (GetWindowDC). False (and no surface) when the window no longer exists.
bool resolve_window_target(HWND hwnd, bool client_area, WindowTarget& out);

// USER side: a bitmap of width x height was made to be copied into hwnd's
// client area (or its whole window), which may well grow to show it whole:
// storage of that size is made ready for the window's surface ahead, on
// another thread, so the growth does not wait for fresh memory.
void expect_window_content(HWND hwnd, int width, int height, bool client_area);

// USER side: pixels of the surface changed (marked on it); a present of its
// window is scheduled on the window's own thread, coalesced with any other
// pending one.
void surface_changed(Surface& s);

// GDI side, after drawing marked `s`: only the first change since the last
// present asks USER for one.
inline void pixels_changed(Surface& s) {
    if (!s.present_asked.load(std::memory_order_acquire) && !s.present_asked.exchange(true)) surface_changed(s);
}

}  // namespace win32

namespace win32::testing {

// How long a spare is kept unclaimed, as a test chose it (negative: not
// chosen). Only the test library defines it; in programs it is absent.
std::chrono::milliseconds spare_storage_kept() __attribute__((weak));

}  // namespace win32::testing

#endif
