// The SDL2 display backend: borderless native windows that show the layer's
// finished pixels, and the desktop's input turned into backend events.
// This part is SDL's alone; what each window system needs besides is in its
// own part (sdl_x11.cpp, sdl_wayland.cpp), behind sdl_driver.h.
#include "backend.h"
#include "sdl_driver.h"
#include "pixel_store.h"

#include <SDL.h>
#include <SDL_syswm.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>

namespace win32 {

// The picture of an .ico file for SDL_SetWindowIcon (sdl_icon.cpp); null when
// the file holds none that can be read.
SDL_Surface* icon_surface(const unsigned char* ico, std::size_t size);

namespace {

SDL_HitTestResult SDLCALL hit_test_thunk(SDL_Window*, const SDL_Point* p, void* data) {
    auto* w = static_cast<SdlWin*>(data);
    if (!w->hit_test) return SDL_HITTEST_NORMAL;
    w->last_hit = *p;
    return to_sdl(w->hit_test(p->x, p->y));
}

class SdlBackend final : public Backend, DriverHost {
public:
    SdlBackend(Uint32 wake_type, bool x11, bool wayland) : wake_type_(wake_type) {
        if (x11) driver_ = make_x11_driver(*this);
        else if (wayland) driver_ = make_wayland_driver();
        else driver_ = std::make_unique<Driver>();
        // Files only; a window that does not accept them is refused below SDL.
        SDL_EventState(SDL_DROPFILE, SDL_ENABLE);
        SDL_EventState(SDL_DROPBEGIN, SDL_ENABLE);
        SDL_EventState(SDL_DROPCOMPLETE, SDL_ENABLE);
        SDL_EventState(SDL_DROPTEXT, SDL_DISABLE);
    }

    ~SdlBackend() override {
        driver_.reset();
        for (auto& [id, w] : windows_) {
            w->prepared_now();
            SDL_DestroyWindow(w->sdl);
        }
        windows_.clear();
        by_sdl_.clear();
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    }

    bool thread_bound() const override { return true; }

    void screen_size(int& width, int& height) override {
        SDL_DisplayMode m{};
        if (SDL_GetDesktopDisplayMode(0, &m) == 0 && m.w > 0 && m.h > 0) {
            width = m.w;
            height = m.h;
            return;
        }
        SDL_Rect r{};
        if (SDL_GetDisplayBounds(0, &r) == 0 && r.w > 0 && r.h > 0) {
            width = r.w;
            height = r.h;
            return;
        }
        width = 1024;
        height = 768;
    }

    bool create_window(NativeWindow id, const std::string& title_utf8, int x, int y, int width, int height,
                       HitTestFn hit_test) override {
        if (windows_.count(id)) destroy_window(id);
        width = std::max(width, 1);
        height = std::max(height, 1);
        // Resizable only so that window managers allow sizing from our own frame.
        SDL_Window* sdl = SDL_CreateWindow(title_utf8.c_str(), x, y, width, height,
                                           SDL_WINDOW_BORDERLESS | SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE);
        if (!sdl) {
            error_ = SDL_GetError();
            return false;
        }
        if (!driver_->accepts(sdl, error_)) {
            SDL_DestroyWindow(sdl);
            return false;
        }
        auto w = std::make_unique<SdlWin>();
        w->id = id;
        w->sdl = sdl;
        w->hit_test = std::move(hit_test);
        SDL_SetWindowHitTest(sdl, hit_test_thunk, w.get());
        driver_->attach(*w);
        // SDL offers every window to drag sources; none takes files until asked.
        driver_->accept_drops(*w, false);
        by_sdl_[SDL_GetWindowID(sdl)] = w.get();
        windows_[id] = std::move(w);
        return true;
    }

    std::string last_error() const override { return error_; }

