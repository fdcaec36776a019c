// The font files fontconfig picked for the layer's fonts, remembered from one
// process to the next. Reading fontconfig's configuration (some 80 files) is
// most of the cost of a program's first text; a remembered answer is used
// only while every configuration file and folder, font folder and font file
// it was made under is unchanged, the settings of the environment that
// fontconfig reads are the same (the locale's as far as the default
// languages they give), and the file still opens as that font.
// The file is kept only in a folder of the user's own that no one else can
// write.
#ifndef LAYER_FONT_MATCHES_H
#define LAYER_FONT_MATCHES_H

#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace win32 {

struct FontFileMatch {
    std::string path;
    int index = 0;
    bool bold = false;  // what the file itself is
    bool italic = false;
    bool operator==(const FontFileMatch&) const = default;
};

// The file for a face name (any case) and style, falling back to sans-serif:
// the remembered match, else fontconfig's, which is then remembered. An
// empty path when there is none. Callers hold the text lock.
FontFileMatch find_font_file(const std::string& face, bool bold, bool italic);

// The match remembered for a face name (any case) and style; false when
// there is none, it may no longer be what fontconfig would say, or its file
// no longer opens as a font with that face index (then it is forgotten).
bool remembered_font_match(const std::string& face, bool bold, bool italic, FontFileMatch& out);

// Remembers a match fontconfig has just made; its configuration is read.
void remember_font_match(const std::string& face, bool bold, bool italic, const FontFileMatch& m);

// What the file says, line by line, before anything in it is checked
// against the environment or the disk.
struct FontMatchesText {
    using Key = std::tuple<std::string, bool, bool>;  // face in lower case, bold, italic
    std::vector<std::pair<std::string, std::optional<std::string>>> env;  // no value: unset
    std::vector<std::pair<std::string, std::string>> stamps;  // path, stamp
    std::map<Key, FontFileMatch> matches;
    bool operator==(const FontMatchesText&) const = default;
};

// False when the text is not a well-formed file of remembered matches.
bool parse_font_matches(const std::string& text, FontMatchesText& out);
// The file's text; every field must be free of tabs and line breaks.
std::string format_font_matches(const FontMatchesText& file);

}  // namespace win32

#endif
