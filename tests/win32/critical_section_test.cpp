// Critical sections: entry order, wake-ups, recursion, try-enter and many
// threads, each with and without polling before a waiter sleeps.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <sys/syscall.h>
#include <unistd.h>

namespace {

// Long enough for any machine; only a lost wake-up or a deadlock reaches it.
constexpr auto kDeadline = std::chrono::seconds(60);

DWORD Tickets(CRITICAL_SECTION& cs) { return std::atomic_ref<DWORD>(cs.NextTicket).load(); }

void WaitUntil(const std::function<bool()>& done) {
    const auto until = std::chrono::steady_clock::now() + kDeadline;
    while (!done()) {
        ASSERT_LT(std::chrono::steady_clock::now(), until) << "condition never came true";
        std::this_thread::yield();
    }
}

// The kernel's word on a thread: 'S' while it sleeps.
char StateOf(pid_t tid) {
    std::ifstream stat("/proc/self/task/" + std::to_string(tid) + "/stat");
    std::string all((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const auto close = all.rfind(')');
    return close == std::string::npos || close + 2 >= all.size() ? '?' : all[close + 2];
}

class CriticalSection : public ::testing::TestWithParam<DWORD> {
protected:
    void SetUp() override { ASSERT_TRUE(InitializeCriticalSectionAndSpinCount(&cs, GetParam())); }
    void TearDown() override { DeleteCriticalSection(&cs); }
    CRITICAL_SECTION cs;
};

// Threads queued one after another are let in in that order, and the holder
// that leaves and enters again at once goes behind them.
TEST_P(CriticalSection, LetsWaitersInInTheOrderTheyCame) {
    constexpr int kWaiters = 5;
    std::mutex m;
    std::vector<int> order;
    EnterCriticalSection(&cs);
    std::vector<std::thread> waiters;
    for (int w = 1; w <= kWaiters; ++w) {
        waiters.emplace_back([&, w] {
            EnterCriticalSection(&cs);
            {
                std::lock_guard<std::mutex> hold(m);
                order.push_back(w);
            }
            LeaveCriticalSection(&cs);
        });
        // The next one starts only once this one holds its place.
        WaitUntil([&] { return Tickets(cs) == DWORD(w + 1); });
    }
    LeaveCriticalSection(&cs);
    EnterCriticalSection(&cs);
    {
        std::lock_guard<std::mutex> hold(m);
        order.push_back(0);
    }
    LeaveCriticalSection(&cs);
    for (auto& t : waiters) t.join();
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3, 4, 5, 0}));
}

// A waiter asleep in the kernel is let in by the leave itself.
TEST_P(CriticalSection, WakesASleepingWaiterOnLeave) {
    EnterCriticalSection(&cs);
    std::atomic<pid_t> tid{0};
    std::promise<void> entered;
    std::thread waiter([&] {
        tid = pid_t(syscall(SYS_gettid));
        EnterCriticalSection(&cs);
        entered.set_value();
        LeaveCriticalSection(&cs);
    });
    WaitUntil([&] { return tid != 0 && std::atomic_ref<LONG>(cs.Sleepers).load() == 1 && StateOf(tid) == 'S'; });
    LeaveCriticalSection(&cs);
    const bool in = entered.get_future().wait_for(kDeadline) == std::future_status::ready;
    if (!in) {
        std::fprintf(stderr, "a sleeping waiter was never woken\n");
        std::abort();
    }
    waiter.join();
}

// The owner may enter again; the section is free only after as many leaves.
TEST_P(CriticalSection, IsRecursiveForItsOwner) {
    auto other_can_enter = [&] {
        bool got = false;
        std::thread([&] {
            got = TryEnterCriticalSection(&cs);
            if (got) LeaveCriticalSection(&cs);
        }).join();
        return got;
    };
    EnterCriticalSection(&cs);
    EXPECT_TRUE(TryEnterCriticalSection(&cs));
    EnterCriticalSection(&cs);
    EXPECT_EQ(cs.RecursionCount, 3);
    EXPECT_EQ(cs.OwningThread, GetCurrentThreadId());
    LeaveCriticalSection(&cs);
    LeaveCriticalSection(&cs);
    EXPECT_FALSE(other_can_enter());
    LeaveCriticalSection(&cs);
    EXPECT_EQ(cs.OwningThread, 0u);
    EXPECT_TRUE(other_can_enter());
}

