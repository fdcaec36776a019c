// The font files fontconfig picked for the layer's fonts, remembered from one
// process to the next. Reading fontconfig's configuration (some 80 files) is
// most of the cost of a program's first text; a remembered answer is used
// only while every configuration file and folder, font folder and font file
// it was made under is unchanged, and the settings of the environment that
// fontconfig reads are the same.
#ifndef LAYER_FONT_MATCHES_H
#define LAYER_FONT_MATCHES_H

#include <string>

namespace win32 {

struct FontFileMatch {
    std::string path;
    int index = 0;
    bool bold = false;  // what the file itself is
    bool italic = false;
};

// The match remembered for a face name (any case) and style; false when
// there is none or it may no longer be what fontconfig would say.
bool remembered_font_match(const std::string& face, bool bold, bool italic, FontFileMatch& out);

// Remembers a match fontconfig has just made; its configuration is read.
void remember_font_match(const std::string& face, bool bold, bool italic, const FontFileMatch& m);

}  // namespace win32

#endif
