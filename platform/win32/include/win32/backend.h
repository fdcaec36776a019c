// The display backend: the only part of the layer that talks to a windowing
// system. It shows finished pixels of top-level windows, reports the screen
// size and delivers input. Everything else (window state, pixels, messages)
// lives in the layer. Programs never use it; tests drive a backend through it
// or stand one in (win32/testing.h).
//
// Threading: when thread_bound() is true, every call except wake() must be
// made on the thread that created the backend; the layer routes native calls
// there. wake() may be called from any thread.
#ifndef WIN32_BACKEND_H
#define WIN32_BACKEND_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace win32 {

// Native window id, chosen by the layer (never 0).
using NativeWindow = std::uint32_t;

// What every native window system takes: X positions are 16-bit, and SDL
// makes no window larger than 16384 pixels. The layer keeps within these.
inline constexpr int kNativeCoordMin = -32768;
inline constexpr int kNativeCoordMax = 32767;
inline constexpr int kMaxNativeSize = 16384;

// A rectangle of a window's pixels.
struct PixelArea {
    int x = 0, y = 0, width = 0, height = 0;
};

// What lies under a point of a window, for moving and sizing by the desktop.
enum class HitArea {
    client,  // ordinary input
    caption,  // drags the window
    close_box,  // ordinary input (the layer handles the click)
    min_box,  // the same
    max_box,  // the same
    left,
    right,
    top,
    bottom,
    top_left,
    top_right,
    bottom_left,
    bottom_right,  // resize edges
};

// Called by the backend (on its own thread) with a point in window
// coordinates (origin at the outer top-left corner).
using HitTestFn = std::function<HitArea(int x, int y)>;

struct BackendEvent {
    enum class Kind {
        close_request,  // the desktop asks to close `window`
        mouse_move,
        mouse_button,
        key,
        moved,  // the user moved `window`: x, y is its new outer position on the screen
        resized,  // the user resized `window`: width, height is its new outer size
        exposed,  // `window` must be presented again
        focus,  // `window` gained (focused) or lost keyboard focus
        caption_press,  // a press on the caption that the desktop took to move `window`; x, y as for the mouse
        minimized,  // the desktop iconified `window`
        maximized,  // the desktop maximised `window`
        restored,  // the desktop brought `window` back from either
        dropped_files,  // files were dropped on `window`: `files`, at x, y as for the mouse
    };
    Kind kind = Kind::mouse_move;
    NativeWindow window = 0;  // 0 when the event concerns no particular window
    // Mouse: a point in window coordinates of `window`, or in screen
    // coordinates when `window` is 0. Moved: the new outer position.
    int x = 0;
    int y = 0;
    int width = 0;  // resized
    int height = 0;
    int button = 1;  // mouse_button: 1 left, 2 middle, 3 right
    bool down = false;  // mouse_button, key
    bool alt = false;  // key: an Alt key is held
    int vk = 0;  // key: virtual-key code (VK_*, 'A'..'Z', '0'..'9')
    std::string text;  // key: the text it typed, UTF-8 (may be empty)
    bool focused = false;  // focus
    // focus: gained while a mouse button was held down over `window`, so a
    // click gave it (the desktop's focus change comes before the press).
    bool by_press = false;
    std::vector<std::string> files;  // dropped_files: local paths as the file system names them
};

class Backend {
public:
    virtual ~Backend() = default;

    virtual bool thread_bound() const = 0;
    virtual void screen_size(int& width, int& height) = 0;

    // Native windows are created hidden, with the outer position and size.
    // False when the window system refused one; last_error() says why.
    virtual bool create_window(NativeWindow id, const std::string& title_utf8, int x, int y, int width, int height,
                               HitTestFn hit_test) = 0;
    virtual std::string last_error() const { return {}; }
    virtual void move_resize(NativeWindow id, int x, int y, int width, int height) = 0;
    virtual void show(NativeWindow id, bool visible) = 0;
    virtual void raise(NativeWindow id) = 0;
    virtual void set_title(NativeWindow id, const std::string& title_utf8) = 0;
    virtual void destroy_window(NativeWindow id) = 0;
    // Iconifies the window; restore() brings it back (both are requests the
    // desktop may decline).
    virtual void minimize(NativeWindow) {}
    virtual void restore(NativeWindow) {}
    // Tells the desktop that the layer maximised the window or put it back,
    // so that task bars show it; the layer places the window itself.
    virtual void set_maximized(NativeWindow, bool) {}
    // The picture the desktop shows for the window (task bar, window list):
    // the bytes of an .ico file.
    virtual void set_icon(NativeWindow, const unsigned char*, std::size_t) {}
    // The screen less the desktop's panels.
    virtual void work_area(int& x, int& y, int& width, int& height) {
        x = y = 0;
        screen_size(width, height);
    }
    // Ends a move the desktop began on a caption press (caption_press), so a
    // double click can maximise without the move putting the size back.
    virtual void cancel_desktop_move(NativeWindow) {}
    // Where the pointer is on the screen; false when the desktop does not say.
    virtual bool cursor_pos(int&, int&) { return false; }
    // False where the desktop alone places windows (Wayland).
    virtual bool places_windows() const { return true; }

    // Shows `px` (0x00RRGGBB, rows top-down, `pitch` bytes apart) as the
    // whole window, of which only `changed` differs from the last present;
    // the backend copies what it needs before returning. False when the
    // pixels could not be shown.
    virtual bool present(NativeWindow id, const std::uint32_t* px, int width, int height, int pitch,
                         const PixelArea& changed) = 0;
    // present() in two steps, so that `px` is free again while the window
    // system takes the copy: stage() copies what it needs of `px`, and
    // show_staged() puts it on the screen. Both false on failure.
    virtual bool stage(NativeWindow id, const std::uint32_t* px, int width, int height, int pitch,
                       const PixelArea& changed) {
        return present(id, px, width, height, pitch, changed);
    }
    virtual bool show_staged(NativeWindow) { return true; }

    // Takes the next pending input event; false when there is none.
    virtual bool poll(BackendEvent& out) = 0;
    // Blocks until input is pending, wake() was called or the timeout (ms,
    // negative = none) passed.
    virtual void wait(int timeout_ms) = 0;
    // Ends a wait() in progress or the next one; callable from any thread.
    virtual void wake() = 0;

    // `id` belongs to `owner` (a window created with an owner, such as a
    // message box): the desktop keeps it above its owner and treats it as
    // that window's dialog.
    virtual void set_owner(NativeWindow, NativeWindow) {}

    // Whether the desktop may drop files on the window (none may at first);
    // drops arrive as dropped_files events.
    virtual void accept_drops(NativeWindow, bool) {}
};

}  // namespace win32

#endif
