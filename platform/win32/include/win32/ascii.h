// Case rules of ASCII letters, as names of classes, fonts and components use them.
#ifndef LAYER_ASCII_H
#define LAYER_ASCII_H

#include <string>

namespace win32 {

inline char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

inline std::string lower(std::string s) {
    for (char& c : s) c = ascii_lower(c);
    return s;
}

inline std::string lower(const char* s) { return lower(std::string(s ? s : "")); }

inline bool iequals(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
    return true;
}

}  // namespace win32

#endif
