// Message queues: posting, sending across threads, retrieval in Win32's
// order, input routing and presenting of window pixels.
#include "headless.h"
#include "user_internal.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <cstdio>
#include <errno.h>
#include <functional>
#include <string>
#include <unistd.h>

namespace layer {

UserState& user() {
    static auto* s = new UserState;
    return *s;
}

// ------------------------------------------------------------------ backend

namespace {

std::mutex backend_mutex;
std::atomic<Backend*> the_backend{nullptr};
std::atomic<DWORD> backend_tid{0};
bool backend_bound = false;
bool headless_requested = false;
int headless_w = 1366, headless_h = 768;

void headless_size_from_env(int& w, int& h) {
    const char* s = std::getenv("LAYER_SCREEN");
    int sw = 0, sh = 0;
    if (s && std::sscanf(s, "%dx%d", &sw, &sh) == 2 && sw > 0 && sh > 0 && sw <= 16384 && sh <= 16384) {
        w = sw;
        h = sh;
    }
}

}  // namespace

void request_headless(int width, int height) {
    std::lock_guard<std::mutex> lock(backend_mutex);
    headless_requested = true;
    headless_w = width;
    headless_h = height;
    if (Backend* b = the_backend.load()) {
        if (auto* hb = dynamic_cast<HeadlessBackend*>(b)) hb->set_screen_size(width, height);
    }
}

Backend& backend() {
    if (Backend* b = the_backend.load(std::memory_order_acquire)) return *b;
    std::lock_guard<std::mutex> lock(backend_mutex);
    if (Backend* b = the_backend.load()) return *b;
    std::unique_ptr<Backend> made;
    int w = headless_w, h = headless_h;
    const char* choice = std::getenv("LAYER_BACKEND");
    // The in-memory screen only when asked for: a program that cannot
    // reach a display says so and ends, instead of running unseen.
    if (headless_requested || (choice && std::strcmp(choice, "headless") == 0)) {
        if (!headless_requested) headless_size_from_env(w, h);
        made = make_headless_backend(w, h);
    } else {
        std::string error;
        made = make_sdl_backend(error);
        if (!made) {
            std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, error.c_str());
            std::fflush(stderr);
            _exit(1);
        }
    }
    backend_bound = made->thread_bound();
    backend_tid = current_thread_id();
    Backend* b = made.release();  // lives as long as the process
    the_backend.store(b, std::memory_order_release);
    return *b;
}

bool install_backend(std::unique_ptr<Backend> b) {
    std::lock_guard<std::mutex> lock(backend_mutex);
    if (the_backend.load() || !b) return false;
    backend_bound = b->thread_bound();
    backend_tid = current_thread_id();
    the_backend.store(b.release(), std::memory_order_release);
    return true;
}

bool on_backend_thread() { return backend_tid.load() == current_thread_id(); }

namespace {
bool bound_and_here() { return the_backend.load() && backend_bound && on_backend_thread(); }

std::shared_ptr<ThreadQueue> queue_of_locked(DWORD tid) {
    auto& s = user();
    auto it = s.queues.find(tid);
    if (it != s.queues.end()) return it->second;
    auto q = std::make_shared<ThreadQueue>();
    q->tid = tid;
    s.queues[tid] = q;
    return q;
}
}  // namespace

void native_call(std::function<void(Backend&)> fn) {
    Backend& b = backend();
    if (!backend_bound || on_backend_thread()) {
        fn(b);
        return;
    }
    std::lock_guard<std::mutex> lock(user().mutex);
    auto q = queue_of_locked(backend_tid.load());
    q->native_tasks.push_back(std::move(fn));
    b.wake();
}

// ------------------------------------------------------------------ queues

namespace {

struct QueueGuard {
    ~QueueGuard() { end_thread_queue(); }
};
thread_local std::shared_ptr<ThreadQueue> tls_queue;
thread_local bool tls_ended = false;

void finish_sent(const std::shared_ptr<SentMessage>& sm, LRESULT result) {
    sm->result = result;
    sm->done = true;
    if (sm->sender) wake_queue(*sm->sender);
}

}  // namespace

