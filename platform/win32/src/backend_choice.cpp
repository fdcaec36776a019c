// Which display backend the process uses, made once, and the routing of
// native calls to its thread.
#include "backend.h"
#include "user_internal.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <errno.h>
#include <string>
#include <unistd.h>

namespace win32 {

// ------------------------------------------------------------------ backend

namespace {

std::mutex backend_mutex;
std::atomic<Backend*> the_backend{nullptr};
std::atomic<DWORD> backend_tid{0};
bool backend_bound = false;
// A window system started later: until then, and until the native calls
// made before it have run, native calls on the backend's thread queue up.
BackendStart* later_start = nullptr;
std::atomic<bool> put_off{false};
bool starting = false;  // backend thread only

// Changes w and h only when both numbers parse and lie in 1 to 16384: 800x600 is taken, while 800
// or 0x600 leaves the caller's defaults.
void headless_size_from_env(int& w, int& h) {
    const char* s = std::getenv("LAYER_SCREEN");
    int sw = 0, sh = 0;
    if (s && std::sscanf(s, "%dx%d", &sw, &sh) == 2 && sw > 0 && sh > 0 && sw <= 16384 && sh <= 16384) {
        w = sw;
        h = sh;
    }
}

}  // namespace

Backend& backend() {
    if (Backend* b = the_backend.load(std::memory_order_acquire)) return *b;
    std::lock_guard<std::mutex> lock(backend_mutex);
    if (Backend* b = the_backend.load()) return *b;
    std::unique_ptr<Backend> made;
    // A test's own choice, where the test library is linked.
    if (testing::chosen_backend) made = testing::chosen_backend();
    const char* choice = std::getenv("LAYER_BACKEND");
    // The in-memory screen only when asked for: a program that cannot
    // reach a display says so and ends, instead of running unseen.
    if (!made && choice && std::strcmp(choice, "headless") == 0) {
        int w = 1366, h = 768;
        headless_size_from_env(w, h);
        made = make_headless_backend(w, h);
    } else if (!made) {
        std::string error;
        made = make_sdl_backend(error, &later_start);
        if (!made) {
            std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, error.c_str());
            std::fflush(stderr);
            _exit(1);
        }
    }
    backend_bound = made->thread_bound();
    backend_tid = current_thread_id();
    put_off = later_start != nullptr;
    Backend* b = made.release();  // lives as long as the process
    the_backend.store(b, std::memory_order_release);
    return *b;
}

namespace {
std::atomic<bool> native_failed{false};
}  // namespace

void report_native_window_failure(const std::string& reason) {
    native_failed = true;
    std::fprintf(stderr, "%s: cannot open a window on the display: %s\n", program_invocation_short_name,
                 reason.empty() ? "the window system refused it" : reason.c_str());
    std::fflush(stderr);
}

bool native_window_failed() { return native_failed.load(); }

bool on_backend_thread() { return backend_tid.load() == current_thread_id(); }
bool backend_is_bound() { return backend_bound; }
bool backend_made() { return the_backend.load() != nullptr; }
bool backend_bound_here() { return the_backend.load() && backend_bound && on_backend_thread(); }

void wake_backend_for(DWORD tid) {
    if (backend_bound && tid == backend_tid.load()) {
        if (Backend* b = the_backend.load()) b->wake();
    }
}

void start_backend_here(std::unique_lock<std::mutex>& lk, ThreadQueue& q) {
    if (!put_off.load(std::memory_order_acquire) || starting || !on_backend_thread()) return;
    // A handler that throws leaves the rest to the thread's next look.
    struct Starting {
        Starting() { starting = true; }
        ~Starting() { starting = false; }
    } started_here;
    lk.unlock();
    later_start->start();
    lk.lock();
    // A thread waiting on one of this thread's windows is answered between
    // the steps, before each native window is made.
    while (handle_one_sent(lk, q)) {
    }
    auto run_one = [&] {
        auto task = std::move(q.native_tasks.front());
        q.native_tasks.pop_front();
        lk.unlock();
        task(backend());
        lk.lock();
    };
    for (std::size_t made_before = q.native_tasks.size(); made_before > 0 && !q.native_tasks.empty(); --made_before) {
        run_one();
        while (handle_one_sent(lk, q)) {
        }
    }
    // The windows shown so far get their pixels before what other threads
    // asked for since (a message box of theirs) is made.
    present_pending(lk, q, false);
    while (!q.native_tasks.empty()) run_one();
    put_off = false;
}

// On the bound backend thread fn is queued without a wake, not run inside the caller; in other
// cases this is native_call.
void native_call_soon(std::function<void(Backend&)> fn) {
    if (!backend_bound || !on_backend_thread()) {
        native_call(std::move(fn));
        return;
    }
    std::lock_guard<std::mutex> lock(user().mutex);
    queue_of_locked(backend_tid.load())->native_tasks.push_back(std::move(fn));
}

void native_call(std::function<void(Backend&)> fn) {
    Backend& b = backend();
    if (!backend_bound || (on_backend_thread() && !put_off.load(std::memory_order_acquire))) {
        fn(b);
        return;
    }
    std::lock_guard<std::mutex> lock(user().mutex);
    auto q = queue_of_locked(backend_tid.load());
    q->native_tasks.push_back(std::move(fn));
    b.wake();
}

}  // namespace win32
