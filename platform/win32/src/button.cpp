// The system "BUTTON" window class: push buttons drawn raised with their
// caption centred, pressed while the left button is held inside them,
// activated by a click released inside or by Space, reporting BN_CLICKED to
// the parent. BS_OWNERDRAW buttons have the parent draw them (WM_DRAWITEM).
#include <win32/button.h>
#include "user_internal.h"

#include <mutex>
#include <string>
#include <unordered_map>

namespace win32 {
namespace {

// State of one button window, held in the map behind states() and touched under states_mutex. The
// defaults describe a button that is up, unfocused and without a font of its own.
struct ButtonState {
    HFONT font = nullptr;
    bool focused = false;
    bool tracking = false;  // left button went down inside; capture held
    bool inside = false;  // pointer inside while tracking
    bool space = false;  // Space is held
    // Dragging out of the button clears inside but not tracking, so it springs up and goes down
    // again when the pointer returns. Space has no such condition.
    bool pressed() const { return (tracking && inside) || space; }
};

// Guards the map and the states in it. It is not recursive, so nothing that sends a message back
// to button_proc may run while it is held.
std::mutex states_mutex;
std::unordered_map<HWND, ButtonState>& states() {
    // Allocated once and never deleted, so the map outlives static destruction at exit.
    static auto* m = new std::unordered_map<HWND, ButtonState>;
    return *m;
}

// Runs fn on the window's state under the lock; returns its result.
template <class F>
auto with_state(HWND hwnd, F fn) {
    std::lock_guard<std::mutex> lock(states_mutex);
    // operator[] adds a default state for a window not seen before, so no handler has to check for
    // one. The result is returned by value, so no reference leaves the lock.
    return fn(states()[hwnd]);
}

void fill(HDC dc, int x, int y, int w, int h, HBRUSH brush) {
    RECT r{x, y, x + w, y + h};
    FillRect(dc, &r, brush);
}

// The send is synchronous and the parent's handler may even destroy the button, so callers do this
// last and touch nothing of the window afterwards.
void notify_click(HWND hwnd) {
    HWND parent = GetParent(hwnd);
    if (!parent) return;
    // WM_COMMAND has room for 16 bits of id in the low word, with the notification code in the
    // high word: id 5 with BN_CLICKED (0) gives 0x00000005.
    auto id = WORD(GetWindowLongPtrA(hwnd, GWLP_ID));
    SendMessageA(parent, WM_COMMAND, WPARAM(DWORD(MAKELONG(id, BN_CLICKED))), reinterpret_cast<LPARAM>(hwnd));
}

void paint(HWND hwnd) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    if (!dc) return;
    RECT rc;
    GetClientRect(hwnd, &rc);
    // Painting works on a copy, because reading the text and WM_DRAWITEM send messages whose
    // handlers may need the lock.
    ButtonState s = with_state(hwnd, [](ButtonState& st) { return st; });
    auto style = DWORD(GetWindowLongPtrA(hwnd, GWL_STYLE));
    bool enabled = IsWindowEnabled(hwnd) != 0;
    // The type is a number in the low bits, not a set of flags, so the masked field is compared
    // whole: BS_OWNERDRAW (0xB) also contains the bit of BS_DEFPUSHBUTTON (1).
    if ((style & BS_TYPEMASK) == BS_OWNERDRAW) {
        DRAWITEMSTRUCT di{};
        di.CtlType = ODT_BUTTON;
        di.CtlID = UINT(GetWindowLongPtrA(hwnd, GWLP_ID));
        di.itemAction = ODA_DRAWENTIRE;
        di.itemState = (s.pressed() ? ODS_SELECTED : 0) | (s.focused ? ODS_FOCUS : 0) | (enabled ? 0 : ODS_DISABLED);
        di.hwndItem = hwnd;
        di.hDC = dc;
        di.rcItem = rc;
        if (HWND parent = GetParent(hwnd))
            SendMessageA(parent, WM_DRAWITEM, WPARAM(di.CtlID), reinterpret_cast<LPARAM>(&di));
        // BeginPaint needs its EndPaint on this path too, or the window would stay invalid and be
        // sent WM_PAINT again.
        EndPaint(hwnd, &ps);
        return;
    }
    bool is_default = (style & BS_TYPEMASK) == BS_DEFPUSHBUTTON;
    RECT inner = draw_button_face(dc, rc, s.pressed(), is_default);

