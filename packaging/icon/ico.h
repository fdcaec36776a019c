// Reading one picture out of a Windows .ico file and writing it as a PNG,
// so the desktop can show the same icon the executables carry.
#ifndef PIXGRAPH_ICO_H
#define PIXGRAPH_ICO_H

#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace pixgraph::icon {

struct IconError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// 8-bit RGBA, rows top-down, no padding.
struct Rgba {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> px;
};

// Decodes the picture of the given size (the deepest one if several share
// it; 0 x 0: the largest) through the layer's bitmap reader: BMP pictures of 1, 4, 8, 24 and 32
// bits with their AND mask, and embedded PNG pictures. Throws IconError on
// anything it can't trust.
Rgba decode_ico(std::span<const std::uint8_t> file, int width, int height);

// The picture resampled to width x height: each new pixel the area-weighted
// mean of the old pixels it covers (alpha-weighted colours), so whole-number
// enlargements repeat pixels exactly and reductions average them.
Rgba scaled(const Rgba& image, int width, int height);

// Whole-file helpers; throw IconError with the path in the message.
std::vector<std::uint8_t> read_file(const std::string& path);
void write_png(const std::string& path, const Rgba& image);
Rgba read_png(const std::string& path);

}  // namespace pixgraph::icon

#endif
