// GDI: a large new bitmap filled in bands on the pixel store's threads
// while the program goes on; whoever needs a band first fills it.
#include "gdi_internal.h"
#include "pixel_store.h"

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <memory>

namespace win32::gdi {

namespace {
// Threads of the store a fill takes; the window's spare storage is being
// made at the same time.
constexpr int fill_threads = 2;
}  // namespace

// The bitmap in bands of rows, each filled once by whoever claims it first:
// one of the store's threads, or a caller that needs the band at once.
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
        PixelStore::get().populate(first, pixels * sizeof(std::uint32_t));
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
    // Not waited for: a program may end without ever using the bitmap
    // again, and the store finishes what it was given before it ends.
    for (int i = 0; i < fill_threads; ++i)
        if (PixelStore::get().run([state] {
                while (state->make_next()) {}
            }))
            ++started;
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

}  // namespace win32::gdi
