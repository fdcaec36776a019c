// Presenting: the pixels of top-level windows go to the backend, what
// changed only, on the window's own thread.
#include "user_internal.h"

#include <algorithm>

namespace win32 {

// What of a surface to present: what drawing marked, or all of it. Caller
// holds the surface's mutex.
PixelArea take_changed(Surface& s) {
    RECT r{0, 0, s.width, s.height};
    if (!s.all_changed.exchange(false)) {
        r = RECT{std::max(r.left, s.changed.left), std::max(r.top, s.changed.top), std::min(r.right, s.changed.right),
                 std::min(r.bottom, s.changed.bottom)};
    }
    s.changed = RECT{};
    if (r.right <= r.left || r.bottom <= r.top) return PixelArea{};
    return PixelArea{r.left, r.top, r.right - r.left, r.bottom - r.top};
}

void present_window(NativeWindow n, const std::shared_ptr<Surface>& s) {
    Backend& b = backend();
    if (!backend_is_bound() || on_backend_thread()) {
        {
            std::lock_guard<std::mutex> lock(s->mutex);
            if (s->width <= 0 || s->height <= 0) return;
            const PixelArea area = take_changed(*s);
            if (area.width <= 0) return;
            // Not shown: all of it is tried again the next time.
            if (!b.stage(n, s->pixels(), s->width, s->height, s->width * 4, area)) {
                s->all_changed = true;
                return;
            }
        }
        // Drawing goes on while the window system takes the copy.
        if (!b.show_staged(n)) s->all_changed = true;
        return;
    }
    auto copy = std::make_shared<std::vector<std::uint32_t>>();
    int w, h;
    PixelArea area;
    {
        std::lock_guard<std::mutex> lock(s->mutex);
        w = s->width;
        h = s->height;
        if (w <= 0 || h <= 0) return;
        area = take_changed(*s);
        if (area.width <= 0) return;
        s->pixels();
        copy->assign(s->px.begin(), s->px.end());
    }
    native_call([n, copy, w, h, area, s](Backend& be) {
        if (!be.present(n, copy->data(), w, h, w * 4, area)) s->all_changed = true;
    });
}

// Presents the pending windows of this thread. Caller holds the lock.
bool present_pending(std::unique_lock<std::mutex>& lk, ThreadQueue& q, bool paint_first) {
    // Presents go to native windows that exist.
    start_backend_here(lk, q);
    std::vector<std::pair<NativeWindow, std::shared_ptr<Surface>>> todo;
    for (auto& [h, w] : user().windows) {
        if (w->present_pending && w->queue.get() == &q) {
            // A window about to be painted (resized, uncovered) is presented
            // once its WM_PAINT is done, all in one: presenting it now too
            // would send most of it twice. Put off for a few messages only,
            // so a window that is never validated is still shown.
            constexpr int kPutOffAtMost = 4;
            if (paint_first && w->has_update && w->created && w->present_put_off < kPutOffAtMost && w->native &&
                w->surface) {
                ++w->present_put_off;
                continue;
            }
            w->present_put_off = 0;
            w->present_pending = false;
            // Before the present takes what changed: drawing after that asks again.
            if (w->surface) w->surface->present_asked.store(false, std::memory_order_release);
            if (w->native && w->surface) todo.emplace_back(w->native, w->surface);
        }
    }
    if (todo.empty()) return false;
    lk.unlock();
    for (auto& [n, s] : todo) present_window(n, s);
    lk.lock();
    return true;
}

bool has_pending_present(ThreadQueue& q) {
    for (auto& [h, w] : user().windows)
        if (w->present_pending && w->queue.get() == &q) return true;
    return false;
}

void schedule_present_locked(Window& w, bool all) {
    Window* top = top_level_of(&w);
    if (!top) return;
    if (all && top->surface) top->surface->all_changed = true;
    if (top->present_pending) return;
    top->present_pending = true;
    wake_queue(*top->queue);
}

void surface_changed(Surface& s) {
    std::lock_guard<std::mutex> lock(user().mutex);
    Window* w = find_window(s.window);
    if (w && w->surface.get() == &s) {
        schedule_present_locked(*w, false);
        return;
    }
    // Its window has gone: nothing to present, and nothing left pending.
    s.present_asked.store(false, std::memory_order_release);
}

}  // namespace win32