    int len = GetWindowTextLengthA(hwnd);
    // One extra char for the terminator, which the later resize drops: "OK" has length 2, is read
    // into 3 chars and ends as a string of 2.
    std::string text(std::size_t(len) + 1, '\0');
    len = GetWindowTextA(hwnd, text.data(), len + 1);
    text.resize(std::size_t(len > 0 ? len : 0));
    if (!text.empty()) {
        HGDIOBJ old_font = SelectObject(dc, s.font ? s.font : GetStockObject(DEFAULT_GUI_FONT));
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, GetSysColor(enabled ? COLOR_BTNTEXT : COLOR_GRAYTEXT));
        RECT tr = inner;
        // The caption moves one pixel right and down with the pressed face; its rectangle keeps
        // its size.
        if (s.pressed()) tr = RECT{tr.left + 1, tr.top + 1, tr.right + 1, tr.bottom + 1};
        DrawTextA(dc, text.c_str(), int(text.size()), &tr, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        SelectObject(dc, old_font);
    }
    if (s.focused) {
        // Measured from the client area and not from inner, so the mark stays put when the button
        // goes down.
        RECT fr{rc.left + 4, rc.top + 4, rc.right - 4, rc.bottom - 4};
        draw_focus_mark(dc, fr);
    }
    EndPaint(hwnd, &ps);
}

// Handlers change the state under the lock, then invalidate after releasing it; the drawing itself
// happens in WM_PAINT.
LRESULT CALLBACK button_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
    case WM_CREATE: with_state(hwnd, [](ButtonState&) { return 0; }); return 0;
    case WM_NCDESTROY: {
        std::lock_guard<std::mutex> lock(states_mutex);
        // Without this a later window given the same handle value would inherit the old state. The
        // message still goes on to the default procedure.
        states().erase(hwnd);
        break;
    }
    case WM_SETFONT:
        with_state(hwnd, [wp](ButtonState& s) {
            s.font = reinterpret_cast<HFONT>(wp);
            return 0;
        });
        if (LOWORD(lp)) InvalidateRect(hwnd, nullptr, FALSE);
        return 0;
    case WM_GETFONT: return reinterpret_cast<LRESULT>(with_state(hwnd, [](ButtonState& s) { return s.font; }));
    case WM_SETTEXT: {
        // The default procedure stores the text first, since the repaint reads it back from the
        // window.
        LRESULT r = DefWindowProcA(hwnd, msg, wp, lp);
        InvalidateRect(hwnd, nullptr, FALSE);
        return r;
    }
    case WM_ENABLE: InvalidateRect(hwnd, nullptr, FALSE); return 0;
    case WM_ERASEBKGND: return 1;  // the paint covers every pixel
    case WM_PAINT: paint(hwnd); return 0;
    case WM_SETFOCUS:
        with_state(hwnd, [](ButtonState& s) {
            s.focused = true;
            return 0;
        });
        InvalidateRect(hwnd, nullptr, FALSE);
        return 0;
    case WM_KILLFOCUS:
        with_state(hwnd, [](ButtonState& s) {
            s.focused = false;
            // The key-up will go to whichever window has the focus then, so the hold is dropped
            // here, without a click.
            s.space = false;
            return 0;
        });
        InvalidateRect(hwnd, nullptr, FALSE);
        return 0;
    case WM_LBUTTONDOWN:
    // With CS_DBLCLKS the second of two quick presses arrives as a double click; handled as a
    // press, it makes both clicks count.
    case WM_LBUTTONDBLCLK:
        if (GetFocus() != hwnd) SetFocus(hwnd);
        // Capture brings moves and the release here even when the pointer has left the button.
        SetCapture(hwnd);
        with_state(hwnd, [](ButtonState& s) {
            s.tracking = true;
            s.inside = true;
            return 0;
        });
        InvalidateRect(hwnd, nullptr, FALSE);
        return 0;
    case WM_MOUSEMOVE: {
        RECT rc;
        GetClientRect(hwnd, &rc);
        // The macros keep the sign: under capture, a pointer left of or above the button has
        // negative coordinates.
        int x = GET_X_LPARAM(lp), y = GET_Y_LPARAM(lp);
        bool in = x >= rc.left && x < rc.right && y >= rc.top && y < rc.bottom;
        bool changed = with_state(hwnd, [in](ButtonState& s) {
            if (!s.tracking || s.inside == in) return false;
            s.inside = in;
            return true;
        });
        if (changed) InvalidateRect(hwnd, nullptr, FALSE);
        return 0;
    }
    case WM_LBUTTONUP: {
        RECT rc;
        GetClientRect(hwnd, &rc);
        int x = GET_X_LPARAM(lp), y = GET_Y_LPARAM(lp);
        bool in = x >= rc.left && x < rc.right && y >= rc.top && y < rc.bottom;
        // Tracking is cleared before ReleaseCapture, which sends WM_CAPTURECHANGED; that handler
        // then finds nothing to cancel.
        bool was_tracking = with_state(hwnd, [](ButtonState& s) {
            bool t = s.tracking;
            s.tracking = false;
            s.inside = false;
            return t;
        });
        if (!was_tracking) return 0;
        if (GetCapture() == hwnd) ReleaseCapture();
        InvalidateRect(hwnd, nullptr, FALSE);
        if (in) notify_click(hwnd);
        return 0;
    }
    case WM_CAPTURECHANGED:
        // Another window took the capture, or it was released: the press ends without a click.
        if (reinterpret_cast<HWND>(lp) != hwnd) {
            bool was = with_state(hwnd, [](ButtonState& s) {
                bool t = s.tracking;
                s.tracking = false;
                s.inside = false;
                return t;
            });
            if (was) InvalidateRect(hwnd, nullptr, FALSE);
        }
        return 0;
    case WM_KEYDOWN:
        if (wp == VK_SPACE) {
            bool changed = with_state(hwnd, [](ButtonState& s) {
                // Ignores key repeats, and Space during a mouse press, so one press cannot give
                // two clicks.
                if (s.space || s.tracking) return false;
                s.space = true;
                return true;
            });
            if (changed) InvalidateRect(hwnd, nullptr, FALSE);
            return 0;
        }
        break;
    case WM_KEYUP:
        if (wp == VK_SPACE) {
            bool was = with_state(hwnd, [](ButtonState& s) {
                bool t = s.space;
                s.space = false;
                return t;
            });
            // False when the key went down elsewhere or the hold was cancelled by losing the
            // focus.
            if (was) {
                InvalidateRect(hwnd, nullptr, FALSE);
                notify_click(hwnd);
            }
            return 0;
        }
        break;
    case BM_CLICK: notify_click(hwnd); return 0;
    case BM_GETSTATE:
        return with_state(
            hwnd, [](ButtonState& s) { return LRESULT((s.pressed() ? BST_PUSHED : 0) | (s.focused ? BST_FOCUS : 0)); });
    default: break;
    }
    return DefWindowProcA(hwnd, msg, wp, lp);
}

}  // namespace

