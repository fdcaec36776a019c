// Keys and hit-test answers between SDL and the layer.
#include "sdl_driver.h"

#include <windows.h>

namespace win32 {

namespace {

// Keys the layer's header does not name, by their documented codes.
constexpr int kVkPrior = 0x21, kVkNext = 0x22, kVkEnd = 0x23, kVkHome = 0x24;
constexpr int kVkInsert = 0x2D, kVkDelete = 0x2E, kVkF1 = 0x70;

}  // namespace

// Gives the layer's virtual-key code for an SDL key, or 0 for a key it has no code for. The result
// names the key and not the character: SDLK_c gives 'A' + 2 = 'C', with or without Shift.
int to_vk(SDL_Keycode k) {
    if (k >= SDLK_a && k <= SDLK_z) return 'A' + int(k - SDLK_a);
    if (k >= SDLK_0 && k <= SDLK_9) return '0' + int(k - SDLK_0);
    // SDL numbers F1 to F12 in one run, so F5 gives 0x70 + 4 = 0x74. F13 does not follow F12
    // there, so it cannot be had by widening this range.
    if (k >= SDLK_F1 && k <= SDLK_F12) return kVkF1 + int(k - SDLK_F1);
    switch (k) {
    case SDLK_TAB: return VK_TAB;
    case SDLK_RETURN:
    case SDLK_KP_ENTER: return VK_RETURN;
    case SDLK_ESCAPE: return VK_ESCAPE;
    case SDLK_SPACE: return VK_SPACE;
    case SDLK_BACKSPACE: return VK_BACK;
    // Left and right modifiers share one code from here on; the side is lost.
    case SDLK_LSHIFT:
    case SDLK_RSHIFT: return VK_SHIFT;
    case SDLK_LCTRL:
    case SDLK_RCTRL: return VK_CONTROL;
    case SDLK_LALT:
    case SDLK_RALT: return VK_MENU;
    case SDLK_LEFT: return VK_LEFT;
    case SDLK_UP: return VK_UP;
    case SDLK_RIGHT: return VK_RIGHT;
    case SDLK_DOWN: return VK_DOWN;
    case SDLK_PAGEUP: return kVkPrior;
    case SDLK_PAGEDOWN: return kVkNext;
    case SDLK_END: return kVkEnd;
    case SDLK_HOME: return kVkHome;
    case SDLK_INSERT: return kVkInsert;
    case SDLK_DELETE: return kVkDelete;
    default: return 0;
    }
}

// X11Driver::translate relies on this too: a left press whose area gives anything but
// SDL_HITTEST_NORMAL is left to SDL and not reported as a button event.
SDL_HitTestResult to_sdl(HitArea a) {
    switch (a) {
    case HitArea::caption: return SDL_HITTEST_DRAGGABLE;
    case HitArea::left: return SDL_HITTEST_RESIZE_LEFT;
    case HitArea::right: return SDL_HITTEST_RESIZE_RIGHT;
    case HitArea::top: return SDL_HITTEST_RESIZE_TOP;
    case HitArea::bottom: return SDL_HITTEST_RESIZE_BOTTOM;
    case HitArea::top_left: return SDL_HITTEST_RESIZE_TOPLEFT;
    case HitArea::top_right: return SDL_HITTEST_RESIZE_TOPRIGHT;
    case HitArea::bottom_left: return SDL_HITTEST_RESIZE_BOTTOMLEFT;
    case HitArea::bottom_right: return SDL_HITTEST_RESIZE_BOTTOMRIGHT;
    // The title bar's boxes count as client area, so a press on them reaches the program instead
    // of starting a drag.
    case HitArea::client:
    case HitArea::close_box:
    case HitArea::min_box:
    case HitArea::max_box: return SDL_HITTEST_NORMAL;
    }
    // Reached only by a value outside the named areas.
    return SDL_HITTEST_NORMAL;
}

}  // namespace win32
