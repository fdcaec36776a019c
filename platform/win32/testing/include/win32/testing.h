// Hooks for tests of the layer and of the programs on the headless backend,
// in the library win32_testing that only tests, benchmarks and fuzzers link.
#ifndef LAYER_TESTING_H
#define LAYER_TESTING_H

#include <windows.h>
#include <win32/backend.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace win32::testing {

// Chooses the in-memory backend with a screen of this size. Call before the
// first window or GetSystemMetrics call of the process; called later, it
// resizes that screen.
void use_headless(int screen_width, int screen_height);

// A new in-memory backend, for a test's own backend to build on. The hooks
// below (snapshots, native state, input) look at the one made last.
std::unique_ptr<Backend> make_headless_backend(int screen_width, int screen_height);
// Makes `b` the process's backend at once, the calling thread its thread;
// false when a backend is in use already.
bool install_backend(std::unique_ptr<Backend> b);
// The SDL display backend by itself, for tests that drive it directly; null
// with `error` when there is no usable display.
std::unique_ptr<Backend> make_sdl_backend(std::string& error);
// The factor top-level windows are shown at on a desktop with these
// settings: LAYER_SCALE, GDK_SCALE (null: unset) and the X server's
// resources (its RESOURCE_MANAGER text).
int display_scale(const char* layer_scale, const char* gdk_scale, const std::string& x_resources);
// `inner` showing every window `factor` times as large, each pixel a block,
// with the screen, places and input in the layer's units, as the SDL
// backend is on a screen that asks for that factor.
std::unique_ptr<Backend> make_scaled_backend(std::unique_ptr<Backend> inner, int factor);
// A native window was refused by the desktop in this process, so it will not
// end with a success status.
bool native_window_refused();

// A hidden WS_OVERLAPPEDWINDOW of a class with DefWindowProcA, registered on
// first use: the window a surface needs when nothing reacts to its messages.
HWND make_plain_window(const char* class_name);

struct GdiCounts {
    int dcs = 0;
    int bitmaps = 0;
    int pens = 0;
    int brushes = 0;
    int fonts = 0;
    int total() const { return dcs + bitmaps + pens + brushes + fonts; }
};
// Live GDI objects made by Create* calls and not yet deleted (stock objects
// and window DCs excluded).
GdiCounts gdi_counts();

struct Image {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> px;  // 0x00RRGGBB, top-down
    std::uint32_t at(int x, int y) const { return px[std::size_t(y) * width + x]; }
};
// The headless screen as last presented: visible top-level windows composed
// in Z order over a black desktop.
Image screen_snapshot();
// The window's own surface (outer area), as drawn so far.
Image window_snapshot(HWND hwnd);

// Input as the desktop would deliver it (screen coordinates for the mouse).
// Delivered to the window's thread; returns at once.
void inject_mouse_move(int x, int y);
// button: 1 left, 2 middle, 3 right.
void inject_mouse_button(int x, int y, bool down, int button = 1);
void inject_key(int vk, bool down);
void inject_close_request(HWND hwnd);
// A press on the caption that the desktop took to move the window, at a point
// of the window (outer coordinates), as the SDL backend reports it.
void inject_caption_press(HWND hwnd, int x, int y);
// The desktop changing a top-level window's state on its own.
enum class DesktopChange { minimized, maximized, restored, focus_gained, focus_lost };
void inject_desktop_change(HWND hwnd, DesktopChange change);
// The desktop moving (outer position) or sizing (outer size) a top-level
// window's native window itself, then telling the layer.
void inject_desktop_move(HWND hwnd, int x, int y);
void inject_desktop_resize(HWND hwnd, int width, int height);
// Files dropped on a top-level window's native window at a point of it
// (outer coordinates), whether or not it accepts them.
void inject_drop(HWND hwnd, const std::vector<std::string>& files, int x, int y);

// A top-level window's native window as the desktop has it.
struct NativeState {
    bool exists = false;
    bool visible = false;
    bool minimized = false;
    bool maximized = false;  // as the layer told the desktop
    RECT rect{};  // outer, on the screen
    std::size_t icon_bytes = 0;  // size of the icon file it shows; 0: none
    std::string title;  // UTF-8
    bool accepts_drops = false;  // the desktop may drop files on it
};
NativeState native_state(HWND hwnd);
// The id the layer gave the window's native window (0: none).
NativeWindow native_window(HWND hwnd);

// A top-level window whose DC got a large bitmap has storage made ready for
// its next growth, given back when no growth claims it for a while: two
// seconds, or `kept_ms` for storage made ready from now on (negative: the
// layer's own time again).
void set_spare_storage_kept(int kept_ms);
// Waits until the storage made ready for the window is given back unclaimed;
// false when it has none, or when it is not given back within timeout_ms.
// With fresh memory made plainly (LAYER_FRESH_MEMORY=0) none is ever made
// ahead, and none is held: true.
bool wait_for_spare_storage_given_back(HWND hwnd, DWORD timeout_ms);

// n pixels of storage as the layer keeps a top-level window's pixels (large
// ones in memory the window system may read from itself), for presenting
// through a backend as USER does.
std::shared_ptr<std::uint32_t> window_storage(std::size_t n);

// GetTickCount, and with it timers, message times and double clicks, held
// at `at` until released; advance_clock moves it on and wakes every thread
// waiting for messages, so that the timers now due are seen.
void hold_clock(DWORD at);
void advance_clock(DWORD ms);
void release_clock();
// Times the threads have waited for their message queues so far.
unsigned long long queue_waits();

// Told about every MessageBoxA box once it is shown and its OK button has the
// focus, on the box's own thread.
struct MessageBoxInfo {
    HWND box = nullptr;
    HWND ok_button = nullptr;
    HWND owner = nullptr;
    std::string text;
    std::string caption;
};
// Null (the default) for none.
void set_message_box_observer(std::function<void(const MessageBoxInfo&)> observer);

}  // namespace win32::testing

#endif
