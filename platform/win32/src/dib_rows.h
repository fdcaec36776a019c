// Rows of an uncompressed device-independent bitmap, as bitmap files and the
// bitmap pictures of icon files hold them.
#ifndef LAYER_DIB_ROWS_H
#define LAYER_DIB_ROWS_H

#include <cstddef>
#include <cstdint>
#include <string>

namespace win32::dib {

struct Format {
    int bits = 0;  // 1, 2, 4, 8, 16, 24 or 32
    const std::uint32_t* palette = nullptr;  // 2^bits entries, 0x00RRGGBB, for bits <= 8
    std::uint32_t masks[3] = {};  // red, green, blue, for 16 and 32 bits
};

// Why Windows refuses these masks; empty when it reads them.
std::string refused_masks(const std::uint32_t masks[3]);

// Unpacks `height` rows of `width` pixels, `stride` bytes apart (the bottom
// row first unless top_down), into `out` top-down as 0x00RRGGBB. A channel of
// n < 8 bits is scaled to v * 255 / (2^n - 1), a wider one keeps its top 8.
void unpack(const unsigned char* rows, std::size_t stride, long long width, long long height, bool top_down,
            const Format& format, std::uint32_t* out);

}  // namespace win32::dib

#endif
