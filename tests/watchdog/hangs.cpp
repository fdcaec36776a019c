// Tests that hang on purpose, for the watchdog's own test, which starts this
// program with one of them chosen; ctest does not run them itself.
#include <gtest/gtest.h>

#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace {

std::mutex m;
std::condition_variable cv;
bool never = false;
// Written by each stuck function, so that no two are folded into one.
std::atomic<int> stuck_in{0};

// Each stuck function stays a frame of its own: not inlined, not a tail call.
__attribute__((noinline)) void wait_for_ever() {
    std::unique_lock lock(m);
    cv.wait(lock, [] { return never; });
}

__attribute__((noinline)) void stuck_in_the_test_body() {
    stuck_in.store(1, std::memory_order_relaxed);
    wait_for_ever();
    asm volatile("" ::: "memory");
}

__attribute__((noinline)) void stuck_on_a_helper_thread() {
    stuck_in.store(2, std::memory_order_relaxed);
    wait_for_ever();
    asm volatile("" ::: "memory");
}

__attribute__((noinline)) void stuck_with_signals_blocked() {
    stuck_in.store(3, std::memory_order_relaxed);
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, nullptr);
    wait_for_ever();
    asm volatile("" ::: "memory");
}

__attribute__((noinline)) void stuck_at_exit() {
    stuck_in.store(4, std::memory_order_relaxed);
    wait_for_ever();
    asm volatile("" ::: "memory");
}

TEST(Hangs, InTheBody) {
    std::thread(stuck_on_a_helper_thread).detach();
    stuck_in_the_test_body();
}

TEST(Hangs, WithSignalsBlockedOnAThread) {
    std::thread(stuck_with_signals_blocked).detach();
    stuck_in_the_test_body();
}

TEST(Hangs, AtExit) { std::atexit(stuck_at_exit); }

TEST(Hangs, NotAtAll) { SUCCEED(); }

}  // namespace
