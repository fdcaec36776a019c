// SIGTERM and SIGINT as close requests. The handler only writes to a pipe;
// a thread of ours reads it and posts the close to every top-level window,
// which wakes the windows' threads in their message loops.
#include "signals.h"

#include "user_internal.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <system_error>
#include <thread>

namespace win32 {
namespace {

int wake_pipe[2] = {-1, -1};
// Lock-free, so the handler may touch it.
std::atomic<int> first_signal{0};
static_assert(std::atomic<int>::is_always_lock_free);

void end_as_the_signal_would(int sig) {
    signal(sig, SIG_DFL);
    raise(sig);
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
    // A write to a pipe nobody reads fails with EPIPE, as it fails on
    // Windows, instead of ending the program: a diagnostic line sent to a
    // reader that went away must not cost the message box after it.
    signal(SIGPIPE, SIG_IGN);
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

}  // namespace win32