    // SDL makes the window surface again at the new size, in fresh memory
    // shared with the X server, when it is next asked for. Asked for now, its
    // pages are supplied on a thread while SDL waits for the move to be
    // answered (milliseconds with a window this large), not page by page in
    // the first present's copy.
    void prepare_surface(SdlWin& w) {
        w.prepared_now();
        w.prepared = nullptr;
        int width = 0, height = 0;
        SDL_GetWindowSize(w.sdl, &width, &height);
        // Small ones are quick to make when first presented.
        if (std::int64_t(width) * height < (std::int64_t(1) << 20)) return;
        SDL_Surface* s = SDL_GetWindowSurface(w.sdl);
        if (!s || !s->pixels || SDL_MUSTLOCK(s)) return;
        void* p = s->pixels;
        const std::size_t bytes = std::size_t(s->pitch) * std::size_t(s->h);
        w.preparing = PixelStore::get().prepare_later(p, bytes);
        if (w.preparing) w.prepared = s;
    }

    void move_resize(NativeWindow id, int x, int y, int width, int height) override {
        SdlWin* w = find(id);
        if (!w) return;
        width = std::max(width, 1);
        height = std::max(height, 1);
        int cw = 0, ch = 0, cx = 0, cy = 0;
        SDL_GetWindowSize(w->sdl, &cw, &ch);
        if (!driver_->place(*w, cx, cy)) SDL_GetWindowPosition(w->sdl, &cx, &cy);
        // The X server copies what a window shows when it moves: a window
        // that grows moves first, one that shrinks afterwards.
        const bool move = cx != x || cy != y;
        const bool grows = std::int64_t(width) * height > std::int64_t(cw) * ch;
        auto place = [&] {
            w->positions.add(x, y);
            SDL_SetWindowPosition(w->sdl, x, y);
        };
        if (move && grows) place();
        if (!driver_->hold_size(*w, width, height) && (cw != width || ch != height)) {
            w->sizes.add(width, height);
            SDL_SetWindowSize(w->sdl, width, height);
            if (driver_->prepares_surface(*w)) prepare_surface(*w);
        }
        if (move && !grows) place();
        if (cw != width || ch != height || cx != x || cy != y) driver_->placed(*w, x, y, width, height);
    }

    void show(NativeWindow id, bool visible) override {
        SdlWin* w = find(id);
        if (!w) return;
        const bool shown = SDL_GetWindowFlags(w->sdl) & SDL_WINDOW_SHOWN;
        if (visible) {
            if (shown || !driver_->show(*w, true)) SDL_ShowWindow(w->sdl);
            // Without a window manager nobody else gives a new window the keyboard.
            SDL_SetWindowInputFocus(w->sdl);
        } else if (shown || !driver_->show(*w, false)) {
            SDL_HideWindow(w->sdl);
        }
    }

    void raise(NativeWindow id) override {
        SdlWin* w = find(id);
        if (!w) return;
        SDL_RaiseWindow(w->sdl);
        if (SDL_GetWindowFlags(w->sdl) & SDL_WINDOW_SHOWN) SDL_SetWindowInputFocus(w->sdl);
    }

    void minimize(NativeWindow id) override {
        if (SdlWin* w = find(id)) SDL_MinimizeWindow(w->sdl);
    }

    void restore(NativeWindow id) override {
        SdlWin* w = find(id);
        if (w && !driver_->restore(*w)) SDL_RestoreWindow(w->sdl);
    }

    void set_maximized(NativeWindow id, bool maximized) override {
        if (SdlWin* w = find(id)) driver_->set_maximized(*w, maximized);
    }

    void accept_drops(NativeWindow id, bool accept) override {
        SdlWin* w = find(id);
        if (!w) return;
        w->accepts_drops = accept;
        driver_->accept_drops(*w, accept);
    }

    void set_icon(NativeWindow id, const unsigned char* ico, std::size_t size) override {
        SdlWin* w = find(id);
        if (!w) return;
        if (SDL_Surface* s = icon_surface(ico, size)) {
            SDL_SetWindowIcon(w->sdl, s);
            SDL_FreeSurface(s);
        }
        driver_->set_icons(*w, icon_pictures(ico, size));
    }

