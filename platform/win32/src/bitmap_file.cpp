// Bitmap files read as Windows shows them. SDL's reader (the one SDL_image
// uses for bitmap files) reads what it reads right; the rest is read here:
//
//   file                                     read by
//   1, 2, 4, 8 bits, uncompressed            SDL, given the palette Windows
//                                            sees: 2^bits entries, those the file
//                                            lacks black (SDL refuses the file)
//   RLE8, RLE4 (bottom-up)                   here: SDL refuses a stream that ends
//                                            without its end mark (every framed
//                                            RLE file) and runs it past a row's end
//                                            into the next row; Windows shows what
//                                            was decoded, clipped to each row
//   24 bits; 32 bits with 8-bit channels     SDL; here where it has no format
//                                            for their order or header (52, 56 bytes)
//   16 bits (5-5-5) without masks            SDL
//   other colour masks (5-6-5, 2-3-1, ...)   here: SDL has no format for most, and
//                                            its 5-6-5 green tops out at 254
//   masks with an alpha mask after a plain   here: SDL reads other colours
//   header (compression 6)
//   RLE top-down, JPEG, PNG, OS/2 RLE24 or   refused, as Windows refuses them
//   Huffman, 64 bits, 16-byte OS/2 header
//
// A channel of n < 8 bits is scaled to v * 255 / (2^n - 1), wider ones keep
// their top 8 bits; alpha is not shown.
//
// Icon files: the directory is read here (SDL_image picks a picture by its
// colours, not its size); PNG pictures are read by SDL_image; the colours of
// bitmap pictures by SDL's reader, given the palette Windows sees, and their
// mask here, except that the alpha of a 32-bit picture is its own.
#include <win32/bitmap_file.h>

#include "libraries.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace win32 {

