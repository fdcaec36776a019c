// The default window procedure, and the cursors and icons it knows.
#include "system_look.h"
#include "user_internal.h"

#include <algorithm>
#include <cstring>

namespace win32 {
namespace {

// Answers the messages a window procedure leaves to the system and hands out handles for cursors
// and icons. DefWindowProcA copies what it needs from the window under the user mutex and releases
// it before it sends further messages or paints, since those take the mutex again. A finished
// position change becomes WM_MOVE and WM_SIZE, activation becomes a focus change, and input on the
// frame goes to nonclient_default. The cursor and icon handles are addresses of static objects.
HBRUSH class_brush(HWND hwnd) {
    std::lock_guard<std::mutex> lock(user().mutex);
    Window* w = find_window(hwnd);
    if (!w || !w->cls) return nullptr;
    // The field holds either a real brush or a small number: COLOR_WINDOW + 1 is 6, which selects
    // the brush of colour 5.
    HBRUSH b = w->cls->background;
    // A system colour index + 1 stands for that colour's brush.
    if (auto v = std::uintptr_t(b); v >= 1 && v <= COLOR_MENUBAR + 1) return GetSysColorBrush(int(v - 1));
    return b;
}

}  // namespace
}  // namespace win32

using namespace win32;

// ------------------------------------------------------------------ default procedure

LRESULT WINAPI DefWindowProcA(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
    // A zero answer here would make window creation fail.
    case WM_NCCREATE: return TRUE;
    case WM_CLOSE: DestroyWindow(hwnd); return 0;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        // Nothing is drawn, but the pair validates the update region; without it WM_PAINT would
        // keep coming.
        BeginPaint(hwnd, &ps);
        EndPaint(hwnd, &ps);
        return 0;
    }
    case WM_ERASEBKGND: {
        HBRUSH b = class_brush(hwnd);
        // Zero tells the sender that the background has not been erased.
        if (!b || !wp) return 0;
        RECT r;
        GetClientRect(hwnd, &r);
        FillRect(reinterpret_cast<HDC>(wp), &r, b);
        return 1;
    }
    case WM_NCPAINT: paint_nonclient(hwnd); return 0;
    case WM_WINDOWPOSCHANGING: {
        auto* pos = reinterpret_cast<WINDOWPOS*>(lp);
        // With SWP_NOSIZE set, cx and cy carry no new size, so there is nothing to limit.
        if (pos && !(pos->flags & SWP_NOSIZE) && asks_min_max(hwnd)) apply_track_size(hwnd, pos->cx, pos->cy);
        return 0;
    }
    case WM_WINDOWPOSCHANGED: {
        auto* pos = reinterpret_cast<const WINDOWPOS*>(lp);
        if (!pos) return 0;
        POINT o;
        SIZE cl;
        int kind;
        {
            std::lock_guard<std::mutex> lock(user().mutex);
            Window* w = find_window(hwnd);
            if (!w) return 0;
            RECT in = nonclient_insets(*w);
            // The client area's origin, not the window's: a left edge of 100 with an inset of 4
            // reports x as 104.
            o = POINT{w->rect.left + in.left, w->rect.top + in.top};
            cl = client_size(*w);
            kind = size_kind(*w);
        }
        // A minimised window has no client area to speak of.
        if (kind == SIZE_MINIMIZED) cl = SIZE{0, 0};
        if (!(pos->flags & SWP_NOMOVE)) SendMessageA(hwnd, WM_MOVE, 0, MAKELPARAM(o.x, o.y));
        if (!(pos->flags & SWP_NOSIZE)) SendMessageA(hwnd, WM_SIZE, WPARAM(kind), MAKELPARAM(cl.cx, cl.cy));
        return 0;
    }
    case WM_NCLBUTTONDOWN:
    case WM_NCLBUTTONDBLCLK:
    case WM_SYSCOMMAND:
    case WM_SYSKEYDOWN: {
        // Stays the answer when nonclient_default stores no other result.
        LRESULT r = 0;
        nonclient_default(hwnd, msg, wp, lp, r);
        return r;
    }
    case WM_GETTEXT: {
        if (wp == 0 || !lp) return 0;
        char* buf = reinterpret_cast<char*>(lp);
        std::lock_guard<std::mutex> lock(user().mutex);
        Window* w = find_window(hwnd);
        if (!w) {
            buf[0] = 0;
            return 0;
        }
        // wp counts the terminating zero: with wp at 5, the text "Window" is cut to "Wind" and 4
        // is returned.
        int n = std::min<int>(int(w->text.size()), int(wp) - 1);
        std::memcpy(buf, w->text.data(), std::size_t(n));
        buf[n] = 0;
        return n;
    }
    case WM_GETTEXTLENGTH: {
        std::lock_guard<std::mutex> lock(user().mutex);
        Window* w = find_window(hwnd);
        // Leaves out the terminating zero, so a buffer for WM_GETTEXT needs one byte more.
        return w ? LRESULT(w->text.size()) : 0;
    }
    case WM_SETTEXT: {
        bool caption;
        {
            std::lock_guard<std::mutex> lock(user().mutex);
            Window* w = find_window(hwnd);
            if (!w) return FALSE;
            const char* t = reinterpret_cast<const char*>(lp);
            // A null pointer clears the text.
            w->text = t ? t : "";
            caption = !w->parent && has_caption(w->style);
        }
        set_native_title(hwnd);
        // Sent as a message rather than painted directly, so the window's own procedure can handle
        // it first.
        if (caption) SendMessageA(hwnd, WM_NCPAINT, 1, 0);
        return TRUE;
    }
    case WM_ACTIVATE:
        if (LOWORD(wp) != 0) {
            bool inside = false;
            {
                std::lock_guard<std::mutex> lock(user().mutex);
                inside = focus_within_locked(hwnd);
            }
            // A child that already has the focus keeps it. When activate_window sent the message,
            // the window is already recorded as active, so SetFocus does not activate it again.
            if (!inside) SetFocus(hwnd);
        }
        return 0;
    default: return 0;
    }
}

// ------------------------------------------------------------------ resources

namespace {
struct CursorTag {
    int unused;
};
// Only the addresses count; separate objects give handles that compare as different.
CursorTag arrow_cursor, other_cursor, app_icon;
}  // namespace

HCURSOR WINAPI LoadCursorA(HINSTANCE instance, LPCSTR name) {
    // With no instance, integer names other than IDC_ARROW share one handle. Any other request
    // fails with the last error set.
    if (!instance && IS_INTRESOURCE(name))
        return reinterpret_cast<HCURSOR>(name == IDC_ARROW ? &arrow_cursor : &other_cursor);
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
}

HICON WINAPI LoadIconA(HINSTANCE instance, LPCSTR name) {
    if (!instance && IS_INTRESOURCE(name)) return reinterpret_cast<HICON>(&app_icon);
    // The module's icon group only has to exist; the handle is the same as for a system icon.
    if (instance && name && FindResourceA(instance, name, RT_GROUP_ICON)) return reinterpret_cast<HICON>(&app_icon);
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
}

BOOL WINAPI MessageBeep(UINT) { return TRUE; }
