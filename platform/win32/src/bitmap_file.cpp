// Bitmap files read as Windows shows them, by a reader of our own. SDL's
// reader (which SDL_image uses for bitmap files too) differs from Windows on
// short palettes, run-length streams, most colour masks and some headers;
// mending its output would still need files made up for it, so one reader
// here is the smaller: every file below has one behaviour, checked against
// SDL_image over the corpus where the two should agree.
//
//   1, 2, 4, 8 bits, uncompressed   the palette Windows sees: 2^bits entries,
//                                   those the file lacks black
//   RLE8, RLE4 (bottom-up)          decoded as Windows shows them: clipped to
//                                   each row, what a stream that ends early
//                                   or without its end mark gave
//   16, 24, 32 bits                 any contiguous colour masks (the default
//                                   5-5-5 and 8-8-8 too); alpha is not shown
//   RLE top-down, JPEG, PNG, OS/2   refused, as Windows refuses them
//   RLE24 or Huffman, 64 bits,
//   16-byte OS/2 header
#include <win32/bitmap_file.h>

#include "dib_rows.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace win32 {

namespace {

constexpr long long max_pixels = 1LL << 28;

std::uint32_t le16(const unsigned char* p) { return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8; }
std::uint32_t le32(const unsigned char* p) { return le16(p) | le16(p + 2) << 16; }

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

PictureResult read_rows(const unsigned char* f, const Layout& l, const PictureSink& sink) {
    dib::Format format;
    format.bits = l.bits;
    std::vector<std::uint32_t> pal;
    if (l.bits <= 8) {
        pal = palette_of(f, l);
        format.palette = pal.data();
    } else if (l.bits != 24) {
        if (std::string why = dib::refused_masks(l.masks); !why.empty()) return bad(why);
        std::copy(l.masks, l.masks + 3, format.masks);
    }
    std::uint32_t* out = sink(int(l.width), int(l.height));
    if (!out) return no_memory();
    dib::unpack(f + l.pixels_at, l.stride, l.width, l.height, l.top_down, format, out);
    return {};
}

}  // namespace

PictureResult read_bitmap_file(const unsigned char* data, std::size_t size, const PictureSink& sink) {
    Layout l;
    if (PictureResult r = parse(data, size, l); !r) return r;
    if (l.compression == rle8 || l.compression == rle4) return read_rle(data, size, l, sink);
    return read_rows(data, l, sink);
}

PictureResult BitmapFile::open(const unsigned char* data, std::size_t size) {
    Layout l;
    if (PictureResult r = parse(data, size, l); !r) return r;
    compressed_ = l.compression == rle8 || l.compression == rle4;
    palette_.clear();
    if (!compressed_) {
        if (l.bits <= 8) palette_ = palette_of(data, l);
        else if (l.bits != 24) {
            if (std::string why = dib::refused_masks(l.masks); !why.empty()) return bad(why);
        }
    }
    data_ = data;
    size_ = size;
    width_ = l.width;
    height_ = l.height;
    top_down_ = l.top_down;
    bits_ = l.bits;
    std::copy(l.masks, l.masks + 3, masks_);
    pixels_at_ = l.pixels_at;
    stride_ = l.stride;
    return {};
}

void BitmapFile::unpack_rows(int top, int rows, int right, std::uint32_t* out) const {
    dib::Format format;
    format.bits = bits_;
    format.palette = palette_.data();
    std::copy(masks_, masks_ + 3, format.masks);
    // The band's first row in the file: its top one, or its bottom one.
    const long long first = top_down_ ? top : height_ - top - rows;
    dib::unpack(data_ + pixels_at_ + stride_ * std::size_t(first), stride_, right, rows, top_down_, format, out);
}

namespace dib {

namespace {

std::uint32_t le16(const unsigned char* p) { return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8; }
std::uint32_t le32(const unsigned char* p) { return le16(p) | le16(p + 2) << 16; }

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

}  // namespace

std::string refused_masks(const std::uint32_t masks[3]) {
    for (int c = 0; c < 3; ++c)
        if (!contiguous(masks[c])) return "its colour masks are not contiguous";
    if ((masks[0] & masks[1]) || (masks[0] & masks[2]) || (masks[1] & masks[2])) return "its colour masks overlap";
    return {};
}

namespace {

// One row of palette indices, `Bits` to a pixel, the leftmost in the top bits.
template <unsigned Bits>
void unpack_indexed(const unsigned char* row, long long w, const std::uint32_t* pal, std::uint32_t* dst) {
    constexpr unsigned per_byte = 8 / Bits, mask = (1u << Bits) - 1u;
    const long long whole = w / per_byte;
    for (long long b = 0; b < whole; ++b, dst += per_byte) {
        const unsigned v = row[b];
        for (unsigned k = 0; k < per_byte; ++k) dst[k] = pal[(v >> (8 - (k + 1) * Bits)) & mask];
    }
    for (unsigned k = 0; k < unsigned(w % per_byte); ++k) dst[k] = pal[(row[whole] >> (8 - (k + 1) * Bits)) & mask];
}

}  // namespace

void unpack(const unsigned char* rows, std::size_t stride, long long w, long long h, bool top_down, const Format& f,
            std::uint32_t* out) {
    int shift[3] = {}, width[3] = {};
    for (int c = 0; c < 3; ++c) {
        shift[c] = f.masks[c] ? __builtin_ctz(f.masks[c]) : 0;
        width[c] = __builtin_popcount(f.masks[c]);
    }
    for (long long y = 0; y < h; ++y) {
        const unsigned char* row = rows + stride * std::size_t(top_down ? y : h - 1 - y);
        std::uint32_t* dst = out + std::size_t(y) * std::size_t(w);
        switch (f.bits) {
        case 1: unpack_indexed<1>(row, w, f.palette, dst); break;
        case 2: unpack_indexed<2>(row, w, f.palette, dst); break;
        case 4: unpack_indexed<4>(row, w, f.palette, dst); break;
        case 8:
            for (long long x = 0; x < w; ++x) dst[x] = f.palette[row[x]];
            break;
        case 24:
            for (long long x = 0; x < w; ++x) {
                const unsigned char* p = row + x * 3;
                dst[x] = std::uint32_t(p[2]) << 16 | std::uint32_t(p[1]) << 8 | p[0];
            }
            break;
        default:
            for (long long x = 0; x < w; ++x) {
                const std::uint32_t v = f.bits == 32 ? le32(row + x * 4) : le16(row + x * 2);
                std::uint32_t px = 0;
                for (int c = 0; c < 3; ++c) px = px << 8 | scale((v & f.masks[c]) >> shift[c], width[c]);
                dst[x] = px;
            }
        }
    }
}

}  // namespace dib

}  // namespace win32