    void work_area(int& x, int& y, int& width, int& height) override {
        SDL_Rect r{};
        if (SDL_GetDisplayUsableBounds(0, &r) == 0 && r.w > 0 && r.h > 0) {
            x = r.x;
            y = r.y;
            width = r.w;
            height = r.h;
            return;
        }
        x = y = 0;
        screen_size(width, height);
    }

    void cancel_desktop_move(NativeWindow id) override {
        if (SdlWin* w = find(id)) driver_->cancel_desktop_move(*w);
    }

    bool cursor_pos(int& x, int& y) override {
        if (!places_windows()) return false;
        if (!driver_->pointer(x, y)) SDL_GetGlobalMouseState(&x, &y);
        return true;
    }

    bool places_windows() const override { return driver_->places_windows(); }

    bool button_held_over(SdlWin& w) {
        bool known = false;
        const bool held = driver_->button_held_over(w, known);
        if (known) return held;
        int x = 0, y = 0;
        if (!(SDL_GetGlobalMouseState(&x, &y) & (SDL_BUTTON_LMASK | SDL_BUTTON_MMASK | SDL_BUTTON_RMASK)))
            return false;
        int wx = 0, wy = 0, ww = 0, wh = 0;
        SDL_GetWindowPosition(w.sdl, &wx, &wy);
        SDL_GetWindowSize(w.sdl, &ww, &wh);
        return x >= wx && y >= wy && x < wx + ww && y < wy + wh;
    }

    void set_title(NativeWindow id, const std::string& title_utf8) override {
        if (SdlWin* w = find(id)) SDL_SetWindowTitle(w->sdl, title_utf8.c_str());
    }

    void set_owner(NativeWindow id, NativeWindow owner) override {
        SdlWin* w = find(id);
        SdlWin* o = find(owner);
        // On X11 a transient-for hint: window managers stack it over its owner.
        if (w && o) SDL_SetWindowModalFor(w->sdl, o->sdl);
    }

    void destroy_window(NativeWindow id) override {
        auto it = windows_.find(id);
        if (it == windows_.end()) return;
        by_sdl_.erase(SDL_GetWindowID(it->second->sdl));
        driver_->detach(*it->second);
        it->second->prepared_now();  // its pages are SDL's to free
        SDL_DestroyWindow(it->second->sdl);
        windows_.erase(it);
    }

    bool present(NativeWindow id, const std::uint32_t* px, int width, int height, int pitch,
                 const PixelArea& changed) override {
        return stage(id, px, width, height, pitch, changed) && show_staged(id);
    }

    bool stage(NativeWindow id, const std::uint32_t* px, int width, int height, int pitch,
               const PixelArea& changed) override {
        SdlWin* w = find(id);
        if (!w || !px || width <= 0 || height <= 0) return false;
        w->prepared_now();
        w->staged_by_driver = driver_->stage(*w, px, width, height, pitch,
                                             SDL_Rect{changed.x, changed.y, changed.width, changed.height});
        if (w->staged_by_driver) return true;
        // Made again by SDL after every change of the window's size, with
        // nothing in it yet: then all of it is copied, else what changed.
        SDL_Surface* s = SDL_GetWindowSurface(w->sdl);
        if (!s) return false;
        SDL_Rect r{changed.x, changed.y, changed.width, changed.height};
        if (s != w->shown || s->w != w->shown_w || s->h != w->shown_h) {
            r = SDL_Rect{0, 0, width, height};
            // Fresh memory (shared with the X server): its pages asked for
            // at once cost a fraction of the faults of the copy below.
            if (s != w->prepared) PixelStore::get().prepare(s->pixels, std::size_t(s->pitch) * std::size_t(s->h));
        }
        w->prepared = nullptr;
        const SDL_Rect bounds{0, 0, std::min(width, s->w), std::min(height, s->h)};
        if (!SDL_IntersectRect(&r, &bounds, &r)) return true;
        if (SDL_MUSTLOCK(s) && SDL_LockSurface(s) != 0) return false;
        const char* from =
            reinterpret_cast<const char*>(px) + std::size_t(r.y) * std::size_t(pitch) + std::size_t(r.x) * 4;
        char* to = static_cast<char*>(s->pixels) + std::size_t(r.y) * std::size_t(s->pitch) +
            std::size_t(r.x) * s->format->BytesPerPixel;
        if (s->format->format == SDL_PIXELFORMAT_RGB888) {
            for (int y = 0; y < r.h; ++y)
                std::memcpy(to + std::size_t(y) * std::size_t(s->pitch), from + std::size_t(y) * std::size_t(pitch),
                            std::size_t(r.w) * 4);
        } else {
            SDL_ConvertPixels(r.w, r.h, SDL_PIXELFORMAT_RGB888, from, pitch, s->format->format, to, s->pitch);
        }
        if (SDL_MUSTLOCK(s)) SDL_UnlockSurface(s);
        if (w->staged.w > 0) SDL_UnionRect(&w->staged, &r, &r);
        w->staged = r;
        w->shown = s;
        w->shown_w = s->w;
        w->shown_h = s->h;
        return true;
    }

