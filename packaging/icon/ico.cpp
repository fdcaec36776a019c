#include "ico.h"

#include <png.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

namespace pixgraph::icon {
namespace {

std::uint32_t u16(std::span<const std::uint8_t> b, std::size_t at) {
    return std::uint32_t(b[at]) | std::uint32_t(b[at + 1]) << 8;
}

std::uint32_t u32(std::span<const std::uint8_t> b, std::size_t at) {
    return u16(b, at) | u16(b, at + 2) << 16;
}

std::int32_t s32(std::span<const std::uint8_t> b, std::size_t at) {
    return std::int32_t(u32(b, at));
}

struct Entry {
    int width;
    int height;
    int bits;
    std::span<const std::uint8_t> data;
};

constexpr std::uint8_t png_signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};

bool is_png(std::span<const std::uint8_t> data) {
    return data.size() >= 8 && std::memcmp(data.data(), png_signature, 8) == 0;
}

Rgba decode_png(std::span<const std::uint8_t> data) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, data.data(), data.size()))
        throw IconError(std::string("bad PNG picture: ") + image.message);
    image.format = PNG_FORMAT_RGBA;
    // Icons are small; anything large is a lie we refuse to allocate for.
    if (image.width == 0 || image.height == 0 || image.width > 1024 || image.height > 1024) {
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

// A BMP picture inside an icon: info header, palette, colour rows and a
// one-bit AND mask, both bottom-up, rows padded to 4 bytes.
Rgba decode_bmp(std::span<const std::uint8_t> data, int width, int height) {
    if (data.size() < 40) throw IconError("picture header is truncated");
    const std::uint32_t header_size = u32(data, 0);
    if (header_size < 40 || header_size > data.size()) throw IconError("picture header has a bad size");
    const std::int32_t bw = s32(data, 4);
    const std::int32_t bh = s32(data, 8);
    const std::uint32_t bits = u16(data, 14);
    const std::uint32_t compression = u32(data, 16);
    const std::uint32_t colours_used = u32(data, 32);

    if (bw != width) throw IconError("picture width differs from the directory");
    bool has_mask;
    if (bh == 2 * height)
        has_mask = true;
    else if (bh == height)
        has_mask = false;
    else
        throw IconError("picture height differs from the directory");
    if (compression != 0) throw IconError("compressed pictures are not supported");
    if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32)
        throw IconError("unsupported bit depth " + std::to_string(bits));

    std::uint64_t palette_size = 0;
    if (bits <= 8) {
        palette_size = colours_used ? colours_used : (1u << bits);
        if (palette_size > (1u << bits)) throw IconError("palette is larger than the bit depth allows");
    }
    const std::uint64_t stride = (std::uint64_t(width) * bits + 31) / 32 * 4;
    const std::uint64_t mask_stride = (std::uint64_t(width) + 31) / 32 * 4;
    const std::uint64_t palette_at = header_size;
    const std::uint64_t pixels_at = palette_at + palette_size * 4;
    const std::uint64_t mask_at = pixels_at + stride * height;
    const std::uint64_t end = mask_at + (has_mask ? mask_stride * height : 0);
    if (end > data.size()) throw IconError("picture data is truncated");

    Rgba out;
    out.width = width;
    out.height = height;
    out.px.assign(std::size_t(width) * height * 4, 0);
    bool any_alpha = false;
    for (int y = 0; y < height; ++y) {
        const std::size_t row = std::size_t(pixels_at + stride * std::uint64_t(height - 1 - y));
        for (int x = 0; x < width; ++x) {
            std::uint8_t* p = &out.px[(std::size_t(y) * width + x) * 4];
            std::size_t quad = 0;
            if (bits <= 8) {
                const std::size_t bit = std::size_t(x) * bits;
                const std::uint8_t byte = data[row + bit / 8];
                const unsigned index = (byte >> (8 - bits - bit % 8)) & ((1u << bits) - 1);
                if (index >= palette_size) throw IconError("pixel outside the palette");
                quad = std::size_t(palette_at + index * 4);
            } else {
                quad = row + std::size_t(x) * (bits / 8);
            }
            p[0] = data[quad + 2];
            p[1] = data[quad + 1];
            p[2] = data[quad];
            p[3] = 255;
            if (bits == 32) {
                p[3] = data[quad + 3];
                any_alpha = any_alpha || p[3] != 0;
            }
        }
    }
    // A 32-bit picture with all alpha zero is an old-style one: its mask rules.
    const bool use_mask = has_mask && !(bits == 32 && any_alpha);
    if (bits == 32 && !any_alpha)
        for (std::size_t i = 3; i < out.px.size(); i += 4) out.px[i] = 255;
    if (use_mask) {
        for (int y = 0; y < height; ++y) {
            const std::size_t row = std::size_t(mask_at + mask_stride * std::uint64_t(height - 1 - y));
            for (int x = 0; x < width; ++x)
                if (data[row + x / 8] & (0x80 >> (x % 8))) out.px[(std::size_t(y) * width + x) * 4 + 3] = 0;
        }
    }
    return out;
}

}  // namespace

Rgba decode_ico(std::span<const std::uint8_t> file, int width, int height) {
    if (file.size() < 6) throw IconError("file is too short for an icon");
    if (u16(file, 0) != 0 || u16(file, 2) != 1) throw IconError("not an icon file");
    const std::size_t count = u16(file, 4);
    if (count == 0) throw IconError("icon holds no pictures");
    if (6 + count * 16 > file.size()) throw IconError("icon directory is truncated");

    const Entry* best = nullptr;
    std::vector<Entry> entries;
    entries.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t e = 6 + i * 16;
        const int w = file[e] ? file[e] : 256;
        const int h = file[e + 1] ? file[e + 1] : 256;
        const std::uint64_t size = u32(file, e + 8);
        const std::uint64_t offset = u32(file, e + 12);
        if (offset + size > file.size()) throw IconError("picture lies outside the file");
        entries.push_back({w, h, int(u16(file, e + 6)), file.subspan(std::size_t(offset), std::size_t(size))});
    }
    for (const Entry& e : entries)
        if (e.width == width && e.height == height && (!best || e.bits > best->bits)) best = &e;
    if (!best)
        throw IconError("icon has no " + std::to_string(width) + " x " + std::to_string(height) + " picture");

    if (is_png(best->data)) {
        Rgba out = decode_png(best->data);
        if (out.width != width || out.height != height) throw IconError("PNG picture differs from the directory");
        return out;
    }
    return decode_bmp(best->data, width, height);
}

std::vector<std::uint8_t> read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw IconError(path + ": cannot open");
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) throw IconError(path + ": read error");
    return bytes;
}

void write_png(const std::string& path, const Rgba& image) {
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

Rgba read_png(const std::string& path) {
    const std::vector<std::uint8_t> bytes = read_file(path);
    try {
        return decode_png(bytes);
    } catch (const IconError& e) {
        throw IconError(path + ": " + e.what());
    }
}

}  // namespace pixgraph::icon
