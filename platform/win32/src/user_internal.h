// Insides of the window manager half: windows, classes, per-thread message
// queues and the display backend they sit on.
#ifndef LAYER_USER_INTERNAL_H
#define LAYER_USER_INTERNAL_H

#include <windows.h>

#include "backend.h"
#include "rect.h"
#include "region.h"
#include "surface.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace win32 {

struct ThreadQueue;

// A message sent to a window of another thread (or an internal call that
// must run on that thread); the sender waits until `done`.
struct SentMessage {
    HWND hwnd = nullptr;
    UINT msg = 0;
    WPARAM wparam = 0;
    LPARAM lparam = 0;
    std::function<LRESULT()> task;  // internal call instead of a message
    LRESULT result = 0;
    bool done = false;
    std::shared_ptr<ThreadQueue> sender;  // null: nobody waits
};

struct Timers;

struct ThreadQueue {
    DWORD tid = 0;
    bool alive = true;
    std::deque<MSG> posted;
    std::deque<MSG> input;
    std::deque<std::shared_ptr<SentMessage>> sent;
    bool quit = false;
    int quit_code = 0;
    std::condition_variable cv;
    std::deque<std::function<void(Backend&)>> native_tasks;  // backend thread only
    std::shared_ptr<Timers> timers;  // SetTimer's, made on first use
};

struct WindowClass {
    std::string name;
    ATOM atom = 0;
    UINT style = 0;
    WNDPROC proc = nullptr;
    int wnd_extra = 0;
    HINSTANCE instance = nullptr;
    HICON icon = nullptr;
    HCURSOR cursor = nullptr;
    HBRUSH background = nullptr;
    std::string menu_name;
};

struct Window {
    HWND handle = nullptr;
    std::shared_ptr<WindowClass> cls;
    WNDPROC proc = nullptr;
    DWORD style = 0;
    DWORD ex_style = 0;
    // A GWL_STYLE change leaves the frame as it was made until
    // SetWindowPos(SWP_FRAMECHANGED): the style it was made with.
    bool frame_pending = false;
    DWORD frame_style = 0;
    HWND parent = nullptr;
    HWND owner = nullptr;  // top-level windows: the window given as parent
    std::vector<HWND> children;  // Z order, bottom first: later ones lie on top
    LONG_PTR id = 0;
    LONG_PTR user_data = 0;
    HINSTANCE instance = nullptr;
    std::vector<unsigned char> extra;
    std::string text;
    RECT rect{};  // outer: screen coordinates, or the parent's client coordinates for a child
    std::shared_ptr<ThreadQueue> queue;
    bool visible = false;
    bool enabled = true;
    bool destroying = false;
    bool created = false;
    // Update region, client coordinates; has_update: it is not empty.
    bool has_update = false;
    Region update;
    bool erase = false;
    // Top-level windows only.
    std::shared_ptr<Surface> surface;
    NativeWindow native = 0;
    bool present_pending = false;
    int present_put_off = 0;  // times, until the WM_PAINT that is due
    bool native_shown = false;
    // Minimised and maximised states live in the style (WS_MINIMIZE,
    // WS_MAXIMIZE), as Win32 keeps them.
    RECT normal_rect{};  // where a maximised window is restored to
    bool restore_maximized = false;  // minimised from maximised
    bool desktop_maximized = false;  // maximised by the desktop, which restores it as well
    int pressed_box = 0;  // hit-test code of the caption box drawn held
    // The last press on the non-client area, for double clicks.
    int last_nc_hit = 0;
    DWORD last_nc_time = 0;
    POINT last_nc_point{};
    bool accepts_drops = false;  // DragAcceptFiles
};

struct UserState {
    std::mutex mutex;
    std::unordered_map<HWND, std::shared_ptr<Window>> windows;
    std::vector<HWND> z_order;  // top-level windows, topmost first
    std::map<std::string, std::shared_ptr<WindowClass>> classes;  // key: lower-case name
    // The layer's own classes ("BUTTON"), found after the program's.
    std::map<std::string, std::shared_ptr<WindowClass>> system_classes;
    std::unordered_map<DWORD, std::shared_ptr<ThreadQueue>> queues;
    HWND focus = nullptr;
    HWND active = nullptr;
    HWND capture = nullptr;
    // Taken by a press on the non-client area until its release, so the
    // release reaches the caption box that the window's thread may not have
    // started tracking yet.
    bool capture_implicit = false;
    bool keys[256] = {};  // as the input arrived
    // On the screen, as the last mouse input put it: MSG.pt of what is made
    // now, and GetCursorPos where the desktop is not asked.
    POINT cursor{};
    bool keys_read[256] = {};  // as of the input messages retrieved so far (GetKeyState)
    std::uintptr_t next_handle = 0x10000;
    ATOM next_atom = 0xC000;
    NativeWindow next_native = 1;
    int cascade = 0;
};

// The process's one state object; never destroyed, so threads still running
// at exit find it intact.
UserState& user();

