// Large fresh buffers made ready before they are first written.
#include "surface.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <exception>
#include <memory>
#include <system_error>
#include <thread>

namespace win32 {

namespace {

// The first write to each fresh page traps into the kernel: on a virtual
// machine about 2.5 us a 4 KiB page, 5-8 ms for a window of 1928 x 1108.
// Asked for all at once the pages come faster, and four threads asking for
// a part each take a third of the time.
constexpr std::size_t kWorthIt = std::size_t(4) << 20;
constexpr int kParts = 4;

void populate(char* from, char* to) {
#ifdef MADV_POPULATE_WRITE
    if (to > from) ::madvise(from, std::size_t(to - from), MADV_POPULATE_WRITE);
#else
    (void)from;
    (void)to;
#endif
}

}  // namespace

void populate_fresh_pages(void* p, std::size_t bytes) {
    const auto page = std::uintptr_t(::sysconf(_SC_PAGESIZE));
    if (!p || page == 0 || (page & (page - 1)) != 0) return;
    const std::uintptr_t begin = (std::uintptr_t(p) + page - 1) & ~(page - 1);
    const std::uintptr_t end = (std::uintptr_t(p) + bytes) & ~(page - 1);
    populate(reinterpret_cast<char*>(begin), reinterpret_cast<char*>(end));
}

void prepare_fresh_memory(void* p, std::size_t bytes) {
    if (!p || bytes < kWorthIt) return;
    const auto page = std::uintptr_t(::sysconf(_SC_PAGESIZE));
    if (page == 0 || (page & (page - 1)) != 0) return;
    // Only whole pages inside the buffer; the kernel refuses anything else.
    const std::uintptr_t begin = (std::uintptr_t(p) + page - 1) & ~(page - 1);
    const std::uintptr_t end = (std::uintptr_t(p) + bytes) & ~(page - 1);
    if (end <= begin) return;
    const std::uintptr_t part = ((end - begin) / kParts + page - 1) & ~(page - 1);
    std::thread helpers[kParts - 1];
    std::uintptr_t at = begin + part;
    for (auto& h : helpers) {
        const std::uintptr_t from = std::min(at, end), to = std::min(at + part, end);
        at += part;
        try {
            h = std::thread(populate, reinterpret_cast<char*>(from), reinterpret_cast<char*>(to));
        } catch (const std::system_error&) {
            populate(reinterpret_cast<char*>(from), reinterpret_cast<char*>(to));
        }
    }
    populate(reinterpret_cast<char*>(begin), reinterpret_cast<char*>(std::min(begin + part, end)));
    for (auto& h : helpers)
        if (h.joinable()) h.join();
}

void release_unused_pages(std::vector<std::uint32_t>& px) {
    const auto page = std::uintptr_t(::sysconf(_SC_PAGESIZE));
    if (page == 0 || (page & (page - 1)) != 0) return;
    const std::uintptr_t begin = (std::uintptr_t(px.data() + px.size()) + page - 1) & ~(page - 1);
    const std::uintptr_t end = std::uintptr_t(px.data() + px.capacity()) & ~(page - 1);
    // They read as zeros afterwards, and nothing reads them before writing.
    if (end > begin) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_DONTNEED);
}

void release_unused_pages_later(std::shared_ptr<Surface> s) {
    auto release = [s] {
        std::lock_guard<std::mutex> lock(s->mutex);
        release_unused_pages(s->px);
    };
    try {
        std::thread(release).detach();
    } catch (const std::system_error&) {
        release();
    }
}

std::shared_ptr<SpareStorage> make_spare_storage(std::size_t n) {
    // A window that does not grow soon (a picture the size of the first one,
    // a file that was refused) does not keep it.
    std::chrono::milliseconds kept = std::chrono::seconds(2);
    if (testing::spare_storage_kept) {
        const auto chosen = testing::spare_storage_kept();
        if (chosen.count() >= 0) kept = chosen;
    }
    try {
        auto sp = std::make_shared<SpareStorage>(n);
        sp->px.reserve(n);
        sp->first = sp->px.data();
        // Detached: the window may be gone before it is done. One thread and
        // in steps: the program is busy meanwhile (reading a file, say), and
        // a growth that comes early waits only for the part it takes.
        std::thread([sp, kept] {
            constexpr std::size_t kStep = std::size_t(1) << 14;
            for (std::size_t have = 0; have < sp->pixels && have < sp->wanted.load(std::memory_order_acquire);
                 have = sp->px.size())
                sp->px.insert(sp->px.end(), std::min(kStep, sp->pixels - have), 0xFFFFFFu);
            sp->ready.store(true, std::memory_order_release);
            sp->ready.notify_all();
            constexpr std::chrono::milliseconds kLook{50};
            for (std::chrono::milliseconds waited{0}; waited < kept && !sp->claimed.load(std::memory_order_acquire);
                 waited += kLook)
                std::this_thread::sleep_for(std::min(kLook, kept - waited));
            std::lock_guard<std::mutex> lock(sp->hold);
            if (!sp->claimed.load(std::memory_order_acquire)) {
                std::vector<std::uint32_t>().swap(sp->px);
                sp->expired = true;
                sp->given_back.notify_all();
            }
        }).detach();
        return sp;
    } catch (const std::exception&) {
        return nullptr;
    }
}

}  // namespace win32
