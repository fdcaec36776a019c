// What lies under each point of a top-level window's outer area: the hit-test
// code a left press there reports (WM_NCLBUTTONDOWN, or a client press), and
// what the desktop is told of the same point for moving and sizing. The
// corners of the sizing frame reach a little along its edges; a maximised
// window has no sizing zones at all.
#include <windows.h>
#include <win32/testing.h>

#include "win32_test_util.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace wtest;
using win32::HitArea;
namespace lt = win32::testing;

// The in-memory screen, keeping the hit test the layer gives each native
// window so a test can ask it what the desktop would.
class HitRecordingBackend : public win32::Backend {
public:
    bool thread_bound() const override { return screen_->thread_bound(); }
    void screen_size(int& w, int& h) override { screen_->screen_size(w, h); }
    bool create_window(win32::NativeWindow id, const std::string& t, int x, int y, int w, int h,
                       win32::HitTestFn hit) override {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            hits_[id] = hit;
        }
        return screen_->create_window(id, t, x, y, w, h, std::move(hit));
    }
    std::string last_error() const override { return screen_->last_error(); }
    void move_resize(win32::NativeWindow id, int x, int y, int w, int h) override {
        screen_->move_resize(id, x, y, w, h);
    }
    void show(win32::NativeWindow id, bool v) override { screen_->show(id, v); }
    void raise(win32::NativeWindow id) override { screen_->raise(id); }
    void set_title(win32::NativeWindow id, const std::string& t) override { screen_->set_title(id, t); }
    void destroy_window(win32::NativeWindow id) override {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            hits_.erase(id);
        }
        screen_->destroy_window(id);
    }
    void minimize(win32::NativeWindow id) override { screen_->minimize(id); }
    void restore(win32::NativeWindow id) override { screen_->restore(id); }
    void set_maximized(win32::NativeWindow id, bool m) override { screen_->set_maximized(id, m); }
    void set_icon(win32::NativeWindow id, const unsigned char* ico, std::size_t size) override {
        screen_->set_icon(id, ico, size);
    }
    void work_area(int& x, int& y, int& w, int& h) override { screen_->work_area(x, y, w, h); }
    bool present(win32::NativeWindow id, const std::uint32_t* px, int w, int h, int pitch,
                 const win32::PixelArea& changed) override {
        return screen_->present(id, px, w, h, pitch, changed);
    }
    bool poll(win32::BackendEvent& out) override { return screen_->poll(out); }
    void wait(int ms) override { screen_->wait(ms); }
    void wake() override { screen_->wake(); }

    // What the desktop is told lies at a point of the window (outer
    // coordinates); empty when the window has no native window.
    std::optional<HitArea> hit(HWND hwnd, int x, int y) {
        win32::HitTestFn fn;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            auto it = hits_.find(lt::native_window(hwnd));
            if (it == hits_.end()) return std::nullopt;
            fn = it->second;
        }
        return fn(x, y);
    }

private:
    std::unique_ptr<win32::Backend> screen_ = lt::make_headless_backend(1366, 768);
    std::mutex mutex_;
    std::map<win32::NativeWindow, win32::HitTestFn> hits_;
};

HitRecordingBackend* backend = nullptr;

const char* ht_name(WPARAM ht) {
    switch (ht) {
    case HTNOWHERE: return "HTNOWHERE";
    case HTCLIENT: return "HTCLIENT";
    case HTCAPTION: return "HTCAPTION";
    case HTMINBUTTON: return "HTMINBUTTON";
    case HTMAXBUTTON: return "HTMAXBUTTON";
    case HTLEFT: return "HTLEFT";
    case HTRIGHT: return "HTRIGHT";
    case HTTOP: return "HTTOP";
    case HTTOPLEFT: return "HTTOPLEFT";
    case HTTOPRIGHT: return "HTTOPRIGHT";
    case HTBOTTOM: return "HTBOTTOM";
    case HTBOTTOMLEFT: return "HTBOTTOMLEFT";
    case HTBOTTOMRIGHT: return "HTBOTTOMRIGHT";
    case HTCLOSE: return "HTCLOSE";
    default: return "another code";
    }
}

const char* area_name(HitArea a) {
    switch (a) {
    case HitArea::client: return "client";
    case HitArea::caption: return "caption";
    case HitArea::close_box: return "close box";
    case HitArea::min_box: return "minimise box";
    case HitArea::max_box: return "maximise box";
    case HitArea::left: return "left";
    case HitArea::right: return "right";
    case HitArea::top: return "top";
    case HitArea::bottom: return "bottom";
    case HitArea::top_left: return "top left";
    case HitArea::top_right: return "top right";
    case HitArea::bottom_left: return "bottom left";
    case HitArea::bottom_right: return "bottom right";
    }
    return "?";
}

