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

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    layer::testing::use_headless(1366, 768);
    WNDCLASSA wc{};
    wc.lpfnWndProc = DefWindowProcA;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "DecoderFuzz";
    RegisterClassA(&wc);
    HINSTANCE hInstance = wc.hInstance;
    HWND hWnd = CreateWindowExA(0, "DecoderFuzz", "fuzz", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT,
                                CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, hInstance, nullptr);
    theSurface = new WinGr(hWnd, hInstance, 2);

    static char dir[] = "/tmp/fuzz_decoder_XXXXXX";
    if (!mkdtemp(dir) || chdir(dir) != 0) std::abort();
    std::atexit([] {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FILE* f = std::fopen(imageFileName, "wb");
    if (!f) std::abort();
    if (size) std::fwrite(data, 1, size, f);
    std::fclose(f);
    DrawBitmapFile();
    return 0;
}
