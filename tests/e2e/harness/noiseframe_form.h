// Where noiseframe's form and its parts appear on the 1366 x 768 test screen,
// and small file helpers its tests share.
#ifndef E2E_NOISEFRAME_FORM_H
#define E2E_NOISEFRAME_FORM_H

#include "harness.h"

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace e2e {

constexpr int kFrame = 4, kCaption = 23;    // client origin inside the outer rectangle
constexpr std::uint32_t kFace = 0xD4D0C8;   // the form's colour (clBtnFace)
const Geometry kForm{225, 140, 470, 553, true};
constexpr int kBoxW = 457, kBoxH = 481;     // Image1
constexpr int kButtonX = 8 + 75 / 2, kButtonY = 488 + 25 / 2;  // the middle of "Рамка"

using Bytes = std::vector<unsigned char>;

inline Bytes read_all(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace e2e

#endif