// TryEnter never waits, and never goes before a waiter.
TEST_P(CriticalSection, TryEnterNeitherWaitsNorJumpsTheQueue) {
    EnterCriticalSection(&cs);
    std::atomic<bool> waiter_in{false};
    std::thread waiter([&] {
        EnterCriticalSection(&cs);
        waiter_in = true;
        LeaveCriticalSection(&cs);
    });
    WaitUntil([&] { return Tickets(cs) == 2; });
    bool stranger_got = true;
    std::thread([&] { stranger_got = TryEnterCriticalSection(&cs); }).join();
    EXPECT_FALSE(stranger_got);
    EXPECT_FALSE(waiter_in);
    LeaveCriticalSection(&cs);
    waiter.join();
    EXPECT_TRUE(waiter_in);
    ASSERT_TRUE(TryEnterCriticalSection(&cs));
    LeaveCriticalSection(&cs);
}

// Short holds from several threads beside long ones (a whole-buffer copy):
// each entry counted in a plain variable only the holder touches.
TEST_P(CriticalSection, ManyThreadsShortAndLongHolds) {
    constexpr int kThreads = 6, kShort = 2000, kLong = 20;
    long counted = 0;
    std::atomic<bool> inside{false};
    auto enter = [&] {
        EXPECT_FALSE(inside.exchange(true, std::memory_order_relaxed));
        ++counted;
        inside.store(false, std::memory_order_relaxed);
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&] {
            for (int n = 0; n < kShort; ++n) {
                EnterCriticalSection(&cs);
                enter();
                LeaveCriticalSection(&cs);
            }
        });
    threads.emplace_back([&] {
        for (int n = 0; n < kLong; ++n) {
            EnterCriticalSection(&cs);
            enter();
            volatile unsigned sink = 0;
            for (int i = 0; i < 200000; ++i) sink = sink + i;
            LeaveCriticalSection(&cs);
        }
    });
    for (auto& t : threads) t.join();
    EXPECT_EQ(counted, long(kThreads) * kShort + kLong);
    EXPECT_EQ(std::atomic_ref<LONG>(cs.Sleepers).load(), 0);
    EXPECT_EQ(cs.NextTicket, cs.ServingTicket);
}

INSTANTIATE_TEST_SUITE_P(Spins, CriticalSection, ::testing::Values(DWORD(0), DWORD(4000)),
                         [](const auto& info) { return info.param ? "Polling" : "SleepingAtOnce"; });

// Waiters that stop polling and go to sleep just as the holder leaves, over
// and over: a leave that misses a sleeper counted in at that moment leaves
// it asleep for good, and every thread queued behind it. Each hold ends with
// stores to memory far out of cache, as a plotted pixel does, so that the
// leave's store of the served ticket waits behind them while its read of the
// sleeper count need not; random pauses between entries, random hold lengths
// and a few polling lengths make a waiter's last look meet that moment. Each
// thread takes the section a fixed number of times. Without the leave's
// barrier this hangs in nearly every run.
TEST(SleeperRacingCriticalSection, LosesNoWakeUpToALeaveAtTheSameMoment) {
    constexpr int kThreads = 2, kEntries = 20000;
    constexpr std::size_t kLines = std::size_t(1) << 22;  // 256 MiB, beyond any cache
    std::vector<long> far(kLines * 8);
    for (DWORD spins : {DWORD(0), DWORD(8), DWORD(64), DWORD(512)}) {
        CRITICAL_SECTION cs;
        ASSERT_TRUE(InitializeCriticalSectionAndSpinCount(&cs, spins));
        long counted = 0;
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back([&, t] {
                std::uint32_t random = 2463534242u + 977u * t;
                volatile std::uint32_t sink = 0;
                auto next = [&] { return random ^= random << 13, random ^= random >> 17, random ^= random << 5; };
                for (int n = 0; n < kEntries; ++n) {
                    for (std::uint32_t i = next() % 1024; i > 0; --i) sink = sink + i;
                    EnterCriticalSection(&cs);
                    ++counted;
                    for (std::uint32_t i = next() % 64; i > 0; --i) far[(next() % kLines) * 8] = n;
                    LeaveCriticalSection(&cs);
                }
            });
        auto all = std::async(std::launch::async, [&] {
            for (auto& t : threads) t.join();
        });
        if (all.wait_for(kDeadline) != std::future_status::ready) {
            std::fprintf(stderr, "a waiter was never woken (%lu polls, %ld asleep)\n", (unsigned long)spins,
                         long(std::atomic_ref<LONG>(cs.Sleepers).load()));
            std::abort();
        }
        EXPECT_EQ(counted, long(kThreads) * kEntries) << spins << " polls";
        EXPECT_EQ(std::atomic_ref<LONG>(cs.Sleepers).load(), 0) << spins << " polls";
        EXPECT_EQ(cs.NextTicket, cs.ServingTicket) << spins << " polls";
        DeleteCriticalSection(&cs);
    }
}

}  // namespace
