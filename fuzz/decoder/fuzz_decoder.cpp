// Feeds arbitrary bytes to the viewer's decoder as its image file. The
// decoder reaches its surface only through SetViewSize, SetPaletteEntry and
// PutPixel, so this target supplies those itself and checks every call
// against the view the decoder asked for, instead of drawing into a window:
// that keeps each input cheap enough for a deep search.
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iterator>

#include "Viewer.h"

const char imageFileName[] = "CAT256.bmp";

namespace {

char scratch[] = "/dev/shm/fuzz_decoder_XXXXXX";
char scratchFallback[] = "/tmp/fuzz_decoder_XXXXXX";
const char* folder = nullptr;
char home[4096];

// What the decoder has told its surface during one input.
struct Observed {
    int viewCalls = 0;
    int viewWidth = 0;
    int viewHeight = 0;
    bool paletteSet[256] = {};
    std::size_t pixels = 0;
    int lastX = 0, lastY = 0;
    bool topDown = false;  // rows come from the top of the view down
};
Observed seen;

// The checks below are the oracle, not code under test: left out of the
// coverage the fuzzer steers by, which also keeps each pixel cheap.
#define ORACLE __attribute__((no_sanitize("coverage")))

}  // namespace

// Not used by the decoder; the surface it names is only needed to link.
WinGr* theSurface = nullptr;

ORACLE void SetViewSize(int width, int height) {
    if (++seen.viewCalls != 1) std::abort();  // the view is set once, before any pixel
    if (height < 1) std::abort();
    seen.viewWidth = width;
    seen.viewHeight = height;
}

ORACLE void SetPaletteEntry(int index, int) {
    if (seen.viewCalls != 1) std::abort();
    if (index < 0 || index > 255 || (pixelDepth == 4 && index > 15)) std::abort();
    seen.paletteSet[index] = true;
}

ORACLE void PutPixel(int& x, int& y, int& color) {
    if (seen.viewCalls != 1) std::abort();
    // Inside the view and below its empty first row (a view whose height
    // saturated at INT_MAX is one short of the image).
    if (x < 0 || x >= seen.viewWidth || y < 1 || (y >= seen.viewHeight && seen.viewHeight != INT_MAX)) std::abort();
    if (pixelDepth == 4 || pixelDepth == 8) {
        if (color < 0 || color >= (1 << pixelDepth) || !seen.paletteSet[color]) std::abort();
    } else if (pixelDepth == 24 || pixelDepth == 32) {
        if (color < 0 || color > 0xFFFFFF) std::abort();
    } else {
        std::abort();  // other depths plot nothing
    }
    // Rows in file order, each left to right: every pixel at most once.
    const bool nextRow = seen.topDown ? y > seen.lastY : y < seen.lastY;
    if (seen.pixels > 0 && !(nextRow || (y == seen.lastY && x > seen.lastX))) std::abort();
    seen.lastX = x;
    seen.lastY = y;
    ++seen.pixels;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // A memory-backed folder where there is one: the file is rewritten for
    // every input. The fuzzer's own paths (corpus, artifacts) are relative to
    // the folder it was started in, so the image folder is entered for each
    // run only.
    folder = mkdtemp(scratch);
    if (!folder) folder = mkdtemp(scratchFallback);
    if (!folder || !getcwd(home, sizeof home)) std::abort();
    std::atexit([] {
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (chdir(folder) != 0) std::abort();
    FILE* f = std::fopen(imageFileName, "wb");
    if (!f) std::abort();
    if (size && std::fwrite(data, 1, size, f) != size) std::abort();
    std::fclose(f);

    seen.viewCalls = 0;
    std::fill(std::begin(seen.paletteSet), std::end(seen.paletteSet), false);
    seen.pixels = 0;
    // Only the longer headers have a signed height.
    seen.topDown =
        size >= 26 && !(data[14] == 12 && data[15] == 0 && data[16] == 0 && data[17] == 0) && (data[25] & 0x80) != 0;
    pixelDepth = 0;
    DrawBitmapFile();
    if (chdir(home) != 0) std::abort();

    // A file too short for its header or without the signature is refused:
    // nothing drawn, the view left alone, and the refusal kept for the box.
    const bool refused = size < 54 || data[0] != 'B' || data[1] != 'M';
    if (refused && seen.viewCalls != 0) std::abort();
    if (!refused && seen.viewCalls != 1) std::abort();
    if (refused != (DrawRefusal() != nullptr)) std::abort();
    // A file read but not drawn plots nothing.
    if (DrawFailure() && (refused || seen.pixels != 0)) std::abort();
    // Pixels the file cannot hold: eight a byte at one bit, and at most 255
    // for every two bytes of run-length data.
    const bool runs = size >= 34 && data[30] >= 1 && data[30] <= 2 && data[31] == 0 && data[32] == 0 && data[33] == 0;
    if (seen.pixels > (runs ? 128 : 8) * size) std::abort();
    return 0;
}
