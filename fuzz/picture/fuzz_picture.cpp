// Feeds arbitrary bytes to TPicture::LoadFromFile as "x.bmp". A refusal must
// be the library's Exception; a picture that loads must have a sane size,
// draw without trouble, and leave no GDI object behind once freed. The file
// itself is never changed.
#include <vcl.h>

#include "win32/testing.h"

#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

// Fontconfig keeps a few allocations of its own for the whole process.
extern "C" __attribute__((weak)) const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

namespace {

std::string file;
const char* folder = nullptr;
char home[4096];
HDC screen_dc = nullptr;

std::vector<unsigned char> read_back() {
    std::vector<unsigned char> bytes;
    FILE* f = std::fopen(file.c_str(), "rb");
    if (!f) std::abort();
    unsigned char buf[65536];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.insert(bytes.end(), buf, buf + n);
    std::fclose(f);
    return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    win32::testing::use_headless(1024, 768);
    // A memory-backed folder where there is one, as the file is rewritten
    // for every input. The picture is loaded by a name relative to it, so
    // that the case-blind lookup reads only that folder; the fuzzer's own
    // paths are relative to the folder it was started in, which each run
    // returns to.
    static char dir[] = "/dev/shm/fuzz_picture_XXXXXX";
    static char fallback[] = "/tmp/fuzz_picture_XXXXXX";
    folder = mkdtemp(dir);
    if (!folder) folder = mkdtemp(fallback);
    if (!folder || !getcwd(home, sizeof home)) std::abort();
    file = std::string(folder) + "/x.bmp";
    std::atexit([] {
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    });
    screen_dc = GetDC(nullptr);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FILE* f = std::fopen(file.c_str(), "wb");
    if (!f) std::abort();
    if (size && std::fwrite(data, 1, size, f) != size) std::abort();
    std::fclose(f);

    const int before = win32::testing::gdi_counts().total();
    {
        TPicture picture;
        bool loaded = true;
        try {
            if (chdir(folder) != 0) std::abort();
            picture.LoadFromFile("x.bmp");
        } catch (const Exception&) {
            loaded = false;
        }
        if (chdir(home) != 0) std::abort();
        if (loaded) {
            const int w = picture.Width(), h = picture.Height();
            if (w <= 0 || h <= 0 || !picture.Graphic() || picture.Graphic()->Empty()) std::abort();
            // Drawn into a small target, by a corner and the middle: once
            // from the file as read, once from the bitmap made of it.
            HDC mem = CreateCompatibleDC(screen_dc);
            HBITMAP target = CreateCompatibleBitmap(screen_dc, 64, 64);
            HGDIOBJ old = SelectObject(mem, target);
            const RECT clip{0, 0, 64, 64};
            picture.Graphic()->Draw(mem, 0, 0, clip);
            picture.Graphic()->Draw(mem, 32 - w / 2, 32 - h / 2, clip);
            BITMAP bm{};
            if (!GetObjectA(picture.Bitmap()->Handle(), sizeof bm, &bm) || bm.bmWidth != w ||
                std::abs(bm.bmHeight) != h)
                std::abort();
            picture.Graphic()->Draw(mem, 32 - w / 2, 32 - h / 2, clip);
            SelectObject(mem, old);
            DeleteObject(target);
            DeleteDC(mem);
        }
    }
    if (win32::testing::gdi_counts().total() != before) std::abort();  // a GDI object leaked

    const std::vector<unsigned char> back = read_back();
    if (back.size() != size || !std::equal(back.begin(), back.end(), data)) std::abort();  // the file was changed
    return 0;
}
