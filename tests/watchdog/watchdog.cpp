// A watchdog in every test program. A test that runs far past the time ctest
// gives it (or a hang before the first test, between tests or at exit) is
// ended here, with the test's name and every thread's stack on stderr, well
// before ctest would kill the process without saying where it stood.
//
//   PIX_TEST_TIMEOUT     ctest's TIMEOUT for the test (set by the build)
//   PIX_WATCHDOG_SECONDS the limit itself; 0 turns the watchdog off
#include <gtest/gtest.h>

#include <cxxabi.h>
#include <dirent.h>
#include <dlfcn.h>
#include <execinfo.h>
#include <fcntl.h>
#include <link.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <ucontext.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

#if defined(__SANITIZE_THREAD__)
#define WATCHDOG_SLOWDOWN 3.0
#elif defined(__SANITIZE_ADDRESS__)
#define WATCHDOG_SLOWDOWN 2.0
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define WATCHDOG_SLOWDOWN 3.0
#elif __has_feature(address_sanitizer) || __has_feature(memory_sanitizer)
#define WATCHDOG_SLOWDOWN 2.0
#endif
#endif
#ifndef WATCHDOG_SLOWDOWN
#define WATCHDOG_SLOWDOWN 1.0
#endif

namespace {

using Clock = std::chrono::steady_clock;

// Sanitized builds run a few times slower (ThreadSanitizer the most); their
// limit is longer.
constexpr double kSlowdown = WATCHDOG_SLOWDOWN;
constexpr double kDefaultTimeout = 120;  // ctest's TIMEOUT when none is known
constexpr unsigned kDumpBudget = 10;  // seconds the stacks may take to print
constexpr auto kAnswerWait = std::chrono::seconds(3);

double env_seconds(const char* name, double fallback) {
    const char* v = std::getenv(name);
    if (!v || !*v) return fallback;
    char* end = nullptr;
    double d = std::strtod(v, &end);
    return (end && *end == '\0' && d >= 0) ? d : fallback;
}

// A third of ctest's time (two or three times that when sanitized), and
// never closer to it than the stacks need to be printed with room to spare.
double limit_seconds() {
    double explicit_limit = env_seconds("PIX_WATCHDOG_SECONDS", -1);
    if (explicit_limit >= 0) return explicit_limit;
    double timeout = env_seconds("PIX_TEST_TIMEOUT", kDefaultTimeout);
    if (timeout <= 0) timeout = kDefaultTimeout;
    double margin = std::max(15.0, timeout / 6);
    return std::max(1.0, std::min(timeout / 3 * kSlowdown, timeout - margin));
}

void say(const std::string& s) {
    const char* p = s.data();
    std::size_t left = s.size();
    while (left > 0) {
        ssize_t n = ::write(STDERR_FILENO, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        p += n;
        left -= std::size_t(n);
    }
}

// One thread's stack, written by that thread in the signal handler.
struct Slot {
    std::atomic<pid_t> tid{0};
    std::atomic<bool> done{false};
    int depth = 0;
    void* frames[64];
    void* interrupted = nullptr;  // where the signal came in
};
constexpr int kMaxThreads = 512;
Slot g_slots[kMaxThreads];
std::atomic<int> g_slot_count{0};

void* interrupted_pc(void* context) {
    auto* uc = static_cast<ucontext_t*>(context);
#if defined(__x86_64__)
    return reinterpret_cast<void*>(uc->uc_mcontext.gregs[REG_RIP]);
#elif defined(__aarch64__)
    return reinterpret_cast<void*>(uc->uc_mcontext.pc);
#else
    (void)uc;
    return nullptr;
#endif
}

extern "C" void on_stack_request(int, siginfo_t*, void* context) {
    int saved = errno;
    pid_t me = gettid();
    int n = g_slot_count.load(std::memory_order_acquire);
    for (int i = 0; i < n; ++i) {
        Slot& s = g_slots[i];
        if (s.tid.load(std::memory_order_acquire) != me || s.done.load(std::memory_order_relaxed)) continue;
        s.depth = backtrace(s.frames, 64);
        s.interrupted = interrupted_pc(context);
        s.done.store(true, std::memory_order_release);
        break;
    }
    errno = saved;
}

std::string read_line(const std::string& path) {
    std::string s;
    if (FILE* f = std::fopen(path.c_str(), "r")) {
        char buf[256];
        if (std::fgets(buf, sizeof buf, f)) s = buf;
        std::fclose(f);
    }
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
    return s;
}

std::vector<pid_t> threads_of_process() {
    std::vector<pid_t> tids;
    if (DIR* d = opendir("/proc/self/task")) {
        while (dirent* e = readdir(d)) {
            char* end = nullptr;
            long t = std::strtol(e->d_name, &end, 10);
            if (t > 0 && end && *end == '\0') tids.push_back(pid_t(t));
        }
        closedir(d);
    }
    std::sort(tids.begin(), tids.end());
    return tids;
}

// Runs addr2line on one file for the given addresses; per address, the lines
// it printed ("function at file:line", then the frames inlined there).
std::vector<std::string> addr2line(const std::string& file, const std::vector<std::uintptr_t>& addrs,
                                   Clock::time_point deadline) {
    std::vector<std::string> out(addrs.size());
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return out;
    std::vector<std::string> args = {"addr2line", "-a", "-C", "-f", "-i", "-p", "-e", file};
    for (auto a : addrs) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "0x%zx", std::size_t(a));
        args.push_back(buf);
    }
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&fa, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&fa, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    int rc = posix_spawnp(&pid, "addr2line", &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    ::close(fds[1]);
    std::string text;
    if (rc == 0) {
        char buf[4096];
        for (;;) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            pollfd p{fds[0], POLLIN, 0};
            if (left <= 0 || ::poll(&p, 1, int(left)) <= 0) break;
            ssize_t n = ::read(fds[0], buf, sizeof buf);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            text.append(buf, std::size_t(n));
        }
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
    ::close(fds[0]);
    // "0x...: f at a.cpp:3" starts an address, " (inlined by) ..." goes on.
    int at = -1;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t nl = text.find('\n', pos);
        if (nl == std::string::npos) nl = text.size();
        std::string line = text.substr(pos, nl - pos);
        pos = nl + 1;
        if (line.rfind("0x", 0) == 0) {
            if (++at >= int(out.size())) break;
            std::size_t colon = line.find(": ");
            out[at] = colon == std::string::npos ? line : line.substr(colon + 2);
        } else if (at >= 0 && !line.empty()) {
            out[at] += "\n        " + line.substr(line.find_first_not_of(' '));
        }
    }
    return out;
}

