// The surface lock: held for one platform call at a time. Plotting takes it
// once for every pixel, so a free lock costs one atomic exchange to take and
// a plain store and load to give back. A thread that finds it held spins a
// little, then sleeps until woken (a repaint copying the whole buffer holds
// it for a millisecond or two); threads that sleep go before newcomers, so
// a thread that plots without pause cannot keep a repaint waiting, nor
// back-to-back repaints the plotting.
#ifndef GRAPH_SURFACELOCK_H
#define GRAPH_SURFACELOCK_H

#include <atomic>

class SurfaceLock {
public:
    SurfaceLock() = default;
    SurfaceLock(const SurfaceLock&) = delete;
    SurfaceLock& operator=(const SurfaceLock&) = delete;

    void lock() {
        if (sleepers.load(std::memory_order_relaxed) == 0 && !held.exchange(1, std::memory_order_acquire)) return;
        Wait();
    }
    bool try_lock() { return held.load(std::memory_order_relaxed) == 0 && !held.exchange(1, std::memory_order_acquire); }
    void unlock() {
        held.store(0, std::memory_order_release);
        if (sleepers.load(std::memory_order_relaxed) != 0) WakeOne();
    }

private:
    void Wait();
    void WakeOne();
    std::atomic<int> held{0};      // 1 while held; a futex word
    std::atomic<int> sleepers{0};  // threads that gave up spinning
};

#endif
