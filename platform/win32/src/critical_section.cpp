// Critical sections: a ticket lock on a futex word; the uncontended entry
// and every leave are inline in <windows.h>.
//
// A contended entry draws a ticket (one atomic add) and is let in when
// ServingTicket reaches it: first by polling, then asleep on ServingTicket
// with the value it last saw, so an advance between its look and its sleep
// makes the sleep return at once. A leave stores the next ticket and, only
// when some waiter sleeps, wakes the sleeper whose ticket is now served.
// Tickets give the order of entry, so newcomers never pass sleepers.
//
// A sleeper counts itself in before its last look at the ticket, and a
// leave reads the count only after a full barrier, so one of the two sees
// the other: no wake-up is lost, and none is waited for by a clock.
#include <windows.h>

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <climits>

namespace win32 {
DWORD current_thread_id();
}  // namespace win32

__thread DWORD layer_thread_id = 0;

namespace {

// A few microseconds of polling: a pixel's hold ends long before that, a
// whole-buffer copy's does not and is slept through.
constexpr DWORD kDefaultSpins = 256;

std::atomic_ref<DWORD> next_of(LPCRITICAL_SECTION cs) { return std::atomic_ref<DWORD>(cs->NextTicket); }
std::atomic_ref<DWORD> serving_of(LPCRITICAL_SECTION cs) { return std::atomic_ref<DWORD>(cs->ServingTicket); }
std::atomic_ref<LONG> sleepers_of(LPCRITICAL_SECTION cs) { return std::atomic_ref<LONG>(cs->Sleepers); }
std::atomic_ref<DWORD> owner_of(LPCRITICAL_SECTION cs) { return std::atomic_ref<DWORD>(cs->OwningThread); }

inline void Pause() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
}

// Sleepers are told apart by their ticket's low bits, so a leave wakes the
// one it lets in and not every waiter.
unsigned BitOf(DWORD ticket) { return 1u << (ticket & 31); }

void SleepWhile(LPCRITICAL_SECTION cs, DWORD seen, DWORD ticket) {
    syscall(SYS_futex, &cs->ServingTicket, FUTEX_WAIT_BITSET_PRIVATE, seen, nullptr, nullptr, BitOf(ticket));
}

void WaitForTicket(LPCRITICAL_SECTION cs, DWORD ticket) {
    auto serving = serving_of(cs);
    for (DWORD spin = cs->SpinCount; spin > 0; --spin) {
        Pause();
        if (serving.load(std::memory_order_acquire) == ticket) return;
    }
    auto sleepers = sleepers_of(cs);
    sleepers.fetch_add(1, std::memory_order_seq_cst);
    for (;;) {
        const DWORD seen = serving.load(std::memory_order_seq_cst);
        if (seen == ticket) break;
        SleepWhile(cs, seen, ticket);
    }
    sleepers.fetch_sub(1, std::memory_order_relaxed);
}

DWORD Self() {
    const DWORD id = layer_thread_id;
    return id != 0 ? id : layer_first_thread_id();
}

void BecomeOwner(LPCRITICAL_SECTION cs, DWORD self) {
    owner_of(cs).store(self, std::memory_order_relaxed);
    cs->RecursionCount = 1;
}

}  // namespace

DWORD layer_first_thread_id() { return layer_thread_id = win32::current_thread_id(); }

void layer_cs_enter_contended(LPCRITICAL_SECTION cs) {
    const DWORD self = Self();
    // Only this thread ever stores its own id here.
    if (owner_of(cs).load(std::memory_order_relaxed) == self) {
        ++cs->RecursionCount;
        return;
    }
    const DWORD ticket = next_of(cs).fetch_add(1, std::memory_order_acquire);
    if (serving_of(cs).load(std::memory_order_acquire) != ticket) WaitForTicket(cs, ticket);
    BecomeOwner(cs, self);
}

void layer_cs_wake(LPCRITICAL_SECTION cs, DWORD ticket) {
    syscall(SYS_futex, &cs->ServingTicket, FUTEX_WAKE_BITSET_PRIVATE, INT_MAX, nullptr, nullptr, BitOf(ticket));
}

void WINAPI InitializeCriticalSection(LPCRITICAL_SECTION cs) {
    InitializeCriticalSectionAndSpinCount(cs, kDefaultSpins);
}

BOOL WINAPI InitializeCriticalSectionAndSpinCount(LPCRITICAL_SECTION cs, DWORD spins) {
    if (!cs) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *cs = CRITICAL_SECTION{};
    cs->SpinCount = spins;
    return TRUE;
}

DWORD WINAPI SetCriticalSectionSpinCount(LPCRITICAL_SECTION cs, DWORD spins) {
    const DWORD before = cs->SpinCount;
    cs->SpinCount = spins;
    return before;
}

BOOL WINAPI TryEnterCriticalSection(LPCRITICAL_SECTION cs) {
    const DWORD self = Self();
    if (owner_of(cs).load(std::memory_order_relaxed) == self) {
        ++cs->RecursionCount;
        return TRUE;
    }
    // Free only when the next ticket is the one served: nobody in, nobody queued.
    DWORD ticket = serving_of(cs).load(std::memory_order_acquire);
    if (!next_of(cs).compare_exchange_strong(ticket, ticket + 1, std::memory_order_acquire, std::memory_order_relaxed))
        return FALSE;
    BecomeOwner(cs, self);
    return TRUE;
}

void WINAPI DeleteCriticalSection(LPCRITICAL_SECTION cs) {
    // Nothing is held outside the structure itself.
    (void)cs;
}
