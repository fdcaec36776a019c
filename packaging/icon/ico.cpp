/*
 * Converts icon pictures between files, 8-bit RGBA bytes and the packed 32-bit ARGB pixels that
 * the win32 layer works in. decode_ico and scaled hand the decoding and resampling to that layer
 * and only repack pixels around it, while PNG data goes through libpng's simplified API. read_png
 * chains read_file and decode_png. Failures found here are thrown as IconError, and no state is
 * kept between calls.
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
    // libpng wants the struct zeroed and its version set before the first call.
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, data.data(), data.size()))
        throw IconError(std::string("bad PNG picture: ") + image.message);
    image.format = PNG_FORMAT_RGBA;
    // Icons are small; anything large is a lie we refuse to allocate for.
    if (image.width == 0 || image.height == 0 || image.width > 1024 || image.height > 1024) {
        // After a successful begin the image holds decoder state that must be freed by hand; a
        // failed begin, and the finish call either way, free it themselves.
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
    // The reader calls back with the picture's real size, which matters when 0 x 0 was asked for,
    // and writes its pixels to the returned pointer; argb must not be resized after that.
    const win32::PictureResult r = win32::read_icon_file(file.data(), file.size(), width, height, [&](int w, int h) {
        out.width = w;
        out.height = h;
        argb.resize(std::size_t(w) * std::size_t(h));
        return argb.data();
    });
    if (!r) throw IconError(r.why);
    out.px.resize(argb.size() * 4);
    for (std::size_t i = 0; i < argb.size(); ++i) {
        // ARGB 0x80FF4000 becomes the bytes FF 40 00 80.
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
    // The extra parentheses keep this from being parsed as a function declaration.
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) throw IconError(path + ": read error");
    return bytes;
}

void write_png(const std::string& path, const Rgba& image) {
    // libpng is given no buffer length, so px must match the size exactly or it would read past
    // the end.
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
    // The limit holds the result to 4096 * 4096 * 4 bytes, 64 MiB. The source's px must hold width
    // * height * 4 bytes, as the loop below reads that many.
    if (image.width <= 0 || image.height <= 0 || width <= 0 || height <= 0 || width > 4096 || height > 4096)
        throw IconError("cannot scale to that size");
    // The layer's resampling, the one the window icon gets.
    std::vector<std::uint32_t> argb(std::size_t(image.width) * std::size_t(image.height));
    for (std::size_t i = 0; i < argb.size(); ++i) {
        const std::uint8_t* p = &image.px[i * 4];
        // The reverse of decode_ico's unpacking: FF 40 00 80 packs to 0x80FF4000.
        argb[i] = std::uint32_t(p[3]) << 24 | std::uint32_t(p[0]) << 16 | std::uint32_t(p[1]) << 8 | p[2];
    }
    const std::vector<std::uint32_t> to =
        win32::scale_icon_picture(argb.data(), image.width, image.height, width, height);
    Rgba out;
    out.width = width;
    out.height = height;
    out.px.resize(to.size() * 4);
    for (std::size_t i = 0; i < to.size(); ++i) {
        std::uint8_t* q = &out.px[i * 4];
        q[0] = std::uint8_t(to[i] >> 16);
        q[1] = std::uint8_t(to[i] >> 8);
        q[2] = std::uint8_t(to[i]);
        q[3] = std::uint8_t(to[i] >> 24);
    }
    return out;
}

Rgba read_png(const std::string& path) {
    // Kept outside the try: read_file's messages already carry the path, while decode_png's do not
    // and get it added below.
    const std::vector<std::uint8_t> bytes = read_file(path);
    try {
        return decode_png(bytes);
    } catch (const IconError& e) {
        throw IconError(path + ": " + e.what());
    }
}

}  // namespace pixgraph::icon
