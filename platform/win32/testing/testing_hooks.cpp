// Test hooks on the headless backend.
#include <win32/testing.h>

#include "backend.h"
#include "gdi_internal.h"
#include "msgbox.h"
#include "pixel_store.h"
#include "scaled_backend.h"
#include "screen.h"
#include "ticks.h"
#include "user_internal.h"

#include <atomic>
#include <chrono>
#include <mutex>

namespace win32::testing {

// ------------------------------------------------------- choosing the backend

namespace {
// Guards the four values below. It is not recursive, so it must be free whenever backend() may
// run, because that can come back through chosen_backend().
std::mutex choice_mutex;
std::unique_ptr<Backend> to_install;
bool headless_chosen = false;
int headless_w = 0, headless_h = 0;
}  // namespace

// Asked by the layer when it first needs a backend; defined here only, so
// programs, which do not link this library, make theirs as usual.
std::unique_ptr<Backend> chosen_backend() {
    std::lock_guard<std::mutex> lock(choice_mutex);
    // An installed backend wins over the headless choice and is handed out once: the move leaves
    // to_install null, so a later call falls through to the lines below.
    if (to_install) return std::move(to_install);
    if (headless_chosen) return std::make_unique<Screen>(headless_w, headless_h);
    return nullptr;
}

// The choice is recorded in either case. Once a backend exists it is not replaced; the current
// Screen, if there is one, just takes the new size.
void use_headless(int screen_width, int screen_height) {
    std::lock_guard<std::mutex> lock(choice_mutex);
    headless_chosen = true;
    headless_w = screen_width;
    headless_h = screen_height;
    if (backend_made()) {
        if (Screen* s = Screen::current()) s->set_screen_size(screen_width, screen_height);
    }
}

// The Screen constructor makes the result current at once, so the hooks look at it even before it
// is installed.
std::unique_ptr<Backend> make_headless_backend(int screen_width, int screen_height) {
    return std::make_unique<Screen>(screen_width, screen_height);
}

bool install_backend(std::unique_ptr<Backend> b) {
    // Kept for the comparison at the end, since b is empty after the move.
    Backend* wanted = b.get();
    {
        std::lock_guard<std::mutex> lock(choice_mutex);
        // Refuses a null backend, a second one while the first still waits, and any once a backend
        // is made. A refused backend is destroyed with the parameter.
        if (!b || to_install || backend_made()) return false;
        to_install = std::move(b);
    }
    // Made now, so this thread becomes the backend's thread.
    return &backend() == wanted;
}

// The win32:: qualifier matters: without it the name would find this function again and recurse.
std::unique_ptr<Backend> make_sdl_backend(std::string& error) { return win32::make_sdl_backend(error); }

int display_scale(const char* layer_scale, const char* gdk_scale, const std::string& x_resources) {
    return choose_scale(layer_scale, gdk_scale, x_resources);
}

std::unique_ptr<Backend> make_scaled_backend(std::unique_ptr<Backend> inner, int factor) {
    return win32::make_scaled_backend(std::move(inner), factor);
}

bool native_window_refused() { return native_window_failed(); }

// ------------------------------------------------------------- the screen

namespace {
// Common end of the input hooks. Callers here release user().mutex before they come in, and the
// event is queued before the backend is pumped. With no Screen to take it, the event is dropped
// silently.
void inject(const BackendEvent& ev) {
    // Input given before anything made the chosen in-memory backend still
    // reaches it.
    bool chosen;
    {
        std::lock_guard<std::mutex> lock(choice_mutex);
        chosen = headless_chosen;
    }
    // Makes a backend only when the headless one was chosen, and only after choice_mutex is
    // released, as chosen_backend() locks it again.
    if (chosen && !backend_made()) backend();
    Screen* screen = Screen::current();
    if (!screen) return;
    screen->push_event(ev);
    pump_backend();
}
}  // namespace

// Shows the whole desktop as composed from the native windows, or a default Image when there is no
// Screen.
Image screen_snapshot() {
    Image img;
    Screen* screen = Screen::current();
    if (!screen) return img;
    auto shot = screen->compose();
    img.width = shot.width;
    img.height = shot.height;
    img.px = std::move(shot.px);
    return img;
}

// Reads the layer's own surface instead of the composed screen, so other windows covering this one
// do not show. A child handle gives the picture of its whole top-level window.
Image window_snapshot(HWND hwnd) {
    Image img;
    std::shared_ptr<Surface> s;
    {
        std::lock_guard<std::mutex> lock(user().mutex);
        Window* w = find_window(hwnd);
        w = top_level_of(w);
        if (!w || !w->surface) return img;
        // The shared pointer keeps the surface alive once user().mutex is released, so the two
        // mutexes are never held together here.
        s = w->surface;
    }
    std::lock_guard<std::mutex> lock(s->mutex);
    img.width = s->width;
    img.height = s->height;
    // The result is dropped; the call is made for its effect on the surface, before px is copied.
    s->pixels();
    img.px.assign(s->px.begin(), s->px.end());
    return img;
}

// ------------------------------------------------- storage made ready ahead

std::shared_ptr<std::uint32_t> window_storage(std::size_t n) {
    // The deleter captures this size because freeing needs it as well as the pointer: 1000 pixels
    // are allocated and freed as 4000 bytes.
    const std::size_t bytes = n * sizeof(std::uint32_t);
    auto* p = static_cast<std::uint32_t*>(allocate_window_pixels(bytes));
    return std::shared_ptr<std::uint32_t>(p, [bytes](std::uint32_t* q) { free_window_pixels(q, bytes); });
}

namespace {
std::atomic<long long> spare_kept_ms{-1};
}  // namespace

// Asked by the layer for every spare it makes; defined here only.
std::chrono::milliseconds spare_storage_kept() { return std::chrono::milliseconds(spare_kept_ms.load()); }

// Every negative value is stored as -1, so -50 becomes -1, while 0 stays 0.
void set_spare_storage_kept(int kept_ms) { spare_kept_ms.store(kept_ms < 0 ? -1 : kept_ms); }

// Takes the window, surface and spare locks one after another, holding a shared pointer to each
// next object. Returns false when there is no window or surface, or when the time runs out first.
bool wait_for_spare_storage_given_back(HWND hwnd, DWORD timeout_ms) {
    std::shared_ptr<Surface> s;
    {
        std::lock_guard<std::mutex> lock(user().mutex);
        Window* w = top_level_of(find_window(hwnd));
        if (!w || !w->surface) return false;
        s = w->surface;
    }
    std::shared_ptr<SpareStorage> sp;
    {
        std::lock_guard<std::mutex> lock(s->mutex);
        sp = s->spare;
    }
    // With no spare there is nothing to wait for, and that counts as success only while the pixel
    // store is disabled.
    if (!sp) return !PixelStore::get().enabled();
    std::unique_lock<std::mutex> lock(sp->hold);
    // The predicate is checked before waiting and after each wake-up, so a spare that expired
    // earlier returns true at once and a spurious wake-up does not end the wait. The hold mutex is
    // released while waiting.
    return sp->given_back.wait_for(lock, std::chrono::milliseconds(timeout_ms), [&] { return sp->expired; });
}

void inject_mouse_move(int x, int y) {
    BackendEvent ev;
    ev.kind = BackendEvent::Kind::mouse_move;
    ev.x = x;
    ev.y = y;
    inject(ev);
}

void inject_mouse_button(int x, int y, bool down, int button) {
    BackendEvent ev;
    ev.kind = BackendEvent::Kind::mouse_button;
    ev.x = x;
    ev.y = y;
    ev.button = button;
    ev.down = down;
    inject(ev);
}

void inject_key(int vk, bool down) {
    BackendEvent ev;
    ev.kind = BackendEvent::Kind::key;
    ev.vk = vk;
    ev.down = down;
    {
        // Alt as the desktop reports it: held, or this key itself.
        std::lock_guard<std::mutex> lock(user().mutex);
        // For Alt itself the new state counts, not the key table: releasing it sends alt = false
        // even if the table still has it down.
        ev.alt = vk == VK_MENU ? down : user().keys[VK_MENU];
    }
    inject(ev);
}

void inject_close_request(HWND hwnd) {
    BackendEvent ev;
    ev.kind = BackendEvent::Kind::close_request;
    {
        std::lock_guard<std::mutex> lock(user().mutex);
        Window* w = top_level_of(find_window(hwnd));
        if (!w) return;
        ev.window = w->native;
    }
    inject(ev);
}

// A child handle gives the native window of its top-level window. Zero means none, and the callers
// below then inject nothing.
NativeWindow native_window(HWND hwnd) {
    std::lock_guard<std::mutex> lock(user().mutex);
    Window* w = top_level_of(find_window(hwnd));
    return w ? w->native : 0;
}

void inject_caption_press(HWND hwnd, int x, int y) {
    BackendEvent ev;
    ev.kind = BackendEvent::Kind::caption_press;
    ev.window = native_window(hwnd);
    ev.x = x;
    ev.y = y;
    if (ev.window) inject(ev);
}

// Only reports the change: unlike desktop_geometry, it does not first alter the Screen's window.
// Both focus changes share one event kind and differ in the focused flag.
void inject_desktop_change(HWND hwnd, DesktopChange change) {
    using K = BackendEvent::Kind;
    BackendEvent ev;
    ev.window = native_window(hwnd);
    if (!ev.window) return;
    switch (change) {
    case DesktopChange::minimized: ev.kind = K::minimized; break;
    case DesktopChange::maximized: ev.kind = K::maximized; break;
    case DesktopChange::restored: ev.kind = K::restored; break;
    case DesktopChange::focus_gained:
    case DesktopChange::focus_lost:
        ev.kind = K::focus;
        ev.focused = change == DesktopChange::focus_gained;
        break;
    }
    inject(ev);
}

void inject_drop(HWND hwnd, const std::vector<std::string>& files, int x, int y) {
    BackendEvent ev;
    ev.kind = BackendEvent::Kind::dropped_files;
    ev.window = native_window(hwnd);
    if (!ev.window) return;
    ev.files = files;
    ev.x = x;
    ev.y = y;
    inject(ev);
}

namespace {
// Moves or sizes the native window as the desktop would, then reports it.
void desktop_geometry(HWND hwnd, BackendEvent::Kind kind, int a, int b) {
    Screen* screen = Screen::current();
    BackendEvent ev;
    ev.kind = kind;
    ev.window = native_window(hwnd);
    Screen::WindowState st;
    // Unlike inject, this does not make a backend: without a Screen that knows the native window,
    // nothing is moved or reported.
    if (!screen || !ev.window || !screen->window_state(ev.window, st)) return;
    // The kind decides what a and b mean, and the other pair comes from the current state. For a
    // window at 10, 20 sized 300 x 200, a move to 50, 60 keeps 300 x 200, and a resize to 400 x
    // 250 keeps 10, 20.
    if (kind == BackendEvent::Kind::moved) {
        ev.x = a;
        ev.y = b;
        screen->move_resize(ev.window, a, b, st.width, st.height);
    } else {
        ev.width = a;
        ev.height = b;
        screen->move_resize(ev.window, st.x, st.y, a, b);
    }
    inject(ev);
}
}  // namespace

void inject_desktop_move(HWND hwnd, int x, int y) { desktop_geometry(hwnd, BackendEvent::Kind::moved, x, y); }

void inject_desktop_resize(HWND hwnd, int width, int height) {
    desktop_geometry(hwnd, BackendEvent::Kind::resized, width, height);
}

// Returns a default NativeState if the Screen or the native window cannot be found; exists is set
// only after the lookup succeeds.
NativeState native_state(HWND hwnd) {
    NativeState st;
    Screen* screen = Screen::current();
    NativeWindow n = native_window(hwnd);
    Screen::WindowState ws;
    if (!screen || !n || !screen->window_state(n, ws)) return st;
    st.exists = true;
    st.visible = ws.visible;
    st.minimized = ws.minimized;
    st.maximized = ws.maximized;
    // RECT holds edges, not a size: a 300 x 200 window at 10, 20 becomes 10, 20, 310, 220.
    st.rect = RECT{ws.x, ws.y, ws.x + ws.width, ws.y + ws.height};
    st.icon_bytes = ws.icon_bytes;
    st.title = ws.title;
    st.accepts_drops = ws.accepts_drops;
    return st;
}

// The class name doubles as the title. The style lacks WS_VISIBLE, so the caller has to show the
// window. If the class was registered before, that registration, with its own window procedure, is
// the one used.
HWND make_plain_window(const char* class_name) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = DefWindowProcA;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = class_name;
    RegisterClassA(&wc);  // fails harmlessly when the class exists already
    return CreateWindowExA(0, class_name, class_name, WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                           CW_USEDEFAULT, nullptr, nullptr, wc.hInstance, nullptr);
}