    bool show_staged(NativeWindow id) override {
        SdlWin* w = find(id);
        if (!w) return false;
        if (w->staged_by_driver) {
            w->staged_by_driver = false;
            return driver_->show_staged(*w);
        }
        const SDL_Rect r = w->staged;
        w->staged = SDL_Rect{};
        if (r.w <= 0 || r.h <= 0) return true;
        if (SDL_UpdateWindowSurfaceRects(w->sdl, &r, 1) != 0) {
            w->shown = nullptr;
            return false;
        }
        return true;
    }

    // The layer polls until this says there is nothing more; each such run
    // is one pass (see Pass).
    bool poll(BackendEvent& out) override {
        if (next_close(out)) return true;
        if (!pass_.open) begin_pass();
        SDL_Event e;
        while (next_in_pass(e)) {
            if (translate(e, out)) return true;
        }
        pass_.open = false;
        return false;
    }

    void wait(int timeout_ms) override {
        if (!pending_events_.empty()) return;
        // Kept back for the next pass, which comes at once.
        if (driver_->events_kept()) return;
        if (const int due = driver_->ms_to_next_due(); due >= 0 && (timeout_ms < 0 || due < timeout_ms))
            timeout_ms = std::max(due, 1);
        if (timeout_ms < 0) SDL_WaitEvent(nullptr);
        else if (timeout_ms == 0) SDL_PumpEvents();
        else SDL_WaitEventTimeout(nullptr, timeout_ms);
    }

    void wake() override {
        // One pending wake-up is enough however often we are woken.
        if (wake_pending_.exchange(true)) return;
        SDL_Event e{};
        e.type = wake_type_;
        if (SDL_PushEvent(&e) <= 0) wake_pending_ = false;
    }

    void report(const BackendEvent& e) override { pending_events_.push_back(e); }

private:
    // One pass over the desktop's events takes what had come when it began,
    // and at most kPassEvents of them or kPassTime, so that the layer's own
    // work (sent messages, paints, presents, a close) has its turn between
    // passes however fast events come.
    static constexpr int kPassEvents = 128;
    static constexpr std::chrono::milliseconds kPassTime{8};
    struct Pass {
        bool open = false;
        int taken = 0;
        std::chrono::steady_clock::time_point ends{};
    };

    void begin_pass() {
        driver_->before_read();
        SDL_PumpEvents();
        driver_->after_read();
        pass_.open = true;
        pass_.taken = 0;
        // Counted from here: under a flood reading alone may take most of it.
        pass_.ends = std::chrono::steady_clock::now() + kPassTime;
    }

