// GDI: the pixels under one or two DCs, opened for a drawing call and
// marked changed when it ends.
#include "gdi_internal.h"
#include "rect.h"

#include <algorithm>

namespace win32::gdi {

namespace {

void canvas_of_bitmap(Canvas& c, Bitmap* b, bool settle = true) {
    if (settle) b->settle();
    c.top = b->top;
    c.stride = b->stride;
    c.width = b->width;
    c.height = b->height;
    c.mono = b->bpp == 1;
    c.ox = c.oy = 0;
    c.clip = RECT{0, 0, b->width, b->height};
}

}  // namespace

RECT to_buffer(const Canvas& c, RECT r) {
    // 64-bit sums so that offsets near the int limits cannot overflow.
    auto clamp = [](long long v) { return LONG(std::clamp<long long>(v, INT32_MIN / 2, INT32_MAX / 2)); };
    RECT b{clamp((long long)r.left + c.ox), clamp((long long)r.top + c.oy), clamp((long long)r.right + c.ox),
           clamp((long long)r.bottom + c.oy)};
    return intersect(b, c.clip);
}

bool Access::open(Dc* a, Dc* b, bool settle_b) {
    Dc* dcs[2] = {a, b};
    // One call at a time on a window DC (once when both are the same), so
    // its cached target is never seen half made.
    Dc* wa = a && a->window ? a : nullptr;
    Dc* wb = b && b->window && b != a ? b : nullptr;
    if (wa && wb) {
        dc_lock_[0] = std::unique_lock(wa->use, std::defer_lock);
        dc_lock_[1] = std::unique_lock(wb->use, std::defer_lock);
        std::lock(dc_lock_[0], dc_lock_[1]);
    } else if (wa) {
        dc_lock_[0] = std::unique_lock(wa->use);
    } else if (wb) {
        dc_lock_[1] = std::unique_lock(wb->use);
    }
    const WindowTarget* targets[2] = {};
    for (int i = 0; i < 2; ++i) {
        if (!dcs[i] || !dcs[i]->window) continue;
        WindowTarget& t = dcs[i]->target;
        // One load when nothing moved; USER is asked only after a change.
        if (t.generation != geometry_now()) resolve_window_target(dcs[i]->hwnd, dcs[i]->client, t);
        if (!t.surface) {
            SetLastError(ERROR_INVALID_HANDLE);  // the window is gone, and its DC with it
            return false;
        }
        targets[i] = &t;
        surface_[i] = t.surface.get();
    }
    if (surface_[0] && surface_[1] && surface_[0] != surface_[1]) {
        lock_[0] = std::unique_lock(surface_[0]->mutex, std::defer_lock);
        lock_[1] = std::unique_lock(surface_[1]->mutex, std::defer_lock);
        std::lock(lock_[0], lock_[1]);
    } else if (surface_[0]) {
        lock_[0] = std::unique_lock(surface_[0]->mutex);
    } else if (surface_[1]) {
        lock_[1] = std::unique_lock(surface_[1]->mutex);
    }
    for (int i = 0; i < 2; ++i) {
        if (!dcs[i]) continue;
        Canvas& c = canvas_[i];
        if (dcs[i]->window) {
            Surface& s = *surface_[i];
            bool sane = s.width > 0 && s.height > 0;
            c.top = s.pixels();
            c.stride = s.width;
            c.width = sane ? s.width : 0;
            c.height = sane ? s.height : 0;
            c.mono = false;
            c.ox = targets[i]->origin.x;
            c.oy = targets[i]->origin.y;
            c.clip = intersect(targets[i]->clip, RECT{0, 0, c.width, c.height});
            const bool simple = targets[i]->covered.empty() && (!dcs[i]->clipped || dcs[i]->clip.is_rect());
            if (simple) {
                if (dcs[i]->clipped) c.clip = to_buffer(c, dcs[i]->clip.bounds());
            } else {
                Region visible(c.clip);
                for (const RECT& r : targets[i]->covered) visible.subtract(r);
                if (dcs[i]->clipped) {
                    Region dc_clip = dcs[i]->clip;
                    dc_clip.offset(c.ox, c.oy);
                    visible.intersect(dc_clip);
                }
                c.clip = visible.bounds();
                if (i == 0) keep_outside(c, visible);
            }
        } else {
            canvas_of_bitmap(c, dcs[i]->bitmap, i == 0 || settle_b);
        }
    }
    return true;
}

void Access::keep_outside(const Canvas& c, const Region& visible) {
    Region outside(c.clip);
    outside.subtract(visible);
    kept_ = outside.rects();
    for (const RECT& r : kept_)
        for (LONG y = r.top; y < r.bottom; ++y)
            kept_pixels_.insert(kept_pixels_.end(), c.row(y) + r.left, c.row(y) + r.right);
}

void Access::changed(const RECT& r) {
    const RECT in = intersect(r, canvas_[0].clip);
    if (in.left >= in.right || in.top >= in.bottom) return;
    changed_rect_ = changed_ ? RECT{std::min(changed_rect_.left, in.left), std::min(changed_rect_.top, in.top),
                                    std::max(changed_rect_.right, in.right), std::max(changed_rect_.bottom, in.bottom)}
                             : in;
    changed_ = true;
}

Access::~Access() {
    const std::uint32_t* kept = kept_pixels_.data();
    for (const RECT& r : kept_)
        for (LONG y = r.top; y < r.bottom; ++y, kept += r.right - r.left)
            std::copy(kept, kept + (r.right - r.left), canvas_[0].row(y) + r.left);
    // Marked while the surface is still locked, so a present sees it with the pixels.
    if (changed_ && surface_[0]) surface_[0]->mark(changed_rect_);
    for (auto& l : lock_)
        if (l.owns_lock()) l.unlock();
    // The DC's lock still keeps the surface alive here.
    if (changed_ && surface_[0]) pixels_changed(*surface_[0]);
}

}  // namespace win32::gdi
