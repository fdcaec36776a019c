// Kernel services: threads and their handles, time, the module handle and
// the per-thread last error.
#include <windows.h>

#include "ticks.h"
#include "user_internal.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>

namespace win32 {
namespace {

// Runs threads behind numeric handles and keeps the tick count and last error. CreateThread enters
// a ThreadObject in the handle table and shares it with the new thread, which stores its exit code
// there and wakes the waiters when it ends. WaitForSingleObject and GetExitCodeThread look the
// object up by handle and then use its own lock. GetTickCount follows the steady clock unless
// hold_ticks has frozen it.
std::atomic<DWORD> next_thread_id{1000};
thread_local DWORD this_thread_id = 0;
thread_local DWORD last_error = 0;

// Owned jointly by the table and the running thread, so it survives whichever lets go first. The
// mutex guards finished and exit_code; id is set before the object is shared.
struct ThreadObject {
    std::mutex mutex;
    std::condition_variable cv;
    bool finished = false;
    DWORD exit_code = STILL_ACTIVE;
    DWORD id = 0;
};

struct HandleTable {
    std::mutex mutex;
    std::unordered_map<HANDLE, std::shared_ptr<ThreadObject>> threads;
    // Handles are numbers, not addresses: 0x40000, 0x40004 and so on. Closing one does not make
    // its number available again.
    std::uintptr_t next = 0x40000;
};

HandleTable& handles() {
    static auto* table = new HandleTable;  // outlives every thread
    return *table;
}

// Returns a shared owner, so a waiter keeps the object even if the handle is closed meanwhile, and
// the table is not locked during the wait.
std::shared_ptr<ThreadObject> find_thread(HANDLE h) {
    auto& t = handles();
    std::lock_guard<std::mutex> lock(t.mutex);
    auto it = t.threads.find(h);
    return it == t.threads.end() ? nullptr : it->second;
}

// Only a module handle is needed: the one of the program file.
struct ModuleTag {
    int unused;
} the_module;

}  // namespace

DWORD current_thread_id() {
    if (this_thread_id == 0) this_thread_id = next_thread_id.fetch_add(1);
    return this_thread_id;
}

}  // namespace win32

using namespace win32;

HANDLE WINAPI CreateThread(LPSECURITY_ATTRIBUTES, std::size_t, LPTHREAD_START_ROUTINE start, LPVOID param, DWORD,
                           LPDWORD thread_id) {
    if (!start) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    std::shared_ptr<ThreadObject> obj;
    HANDLE h = nullptr;
    try {
        obj = std::make_shared<ThreadObject>();
        obj->id = next_thread_id.fetch_add(1);
        {
            auto& t = handles();
            std::lock_guard<std::mutex> lock(t.mutex);
            const auto next = reinterpret_cast<HANDLE>(t.next);
            t.threads[next] = obj;
            t.next += 4;
            // Set only after the insertion succeeded, so the catch block knows whether there is an
            // entry to erase.
            h = next;
        }
        // Written before the thread starts, so the new thread can already find its id there.
        if (thread_id) *thread_id = obj->id;
        std::thread([obj, start, param] {
            this_thread_id = obj->id;
            DWORD code = start(param);
            // Runs before finished is set, so a waiter that wakes knows this call has returned.
            end_thread_queue();
            std::lock_guard<std::mutex> lock(obj->mutex);
            obj->exit_code = code;
            obj->finished = true;
            obj->cv.notify_all();
        }).detach();
    } catch (const std::exception&) {
        // No thread (a process or address space limit: std::system_error) or
        // no memory for its bookkeeping (std::bad_alloc).
        if (h) {
            auto& t = handles();
            std::lock_guard<std::mutex> lock(t.mutex);
            t.threads.erase(h);
        }
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    return h;
}

DWORD WINAPI WaitForSingleObject(HANDLE h, DWORD ms) {
    auto obj = find_thread(h);
    if (!obj) {
        SetLastError(ERROR_INVALID_HANDLE);
        return WAIT_FAILED;
    }
    std::unique_lock<std::mutex> lock(obj->mutex);
    // INFINITE is the largest DWORD; taken as a number it would time out after about 49.7 days.
    if (ms == INFINITE) {
        obj->cv.wait(lock, [&] { return obj->finished; });
        return WAIT_OBJECT_0;
    }
    // The predicate is tested first, so 0 ms just polls, and a thread that has already ended gives
    // WAIT_OBJECT_0 at once.
    bool done = obj->cv.wait_for(lock, std::chrono::milliseconds(ms), [&] { return obj->finished; });
    return done ? WAIT_OBJECT_0 : WAIT_TIMEOUT;
}

BOOL WINAPI GetExitCodeThread(HANDLE h, LPDWORD code) {
    auto obj = find_thread(h);
    if (!obj || !code) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    std::lock_guard<std::mutex> lock(obj->mutex);
    *code = obj->exit_code;
    return TRUE;
}

// Drops only the table's share: the thread runs on, and closing the same handle twice fails.
BOOL WINAPI CloseHandle(HANDLE h) {
    auto& t = handles();
    std::lock_guard<std::mutex> lock(t.mutex);
    if (t.threads.erase(h) == 0) {
        last_error = ERROR_INVALID_HANDLE;
        return FALSE;
    }
    return TRUE;
}

DWORD WINAPI GetCurrentThreadId() { return current_thread_id(); }

void WINAPI Sleep(DWORD ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

namespace {
std::atomic<bool> ticks_are_held{false};
std::atomic<DWORD> held_ticks{0};
}  // namespace

bool win32::ticks_held() { return ticks_are_held.load(std::memory_order_acquire); }
void win32::hold_ticks(DWORD at) {
    // The value goes in before the flag, so a reader that sees the flag also sees this value or a
    // later one.
    held_ticks.store(at, std::memory_order_release);
    ticks_are_held.store(true, std::memory_order_release);
}
void win32::advance_ticks(DWORD ms) { held_ticks.fetch_add(ms, std::memory_order_acq_rel); }
void win32::release_ticks() { ticks_are_held.store(false, std::memory_order_release); }

DWORD WINAPI GetTickCount() {
    if (ticks_are_held.load(std::memory_order_acquire)) return held_ticks.load(std::memory_order_acquire);
    using namespace std::chrono;
    // The cast wraps every 2^32 ms; unsigned differences stay right across it, as 0x10 -
    // 0xFFFFFFF0 gives 32.
    return DWORD(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

HMODULE WINAPI GetModuleHandleA(LPCSTR name) {
    if (name) {
        SetLastError(ERROR_FILE_NOT_FOUND);  // no other modules are loaded
        return nullptr;
    }
    return reinterpret_cast<HMODULE>(&the_module);
}

DWORD WINAPI GetLastError() { return last_error; }
void WINAPI SetLastError(DWORD code) { last_error = code; }
