// How windows of the layer look: the frame metrics of the window model and
// the system colours. Everything that draws or measures a frame asks here
// (or through GetSystemMetrics, GetSysColor, AdjustWindowRectEx).
#ifndef LAYER_SYSTEM_LOOK_H
#define LAYER_SYSTEM_LOOK_H

#include <windows.h>

#include <cstdint>

namespace win32 {

inline constexpr int frame_size = 4;  // sizing frame, every side
inline constexpr int caption_height = 19;  // below the top frame
inline constexpr int border_size = 1;  // WS_BORDER / WS_DLGFRAME without a caption
inline constexpr int menu_height = 19;  // a one-line menu bar (the layer draws none)
// Room for the frame, the three caption boxes and the start of the title.
inline constexpr int min_track_width = 100;
inline constexpr int min_track_height = 27;

inline bool has_caption(DWORD style) { return (style & WS_CAPTION) == WS_CAPTION; }

// Thickness of the non-client area on each side for a window of this style.
RECT frame_insets(DWORD style, DWORD ex_style);

// A system colour as a surface pixel (0x00RRGGBB).
std::uint32_t sys_pixel(int index);

// The screen size as the backend reports it (a cached value on threads
// that may not call the backend).
void screen_dimensions(int& width, int& height);

}  // namespace win32

#endif
