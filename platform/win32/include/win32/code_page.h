// The layer's one code page conversion.
#ifndef LAYER_CODE_PAGE_H
#define LAYER_CODE_PAGE_H

#include <string>

namespace win32 {

// 8-bit text in the ANSI code page (1251) to UTF-8; len < 0: up to the NUL.
// Bytes that have no character become U+FFFD. The one conversion for
// everything the layer shows: native titles and painted text alike.
std::string ansi_to_utf8(const char* text, int len);
std::string ansi_to_utf8(const std::string& text);

}  // namespace win32

#endif
