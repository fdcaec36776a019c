// The in-memory display: a screen of a chosen size and native windows with
// their last presented pixels. Nothing is shown and no input arrives.
#ifndef LAYER_HEADLESS_H
#define LAYER_HEADLESS_H

#include "backend.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace win32 {

class HeadlessBackend : public Backend {
public:
    HeadlessBackend(int width, int height) : width_(width), height_(height) {}

    bool thread_bound() const override { return false; }
    void screen_size(int& width, int& height) override;
    bool create_window(NativeWindow id, const std::string& title_utf8, int x, int y, int width, int height,
                       HitTestFn hit_test) override;
    void move_resize(NativeWindow id, int x, int y, int width, int height) override;
    void show(NativeWindow id, bool visible) override;
    void raise(NativeWindow id) override;
    void set_title(NativeWindow id, const std::string& title_utf8) override;
    void destroy_window(NativeWindow id) override;
    void minimize(NativeWindow id) override;
    void restore(NativeWindow id) override;
    void set_maximized(NativeWindow id, bool maximized) override;
    void set_icon(NativeWindow id, const unsigned char* ico, std::size_t size) override;
    void accept_drops(NativeWindow id, bool accept) override;
    bool present(NativeWindow id, const std::uint32_t* px, int width, int height, int pitch,
                 const PixelArea& changed) override;
    bool poll(BackendEvent& out) override;
    void wait(int timeout_ms) override;
    void wake() override;

protected:
    // Read and fed by the test library's screen, a subclass.
    struct Native {
        int x = 0, y = 0, w = 0, h = 0;
        bool visible = false;
        bool minimized = false;
        bool maximized = false;  // as the layer told it
        std::size_t icon_bytes = 0;
        bool accepts_drops = false;
        std::string title;
        HitTestFn hit;
        int pw = 0, ph = 0;
        std::vector<std::uint32_t> px;
    };
    std::mutex mutex_;
    std::condition_variable cv_;
    int width_, height_;
    std::map<NativeWindow, Native> windows_;
    std::vector<NativeWindow> z_;  // topmost first
    std::deque<BackendEvent> events_;
    bool woken_ = false;
};

}  // namespace win32

#endif
