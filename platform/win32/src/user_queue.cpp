// Message queues: a queue per thread, posting, and retrieval in Win32's order.
#include "user_internal.h"

#include <algorithm>
#include <cstring>

namespace win32 {

// Keeps one message queue per thread and retrieves from it in a fixed order. Posting appends to a
// queue under the mutex of user() and wakes its thread. GetMessageA and PeekMessageA both go
// through next_message, which does outstanding work in service and then looks at posted messages,
// input, the quit flag, WM_PAINT and timers. Window procedures run with the mutex released, since
// they may call functions that take it. A queue is set up when its thread first needs it and torn
// down with the thread's windows by end_thread_queue. The shared state is never freed, so cleanup
// at thread exit can still lock it.
UserState& user() {
    static auto* s = new UserState;
    return *s;
}

// ------------------------------------------------------------------ queues

namespace {

// One lives in each thread that has used its queue; its destructor does the cleanup at thread
// exit.
struct QueueGuard {
    ~QueueGuard() { end_thread_queue(); }
};
thread_local std::shared_ptr<ThreadQueue> tls_queue;
// Makes a second end_thread_queue do nothing until the thread has taken a queue again.
thread_local bool tls_ended = false;

}  // namespace

// Caller holds the lock: the sender tests done under it before reading result. A message nobody
// waits for has no sender to wake.
void finish_sent(const std::shared_ptr<SentMessage>& sm, LRESULT result) {
    sm->result = result;
    sm->done = true;
    if (sm->sender) wake_queue(*sm->sender);
}

// Does not mark a new queue alive; current_queue_locked does that when the thread itself takes it.
std::shared_ptr<ThreadQueue> queue_of_locked(DWORD tid) {
    auto& s = user();
    auto it = s.queues.find(tid);
    if (it != s.queues.end()) return it->second;
    auto q = std::make_shared<ThreadQueue>();
    q->tid = tid;
    s.queues[tid] = q;
    return q;
}

std::shared_ptr<ThreadQueue> current_queue_locked() {
    if (tls_queue) return tls_queue;
    thread_local QueueGuard guard;
    (void)guard;
    tls_queue = queue_of_locked(current_thread_id());
    tls_queue->alive = true;
    tls_ended = false;
    return tls_queue;
}

// Both are needed: block waits on the condition variable in ordinary threads, but inside the
// backend in the thread bound to it.
void wake_queue(ThreadQueue& q) {
    q.cv.notify_all();
    wake_backend_for(q.tid);
}

// Caller holds the lock, and the pointer is good only while it is held: another thread may erase
// the window afterwards.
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
        // This reference keeps the queue valid after it is erased from the map below.
        auto q = it->second;
        q->alive = false;
        // Senders still waiting get 0; without this they would wait for ever.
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
        // Windows of other threads may have had children here, so handles that no longer lead
        // anywhere are dropped.
        for (auto& [h, w] : s.windows) std::erase_if(w->children, [&](HWND c) { return !s.windows.count(c); });
        geometry_changed();
        s.queues.erase(it);
    }
    tls_queue.reset();
    if (backend_made())
        for (NativeWindow n : natives) native_call([n](Backend& b) { b.destroy_window(n); });
}

bool owned_by_caller(HWND hwnd) {
    std::lock_guard<std::mutex> lock(user().mutex);
    Window* w = find_window(hwnd);
    return w && w->queue->tid == current_thread_id();
}

// The window is looked up at the time of the call, so a message whose window has gone since it was
// retrieved gives 0.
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

// 0 and 0 together mean no filter; 0 and 5 would let through only messages 0 to 5.
bool in_range(UINT msg, UINT lo, UINT hi) { return (lo == 0 && hi == 0) || (msg >= lo && msg <= hi); }

// A filter of -1 takes only messages without a window, null takes all, and a window takes its own
// and its descendants'.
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
        // A window not found among its parent's children gets the index past the last, so it sorts
        // after them.
        key.push_back(std::uintptr_t(it - p->children.begin()));
        w = p;
    }
    key.push_back(reinterpret_cast<std::uintptr_t>(w->handle));
    // Collected from the window upwards, so turned round: child 2 of child 0 of top-level window
    // 0x10 gives {0x10, 0, 2}. A parent's key is the start of its child's and so compares lower.
    std::reverse(key.begin(), key.end());
    return key;
}

