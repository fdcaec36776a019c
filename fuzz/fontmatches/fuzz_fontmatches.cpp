// Feeds arbitrary text to the reader of the remembered font matches. What it
// accepts must be what it would write back: the text written from it reads
// as the same matches, and writing that again gives the same text.
#include "font_matches.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    win32::FontMatchesText file;
    if (!win32::parse_font_matches(text, file)) return 0;
    for (const auto& [key, match] : file.matches)
        if (match.path.empty() || match.index < 0 || match.index > 0xFFFF) std::abort();
    const std::string written = win32::format_font_matches(file);
    win32::FontMatchesText again;
    if (!win32::parse_font_matches(written, again) || !(again == file)) std::abort();
    if (win32::format_font_matches(again) != written) std::abort();
    return 0;
}
