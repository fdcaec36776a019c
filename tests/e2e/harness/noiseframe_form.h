// Where noiseframe's form and its parts appear on the 1366 x 768 test screen,
// and small helpers its tests share.
#ifndef E2E_NOISEFRAME_FORM_H
#define E2E_NOISEFRAME_FORM_H

#include "harness.h"

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace e2e {

constexpr int kFrame = 4, kCaption = 23;  // client origin inside the outer rectangle
constexpr std::uint32_t kFace = 0xD4D0C8;  // the form's colour (clBtnFace)
const Geometry kForm{225, 140, 470, 553, true};
constexpr int kBoxW = 457, kBoxH = 481;  // Image1
constexpr int kButtonX = 8 + 75 / 2, kButtonY = 488 + 25 / 2;  // the middle of "Рамка"

using Bytes = std::vector<unsigned char>;

inline Bytes read_all(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void write_all(const std::string& path, const Bytes& b) {
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
}

inline std::uint32_t u32(const Bytes& b, std::size_t at) {
    return std::uint32_t(b[at]) | std::uint32_t(b[at + 1]) << 8 | std::uint32_t(b[at + 2]) << 16 |
        std::uint32_t(b[at + 3]) << 24;
}

// Empty when `frame` is a well-formed result for `source`: its length and
// its bytes before the pixel data.
inline std::string check_frame(const Bytes& frame, const Bytes& source) {
    if (frame.size() != source.size())
        return std::to_string(frame.size()) + " bytes, want " + std::to_string(source.size());
    const std::size_t P = std::min<std::size_t>(u32(source, 10), source.size());
    const auto at = std::mismatch(source.begin(), source.begin() + std::ptrdiff_t(P), frame.begin());
    if (at.first != source.begin() + std::ptrdiff_t(P))
        return "byte " + std::to_string(at.first - source.begin()) + " before the pixel data changed";
    return {};
}

// Polls the form's image box (the form at its place) until it shows the
// picture of `file` at its top-left; the last shot and how it differed.
inline bool box_shows(Desktop& desk, const std::string& file, Image& last, std::string& last_diff) {
    const Image bmp = load_bmp(file);
    const Image want = crop(bmp, 0, 0, std::min(bmp.width, kBoxW), std::min(bmp.height, kBoxH));
    bool ok = false;
    last = desk.wait_shot(
        kForm.x + kFrame, kForm.y + kCaption, want.width, want.height,
        [&](const Image& i) { return diff(i, want).empty(); }, kDrawTimeout, ok);
    last_diff = diff(last, want);
    return ok;
}

}  // namespace e2e

#endif
