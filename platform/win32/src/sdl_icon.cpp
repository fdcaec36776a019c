// The window icon of the SDL backend: one picture of an .ico file, read by
// the layer's bitmap reader, as an SDL surface, and the sizes a desktop
// picks from.
#include "sdl_driver.h"

#include <SDL.h>

#include "win32/bitmap_file.h"

#include <cstdint>
#include <new>
#include <vector>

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

std::vector<std::uint32_t> read_pixels(const unsigned char* ico, std::size_t size, int width, int height, int& w,
                                       int& h) {
    std::vector<std::uint32_t> px;
    const PictureResult r = read_icon_file(ico, size, width, height, [&](int pw, int ph) -> std::uint32_t* {
        try {
            px.resize(std::size_t(pw) * std::size_t(ph));
        } catch (const std::bad_alloc&) {
            return nullptr;
        }
        w = pw;
        h = ph;
        return px.data();
    });
    if (!r) px.clear();
    return px;
}

}  // namespace

// The 32 x 32 picture, or else the largest.
SDL_Surface* icon_surface(const unsigned char* ico, std::size_t size) {
    if (!ico || size == 0) return nullptr;
    if (SDL_Surface* s = read_picture(ico, size, 32, 32)) return s;
    return read_picture(ico, size, 0, 0);
}

// Made from the 32 x 32 picture (or else the largest), as the icons
// installed for the desktop's theme are.
std::vector<IconPicture> icon_pictures(const unsigned char* ico, std::size_t size) {
    std::vector<IconPicture> out;
    if (!ico || size == 0) return out;
    int w = 0, h = 0;
    std::vector<std::uint32_t> px = read_pixels(ico, size, 32, 32, w, h);
    if (px.empty()) px = read_pixels(ico, size, 0, 0, w, h);
    if (px.empty()) return out;
    for (int side : {16, 32, 48, 64}) {
        std::vector<std::uint32_t> scaled = scale_icon_picture(px.data(), w, h, side, side);
        if (!scaled.empty()) out.push_back({side, std::move(scaled)});
    }
    return out;
}

}  // namespace win32
