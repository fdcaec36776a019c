// The pixel store: fresh memory made ready ahead, and the threads that do it.
#include "pixel_store.h"

#include <sys/mman.h>
#include <sys/shm.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>
#include <system_error>

namespace win32 {

namespace {

// The first write to each fresh page traps into the kernel: on a virtual
// machine about 2.5 us a 4 KiB page, 5-8 ms for a window of 1928 x 1108.
// Asked for all at once the pages come faster, and four threads asking for
// a part each take a third of the time.
constexpr std::size_t kWorthIt = std::size_t(4) << 20;
constexpr int kParts = 4;
// Enough for a window's spare, a bitmap's fill and a buffer's parts at once.
constexpr int kMaxThreads = 6;
constexpr std::uint32_t kWhite = 0xFFFFFFu;

std::uintptr_t page_size() {
    const auto page = std::uintptr_t(::sysconf(_SC_PAGESIZE));
    return page != 0 && (page & (page - 1)) == 0 ? page : 0;
}

void populate_range(std::uintptr_t from, std::uintptr_t to) {
#ifdef MADV_POPULATE_WRITE
    if (to > from) ::madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE);
#else
    (void)from;
    (void)to;
#endif
}

// Large window storage lives in System V shared memory, which an X server
// can read from itself: what a window shows is then put straight from the
// layer's pixels. Small windows are cheap to copy.
constexpr std::size_t kSharedAtLeast = std::size_t(1) << 20;

struct SharedBlocks {
    std::mutex mutex;
    std::map<std::uintptr_t, SharedPixels> by_base;
};
SharedBlocks& shared_blocks() {
    // Never destroyed: storage may be freed during static destruction.
    static SharedBlocks* blocks = new SharedBlocks;
    return *blocks;
}

void* shared_block(std::size_t bytes) {
    const int id = ::shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    if (id < 0) return nullptr;
    void* p = ::shmat(id, nullptr, 0);
    // Marked for removal at once: it goes when the last process holding it
    // (this one, the X server) lets go, however this process ends.
    ::shmctl(id, IPC_RMID, nullptr);
    if (p == reinterpret_cast<void*>(-1)) return nullptr;
    // A child process must not share the window's pixels with its parent.
    ::madvise(p, bytes, MADV_DONTFORK);
    try {
        SharedBlocks& b = shared_blocks();
        std::lock_guard<std::mutex> lock(b.mutex);
        b.by_base.emplace(std::uintptr_t(p), SharedPixels{id, p, bytes});
    } catch (const std::exception&) {
        ::shmdt(p);
        return nullptr;
    }
    return p;
}

bool is_shared(const void* p) {
    SharedPixels ignored;
    return shared_pixels(p, ignored);
}

// Hands the pages of `px` that lie wholly beyond its size back to the kernel.
void release_unused_pages(WindowPixels& px) {
    const std::uintptr_t page = page_size();
    if (page == 0) return;
    const std::uintptr_t begin = (std::uintptr_t(px.data() + px.size()) + page - 1) & ~(page - 1);
    const std::uintptr_t end = std::uintptr_t(px.data() + px.capacity()) & ~(page - 1);
    // They read as zeros afterwards, and nothing reads them before writing.
    // Shared pages are only unmapped by MADV_DONTNEED; MADV_REMOVE frees them.
    if (end > begin)
        ::madvise(reinterpret_cast<void*>(begin), end - begin, is_shared(px.data()) ? MADV_REMOVE : MADV_DONTNEED);
}

// Makes the spare's pixels unless someone else began; false then. In steps:
// a growth that comes early waits only for the part it takes.
bool make_spare_pixels(SpareStorage& sp) {
    if (sp.started.exchange(true, std::memory_order_acq_rel)) return false;
    constexpr std::size_t kStep = std::size_t(1) << 14;
    for (std::size_t have = 0; have < sp.pixels && have < sp.wanted.load(std::memory_order_acquire);
         have = sp.px.size()) {
        const std::size_t more = std::min(kStep, sp.pixels - have);
        sp.px.resize(have + more);
        std::fill_n(sp.px.data() + have, more, kWhite);
    }
    sp.ready.store(true, std::memory_order_release);
    sp.ready.notify_all();
    return true;
}

}  // namespace

