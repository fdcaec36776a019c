/*
 * Keeps a display wholly in memory: a record per native window in windows_, their stacking order
 * in z_, and a queue of events. Window calls look the id up and change its record; an id with no
 * record is ignored, and present reports it as false. The methods hold mutex_ while they touch
 * this state, so they may be called from different threads. An event loop sleeps in wait, then
 * drains the queue through poll.
 */
#include "headless.h"

#include <algorithm>
#include <chrono>
#include <cstring>

namespace win32 {

std::unique_ptr<Backend> make_headless_backend(int screen_width, int screen_height) {
    return std::make_unique<HeadlessBackend>(screen_width, screen_height);
}

void HeadlessBackend::screen_size(int& width, int& height) {
    std::lock_guard<std::mutex> lock(mutex_);
    width = width_;
    height = height_;
}

bool HeadlessBackend::create_window(NativeWindow id, const std::string& title, int x, int y, int w, int h,
                                    HitTestFn hit) {
    std::lock_guard<std::mutex> lock(mutex_);
    // The record starts hidden, since visible defaults to false; show must follow.
    Native& n = windows_[id];
    n.x = x;
    n.y = y;
    n.w = w;
    n.h = h;
    n.title = title;
    n.hit = std::move(hit);
    z_.insert(z_.begin(), id);
    return true;
}

// The last presented pixels keep their own size in pw and ph until the next present.
void HeadlessBackend::move_resize(NativeWindow id, int x, int y, int w, int h) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = windows_.find(id);
    if (it == windows_.end()) return;
    it->second.x = x;
    it->second.y = y;
    it->second.w = w;
    it->second.h = h;
}

void HeadlessBackend::show(NativeWindow id, bool visible) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = windows_.find(id);
    if (it != windows_.end()) it->second.visible = visible;
}

// Only z_ changes, its front being the top; a hidden or minimized window stays so.
void HeadlessBackend::raise(NativeWindow id) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = std::find(z_.begin(), z_.end(), id);
    if (it == z_.end()) return;
    z_.erase(it);
    z_.insert(z_.begin(), id);
}

void HeadlessBackend::set_title(NativeWindow id, const std::string& title) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = windows_.find(id);
    if (it != windows_.end()) it->second.title = title;
}

// The id must leave both containers, or z_ would name a window with no record.
void HeadlessBackend::destroy_window(NativeWindow id) {
    std::lock_guard<std::mutex> lock(mutex_);
    windows_.erase(id);
    z_.erase(std::remove(z_.begin(), z_.end(), id), z_.end());
}

void HeadlessBackend::minimize(NativeWindow id) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = windows_.find(id);
    if (it != windows_.end()) it->second.minimized = true;
}

void HeadlessBackend::restore(NativeWindow id) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = windows_.find(id);
    if (it != windows_.end()) it->second.minimized = false;
}

void HeadlessBackend::set_maximized(NativeWindow id, bool maximized) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = windows_.find(id);
    if (it != windows_.end()) it->second.maximized = maximized;
}

void HeadlessBackend::set_icon(NativeWindow id, const unsigned char* ico, std::size_t size) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = windows_.find(id);
    // Only the byte count is kept, 0 for a null icon.
    if (it != windows_.end()) it->second.icon_bytes = ico ? size : 0;
}

void HeadlessBackend::accept_drops(NativeWindow id, bool accept) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = windows_.find(id);
    if (it != windows_.end()) it->second.accepts_drops = accept;
}

// The screen in memory keeps a whole copy; what changed does not matter.
bool HeadlessBackend::present(NativeWindow id, const std::uint32_t* px, int w, int h, int pitch, const PixelArea&) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = windows_.find(id);
    if (it == windows_.end() || w <= 0 || h <= 0) return false;
    Native& n = it->second;
    n.pw = w;
    n.ph = h;
    n.px.resize(std::size_t(w) * h);
    // The pitch counts bytes and may exceed the row, while the copy is packed. With w = 3 and
    // pitch = 16, row 1 is read from byte 16 and its 12 bytes land at px[3].
    for (int y = 0; y < h; ++y)
        std::memcpy(&n.px[std::size_t(y) * w], reinterpret_cast<const char*>(px) + std::size_t(y) * pitch,
                    std::size_t(w) * 4);
    return true;
}

bool HeadlessBackend::poll(BackendEvent& out) {
    std::lock_guard<std::mutex> lock(mutex_);
    // On an empty queue `out` is left as it was.
    if (events_.empty()) return false;
    out = std::move(events_.front());
    events_.pop_front();
    return true;
}

void HeadlessBackend::wait(int timeout_ms) {
    std::unique_lock<std::mutex> lock(mutex_);
    // Tested under the lock before sleeping, so a wake that came earlier still ends this wait at
    // once.
    auto ready = [&] { return woken_ || !events_.empty(); };
    // A negative timeout waits without limit.
    if (timeout_ms < 0) cv_.wait(lock, ready);
    else cv_.wait_for(lock, std::chrono::milliseconds(timeout_ms), ready);
    // Wakes do not add up: several before one wait end only that wait. Queued events stay for
    // poll.
    woken_ = false;
}

void HeadlessBackend::wake() {
    std::lock_guard<std::mutex> lock(mutex_);
    woken_ = true;
    cv_.notify_all();
}

}  // namespace win32