    // The next event SDL has read, while the pass lasts (at least one).
    bool next_in_pass(SDL_Event& e) {
        if (pass_.taken > 0 && (pass_.taken >= kPassEvents || std::chrono::steady_clock::now() >= pass_.ends))
            return false;
        if (SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) != 1) return false;
        ++pass_.taken;
        return true;
    }

    SdlWin* find(NativeWindow id) {
        auto it = windows_.find(id);
        return it == windows_.end() ? nullptr : it->second.get();
    }

    SdlWin* find_sdl(Uint32 sdl_id) {
        auto it = by_sdl_.find(sdl_id);
        return it == by_sdl_.end() ? nullptr : it->second;
    }
    NativeWindow id_of(Uint32 sdl_id) {
        SdlWin* w = find_sdl(sdl_id);
        return w ? w->id : 0;
    }

    // Turns one SDL event into a backend event; false for events the layer
    // does not need.
    bool translate(const SDL_Event& e, BackendEvent& out) {
        out = BackendEvent{};
        if (e.type == wake_type_) {
            wake_pending_ = false;
            return false;
        }
        switch (e.type) {
        case SDL_QUIT:
            // The desktop asks the application to end: every shown window
            // gets the desktop's close request.
            for (auto& [id, w] : windows_)
                if (SDL_GetWindowFlags(w->sdl) & SDL_WINDOW_SHOWN) pending_close_.push_back(id);
            return next_close(out);
        case SDL_WINDOWEVENT: return translate_window(e.window, out);
        case SDL_MOUSEMOTION:
            if (e.motion.which == SDL_TOUCH_MOUSEID) return false;
            out.kind = BackendEvent::Kind::mouse_move;
            out.window = id_of(e.motion.windowID);
            out.x = e.motion.x;
            out.y = e.motion.y;
            return out.window != 0;
        case SDL_SYSWMEVENT: return driver_->translate(e.syswm, out);
        case SDL_DROPBEGIN:
        case SDL_DROPFILE:
        case SDL_DROPTEXT:
        case SDL_DROPCOMPLETE: return translate_drop(e.drop, out);
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            if (!driver_->buttons_from_sdl()) return false;
            if (e.button.which == SDL_TOUCH_MOUSEID) return false;
            if (e.button.button > SDL_BUTTON_RIGHT) return false;
            out.kind = BackendEvent::Kind::mouse_button;
            out.window = id_of(e.button.windowID);
            out.x = e.button.x;
            out.y = e.button.y;
            out.button = e.button.button;  // 1 left, 2 middle, 3 right, as the layer counts
            out.down = e.type == SDL_MOUSEBUTTONDOWN;
            return out.window != 0;
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            out.kind = BackendEvent::Kind::key;
            out.window = id_of(e.key.windowID);
            out.vk = to_vk(e.key.keysym.sym);
            out.down = e.type == SDL_KEYDOWN;
            out.alt = (e.key.keysym.mod & KMOD_ALT) != 0;
            // The text a key press typed follows it at once.
            SDL_Event next;
            if (out.down && SDL_PeepEvents(&next, 1, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1 &&
                next.type == SDL_TEXTINPUT) {
                SDL_PeepEvents(&next, 1, SDL_GETEVENT, SDL_TEXTINPUT, SDL_TEXTINPUT);
                out.text = next.text.text;
            }
            // Keys without a virtual-key code of their own are not reported.
            return out.vk != 0;
        }
        default: return false;
        }
    }

