/*
 * Converts pictures between icon or PNG bytes and Rgba buffers, and resamples them. Both decoders
 * end in the same tightly packed R, G, B, A layout, which scaled and write_png take as input.
 * Icons go through the win32 layer's reader, while read_png loads a file with read_file and
 * decodes it with libpng's simplified API. Failures surface as IconError, and the functions that
 * are given a path put it at the front of the message.
 */
#include "ico.h"

#include <win32/bitmap_file.h>

#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

namespace pixgraph::icon {
namespace {

Rgba decode_png(std::span<const std::uint8_t> data) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    // This step reads only the header, which makes the size known before any pixel memory is
    // allocated.
    if (!png_image_begin_read_from_memory(&image, data.data(), data.size()))
        throw IconError(std::string("bad PNG picture: ") + image.message);
    // Setting the format between the two calls makes libpng convert whatever the file holds to
    // 8-bit RGBA.
    image.format = PNG_FORMAT_RGBA;
    // Icons are small; anything large is a lie we refuse to allocate for.
    if (image.width == 0 || image.height == 0 || image.width > 1024 || image.height > 1024) {
        // Leaving between begin and finish must release libpng's state by hand;
        // png_image_finish_read does so itself, even when it fails.
        png_image_free(&image);
        throw IconError("PNG picture of unusable size");
    }
    Rgba out;
    out.width = int(image.width);
    out.height = int(image.height);
    out.px.resize(std::size_t(out.width) * out.height * 4);
    if (!png_image_finish_read(&image, nullptr, out.px.data(), 0, nullptr))
        throw IconError(std::string("bad PNG picture: ") + image.message);
    return out;
}

}  // namespace

Rgba decode_ico(std::span<const std::uint8_t> file, int width, int height) {
    std::vector<std::uint32_t> argb;
    Rgba out;
    // The reader reports the size of the picture it chose through the callback, which makes room
    // for it and hands back the buffer to fill. The result's size therefore comes from there, not
    // from the arguments, which may be 0 x 0.
    const win32::PictureResult r = win32::read_icon_file(file.data(), file.size(), width, height, [&](int w, int h) {
        out.width = w;
        out.height = h;
        argb.resize(std::size_t(w) * std::size_t(h));
        return argb.data();
    });
    if (!r) throw IconError(r.why);
    out.px.resize(argb.size() * 4);
    // Each value is 0xAARRGGBB and is split by shifts, whatever the byte order of the machine:
    // 0x80FF4000 becomes FF 40 00 80.
    for (std::size_t i = 0; i < argb.size(); ++i) {
        out.px[i * 4] = std::uint8_t(argb[i] >> 16);
        out.px[i * 4 + 1] = std::uint8_t(argb[i] >> 8);
        out.px[i * 4 + 2] = std::uint8_t(argb[i]);
        out.px[i * 4 + 3] = std::uint8_t(argb[i] >> 24);
    }
    return out;
}

std::vector<std::uint8_t> read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw IconError(path + ": cannot open");
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) throw IconError(path + ": read error");
    return bytes;
}

void write_png(const std::string& path, const Rgba& image) {
    // libpng is given only a pointer and a size, so px must hold exactly width * height * 4 bytes
    // or it would read past the end.
    if (image.width <= 0 || image.height <= 0 || image.px.size() != std::size_t(image.width) * image.height * 4)
        throw IconError(path + ": nothing to write");
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    png.width = png_uint_32(image.width);
    png.height = png_uint_32(image.height);
    png.format = PNG_FORMAT_RGBA;
    // Write beside the target and rename, so a failed run leaves no half file.
    const std::string tmp = path + ".tmp";
    if (!png_image_write_to_file(&png, tmp.c_str(), 0, image.px.data(), 0, nullptr)) {
        std::remove(tmp.c_str());
        throw IconError(path + ": " + png.message);
    }
    if (std::rename(tmp.c_str(), path.c_str()) != 0) {
        std::remove(tmp.c_str());
        throw IconError(path + ": cannot rename into place");
    }
}

Rgba scaled(const Rgba& image, int width, int height) {
    if (image.width <= 0 || image.height <= 0 || width <= 0 || height <= 0 || width > 4096 || height > 4096)
        throw IconError("cannot scale to that size");
    // Spans of old pixels under one new pixel, in units where an old pixel
    // is `height` (or `width`) long and a new one image.height (image.width).
    Rgba out;
    out.width = width;
    out.height = height;
    out.px.resize(std::size_t(width) * std::size_t(height) * 4);
    auto overlap = [](long a0, long a1, long b0, long b1) { return std::max(0L, std::min(a1, b1) - std::max(a0, b0)); };
    for (int y = 0; y < height; ++y) {
        // Whole-number units keep the spans exact. Going from 2 pixels to 3, new pixel 1 covers
        // 2..4 while the old ones cover 0..3 and 3..6, so each overlaps it by 1 and they count
        // equally.
        const long y0 = long(y) * image.height, y1 = y0 + image.height;
        for (int x = 0; x < width; ++x) {
            const long x0 = long(x) * image.width, x1 = x0 + image.width;
            double sum[4] = {0, 0, 0, 0}, area = 0;
            for (int sy = int(y0 / height); sy < image.height && long(sy) * height < y1; ++sy) {
                const long wy = overlap(y0, y1, long(sy) * height, long(sy + 1) * height);
                for (int sx = int(x0 / width); sx < image.width && long(sx) * width < x1; ++sx) {
                    const long w = wy * overlap(x0, x1, long(sx) * width, long(sx + 1) * width);
                    if (w == 0) continue;
                    const std::uint8_t* p =
                        &image.px[(std::size_t(sy) * std::size_t(image.width) + std::size_t(sx)) * 4];
                    const double a = p[3] / 255.0;
                    // Colours are weighted by alpha so that hidden colour in transparent pixels
                    // does not bleed in. Equal parts of opaque red and fully transparent green
                    // give red 255, green 0 and alpha 128.
                    for (int c = 0; c < 3; ++c) sum[c] += double(w) * a * p[c];
                    sum[3] += double(w) * p[3];
                    area += double(w);
                }
            }
            std::uint8_t* q = &out.px[(std::size_t(y) * std::size_t(width) + std::size_t(x)) * 4];
            // The new pixels exactly tile the old image, so area is image.width * image.height for
            // each of them and cannot be 0.
            const double alpha = sum[3] / area;
            for (int c = 0; c < 3; ++c)
                q[c] = alpha > 0 ? std::uint8_t(std::lround(std::min(255.0, sum[c] / area * 255.0 / alpha))) : 0;
            q[3] = std::uint8_t(std::lround(alpha));
        }
    }
    return out;
}

Rgba read_png(const std::string& path) {
    // Kept outside the try block because read_file already puts the path in its messages;
    // decode_png knows no path.
    const std::vector<std::uint8_t> bytes = read_file(path);
    try {
        return decode_png(bytes);
    } catch (const IconError& e) {
        throw IconError(path + ": " + e.what());
    }
}

}  // namespace pixgraph::icon
