// LoadImageA for bitmap files: any BMP that SDL reads becomes a 32-bit
// top-down DIB section.
#include "gdi_internal.h"

#include <layer/files.h>

#include <SDL.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>

namespace layer {

namespace {

thread_local std::string image_error;

HANDLE fail(DWORD code, std::string text) {
    image_error = std::move(text);
    SetLastError(code);
    return nullptr;
}

std::uint32_t le32(const unsigned char* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}
std::uint16_t le16(const unsigned char* p) { return std::uint16_t(p[0] | p[1] << 8); }

constexpr long long max_pixels = 1LL << 28;

// Opens the file the way the rest of the load will, to tell a missing file
// from an unreadable one, and checks the header's size before any pixel
// memory is allocated for it.
HANDLE check_file(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        int e = errno;
        std::string why = path + ": " + std::strerror(e);
        if (e == ENOENT) return fail(ERROR_FILE_NOT_FOUND, why);
        if (e == ENOTDIR) return fail(ERROR_PATH_NOT_FOUND, why);
        if (e == ENOMEM) return fail(ERROR_NOT_ENOUGH_MEMORY, why);
        return fail(ERROR_ACCESS_DENIED, why);
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        ::close(fd);
        return fail(ERROR_ACCESS_DENIED, path + ": " + std::strerror(EISDIR));
    }
    unsigned char h[34] = {};
    std::size_t got = 0;
    while (got < sizeof h) {
        ssize_t n = ::read(fd, h + got, sizeof h - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            int e = errno;
            ::close(fd);
            return fail(ERROR_ACCESS_DENIED, path + ": " + std::strerror(e));
        }
        if (n == 0) break;
        got += std::size_t(n);
    }
    ::close(fd);
    if (got < 18 || h[0] != 'B' || h[1] != 'M') return fail(ERROR_BAD_FORMAT, path + ": not a bitmap file");
    std::uint32_t header = le32(h + 14);
    long long w = 0, ht = 0;
    if (header == 12) {
        if (got < 22) return fail(ERROR_BAD_FORMAT, path + ": truncated bitmap header");
        w = le16(h + 18);
        ht = le16(h + 20);
    } else {
        if (got < 26) return fail(ERROR_BAD_FORMAT, path + ": truncated bitmap header");
        w = std::int32_t(le32(h + 18));
        ht = std::int32_t(le32(h + 22));
    }
    if (ht < 0) ht = -ht;
    if (w <= 0 || ht <= 0 || w * ht > max_pixels)
        return fail(ERROR_BAD_FORMAT,
                    path + ": bitmap size " + std::to_string(w) + " x " + std::to_string(ht) + " is out of range");
    // A header may claim far more pixels than the file could describe; the
    // reader would allocate for the claim before it noticed. Uncompressed rows
    // must all be in the file; packed ones may not claim more than 256 pixels
    // a byte (beyond a small allowance for mostly empty pictures).
    const long long size = st.st_size;
    const int bpp = header == 12 ? le16(h + 24) : (got >= 30 ? le16(h + 28) : 0);
    const std::uint32_t compression = header == 12 || got < 34 ? 0 : le32(h + 30);
    const bool plain = compression == 0 || compression == 3 || compression == 6;
    const bool known_depth = bpp == 1 || bpp == 2 || bpp == 4 || bpp == 8 || bpp == 16 || bpp == 24 || bpp == 32;
    if (plain && known_depth) {
        const long long need = (w * bpp + 31) / 32 * 4 * ht;
        if (need > size)
            return fail(ERROR_BAD_FORMAT, path + ": its " + std::to_string(w) + " x " + std::to_string(ht) +
                                              " pixels need " + std::to_string(need) + " bytes, the file has " +
                                              std::to_string(size));
    } else if (w * ht > std::max(1LL << 20, size * 256)) {
        return fail(ERROR_BAD_FORMAT, path + ": " + std::to_string(w) + " x " + std::to_string(ht) +
                                          " pixels are far more than its " + std::to_string(size) +
                                          " bytes can describe");
    }
    return reinterpret_cast<HANDLE>(1);
}

int bits_in(std::uint32_t m) { return __builtin_popcount(m); }

// Uncompressed 16- and 32-bit images with colour masks SDL has no pixel
// format for. Returns null (with the error set) when the file is short.
SDL_Surface* decode_bitfields(const std::string& path) {
    SDL_RWops* rw = SDL_RWFromFile(path.c_str(), "rb");
    if (!rw) return nullptr;
    Sint64 size = SDL_RWsize(rw);
    std::string data;
    if (size > 0 && size <= (Sint64(1) << 31)) {
        data.resize(std::size_t(size));
        if (SDL_RWread(rw, data.data(), 1, data.size()) != data.size()) data.clear();
    }
    SDL_RWclose(rw);
    const auto* f = reinterpret_cast<const unsigned char*>(data.data());
    if (data.size() < 54 + 12) return nullptr;
    std::uint32_t header = le32(f + 14), compression = le32(f + 30);
    int bpp = le16(f + 28);
    if (header < 40 || (compression != 3 && compression != 6) || (bpp != 16 && bpp != 32)) return nullptr;
    long long w = std::int32_t(le32(f + 18)), h = std::int32_t(le32(f + 22));
    bool top_down = h < 0;
    if (top_down) h = -h;
    const std::uint32_t masks[3] = {le32(f + 54), le32(f + 58), le32(f + 62)};
    const std::size_t stride = std::size_t((w * bpp + 31) / 32) * 4;
    const std::size_t off = le32(f + 10);
    if (w <= 0 || h <= 0 || w * h > max_pixels || off > data.size() || (data.size() - off) / stride < std::size_t(h)) {
        SDL_SetError("pixel data missing or cut short");
        return nullptr;
    }
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, int(w), int(h), 32, SDL_PIXELFORMAT_XRGB8888);
    if (!s) return nullptr;
    int shift[3], width[3];
    for (int c = 0; c < 3; ++c) {
        shift[c] = masks[c] ? __builtin_ctz(masks[c]) : 0;
        width[c] = bits_in(masks[c]);
    }
    auto channel = [&](std::uint32_t v, int c) -> std::uint32_t {
        if (!masks[c]) return 0;
        std::uint32_t x = (v & masks[c]) >> shift[c];
        int n = width[c];
        if (n >= 8) return x >> (n - 8);
        return x * 255u / ((1u << n) - 1u);
    };
    for (long long y = 0; y < h; ++y) {
        const unsigned char* row = f + off + stride * std::size_t(top_down ? y : h - 1 - y);
        auto* out = reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(s->pixels) + std::ptrdiff_t(y) * s->pitch);
        for (long long x = 0; x < w; ++x) {
            std::uint32_t v = bpp == 32 ? le32(row + x * 4) : le16(row + x * 2);
            out[x] = channel(v, 0) << 16 | channel(v, 1) << 8 | channel(v, 2);
        }
    }
    return s;
}

}  // namespace

