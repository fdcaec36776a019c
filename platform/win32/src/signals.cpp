// SIGTERM and SIGINT as close requests. The handler only writes to a pipe;
// a thread of ours reads it and posts the close to every top-level window,
// which wakes the windows' threads in their message loops.
//
// Files that must not outlive the process (a replacement's new file) are
// removed by whatever signal ends it, from a table the handlers read without
// allocating or locking.
#include "signals.h"

#include "user_internal.h"

#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <string>
#include <system_error>
#include <thread>

namespace win32 {
namespace {

int wake_pipe[2] = {-1, -1};
// Lock-free, so the handler may touch it.
std::atomic<int> first_signal{0};
static_assert(std::atomic<int>::is_always_lock_free);

// A file a fatal signal removes. `path` is whole (absolute) so that a change
// of folder cannot point it elsewhere, and the file is known by its device
// and inode, so that whatever took its name since (the renamed-over target
// never does: a rename takes the name away) is left alone.
struct Doomed {
    enum : int { free = 0, busy = 1, set = 2 };
    std::atomic<int> state{free};
    pid_t owner = 0;  // a forked child ending leaves its parent's files
    dev_t dev = 0;
    ino_t ino = 0;
    char path[PATH_MAX] = {};
};
// Saves under way at once; a save beyond them is only not covered.
constexpr int kDoomed = 16;
Doomed doomed[kDoomed];

// Async-signal-safe: lstat, unlink and getpid only.
void remove_doomed_files() {
    const pid_t self = ::getpid();
    for (Doomed& d : doomed) {
        if (d.state.load(std::memory_order_acquire) != Doomed::set || d.owner != self) continue;
        struct stat st {};
        if (::lstat(d.path, &st) == 0 && st.st_dev == d.dev && st.st_ino == d.ino) ::unlink(d.path);
    }
}

void end_as_the_signal_would(int sig) {
    remove_doomed_files();
    signal(sig, SIG_DFL);
    raise(sig);
}

// For the signals whose default ends the process: the files first, then the
// default (delivered once the handler returns, the signal being blocked
// until then), so the process ends by the same signal as before.
extern "C" void on_fatal_signal(int sig) {
    const int saved = errno;
    end_as_the_signal_would(sig);
    errno = saved;
}

void catch_fatal_signals() {
    struct sigaction sa {};
    sa.sa_handler = on_fatal_signal;
    // No other signal cuts into the removal.
    sigfillset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    for (int sig : {SIGHUP,  SIGINT,  SIGQUIT, SIGILL,  SIGABRT, SIGBUS,    SIGFPE,  SIGSEGV, SIGTERM, SIGUSR1,
                    SIGUSR2, SIGPIPE, SIGALRM, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGPOLL, SIGPWR,  SIGSYS}) {
        // Only where nothing else answers it: a handler of the program's or
        // the close request keeps it, an ignored signal stays ignored.
        struct sigaction old {};
        if (sigaction(sig, nullptr, &old) != 0 || (old.sa_flags & SA_SIGINFO) || old.sa_handler != SIG_DFL) continue;
        sigaction(sig, &sa, nullptr);
    }
}

extern "C" void on_signal(int sig) {
    int none = 0;
    if (!first_signal.compare_exchange_strong(none, sig)) {
        // Delivered with the default action once this handler returns.
        end_as_the_signal_would(sig);
        return;
    }
    const int saved = errno;
    const char byte = 1;
    (void)!::write(wake_pipe[1], &byte, 1);
    errno = saved;
}

// Posts the desktop's close request to every top-level window; false when
// the process has none.
bool close_top_level_windows() {
    std::lock_guard<std::mutex> lock(user().mutex);
    bool any = false;
    for (auto& [h, w] : user().windows) {
        if (w->parent || !w->created || w->destroying || !w->queue->alive) continue;
        w->queue->posted.push_back(MSG{h, WM_SYSCOMMAND, SC_CLOSE, 0, GetTickCount(), {}});
        wake_queue(*w->queue);
        any = true;
    }
    return any;
}

void watch() {
    // Named so that a look at the process tells it from the program's threads.
    pthread_setname_np(pthread_self(), "close-on-signal");
    char byte;
    for (;;) {
        const ssize_t n = ::read(wake_pipe[0], &byte, 1);
        if (n == 1) break;
        if (n < 0 && errno == EINTR) continue;
        return;
    }
    // Nothing to close: nothing of the user's can be lost either.
    if (!close_top_level_windows()) end_as_the_signal_would(first_signal.load());
}

}  // namespace

void close_on_signals() {
    // A write to a pipe nobody reads fails with EPIPE, and one beyond the
    // file size limit with EFBIG, as writes fail on Windows, instead of
    // ending the program: a diagnostic line sent to a reader that went away
    // must not cost the message box after it, nor a full cache file or a
    // save that does not fit the program.
    signal(SIGPIPE, SIG_IGN);
    signal(SIGXFSZ, SIG_IGN);
    if (wake_pipe[0] >= 0 || ::pipe2(wake_pipe, O_CLOEXEC) != 0) return;
    try {
        std::thread(watch).detach();
    } catch (const std::system_error&) {
        // No thread to answer them (a process limit): the signals keep
        // their default action.
        ::close(wake_pipe[0]);
        ::close(wake_pipe[1]);
        wake_pipe[0] = wake_pipe[1] = -1;
        return;
    }
    struct sigaction sa {};
    sa.sa_handler = on_signal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    for (int sig : {SIGTERM, SIGINT}) {
        struct sigaction old {};
        if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
        sigaction(sig, &sa, nullptr);
    }
}

int remove_on_fatal_signal(const std::string& path, int fd) {
    // Each time: a few system calls beside a file's worth of writing, and a
    // signal the program set back to its default is covered again.
    catch_fatal_signals();
    struct stat st {};
    if (::fstat(fd, &st) != 0) return -1;
    std::string whole = path;
    if (whole.empty() || whole[0] != '/') {
        char cwd[PATH_MAX];
        if (!::getcwd(cwd, sizeof cwd)) return -1;
        whole = std::string(cwd) + "/" + whole;
    }
    if (whole.size() >= PATH_MAX) return -1;
    for (int i = 0; i < kDoomed; ++i) {
        Doomed& d = doomed[i];
        int expected = Doomed::free;
        if (!d.state.compare_exchange_strong(expected, Doomed::busy, std::memory_order_acquire)) continue;
        d.owner = ::getpid();
        d.dev = st.st_dev;
        d.ino = st.st_ino;
        std::memcpy(d.path, whole.c_str(), whole.size() + 1);
        d.state.store(Doomed::set, std::memory_order_release);
        return i;
    }
    return -1;
}

void keep_on_fatal_signal(int slot) {
    if (slot >= 0 && slot < kDoomed) doomed[slot].state.store(Doomed::free, std::memory_order_release);
}

}  // namespace win32
