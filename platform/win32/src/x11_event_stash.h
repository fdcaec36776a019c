// Configure and expose notifications of the backend's X windows, taken out
// of Xlib's queue as they are read, the latest of each window only, and put
// back in one go when the backend is ready for them.
//
// SDL's X11 driver reads events until Xlib's queue is empty and makes two
// round trips for every ConfigureNotify; round trips read more events. A
// client that resizes a window without pause kept it reading for as long as
// the resizing went on, and nothing else of the program ran meanwhile.
#ifndef LAYER_X11_EVENT_STASH_H
#define LAYER_X11_EVENT_STASH_H

struct _XDisplay;

namespace win32::x11_stash {

// Begins keeping events back on `display`. `news` is called, with Xlib's
// lock held, when an event is kept while none was; it may not call Xlib.
void install(_XDisplay* display, void (*news)(void*), void* data);
// Events are kept for no window, and `news` is no longer called.
void uninstall();

// Events of `window` are kept back from now on / no longer (and those kept
// are dropped).
void follow(unsigned long window);
void forget(unsigned long window);

// Whether any event is kept back.
bool any();
// Puts what is kept back at the head of Xlib's queue: per window its last
// ConfigureNotify, then one Expose. The number of events put back.
int put_back(_XDisplay* display);

}  // namespace win32::x11_stash

#endif