void ensure_button_class() {
    static std::once_flag once;
    std::call_once(once, [] {
        WNDCLASSA wc{};
        wc.style = CS_DBLCLKS;
        wc.lpfnWndProc = button_proc;
        wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
        wc.lpszClassName = "BUTTON";
        register_system_class(wc);
    });
}

// Draws the face and returns the area left for the caption. For 0,0,100,30 a plain raised button
// returns 2,2,98,28; a default or pressed one first loses a pixel per side to the black frame and
// returns 3,3,97,27.
RECT draw_button_face(HDC dc, RECT r, bool pressed, bool is_default) {
    HBRUSH face = GetSysColorBrush(COLOR_BTNFACE);
    HBRUSH light = GetSysColorBrush(COLOR_BTNHIGHLIGHT);
    HBRUSH shadow = GetSysColorBrush(COLOR_BTNSHADOW);
    HBRUSH dark = GetSysColorBrush(COLOR_3DDKSHADOW);
    HBRUSH black = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    FillRect(dc, &r, face);
    auto frame = [&](const RECT& f, HBRUSH top_left, HBRUSH bottom_right) {
        int w = f.right - f.left, h = f.bottom - f.top;
        if (w <= 0 || h <= 0) return;
        fill(dc, f.left, f.top, w, 1, top_left);
        fill(dc, f.left, f.top, 1, h, top_left);
        // Drawn after the top and left edges, so the top-right and bottom-left corners take the
        // bottom_right colour.
        fill(dc, f.left, f.bottom - 1, w, 1, bottom_right);
        fill(dc, f.right - 1, f.top, 1, h, bottom_right);
    };
    if (is_default || pressed) {
        frame(r, black, black);
        r = RECT{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1};
    }
    if (pressed) {
        frame(r, shadow, shadow);
    } else {
        frame(r, light, dark);
        RECT in{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1};
        frame(in, face, shadow);
    }
    return RECT{r.left + 2, r.top + 2, r.right - 2, r.bottom - 2};
}

void draw_focus_mark(HDC dc, const RECT& r) {
    if (r.right - r.left < 2 || r.bottom - r.top < 2) return;
    // Sets every second pixel, which gives a dotted line; right and bottom are exclusive, hence
    // the - 1.
    for (int x = r.left; x < r.right; x += 2) {
        SetPixel(dc, x, r.top, GetSysColor(COLOR_BTNTEXT));
        SetPixel(dc, x, r.bottom - 1, GetSysColor(COLOR_BTNTEXT));
    }
    for (int y = r.top; y < r.bottom; y += 2) {
        SetPixel(dc, r.left, y, GetSysColor(COLOR_BTNTEXT));
        SetPixel(dc, r.right - 1, y, GetSysColor(COLOR_BTNTEXT));
    }
}

}  // namespace win32
