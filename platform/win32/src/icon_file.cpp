// Icon files: the directory is read here (a picture is picked by its size,
// then its colours); PNG pictures are read by libpng, bitmap pictures by the
// layer's own rows reader, given the palette Windows sees, with their mask,
// except that the alpha of a 32-bit picture is its own.
#include <win32/bitmap_file.h>

#include "dib_rows.h"

#include <png.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

namespace win32 {

namespace {

std::uint32_t le16(const unsigned char* p) { return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8; }
std::uint32_t le32(const unsigned char* p) { return le16(p) | le16(p + 2) << 16; }

PictureResult bad(std::string why) { return {PictureFault::bad_format, std::move(why)}; }
PictureResult no_memory() { return {PictureFault::no_memory, "not enough memory for the picture"}; }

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
    if (!found) return bad("icon has no " + std::to_string(width) + " x " + std::to_string(height) + " picture");
    return {};
}

constexpr unsigned char png_signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// libpng reads from the icon's bytes in memory.
struct PngSource {
    const unsigned char* data;
    std::size_t size, at;
};

void read_png_bytes(png_structp png, png_bytep out, png_size_t n) {
    auto* src = static_cast<PngSource*>(png_get_io_ptr(png));
    if (n > src->size - src->at) png_error(png, "picture data is truncated");
    std::memcpy(out, src->data + src->at, n);
    src->at += n;
}

// libpng's first error message, kept for the caller.
struct PngError {
    char text[160];
};

void png_failed(png_structp png, png_const_charp message) {
    auto* err = static_cast<PngError*>(png_get_error_ptr(png));
    std::snprintf(err->text, sizeof err->text, "%s", message ? message : "unreadable");
    png_longjmp(png, 1);
}

void png_warned(png_structp, png_const_charp) {}

// The rows of a width x height picture as 32-bit ARGB, alpha 0xFF where the
// file has none, colours as stored (no gamma applied). Only trivially
// destroyed objects live here, as an error leaves by longjmp; `rows` and
// `out` belong to the caller.
bool decode_png(PngSource& src, png_uint_32 width, png_uint_32 height, std::uint32_t* out, png_bytep* rows,
                PngError& err) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &err, png_failed, png_warned);
    if (!png) {
        std::snprintf(err.text, sizeof err.text, "not enough memory");
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
        return false;
    }
    png_set_read_fn(png, &src, read_png_bytes);
    png_read_info(png, info);
    if (png_get_image_width(png, info) != width || png_get_image_height(png, info) != height)
        png_error(png, "PNG picture differs from the directory");
    const int type = png_get_color_type(png, info);
    // Palette and grey levels to 8-bit channels, a transparent colour to alpha.
    png_set_expand(png);
    png_set_strip_16(png);
    if (type == PNG_COLOR_TYPE_GRAY || type == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
    if (!(type & PNG_COLOR_MASK_ALPHA) && !png_get_valid(png, info, PNG_INFO_tRNS))
        png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    png_set_bgr(png);  // B, G, R, A in memory: ARGB in a little-endian word
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    if (png_get_rowbytes(png, info) != std::size_t(width) * 4) png_error(png, "unexpected pixel layout");
    for (png_uint_32 y = 0; y < height; ++y) rows[y] = reinterpret_cast<png_bytep>(out + std::size_t(y) * width);
    png_read_image(png, rows);
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

PictureResult read_icon_png(const IconEntry& e, const PictureSink& sink) {
    // The size in its header must be the directory's before anything is
    // allocated for it.
    auto be32 = [&](std::size_t at) {
        return std::uint32_t(e.data[at]) << 24 | std::uint32_t(e.data[at + 1]) << 16 |
            std::uint32_t(e.data[at + 2]) << 8 | e.data[at + 3];
    };
    if (e.size < 24 || std::memcmp(e.data + 12, "IHDR", 4) != 0) return bad("bad PNG picture: no header");
    if (be32(16) != std::uint32_t(e.width) || be32(20) != std::uint32_t(e.height))
        return bad("PNG picture differs from the directory");
    // Decoded apart first: a bad picture leaves the sink's pixels untouched.
    std::vector<std::uint32_t> px;
    std::vector<png_bytep> rows;
    try {
        px.resize(std::size_t(e.width) * std::size_t(e.height));
        rows.resize(std::size_t(e.height));
    } catch (const std::bad_alloc&) {
        return no_memory();
    }
    PngSource src{e.data, e.size, 0};
    PngError err{};
    if (!decode_png(src, png_uint_32(e.width), png_uint_32(e.height), px.data(), rows.data(), err))
        return bad(std::string("bad PNG picture: ") + err.text);
    std::uint32_t* out = sink(e.width, e.height);
    if (!out) return no_memory();
    std::memcpy(out, px.data(), px.size() * sizeof px[0]);
    return {};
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
    if (compression != 0) return bad("compressed pictures are not supported");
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

    // The whole palette; entries the picture lacks are black.
    std::vector<std::uint32_t> pal(full, 0);
    for (std::size_t i = 0; i < std::min<std::uint64_t>(entries, full); ++i) {
        const unsigned char* c = d + header + i * 4;
        pal[i] = std::uint32_t(c[2]) << 16 | std::uint32_t(c[1]) << 8 | c[0];
    }
    dib::Format format;
    format.bits = bits;
    format.palette = pal.data();
    if (bits == 32) format.masks[0] = 0xFF0000, format.masks[1] = 0xFF00, format.masks[2] = 0xFF;
    std::uint32_t* out = sink(w, int(h));
    if (!out) return no_memory();
    dib::unpack(d + pixels_at, std::size_t(stride), w, (long long)h, false, format, out);

    // A set mask bit is a transparent pixel; it keeps its colour.
    for (std::uint64_t y = 0; y < h; ++y) {
        const unsigned char* mask = has_mask ? d + mask_at + (h - 1 - y) * mask_stride : nullptr;
        std::uint32_t* row = out + std::size_t(y) * std::size_t(w);
        for (std::int32_t x = 0; x < w; ++x)
            if (!mask || !(mask[x / 8] & (0x80 >> (x % 8)))) row[x] |= 0xFF000000u;
    }
    if (bits != 32) return {};
    bool any_alpha = false;
    for (std::uint64_t y = 0; y < h && !any_alpha; ++y)
        for (std::int32_t x = 0; x < w && !any_alpha; ++x)
            any_alpha = d[pixels_at + y * stride + std::uint64_t(x) * 4 + 3];
    if (!any_alpha) return {};  // an old-style picture: its mask rules
    for (std::uint64_t y = 0; y < h; ++y)
        for (std::int32_t x = 0; x < w; ++x) {
            std::uint32_t& px = out[std::size_t(y) * std::size_t(w) + std::size_t(x)];
            const std::uint32_t a = d[pixels_at + (h - 1 - y) * stride + std::uint64_t(x) * 4 + 3];
            px = (px & 0x00FFFFFF) | a << 24;
        }
    return {};
}

}  // namespace

