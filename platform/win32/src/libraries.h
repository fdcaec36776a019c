// Libraries that a program's first frame does not need: SDL_ttf with
// fontconfig (and through them FreeType, HarfBuzz, GLib) and SDL_image (with
// the readers of PNG, JPEG, TIFF, WebP). Linked, they cost every start a few
// milliseconds before main; they are opened with dlopen instead, by their
// first user: the font libraries by the thread that opens the caption's font
// at start, SDL_image by the first PNG picture of an icon file.
#ifndef LAYER_LIBRARIES_H
#define LAYER_LIBRARIES_H

#include <SDL_image.h>
#include <SDL_ttf.h>
#include <fontconfig/fontconfig.h>

namespace win32 {

#define LAYER_FONT_FUNCTIONS(F) \
    F(TTF_WasInit)              \
    F(TTF_Init)                 \
    F(TTF_OpenFontIndex)        \
    F(TTF_OpenFontIndexRW)      \
    F(TTF_CloseFont)            \
    F(TTF_GlyphMetrics32)       \
    F(TTF_FontHeight)           \
    F(TTF_FontAscent)           \
    F(TTF_FontLineSkip)         \
    F(TTF_SetFontSize)          \
    F(TTF_SetFontStyle)         \
    F(TTF_SizeUTF8)             \
    F(TTF_RenderUTF8_Blended)
#define LAYER_FONTCONFIG_FUNCTIONS(F) \
    F(FcPatternCreate)                \
    F(FcPatternDestroy)               \
    F(FcPatternAddString)             \
    F(FcPatternAddInteger)            \
    F(FcPatternAddBool)               \
    F(FcPatternGetString)             \
    F(FcPatternGetInteger)            \
    F(FcConfigSubstitute)             \
    F(FcDefaultSubstitute)            \
    F(FcFontMatch)                    \
    F(FcConfigGetConfigFiles)         \
    F(FcConfigGetFontDirs)            \
    F(FcStrListNext)                  \
    F(FcStrListDone)
#define LAYER_IMAGE_FUNCTIONS(F) F(IMG_LoadPNG_RW)

#define LAYER_LIBRARY_MEMBER(name) decltype(&::name) name = nullptr;

struct FontLibrary {
    LAYER_FONT_FUNCTIONS(LAYER_LIBRARY_MEMBER)
    LAYER_FONTCONFIG_FUNCTIONS(LAYER_LIBRARY_MEMBER)
};

struct ImageLibrary {
    LAYER_IMAGE_FUNCTIONS(LAYER_LIBRARY_MEMBER)
};

#undef LAYER_LIBRARY_MEMBER

// The libraries, opened on the first call; a caller during a load in
// progress waits for it. Null where one cannot be opened: the first call
// says why in one line on standard error, and image_library() sets SDL's
// error to the reason each time.
const FontLibrary* font_library();
const ImageLibrary* image_library();

}  // namespace win32

#endif