namespace {

constexpr long long max_pixels = 1LL << 28;

using Bytes = std::vector<unsigned char>;

std::uint32_t le16(const unsigned char* p) { return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8; }
std::uint32_t le32(const unsigned char* p) { return le16(p) | le16(p + 2) << 16; }
void put32(unsigned char* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = std::uint8_t(v >> (8 * i));
}

PictureResult bad(std::string why) { return {PictureFault::bad_format, std::move(why)}; }
PictureResult no_memory() { return {PictureFault::no_memory, "not enough memory for the picture"}; }

enum : std::uint32_t { rgb = 0, rle8 = 1, rle4 = 2, bitfields = 3, jpeg = 4, png = 5, alpha_bitfields = 6 };

struct Layout {
    std::uint32_t header = 0;  // info header size
    long long width = 0, height = 0;
    bool top_down = false;
    int bits = 0;
    std::uint32_t compression = rgb;
    std::uint32_t masks[3] = {};
    std::size_t palette_at = 0;
    int entry_size = 4;
    std::size_t entries = 0;  // palette entries the file has
    std::size_t pixels_at = 0;
    std::size_t stride = 0;  // of an uncompressed row
};

std::string dims(long long w, long long h) { return std::to_string(w) + " x " + std::to_string(h); }

PictureResult parse(const unsigned char* f, std::size_t size, Layout& l) {
    if (size < 18 || f[0] != 'B' || f[1] != 'M') return bad("not a bitmap file");
    l.header = le32(f + 14);
    if (l.header == 12) {
        if (size < 26) return bad("truncated bitmap header");
        l.width = le16(f + 18);
        l.height = le16(f + 20);
        l.bits = int(le16(f + 24));
        l.entry_size = 3;
    } else if (l.header >= 40) {
        if (size < 54 || l.header > size - 14) return bad("truncated bitmap header");
        l.width = std::int32_t(le32(f + 18));
        l.height = std::int32_t(le32(f + 22));
        l.bits = int(le16(f + 28));
        l.compression = le32(f + 30);
    } else {
        return bad("a bitmap header of " + std::to_string(l.header) + " bytes is not one Windows reads");
    }
    if (l.height < 0) {
        l.top_down = true;
        l.height = -l.height;
    }
    if (l.width <= 0 || l.height <= 0 || l.width * l.height > max_pixels)
        return bad("bitmap size " + dims(l.width, l.height) + " is out of range");

    const bool rle = l.compression == rle8 || l.compression == rle4;
    // OS/2 2.x gives two of the numbers other meanings.
    if (l.header == 64 && l.compression == bitfields && l.bits == 1) return bad("Huffman compression is not supported");
    if (l.header == 64 && l.compression == jpeg && l.bits == 24)
        return bad("run-length compression of 24-bit pixels is not supported");
    switch (l.compression) {
    case rgb:
        if (l.bits != 1 && l.bits != 2 && l.bits != 4 && l.bits != 8 && l.bits != 16 && l.bits != 24 && l.bits != 32)
            return bad(std::to_string(l.bits) + "-bit pixels are not supported");
        break;
    case rle8:
    case rle4:
        if (l.bits != (l.compression == rle8 ? 8 : 4))
            return bad("run-length compression of " + std::to_string(l.bits) + "-bit pixels is not supported");
        if (l.top_down) return bad("a top-down bitmap cannot be compressed");
        break;
    case bitfields:
    case alpha_bitfields:
        if (l.bits != 16 && l.bits != 32)
            return bad("colour masks for " + std::to_string(l.bits) + "-bit pixels are not supported");
        break;
    case jpeg:
    case png:
        return bad(std::string(l.compression == jpeg ? "JPEG" : "PNG") + " pictures inside a bitmap are not supported");
    default: return bad("compression " + std::to_string(l.compression) + " is not supported");
    }

    // Colour masks sit right after the 40 bytes of a plain header, which is
    // also where the longer headers keep them.
    if (l.compression == bitfields || l.compression == alpha_bitfields) {
        if (size < 66) return bad("truncated colour masks");
        for (int c = 0; c < 3; ++c) l.masks[c] = le32(f + 54 + 4 * c);
    } else if (l.bits == 16) {
        l.masks[0] = 0x7C00, l.masks[1] = 0x03E0, l.masks[2] = 0x001F;
    } else if (l.bits == 32) {
        l.masks[0] = 0xFF0000, l.masks[1] = 0xFF00, l.masks[2] = 0xFF;
    }
    std::size_t after_header = 14 + std::size_t(l.header);
    if (l.header == 40 && l.compression == bitfields) after_header += 12;
    if (l.header == 40 && l.compression == alpha_bitfields) after_header += 16;

    const std::uint32_t off = le32(f + 10);
    l.palette_at = after_header;
    if (l.bits <= 8) {
        std::size_t n = std::size_t(1) << l.bits;
        if (l.header >= 40 && le32(f + 46) != 0) n = std::min<std::size_t>(n, le32(f + 46));
        // Entries are those between the header and the pixels, within the file.
        std::size_t end = std::min<std::size_t>(size, off > l.palette_at ? off : size);
        n = std::min(n, end > l.palette_at ? (end - l.palette_at) / std::size_t(l.entry_size) : 0);
        l.entries = n;
    }
    l.pixels_at = off ? off : l.palette_at + l.entries * std::size_t(l.entry_size);
    if (l.pixels_at > size) return bad("its pixel data lies past the end of the file");

    // A header may claim far more pixels than the file could describe; nothing
    // is allocated for a claim its bytes cannot back. Uncompressed rows must
    // all be in the file; packed ones may not claim more than 256 pixels a
    // byte (beyond a small allowance for mostly empty pictures).
    l.stride = std::size_t((l.width * l.bits + 31) / 32 * 4);
    if (!rle) {
        const long long need = (long long)l.stride * l.height;
        if (need > (long long)(size - l.pixels_at))
            return bad("its " + dims(l.width, l.height) + " pixels need " + std::to_string(need) +
                       " bytes, the file has " + std::to_string(size - l.pixels_at));
    } else if (l.width * l.height > std::max(1LL << 20, (long long)size * 256)) {
        return bad(dims(l.width, l.height) + " pixels are far more than its " + std::to_string(size) +
                   " bytes can describe");
    }
    return {};
}

// The palette as Windows sees it: 2^bits entries, those the file lacks black.
std::vector<std::uint32_t> palette_of(const unsigned char* f, const Layout& l) {
    std::vector<std::uint32_t> pal(std::size_t(1) << l.bits, 0);
    for (std::size_t i = 0; i < l.entries; ++i) {
        const unsigned char* e = f + l.palette_at + i * std::size_t(l.entry_size);
        pal[i] = std::uint32_t(e[2]) << 16 | std::uint32_t(e[1]) << 8 | e[0];
    }
    return pal;
}

PictureResult from_surface(SDL_Surface* s, const Layout& l, const PictureSink& sink, bool keep_alpha) {
    if (!s) {
        std::string why = SDL_GetError();
        if (why.find("memory") != std::string::npos) return no_memory();
        return bad(why);
    }
    SDL_SetSurfaceBlendMode(s, SDL_BLENDMODE_NONE);
    SDL_Surface* px = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_ARGB8888, 0);
    SDL_FreeSurface(s);
    if (!px) return no_memory();
    PictureResult r;
    if (px->w != l.width || px->h != l.height) {
        r = bad("the picture's size differs from its header");
    } else if (std::uint32_t* out = sink(px->w, px->h)) {
        SDL_LockSurface(px);
        const std::uint32_t mask = keep_alpha ? 0xFFFFFFFFu : 0x00FFFFFFu;
        for (int y = 0; y < px->h; ++y) {
            const auto* src = reinterpret_cast<const std::uint32_t*>(static_cast<const std::uint8_t*>(px->pixels) +
                                                                     std::ptrdiff_t(y) * px->pitch);
            std::uint32_t* row = out + std::size_t(y) * std::size_t(px->w);
            for (int x = 0; x < px->w; ++x) row[x] = src[x] & mask;
        }
        SDL_UnlockSurface(px);
    } else {
        r = no_memory();
    }
    SDL_FreeSurface(px);
    return r;
}

