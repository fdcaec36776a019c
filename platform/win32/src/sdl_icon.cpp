// The window icon of the SDL backend: one picture of an .ico file, read by
// the layer's bitmap reader, as an SDL surface.
#include <SDL.h>

#include "win32/bitmap_file.h"

#include <cstdint>

namespace win32 {

namespace {

SDL_Surface* read_picture(const unsigned char* ico, std::size_t size, int width, int height) {
    SDL_Surface* out = nullptr;
    const PictureResult r = read_icon_file(ico, size, width, height, [&](int w, int h) -> std::uint32_t* {
        out = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
        // The reader writes rows without padding.
        if (out && out->pitch != w * 4) {
            SDL_FreeSurface(out);
            out = nullptr;
        }
        return out ? static_cast<std::uint32_t*>(out->pixels) : nullptr;
    });
    if (!r && out) {
        SDL_FreeSurface(out);
        out = nullptr;
    }
    return out;
}

}  // namespace

// The 32 x 32 picture, or else the largest.
SDL_Surface* icon_surface(const unsigned char* ico, std::size_t size) {
    if (!ico || size == 0) return nullptr;
    if (SDL_Surface* s = read_picture(ico, size, 32, 32)) return s;
    return read_picture(ico, size, 0, 0);
}

}  // namespace win32
