// Text helpers of the layer shared with other parts of it.
#ifndef LAYER_TEXT_H
#define LAYER_TEXT_H

#include <string>

namespace layer {

// 8-bit text in the ANSI code page (1251) to UTF-8; len < 0: up to the NUL.
// Bytes that have no character become U+FFFD. The one conversion for
// everything the layer shows: native titles and painted text alike.
std::string ansi_to_utf8(const char* text, int len);
std::string ansi_to_utf8(const std::string& text);

// Starts opening the font of window captions on a thread of its own, so that
// a program's first caption does not wait for it.
void start_opening_caption_font();

}  // namespace layer

#endif