PictureResult read_icon_file(const unsigned char* data, std::size_t size, int width, int height,
                             const PictureSink& sink) {
    IconEntry e;
    if (PictureResult r = choose_icon(data, size, width, height, e); !r) return r;
    if (e.size >= 8 && std::memcmp(e.data, png_signature, 8) == 0) return read_icon_png(e, sink);
    return read_icon_bitmap(e, sink);
}

std::vector<std::uint32_t> scale_icon_picture(const std::uint32_t* pixels, int old_width, int old_height, int width,
                                              int height) {
    if (!pixels || old_width <= 0 || old_height <= 0 || width <= 0 || height <= 0 || width > 4096 || height > 4096)
        return {};
    std::vector<std::uint32_t> out(std::size_t(width) * std::size_t(height));
    // Spans of old pixels under one new pixel, in units where an old pixel
    // is `height` (or `width`) long and a new one old_height (old_width).
    auto overlap = [](long a0, long a1, long b0, long b1) { return std::max(0L, std::min(a1, b1) - std::max(a0, b0)); };
    for (int y = 0; y < height; ++y) {
        const long y0 = long(y) * old_height, y1 = y0 + old_height;
        for (int x = 0; x < width; ++x) {
            const long x0 = long(x) * old_width, x1 = x0 + old_width;
            double sum[4] = {0, 0, 0, 0}, area = 0;  // red, green, blue, alpha
            for (int sy = int(y0 / height); sy < old_height && long(sy) * height < y1; ++sy) {
                const long wy = overlap(y0, y1, long(sy) * height, long(sy + 1) * height);
                for (int sx = int(x0 / width); sx < old_width && long(sx) * width < x1; ++sx) {
                    const long w = wy * overlap(x0, x1, long(sx) * width, long(sx + 1) * width);
                    if (w == 0) continue;
                    const std::uint32_t p = pixels[std::size_t(sy) * std::size_t(old_width) + std::size_t(sx)];
                    const double a = double(p >> 24) / 255.0;
                    for (int c = 0; c < 3; ++c) sum[c] += double(w) * a * double((p >> (16 - 8 * c)) & 0xFF);
                    sum[3] += double(w) * double(p >> 24);
                    area += double(w);
                }
            }
            const double alpha = sum[3] / area;
            std::uint32_t q = std::uint32_t(std::lround(alpha)) << 24;
            for (int c = 0; c < 3; ++c)
                if (alpha > 0)
                    q |= std::uint32_t(std::lround(std::min(255.0, sum[c] / area * 255.0 / alpha))) << (16 - 8 * c);
            out[std::size_t(y) * std::size_t(width) + std::size_t(x)] = q;
        }
    }
    return out;
}

}  // namespace win32
