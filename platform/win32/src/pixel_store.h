// The one owner of fresh memory: it hands out the storage of window
// surfaces and has the pages of large new buffers (surfaces, bitmaps, the
// display's window surfaces) supplied ahead, on threads of its own, which
// it starts and joins. LAYER_FRESH_MEMORY=0 turns all of it off: plain
// allocation and no helper threads.
#ifndef LAYER_PIXEL_STORE_H
#define LAYER_PIXEL_STORE_H

#include "surface.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace win32 {

// Pixels made ready for a window's next growth on one of the store's
// threads: white, their pages already supplied, from the first on. `px` is
// its maker's (the thread's, or a claimer's that came before it started)
// until `ready`; making stops once it holds `wanted` pixels.
struct SpareStorage {
    explicit SpareStorage(std::size_t n) : pixels(n), wanted(n) {}
    const std::size_t pixels;
    WindowPixels px;
    std::uint32_t* first = nullptr;  // px.data(), fixed before it is made
    std::atomic<std::size_t> wanted;
    std::atomic<bool> started{false};
    std::atomic<bool> ready{false};
    // Taken or dropped; a spare nobody claims for a while is given back
    // (`expired`, `px` emptied, both under `hold`, then `given_back` notified).
    std::atomic<bool> claimed{false};
    std::mutex hold;
    bool expired = false;
    std::condition_variable given_back;
};

// The shared memory block that holds p, as the window system attaches it.
struct SharedPixels {
    int id = -1;  // System V shared memory id
    const void* base = nullptr;
    std::size_t bytes = 0;
};
// False when p lies in no shared block of window pixels.
bool shared_pixels(const void* p, SharedPixels& out);

// Work handed to the store's threads that a waiter can finish itself.
class PendingWork {
public:
    PendingWork() = default;
    explicit PendingWork(std::shared_ptr<struct WorkGroup> g) : group_(std::move(g)) {}
    // Does what no thread has begun, then waits for the rest.
    void wait();
    explicit operator bool() const { return group_ != nullptr; }

private:
    std::shared_ptr<struct WorkGroup> group_;
};

class PixelStore {
public:
    // The process's store; made at first use, its threads joined at exit.
    static PixelStore& get();
    ~PixelStore();
    PixelStore(const PixelStore&) = delete;
    PixelStore& operator=(const PixelStore&) = delete;

    bool enabled() const { return enabled_; }
    // Ends the store's threads: what they are doing is finished, what none
    // has begun is dropped (its waiters do it themselves), and later work is
    // done by its callers. Before the process ends without static
    // destruction; the store's destructor does it otherwise.
    void stop();

    // Window storage; the caller holds the surface's mutex.
    // n white pixels in s.px (its spare when that fits).
    void make_white(Surface& s, std::size_t n);
    // s.px at w x h, what fits kept, the rest white; width and height set.
    void resize(const std::shared_ptr<Surface>& s, int w, int h);
    // Storage of n pixels made ready ahead for the surface's next growth.
    void expect(Surface& s, std::size_t n);
    static void drop_spare(Surface& s);

    // Has the kernel supply the pages of a large new buffer (not yet
    // written) at once, on several threads, instead of one by one at its
    // first writes.
    void prepare(void* p, std::size_t bytes);
    // The same for a buffer of any size, on the store's threads while the
    // caller goes on; null when there is nothing to do.
    PendingWork prepare_later(void* p, std::size_t bytes);
    // The same on this thread alone.
    void populate(void* p, std::size_t bytes);

    // Runs `job` on one of the store's threads; false (and nothing run)
    // when the store is off or no thread can be had.
    bool run(std::function<void()> job);

private:
    PixelStore();
    PendingWork start_parts(std::shared_ptr<WorkGroup> g, int helpers);
    void after(std::chrono::milliseconds delay, std::function<void()> job);
    bool post(std::function<void()> job);
    struct Worker;
    void serve(Worker* self);
    void release_later(const std::shared_ptr<Surface>& s);
    std::shared_ptr<SpareStorage> make_spare(std::size_t n);
    bool take_spare(Surface& s, std::size_t n, WindowPixels& out);

    const bool enabled_;
    std::mutex mutex_;
    std::condition_variable work_;
    std::deque<std::function<void()>> jobs_;
    std::multimap<std::chrono::steady_clock::time_point, std::function<void()>> timers_;
    // A thread ends when there is nothing left to do, and is joined by the
    // next that starts one, or at exit.
    struct Worker {
        std::thread thread;
        bool ended = false;
    };
    std::list<Worker> workers_;
    int running_ = 0;
    int idle_ = 0;
    bool timer_kept_ = false;  // a thread is waiting for the next timer
    bool stopping_ = false;
};

}  // namespace win32

#endif
