// The window icon of the SDL backend: one picture of an .ico file as an SDL
// surface. SDL reads the colours (the picture is a bitmap without its file
// header); the transparency mask that follows them is applied here.
#include <SDL.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace layer {
namespace {

std::uint32_t u16(const unsigned char* p) { return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8; }
std::uint32_t u32(const unsigned char* p) { return u16(p) | u16(p + 2) << 16; }

struct Picture {
    const unsigned char* data = nullptr;
    std::size_t size = 0;
    int width = 0;
    int height = 0;
};

// The 32 x 32 picture, or else the largest; bitmap pictures only.
bool choose(const unsigned char* ico, std::size_t size, Picture& out) {
    if (!ico || size < 6 || u16(ico) != 0 || u16(ico + 2) != 1) return false;
    const std::size_t count = u16(ico + 4);
    if (6 + count * 16 > size) return false;
    bool found = false;
    for (std::size_t i = 0; i < count; ++i) {
        const unsigned char* e = ico + 6 + i * 16;
        const int w = e[0] ? e[0] : 256, h = e[1] ? e[1] : 256;
        const std::uint64_t len = u32(e + 8), at = u32(e + 12);
        if (at + len > size || len < 40 || u32(ico + at) < 40 || u32(ico + at) > len) continue;
        const bool better = !found || (w == 32 && h == 32) || (out.width != 32 && w * h > out.width * out.height);
        if (better) {
            out = Picture{ico + at, std::size_t(len), w, h};
            found = true;
        }
    }
    return found;
}

}  // namespace

SDL_Surface* icon_surface(const unsigned char* ico, std::size_t size) {
    Picture pic;
    if (!choose(ico, size, pic)) return nullptr;
    const std::uint32_t header = u32(pic.data);
    const int bits = int(u16(pic.data + 14));
    if (u32(pic.data + 16) != 0) return nullptr;  // compressed
    if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32) return nullptr;
    std::uint64_t colours = 0;
    if (bits <= 8) {
        colours = u32(pic.data + 32);
        if (colours == 0 || colours > (1u << bits)) colours = 1u << bits;
    }
    const int w = pic.width, h = pic.height;
    const std::uint64_t stride = (std::uint64_t(w) * bits + 31) / 32 * 4;
    const std::uint64_t pixels_at = header + colours * 4;
    const std::uint64_t mask_at = pixels_at + stride * h;
    if (mask_at > pic.size) return nullptr;

    // A bitmap file of the colour part: file header, then the picture's own
    // header with its height halved (it counts the mask too).
    std::vector<unsigned char> bmp(14 + std::size_t(mask_at));
    const std::uint32_t file_size = std::uint32_t(bmp.size()), off = std::uint32_t(14 + pixels_at);
    bmp[0] = 'B';
    bmp[1] = 'M';
    std::memcpy(&bmp[2], &file_size, 4);
    std::memcpy(&bmp[10], &off, 4);
    std::memcpy(&bmp[14], pic.data, std::size_t(mask_at));
    const std::int32_t height = h;
    std::memcpy(&bmp[14 + 8], &height, 4);
    std::memset(&bmp[14 + 20], 0, 4);  // image size: computed

    SDL_Surface* read = SDL_LoadBMP_RW(SDL_RWFromConstMem(bmp.data(), int(bmp.size())), 1);
    if (!read) return nullptr;
    SDL_Surface* argb = SDL_ConvertSurfaceFormat(read, SDL_PIXELFORMAT_ARGB8888, 0);
    SDL_FreeSurface(read);
    if (!argb || argb->w != w || argb->h != h) {
        if (argb) SDL_FreeSurface(argb);
        return nullptr;
    }
    bool has_alpha = false;
    if (bits == 32)
        for (int y = 0; y < h && !has_alpha; ++y)
            for (int x = 0; x < w; ++x)
                if (pic.data[pixels_at + stride * std::uint64_t(h - 1 - y) + std::uint64_t(x) * 4 + 3]) {
                    has_alpha = true;
                    break;
                }
    const std::uint64_t mask_stride = (std::uint64_t(w) + 31) / 32 * 4;
    const bool use_mask = !has_alpha && mask_at + mask_stride * h <= pic.size;
    SDL_LockSurface(argb);
    for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(static_cast<unsigned char*>(argb->pixels) + std::size_t(y) * argb->pitch);
        const unsigned char* mask = pic.data + mask_at + mask_stride * std::uint64_t(h - 1 - y);
        for (int x = 0; x < w; ++x) {
            if (has_alpha) continue;
            const bool clear = use_mask && (mask[x / 8] & (0x80 >> (x % 8)));
            row[x] = clear ? 0 : (row[x] | 0xFF000000u);
        }
    }
    SDL_UnlockSurface(argb);
    return argb;
}

}  // namespace layer
