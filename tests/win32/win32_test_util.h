// Shared pieces of the window manager tests: a window class that records
// the messages it gets, and message pumping.
#ifndef WIN32_TEST_UTIL_H
#define WIN32_TEST_UTIL_H

#include <windows.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

namespace wtest {

struct Logged {
    HWND hwnd;
    UINT msg;
    WPARAM wparam;
    LPARAM lparam;
};

// Messages of interest seen by windows of the recording class.
class Log {
public:
    void add(const Logged& m) {
        std::lock_guard<std::mutex> lock(mutex_);
        entries_.push_back(m);
    }
    void clear() {
        std::lock_guard<std::mutex> lock(mutex_);
        entries_.clear();
    }
    std::vector<Logged> entries() {
        std::lock_guard<std::mutex> lock(mutex_);
        return entries_;
    }
    // The messages (of `only`, if given) in order.
    std::vector<UINT> messages(const std::vector<UINT>& only = {}, HWND hwnd = nullptr) {
        std::vector<UINT> out;
        for (auto& e : entries()) {
            if (hwnd && e.hwnd != hwnd) continue;
            if (!only.empty() && std::find(only.begin(), only.end(), e.msg) == only.end()) continue;
            out.push_back(e.msg);
        }
        return out;
    }
    int count(UINT msg, HWND hwnd = nullptr) {
        int n = 0;
        for (auto& e : entries())
            if (e.msg == msg && (!hwnd || e.hwnd == hwnd)) ++n;
        return n;
    }

private:
    std::mutex mutex_;
    std::vector<Logged> entries_;
};

inline Log& log() {
    static Log l;
    return l;
}

// Per-message overrides of the recording procedure's result.
inline LRESULT (*&reply_hook())(HWND, UINT, WPARAM, LPARAM, bool&) {
    static LRESULT (*hook)(HWND, UINT, WPARAM, LPARAM, bool&) = nullptr;
    return hook;
}

inline LRESULT CALLBACK recording_proc(HWND h, UINT m, WPARAM w, LPARAM l) {
    log().add(Logged{h, m, w, l});
    if (auto hook = reply_hook()) {
        bool handled = false;
        LRESULT r = hook(h, m, w, l, handled);
        if (handled) return r;
    }
    return DefWindowProcA(h, m, w, l);
}

// Registers (once) and returns a recording class with this style.
inline const char* recording_class(UINT style = 0) {
    static std::mutex mutex;
    static std::vector<std::pair<UINT, std::string>> made;
    std::lock_guard<std::mutex> lock(mutex);
    for (auto& [s, name] : made)
        if (s == style) return name.c_str();
    std::string name = "Recording" + std::to_string(style);
    WNDCLASSA wc{};
    wc.style = style;
    wc.lpfnWndProc = recording_proc;
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    wc.lpszClassName = name.c_str();
    RegisterClassA(&wc);
    made.emplace_back(style, name);
    return made.back().second.c_str();
}

// Dispatches everything queued for this thread, WM_PAINT included.
inline int pump() {
    MSG m;
    int n = 0;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
        if (m.message == WM_QUIT) continue;
        TranslateMessage(&m);
        DispatchMessageA(&m);
        ++n;
    }
    return n;
}

// Fills r of a DC with one colour.
inline void fill(HDC dc, const RECT& r, COLORREF colour) {
    HBRUSH b = CreateSolidBrush(colour);
    FillRect(dc, &r, b);
    DeleteObject(b);
}

// Fills r of the client area through GetDC, outside any painting.
inline void fill_client(HWND h, const RECT& r, COLORREF colour) {
    HDC dc = GetDC(h);
    fill(dc, r, colour);
    ReleaseDC(h, dc);
}

inline RECT window_rect(HWND h) {
    RECT r{};
    GetWindowRect(h, &r);
    return r;
}

inline RECT client_rect(HWND h) {
    RECT r{};
    GetClientRect(h, &r);
    return r;
}

// Destroys the window and drains its leftovers when a test ends.
struct WindowGuard {
    HWND hwnd;
    explicit WindowGuard(HWND h) : hwnd(h) {}
    ~WindowGuard() {
        if (IsWindow(hwnd)) DestroyWindow(hwnd);
        pump();
        reply_hook() = nullptr;
    }
    operator HWND() const { return hwnd; }
};

}  // namespace wtest

#endif
