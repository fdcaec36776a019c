// Timers: kept in a list on the thread's queue and looked at when nothing
// else is to be retrieved, so WM_TIMER comes after posted messages, input and
// WM_PAINT, and a timer that fired several times while the thread was busy
// gives one message.
#include "ticks.h"
#include "user_internal.h"

#include <algorithm>
#include <limits>
#include <vector>

namespace win32 {

// Keeps the timers of each queue and makes WM_TIMER only when a retrieval asks for it. SetTimer
// and KillTimer edit the list of the window's queue, or of the caller's for a timer without a
// window. next_message takes a due timer through take_timer_locked and bounds its sleep with
// next_timer_wait_locked. The callback travels in lParam, and dispatch_timer_proc calls it only
// while a timer still has it. Functions ending in _locked expect the caller to hold the mutex of
// user().
struct Timer {
    HWND hwnd = nullptr;  // null: a timer of the thread
    UINT_PTR id = 0;
    DWORD elapse = 0;
    DWORD due = 0;  // GetTickCount value
    TIMERPROC proc = nullptr;
};

struct Timers {
    std::vector<Timer> list;
    UINT_PTR next_thread_id = 1;
};

namespace {

// Signed distance on the wrapping 32-bit clock.
long long until(DWORD due, DWORD now) { return (long long)std::int32_t(due - now); }

bool matches(const Timer& t, HWND filter, UINT lo, UINT hi) {
    if (!((lo == 0 && hi == 0) || (WM_TIMER >= lo && WM_TIMER <= hi))) return false;
    if (filter == reinterpret_cast<HWND>(-1)) return t.hwnd == nullptr;
    if (filter && t.hwnd != filter && !is_descendant_locked(t.hwnd, filter)) return false;
    return true;
}

// Drops the timers of windows that are gone.
void prune(Timers& ts) {
    // Timers without a window stay; a window being destroyed already counts as gone.
    std::erase_if(ts.list, [](const Timer& t) {
        if (!t.hwnd) return false;
        Window* w = find_window(t.hwnd);
        return !w || w->destroying;
    });
}

// The pointer holds only until the list is next changed.
Timer* find_timer(Timers& ts, HWND hwnd, UINT_PTR id) {
    for (Timer& t : ts.list)
        if (t.hwnd == hwnd && t.id == id) return &t;
    return nullptr;
}

}  // namespace

bool take_timer_locked(ThreadQueue& q, MSG* out, HWND filter, UINT lo, UINT hi, bool remove) {
    if (!q.timers || q.timers->list.empty()) return false;
    prune(*q.timers);
    const DWORD now = GetTickCount();
    Timer* best = nullptr;
    // The timer longest due wins, the earlier in the list on a tie. Distances survive the clock's
    // wrap: due 5 at time 0xFFFFFFF0 is 21 ms ahead, not long past.
    for (Timer& t : q.timers->list)
        if (until(t.due, now) <= 0 && matches(t, filter, lo, hi) && (!best || until(t.due, best->due) < 0)) best = &t;
    if (!best) return false;
    *out = MSG{best->hwnd, WM_TIMER, WPARAM(best->id), reinterpret_cast<LPARAM>(best->proc), now, {}};
    // Counted from now, not from the old due time: a 50 ms timer due at 100 but retrieved at 270
    // is next due at 320, and the periods missed are dropped. If not removed it stays due.
    if (remove) best->due = now + best->elapse;
    return true;
}

int next_timer_wait_locked(ThreadQueue& q, HWND filter, UINT lo, UINT hi) {
    // -1 makes block wait without a time limit.
    if (!q.timers || q.timers->list.empty() || ticks_held()) return -1;
    const DWORD now = GetTickCount();
    long long soonest = -1;
    // Timers already due were not retrieved: they are not what is waited for.
    for (const Timer& t : q.timers->list)
        if (const long long wait = until(t.due, now); wait > 0 && matches(t, filter, lo, hi))
            soonest = soonest < 0 ? wait : std::min(soonest, wait);
    return int(std::min<long long>(soonest, std::numeric_limits<int>::max()));
}

LRESULT dispatch_timer_proc(const MSG& m) {
    TIMERPROC proc = nullptr;
    {
        std::lock_guard<std::mutex> lock(user().mutex);
        auto q = current_queue_locked();
        if (q->timers)
            if (Timer* t = find_timer(*q->timers, m.hwnd, UINT_PTR(m.wParam));
                t && reinterpret_cast<LPARAM>(t->proc) == m.lParam)
                proc = t->proc;
    }
    // Called without the lock, so the callback may itself set or kill timers. One killed or given
    // another callback since retrieval is not called.
    if (proc) proc(m.hwnd, WM_TIMER, UINT_PTR(m.wParam), m.time);
    return 0;
}

}  // namespace win32

using namespace win32;

UINT_PTR WINAPI SetTimer(HWND hWnd, UINT_PTR nIDEvent, UINT uElapse, TIMERPROC lpTimerFunc) {
    std::lock_guard<std::mutex> lock(user().mutex);
    std::shared_ptr<ThreadQueue> q;
    if (hWnd) {
        Window* w = find_window(hWnd);
        if (!w || w->destroying) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return 0;
        }
        // The window's thread gets the messages, even when another thread sets the timer.
        q = w->queue;
    } else {
        q = current_queue_locked();
    }
    if (!q->timers) q->timers = std::make_shared<Timers>();
    Timers& ts = *q->timers;
    prune(ts);
    // An interval of 0 is raised to the minimum, so the timer is not due at every look.
    const DWORD elapse = std::clamp<DWORD>(uElapse, USER_TIMER_MINIMUM, USER_TIMER_MAXIMUM);
    Timer* t = find_timer(ts, hWnd, nIDEvent);
    // The identifier of an existing thread timer resets that timer; any other is ignored and
    // replaced.
    if (!t && !hWnd) {
        // A thread's timer gets an identifier of its own.
        UINT_PTR id = ts.next_thread_id;
        while (id == 0 || find_timer(ts, nullptr, id)) ++id;
        ts.next_thread_id = id + 1;
        nIDEvent = id;
    }
    if (!t) {
        ts.list.push_back(Timer{hWnd, nIDEvent, 0, 0, nullptr});
        t = &ts.list.back();
    }
    t->elapse = elapse;
    // Setting an existing timer again starts its period afresh.
    t->due = GetTickCount() + elapse;
    t->proc = lpTimerFunc;
    // A thread already asleep must work out its wait again, as this timer may be due sooner.
    wake_queue(*q);
    // A window's timer may have identifier 0; 1 is returned so it does not read as failure, but
    // KillTimer still needs 0.
    if (hWnd) return nIDEvent ? nIDEvent : 1;
    return nIDEvent;
}

BOOL WINAPI KillTimer(HWND hWnd, UINT_PTR uIDEvent) {
    std::lock_guard<std::mutex> lock(user().mutex);
    std::shared_ptr<ThreadQueue> q;
    if (hWnd) {
        Window* w = find_window(hWnd);
        if (!w) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return FALSE;
        }
        q = w->queue;
    } else {
        q = current_queue_locked();
    }
    if (q->timers) {
        auto& list = q->timers->list;
        auto it =
            std::find_if(list.begin(), list.end(), [&](const Timer& t) { return t.hwnd == hWnd && t.id == uIDEvent; });
        if (it != list.end()) {
            // No WM_TIMER waits in a queue, so removing the entry is enough to stop further ones.
            list.erase(it);
            return TRUE;
        }
    }
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
}