struct Frame {
    std::uintptr_t pc = 0;
    bool returns_here = true;  // a return address, one past its call
    std::string file;  // the executable or shared object holding it
    std::uintptr_t offset = 0;  // as addr2line takes it
    std::string symbol;  // from the dynamic symbol table, if any
    std::string where;  // from addr2line
};

void locate(Frame& f, const std::string& self) {
    Dl_info info{};
    link_map* map = nullptr;
    const std::uintptr_t pc = f.returns_here ? f.pc - 1 : f.pc;
    if (!dladdr1(reinterpret_cast<void*>(pc), &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP) || !map) return;
    f.file = (map->l_name && map->l_name[0] == '/') ? map->l_name : self;
    f.offset = pc - map->l_addr;
    if (info.dli_sname) {
        int status = 0;
        char* d = abi::__cxa_demangle(info.dli_sname, nullptr, nullptr, &status);
        f.symbol = status == 0 && d ? d : info.dli_sname;
        std::free(d);
    }
}

void symbolize(std::vector<std::vector<Frame>>& stacks, Clock::time_point deadline) {
    char exe[4096];
    ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
    std::string self = n > 0 ? std::string(exe, std::size_t(n)) : std::string();
    std::map<std::string, std::vector<Frame*>> by_file;
    for (auto& stack : stacks)
        for (auto& f : stack) {
            locate(f, self);
            if (!f.file.empty()) by_file[f.file].push_back(&f);
        }
    for (auto& [file, frames] : by_file) {
        std::vector<std::uintptr_t> addrs;
        for (Frame* f : frames) addrs.push_back(f->offset);
        auto where = addr2line(file, addrs, deadline);
        for (std::size_t i = 0; i < frames.size(); ++i) frames[i]->where = where[i];
    }
}

std::string describe(const Frame& f, int index) {
    char head[64];
    std::snprintf(head, sizeof head, "    #%-2d 0x%016zx ", index, std::size_t(f.pc));
    std::string s = head;
    std::string where = f.where;
    for (const char* unknown : {" at ??:?", " at :?"})
        for (std::size_t at; (at = where.find(unknown)) != std::string::npos;) where.erase(at, std::strlen(unknown));
    bool known = !where.empty() && where.rfind("??", 0) != 0;
    if (known) s += where;
    else if (!f.symbol.empty()) s += f.symbol;
    else s += "??";
    if (!f.file.empty()) s += "  [" + f.file.substr(f.file.rfind('/') + 1) + "]";
    return s + "\n";
}

