// The ANSI code page (1251) to UTF-8, by iconv.
#include <win32/code_page.h>

#include <iconv.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace win32 {

namespace {

// Owns one iconv descriptor. iconv_t(-1) is what iconv_open returns on failure and must not be
// closed. A descriptor carries conversion state, so ansi_to_utf8 keeps one per thread.
struct Converter {
    iconv_t cd = iconv_t(-1);
    Converter() { cd = iconv_open("UTF-8", "CP1251"); }
    ~Converter() {
        if (cd != iconv_t(-1)) iconv_close(cd);
    }
};

}  // namespace

// A null text gives an empty string. A negative len means text ends at its zero byte; otherwise
// exactly len bytes are converted, zeros included.
std::string ansi_to_utf8(const char* text, int len) {
    if (!text) return {};
    std::size_t n = len < 0 ? std::strlen(text) : std::size_t(len);
    thread_local Converter conv;
    std::string out;
    if (conv.cd == iconv_t(-1)) {  // no converter: keep ASCII, mark the rest as unknown
        for (std::size_t i = 0; i < n; ++i)
            out += (unsigned char)text[i] < 0x80 ? std::string(1, text[i]) : std::string("\xEF\xBF\xBD");
        return out;
    }
    // Puts the descriptor back in its initial state, since it is reused from call to call.
    iconv(conv.cd, nullptr, nullptr, nullptr, nullptr);
    // A character of this code page takes at most three bytes in UTF-8, so 10 bytes get room for
    // 34.
    out.resize(n * 3 + 4);
    char* in = const_cast<char*>(text);
    std::size_t in_left = n;
    char* dst = out.data();
    std::size_t out_left = out.size();
    while (in_left > 0) {
        if (iconv(conv.cd, &in, &in_left, &dst, &out_left) != std::size_t(-1)) break;
        if (errno == E2BIG) {
            // resize may move the buffer, so the write position is carried over as an offset.
            std::size_t used = std::size_t(dst - out.data());
            out.resize(out.size() * 2);
            dst = out.data() + used;
            out_left = out.size() - used;
            continue;
        }
        // A byte with no character (0x98 in this code page): U+FFFD instead.
        if (out_left < 3) {
            std::size_t used = std::size_t(dst - out.data());
            out.resize(out.size() + 16);
            dst = out.data() + used;
            out_left = out.size() - used;
        }
        std::memcpy(dst, "\xEF\xBF\xBD", 3);
        dst += 3;
        out_left -= 3;
        ++in;
        --in_left;
    }
    out.resize(std::size_t(dst - out.data()));
    return out;
}

std::string ansi_to_utf8(const std::string& text) { return ansi_to_utf8(text.data(), int(text.size())); }

}  // namespace win32
