// Windows enlarged by a whole-number factor: the layer keeps its 96-dpi
// pixels and coordinates, the screen gets each pixel as a block of
// factor x factor, and what the desktop says comes back in the layer's units.
#include "scaled_backend.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <sstream>
#include <unordered_map>
#include <utility>
#include <vector>

namespace win32 {

namespace {

// A whole number from 1, at most kMaxScale; 0 when `s` is none.
int scale_setting(const char* s) {
    if (!s || !*s) return 0;
    long v = 0;
    for (const char* p = s; *p; ++p) {
        if (*p < '0' || *p > '9') return 0;
        v = std::min<long>(v * 10 + (*p - '0'), 1000);
    }
    return v < 1 ? 0 : int(std::min<long>(v, kMaxScale));
}

}  // namespace

double xft_dpi(const std::string& x_resources) {
    double dpi = 0;
    std::istringstream lines(x_resources);
    std::string line;
    while (std::getline(lines, line)) {
        constexpr char kName[] = "Xft.dpi";
        std::size_t i = line.find_first_not_of(" \t");
        if (i == std::string::npos || line.compare(i, sizeof kName - 1, kName) != 0) continue;
        i = line.find_first_not_of(" \t", i + sizeof kName - 1);
        if (i == std::string::npos || line[i] != ':') continue;
        i = line.find_first_not_of(" \t", i + 1);
        if (i == std::string::npos) continue;
        // Digits with an optional fraction, read without the C library's
        // locale (a program's own may use a decimal comma).
        double v = 0, unit = 1;
        bool digits = false, fraction = false, bad = false;
        for (; i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r'; ++i) {
            const char c = line[i];
            if (c >= '0' && c <= '9') {
                digits = true;
                if (fraction) v += (c - '0') * (unit /= 10);
                else v = std::min(v * 10 + (c - '0'), 1e6);
            } else if (c == '.' && !fraction) {
                fraction = true;
            } else {
                bad = true;
                break;
            }
        }
        // The last setting of a name is the one in force.
        if (digits && !bad) dpi = v;
    }
    return dpi;
}

int choose_scale(const char* layer_scale, const char* gdk_scale, const std::string& x_resources) {
    if (const int f = scale_setting(layer_scale)) return f;
    if (const int f = scale_setting(gdk_scale)) return f;
    const double dpi = xft_dpi(x_resources);
    if (dpi <= 0) return 1;
    return std::clamp(int(dpi / 96), 1, kMaxScale);
}

namespace {

// Rounded towards minus infinity, so that the blocks of a factor keep their
// places left of and above the screen's origin too.
int down(int v, int f) { return v >= 0 ? v / f : -((-v + f - 1) / f); }

class ScaledBackend final : public Backend {
public:
    ScaledBackend(std::unique_ptr<Backend> inner, int factor) : in_(std::move(inner)), f_(factor) {}

    bool thread_bound() const override { return in_->thread_bound(); }

    void screen_size(int& width, int& height) override {
        in_->screen_size(width, height);
        width = std::max(width / f_, 1);
        height = std::max(height / f_, 1);
    }

    bool create_window(NativeWindow id, const std::string& title_utf8, int x, int y, int width, int height,
                       HitTestFn hit_test) override {
        forget(id);
        HitTestFn scaled;
        if (hit_test)
            scaled = [fn = std::move(hit_test), f = f_](int hx, int hy) { return fn(down(hx, f), down(hy, f)); };
        if (!in_->create_window(id, title_utf8, place(x), place(y), size(width), size(height), std::move(scaled)))
            return false;
        std::lock_guard<std::mutex> lock(mutex_);
        windows_[id];
        return true;
    }

    std::string last_error() const override { return in_->last_error(); }

    void move_resize(NativeWindow id, int x, int y, int width, int height) override {
        // The layer's size from now on, in whole blocks.
        told_size(id, 0, 0);
        in_->move_resize(id, place(x), place(y), size(width), size(height));
    }

    void show(NativeWindow id, bool visible) override { in_->show(id, visible); }
    void raise(NativeWindow id) override { in_->raise(id); }
    void set_title(NativeWindow id, const std::string& title_utf8) override { in_->set_title(id, title_utf8); }

    void destroy_window(NativeWindow id) override {
        forget(id);
        in_->destroy_window(id);
    }

    void minimize(NativeWindow id) override { in_->minimize(id); }
    void restore(NativeWindow id) override { in_->restore(id); }
    void set_maximized(NativeWindow id, bool maximized) override { in_->set_maximized(id, maximized); }
    void set_icon(NativeWindow id, const unsigned char* ico, std::size_t size) override {
        in_->set_icon(id, ico, size);
    }

    void work_area(int& x, int& y, int& width, int& height) override {
        in_->work_area(x, y, width, height);
        // The whole blocks inside the area.
        const int right = down(x + width, f_), bottom = down(y + height, f_);
        x = -down(-x, f_);
        y = -down(-y, f_);
        width = std::max(right - x, 1);
        height = std::max(bottom - y, 1);
    }

    void cancel_desktop_move(NativeWindow id) override { in_->cancel_desktop_move(id); }

    bool cursor_pos(int& x, int& y) override {
        if (!in_->cursor_pos(x, y)) return false;
        x = down(x, f_);
        y = down(y, f_);
        return true;
    }

    bool places_windows() const override { return in_->places_windows(); }

    bool present(NativeWindow id, const std::uint32_t* px, int width, int height, int pitch,
                 const PixelArea& changed) override {
        return stage(id, px, width, height, pitch, changed) && show_staged(id);
    }