SDL_Surface* sdl_read(const unsigned char* data, std::size_t size) {
    if (size > std::size_t(INT32_MAX)) {
        SDL_SetError("file too large");
        return nullptr;
    }
    SDL_RWops* rw = SDL_RWFromConstMem(data, int(size));
    if (!rw) return nullptr;
    // What SDL_image reads bitmap files with; called here, a picture never
    // waits for SDL_image to be opened.
    SDL_Surface* s = SDL_LoadBMP_RW(rw, 0);
    SDL_RWclose(rw);
    return s;
}

// Uncompressed palette pictures: SDL reads a copy whose palette has all
// 2^bits entries.
PictureResult read_palette_by_sdl(const unsigned char* f, const Layout& l, const PictureSink& sink) {
    const std::size_t entries = std::size_t(1) << l.bits;
    const std::size_t pal_bytes = entries * std::size_t(l.entry_size);
    const std::size_t pixels = l.stride * std::size_t(l.height);
    Bytes copy;
    try {
        copy.resize(l.palette_at + pal_bytes + pixels);
    } catch (const std::bad_alloc&) {
        return no_memory();
    }
    std::memcpy(copy.data(), f, l.palette_at);
    std::memcpy(copy.data() + l.palette_at, f + l.palette_at, l.entries * std::size_t(l.entry_size));
    std::memcpy(copy.data() + l.palette_at + pal_bytes, f + l.pixels_at, pixels);
    put32(&copy[2], std::uint32_t(copy.size()));
    put32(&copy[10], std::uint32_t(l.palette_at + pal_bytes));
    if (l.header >= 40) put32(&copy[46], std::uint32_t(entries));
    return from_surface(sdl_read(copy.data(), copy.size()), l, sink, false);
}

