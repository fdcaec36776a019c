// The life of a window: classes, creation and destruction.
#include <win32/ascii.h>
#include <win32/button.h>
#include "system_look.h"
#include "text.h"
#include "user_internal.h"

#include <algorithm>
#include <atomic>

namespace win32 {

namespace {

// Looks a class up by name or by atom. The integer test comes first because such a value is no
// readable string; a null name counts as atom 0 and finds nothing, since atoms count up from
// 0xC000. The map is keyed by lower-case name, so an atom needs a scan of the whole map. Caller
// holds the mutex.
std::shared_ptr<WindowClass> find_in(const std::map<std::string, std::shared_ptr<WindowClass>>& classes, LPCSTR name) {
    if (IS_INTRESOURCE(name)) {
        ATOM a = ATOM(std::uintptr_t(name));
        for (auto& [k, c] : classes)
            if (c->atom == a) return c;
        return nullptr;
    }
    auto it = classes.find(lower(name));
    return it == classes.end() ? nullptr : it->second;
}

// The order of the tests matters: the name is read only once it is known to be a real pointer.
// Extra window bytes from 0 to 4096 pass.
bool valid_class(const WNDCLASSA* wc) {
    return wc && wc->lpszClassName && !IS_INTRESOURCE(wc->lpszClassName) && wc->lpfnWndProc && *wc->lpszClassName &&
        wc->cbWndExtra >= 0 && wc->cbWndExtra <= 4096;
}

// Caller holds the mutex, as the atom counter is shared. The strings are copied, so the caller's
// structure may go away afterwards. A menu given as an integer resource leaves menu_name empty.
std::shared_ptr<WindowClass> make_class(const WNDCLASSA* wc) {
    auto c = std::make_shared<WindowClass>();
    c->name = wc->lpszClassName;
    // One counter serves both class maps, so an atom stands for one class across them: 0xC000
    // first, then 0xC001.
    c->atom = user().next_atom++;
    c->style = wc->style;
    c->proc = wc->lpfnWndProc;
    c->wnd_extra = wc->cbWndExtra;
    c->instance = wc->hInstance;
    c->icon = wc->hIcon;
    c->cursor = wc->hCursor;
    c->background = wc->hbrBackground;
    if (wc->lpszMenuName && !IS_INTRESOURCE(wc->lpszMenuName)) c->menu_name = wc->lpszMenuName;
    return c;
}

// Only the address is used, as an instance handle that equals no other object's address in the
// process.
int layer_module_tag;

}  // namespace

HINSTANCE layer_module() { return reinterpret_cast<HINSTANCE>(&layer_module_tag); }

// A class the program registered (one module: any instance handle of its
// own finds it) comes before the layer's class of the same name.
std::shared_ptr<WindowClass> find_class_locked(LPCSTR name, HINSTANCE instance) {
    auto& s = user();
    if (!name) return nullptr;
    if (instance != layer_module())
        if (auto c = find_in(s.classes, name)) return c;
    return find_in(s.system_classes, name);
}

bool register_system_class(const WNDCLASSA& wc) {
    if (!valid_class(&wc)) return false;
    std::lock_guard<std::mutex> lock(user().mutex);
    std::string key = lower(wc.lpszClassName);
    // A repeated registration keeps the first class and its atom, and still counts as success.
    if (!user().system_classes.count(key)) user().system_classes[key] = make_class(&wc);
    return true;
}

namespace {

// The backend's hit-test callback. It goes by handle, so a window already gone answers as plain
// client area. It takes the mutex itself, so it must not be reached with the mutex held.
HitArea hit_area(HWND hwnd, int x, int y) {
    std::lock_guard<std::mutex> lock(user().mutex);
    Window* w = find_window(hwnd);
    return w ? hit_area_of(*w, x, y) : HitArea::client;
}

}  // namespace

}  // namespace win32

using namespace win32;

// ------------------------------------------------------------------ classes

