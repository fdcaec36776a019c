// The PNG pictures of icon files against SDL_image, which read them before:
// every colour type, depth, interlacing and transparent colour a PNG may
// have gives the same pixels, and a damaged picture is refused cleanly.
#include <win32/bitmap_file.h>

#include <SDL.h>
#include <SDL_image.h>
#include <png.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

// Builds PNG pictures in memory with libpng, wraps each in a one-entry icon file and compares what
// win32::read_icon_file makes of it with SDL_image's reading of the bare PNG. A Kind goes through
// make_png, whose bytes go straight to sdl_image and, by way of icon_of, to ours; both answers are
// 0xAARRGGBB words row by row, so they compare word for word. The grey picture with a transparent
// level is held against sample instead. Damaged pictures are checked for the fault reported and
// for a sink that was not called.
struct Kind {
    const char* what;
    int color_type, depth;
    bool interlaced = false, transparent_colour = false;
};

// The sample make_png stores for channel c of pixel (x, y).
unsigned sample(int depth, int x, int y, int c) {
    const unsigned max = (1u << depth) - 1;
    // Pixel (0, 0) is 0 in each channel, so at least one pixel matches the transparent colour.
    // Elsewhere the sum wraps at 2^depth: at depth 4, pixel (2, 1) in channel 0 gives 14 + 13 + 1
    // = 28, stored as 12. Other pixels may land on 0 too, as (16, 11) does at depth 8 with 112 +
    // 143 + 1 = 256.
    return (x == 0 && y == 0) ? 0 : unsigned(x * 7 + y * 13 + c * 29 + 1) % (max + 1);
}

// libpng hands over the file piece by piece, so each call adds to the end of the Bytes given to
// png_set_write_fn.
void append(png_structp png, png_bytep data, png_size_t n) {
    auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + n);
}

