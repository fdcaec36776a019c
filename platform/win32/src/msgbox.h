// MessageBoxA tells whoever links a definition of this about every box once
// it is shown and its OK button has the focus, on the box's own thread. Only
// test programs define it; elsewhere it stays null.
#ifndef LAYER_MSGBOX_H
#define LAYER_MSGBOX_H

#include <windows.h>

namespace win32::testing {

void message_box_shown(HWND box, HWND ok_button, HWND owner, const char* text, const char* caption)
    __attribute__((weak));

}  // namespace win32::testing

#endif