ATOM WINAPI RegisterClassA(const WNDCLASSA* wc) {
    if (!valid_class(wc)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::lock_guard<std::mutex> lock(user().mutex);
    auto& s = user();
    std::string key = lower(wc->lpszClassName);
    // Only the program's own map is checked, so a program may register a name that the layer uses
    // too; its class is then found first.
    if (s.classes.count(key)) {
        SetLastError(ERROR_CLASS_ALREADY_EXISTS);
        return 0;
    }
    auto c = make_class(wc);
    s.classes[key] = c;
    return c->atom;
}

BOOL WINAPI UnregisterClassA(LPCSTR name, HINSTANCE) {
    std::lock_guard<std::mutex> lock(user().mutex);
    // The layer's own classes stay.
    auto c = name ? find_in(user().classes, name) : nullptr;
    if (!c) {
        SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
        return FALSE;
    }
    // Windows hold their class by shared pointer, and one window still using it is enough to
    // refuse.
    for (auto& [h, w] : user().windows)
        if (w->cls == c) {
            SetLastError(ERROR_CLASS_HAS_WINDOWS);
            return FALSE;
        }
    // The key is made from the stored name because the caller may have passed an atom.
    user().classes.erase(lower(c->name.c_str()));
    return TRUE;
}

// ------------------------------------------------------------------ creation

HWND WINAPI CreateWindowExA(DWORD ex_style, LPCSTR class_name, LPCSTR title, DWORD style, int x, int y, int cx, int cy,
                            HWND parent, HMENU menu, HINSTANCE instance, LPVOID param) {
    // The system classes exist in every program.
    ensure_button_class();
    // Called for its effect: the backend exists before the mutex is taken below, and if this is
    // its first use, the calling thread becomes its thread.
    Backend& be = backend();
    (void)be;
    int sw, sh;
    screen_dimensions(sw, sh);
    auto w = std::make_shared<Window>();
    HWND hwnd;
    {
        std::lock_guard<std::mutex> lock(user().mutex);
        auto& s = user();
        auto cls = find_class_locked(class_name, instance);
        if (!cls) {
            SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
            return nullptr;
        }
        Window* p = parent ? find_window(parent) : nullptr;
        if (style & WS_CHILD) {
            // Fails before a handle is taken or anything is stored, so there is nothing to undo.
            if (!p) {
                SetLastError(ERROR_TLW_WITH_WSCHILD);
                return nullptr;
            }
        } else {
            p = nullptr;  // an owner, not a parent
            if (!(style & WS_POPUP)) style |= WS_CAPTION | WS_CLIPSIBLINGS;  // overlapped windows always have a caption
        }
        // Handles only count up and are not reused here: 0x10000, then 0x10004. DestroyWindow
        // relies on this to sort by age.
        hwnd = reinterpret_cast<HWND>(s.next_handle);
        s.next_handle += 4;
        w->handle = hwnd;
        w->cls = cls;
        w->proc = cls->proc;
        // Visibility and enabling live in their own fields. The window starts hidden even with
        // WS_VISIBLE; the local `style` keeps that bit for the ShowWindow call at the end.
        w->style = style & ~state_bits;
        w->ex_style = ex_style;
        w->enabled = !(style & WS_DISABLED);
        w->parent = p ? parent : nullptr;
        w->owner = p ? nullptr : parent;
        // For a child the menu argument carries its identifier.
        w->id = p ? LONG_PTR(menu) : 0;
        w->instance = instance;
        w->extra.assign(std::size_t(cls->wnd_extra), 0);
        w->text = title ? title : "";
        // Ties the window to the calling thread, the one thread from which DestroyWindow will
        // accept it.
        w->queue = current_queue_locked();
        // CW_USEDEFAULT places and sizes overlapped windows only; popups get zeros.
        if (!p && !(style & WS_POPUP)) {
            if (x == CW_USEDEFAULT) {
                // Eight steps, then over again: the first window goes to 26,26, the eighth to
                // 208,208 and the ninth back to 26,26. A default x overrides whatever y was
                // passed.
                int step = 26 * (s.cascade++ % 8);
                x = 26 + step;
                y = 26 + step;
            } else if (y == CW_USEDEFAULT) {
                y = 0;
            }
            if (cx == CW_USEDEFAULT) {
                // A default width replaces the height too: on a 1920 x 1080 screen the window gets
                // 1440 x 810.
                cx = sw * 3 / 4;
                cy = sh * 3 / 4;
            } else if (cy == CW_USEDEFAULT) {
                cy = sh * 3 / 4;
            }
        } else {
            if (x == CW_USEDEFAULT) x = y = 0;
            if (y == CW_USEDEFAULT) y = 0;
            if (cx == CW_USEDEFAULT) cx = cy = 0;
            if (cy == CW_USEDEFAULT) cy = 0;
        }
        // Empty for now. The window must be in the map before its size is settled, because
        // clamp_size finds it by handle and may ask its procedure, which also needs the mutex
        // released.
        w->rect = RECT{x, y, x, y};
        s.windows[hwnd] = w;
        // A new child goes below its siblings, a new top-level window on top.
        if (p) p->children.insert(p->children.begin(), hwnd);
        else s.z_order.insert(s.z_order.begin(), hwnd);
    }
    clamp_size(hwnd, cx, cy);
    keep_reachable(hwnd, x, y, cx, cy);
    {
        std::lock_guard<std::mutex> lock(user().mutex);
        w->rect = RECT{x, y, x + cx, y + cy};
        // Only top-level windows get a surface and a native number. A child keeps native at 0,
        // which skips the native steps here and in free_window.
        if (!w->parent) {
            w->surface = std::make_shared<Surface>();
            w->surface->window = hwnd;
            w->surface->width = cx;
            w->surface->height = cy;
            w->native = user().next_native++;
        }
        geometry_changed();
    }
    if (w->native) {
        NativeWindow n = w->native;
        std::string t = ansi_to_utf8(w->text);
        HWND h = hwnd;
        // The program file's icon is what the desktop shows for its windows.
        const unsigned char* icon = nullptr;
        std::size_t icon_size = 0;
        if (HRSRC r = FindResourceA(nullptr, "MAINICON", RT_GROUP_ICON)) {
            icon = static_cast<const unsigned char*>(LockResource(LoadResource(nullptr, r)));
            icon_size = SizeofResource(nullptr, r);
        }
        // Answered at once on the backend's thread; from another thread the
        // failure is only reported.
        auto made = std::make_shared<std::atomic<bool>>(true);
        // Everything is captured by value, since the call may run after this function has
        // returned. For the same reason `made` is shared, and it starts true so that a call still
        // waiting is not taken for a failure.
        native_call([n, t, x, y, cx, cy, h, icon, icon_size, made](Backend& b) {
            // Made where the window is when this runs: put off until the
            // window system started, it may come after the window was placed
            // again, and the window then shows nowhere else first.
            RECT r{x, y, x + cx, y + cy};
            {
                std::lock_guard<std::mutex> lock(user().mutex);
                if (Window* now = find_window(h)) r = now->rect;
            }
            // The lock above is already released, so the hit-test callback can take the mutex even
            // if it is asked during this call.
            if (!b.create_window(n, t, r.left, r.top, r.right - r.left, r.bottom - r.top,
                                 [h](int px, int py) { return hit_area(h, px, py); })) {
                *made = false;
                report_native_window_failure(b.last_error());
                return;
            }
            if (icon && icon_size) b.set_icon(n, icon, icon_size);
        });
        // No message of the creation sequence has been sent yet, so taking the window out of the
        // tables is enough.
        if (!*made) {
            {
                std::lock_guard<std::mutex> lock(user().mutex);
                auto& s = user();
                s.windows.erase(hwnd);
                std::erase(s.z_order, hwnd);
                geometry_changed();
            }
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return nullptr;
        }
        NativeWindow owner = 0;
        {
            std::lock_guard<std::mutex> lock(user().mutex);
            // The owner passed in may be a child; the native owner must be the top-level window
            // above it.
            if (Window* o = top_level_of(find_window(w->owner))) owner = o->native;
        }
        if (owner) native_call([n, owner](Backend& b) { b.set_owner(n, owner); });
    }
    // The fields run height, width, y, x. They hold the final numbers, with defaults and bounds
    // applied, and the style with any caption added. Both creation messages get this same
    // structure.
    CREATESTRUCTA cs{param, instance, menu, parent, cy, cx, y, x, LONG(style), title, class_name, ex_style};
    if (!call_window_proc(hwnd, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs))) {
        // Refused before it existed for the program: no further messages.
        NativeWindow n = 0;
        {
            std::lock_guard<std::mutex> lock(user().mutex);
            auto& s = user();
            n = w->native;
            s.windows.erase(hwnd);
            std::erase(s.z_order, hwnd);
            // `w` still keeps the object alive after it left the map, so its parent can be read
            // here.
            if (Window* p = w->parent ? find_window(w->parent) : nullptr) std::erase(p->children, hwnd);
            geometry_changed();
        }
        if (n) native_call([n](Backend& b) { b.destroy_window(n); });
        return nullptr;
    }
    {
        std::lock_guard<std::mutex> lock(user().mutex);
        w->created = true;
    }
    // From here on a refusal takes the full way out, so the procedure also gets WM_DESTROY and
    // WM_NCDESTROY, unlike after a refused WM_NCCREATE.
    if (call_window_proc(hwnd, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
        DestroyWindow(hwnd);
        return nullptr;
    }
    // The procedure may have destroyed the window while handling WM_CREATE and still returned
    // success.
    if (!IsWindow(hwnd)) return nullptr;
    SIZE cl;
    POINT o;
    {
        std::lock_guard<std::mutex> lock(user().mutex);
        // Measured only now, so a resize made during WM_CREATE is included.
        cl = client_size(*w);
        RECT in = nonclient_insets(*w);
        // The client corner in the coordinates of `rect`: an outer corner at 100,50 with insets of
        // 4 and 30 gives 104,80. For a child these are the parent's client coordinates.
        o = POINT{w->rect.left + in.left, w->rect.top + in.top};
    }
    call_window_proc(hwnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(cl.cx, cl.cy));
    call_window_proc(hwnd, WM_MOVE, 0, MAKELPARAM(o.x, o.y));
    if (style & WS_VISIBLE) ShowWindow(hwnd, SW_SHOW);
    // Checked again, as the size, move and show messages also run program code that may destroy
    // the window.
    return IsWindow(hwnd) ? hwnd : nullptr;
}

namespace {

// First pass of destruction, parents before children. The windows all stay in the map, so handlers
// can still look them up. The child list is copied after the window's own WM_DESTROY and the lock
// dropped, because handlers may change the list or need the mutex.
void send_destroy(HWND h) {
    call_window_proc(h, WM_DESTROY, 0, 0);
    std::vector<HWND> kids;
    {
        std::lock_guard<std::mutex> lock(user().mutex);
        if (Window* w = find_window(h)) kids = w->children;
    }
    // Children from the top of their Z order down, which is creation order.
    for (auto it = kids.rbegin(); it != kids.rend(); ++it) send_destroy(*it);
}

// Second pass, children before parents: each window leaves the map after its WM_NCDESTROY. The
// child list is a copy because each freed child erases itself from the parent's.
void free_window(HWND h) {
    std::vector<HWND> kids;
    {
        std::lock_guard<std::mutex> lock(user().mutex);
        if (Window* w = find_window(h)) kids = w->children;
    }
    for (auto it = kids.rbegin(); it != kids.rend(); ++it) free_window(*it);
    call_window_proc(h, WM_NCDESTROY, 0, 0);
    NativeWindow n = 0;
    {
        std::lock_guard<std::mutex> lock(user().mutex);
        auto& s = user();
        auto it = s.windows.find(h);
        // Already removed, so the native window is not destroyed a second time.
        if (it == s.windows.end()) return;
        auto w = it->second;
        n = w->native;
        if (Window* p = w->parent ? find_window(w->parent) : nullptr) {
            std::erase(p->children, h);
            if (p->visible) {
                RECT r = w->rect;
                // The child's rectangle is already in the parent's client coordinates, which is
                // what the update region takes.
                invalidate_locked(*p, &r, true);
            }
        }
        std::erase(s.z_order, h);
        s.windows.erase(it);
        geometry_changed();
    }
    // Done after the lock is released, as native_call must not run with the mutex held.
    if (n) native_call([n](Backend& b) { b.destroy_window(n); });
}

}  // namespace

// Works in a fixed order: owned windows, hiding, marking the whole subtree, WM_DESTROY downwards,
// WM_NCDESTROY upwards, then activation of another window. The mutex is taken only for short
// stretches, because each step between them can run window procedures.
BOOL WINAPI DestroyWindow(HWND hwnd) {
    {
        std::lock_guard<std::mutex> lock(user().mutex);
        Window* w = find_window(hwnd);
        if (!w) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return FALSE;
        }
        if (w->queue->tid != current_thread_id()) {
            // Only the thread that made a window may destroy it.
            SetLastError(ERROR_ACCESS_DENIED);
            return FALSE;
        }
        // A handler that destroys its window again while this is under way ends here, with success
        // and no second round of messages.
        if (w->destroying) return TRUE;
    }
    {
        // Owned windows go first.
        std::vector<HWND> owned;
        {
            std::lock_guard<std::mutex> lock(user().mutex);
            for (auto& [h, w] : user().windows)
                if (w->owner == hwnd && !w->destroying) owned.push_back(h);
        }
        // The map has no useful order; sorting by handle destroys the oldest owned window first.
        std::sort(owned.begin(), owned.end());
        for (HWND h : owned) DestroyWindow(h);
        if (IsWindowVisible(hwnd))
            SetWindowPos(hwnd, nullptr, 0, 0, 0, 0,
                         SWP_HIDEWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        bool was_active = false;
        DWORD tid = current_thread_id();
        {
            std::lock_guard<std::mutex> lock(user().mutex);
            auto& s = user();
            // The whole subtree is marked before the first WM_DESTROY, so a handler that calls
            // DestroyWindow on one of the children gets TRUE at once and the two passes below
            // still handle that child.
            std::vector<HWND> tree;
            collect_subtree(hwnd, tree);
            for (HWND h : tree) {
                find_window(h)->destroying = true;
                if (s.focus == h) s.focus = nullptr;
                if (s.capture == h) s.capture = nullptr;
                if (s.active == h) {
                    s.active = nullptr;
                    was_active = true;
                }
            }
            // Its DCs and its children's draw nothing from here on.
            geometry_changed();
        }
        send_destroy(hwnd);
        free_window(hwnd);
        if (was_active) {
            // An active window destroyed while hidden: the next one takes over.
            HWND next;
            {
                std::lock_guard<std::mutex> lock(user().mutex);
                // Chosen after the window has left the tables, among the windows of this thread
                // only.
                next = next_to_activate_locked(hwnd, tid);
            }
            if (next) activate_window(next);
        }
        return TRUE;
    }
}

// Stays true during destruction, until free_window takes the window out of the map.
BOOL WINAPI IsWindow(HWND hwnd) {
    std::lock_guard<std::mutex> lock(user().mutex);
    return find_window(hwnd) != nullptr;
}
