// Text helpers of the layer shared with other parts of it.
#ifndef LAYER_TEXT_H
#define LAYER_TEXT_H

#include <layer/code_page.h>

namespace layer {

// Starts opening the font of window captions on a thread of its own, so that
// a program's first caption does not wait for it.
void start_opening_caption_font();

}  // namespace layer

#endif