std::shared_ptr<ThreadQueue> current_queue_locked() {
    if (tls_queue) return tls_queue;
    thread_local QueueGuard guard;
    (void)guard;
    tls_queue = queue_of_locked(current_thread_id());
    tls_queue->alive = true;
    tls_ended = false;
    return tls_queue;
}

void wake_queue(ThreadQueue& q) {
    q.cv.notify_all();
    if (backend_bound && q.tid == backend_tid.load()) {
        if (Backend* b = the_backend.load()) b->wake();
    }
}

Window* find_window(HWND hwnd) {
    auto& s = user();
    auto it = s.windows.find(hwnd);
    return it == s.windows.end() ? nullptr : it->second.get();
}

void end_thread_queue() {
    if (tls_ended) return;
    tls_ended = true;
    std::vector<NativeWindow> natives;
    {
        std::lock_guard<std::mutex> lock(user().mutex);
        auto& s = user();
        auto it = s.queues.find(current_thread_id());
        if (it == s.queues.end()) return;
        auto q = it->second;
        q->alive = false;
        for (auto& sm : q->sent) finish_sent(sm, 0);
        q->sent.clear();
        // Windows of a thread end with it.
        for (auto wi = s.windows.begin(); wi != s.windows.end();) {
            if (wi->second->queue == q) {
                HWND h = wi->first;
                if (wi->second->native) natives.push_back(wi->second->native);
                if (s.focus == h) s.focus = nullptr;
                if (s.active == h) s.active = nullptr;
                if (s.capture == h) s.capture = nullptr;
                std::erase(s.z_order, h);
                wi = s.windows.erase(wi);
            } else {
                ++wi;
            }
        }
        for (auto& [h, w] : s.windows) std::erase_if(w->children, [&](HWND c) { return !s.windows.count(c); });
        s.queues.erase(it);
    }
    tls_queue.reset();
    if (the_backend.load())
        for (NativeWindow n : natives) native_call([n](Backend& b) { b.destroy_window(n); });
}

bool owned_by_caller(HWND hwnd) {
    std::lock_guard<std::mutex> lock(user().mutex);
    Window* w = find_window(hwnd);
    return w && w->queue->tid == current_thread_id();
}

LRESULT call_window_proc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
    WNDPROC proc;
    {
        std::lock_guard<std::mutex> lock(user().mutex);
        Window* w = find_window(hwnd);
        if (!w) return 0;
        proc = w->proc;
    }
    return proc ? proc(hwnd, msg, wparam, lparam) : 0;
}

namespace {

// Runs one message sent to this thread, if any. Caller holds the lock.
bool handle_one_sent(std::unique_lock<std::mutex>& lk, ThreadQueue& q) {
    if (q.sent.empty()) return false;
    auto sm = q.sent.front();
    q.sent.pop_front();
    lk.unlock();
    LRESULT r;
    try {
        r = sm->task ? sm->task() : call_window_proc(sm->hwnd, sm->msg, sm->wparam, sm->lparam);
    } catch (...) {
        // The sender must not wait for ever when a handler throws.
        lk.lock();
        finish_sent(sm, 0);
        throw;
    }
    lk.lock();
    finish_sent(sm, r);
    return true;
}

bool run_native_tasks(std::unique_lock<std::mutex>& lk, ThreadQueue& q) {
    if (q.native_tasks.empty()) return false;
    auto tasks = std::move(q.native_tasks);
    q.native_tasks.clear();
    lk.unlock();
    Backend& b = backend();
    for (auto& t : tasks) t(b);
    lk.lock();
    return true;
}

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
    if (!backend_bound || on_backend_thread()) {
        std::lock_guard<std::mutex> lock(s->mutex);
        if (s->width <= 0 || s->height <= 0) return;
        const PixelArea area = take_changed(*s);
        if (area.width <= 0) return;
        // Not shown: all of it is tried again the next time.
        if (!b.present(n, s->pixels(), s->width, s->height, s->width * 4, area)) s->all_changed = true;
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
        *copy = s->px;
    }
    native_call([n, copy, w, h, area, s](Backend& be) {
        if (!be.present(n, copy->data(), w, h, w * 4, area)) s->all_changed = true;
    });
}

