// Small helpers shared by the drawing tests.
#ifndef GDI_TEST_UTIL_H
#define GDI_TEST_UTIL_H

#include <windows.h>

#include <cstdint>
#include <vector>

// A memory DC with a w x h 32-bit top-down DIB section selected.
struct MemSurface {
    HDC dc = nullptr;
    HBITMAP bmp = nullptr;
    HGDIOBJ old = nullptr;
    std::uint32_t* bits = nullptr;
    int w = 0, h = 0;

    MemSurface(int width, int height, std::uint32_t fill = 0xFFFFFF) : w(width), h(height) {
        dc = CreateCompatibleDC(nullptr);
        BITMAPINFO bi{};
        bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        bi.bmiHeader.biWidth = w;
        bi.bmiHeader.biHeight = -h;
        bi.bmiHeader.biPlanes = 1;
        bi.bmiHeader.biBitCount = 32;
        bi.bmiHeader.biCompression = BI_RGB;
        void* p = nullptr;
        bmp = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &p, nullptr, 0);
        bits = static_cast<std::uint32_t*>(p);
        old = SelectObject(dc, bmp);
        for (int i = 0; i < w * h; ++i) bits[i] = fill;
    }
    ~MemSurface() {
        SelectObject(dc, old);
        DeleteObject(bmp);
        DeleteDC(dc);
    }
    MemSurface(const MemSurface&) = delete;
    MemSurface& operator=(const MemSurface&) = delete;

    std::uint32_t at(int x, int y) const { return bits[y * w + x]; }
    std::vector<std::uint32_t> pixels() const { return std::vector<std::uint32_t>(bits, bits + w * h); }
};

// rows: one byte per row, most significant bit leftmost, padded to 16 bits.
inline HBITMAP mono_bitmap(const std::vector<std::uint8_t>& rows) {
    std::vector<std::uint8_t> bits;
    for (auto r : rows) {
        bits.push_back(r);
        bits.push_back(0xFF);
    }
    return CreateBitmap(8, int(rows.size()), 1, 1, bits.data());
}

#endif