void* allocate_window_pixels(std::size_t bytes) {
    if (bytes >= kSharedAtLeast)
        if (void* p = shared_block(bytes)) return p;
    return ::operator new(bytes);
}

void free_window_pixels(void* p, std::size_t bytes) noexcept {
    if (!p) return;
    if (bytes >= kSharedAtLeast) {
        SharedBlocks& b = shared_blocks();
        std::unique_lock<std::mutex> lock(b.mutex);
        const auto it = b.by_base.find(std::uintptr_t(p));
        if (it != b.by_base.end()) {
            b.by_base.erase(it);
            lock.unlock();
            ::shmdt(p);
            return;
        }
    }
    ::operator delete(p);
}

bool shared_pixels(const void* p, SharedPixels& out) {
    SharedBlocks& b = shared_blocks();
    std::lock_guard<std::mutex> lock(b.mutex);
    auto it = b.by_base.upper_bound(std::uintptr_t(p));
    if (it == b.by_base.begin()) return false;
    --it;
    if (std::uintptr_t(p) >= it->first + it->second.bytes) return false;
    out = it->second;
    return true;
}

// The whole pages of a buffer in parts, each asked for by whoever claims it.
struct WorkGroup {
    std::uintptr_t begin = 0, end = 0, part = 0;
    int parts = 0;
    std::atomic<int> next{0};
    std::mutex mutex;
    std::condition_variable all_done;
    int done = 0;

    void work() {
        for (int k; (k = next.fetch_add(1, std::memory_order_relaxed)) < parts;) {
            const std::uintptr_t from = std::min(begin + part * std::uintptr_t(k), end);
            populate_range(from, std::min(from + part, end));
            std::lock_guard<std::mutex> lock(mutex);
            if (++done == parts) all_done.notify_all();
        }
    }
};

void PendingWork::wait() {
    if (!group_) return;
    group_->work();
    std::unique_lock<std::mutex> lock(group_->mutex);
    group_->all_done.wait(lock, [&] { return group_->done == group_->parts; });
    lock.unlock();
    group_.reset();
}

PixelStore& PixelStore::get() {
    static PixelStore store;
    return store;
}

PixelStore::PixelStore()
    : enabled_([] {
          const char* v = std::getenv("LAYER_FRESH_MEMORY");
          return !(v && std::strcmp(v, "0") == 0);
      }()) {}

PixelStore::~PixelStore() { stop(); }

void PixelStore::stop() {
    std::deque<std::function<void()>> dropped;
    std::multimap<std::chrono::steady_clock::time_point, std::function<void()>> timers;
    std::list<Worker> workers;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
        dropped.swap(jobs_);
        timers.swap(timers_);
        workers.swap(workers_);
    }
    work_.notify_all();
    for (auto& w : workers) w.thread.join();
}

bool PixelStore::post(std::function<void()> job) {
    std::list<Worker> ended;
    std::unique_lock<std::mutex> lock(mutex_);
    if (stopping_) return false;
    jobs_.push_back(std::move(job));
    for (auto it = workers_.begin(); it != workers_.end();) {
        const auto at = it++;
        if (at->ended) ended.splice(ended.end(), workers_, at);
    }
    if (std::size_t(idle_) >= jobs_.size() || running_ >= kMaxThreads) {
        lock.unlock();
        work_.notify_one();
    } else {
        try {
            Worker& w = workers_.emplace_back();
            ++running_;
            w.thread = std::thread([this, &w] { serve(&w); });
        } catch (const std::system_error&) {
            workers_.pop_back();
            --running_;
            if (running_ == 0) {
                jobs_.pop_back();
                return false;
            }
        }
        lock.unlock();
    }
    for (auto& w : ended) w.thread.join();
    return true;
}