// Presents the pending windows of this thread. Caller holds the lock.
bool present_pending(std::unique_lock<std::mutex>& lk, ThreadQueue& q) {
    std::vector<std::pair<NativeWindow, std::shared_ptr<Surface>>> todo;
    for (auto& [h, w] : user().windows) {
        if (w->present_pending && w->queue.get() == &q) {
            w->present_pending = false;
            if (w->native && w->surface) todo.emplace_back(w->native, w->surface);
        }
    }
    if (todo.empty()) return false;
    lk.unlock();
    for (auto& [n, s] : todo) present_window(n, s);
    lk.lock();
    return true;
}

bool is_descendant_locked(HWND child, HWND ancestor) {
    Window* w = find_window(child);
    while (w && w->parent) {
        if (w->parent == ancestor) return true;
        w = find_window(w->parent);
    }
    return false;
}

bool in_range(UINT msg, UINT lo, UINT hi) { return (lo == 0 && hi == 0) || (msg >= lo && msg <= hi); }

bool matches(const MSG& m, HWND filter, UINT lo, UINT hi) {
    if (!in_range(m.message, lo, hi)) return false;
    if (filter == reinterpret_cast<HWND>(-1)) return m.hwnd == nullptr;
    if (filter && m.hwnd != filter && !is_descendant_locked(m.hwnd, filter)) return false;
    return true;
}

bool ancestor_has_update(const Window* w) {
    while (w->parent) {
        w = find_window(w->parent);
        if (!w) return false;
        if (w->has_update) return true;
    }
    return false;
}

// Painting order: top-level windows by handle, then each child by its place
// among its siblings, bottom first, so that what lies on top is painted last.
std::vector<std::uintptr_t> paint_key(const Window* w) {
    std::vector<std::uintptr_t> key;
    while (w->parent) {
        const Window* p = find_window(w->parent);
        if (!p) break;
        auto it = std::find(p->children.begin(), p->children.end(), w->handle);
        key.push_back(std::uintptr_t(it - p->children.begin()));
        w = p;
    }
    key.push_back(reinterpret_cast<std::uintptr_t>(w->handle));
    std::reverse(key.begin(), key.end());
    return key;
}

// A window of this thread that needs WM_PAINT; parents before children.
HWND paint_candidate(ThreadQueue& q, HWND filter) {
    HWND best = nullptr;
    std::vector<std::uintptr_t> best_key;
    for (auto& [h, w] : user().windows) {
        if (!w->has_update || w->queue.get() != &q || !w->created) continue;
        if (filter && filter != reinterpret_cast<HWND>(-1) && h != filter && !is_descendant_locked(h, filter))
            continue;
        if (filter == reinterpret_cast<HWND>(-1)) continue;
        if (!visible_chain(w.get()) || ancestor_has_update(w.get())) continue;
        auto key = paint_key(w.get());
        if (!best || key < best_key) {
            best = h;
            best_key = std::move(key);
        }
    }
    return best;
}

void note_key_state(const MSG& m) {
    auto& k = user().keys_read;
    switch (m.message) {
    case WM_KEYDOWN: k[m.wParam & 0xFF] = true; break;
    case WM_KEYUP: k[m.wParam & 0xFF] = false; break;
    case WM_LBUTTONDOWN: k[1] = true; break;
    case WM_LBUTTONUP: k[1] = false; break;
    case WM_RBUTTONDOWN: k[2] = true; break;
    case WM_RBUTTONUP: k[2] = false; break;
    }
}

bool take_from(std::deque<MSG>& dq, MSG* out, HWND filter, UINT lo, UINT hi, bool remove) {
    for (auto it = dq.begin(); it != dq.end(); ++it) {
        if (matches(*it, filter, lo, hi)) {
            *out = *it;
            if (remove) dq.erase(it);
            return true;
        }
    }
    return false;
}

DWORD now_ms() { return GetTickCount(); }

bool has_pending_present(ThreadQueue& q) {
    for (auto& [h, w] : user().windows)
        if (w->present_pending && w->queue.get() == &q) return true;
    return false;
}