const char* last_image_error() { return image_error.c_str(); }

}  // namespace layer

using namespace layer;

HANDLE WINAPI LoadImageA(HINSTANCE hInst, LPCSTR name, UINT type, int cx, int cy, UINT fuLoad) {
    (void)hInst;
    (void)cx;  // the image keeps its own size
    (void)cy;
    image_error.clear();
    if (type != IMAGE_BITMAP || !(fuLoad & LR_LOADFROMFILE))
        return fail(ERROR_INVALID_PARAMETER, "only bitmap files can be loaded");
    if (!name || IS_INTRESOURCE(name) || !*name) return fail(ERROR_FILE_NOT_FOUND, "no file name");
    const std::string path = resolve_name_case(name);
    if (!check_file(path)) return nullptr;

    SDL_RWops* rw = SDL_RWFromFile(path.c_str(), "rb");
    if (!rw) return fail(ERROR_ACCESS_DENIED, path + ": " + SDL_GetError());
    SDL_Surface* loaded = SDL_LoadBMP_RW(rw, 1);
    if (!loaded) loaded = decode_bitfields(path);
    if (!loaded) {
        std::string why = SDL_GetError();
        DWORD code = why.find("memory") != std::string::npos ? ERROR_NOT_ENOUGH_MEMORY : ERROR_BAD_FORMAT;
        return fail(code, path + ": " + why);
    }
    SDL_SetSurfaceBlendMode(loaded, SDL_BLENDMODE_NONE);
    SDL_Surface* px = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_XRGB8888, 0);
    SDL_FreeSurface(loaded);
    if (!px) return fail(ERROR_NOT_ENOUGH_MEMORY, path + ": " + SDL_GetError());

    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bi.bmiHeader.biWidth = px->w;
    bi.bmiHeader.biHeight = -px->h;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP bmp = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!bmp) {
        SDL_FreeSurface(px);
        return fail(ERROR_NOT_ENOUGH_MEMORY, path + ": not enough memory for the bitmap");
    }
    SDL_LockSurface(px);
    auto* dst = static_cast<std::uint32_t*>(bits);
    for (int y = 0; y < px->h; ++y) {
        const auto* src = reinterpret_cast<const std::uint32_t*>(static_cast<const std::uint8_t*>(px->pixels) +
                                                                 std::ptrdiff_t(y) * px->pitch);
        std::uint32_t* row = dst + std::size_t(y) * std::size_t(px->w);
        for (int x = 0; x < px->w; ++x) row[x] = src[x] & 0x00FFFFFFu;
    }
    SDL_UnlockSurface(px);
    SDL_FreeSurface(px);
    return bmp;
}