    // SDL tells a drop file by file between its begin and its end; the layer
    // gets all of them at once, and only for a window that takes them.
    bool translate_drop(const SDL_DropEvent& e, BackendEvent& out) {
        SdlWin* w = find_sdl(e.windowID);
        std::string file = e.file ? e.file : "";
        SDL_free(e.file);
        if (!w) return false;
        if (e.type == SDL_DROPBEGIN) {
            w->dropping.clear();
            return false;
        }
        if (e.type == SDL_DROPFILE) {
            if (!file.empty()) w->dropping.push_back(std::move(file));
            return false;
        }
        if (e.type != SDL_DROPCOMPLETE) return false;
        std::vector<std::string> files = std::move(w->dropping);
        w->dropping.clear();
        if (!w->accepts_drops || files.empty()) return false;
        out.kind = BackendEvent::Kind::dropped_files;
        out.window = w->id;
        out.files = std::move(files);
        // SDL does not say where; the pointer is there at the drop.
        int px = 0, py = 0, wx = 0, wy = 0;
        if (cursor_pos(px, py)) {
            if (!driver_->place(*w, wx, wy)) SDL_GetWindowPosition(w->sdl, &wx, &wy);
            out.x = px - wx;
            out.y = py - wy;
        }
        return true;
    }

    bool translate_window(const SDL_WindowEvent& e, BackendEvent& out) {
        SdlWin* w = find_sdl(e.windowID);
        if (!w) return false;
        out.window = w->id;
        switch (e.event) {
        case SDL_WINDOWEVENT_CLOSE: out.kind = BackendEvent::Kind::close_request; return true;
        case SDL_WINDOWEVENT_SHOWN: driver_->shown(*w); return false;
        case SDL_WINDOWEVENT_EXPOSED: out.kind = BackendEvent::Kind::exposed; return true;
        case SDL_WINDOWEVENT_MOVED: {
            if (!driver_->moves_from_sdl()) return false;
            int x = e.data1, y = e.data2;
            driver_->place(*w, x, y);
            return desktop_moved(*w, x, y, out);
        }
        case SDL_WINDOWEVENT_SIZE_CHANGED:
            if (w->sizes.consume(e.data1, e.data2)) return false;
            out.kind = BackendEvent::Kind::resized;
            out.width = e.data1;
            out.height = e.data2;
            return true;
        case SDL_WINDOWEVENT_HIT_TEST:
            // Only the caption hands presses to the desktop without a
            // resize; a double click on it must still be seen.
            if (!w->hit_test || w->hit_test(w->last_hit.x, w->last_hit.y) != HitArea::caption) return false;
            out.kind = BackendEvent::Kind::caption_press;
            out.x = w->last_hit.x;
            out.y = w->last_hit.y;
            return true;
        case SDL_WINDOWEVENT_MINIMIZED: out.kind = BackendEvent::Kind::minimized; return true;
        case SDL_WINDOWEVENT_MAXIMIZED: out.kind = BackendEvent::Kind::maximized; return true;
        case SDL_WINDOWEVENT_RESTORED: out.kind = BackendEvent::Kind::restored; return true;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
        case SDL_WINDOWEVENT_FOCUS_LOST:
            out.kind = BackendEvent::Kind::focus;
            out.focused = e.event == SDL_WINDOWEVENT_FOCUS_GAINED;
            if (out.focused) out.by_press = button_held_over(*w);
            return true;
        default: return false;
        }
    }

    bool next_close(BackendEvent& out) {
        if (!pending_events_.empty()) {
            out = pending_events_.front();
            pending_events_.pop_front();
            return true;
        }
        if (pending_close_.empty()) return false;
        out.kind = BackendEvent::Kind::close_request;
        out.window = pending_close_.front();
        pending_close_.pop_front();
        return true;
    }

    const Uint32 wake_type_;
    std::unique_ptr<Driver> driver_;
    std::atomic<bool> wake_pending_{false};
    Pass pass_;
    std::unordered_map<NativeWindow, std::unique_ptr<SdlWin>> windows_;
    std::unordered_map<Uint32, SdlWin*> by_sdl_;
    std::deque<NativeWindow> pending_close_;
    std::deque<BackendEvent> pending_events_;  // found out, not told by SDL
    std::string error_;  // why the last window could not be made
};

}  // namespace

std::unique_ptr<Backend> make_started_sdl_backend(std::uint32_t wake_type, bool on_x11, bool on_wayland) {
    return std::unique_ptr<Backend>(new SdlBackend(wake_type, on_x11, on_wayland));
}

}  // namespace win32