void block(std::unique_lock<std::mutex>& lk, ThreadQueue& q) {
    if (bound_and_here()) {
        if (!q.native_tasks.empty()) return;
        lk.unlock();
        backend().wait(-1);
        lk.lock();
    } else {
        q.cv.wait(lk);
    }
}

// One round of work that needs no filter: sent messages, native calls,
// backend input, presents. True when anything was done.
bool service(std::unique_lock<std::mutex>& lk, ThreadQueue& q) {
    bool did = false;
    while (handle_one_sent(lk, q)) did = true;
    if (bound_and_here()) {
        did |= run_native_tasks(lk, q);
        lk.unlock();
        pump_backend();
        lk.lock();
    }
    did |= present_pending(lk, q);
    return did;
}

bool names_a_window(HWND filter) { return filter && filter != reinterpret_cast<HWND>(-1); }

// Retrieval in Win32's order. Returns false when nothing is there and
// `wait` is false, or when the window filtered for is gone.
bool next_message(MSG* msg, HWND filter, UINT lo, UINT hi, bool remove, bool wait) {
    std::unique_lock<std::mutex> lk(user().mutex);
    auto q = current_queue_locked();
    for (;;) {
        service(lk, *q);
        if (names_a_window(filter) && !find_window(filter)) return false;
        if (take_from(q->posted, msg, filter, lo, hi, remove)) return true;
        if (take_from(q->input, msg, filter, lo, hi, remove)) {
            if (remove) note_key_state(*msg);
            return true;
        }
        // WM_QUIT whatever the filter, so a filtered loop still ends.
        if (q->quit) {
            *msg = MSG{nullptr, WM_QUIT, WPARAM(q->quit_code), 0, now_ms(), {}};
            if (remove) q->quit = false;
            return true;
        }
        if (in_range(WM_PAINT, lo, hi)) {
            if (HWND h = paint_candidate(*q, filter)) {
                *msg = MSG{h, WM_PAINT, 0, 0, now_ms(), {}};
                return true;
            }
        }
        if (!wait) {
            // Work that arrived while looking (a sent message) is not lost:
            // it is handled on the next call or wait.
            return false;
        }
        if (!q->sent.empty() || (bound_and_here() && !q->native_tasks.empty()) || has_pending_present(*q)) continue;
        block(lk, *q);
    }
}

void after_retrieval(const MSG& m) {
    if (m.message == WM_LBUTTONDOWN || m.message == WM_RBUTTONDOWN || m.message == WM_NCLBUTTONDOWN ||
        m.message == WM_NCLBUTTONDBLCLK) {
        HWND top = nullptr;
        {
            std::lock_guard<std::mutex> lock(user().mutex);
            Window* w = find_window(m.hwnd);
            if (w) w = top_level_of(w);
            if (w && user().active != w->handle) top = w->handle;
        }
        if (top) activate_window(top);
    }
}

}  // namespace

// Messages a thread sends to another are queued there; the sender keeps
// handling what is sent to it meanwhile, so two threads sending to each
// other do not deadlock.
namespace {
LRESULT send_cross_thread(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, std::function<LRESULT()> task, bool wait) {
    std::unique_lock<std::mutex> lk(user().mutex);
    Window* w = find_window(hwnd);
    if (!w || !w->queue->alive) return 0;
    auto target = w->queue;
    auto sm = std::make_shared<SentMessage>();
    sm->hwnd = hwnd;
    sm->msg = msg;
    sm->wparam = wp;
    sm->lparam = lp;
    sm->task = std::move(task);
    if (!wait) {
        target->sent.push_back(sm);
        wake_queue(*target);
        return 0;
    }
    auto me = current_queue_locked();
    sm->sender = me;
    target->sent.push_back(sm);
    wake_queue(*target);
    while (!sm->done) {
        if (handle_one_sent(lk, *me)) continue;
        if (present_pending(lk, *me)) continue;
        if (bound_and_here()) {
            if (run_native_tasks(lk, *me)) continue;
            lk.unlock();
            pump_backend();
            lk.lock();
            if (sm->done || !me->sent.empty()) continue;
        }
        block(lk, *me);
    }
    return sm->result;
}
}  // namespace

