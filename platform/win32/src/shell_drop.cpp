// Files dropped on a window from the desktop: DragAcceptFiles, WM_DROPFILES
// and the HDROP that carries the files until the program lets it go.
#include "user_internal.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace win32 {

namespace {

struct Drop {
    std::vector<std::string> files;
    POINT point{};  // client coordinates
    bool in_client = false;
};

// Handles are checked against this before use: a program that asks about a
// drop it has finished, or about any other value, gets nothing.
struct Drops {
    std::mutex mutex;
    std::unordered_map<HDROP, std::unique_ptr<Drop>> live;
};

Drops& drops() {
    static Drops* d = new Drops;  // never destroyed: threads may still ask at exit
    return *d;
}

HDROP keep(std::unique_ptr<Drop> d) {
    HDROP h = reinterpret_cast<HDROP>(d.get());
    std::lock_guard<std::mutex> lock(drops().mutex);
    drops().live.emplace(h, std::move(d));
    return h;
}

// Runs fn on the drop while it is alive; false when h is no live drop.
template <class Fn>
bool with_drop(HDROP h, Fn fn) {
    std::lock_guard<std::mutex> lock(drops().mutex);
    auto it = drops().live.find(h);
    if (it == drops().live.end()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    fn(*it->second);
    return true;
}

}  // namespace

void route_drop_locked(const BackendEvent& ev) {
    Window* w = nullptr;
    for (auto& [h, win] : user().windows)
        if (ev.window && win->native == ev.window) w = win.get();
    if (!w || !w->accepts_drops || w->destroying || ev.files.empty()) return;
    auto d = std::make_unique<Drop>();
    d->files = ev.files;
    const POINT origin = client_origin_on_screen(*w);
    d->point = POINT{w->rect.left + ev.x - origin.x, w->rect.top + ev.y - origin.y};
    const SIZE size = client_size(*w);
    d->in_client = d->point.x >= 0 && d->point.y >= 0 && d->point.x < size.cx && d->point.y < size.cy;
    HDROP h = keep(std::move(d));
    w->queue->posted.push_back(MSG{w->handle, WM_DROPFILES, WPARAM(h), 0, GetTickCount(), {}});
    wake_queue(*w->queue);
}

}  // namespace win32

using namespace win32;

void WINAPI DragAcceptFiles(HWND hWnd, BOOL fAccept) {
    NativeWindow n = 0;
    {
        std::lock_guard<std::mutex> lock(user().mutex);
        Window* w = find_window(hWnd);
        if (!w) return;
        w->accepts_drops = fAccept != FALSE;
        // Only top-level windows are known to the desktop.
        n = w->native;
    }
    const bool accept = fAccept != FALSE;
    if (n) native_call([n, accept](Backend& b) { b.accept_drops(n, accept); });
}

UINT WINAPI DragQueryFileA(HDROP hDrop, UINT iFile, LPSTR lpszFile, UINT cch) {
    UINT result = 0;
    with_drop(hDrop, [&](const Drop& d) {
        if (iFile == 0xFFFFFFFFu) {
            result = UINT(d.files.size());
            return;
        }
        if (iFile >= d.files.size()) return;
        const std::string& f = d.files[iFile];
        if (!lpszFile) {
            result = UINT(f.size());
            return;
        }
        if (cch == 0) return;
        const std::size_t n = std::min<std::size_t>(f.size(), cch - 1);
        std::memcpy(lpszFile, f.data(), n);
        lpszFile[n] = '\0';
        result = UINT(n);
    });
    return result;
}

BOOL WINAPI DragQueryPoint(HDROP hDrop, LPPOINT ppt) {
    BOOL in_client = FALSE;
    with_drop(hDrop, [&](const Drop& d) {
        if (ppt) *ppt = d.point;
        in_client = d.in_client;
    });
    return in_client;
}

void WINAPI DragFinish(HDROP hDrop) {
    std::unique_ptr<Drop> gone;
    std::lock_guard<std::mutex> lock(drops().mutex);
    auto it = drops().live.find(hDrop);
    if (it == drops().live.end()) return;
    gone = std::move(it->second);
    drops().live.erase(it);
}