// The backend, made on first use; the making thread becomes its thread.
Backend& backend();
bool on_backend_thread();
// A native window could not be made: one line on stderr, and the process
// will not end with a success status.
void report_native_window_failure(const std::string& reason);
bool native_window_failed();
// Runs fn on the backend's thread (at once when already there or when the
// backend is not bound to a thread). Never call with the state mutex held.
void native_call(std::function<void(Backend&)> fn);
// The same, but on the backend thread it runs when the thread next looks at
// its queue (after answering the message it is handling), in order with
// every other native call made from here on.
void native_call_soon(std::function<void(Backend&)> fn);
// Starts a window system whose start was put off, on its thread, when the
// thread first looks at its queue: the native calls made so far run then,
// in order, with messages sent to the thread answered in between. Caller
// holds the lock (`lk`); nothing is done elsewhere or when already started.
void start_backend_here(std::unique_lock<std::mutex>& lk, ThreadQueue& q);

// The backend is bound to one thread (as SDL is); whether this is the thread
// and it is bound; whether it was made yet. Wakes the backend's wait when
// `tid` is its thread.
bool backend_is_bound();
bool backend_bound_here();
bool backend_made();
void wake_backend_for(DWORD tid);

// The queue of a thread, made when missing. Caller holds the mutex.
std::shared_ptr<ThreadQueue> queue_of_locked(DWORD tid);
// Queue of the calling thread, made on first use. Caller holds the mutex.
std::shared_ptr<ThreadQueue> current_queue_locked();
void wake_queue(ThreadQueue& q);

// Window lookup; caller holds the mutex.
Window* find_window(HWND hwnd);

// After any change that can change where a window DC draws (see
// geometry_generation); called with the mutex held, after the change.
inline void geometry_changed() { geometry_generation.fetch_add(1, std::memory_order_release); }

// Geometry helpers; caller holds the mutex.
RECT nonclient_insets(const Window& w);
int window_width(const Window& w);
int window_height(const Window& w);
POINT client_origin_on_screen(const Window& w);
Window* top_level_of(Window* w);
SIZE client_size(const Window& w);
RECT client_rect(const Window& w);
// Outer top-left corner of w in its top-level window's surface.
POINT outer_in_surface(const Window& w);
// w and all its ancestors are shown and not being destroyed.
bool visible_chain(const Window* w);
// child lies below ancestor in the window tree; caller holds the mutex.
bool is_descendant_locked(HWND child, HWND ancestor);
// The window that becomes active when `leaving` stops being so: the topmost
// other visible, enabled window of thread `tid`; caller holds the mutex.
// With skip_minimized, minimised windows are passed over.
HWND next_to_activate_locked(HWND leaving, DWORD tid, bool skip_minimized = false);
// The focus is hwnd or one of its descendants; caller holds the mutex.
bool focus_within_locked(HWND hwnd);
// h and every window below it, parents before children; caller holds the mutex.
void collect_subtree(HWND h, std::vector<HWND>& out);
// Style bits kept in fields of their own rather than in Window::style.
constexpr DWORD state_bits = WS_VISIBLE | WS_DISABLED;
// The style as the non-client area has it: the frame bits as the frame was
// last made, the rest as they are now.
inline DWORD frame_style_of(const Window& w) {
    constexpr DWORD frame_bits = WS_CAPTION | WS_THICKFRAME | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
    return w.frame_pending ? (w.frame_style & frame_bits) | (w.style & ~frame_bits) : w.style;
}

// Class by name or atom: the program's own first, then the layer's. Windows
// the layer makes for itself pass `instance` layer_module() and find only
// the layer's. Caller holds the mutex.
std::shared_ptr<WindowClass> find_class_locked(LPCSTR name, HINSTANCE instance = nullptr);
HINSTANCE layer_module();
// Registers one of the layer's own classes (false when the class is bad).
bool register_system_class(const WNDCLASSA& wc);
// Gives the native window the window's text.
void set_native_title(HWND hwnd);
// Adds r (client coordinates, null: all) to the update region of w and its
// visible children; caller holds the mutex.
void invalidate_locked(Window& w, const RECT* r, bool erase);
// Framed top-level windows answer WM_GETMINMAXINFO; apply_track_size keeps a
// size within what the window procedure answers.
bool asks_min_max(HWND hwnd);
// WM_GETMINMAXINFO as Win32 fills it for a window of `width` x `height` with
// a frame of `frame` just off it, answered by the window procedure.
MINMAXINFO ask_min_max_info(HWND hwnd, int width, int height, int frame);
void apply_track_size(HWND hwnd, int& cx, int& cy);
// At creation: the track sizes where asked, and the layer's own bound.
void clamp_size(HWND hwnd, int& cx, int& cy);
// Where a top-level window may go so its caption stays reachable.
void keep_reachable(HWND hwnd, int& x, int& y, int cx, int cy);
// The close box in window coordinates of a captioned window.
RECT close_box_rect(const Window& w);
// A caption box (HTCLOSE, HTMAXBUTTON, HTMINBUTTON) in window coordinates;
// empty when the window has none.
RECT caption_box_rect(const Window& w, int ht);
// The hit-test code (HT*) of a point in window coordinates, and what it means
// to the desktop.
int nonclient_hit(const Window& w, int x, int y);
HitArea hit_area_of(const Window& w, int x, int y);
// The WM_SIZE kind of a window's state.
int size_kind(const Window& w);