LRESULT call_on_owner(HWND hwnd, std::function<LRESULT()> task) {
    {
        std::lock_guard<std::mutex> lock(user().mutex);
        Window* w = find_window(hwnd);
        if (!w) return 0;
        if (w->queue->tid != current_thread_id()) goto other;
    }
    return task();
other:
    return send_cross_thread(hwnd, 0, 0, 0, std::move(task), true);
}

void post_to_owner(HWND hwnd, std::function<LRESULT()> task) {
    send_cross_thread(hwnd, 0, 0, 0, std::move(task), false);
}

void schedule_present_locked(Window& w, bool all) {
    Window* top = top_level_of(&w);
    if (!top) return;
    if (all && top->surface) top->surface->all_changed = true;
    if (top->present_pending) return;
    top->present_pending = true;
    wake_queue(*top->queue);
}

void surface_changed(HWND hwnd) {
    std::lock_guard<std::mutex> lock(user().mutex);
    if (Window* w = find_window(hwnd)) schedule_present_locked(*w, false);
}

// ------------------------------------------------------------------ input

namespace {

Window* window_by_native(NativeWindow n) {
    for (auto& [h, w] : user().windows)
        if (w->native == n) return w.get();
    return nullptr;
}

Window* top_level_at(POINT p) {
    for (HWND h : user().z_order) {
        Window* w = find_window(h);
        if (w && w->visible && !w->destroying && point_in(w->rect, p)) return w;
    }
    return nullptr;
}

}  // namespace