// Run-length pictures, as Windows decodes them: pixels past a row's end are
// dropped, skipped ones keep index 0, and a stream that ends early (or without
// its end mark) leaves the rest at index 0.
PictureResult read_rle(const unsigned char* f, std::size_t size, const Layout& l, const PictureSink& sink) {
    const std::vector<std::uint32_t> pal = palette_of(f, l);
    const long long w = l.width, h = l.height;
    std::uint32_t* out = sink(int(w), int(h));
    if (!out) return no_memory();
    std::fill(out, out + std::size_t(w) * std::size_t(h), pal[0]);
    const bool four = l.compression == rle4;
    long long x = 0, y = 0;  // y counts rows from the bottom
    auto put = [&](unsigned index) {
        if (x < w && y < h) out[std::size_t(h - 1 - y) * std::size_t(w) + std::size_t(x)] = pal[index];
        ++x;
    };
    std::size_t at = l.pixels_at;
    while (at + 2 <= size && y < h) {
        const unsigned n = f[at], v = f[at + 1];
        at += 2;
        if (n > 0) {  // a run of n pixels
            for (unsigned k = 0; k < n && x < w; ++k) put(four ? (k % 2 ? v & 15 : v >> 4) : v);
            continue;
        }
        if (v == 0) {  // end of row
            x = 0;
            ++y;
        } else if (v == 1) {  // end of picture
            break;
        } else if (v == 2) {  // move right and up
            if (at + 2 > size) break;
            x += f[at];
            y += f[at + 1];
            at += 2;
        } else {  // v pixels as they are, padded to a whole word
            const std::size_t bytes = four ? (v + 1) / 2 : v;
            const std::size_t have = std::min(bytes, size - at);
            for (unsigned k = 0; k < v && x < w; ++k) {
                const std::size_t b = four ? k / 2 : k;
                if (b >= have) break;
                put(four ? (k % 2 ? f[at + b] & 15 : f[at + b] >> 4) : f[at + b]);
            }
            at += std::min(size - at, bytes + (bytes & 1));
        }
    }
    return {};
}

bool contiguous(std::uint32_t m) {
    if (!m) return true;
    const std::uint32_t low = m >> __builtin_ctz(m);
    return (low & (low + 1)) == 0;
}

// Scales an n-bit channel value to 8 bits.
std::uint32_t scale(std::uint32_t v, int n) {
    if (n == 0) return 0;
    if (n >= 8) return v >> (n - 8);
    return v * 255u / ((1u << n) - 1u);
}

PictureResult read_masks(const unsigned char* f, const Layout& l, const PictureSink& sink) {
    const std::uint32_t* m = l.masks;
    for (int c = 0; c < 3; ++c)
        if (!contiguous(m[c])) return bad("its colour masks are not contiguous");
    if ((m[0] & m[1]) || (m[0] & m[2]) || (m[1] & m[2])) return bad("its colour masks overlap");
    int shift[3], width[3];
    for (int c = 0; c < 3; ++c) {
        shift[c] = m[c] ? __builtin_ctz(m[c]) : 0;
        width[c] = __builtin_popcount(m[c]);
    }
    const long long w = l.width, h = l.height;
    std::uint32_t* out = sink(int(w), int(h));
    if (!out) return no_memory();
    for (long long y = 0; y < h; ++y) {
        const unsigned char* row = f + l.pixels_at + l.stride * std::size_t(l.top_down ? y : h - 1 - y);
        std::uint32_t* dst = out + std::size_t(y) * std::size_t(w);
        for (long long x = 0; x < w; ++x) {
            const std::uint32_t v = l.bits == 32 ? le32(row + x * 4) : le16(row + x * 2);
            std::uint32_t px = 0;
            for (int c = 0; c < 3; ++c) px = px << 8 | scale((v & m[c]) >> shift[c], width[c]);
            dst[x] = px;
        }
    }
    return {};
}

bool eight_bit_channels(const Layout& l) {
    for (std::uint32_t m : l.masks)
        if (__builtin_popcount(m) != 8 || !contiguous(m) || __builtin_ctz(m) % 8) return false;
    return true;
}

// One picture of an icon: its directory entry and bytes.
struct IconEntry {
    int width = 0, height = 0, bits = 0;
    const unsigned char* data = nullptr;
    std::size_t size = 0;
};

