// The one reader of bitmap pictures held in memory: bitmap files (.bmp) as
// Windows shows them, and the pictures of icon files (.ico).
#ifndef LAYER_BITMAP_FILE_H
#define LAYER_BITMAP_FILE_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>
#include <string>

namespace win32 {

enum class PictureFault { none, bad_format, no_memory };

struct PictureResult {
    PictureFault fault = PictureFault::none;
    std::string why;  // empty when read
    explicit operator bool() const { return fault == PictureFault::none; }
};

// Where the pixels go: called once with the picture's size, returns
// width * height pixels (rows top-down, no padding) or null for no memory.
using PictureSink = std::function<std::uint32_t*(int width, int height)>;

// A bitmap file, from its "BM" on. Pixels are 0x00RRGGBB. A header never makes
// the reader ask for more pixels than the file's bytes can describe.
PictureResult read_bitmap_file(const unsigned char* data, std::size_t size, const PictureSink& sink);

// The width x height picture of an icon file (the deepest if several share
// the size; 0 x 0: the largest). Pixels are 0xAARRGGBB, alpha 0 where the
// icon is transparent.
PictureResult read_icon_file(const unsigned char* data, std::size_t size, int width, int height,
                             const PictureSink& sink);

// An icon's 0xAARRGGBB picture resampled to width x height (both 1 to 4096;
// empty otherwise): each new pixel the area-weighted mean of the old pixels
// it covers, colours weighted by alpha, so whole-number enlargements repeat
// pixels exactly and reductions average them.
std::vector<std::uint32_t> scale_icon_picture(const std::uint32_t* pixels, int old_width, int old_height, int width,
                                              int height);

}  // namespace win32

#endif