// A point of the outer area, counted from the left or right edge and from
// the top or bottom edge, so one table serves windows of any size.
struct Spot {
    const char* name;
    int x;
    bool from_right;
    int y;
    bool from_bottom;
    WPARAM ht;  // what a press there reports
    HitArea area;  // what the desktop is told
};

// The hit-test code a left press at a point of the screen reports: the code
// of WM_NCLBUTTONDOWN, HTCLIENT for a client press, HTNOWHERE for none.
WPARAM pressed_code(HWND h, POINT screen) {
    log().clear();
    // The press is only looked at: a box or the caption would act on it.
    reply_hook() = [](HWND, UINT m, WPARAM, LPARAM, bool& handled) -> LRESULT {
        handled = m == WM_NCLBUTTONDOWN || m == WM_NCLBUTTONDBLCLK;
        return 0;
    };
    lt::inject_mouse_button(screen.x, screen.y, true);
    lt::inject_mouse_button(screen.x, screen.y, false);
    pump();
    reply_hook() = nullptr;
    WPARAM code = HTNOWHERE;
    int presses = 0;
    for (const Logged& e : log().entries()) {
        if (e.hwnd != h) continue;
        if (e.msg == WM_NCLBUTTONDOWN || e.msg == WM_NCLBUTTONDBLCLK) {
            code = e.wparam;
            ++presses;
        } else if (e.msg == WM_LBUTTONDOWN) {
            code = HTCLIENT;
            ++presses;
        }
    }
    EXPECT_LE(presses, 1) << "one press, reported once";
    return code;
}

void check_spots(HWND h, const std::vector<Spot>& spots) {
    const RECT r = window_rect(h);
    const int W = r.right - r.left, H = r.bottom - r.top;
    int sw = 0, sh = 0;
    backend->screen_size(sw, sh);
    for (const Spot& s : spots) {
        const int x = s.from_right ? W - 1 - s.x : s.x;
        const int y = s.from_bottom ? H - 1 - s.y : s.y;
        SCOPED_TRACE(testing::Message() << s.name << " at " << x << ", " << y << " of " << W << " x " << H);
        const auto area = backend->hit(h, x, y);
        ASSERT_TRUE(area.has_value()) << "no native window";
        EXPECT_EQ(area_name(*area), std::string(area_name(s.area)));
        const POINT p{r.left + x, r.top + y};
        // Only what lies on the screen can be pressed.
        if (p.x >= 0 && p.y >= 0 && p.x < sw && p.y < sh) {
            EXPECT_EQ(ht_name(pressed_code(h, p)), std::string(ht_name(s.ht)));
        }
    }
}

constexpr bool L = false, R = true, T = false, B = true;

// The sizing frame is 4 pixels, and a corner reaches 8 pixels along the
// edges beside it; the caption boxes are 16 x 14, 2 pixels inside the frame.
const std::vector<Spot> kSizable = {
    {"top left corner", 0, L, 0, T, HTTOPLEFT, HitArea::top_left},
    {"top left corner, inner pixel", 3, L, 3, T, HTTOPLEFT, HitArea::top_left},
    {"top edge, last of the corner", 7, L, 0, T, HTTOPLEFT, HitArea::top_left},
    {"top edge beside the left corner", 8, L, 0, T, HTTOP, HitArea::top},
    {"left edge, last of the corner", 0, L, 7, T, HTTOPLEFT, HitArea::top_left},
    {"left edge below the corner", 0, L, 8, T, HTLEFT, HitArea::left},
    {"top right corner", 0, R, 0, T, HTTOPRIGHT, HitArea::top_right},
    {"top right corner, inner pixel", 3, R, 3, T, HTTOPRIGHT, HitArea::top_right},
    {"top edge, first of the right corner", 7, R, 0, T, HTTOPRIGHT, HitArea::top_right},
    {"top edge beside the right corner", 8, R, 0, T, HTTOP, HitArea::top},
    {"right edge, last of the corner", 0, R, 7, T, HTTOPRIGHT, HitArea::top_right},
    {"right edge below the corner", 0, R, 8, T, HTRIGHT, HitArea::right},
    {"bottom left corner", 0, L, 0, B, HTBOTTOMLEFT, HitArea::bottom_left},
    {"bottom left corner, inner pixel", 3, L, 3, B, HTBOTTOMLEFT, HitArea::bottom_left},
    {"bottom edge, last of the corner", 7, L, 0, B, HTBOTTOMLEFT, HitArea::bottom_left},
    {"bottom edge beside the left corner", 8, L, 0, B, HTBOTTOM, HitArea::bottom},
    {"left edge, first of the bottom corner", 0, L, 7, B, HTBOTTOMLEFT, HitArea::bottom_left},
    {"left edge above the corner", 0, L, 8, B, HTLEFT, HitArea::left},
    {"bottom right corner", 0, R, 0, B, HTBOTTOMRIGHT, HitArea::bottom_right},
    {"bottom right corner, inner pixel", 3, R, 3, B, HTBOTTOMRIGHT, HitArea::bottom_right},
    {"bottom edge, first of the right corner", 7, R, 0, B, HTBOTTOMRIGHT, HitArea::bottom_right},
    {"bottom edge beside the right corner", 8, R, 0, B, HTBOTTOM, HitArea::bottom},
    {"right edge, first of the bottom corner", 0, R, 7, B, HTBOTTOMRIGHT, HitArea::bottom_right},
    {"right edge above the corner", 0, R, 8, B, HTRIGHT, HitArea::right},
    {"left edge, middle", 3, L, 100, T, HTLEFT, HitArea::left},
    {"right edge, middle", 3, R, 100, T, HTRIGHT, HitArea::right},
    {"top edge, middle", 100, L, 3, T, HTTOP, HitArea::top},
    {"bottom edge, middle", 100, L, 3, B, HTBOTTOM, HitArea::bottom},
    {"caption", 100, L, 12, T, HTCAPTION, HitArea::caption},
    {"caption, first pixel inside the frame", 4, L, 4, T, HTCAPTION, HitArea::caption},
    {"caption, last row", 100, L, 22, T, HTCAPTION, HitArea::caption},
    {"caption between the maximise and close boxes", 22, R, 12, T, HTCAPTION, HitArea::caption},
    {"close box", 11, R, 12, T, HTCLOSE, HitArea::close_box},
    {"maximise box", 29, R, 12, T, HTMAXBUTTON, HitArea::max_box},
    {"minimise box", 45, R, 12, T, HTMINBUTTON, HitArea::min_box},
    {"client, top left pixel", 4, L, 23, T, HTCLIENT, HitArea::client},
    {"client, bottom right pixel", 4, R, 4, B, HTCLIENT, HitArea::client},
};