PictureResult choose_icon(const unsigned char* f, std::size_t size, int width, int height, IconEntry& chosen) {
    if (size < 6) return bad("file is too short for an icon");
    if (le16(f) != 0 || le16(f + 2) != 1) return bad("not an icon file");
    const std::size_t count = le16(f + 4);
    if (count == 0) return bad("icon holds no pictures");
    if (6 + count * 16 > size) return bad("icon directory is truncated");
    bool found = false;
    for (std::size_t i = 0; i < count; ++i) {
        const unsigned char* e = f + 6 + i * 16;
        const std::uint64_t len = le32(e + 8), at = le32(e + 12);
        if (at + len > size) return bad("picture lies outside the file");
        IconEntry entry{e[0] ? e[0] : 256, e[1] ? e[1] : 256, int(le16(e + 6)), f + at, std::size_t(len)};
        const bool fits = (width == 0 && height == 0) || (entry.width == width && entry.height == height);
        const long long area = (long long)entry.width * entry.height, best = (long long)chosen.width * chosen.height;
        if (fits && (!found || area > best || (area == best && entry.bits > chosen.bits))) {
            chosen = entry;
            found = true;
        }
    }
    if (!found) return bad("icon has no " + dims(width, height) + " picture");
    return {};
}

constexpr unsigned char png_signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

PictureResult read_icon_png(const IconEntry& e, const PictureSink& sink) {
    Layout l;
    l.width = e.width;
    l.height = e.height;
    // The size in its header must be the directory's before anything is
    // allocated for it.
    auto be32 = [&](std::size_t at) {
        return std::uint32_t(e.data[at]) << 24 | std::uint32_t(e.data[at + 1]) << 16 |
            std::uint32_t(e.data[at + 2]) << 8 | e.data[at + 3];
    };
    if (e.size < 24 || std::memcmp(e.data + 12, "IHDR", 4) != 0) return bad("bad PNG picture: no header");
    if (be32(16) != std::uint32_t(e.width) || be32(20) != std::uint32_t(e.height))
        return bad("PNG picture differs from the directory");
    if (e.size > std::size_t(INT32_MAX)) return bad("PNG picture is too large");
    const ImageLibrary* img = image_library();
    SDL_RWops* rw = img ? SDL_RWFromConstMem(e.data, int(e.size)) : nullptr;
    SDL_Surface* s = rw ? img->IMG_LoadPNG_RW(rw) : nullptr;
    if (rw) SDL_RWclose(rw);
    if (!s) return bad(std::string("bad PNG picture: ") + SDL_GetError());
    if (s->w != e.width || s->h != e.height) {
        SDL_FreeSurface(s);
        return bad("PNG picture differs from the directory");
    }
    return from_surface(s, l, sink, true);
}

