// Test hook of MessageBoxA: told about every box once it is shown and its OK
// button has the focus, on the box's own thread.
#ifndef LAYER_MSGBOX_H
#define LAYER_MSGBOX_H

#include <windows.h>

#include <functional>
#include <string>

namespace layer {

struct MessageBoxInfo {
    HWND box = nullptr;
    HWND ok_button = nullptr;
    HWND owner = nullptr;
    std::string text;
    std::string caption;
};
// Null (the default) for none.
void set_message_box_observer(std::function<void(const MessageBoxInfo&)> observer);

}  // namespace layer

#endif