// Maximised: the frame lies off the screen and sizes nothing; the caption
// drag is the layer's own (it restores the window first), so the desktop is
// told of no caption either.
const std::vector<Spot> kMaximized = {
    {"top left corner", 0, L, 0, T, HTNOWHERE, HitArea::client},
    {"top edge beside the left corner", 8, L, 0, T, HTNOWHERE, HitArea::client},
    {"left edge below the corner", 0, L, 8, T, HTNOWHERE, HitArea::client},
    {"top right corner", 0, R, 0, T, HTNOWHERE, HitArea::client},
    {"bottom left corner", 0, L, 0, B, HTNOWHERE, HitArea::client},
    {"bottom right corner", 0, R, 0, B, HTNOWHERE, HitArea::client},
    {"bottom right corner, inner pixel", 3, R, 3, B, HTNOWHERE, HitArea::client},
    {"right edge, middle", 3, R, 100, T, HTNOWHERE, HitArea::client},
    {"caption", 100, L, 12, T, HTCAPTION, HitArea::client},
    {"caption, first pixel on the screen", 4, L, 4, T, HTCAPTION, HitArea::client},
    {"close box", 11, R, 12, T, HTCLOSE, HitArea::close_box},
    {"maximise box", 29, R, 12, T, HTMAXBUTTON, HitArea::max_box},
    {"minimise box", 45, R, 12, T, HTMINBUTTON, HitArea::min_box},
    {"client, top left pixel", 4, L, 23, T, HTCLIENT, HitArea::client},
    {"client, bottom right pixel", 4, R, 4, B, HTCLIENT, HitArea::client},
};

HWND shown_window() {
    HWND h = CreateWindowExA(0, recording_class(), "Hit test", WS_OVERLAPPEDWINDOW, 50, 60, 308, 227, nullptr, nullptr,
                             nullptr, nullptr);
    ShowWindow(h, SW_SHOW);
    pump();
    return h;
}

TEST(HitTest, ASizableWindowHasCornersEdgesCaptionBoxesAndClient) {
    WindowGuard w(shown_window());
    ASSERT_TRUE(IsWindow(w));
    check_spots(w, kSizable);
    // Moved and sized, the zones go with the window's edges.
    SetWindowPos(w, nullptr, 400, 300, 250, 180, SWP_NOZORDER | SWP_NOACTIVATE);
    pump();
    ASSERT_EQ(window_rect(w).right, 650);
    check_spots(w, kSizable);
}

TEST(HitTest, AMaximisedWindowHasNoSizingZones) {
    WindowGuard w(shown_window());
    ShowWindow(w, SW_MAXIMIZE);
    pump();
    ASSERT_TRUE(IsZoomed(w));
    check_spots(w, kMaximized);
    // Restored, its corners size it again.
    ShowWindow(w, SW_RESTORE);
    pump();
    ASSERT_FALSE(IsZoomed(w));
    check_spots(w, kSizable);
}

}  // namespace

int main(int argc, char** argv) {
    auto b = std::make_unique<HitRecordingBackend>();
    backend = b.get();
    if (!lt::install_backend(std::move(b))) return 1;
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