bool PixelStore::run(std::function<void()> job) { return enabled_ && post(std::move(job)); }

void PixelStore::after(std::chrono::milliseconds delay, std::function<void()> job) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (stopping_) return;
        timers_.emplace(std::chrono::steady_clock::now() + delay, std::move(job));
    }
    work_.notify_one();
}

void PixelStore::serve(Worker* self) {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        std::function<void()> job;
        if (!jobs_.empty()) {
            job = std::move(jobs_.front());
            jobs_.pop_front();
        } else if (!stopping_ && !timers_.empty() && timers_.begin()->first <= std::chrono::steady_clock::now()) {
            job = std::move(timers_.begin()->second);
            timers_.erase(timers_.begin());
        } else if (!stopping_ && !timers_.empty() && !timer_kept_) {
            // One thread stays for the timers.
            timer_kept_ = true;
            ++idle_;
            work_.wait_until(lock, timers_.begin()->first);
            --idle_;
            timer_kept_ = false;
            continue;
        } else {
            // Nothing to do: the thread ends, and the process has no more
            // threads than it uses.
            self->ended = true;
            --running_;
            return;
        }
        lock.unlock();
        job();
        job = nullptr;  // what it holds goes now, not under the lock
        lock.lock();
    }
}

PendingWork PixelStore::start_parts(std::shared_ptr<WorkGroup> g, int helpers) {
    for (int i = 0; i < helpers; ++i)
        if (!post([g] { g->work(); })) break;
    return PendingWork(std::move(g));
}

namespace {

std::shared_ptr<WorkGroup> page_parts(void* p, std::size_t bytes) {
    const std::uintptr_t page = page_size();
    if (!p || page == 0) return nullptr;
    // Only whole pages inside the buffer; the kernel refuses anything else.
    const std::uintptr_t begin = (std::uintptr_t(p) + page - 1) & ~(page - 1);
    const std::uintptr_t end = (std::uintptr_t(p) + bytes) & ~(page - 1);
    if (end <= begin) return nullptr;
    auto g = std::make_shared<WorkGroup>();
    g->begin = begin;
    g->end = end;
    g->part = ((end - begin) / kParts + page - 1) & ~(page - 1);
    g->parts = kParts;
    return g;
}

}  // namespace

void PixelStore::prepare(void* p, std::size_t bytes) {
    if (!enabled_ || bytes < kWorthIt) return;
    try {
        if (auto g = page_parts(p, bytes)) start_parts(std::move(g), kParts - 1).wait();
    } catch (const std::exception&) {}
}

PendingWork PixelStore::prepare_later(void* p, std::size_t bytes) {
    if (!enabled_) return {};
    try {
        if (auto g = page_parts(p, bytes)) return start_parts(std::move(g), kParts);
    } catch (const std::exception&) {}
    return {};
}

void PixelStore::populate(void* p, std::size_t bytes) {
    const std::uintptr_t page = page_size();
    if (!enabled_ || !p || page == 0) return;
    populate_range((std::uintptr_t(p) + page - 1) & ~(page - 1), (std::uintptr_t(p) + bytes) & ~(page - 1));
}

// ------------------------------------------------------------ window storage

std::shared_ptr<SpareStorage> PixelStore::make_spare(std::size_t n) {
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
        // The program is busy meanwhile (reading a file, say). Given back
        // by the store only while the surface still holds it.
        const bool posted = run([this, sp, kept] {
            if (!make_spare_pixels(*sp)) return;
            after(kept, [weak = std::weak_ptr<SpareStorage>(sp)] {
                const auto sp = weak.lock();
                if (!sp) return;
                std::lock_guard<std::mutex> lock(sp->hold);
                if (sp->claimed.load(std::memory_order_acquire)) return;
                WindowPixels().swap(sp->px);
                sp->expired = true;
                sp->given_back.notify_all();
            });
        });
        return posted ? sp : nullptr;
    } catch (const std::exception&) {
        return nullptr;
    }
}