namespace {

// The deepest enabled visible child of w under a point in w's client coordinates.
Window* child_at(Window* w, POINT& p) {
    for (;;) {
        Window* hit = nullptr;
        for (auto it = w->children.rbegin(); it != w->children.rend(); ++it) {
            Window* c = find_window(*it);
            if (c && c->visible && !c->destroying && point_in(c->rect, p)) {
                hit = c;
                break;
            }
        }
        if (!hit || !hit->enabled) return w;
        RECT in = nonclient_insets(*hit);
        p.x -= hit->rect.left + in.left;
        p.y -= hit->rect.top + in.top;
        w = hit;
    }
}

WPARAM mouse_keys() {
    auto& s = user();
    WPARAM k = 0;
    if (s.keys[VK_LBUTTON]) k |= MK_LBUTTON;
    if (s.keys[VK_RBUTTON]) k |= MK_RBUTTON;
    if (s.keys[VK_SHIFT]) k |= MK_SHIFT;
    if (s.keys[VK_CONTROL]) k |= MK_CONTROL;
    return k;
}

void push_input(Window* w, UINT msg, WPARAM wp, LPARAM lp, POINT screen) {
    auto& q = *w->queue;
    if (msg == WM_MOUSEMOVE && !q.input.empty() && q.input.back().message == WM_MOUSEMOVE &&
        q.input.back().hwnd == w->handle) {
        q.input.back().lParam = lp;
        q.input.back().wParam = wp;
        q.input.back().pt = screen;
    } else {
        q.input.push_back(MSG{w->handle, msg, wp, lp, now_ms(), screen});
    }
    wake_queue(q);
}

// A left press on the non-client area: WM_NCLBUTTONDOWN with its hit-test
// code, or WM_NCLBUTTONDBLCLK for the second press of a double click on the
// caption. A press the desktop took to move the window has no release to
// track: only its double click is reported. Caller holds the lock.
void route_nonclient_press(Window& top, POINT screen, int ht, bool taken_by_desktop = false) {
    const DWORD now = now_ms();
    UINT msg = WM_NCLBUTTONDOWN;
    if (ht == HTCAPTION && top.last_nc_hit == HTCAPTION && now - top.last_nc_time <= 500 &&
        std::abs(screen.x - top.last_nc_point.x) <= 2 && std::abs(screen.y - top.last_nc_point.y) <= 2) {
        msg = WM_NCLBUTTONDBLCLK;
        top.last_nc_hit = 0;
    } else {
        top.last_nc_hit = ht;
        top.last_nc_time = now;
        top.last_nc_point = screen;
    }
    if (taken_by_desktop && msg != WM_NCLBUTTONDBLCLK) return;
    if (taken_by_desktop && top.native) {
        // The second press began a move too; ended at once, it cannot undo
        // what the double click does.
        NativeWindow n = top.native;
        native_call([n](Backend& b) { b.cancel_desktop_move(n); });
    }
    push_input(&top, msg, WPARAM(ht), MAKELPARAM(screen.x, screen.y), screen);
}

void route_mouse(const BackendEvent& ev) {
    auto& s = user();
    POINT screen{ev.x, ev.y};
    if (ev.window) {
        Window* w = window_by_native(ev.window);
        if (!w) return;
        screen = {w->rect.left + ev.x, w->rect.top + ev.y};
    }
    bool down = ev.kind == BackendEvent::Kind::mouse_button && ev.down;
    bool up = ev.kind == BackendEvent::Kind::mouse_button && !ev.down;
    int button = ev.button == 3 ? 2 : (ev.button == 1 ? 1 : 0);
    if (ev.kind == BackendEvent::Kind::mouse_button && button) s.keys[button] = ev.down;
    if (ev.kind == BackendEvent::Kind::mouse_button && !button) return;
    UINT msg = WM_MOUSEMOVE;
    if (down) msg = button == 1 ? WM_LBUTTONDOWN : WM_RBUTTONDOWN;
    if (up) msg = button == 1 ? WM_LBUTTONUP : WM_RBUTTONUP;

    Window* target = nullptr;
    POINT p{};
    if (s.capture) {
        target = find_window(s.capture);
        if (!target) return;
        POINT o = client_origin_on_screen(*target);
        p = {screen.x - o.x, screen.y - o.y};
    } else {
        Window* top = top_level_at(screen);
        if (!top || !top->enabled) return;
        POINT o = client_origin_on_screen(*top);
        p = {screen.x - o.x, screen.y - o.y};
        RECT in = nonclient_insets(*top);
        int cw = window_width(*top) - in.left - in.right, ch = window_height(*top) - in.top - in.bottom;
        if (p.x < 0 || p.y < 0 || p.x >= cw || p.y >= ch) {
            // Non-client area: presses go to the window's default procedure,
            // which tracks the caption boxes; the rest is the desktop's.
            if (down && button == 1) {
                int ht = nonclient_hit(*top, screen.x - top->rect.left, screen.y - top->rect.top);
                if (ht != HTNOWHERE && ht != HTCLIENT) {
                    route_nonclient_press(*top, screen, ht);
                    s.capture = top->handle;
                    s.capture_implicit = true;
                }
            }
            return;
        }
        target = child_at(top, p);
    }
    push_input(target, msg, mouse_keys(), MAKELPARAM(p.x, p.y), screen);
    if (up && button == 1 && s.capture_implicit) {
        s.capture = nullptr;
        s.capture_implicit = false;
    }
}

void route_key(const BackendEvent& ev) {
    auto& s = user();
    int vk = ev.vk & 0xFF;
    s.keys[vk] = ev.down;
    HWND to = s.focus ? s.focus : s.active;
    Window* w = to ? find_window(to) : nullptr;
    // Keys the desktop gives a window the layer does not count as active
    // still reach it.
    if (!w && ev.window) w = window_by_native(ev.window);
    if (!w) return;
    // With Alt held (and not as AltGr), and for F10, keys are system keys.
    const bool sys = (ev.alt && !s.keys[VK_CONTROL]) || vk == VK_MENU || vk == VK_F10;
    LPARAM lp = 1 | (ev.down ? 0 : (LPARAM(3) << 30)) | (ev.alt ? (LPARAM(1) << 29) : 0);
    UINT msg = ev.down ? (sys ? WM_SYSKEYDOWN : WM_KEYDOWN) : (sys ? WM_SYSKEYUP : WM_KEYUP);
    push_input(w, msg, WPARAM(vk), lp, POINT{});
}

// Runs fn on the window's own thread, nobody waiting. Caller holds the lock.
void run_on_owner_locked(Window& w, std::function<LRESULT()> fn) {
    auto sm = std::make_shared<SentMessage>();
    sm->hwnd = w.handle;
    sm->task = std::move(fn);
    w.queue->sent.push_back(sm);
    wake_queue(*w.queue);
}

void route_event(const BackendEvent& ev) {
    using K = BackendEvent::Kind;
    auto& s = user();
    switch (ev.kind) {
    case K::mouse_move:
    case K::mouse_button:
        route_mouse(ev);
        break;
    case K::key:
        route_key(ev);
        break;
    case K::close_request: {
        Window* w = window_by_native(ev.window);
        if (!w) return;
        w->queue->posted.push_back(MSG{w->handle, WM_SYSCOMMAND, SC_CLOSE, 0, now_ms(), {}});
        wake_queue(*w->queue);
        break;
    }
    case K::moved:
    case K::resized: {
        Window* w = window_by_native(ev.window);
        if (!w) return;
        HWND h = w->handle;
        int x = ev.x, y = ev.y, cx = ev.width, cy = ev.height;
        bool moved = ev.kind == K::moved;
        auto sm = std::make_shared<SentMessage>();
        sm->hwnd = h;
        sm->task = [h, x, y, cx, cy, moved]() -> LRESULT {
            follow_desktop_geometry(h, x, y, cx, cy, moved);
            return 0;
        };
        w->queue->sent.push_back(sm);
        wake_queue(*w->queue);
        break;
    }
    case K::exposed: {
        Window* w = window_by_native(ev.window);
        if (w) {
            if (w->surface) w->surface->all_changed = true;
            w->present_pending = true;
            wake_queue(*w->queue);
        }
        break;
    }
    case K::focus: {
        Window* w = window_by_native(ev.window);
        if (!w) return;
        HWND h = w->handle;
        if (ev.focused && s.active != h) {
            run_on_owner_locked(*w, [h]() -> LRESULT {
                activate_window(h);
                return 0;
            });
        } else if (!ev.focused && s.active == h) {
            // Another program's window became active; when one of ours did,
            // its own activation has already moved s.active on.
            run_on_owner_locked(*w, [h]() -> LRESULT {
                deactivate_window(h);
                return 0;
            });
        }
        break;
    }
    case K::caption_press: {
        Window* w = window_by_native(ev.window);
        if (!w || !w->enabled) return;
        route_nonclient_press(*w, POINT{w->rect.left + ev.x, w->rect.top + ev.y}, HTCAPTION, true);
        break;
    }
    case K::minimized:
    case K::maximized:
    case K::restored: {
        Window* w = window_by_native(ev.window);
        if (!w) return;
        HWND h = w->handle;
        K kind = ev.kind;
        run_on_owner_locked(*w, [h, kind]() -> LRESULT {
            follow_desktop_state(h, kind);
            return 0;
        });
        break;
    }
    }
}

}  // namespace

