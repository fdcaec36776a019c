#include "SurfaceLock.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <ctime>

namespace {

inline void Pause() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
}

constexpr int kSpins = 64;

// The release in unlock may pass the sleeper count it reads next, so a
// wake-up can be missed; a sleeper therefore never sleeps longer than this.
constexpr long kLongestSleepNs = 200000;

}  // namespace

void SurfaceLock::Wait() {
    for (int spin = 0; spin < kSpins; ++spin) {
        Pause();
        if (sleepers.load(std::memory_order_relaxed) == 0 && try_lock()) return;
    }
    sleepers.fetch_add(1, std::memory_order_relaxed);
    while (!try_lock()) {
        timespec most{0, kLongestSleepNs};
        syscall(SYS_futex, reinterpret_cast<int*>(&held), FUTEX_WAIT_PRIVATE, 1, &most, nullptr, 0);
    }
    sleepers.fetch_sub(1, std::memory_order_relaxed);
}

void SurfaceLock::WakeOne() {
    syscall(SYS_futex, reinterpret_cast<int*>(&held), FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
}
