// Text helpers of the layer shared with other parts of it.
#ifndef LAYER_TEXT_H
#define LAYER_TEXT_H

#include <win32/code_page.h>

namespace win32 {

// Starts opening the font of window captions on a thread of its own, so that
// a program's first caption does not wait for it; that thread also opens
// the font libraries.
void start_opening_caption_font();

}  // namespace win32

#endif