// A bitmap picture: info header, palette, colour rows, then a 1-bit mask
// (1 = transparent), rows bottom-up; its header counts both rows in its height.
PictureResult read_icon_bitmap(const IconEntry& e, const PictureSink& sink) {
    const unsigned char* d = e.data;
    if (e.size < 40) return bad("picture header is truncated");
    const std::uint32_t header = le32(d);
    if (header < 40 || header > e.size) return bad("picture header has a bad size");
    const std::int32_t w = std::int32_t(le32(d + 4)), h2 = std::int32_t(le32(d + 8));
    const int bits = int(le16(d + 14));
    const std::uint32_t compression = le32(d + 16), used = le32(d + 32);
    if (w != e.width) return bad("picture width differs from the directory");
    if (h2 != 2 * e.height && h2 != e.height) return bad("picture height differs from the directory");
    if (compression != rgb) return bad("compressed pictures are not supported");
    if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32)
        return bad("unsupported bit depth " + std::to_string(bits));
    const std::size_t full = bits <= 8 ? std::size_t(1) << bits : 0;
    if (used > full && bits <= 8) return bad("palette is larger than the bit depth allows");
    const std::uint64_t entries = bits <= 8 && !used ? full : used;
    const std::uint64_t stride = (std::uint64_t(w) * std::uint64_t(bits) + 31) / 32 * 4;
    const std::uint64_t mask_stride = (std::uint64_t(w) + 31) / 32 * 4;
    const std::uint64_t pixels_at = header + entries * 4, h = std::uint64_t(e.height);
    const std::uint64_t mask_at = pixels_at + stride * h;
    const bool has_mask = h2 == 2 * e.height;
    if (mask_at + (has_mask ? mask_stride * h : 0) > e.size) return bad("picture data is truncated");

    // The colours as a bitmap file with the whole palette (entries the
    // picture lacks black), read by SDL's reader; the mask is applied here.
    Bytes file(14 + 40 + full * 4 + std::size_t(stride * h), 0);
    file[0] = 'B';
    file[1] = 'M';
    put32(&file[2], std::uint32_t(file.size()));
    put32(&file[10], std::uint32_t(14 + 40 + full * 4));
    unsigned char* pic = &file[14];
    std::memcpy(pic, d, 40);
    put32(pic, 40);
    put32(pic + 8, std::uint32_t(e.height));
    put32(pic + 32, 0);
    std::memcpy(pic + 40, d + header, std::size_t(std::min<std::uint64_t>(entries, full)) * 4);
    std::memcpy(pic + 40 + full * 4, d + pixels_at, std::size_t(stride * h));

    Layout l;
    l.width = e.width;
    l.height = e.height;
    std::uint32_t* out = nullptr;
    PictureResult r = from_surface(
        sdl_read(file.data(), file.size()), l, [&](int pw, int ph) { return out = sink(pw, ph); }, false);
    if (!r) return r;
    // A set mask bit is a transparent pixel; it keeps its colour.
    for (std::uint64_t y = 0; y < h; ++y) {
        const unsigned char* mask = has_mask ? d + mask_at + (h - 1 - y) * mask_stride : nullptr;
        std::uint32_t* row = out + std::size_t(y) * std::size_t(w);
        for (std::int32_t x = 0; x < w; ++x)
            if (!mask || !(mask[x / 8] & (0x80 >> (x % 8)))) row[x] |= 0xFF000000u;
    }
    if (bits != 32) return r;
    bool any_alpha = false;
    for (std::uint64_t y = 0; y < h && !any_alpha; ++y)
        for (std::int32_t x = 0; x < w && !any_alpha; ++x)
            any_alpha = d[pixels_at + y * stride + std::uint64_t(x) * 4 + 3];
    if (!any_alpha) return r;  // an old-style picture: its mask rules
    for (std::uint64_t y = 0; y < h; ++y)
        for (std::int32_t x = 0; x < w; ++x) {
            std::uint32_t& px = out[std::size_t(y) * std::size_t(w) + std::size_t(x)];
            const std::uint32_t a = d[pixels_at + (h - 1 - y) * stride + std::uint64_t(x) * 4 + 3];
            px = (px & 0x00FFFFFF) | a << 24;
        }
    return r;
}

}  // namespace

PictureResult read_bitmap_file(const unsigned char* data, std::size_t size, const PictureSink& sink) {
    Layout l;
    if (PictureResult r = parse(data, size, l); !r) return r;
    if (l.compression == rle8 || l.compression == rle4) return read_rle(data, size, l, sink);
    if (l.bits <= 8) return read_palette_by_sdl(data, l, sink);
    const bool plain_555 = l.bits == 16 && l.compression == rgb;
    if (l.bits == 24 || plain_555) return from_surface(sdl_read(data, size), l, sink, false);
    // SDL has formats for some orders of 8-bit channels only.
    if (l.bits == 32 && l.compression != alpha_bitfields && eight_bit_channels(l))
        if (SDL_Surface* s = sdl_read(data, size)) return from_surface(s, l, sink, false);
    return read_masks(data, l, sink);
}

}  // namespace win32

namespace win32 {

PictureResult read_icon_file(const unsigned char* data, std::size_t size, int width, int height,
                             const PictureSink& sink) {
    IconEntry e;
    if (PictureResult r = choose_icon(data, size, width, height, e); !r) return r;
    if (e.size >= 8 && std::memcmp(e.data, png_signature, 8) == 0) return read_icon_png(e, sink);
    return read_icon_bitmap(e, sink);
}

}  // namespace win32