void PixelStore::drop_spare(Surface& s) {
    if (s.spare) {
        s.spare->wanted.store(0, std::memory_order_release);
        s.spare->claimed.store(true, std::memory_order_release);
    }
    s.spare.reset();
}

// Hands the spare over as n white pixels, waiting for them to be made;
// false (and the spare dropped) when there is none of that size. The pages
// beyond n may still be held.
bool PixelStore::take_spare(Surface& s, std::size_t n, WindowPixels& out) {
    std::shared_ptr<SpareStorage> sp = std::move(s.spare);
    if (!sp) return false;
    sp->claimed.store(true, std::memory_order_release);
    if (sp->pixels < n) {
        sp->wanted.store(0, std::memory_order_release);
        return false;
    }
    sp->wanted.store(n, std::memory_order_release);
    // Pages not made yet are asked for meanwhile, by several threads: that
    // leaves their contents alone, and the maker goes faster over them.
    if (!sp->ready.load(std::memory_order_acquire)) prepare(sp->first, n * sizeof(std::uint32_t));
    make_spare_pixels(*sp);
    sp->ready.wait(false, std::memory_order_acquire);
    std::lock_guard<std::mutex> lock(sp->hold);
    if (sp->expired) return false;
    out.swap(sp->px);
    out.resize(n);
    return true;
}

void PixelStore::make_white(Surface& s, std::size_t n) {
    if (s.px.capacity() < n && take_spare(s, n, s.px)) {
        release_unused_pages(s.px);
        return;
    }
    if (s.px.capacity() < n) {
        WindowPixels fresh;
        fresh.reserve(n);
        prepare(fresh.data(), n * sizeof(std::uint32_t));
        s.px.swap(fresh);
    }
    s.px.resize(n);
    std::fill_n(s.px.data(), n, kWhite);
}

void PixelStore::resize(const std::shared_ptr<Surface>& surface, int w, int h) {
    Surface& s = *surface;
    const std::size_t n = std::size_t(w) * std::size_t(h);
    const int cw = std::min(w, s.width), ch = std::min(h, s.height);
    WindowPixels px;
    const bool spare = n > s.px.capacity() && take_spare(s, n, px);
    if (spare) {
        // White already: only the kept pixels are written.
        for (int y = 0; y < ch; ++y)
            std::copy_n(s.px.begin() + std::ptrdiff_t(y) * s.width, cw, px.begin() + std::ptrdiff_t(y) * w);
    } else {
        drop_spare(s);
        // Kept pixels and the new white area, each written once.
        px.reserve(n);
        prepare(px.data(), px.capacity() * sizeof(std::uint32_t));
        px.resize(n);
        std::uint32_t* to = px.data();
        for (int y = 0; y < ch; ++y, to += w) {
            std::copy_n(s.px.data() + std::ptrdiff_t(y) * s.width, cw, to);
            std::fill_n(to + cw, std::size_t(w - cw), kWhite);
        }
        std::fill_n(to, std::size_t(w) * std::size_t(h - ch), kWhite);
    }
    s.px.swap(px);
    s.width = w;
    s.height = h;
    // The spare's pages beyond the new size take a millisecond or two to
    // give back: not while the caller waits.
    if (spare) release_later(surface);
}

void PixelStore::release_later(const std::shared_ptr<Surface>& s) {
    const bool posted = run([s] {
        std::lock_guard<std::mutex> lock(s->mutex);
        release_unused_pages(s->px);
    });
    if (!posted) release_unused_pages(s->px);  // the caller holds the mutex
}

void PixelStore::expect(Surface& s, std::size_t n) {
    if (!enabled_) return;
    if (s.spare && s.spare->pixels >= n) return;
    drop_spare(s);
    s.spare = make_spare(n);
}

Surface::~Surface() { PixelStore::drop_spare(*this); }

std::uint32_t* Surface::pixels() {
    const std::size_t n = std::size_t(width) * std::size_t(height);
    if (px.size() != n) PixelStore::get().make_white(*this, n);
    return px.data();
}

}  // namespace win32
