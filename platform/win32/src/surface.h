// What the window manager (USER) and drawing (GDI) halves of the layer share:
// the pixels of a top-level window, and how a window DC finds them.
#ifndef LAYER_SURFACE_H
#define LAYER_SURFACE_H

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace win32 {

// Pixels are 0x00RRGGBB (bytes B, G, R, X), rows top-down, as in a 32-bit DIB.
inline std::uint32_t to_pixel(COLORREF c) { return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF); }
inline COLORREF to_colorref(std::uint32_t p) { return ((p & 0xFF) << 16) | (p & 0xFF00) | ((p >> 16) & 0xFF); }

// Has the kernel supply the pages of a large new buffer (at `p`, `bytes`
// long, not yet written) at once, instead of one by one at its first writes.
void prepare_fresh_memory(void* p, std::size_t bytes);
// The same on this thread, for a buffer of any size: the whole pages
// inside it.
void populate_fresh_pages(void* p, std::size_t bytes);
// Hands the pages of `px` that lie wholly beyond its size back to the kernel.
void release_unused_pages(std::vector<std::uint32_t>& px);

// Pixels made ready for a window's next growth on a thread of their own:
// white, their pages already supplied, from the first on. `px` is the
// thread's until `ready`; it stops once it holds `wanted` pixels.
struct SpareStorage {
    explicit SpareStorage(std::size_t n) : pixels(n), wanted(n) {}
    const std::size_t pixels;
    std::vector<std::uint32_t> px;
    std::uint32_t* first = nullptr;  // px.data(), fixed before the thread starts
    std::atomic<std::size_t> wanted;
    std::atomic<bool> ready{false};
    // Taken or dropped; a spare nobody claims for a while is given back by
    // its thread (`expired`, `px` emptied, both under `hold`, then
    // `given_back` notified).
    std::atomic<bool> claimed{false};
    std::mutex hold;
    bool expired = false;
    std::condition_variable given_back;
    // Waits until the first n pixels are made (and no more are being made).
    // Pages not made yet are asked for meanwhile, by several threads: that
    // leaves their contents alone, and the one thread goes faster over them.
    void finish(std::size_t n) {
        wanted.store(n, std::memory_order_release);
        claimed.store(true, std::memory_order_release);
        if (!ready.load(std::memory_order_acquire)) prepare_fresh_memory(first, n * sizeof(std::uint32_t));
        ready.wait(false, std::memory_order_acquire);
    }
};
// Starts making a spare of n pixels; null when it cannot be made.
std::shared_ptr<SpareStorage> make_spare_storage(std::size_t n);
struct Surface;
// Gives back the pages beyond the size of the surface's pixels, on a thread
// of its own: it takes a millisecond or two.
void release_unused_pages_later(std::shared_ptr<Surface> s);

// The outer area of one top-level window, frame and caption included.
// Child windows draw into their top-level window's surface.
struct Surface {
    HWND window = nullptr;  // the top-level window it belongs to
    std::mutex mutex;  // guards width, height, px and changed
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> px;  // empty until first used
    // What drawing changed since the last present, in surface coordinates;
    // everything when `all_changed` (a new size, shown again, exposed), which
    // is set without the mutex.
    RECT changed{};
    std::atomic<bool> all_changed{true};
    // Drawing asked USER for a present that has not begun yet; cleared by the
    // present (before it takes `changed`), so later drawing asks again.
    std::atomic<bool> present_asked{false};
    // Made ahead for the next change of size, which takes it when it grows
    // the surface within it and drops it otherwise. Guarded by `mutex`.
    std::shared_ptr<SpareStorage> spare;
    // Hands the spare over as n white pixels, waiting for them to be made;
    // false (and the spare dropped) when there is none of that size. The
    // pages beyond n may still be held. Caller holds `mutex`.
    ~Surface() { drop_spare(); }
    void drop_spare() {
        if (spare) {
            spare->wanted.store(0, std::memory_order_release);
            spare->claimed.store(true, std::memory_order_release);
        }
        spare.reset();
    }
    bool take_spare(std::size_t n, std::vector<std::uint32_t>& out) {
        std::shared_ptr<SpareStorage> sp = std::move(spare);
        if (!sp) return false;
        if (sp->pixels < n) {
            sp->wanted.store(0, std::memory_order_release);
            sp->claimed.store(true, std::memory_order_release);
            return false;
        }
        sp->finish(n);
        std::lock_guard<std::mutex> lock(sp->hold);
        if (sp->expired) return false;
        out.swap(sp->px);
        out.resize(n);
        return true;
    }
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
    std::uint32_t* pixels() {
        const std::size_t n = std::size_t(width) * std::size_t(height);
        if (px.size() != n) {
            if (px.capacity() < n && take_spare(n, px)) {
                release_unused_pages(px);
                return px.data();
            }
            if (px.capacity() < n) {
                std::vector<std::uint32_t> fresh;
                fresh.reserve(n);
                prepare_fresh_memory(fresh.data(), n * sizeof(std::uint32_t));
                px.swap(fresh);
            }
            px.assign(n, 0xFFFFFFu);
        }
        return px.data();
    }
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