// A window of this thread that needs WM_PAINT; parents before children.
HWND paint_candidate(ThreadQueue& q, HWND filter) {
    HWND best = nullptr;
    std::vector<std::uintptr_t> best_key;
    for (auto& [h, w] : user().windows) {
        if (!w->has_update || w->queue.get() != &q || !w->created) continue;
        if (filter && filter != reinterpret_cast<HWND>(-1) && h != filter && !is_descendant_locked(h, filter)) continue;
        // -1 asks for messages without a window, which WM_PAINT never is.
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

// Takes the oldest match. Without remove it stays in place, and the next look finds it again.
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

// One round of work that needs no filter: sent messages, native calls,
// backend input, presents. True when anything was done.
bool service(std::unique_lock<std::mutex>& lk, ThreadQueue& q) {
    bool did = false;
    while (handle_one_sent(lk, q)) did = true;
    if (backend_bound_here()) {
        start_backend_here(lk, q);
        did |= run_native_tasks(lk, q);
        // The backend is pumped without the lock, so the queues may have changed once it is held
        // again.
        lk.unlock();
        pump_backend();
        lk.lock();
    }
    did |= present_pending(lk, q, true);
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
        // Tested after service, as a handler run there may have destroyed the window.
        if (names_a_window(filter) && !find_window(filter)) return false;
        if (take_from(q->posted, msg, filter, lo, hi, remove)) return true;
        if (take_from(q->input, msg, filter, lo, hi, remove)) {
            // Only on removal, so that a key peeked at and then retrieved is noted once.
            if (remove) note_key_state(*msg);
            return true;
        }
        // WM_QUIT whatever the filter, so a filtered loop still ends.
        if (q->quit) {
            *msg = MSG{nullptr, WM_QUIT, WPARAM(q->quit_code), 0, now_ms(), user().cursor};
            // Quit is a flag, not a queued message: a peek that does not remove leaves it set, and
            // posted messages and input that match go first.
            if (remove) q->quit = false;
            return true;
        }
        // Nothing is cleared here even when removing, so WM_PAINT comes back until the window's
        // has_update is reset elsewhere.
        if (in_range(WM_PAINT, lo, hi)) {
            if (HWND h = paint_candidate(*q, filter)) {
                *msg = MSG{h, WM_PAINT, 0, 0, now_ms(), user().cursor};
                return true;
            }
        }
        if (take_timer_locked(*q, msg, filter, lo, hi, remove)) return true;
        if (!wait) {
            // Work that arrived while looking (a sent message) is not lost:
            // it is handled on the next call or wait.
            return false;
        }
        // service lets go of the lock, so work may have arrived behind it with its wake-up already
        // spent; blocking now could sleep through it. Presents put off for a paint also come round
        // again here.
        if (!q->sent.empty() || (backend_bound_here() && !q->native_tasks.empty()) || has_pending_present(*q)) continue;
        block(lk, *q, next_timer_wait_locked(*q, filter, lo, hi));
    }
}

// A button press activates the top-level window it fell in, unless that is active already. Called
// without the lock, and only for messages removed, so a peek does not activate.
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
        if (top) activate_window(top, WA_CLICKACTIVE);
    }
}

}  // namespace

}  // namespace win32

using namespace win32;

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
    // The window's thread may be ending; nothing would retrieve the message.
    if (!q->alive) return FALSE;
    q->posted.push_back(MSG{hwnd, msg, wp, lp, now_ms(), user().cursor});
    wake_queue(*q);
    return TRUE;
}

// The thread must already have a live queue; none is created for it here.
BOOL WINAPI PostThreadMessageA(DWORD tid, UINT msg, WPARAM wp, LPARAM lp) {
    std::lock_guard<std::mutex> lock(user().mutex);
    auto& s = user();
    auto it = s.queues.find(tid);
    if (it == s.queues.end() || !it->second->alive) {
        SetLastError(ERROR_INVALID_THREAD_ID);
        return FALSE;
    }
    it->second->posted.push_back(MSG{nullptr, msg, wp, lp, now_ms(), s.cursor});
    wake_queue(*it->second);
    return TRUE;
}

// Calling again before retrieval replaces the exit code; still only one WM_QUIT is given.
void WINAPI PostQuitMessage(int code) {
    std::lock_guard<std::mutex> lock(user().mutex);
    auto q = current_queue_locked();
    q->quit = true;
    q->quit_code = code;
    wake_queue(*q);
}

BOOL WINAPI GetMessageA(LPMSG msg, HWND hwnd, UINT lo, UINT hi) {
    if (!msg) return -1;
    // When waiting, next_message fails only because the window filtered for is gone, hence -1 and
    // this error.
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

LRESULT WINAPI DispatchMessageA(const MSG* m) {
    if (!m) return 0;
    // Must come before the test for a window, since a thread's timer has a callback but no window.
    if (m->message == WM_TIMER && m->lParam) return dispatch_timer_proc(*m);
    if (!m->hwnd) return 0;
    return call_window_proc(m->hwnd, m->message, m->wParam, m->lParam);
}

LRESULT WINAPI CallWindowProcA(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    return proc ? proc(hwnd, msg, wp, lp) : 0;
}
