// Test hooks on the headless backend.
#include <win32/testing.h>

#include "gdi_internal.h"
#include "headless.h"
#include "msgbox.h"
#include "user_internal.h"

#include <mutex>

namespace win32::testing {

namespace {
HeadlessBackend* headless() { return dynamic_cast<HeadlessBackend*>(&backend()); }

void inject(const BackendEvent& ev) {
    HeadlessBackend* hb = headless();
    if (!hb) return;
    hb->push_event(ev);
    pump_backend();
}
}  // namespace

void use_headless(int screen_width, int screen_height) { request_headless(screen_width, screen_height); }

Image screen_snapshot() {
    Image img;
    HeadlessBackend* hb = headless();
    if (!hb) return img;
    auto shot = hb->compose();
    img.width = shot.width;
    img.height = shot.height;
    img.px = std::move(shot.px);
    return img;
}

Image window_snapshot(HWND hwnd) {
    Image img;
    std::shared_ptr<Surface> s;
    {
        std::lock_guard<std::mutex> lock(user().mutex);
        Window* w = find_window(hwnd);
        w = top_level_of(w);
        if (!w || !w->surface) return img;
        s = w->surface;
    }
    std::lock_guard<std::mutex> lock(s->mutex);
    img.width = s->width;
    img.height = s->height;
    s->pixels();
    img.px = s->px;
    return img;
}

void inject_mouse_move(int x, int y) {
    BackendEvent ev;
    ev.kind = BackendEvent::Kind::mouse_move;
    ev.x = x;
    ev.y = y;
    inject(ev);
}

void inject_mouse_button(int x, int y, bool left_down) {
    BackendEvent ev;
    ev.kind = BackendEvent::Kind::mouse_button;
    ev.x = x;
    ev.y = y;
    ev.button = 1;
    ev.down = left_down;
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

namespace {
NativeWindow native_of(HWND hwnd) {
    std::lock_guard<std::mutex> lock(user().mutex);
    Window* w = top_level_of(find_window(hwnd));
    return w ? w->native : 0;
}
}  // namespace

void inject_caption_press(HWND hwnd, int x, int y) {
    BackendEvent ev;
    ev.kind = BackendEvent::Kind::caption_press;
    ev.window = native_of(hwnd);
    ev.x = x;
    ev.y = y;
    if (ev.window) inject(ev);
}

void inject_desktop_change(HWND hwnd, DesktopChange change) {
    using K = BackendEvent::Kind;
    BackendEvent ev;
    ev.window = native_of(hwnd);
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

NativeState native_state(HWND hwnd) {
    NativeState st;
    HeadlessBackend* hb = headless();
    NativeWindow n = native_of(hwnd);
    if (!hb || !n) return st;
    int x, y, w, h;
    std::string title;
    if (!hb->window_state(n, x, y, w, h, st.visible, title)) return st;
    hb->desktop_state(n, st.minimized, st.icon_bytes);
    st.exists = true;
    st.rect = RECT{x, y, x + w, y + h};
    return st;
}

HWND make_plain_window(const char* class_name) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = DefWindowProcA;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = class_name;
    RegisterClassA(&wc);  // fails harmlessly when the class exists already
    return CreateWindowExA(0, class_name, class_name, WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT,
                           CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, wc.hInstance, nullptr);
}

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
    static auto* f = new std::function<void(const MessageBoxInfo&)>;
    return *f;
}
}  // namespace

void set_message_box_observer(std::function<void(const MessageBoxInfo&)> f) {
    std::lock_guard<std::mutex> lock(observer_mutex);
    observer() = std::move(f);
}

}  // namespace win32::testing

namespace win32 {

void message_box_shown(HWND box, HWND ok_button, HWND owner, const char* text, const char* caption) {
    std::function<void(const testing::MessageBoxInfo&)> notify;
    {
        std::lock_guard<std::mutex> lock(testing::observer_mutex);
        notify = testing::observer();
    }
    if (notify) notify(testing::MessageBoxInfo{box, ok_button, owner, text, caption});
}

}  // namespace win32
