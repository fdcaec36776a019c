// GetTickCount's clock, which tests may hold still and move on by hand so
// that timers and double clicks are checked without waiting.
#ifndef LAYER_TICKS_H
#define LAYER_TICKS_H

#include <windows.h>

namespace win32 {

// True while the clock is held; it then moves only by advance_ticks.
bool ticks_held();
void hold_ticks(DWORD at);
void advance_ticks(DWORD ms);
void release_ticks();

}  // namespace win32

#endif