// Asks every other thread for its stack through a signal, then prints them.
void print_stacks() {
    // The unwinder is loaded on first use, which a signal handler must not do.
    void* warm[2];
    backtrace(warm, 2);

    const int sig = SIGRTMIN + 7;
    struct sigaction sa {};
    sa.sa_sigaction = on_stack_request;
    sa.sa_flags = SA_RESTART | SA_SIGINFO;
    sigemptyset(&sa.sa_mask);
    sigaction(sig, &sa, nullptr);

    const pid_t me = gettid();
    std::vector<pid_t> tids;
    for (pid_t t : threads_of_process())
        if (t != me && tids.size() < std::size_t(kMaxThreads)) tids.push_back(t);
    for (std::size_t i = 0; i < tids.size(); ++i) {
        g_slots[i].done.store(false, std::memory_order_relaxed);
        g_slots[i].tid.store(tids[i], std::memory_order_release);
    }
    g_slot_count.store(int(tids.size()), std::memory_order_release);
    for (pid_t t : tids) tgkill(getpid(), t, sig);

    auto answer_deadline = Clock::now() + kAnswerWait;
    for (std::size_t i = 0; i < tids.size(); ++i)
        while (!g_slots[i].done.load(std::memory_order_acquire) && Clock::now() < answer_deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));

    std::vector<std::vector<Frame>> stacks(tids.size());
    std::vector<bool> answered(tids.size());
    for (std::size_t i = 0; i < tids.size(); ++i) {
        answered[i] = g_slots[i].done.load(std::memory_order_acquire);
        if (!answered[i]) continue;
        // The frames of the handler and of the signal's return are left out
        // where the interrupted instruction is found among them.
        const Slot& s = g_slots[i];
        int first = 1;
        for (int k = 1; k < s.depth; ++k)
            if (s.interrupted && s.frames[k] == s.interrupted) {
                first = k;
                break;
            }
        for (int k = first; k < s.depth; ++k)
            stacks[i].push_back(Frame{reinterpret_cast<std::uintptr_t>(s.frames[k]), k != first || first == 1});
    }
    symbolize(stacks, Clock::now() + std::chrono::seconds(kDumpBudget / 2));

    for (std::size_t i = 0; i < tids.size(); ++i) {
        std::string task = "/proc/self/task/" + std::to_string(tids[i]);
        std::string s = "Thread " + std::to_string(tids[i]) + " (" + read_line(task + "/comm") + ")" +
            (tids[i] == getpid() ? ", the main thread" : "") + ":\n";
        if (!answered[i]) {
            s += "    no stack: the thread did not take the signal (it blocks it, or is stopped); kernel stack "
                 "entry: " +
                read_line(task + "/wchan") + "\n";
        }
        for (std::size_t k = 0; k < stacks[i].size(); ++k) s += describe(stacks[i][k], int(k));
        say(s);
    }
}

// What runs now and until when; the thread below watches it.
struct Watch {
    std::mutex m;
    std::condition_variable cv;
    std::string what;
    Clock::time_point since;
    std::uint64_t generation = 0;
    bool started = false;
};

double g_limit = 0;
// Never destroyed: the watching thread outlives static destructors.
Watch* g_watch = nullptr;

[[noreturn]] void fire(const std::string& what, double seconds) {
    // If printing itself hangs (a lock held by a stuck thread), this ends it.
    signal(SIGALRM, SIG_DFL);
    sigset_t alarm_only;
    sigemptyset(&alarm_only);
    sigaddset(&alarm_only, SIGALRM);
    pthread_sigmask(SIG_UNBLOCK, &alarm_only, nullptr);
    alarm(kDumpBudget);

    char limit[64];
    std::snprintf(limit, sizeof limit, "%.0f s", seconds);
    say(std::string("\n[ WATCHDOG ] ") + what + ": still running after " + limit +
        ", far past its time; the stack of every thread:\n");
    print_stacks();
    std::fflush(stdout);
    say(std::string("[  FAILED  ] ") + what + " (ended by the watchdog after " + limit + ")\n");
    _exit(EXIT_FAILURE);
}

void watch_loop() {
    std::unique_lock lock(g_watch->m);
    const auto limit = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(g_limit));
    for (;;) {
        std::uint64_t gen = g_watch->generation;
        auto deadline = g_watch->since + limit;
        if (g_watch->cv.wait_until(lock, deadline, [&] { return g_watch->generation != gen; })) continue;
        fire(g_watch->what, g_limit);
    }
}

void arm(std::string what) {
    {
        std::lock_guard lock(g_watch->m);
        g_watch->what = std::move(what);
        g_watch->since = Clock::now();
        ++g_watch->generation;
        if (!g_watch->started) {
            g_watch->started = true;
            std::thread(watch_loop).detach();
        }
    }
    g_watch->cv.notify_one();
}

class Listener : public ::testing::EmptyTestEventListener {
public:
    void OnTestProgramStart(const ::testing::UnitTest&) override { arm("before the first test"); }
    void OnTestStart(const ::testing::TestInfo& t) override { arm(full_name(t)); }
    void OnTestEnd(const ::testing::TestInfo& t) override { arm("after " + full_name(t)); }
    void OnTestProgramEnd(const ::testing::UnitTest&) override { arm("after the last test"); }

private:
    static std::string full_name(const ::testing::TestInfo& t) {
        return std::string(t.test_suite_name()) + "." + t.name();
    }
};

const bool registered = [] {
    g_limit = limit_seconds();
    if (g_limit <= 0) return false;
    g_watch = new Watch;
    ::testing::UnitTest::GetInstance()->listeners().Append(new Listener);
    return true;
}();

}  // namespace