    bool stage(NativeWindow id, const std::uint32_t* px, int width, int height, int pitch,
               const PixelArea& changed) override {
        // A backend that is not bound to one thread is presented to from several.
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = windows_.find(id);
        if (it == windows_.end() || !px || width <= 0 || height <= 0) return false;
        Enlarged& e = it->second;
        PixelArea r = changed;
        // A size the desktop gave that is no whole number of blocks: the
        // last column and row of blocks reach its edge.
        const int nw = e.desktop_w / f_ == width ? std::min(e.desktop_w, kMaxNativeSize) : size(width);
        const int nh = e.desktop_h / f_ == height ? std::min(e.desktop_h, kMaxNativeSize) : size(height);
        // The enlarged copy holds the whole window; a new size makes all of it again.
        if (e.width != width || e.height != height || e.native_w != nw || e.native_h != nh) {
            e.width = width;
            e.height = height;
            e.native_w = nw;
            e.native_h = nh;
            e.px.assign(std::size_t(nw) * std::size_t(nh), 0);
            r = PixelArea{0, 0, width, height};
        }
        const int x0 = std::max(r.x, 0), y0 = std::max(r.y, 0);
        const int x1 = std::min(r.x + r.width, width), y1 = std::min(r.y + r.height, height);
        if (x0 >= x1 || y0 >= y1) return true;
        const int nx0 = std::min(x0 * f_, nw), nx1 = x1 == width ? nw : std::min(x1 * f_, nw);
        const int ny0 = std::min(y0 * f_, nh), ny1 = y1 == height ? nh : std::min(y1 * f_, nh);
        if (nx0 >= nx1 || ny0 >= ny1) return true;
        // Each changed row once, enlarged, then copied for its other native rows.
        for (int y = y0; y < y1; ++y) {
            const int ny = y * f_;
            if (ny >= nh) break;
            const auto* from = reinterpret_cast<const std::uint32_t*>(reinterpret_cast<const char*>(px) +
                                                                      std::size_t(y) * std::size_t(pitch));
            std::uint32_t* row = e.px.data() + std::size_t(ny) * std::size_t(nw);
            enlarge_row(from, row, x0, x1, nx1);
            const int rows = y + 1 == height ? nh - ny : std::min(f_, nh - ny);
            for (int k = 1; k < rows; ++k)
                std::memcpy(row + std::size_t(k) * std::size_t(nw) + nx0, row + nx0, std::size_t(nx1 - nx0) * 4);
        }
        return in_->stage(id, e.px.data(), nw, nh, nw * 4, PixelArea{nx0, ny0, nx1 - nx0, ny1 - ny0});
    }

    bool show_staged(NativeWindow id) override { return in_->show_staged(id); }

    bool poll(BackendEvent& out) override {
        if (!in_->poll(out)) return false;
        switch (out.kind) {
        case BackendEvent::Kind::mouse_move:
        case BackendEvent::Kind::mouse_button:
        case BackendEvent::Kind::caption_press:
        case BackendEvent::Kind::dropped_files:
        case BackendEvent::Kind::moved:
            out.x = down(out.x, f_);
            out.y = down(out.y, f_);
            break;
        case BackendEvent::Kind::resized:
            told_size(out.window, out.width, out.height);
            out.width = std::max(out.width / f_, 1);
            out.height = std::max(out.height / f_, 1);
            break;
        default: break;
        }
        return true;
    }

    void wait(int timeout_ms) override { in_->wait(timeout_ms); }
    void wake() override { in_->wake(); }
    void set_owner(NativeWindow id, NativeWindow owner) override { in_->set_owner(id, owner); }
    void accept_drops(NativeWindow id, bool accept) override { in_->accept_drops(id, accept); }

private:
    // A window's pixels as the screen shows them.
    struct Enlarged {
        int width = 0, height = 0;  // the layer's
        int native_w = 0, native_h = 0;
        // The native size the desktop gave the window last (0: the layer's).
        int desktop_w = 0, desktop_h = 0;
        std::vector<std::uint32_t> px;
    };

    void told_size(NativeWindow id, int width, int height) {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = windows_.find(id);
        if (it == windows_.end()) return;
        it->second.desktop_w = width;
        it->second.desktop_h = height;
    }

    // The blocks of pixels x0 to x1 (not included) of one row, ending at
    // native pixel nx1: the last pixel's block reaches it.
    void enlarge_row(const std::uint32_t* from, std::uint32_t* to, int x0, int x1, int nx1) const {
        int nx = x0 * f_;
        if (f_ == 2) {
            for (int x = x0; x < x1 && nx + 1 < nx1; ++x, nx += 2) to[nx] = to[nx + 1] = from[x];
        } else {
            for (int x = x0; x < x1 && nx < nx1; ++x)
                for (int k = 0; k < f_ && nx < nx1; ++k) to[nx++] = from[x];
        }
        for (; nx < nx1; ++nx) to[nx] = from[x1 - 1];
    }

    void forget(NativeWindow id) {
        std::lock_guard<std::mutex> lock(mutex_);
        windows_.erase(id);
    }

    int place(int v) const {
        return int(std::clamp<long long>((long long)v * f_, kNativeCoordMin, kNativeCoordMax));
    }
    int size(int v) const { return int(std::clamp<long long>((long long)v * f_, 1, kMaxNativeSize)); }

    std::unique_ptr<Backend> in_;
    const int f_;
    std::mutex mutex_;
    std::unordered_map<NativeWindow, Enlarged> windows_;
};

}  // namespace

std::unique_ptr<Backend> make_scaled_backend(std::unique_ptr<Backend> inner, int factor) {
    if (!inner || factor <= 1) return inner;
    return std::make_unique<ScaledBackend>(std::move(inner), std::min(factor, kMaxScale));
}

}  // namespace win32
