// The one reader of bitmap pictures held in memory: bitmap files (.bmp) as
// Windows shows them, and the pictures of icon files (.ico).
#ifndef LAYER_BITMAP_FILE_H
#define LAYER_BITMAP_FILE_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>
#include <string>
#include <vector>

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

// A bitmap file checked as read_bitmap_file checks it, its pixels left in
// the file's bytes (which must outlive it) until they are asked for.
class BitmapFile {
public:
    PictureResult open(const unsigned char* data, std::size_t size);
    int width() const { return int(width_); }
    int height() const { return int(height_); }
    // Its rows can be unpacked a part at a time (it is not run-length encoded).
    bool in_parts() const { return !compressed_; }
    // All of it, as read_bitmap_file reads it.
    PictureResult read(const PictureSink& sink) const { return read_bitmap_file(data_, size_, sink); }
    // Rows [top, top + rows) of the picture counted top-down, each from its
    // left edge to column `right`, into `out`, `right` pixels to a row. Only
    // for a file in parts, within its size.
    void unpack_rows(int top, int rows, int right, std::uint32_t* out) const;

private:
    const unsigned char* data_ = nullptr;
    std::size_t size_ = 0;
    long long width_ = 0, height_ = 0;
    bool top_down_ = false, compressed_ = false;
    int bits_ = 0;
    std::uint32_t masks_[3] = {};
    std::size_t pixels_at_ = 0, stride_ = 0;
    std::vector<std::uint32_t> palette_;
};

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
