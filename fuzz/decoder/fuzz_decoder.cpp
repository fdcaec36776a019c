// Feeds arbitrary bytes to the viewer's decoder as its image file.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "Viewer.h"
#include "layer/testing.h"

const char imageFileName[] = "CAT256.bmp";

namespace {

char scratch[] = "/tmp/fuzz_decoder_XXXXXX";
char home[4096];

}  // namespace

// Fontconfig keeps a few allocations of its own for the whole process; the
// layer suppresses them where it uses fonts, which this target may not link.
extern "C" __attribute__((weak)) const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    layer::testing::use_headless(1366, 768);
    HINSTANCE hInstance = GetModuleHandleA(nullptr);
    HWND hWnd = layer::testing::make_plain_window("DecoderFuzz");
    theSurface = new WinGr(hWnd, hInstance, 2);

    // The fuzzer's own paths (corpus, artifacts) are relative to the folder
    // it was started in, so the image folder is entered for each run only.
    if (!getcwd(home, sizeof home) || !mkdtemp(scratch)) std::abort();
    std::atexit([] {
        std::error_code ec;
        std::filesystem::remove_all(scratch, ec);
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (chdir(scratch) != 0) std::abort();
    FILE* f = std::fopen(imageFileName, "wb");
    if (!f) std::abort();
    if (size) std::fwrite(data, 1, size, f);
    std::fclose(f);
    DrawBitmapFile();
    if (chdir(home) != 0) std::abort();
    return 0;
}