void pump_backend() {
    Backend& b = backend();
    if (b.thread_bound() && !on_backend_thread()) return;
    BackendEvent ev;
    while (b.poll(ev)) {
        std::lock_guard<std::mutex> lock(user().mutex);
        route_event(ev);
    }
}

}  // namespace layer

using namespace layer;

BOOL WINAPI PostMessageA(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    std::lock_guard<std::mutex> lock(user().mutex);
    std::shared_ptr<ThreadQueue> q;
    if (!hwnd) {
        q = current_queue_locked();
    } else {
        Window* w = find_window(hwnd);
        if (!w) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return FALSE;
        }
        q = w->queue;
    }
    if (!q->alive) return FALSE;
    q->posted.push_back(MSG{hwnd, msg, wp, lp, now_ms(), {}});
    wake_queue(*q);
    return TRUE;
}

BOOL WINAPI PostThreadMessageA(DWORD tid, UINT msg, WPARAM wp, LPARAM lp) {
    std::lock_guard<std::mutex> lock(user().mutex);
    auto& s = user();
    auto it = s.queues.find(tid);
    if (it == s.queues.end() || !it->second->alive) {
        SetLastError(ERROR_INVALID_THREAD_ID);
        return FALSE;
    }
    it->second->posted.push_back(MSG{nullptr, msg, wp, lp, now_ms(), {}});
    wake_queue(*it->second);
    return TRUE;
}

