// Xlib converts every event it reads through a per-type function that may
// decline to queue it ("many-to-one compression"); ours keeps the latest
// configure and expose notification of each followed window instead.
#include "x11_event_stash.h"

#include <algorithm>
#include <mutex>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <X11/Xlib.h>
// XESetWireToEvent and the wire event; after the C++ headers, whose min and
// max its macros would replace.
#include <X11/Xlibint.h>
#undef min
#undef max

namespace win32::x11_stash {
namespace {

using WireToEvent = Bool (*)(Display*, XEvent*, xEvent*);

struct Kept {
    bool configured = false;
    XConfigureEvent configure{};
    bool exposed = false;
    XExposeEvent expose{};
};

struct Stash {
    std::mutex mutex;
    Display* display = nullptr;
    WireToEvent next_configure = nullptr;
    WireToEvent next_expose = nullptr;
    void (*news)(void*) = nullptr;
    void* news_data = nullptr;
    std::unordered_set<unsigned long> followed;
    std::unordered_map<unsigned long, Kept> kept;
};

Stash& stash() {
    static auto* s = new Stash;
    return *s;
}

void merge_expose(XExposeEvent& into, const XExposeEvent& e) {
    const int x0 = std::min(into.x, e.x), y0 = std::min(into.y, e.y);
    const int x1 = std::max(into.x + into.width, e.x + e.width), y1 = std::max(into.y + into.height, e.y + e.height);
    into.x = x0;
    into.y = y0;
    into.width = x1 - x0;
    into.height = y1 - y0;
}

void keep_locked(Stash& s, const XEvent& e) {
    Kept& k = s.kept[e.xany.window];
    if (e.type == ConfigureNotify) {
        k.configured = true;
        k.configure = e.xconfigure;
    } else if (!k.exposed) {
        k.exposed = true;
        k.expose = e.xexpose;
    } else {
        merge_expose(k.expose, e.xexpose);
    }
    k.expose.count = 0;
}

// Converts as Xlib would, and keeps the event back instead of queueing it
// when its window is followed. One lock an event: a flood of them is read
// as fast as it comes.
Bool convert(int type, Display* d, XEvent* re, xEvent* wire) {
    Stash& s = stash();
    void (*news)(void*) = nullptr;
    void* data = nullptr;
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        const WireToEvent next = type == ConfigureNotify ? s.next_configure : s.next_expose;
        if (!next || !next(d, re, wire)) return False;
        if (!s.followed.count(re->xany.window)) return True;
        if (s.kept.empty()) {
            news = s.news;
            data = s.news_data;
        }
        keep_locked(s, *re);
    }
    if (news) news(data);
    return False;  // not queued
}

Bool convert_configure(Display* d, XEvent* re, xEvent* wire) { return convert(ConfigureNotify, d, re, wire); }
Bool convert_expose(Display* d, XEvent* re, xEvent* wire) { return convert(Expose, d, re, wire); }

}  // namespace

void install(Display* display, void (*news)(void*), void* data) {
    Stash& s = stash();
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        s.news = news;
        s.news_data = data;
        if (s.display == display) return;
    }
    // Xlib's own lock orders the swap with the reading of events.
    WireToEvent configure = XESetWireToEvent(display, ConfigureNotify, convert_configure);
    WireToEvent expose = XESetWireToEvent(display, Expose, convert_expose);
    std::lock_guard<std::mutex> lock(s.mutex);
    s.display = display;
    // Ours already when this display was seen before under another stash.
    if (configure != convert_configure) s.next_configure = configure;
    if (expose != convert_expose) s.next_expose = expose;
}

void uninstall() {
    Stash& s = stash();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.news = nullptr;
    s.news_data = nullptr;
    s.followed.clear();
    s.kept.clear();
    // The display is closed after this: a new one may come at the same address.
    s.display = nullptr;
}

void follow(unsigned long window) {
    std::lock_guard<std::mutex> lock(stash().mutex);
    stash().followed.insert(window);
}

void forget(unsigned long window) {
    std::lock_guard<std::mutex> lock(stash().mutex);
    stash().followed.erase(window);
    stash().kept.erase(window);
}

bool any() {
    std::lock_guard<std::mutex> lock(stash().mutex);
    return !stash().kept.empty();
}

int put_back(Display* display) {
    std::vector<XEvent> events;
    {
        std::lock_guard<std::mutex> lock(stash().mutex);
        for (const auto& [window, k] : stash().kept) {
            XEvent e{};
            if (k.configured) {
                e.xconfigure = k.configure;
                events.push_back(e);
            }
            if (k.exposed) {
                e.xexpose = k.expose;
                events.push_back(e);
            }
        }
        stash().kept.clear();
    }
    // Each goes to the head of the queue: the last one first.
    for (auto it = events.rbegin(); it != events.rend(); ++it) XPutBackEvent(display, &*it);
    return int(events.size());
}

}  // namespace win32::x11_stash
