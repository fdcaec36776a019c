// Opening the font and image libraries when they are first needed.
#include "libraries.h"

#include <dlfcn.h>

#include <cerrno>
#include <cstdio>
#include <mutex>
#include <string>

namespace win32 {

namespace {

// Opens one library, its functions bound when first called; empty `why` on
// success.
void* open_library(const char* soname, std::string& why) {
    // RTLD_LOCAL keeps the library's symbols out of the lookup for libraries loaded later; they
    // are reached through dlsym on this handle.
    void* h = dlopen(soname, RTLD_LAZY | RTLD_LOCAL);
    if (!h) {
        const char* e = dlerror();
        why = e ? e : soname;
    }
    return h;
}

template <class F>
bool resolve(void* handle, const char* name, F& fn, std::string& why) {
    // Clears any older error, so that the text fetched after a failed lookup belongs to this name.
    dlerror();
    fn = reinterpret_cast<F>(dlsym(handle, name));
    if (fn) return true;
    const char* e = dlerror();
    why = e ? e : std::string(name) + " not found";
    return false;
}

void say(const char* what, const std::string& why) {
    std::fprintf(stderr, "%s: %s: %s\n", program_invocation_short_name, what, why.c_str());
}

struct FontState {
    std::once_flag once;
    FontLibrary lib;
    bool ok = false;
};

FontState& fonts() {
    static FontState& s = *new FontState;  // used by detached threads until exit
    return s;
}

struct ImageState {
    std::once_flag once;
    ImageLibrary lib;
    bool ok = false;
    std::string why;
};

ImageState& images() {
    static ImageState& s = *new ImageState;
    return s;
}

void load_fonts(FontState& s) {
    std::string why;
    void* ttf = open_library(LAYER_SDL2_TTF_SONAME, why);
    // Fontconfig is tried only if SDL_ttf opened, so `why` keeps the first failure.
    void* fc = ttf ? open_library(LAYER_FONTCONFIG_SONAME, why) : nullptr;
    bool ok = ttf && fc;
// For TTF_Init this becomes resolve(ttf, "TTF_Init", s.lib.TTF_Init, why). The `ok &&` stops at
// the first missing function, which leaves its reason in `why` and the later members null.
#define LAYER_RESOLVE_TTF(name) ok = ok && resolve(ttf, #name, s.lib.name, why);
#define LAYER_RESOLVE_FC(name) ok = ok && resolve(fc, #name, s.lib.name, why);
    LAYER_FONT_FUNCTIONS(LAYER_RESOLVE_TTF)
    LAYER_FONTCONFIG_FUNCTIONS(LAYER_RESOLVE_FC)
#undef LAYER_RESOLVE_TTF
#undef LAYER_RESOLVE_FC
    // Handles stay open: the functions are used until the process ends.
    s.ok = ok;
    if (!ok) say("no text can be drawn", why);
}

void load_images(ImageState& s) {
    void* img = open_library(LAYER_SDL2_IMAGE_SONAME, s.why);
    bool ok = img != nullptr;
#define LAYER_RESOLVE_IMG(name) ok = ok && resolve(img, #name, s.lib.name, s.why);
    LAYER_IMAGE_FUNCTIONS(LAYER_RESOLVE_IMG)
#undef LAYER_RESOLVE_IMG
    s.ok = ok;
    if (!ok) {
        say("no PNG picture can be read", s.why);
        // Prefixed after the line on standard error is written; only image_library() passes on
        // this longer text.
        s.why = "SDL_image unavailable: " + s.why;
    }
}

}  // namespace

const FontLibrary* font_library() {
    FontState& s = fonts();
    // Returns only when the load has finished, on whichever thread it ran, so `ok` and `lib` can
    // then be read without a lock. A failed load is not tried again.
    std::call_once(s.once, load_fonts, std::ref(s));
    return s.ok ? &s.lib : nullptr;
}

const ImageLibrary* image_library() {
    ImageState& s = images();
    std::call_once(s.once, load_images, std::ref(s));
    if (s.ok) return &s.lib;
    // Set on each failing call, since SDL's error text may have been replaced since the load.
    // Passing the reason through "%s" keeps percent signs in it from being read as formats.
    SDL_SetError("%s", s.why.c_str());
    return nullptr;
}

}  // namespace win32