// Ends a sent message with its result and wakes its sender.
void finish_sent(const std::shared_ptr<SentMessage>& sm, LRESULT result);
// With the mutex held through `lk`: runs one message sent to this thread;
// runs the native calls queued for the backend's thread; presents this
// thread's pending windows; each true when it did anything.
bool handle_one_sent(std::unique_lock<std::mutex>& lk, ThreadQueue& q);
bool run_native_tasks(std::unique_lock<std::mutex>& lk, ThreadQueue& q);
// With paint_first (the thread is retrieving messages, so it will paint
// next), a window with a WM_PAINT due is presented after it instead.
bool present_pending(std::unique_lock<std::mutex>& lk, ThreadQueue& q, bool paint_first = false);
bool has_pending_present(ThreadQueue& q);
// Waits for the next thing to do on this thread's queue, or until
// timeout_ms (negative: no limit) has passed.
void block(std::unique_lock<std::mutex>& lk, ThreadQueue& q, int timeout_ms = -1);
// Times any thread has waited so, for tests that bound how often.
extern std::atomic<unsigned long long> queue_waits;
// The WM_TIMER of a timer of this queue that is due and matches the filter,
// taken (the timer starts its next interval) when `remove`; caller holds
// the mutex.
bool take_timer_locked(ThreadQueue& q, MSG* out, HWND filter, UINT lo, UINT hi, bool remove);
// Milliseconds until the queue's next timer that matches the filter is due;
// negative for none.
int next_timer_wait_locked(ThreadQueue& q, HWND filter, UINT lo, UINT hi);
// DispatchMessageA of a WM_TIMER with a callback in lParam: the callback is
// called only when a live timer of this thread has it.
LRESULT dispatch_timer_proc(const MSG& m);
// A message, cross-thread or a task, to the window's thread; waits for the
// result when asked to.
LRESULT send_cross_thread(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, std::function<LRESULT()> task, bool wait);
// GetKeyState's view of the keys follows the input messages retrieved.
void note_key_state(const MSG& m);

// Reads the input the backend delivered and hands it to the windows' threads.
void pump_backend();
// Files dropped on a top-level window's native window: WM_DROPFILES posted
// when it accepts them. Caller holds the mutex.
void route_drop_locked(const BackendEvent& ev);

// Called on a thread's way out: fails messages sent to it, drops its windows.
void end_thread_queue();

DWORD current_thread_id();

// Calls the window procedure on the calling thread (0 when the window is gone).
LRESULT call_window_proc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam);
// Runs task on the thread owning hwnd and waits for it, handling messages
// sent to the caller meanwhile; at once when that is the calling thread.
// 0 when the window or its thread ends first.
LRESULT call_on_owner(HWND hwnd, std::function<LRESULT()> task);
// Same, without waiting.
void post_to_owner(HWND hwnd, std::function<LRESULT()> task);
// True when hwnd exists and belongs to the calling thread.
bool owned_by_caller(HWND hwnd);

// Marks a top-level window's pixels for presenting, all of them or what
// drawing marked on its surface; caller holds the mutex.
void schedule_present_locked(Window& w, bool all = true);
// The user moved (or sized) the native window: the window follows, with the
// messages of SetWindowPos, on its own thread.
void follow_desktop_geometry(HWND hwnd, int x, int y, int cx, int cy, bool moved);
// Makes hwnd the active top-level window (on its own thread); `how` is the
// WM_ACTIVATE code it gets (WA_ACTIVE, or WA_CLICKACTIVE for a click).
void activate_window(HWND hwnd, WPARAM how = WA_ACTIVE);

// Non-client painting of a top-level window, on its own thread.
void paint_nonclient(HWND hwnd);

// SetWindowPos on the window's own thread. from_desktop: the native window is
// already there. With swp_state_changed, WM_SIZE is sent even when the size
// stays (a change of minimised or maximised state).
constexpr UINT swp_state_changed = 0x8000;
BOOL place_window(HWND hwnd, int x, int y, int cx, int cy, UINT flags, bool from_desktop);
// ShowWindow's minimise, maximise and restore commands; false for a command
// that only shows (or a window in no such state).
bool show_window_state(HWND hwnd, int cmd);
// The desktop minimised, maximised or restored the window on its own.
void follow_desktop_state(HWND hwnd, BackendEvent::Kind kind);
// hwnd stops being the active window (minimised, or another program's window
// was activated); the focus inside it goes.
void deactivate_window(HWND hwnd);
// DefWindowProcA's handling of non-client input and system commands; false
// for messages it does not handle.
bool nonclient_default(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, LRESULT& result);

}  // namespace win32

#endif