void WINAPI PostQuitMessage(int code) {
    std::lock_guard<std::mutex> lock(user().mutex);
    auto q = current_queue_locked();
    q->quit = true;
    q->quit_code = code;
    wake_queue(*q);
}

LRESULT WINAPI SendMessageA(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    DWORD owner;
    {
        std::lock_guard<std::mutex> lock(user().mutex);
        Window* w = find_window(hwnd);
        if (!w) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return 0;
        }
        owner = w->queue->tid;
    }
    if (owner == current_thread_id()) return call_window_proc(hwnd, msg, wp, lp);
    return send_cross_thread(hwnd, msg, wp, lp, nullptr, true);
}

BOOL WINAPI GetMessageA(LPMSG msg, HWND hwnd, UINT lo, UINT hi) {
    if (!msg) return -1;
    if (!next_message(msg, hwnd, lo, hi, true, true)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return -1;
    }
    after_retrieval(*msg);
    return msg->message == WM_QUIT ? FALSE : TRUE;
}

BOOL WINAPI PeekMessageA(LPMSG msg, HWND hwnd, UINT lo, UINT hi, UINT remove) {
    if (!msg) return FALSE;
    if (names_a_window(hwnd) && !IsWindow(hwnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    if (!next_message(msg, hwnd, lo, hi, (remove & PM_REMOVE) != 0, false)) return FALSE;
    if (remove & PM_REMOVE) after_retrieval(*msg);
    return TRUE;
}

BOOL WINAPI TranslateMessage(const MSG* m) {
    if (!m) return FALSE;
    // Key-up messages translate to nothing but count as translated.
    if (m->message == WM_KEYUP || m->message == WM_SYSKEYUP) return TRUE;
    if (m->message != WM_KEYDOWN && m->message != WM_SYSKEYDOWN) return FALSE;
    int vk = int(m->wParam);
    bool shift, ctrl;
    {
        std::lock_guard<std::mutex> lock(user().mutex);
        shift = user().keys_read[VK_SHIFT];
        ctrl = user().keys_read[VK_CONTROL];
    }
    int ch = -1;
    if (vk >= 'A' && vk <= 'Z') ch = ctrl ? vk - 'A' + 1 : (shift ? vk : vk - 'A' + 'a');
    else if (vk >= '0' && vk <= '9' && !shift) ch = vk;
    else if (vk == VK_SPACE) ch = ' ';
    else if (vk == VK_TAB) ch = '\t';
    else if (vk == VK_RETURN) ch = '\r';
    else if (vk == VK_ESCAPE) ch = 0x1B;
    else if (vk == VK_BACK) ch = 0x08;
    if (ch < 0) return TRUE;
    std::lock_guard<std::mutex> lock(user().mutex);
    Window* w = find_window(m->hwnd);
    if (!w) return TRUE;
    // Posted messages come before input, so the character precedes later keys.
    w->queue->posted.push_back(MSG{m->hwnd, UINT(m->message == WM_SYSKEYDOWN ? WM_SYSCHAR : WM_CHAR), WPARAM(ch), m->lParam, now_ms(), {}});
    wake_queue(*w->queue);
    return TRUE;
}

LRESULT WINAPI DispatchMessageA(const MSG* m) {
    if (!m || !m->hwnd) return 0;
    return call_window_proc(m->hwnd, m->message, m->wParam, m->lParam);
}

LRESULT WINAPI CallWindowProcA(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    return proc ? proc(hwnd, msg, wp, lp) : 0;
}

short WINAPI GetKeyState(int vk) {
    std::lock_guard<std::mutex> lock(user().mutex);
    auto& k = user().keys_read;
    bool down = false;
    if (vk >= 0 && vk < 256) down = k[vk];
    if (vk == VK_SHIFT) down = down || k[0xA0] || k[0xA1];
    if (vk == VK_CONTROL) down = down || k[0xA2] || k[0xA3];
    return down ? short(0x8000) : 0;
}