// A w x h picture of the kind, each sample a different mix of x and y; a
// palette picture's entries carry alpha, a transparent colour is sample 0.
Bytes make_png(const Kind& k, int w, int h) {
    Bytes out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // An error inside libpng jumps back here with a non-zero value; the empty result is what the
    // tests' empty() checks look for.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    png_set_write_fn(png, &out, append, nullptr);
    png_set_IHDR(png, info, png_uint_32(w), png_uint_32(h), k.depth, k.color_type,
                 k.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    const int levels = 1 << (k.depth > 8 ? 8 : k.depth);
    if (k.color_type == PNG_COLOR_TYPE_PALETTE) {
        std::vector<png_color> pal(static_cast<std::size_t>(levels));
        std::vector<png_byte> alpha(static_cast<std::size_t>(levels));
        for (int i = 0; i < levels; ++i) {
            pal[std::size_t(i)] = png_color{png_byte(i * 37), png_byte(255 - i * 11), png_byte(i * 5)};
            // Alpha runs evenly from 0 for the first entry to 255 for the last: at depth 4, entry
            // 5 gets 5 * 255 / 15 = 85.
            alpha[std::size_t(i)] = png_byte(i * 255 / std::max(1, levels - 1));
        }
        png_set_PLTE(png, info, pal.data(), levels);
        png_set_tRNS(png, info, alpha.data(), levels, nullptr);
    } else if (k.transparent_colour) {
        png_color_16 key{};
        png_set_tRNS(png, info, nullptr, 0, &key);
    }
    // Palette and transparency have to be set by now, because this call writes the chunks that
    // stand before the image data.
    png_write_info(png, info);
    const int channels = png_get_channels(png, info);
    const int samples = w * channels;
    // Rounded up to whole bytes: 19 samples of 1 bit are 26 / 8 = 3 bytes.
    const int bytes = (samples * k.depth + 7) / 8;
    std::vector<png_byte> row(static_cast<std::size_t>(bytes));
    // Seven passes for an interlaced picture, otherwise one. Each pass is given all the full rows
    // again, and libpng picks the pixels that belong to it.
    const int passes = png_set_interlace_handling(png);
    for (int pass = 0; pass < passes; ++pass)
        for (int y = 0; y < h; ++y) {
            // Samples of less than 8 bits are ORed in, so bits of the row before must be gone.
            std::fill(row.begin(), row.end(), 0);
            for (int s = 0; s < samples; ++s) {
                const int x = s / channels, c = s % channels;
                const unsigned v = sample(k.depth, x, y, c);
                if (k.depth == 16) {
                    row[std::size_t(s) * 2] = png_byte(v >> 8);
                    // PNG puts the high byte first. The low byte is three times v cut to 8 bits,
                    // not v's own: v = 300 is stored as 1 and 900 - 768 = 132.
                    row[std::size_t(s) * 2 + 1] = png_byte(v * 3);
                } else if (k.depth == 8) {
                    row[std::size_t(s)] = png_byte(v);
                } else {
                    const int bit = s * k.depth;
                    // The leftmost sample takes the highest bits: at depth 2, sample 5 starts at
                    // bit 10, so it goes into byte 1 shifted left by 8 - 2 - 2 = 4.
                    row[std::size_t(bit / 8)] |= png_byte(v << (8 - k.depth - bit % 8));
                }
            }
            png_write_row(png, row.data());
        }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

// Icon files are little-endian, unlike the PNG inside: 0x0120 is written as 20 01.
void put16(Bytes& v, unsigned x) { v.insert(v.end(), {png_byte(x), png_byte(x >> 8)}); }
void put32(Bytes& v, std::uint32_t x) {
    put16(v, x & 0xFFFF);
    put16(v, x >> 16);
}

// An icon file holding the one picture.
Bytes icon_of(const Bytes& picture, int w, int h) {
    Bytes f;
    put16(f, 0);
    put16(f, 1);
    put16(f, 1);
    f.insert(f.end(), {png_byte(w), png_byte(h), 0, 0});
    put16(f, 1);
    put16(f, 32);
    put32(f, std::uint32_t(picture.size()));
    // The picture starts after the 6-byte header and the single 16-byte entry.
    put32(f, 22);
    f.insert(f.end(), picture.begin(), picture.end());
    return f;
}

// The size and pixels stay 0 and empty if the reader fails before it calls the sink.
struct Read {
    win32::PictureResult result;
    int width = 0, height = 0;
    std::vector<std::uint32_t> px;
};

Read ours(const Bytes& ico, int w, int h) {
    Read r;
    // The sink learns the picture's size and returns room for it inside r.px, so the pixels
    // outlive the call.
    r.result = win32::read_icon_file(ico.data(), ico.size(), w, h, [&r](int pw, int ph) {
        r.width = pw;
        r.height = ph;
        r.px.assign(std::size_t(pw) * std::size_t(ph), 0);
        return r.px.data();
    });
    return r;
}

// SDL_image's pixels as 0xAARRGGBB.
std::vector<std::uint32_t> sdl_image(const Bytes& png_file, int& w, int& h) {
    SDL_RWops* rw = SDL_RWFromConstMem(png_file.data(), int(png_file.size()));
    SDL_Surface* s = IMG_LoadPNG_RW(rw);
    SDL_RWclose(rw);
    // w and h keep the caller's values on failure; the caller starts them at 0, so its size check
    // then fails and prints SDL's error.
    if (!s) return {};
    SDL_Surface* argb = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_ARGB8888, 0);
    SDL_FreeSurface(s);
    if (!argb) return {};
    w = argb->w;
    h = argb->h;
    std::vector<std::uint32_t> px(std::size_t(w) * std::size_t(h));
    // Copied row by row, since a surface's pitch may be larger than w * 4.
    for (int y = 0; y < h; ++y)
        std::memcpy(px.data() + std::size_t(y) * std::size_t(w),
                    static_cast<const unsigned char*>(argb->pixels) + std::ptrdiff_t(y) * argb->pitch,
                    std::size_t(w) * 4);
    SDL_FreeSurface(argb);
    return px;
}

const Kind kinds[] = {
    {"grey 1", PNG_COLOR_TYPE_GRAY, 1},
    {"grey 2", PNG_COLOR_TYPE_GRAY, 2},
    {"grey 4", PNG_COLOR_TYPE_GRAY, 4},
    {"grey 8", PNG_COLOR_TYPE_GRAY, 8},
    {"grey 16", PNG_COLOR_TYPE_GRAY, 16},
    {"grey and alpha 8", PNG_COLOR_TYPE_GRAY_ALPHA, 8},
    {"grey and alpha 16", PNG_COLOR_TYPE_GRAY_ALPHA, 16},
    {"palette 1", PNG_COLOR_TYPE_PALETTE, 1},
    {"palette 4", PNG_COLOR_TYPE_PALETTE, 4},
    {"palette 8", PNG_COLOR_TYPE_PALETTE, 8},
    {"palette 8, interlaced", PNG_COLOR_TYPE_PALETTE, 8, true},
    {"RGB 8", PNG_COLOR_TYPE_RGB, 8},
    {"RGB 16", PNG_COLOR_TYPE_RGB, 16},
    {"RGB 8, a transparent colour", PNG_COLOR_TYPE_RGB, 8, false, true},
    {"RGBA 8", PNG_COLOR_TYPE_RGB_ALPHA, 8},
    {"RGBA 8, interlaced", PNG_COLOR_TYPE_RGB_ALPHA, 8, true},
    {"RGBA 16", PNG_COLOR_TYPE_RGB_ALPHA, 16},
};

TEST(IconPng, EveryKindOfPictureReadsAsSdlImageReadsIt) {
    constexpr int w = 19, h = 13;  // odd sizes: partial bytes and interlace passes
    for (const Kind& k : kinds) {
        SCOPED_TRACE(k.what);
        const Bytes png_file = make_png(k, w, h);
        ASSERT_FALSE(png_file.empty());
        int sw = 0, sh = 0;
        const std::vector<std::uint32_t> want = sdl_image(png_file, sw, sh);
        ASSERT_EQ(sw, w) << SDL_GetError();
        ASSERT_EQ(sh, h);
        const Read got = ours(icon_of(png_file, w, h), w, h);
        ASSERT_TRUE(got.result) << got.result.why;
        ASSERT_EQ(got.width, w);
        ASSERT_EQ(got.height, h);
        for (std::size_t i = 0; i < want.size(); ++i)
            ASSERT_EQ(got.px[i], want[i]) << "pixel " << i % w << ", " << i / w;
    }
}

// SDL_image leaves the grey levels out of the palette of a grey picture
// with a transparent level; what the file says is checked instead.
TEST(IconPng, GreyPictureWithATransparentLevel) {
    constexpr int w = 19, h = 13;
    const Bytes png_file = make_png({"grey 8, level 0 transparent", PNG_COLOR_TYPE_GRAY, 8, false, true}, w, h);
    ASSERT_FALSE(png_file.empty());
    const Read got = ours(icon_of(png_file, w, h), w, h);
    ASSERT_TRUE(got.result) << got.result.why;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const std::uint32_t v = sample(8, x, y, 0);
            // Level 0 must come out as 0 in all four channels, any other level as opaque grey:
            // pixel (1, 0) has v = 8 and gives 0xFF080808.
            ASSERT_EQ(got.px[std::size_t(y) * w + std::size_t(x)], (v ? 0xFF000000u : 0u) | v << 16 | v << 8 | v)
                << x << ", " << y;
        }
}

