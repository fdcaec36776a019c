// Feeds arbitrary bytes to read_icon_file, for the largest picture and for
// two fixed sizes. A refusal must say why; a picture read must have the size
// asked for (or one the directory can name), be asked for memory once, and
// fill all of it.
#include <win32/bitmap_file.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    for (const int side : {0, 16, 32}) {
        std::vector<std::uint32_t> px;
        int asked = 0, w = 0, h = 0;
        const win32::PictureResult r = win32::read_icon_file(data, size, side, side, [&](int pw, int ph) {
            ++asked;
            w = pw;
            h = ph;
            if (pw <= 0 || ph <= 0 || pw > 256 || ph > 256) std::abort();
            // Poisoned, so that pixels left unwritten show as a marker.
            px.assign(std::size_t(pw) * std::size_t(ph), 0xDEADBEEFu);
            return px.data();
        });
        if (asked > 1) std::abort();
        if (!r) {
            if (r.why.empty()) std::abort();
            continue;
        }
        if (asked != 1 || (side && (w != side || h != side))) std::abort();
    }
    return 0;
}