// Each kind is counted by a separate call, so the numbers belong to one moment only while no other
// thread makes or frees objects.
GdiCounts gdi_counts() {
    using gdi::Kind;
    GdiCounts c;
    c.dcs = gdi::live_objects(Kind::dc);
    c.bitmaps = gdi::live_objects(Kind::bitmap);
    c.pens = gdi::live_objects(Kind::pen);
    c.brushes = gdi::live_objects(Kind::brush);
    c.fonts = gdi::live_objects(Kind::font);
    return c;
}

namespace {
std::mutex observer_mutex;
std::function<void(const MessageBoxInfo&)>& observer() {
    // Allocated once and never deleted, so it stays usable while other statics are destroyed at
    // exit. Callers hold observer_mutex while they use the reference.
    static auto* f = new std::function<void(const MessageBoxInfo&)>;
    return *f;
}
}  // namespace

// Replaces the previous observer; an empty function turns notification off.
void set_message_box_observer(std::function<void(const MessageBoxInfo&)> f) {
    std::lock_guard<std::mutex> lock(observer_mutex);
    observer() = std::move(f);
}

void message_box_shown(HWND box, HWND ok_button, HWND owner, const char* text, const char* caption) {
    std::function<void(const MessageBoxInfo&)> notify;
    {
        std::lock_guard<std::mutex> lock(observer_mutex);
        // Copied so the observer runs without the lock and may itself call
        // set_message_box_observer. A call already under way can therefore still reach an observer
        // that has just been replaced.
        notify = observer();
    }
    if (notify) notify(MessageBoxInfo{box, ok_button, owner, text, caption});
}

// ------------------------------------------------------------------ clock

void hold_clock(DWORD at) { hold_ticks(at); }

// The ticks move before the queues are woken, so a woken thread that reads the clock finds the new
// time. Every queue is woken, whichever thread it belongs to.
void advance_clock(DWORD ms) {
    advance_ticks(ms);
    std::lock_guard<std::mutex> lock(user().mutex);
    for (auto& [tid, q] : user().queues) wake_queue(*q);
}

// A relaxed read gives the count alone and orders no other memory between threads.
unsigned long long queue_waits() { return win32::queue_waits.load(std::memory_order_relaxed); }

// Follows the order of advance_clock: the clock is released first, then each queue is woken to
// look at the time again.
void release_clock() {
    release_ticks();
    std::lock_guard<std::mutex> lock(user().mutex);
    for (auto& [tid, q] : user().queues) wake_queue(*q);
}

}  // namespace win32::testing
