// The compositor asked, before SDL connects to it, whether SDL can run there.
#include "wayland_probe.h"

#include <SDL.h>
#include <wayland-client.h>
#include <poll.h>

#include <cerrno>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace win32 {
namespace {

// How long the compositor may take to answer, as long as an X server may
// take to accept a connection.
constexpr std::chrono::milliseconds kProbeTime{800};

// What libwayland says while the probe runs, which it would write to
// stderr; it says it again as the reason of the failure, on one line.
struct ProbeLog {
    bool capturing = false;
    std::string text;
};
ProbeLog& probe_log() {
    static ProbeLog log;
    return log;
}

// Only the backend's thread uses libwayland.
void wayland_log(const char* fmt, va_list args) {
    ProbeLog& log = probe_log();
    if (!log.capturing) {
        std::vfprintf(stderr, fmt, args);
        return;
    }
    char line[256];
    std::vsnprintf(line, sizeof line, fmt, args);
    if (log.text.empty()) log.text = line;
    while (!log.text.empty() && (log.text.back() == '\n' || log.text.back() == ' ')) log.text.pop_back();
}

// Why a connection to the compositor failed, from its error code.
std::string wayland_failure(wl_display* d) {
    const int e = wl_display_get_error(d);
    if (e == EPIPE || e == ECONNRESET) return "the compositor closed the connection without answering";
    const std::string& said = probe_log().text;
    if (!said.empty()) return "the compositor's answer could not be read: " + said;
    return std::string("the compositor's answer could not be read (") + std::strerror(e ? e : EPROTO) + ")";
}

// Sends what is queued on `d` and waits for input until `give_up`. False,
// with `why`, on failure or when the time is up; reading is then cancelled.
bool wayland_read_until(wl_display* d, std::chrono::steady_clock::time_point give_up, std::string& why) {
    for (;;) {
        const bool unsent = wl_display_flush(d) < 0 && errno == EAGAIN;
        if (wl_display_get_error(d)) {
            wl_display_cancel_read(d);
            why = wayland_failure(d);
            return false;
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(give_up - std::chrono::steady_clock::now());
        pollfd p{wl_display_get_fd(d), short(POLLIN | (unsent ? POLLOUT : 0)), 0};
        const int r = left.count() > 0 ? ::poll(&p, 1, int(left.count())) : 0;
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) {
            wl_display_cancel_read(d);
            why = "the compositor did not answer within " + std::to_string(kProbeTime.count()) + " ms";
            return false;
        }
        if (p.revents == POLLOUT) continue;
        if (wl_display_read_events(d) < 0) {
            why = wayland_failure(d);
            return false;
        }
        return true;
    }
}

// A round trip that gives up when the compositor has not answered by `give_up`.
bool wayland_roundtrip_until(wl_display* d, std::chrono::steady_clock::time_point give_up, std::string& why) {
    bool done = false;
    static const wl_callback_listener listener{
        [](void* data, wl_callback*, uint32_t) { *static_cast<bool*>(data) = true; },
    };
    wl_callback* cb = wl_display_sync(d);
    if (!cb || wl_callback_add_listener(cb, &listener, &done) != 0) {
        if (cb) wl_callback_destroy(cb);
        why = wayland_failure(d);
        return false;
    }
    bool ok = true;
    while (ok && !done) {
        if (wl_display_prepare_read(d) != 0) {
            ok = wl_display_dispatch_pending(d) >= 0;
            if (!ok) why = wayland_failure(d);
            continue;
        }
        ok = wayland_read_until(d, give_up, why);
        if (ok && wl_display_dispatch_pending(d) < 0) {
            ok = false;
            why = wayland_failure(d);
        }
    }
    wl_callback_destroy(cb);
    return ok;
}

}  // namespace

// The compositor is asked what it offers on a connection of our own, before
// SDL connects: one that closes the connection or answers garbage crashed
// SDL's start, and one that never answers (or is stopped) held it for good.
// SDL before 2.30 also takes an input seat for granted: on a compositor that
// offers none (weston's headless backend) its Wayland video start follows a
// null pointer.

bool wayland_usable(std::string& why) {
    // A socket handed to us can be connected only once: SDL's.
    if (const char* s = std::getenv("WAYLAND_SOCKET"); s && *s) return true;
    wl_display* d = wl_display_connect(nullptr);
    if (!d) return true;  // SDL says why it cannot connect
    wl_log_set_handler_client(wayland_log);
    probe_log() = ProbeLog{true, {}};
    bool seat = false;
    static const wl_registry_listener listener{
        [](void* data, wl_registry*, uint32_t, const char* interface, uint32_t) {
            if (std::strcmp(interface, "wl_seat") == 0) *static_cast<bool*>(data) = true;
        },
        [](void*, wl_registry*, uint32_t) {},
    };
    wl_registry* r = wl_display_get_registry(d);
    const bool answered = r && wl_registry_add_listener(r, &listener, &seat) == 0 &&
        wayland_roundtrip_until(d, std::chrono::steady_clock::now() + kProbeTime, why);
    if (!r) why = wayland_failure(d);
    if (r) wl_registry_destroy(r);
    wl_display_disconnect(d);
    probe_log().capturing = false;
    if (!answered) return false;
    SDL_version v;
    SDL_GetVersion(&v);
    if (seat || SDL_VERSIONNUM(v.major, v.minor, v.patch) >= SDL_VERSIONNUM(2, 30, 0)) return true;
    why = "the compositor offers no input seat, and SDL " + std::to_string(v.major) + "." + std::to_string(v.minor) +
        "." + std::to_string(v.patch) + " cannot run on Wayland without one";
    return false;
}

}  // namespace win32
