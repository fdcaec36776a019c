// Sent messages: run at once on the window's own thread, queued for another
// thread while the sender waits and keeps handling what is sent to it.
#include "user_internal.h"

#include <atomic>
#include <chrono>

namespace win32 {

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

std::atomic<unsigned long long> queue_waits{0};

void block(std::unique_lock<std::mutex>& lk, ThreadQueue& q, int timeout_ms) {
    queue_waits.fetch_add(1, std::memory_order_relaxed);
    if (backend_bound_here()) {
        if (!q.native_tasks.empty()) return;
        lk.unlock();
        backend().wait(timeout_ms);
        lk.lock();
    } else if (timeout_ms < 0) {
        q.cv.wait(lk);
    } else {
        q.cv.wait_for(lk, std::chrono::milliseconds(timeout_ms));
    }
}

// Messages a thread sends to another are queued there; the sender keeps
// handling what is sent to it meanwhile, so two threads sending to each
// other do not deadlock.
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
        if (backend_bound_here()) {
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

}  // namespace win32

using namespace win32;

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
