/*
 * Shows an in-memory desktop to tests and lets them feed it input. Each constructed screen puts
 * itself in an atomic pointer, which finds the screen but does not own it. Sizes, events, composed
 * pictures and window states all pass under the inherited mutex_, so a result is a copy from one
 * moment.
 */
#include "screen.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>

namespace win32::testing {

namespace {
std::atomic<Screen*> last_made{nullptr};
}  // namespace

Screen::Screen(int width, int height) : HeadlessBackend(width, height) { last_made = this; }

Screen::~Screen() {
    Screen* self = this;
    // Clears the pointer only if it still names this screen; destroying an older screen leaves a
    // newer one current.
    last_made.compare_exchange_strong(self, nullptr);
}

Screen* Screen::current() { return last_made.load(); }

void Screen::set_screen_size(int width, int height) {
    std::lock_guard<std::mutex> lock(mutex_);
    width_ = width;
    height_ = height;
}

void Screen::push_event(const BackendEvent& ev) {
    std::lock_guard<std::mutex> lock(mutex_);
    events_.push_back(ev);
    cv_.notify_all();
}

Screen::Shot Screen::compose() {
    std::lock_guard<std::mutex> lock(mutex_);
    Shot s;
    s.width = width_;
    s.height = height_;
    s.px.assign(std::size_t(width_) * height_, 0);
    // Walks z_ backwards so that its first window is copied last and ends on top.
    for (auto it = z_.rbegin(); it != z_.rend(); ++it) {
        const Native& n = windows_[*it];
        if (!n.visible || n.minimized) continue;
        int w = std::min(n.w, n.pw), h = std::min(n.h, n.ph);
        for (int y = std::max(0, -n.y); y < h && n.y + y < height_; ++y) {
            // Clips to the screen: with n.x = -5 and w = 20, columns 5 to 19 land at screen column
            // 0 onwards.
            int x0 = std::max(0, -n.x), x1 = std::min(w, width_ - n.x);
            if (x1 <= x0) continue;
            std::memcpy(&s.px[std::size_t(n.y + y) * width_ + n.x + x0], &n.px[std::size_t(y) * n.pw + x0],
                        std::size_t(x1 - x0) * 4);
        }
    }
    return s;
}

bool Screen::window_state(NativeWindow id, WindowState& out) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = windows_.find(id);
    if (it == windows_.end()) return false;
    const Native& n = it->second;
    out = WindowState{n.x, n.y, n.w, n.h, n.visible, n.minimized, n.maximized, n.icon_bytes, n.title, n.accepts_drops};
    return true;
}

}  // namespace win32::testing