TEST(IconPng, DamagedPicturesAreRefusedWithoutTouchingTheSink) {
    constexpr int w = 16, h = 16;
    const Bytes good = make_png({"RGBA 8", PNG_COLOR_TYPE_RGB_ALPHA, 8}, w, h);
    ASSERT_FALSE(good.empty());
    // icon_of records the shortened length, so the icon's entry still agrees with the file and
    // only the PNG itself is incomplete.
    Bytes truncated(good.begin(), good.begin() + std::ptrdiff_t(good.size() / 2));
    Bytes bad_crc = good;
    bad_crc[40] ^= 0x55;  // inside the first data chunk
    Bytes bad_depth = good;
    // Offset 24 is the bit depth: 8 bytes of signature, 4 of length, 4 of chunk name, then width
    // and height at 4 each.
    bad_depth[24] = 3;  // RGBA may not have 3 bits; the header's check sum is kept
    struct Case {
        const char* what;
        Bytes png;
    };
    for (const Case& c : {Case{"truncated", truncated}, Case{"corrupt data", bad_crc}, Case{"bad depth", bad_depth},
                          Case{"signature only", Bytes(good.begin(), good.begin() + 8)}}) {
        SCOPED_TRACE(c.what);
        bool asked = false;
        const Bytes ico = icon_of(c.png, w, h);
        // A cut or corrupt picture may show its fault only while the image data is read, so the
        // reader has to finish decoding before it asks for room.
        const win32::PictureResult r = win32::read_icon_file(ico.data(), ico.size(), w, h, [&asked](int, int) {
            asked = true;
            return nullptr;
        });
        EXPECT_EQ(r.fault, win32::PictureFault::bad_format);
        EXPECT_NE(r.why.find("PNG"), std::string::npos) << r.why;
        EXPECT_FALSE(asked);
    }
}

}  // namespace
