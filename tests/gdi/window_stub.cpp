// Stand-ins for the window manager half while it is not in the build; the
// real definitions replace these when they are linked.
#include <windows.h>

#include <layer/files.h>

#include "surface.h"

namespace {
thread_local DWORD last_error = 0;
}

__attribute__((weak)) void WINAPI SetLastError(DWORD e) { last_error = e; }
__attribute__((weak)) DWORD WINAPI GetLastError() { return last_error; }

namespace layer {
__attribute__((weak)) bool resolve_window_target(HWND, bool, WindowTarget&) { return false; }
__attribute__((weak)) void surface_changed(HWND) {}
__attribute__((weak)) std::string resolve_name_case(const char* name) { return name; }
}  // namespace layer
