// Frame metrics and system colours, and the calls that give them to
// programs: GetSystemMetrics, GetSysColor, AdjustWindowRectEx.
#include "system_look.h"

#include "backend.h"
#include "user_internal.h"

#include <mutex>

namespace win32 {

namespace {

// The classic scheme, indexed by COLOR_*; 25 is unused in Win32 too.
constexpr COLORREF sys_colors[] = {
    RGB(212, 208, 200),  // COLOR_SCROLLBAR
    RGB(58, 110, 165),  // COLOR_BACKGROUND
    RGB(10, 36, 106),  // COLOR_ACTIVECAPTION
    RGB(128, 128, 128),  // COLOR_INACTIVECAPTION
    RGB(212, 208, 200),  // COLOR_MENU
    RGB(255, 255, 255),  // COLOR_WINDOW
    RGB(0, 0, 0),  // COLOR_WINDOWFRAME
    RGB(0, 0, 0),  // COLOR_MENUTEXT
    RGB(0, 0, 0),  // COLOR_WINDOWTEXT
    RGB(255, 255, 255),  // COLOR_CAPTIONTEXT
    RGB(212, 208, 200),  // COLOR_ACTIVEBORDER
    RGB(212, 208, 200),  // COLOR_INACTIVEBORDER
    RGB(128, 128, 128),  // COLOR_APPWORKSPACE
    RGB(10, 36, 106),  // COLOR_HIGHLIGHT
    RGB(255, 255, 255),  // COLOR_HIGHLIGHTTEXT
    RGB(212, 208, 200),  // COLOR_BTNFACE
    RGB(128, 128, 128),  // COLOR_BTNSHADOW
    RGB(128, 128, 128),  // COLOR_GRAYTEXT
    RGB(0, 0, 0),  // COLOR_BTNTEXT
    RGB(212, 208, 200),  // COLOR_INACTIVECAPTIONTEXT
    RGB(255, 255, 255),  // COLOR_BTNHIGHLIGHT
    RGB(64, 64, 64),  // COLOR_3DDKSHADOW
    RGB(212, 208, 200),  // COLOR_3DLIGHT
    RGB(0, 0, 0),  // COLOR_INFOTEXT
    RGB(255, 255, 225),  // COLOR_INFOBK
    RGB(0, 0, 0),  // (unused)
    RGB(0, 0, 128),  // COLOR_HOTLIGHT
    RGB(166, 202, 240),  // COLOR_GRADIENTACTIVECAPTION
    RGB(192, 192, 192),  // COLOR_GRADIENTINACTIVECAPTION
    RGB(10, 36, 106),  // COLOR_MENUHILIGHT
    RGB(212, 208, 200),  // COLOR_MENUBAR
};
static_assert(sizeof sys_colors / sizeof sys_colors[0] == COLOR_MENUBAR + 1);

}  // namespace

RECT frame_insets(DWORD style, DWORD) {
    if (has_caption(style)) return RECT{frame_size, frame_size + caption_height, frame_size, frame_size};
    if (style & WS_THICKFRAME) return RECT{frame_size, frame_size, frame_size, frame_size};
    if (style & (WS_BORDER | WS_DLGFRAME)) return RECT{border_size, border_size, border_size, border_size};
    return RECT{0, 0, 0, 0};
}

std::uint32_t sys_pixel(int index) { return to_pixel(GetSysColor(index)); }

void screen_dimensions(int& w, int& h) {
    static std::mutex cache_mutex;
    static int cw = 0, ch = 0;
    Backend& b = backend();
    if (!b.thread_bound() || on_backend_thread()) {
        b.screen_size(w, h);
        std::lock_guard<std::mutex> lock(cache_mutex);
        cw = w;
        ch = h;
        return;
    }
    std::lock_guard<std::mutex> lock(cache_mutex);
    w = cw > 0 ? cw : 1366;
    h = ch > 0 ? ch : 768;
}

}  // namespace win32

using namespace win32;

int WINAPI GetSystemMetrics(int index) {
    int sw, sh;
    switch (index) {
    case SM_CXSCREEN: screen_dimensions(sw, sh); return sw;
    case SM_CYSCREEN: screen_dimensions(sw, sh); return sh;
    case SM_CXBORDER:
    case SM_CYBORDER: return border_size;
    case SM_CYCAPTION: return caption_height;
    case SM_CYMENU: return menu_height;
    case SM_CXFRAME:
    case SM_CYFRAME: return frame_size;
    case SM_CXMINTRACK: return min_track_width;
    case SM_CYMINTRACK: return min_track_height;
    case SM_CXMAXTRACK: screen_dimensions(sw, sh); return sw + 2 * frame_size;
    case SM_CYMAXTRACK: screen_dimensions(sw, sh); return sh + caption_height + 2 * frame_size;
    case SM_CXDOUBLECLK:
    case SM_CYDOUBLECLK: return 4;
    default: return 0;
    }
}

DWORD WINAPI GetSysColor(int index) {
    if (index < 0 || index > COLOR_MENUBAR) return 0;
    return sys_colors[index];
}

BOOL WINAPI AdjustWindowRectEx(LPRECT rect, DWORD style, BOOL menu, DWORD ex_style) {
    if (!rect) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // As CreateWindowExA makes them: an overlapped window always has a caption.
    if (!(style & (WS_CHILD | WS_POPUP))) style |= WS_CAPTION;
    RECT in = frame_insets(style, ex_style);
    rect->left -= in.left;
    rect->top -= in.top;
    // Room for a menu bar of one line above the client area.
    if (menu) rect->top -= menu_height;
    rect->right += in.right;
    rect->bottom += in.bottom;
    return TRUE;
}

BOOL WINAPI AdjustWindowRect(LPRECT rect, DWORD style, BOOL menu) { return AdjustWindowRectEx(rect, style, menu, 0); }
