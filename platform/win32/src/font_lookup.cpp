// The font file for a face name and style: remembered, or asked of fontconfig.
#include "font_matches.h"

#include <win32/ascii.h>

#include <fontconfig/fontconfig.h>

#include <map>
#include <tuple>

namespace win32 {

// Asks the in-process cache, then remembered_font_match, then fontconfig. The cache key has the
// face in lower case, so spellings differing in case share an entry.
FontFileMatch find_font_file(const std::string& face, bool bold, bool italic) {
    static std::map<std::tuple<std::string, bool, bool>, FontFileMatch> cache;
    auto key = std::make_tuple(lower(face), bold, italic);
    if (auto it = cache.find(key); it != cache.end()) return it->second;
    FontFileMatch m;
    if (remembered_font_match(face, bold, italic, m)) {
        cache[key] = m;
        return m;
    }
    FcPattern* pat = FcPatternCreate();
    if (!face.empty()) FcPatternAddString(pat, FC_FAMILY, reinterpret_cast<const FcChar8*>(face.c_str()));
    // Families are tried in order, so this one serves when the face is missing or empty.
    FcPatternAddString(pat, FC_FAMILY, reinterpret_cast<const FcChar8*>("sans-serif"));
    FcPatternAddInteger(pat, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pat, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcPatternAddBool(pat, FC_SCALABLE, FcTrue);
    // FcFontMatch expects both substitutions to have been applied to the pattern.
    FcConfigSubstitute(nullptr, pat, FcMatchPattern);
    FcDefaultSubstitute(pat);
    FcResult result = FcResultNoMatch;
    if (FcPattern* found = FcFontMatch(nullptr, pat, &result)) {
        FcChar8* file = nullptr;
        // The string belongs to found, so it is copied before found is destroyed.
        if (FcPatternGetString(found, FC_FILE, 0, &file) == FcResultMatch && file)
            m.path = reinterpret_cast<const char*>(file);
        FcPatternGetInteger(found, FC_INDEX, 0, &m.index);
        int weight = 0, slant = 0;
        // Records what the file offers, not what was asked: a bold request answered by a regular
        // font gives false, and demibold counts as bold.
        if (FcPatternGetInteger(found, FC_WEIGHT, 0, &weight) == FcResultMatch) m.bold = weight >= FC_WEIGHT_DEMIBOLD;
        if (FcPatternGetInteger(found, FC_SLANT, 0, &slant) == FcResultMatch) m.italic = slant != FC_SLANT_ROMAN;
        FcPatternDestroy(found);
    }
    FcPatternDestroy(pat);
    if (!m.path.empty()) remember_font_match(face, bold, italic, m);
    // A failed lookup is cached too, with its empty path, so fontconfig is not asked again.
    cache[key] = m;
    return m;
}

}  // namespace win32
