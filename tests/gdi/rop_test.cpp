// Block transfers by every ternary raster operation, checked bit by bit
// against the operation's truth table; the named operations against their
// documented formulas; bitmaps made at every depth CreateBitmap documents.
#include <windows.h>

#include "gdi_test_util.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int n = 8;  // the block, and the pattern brush, are n x n

// The three operands of a ternary operation: pattern, source and destination. Each vector gets n *
// n entries, so one index names the same pixel in all three.
struct Planes {
    std::vector<std::uint32_t> p, s, d;  // 0x00RRGGBB, row by row
};

Planes random_planes(unsigned seed) {
    // The sequence of mt19937 is fixed by the standard for a given seed, so a failing run can be
    // repeated with the same planes.
    std::mt19937 gen(seed);
    Planes pl;
    for (auto* v : {&pl.p, &pl.s, &pl.d})
        for (int i = 0; i < n * n; ++i) v->push_back(gen() & 0xFFFFFFu);
    return pl;
}

// One transfer of the planes by rop; what the destination holds after it.
std::vector<std::uint32_t> transfer(const Planes& pl, DWORD rop, BOOL* result = nullptr) {
    // Fresh surfaces for each transfer keep the result of one operation from becoming the
    // destination of the next.
    MemSurface dst(n, n), src(n, n);
    for (int i = 0; i < n * n; ++i) {
        dst.bits[i] = pl.d[std::size_t(i)];
        src.bits[i] = pl.s[std::size_t(i)];
    }
    // At 32 bits a row is n * 4 bytes, already a multiple of two, so the plane can be passed as it
    // is, without row padding. The pattern is as large as the block, so pattern pixel i falls on
    // destination pixel i.
    HBITMAP pattern = CreateBitmap(n, n, 1, 32, pl.p.data());
    HBRUSH brush = CreatePatternBrush(pattern);
    // BitBlt takes its pattern operand from the brush selected into the destination DC. The old
    // brush must go back in before the pattern brush is deleted, since a brush should not be
    // deleted while a DC holds it.
    HGDIOBJ old = SelectObject(dst.dc, brush);
    BOOL ok = BitBlt(dst.dc, 0, 0, n, n, src.dc, 0, 0, rop);
    if (result) *result = ok;
    SelectObject(dst.dc, old);
    DeleteObject(brush);
    DeleteObject(pattern);
    return dst.pixels();
}

// The truth table read one bit at a time.
std::uint32_t by_table(unsigned op, std::uint32_t p, std::uint32_t s, std::uint32_t d) {
    std::uint32_t r = 0;
    for (int bit = 0; bit < 24; ++bit) {
        // The pattern bit weighs 4, the source bit 2 and the destination bit 1, giving a row from
        // 0 to 7; that bit of op is the result. For op 0xCC (binary 11001100) with p = 0, s = 1, d
        // = 0 the row is 2, and bit 2 of op is 1: the result is the source bit.
        unsigned row = ((p >> bit) & 1) << 2 | ((s >> bit) & 1) << 1 | ((d >> bit) & 1);
        r |= ((op >> row) & 1u) << bit;
    }
    return r;
}

TEST(RasterOps, EveryTernaryOperationFollowsItsTruthTable) {
    const Planes pl = random_planes(7);
    for (unsigned op = 0; op < 256; ++op) {
        // The low word only says how to compute the operation; any will do.
        BOOL ok = FALSE;
        // Operation 0xCC is sent here as 0x00CC0A5B, not as SRCCOPY's 0x00CC0020, so an
        // implementation that matches whole codes instead of the index in bits 16 to 23 fails.
        auto got = transfer(pl, DWORD(op) << 16 | 0x0A5Bu, &ok);
        ASSERT_TRUE(ok) << op;
        int wrong = 0;
        for (int i = 0; i < n * n; ++i)
            if (got[std::size_t(i)] != by_table(op, pl.p[std::size_t(i)], pl.s[std::size_t(i)], pl.d[std::size_t(i)]))
                ++wrong;
        // Wrong pixels are counted first, so a broken operation gives one failure with its number
        // rather than up to 64, and the loop still goes on to the others.
        EXPECT_EQ(wrong, 0) << "operation 0x" << std::hex << op;
    }
}

TEST(RasterOps, NamedOperationsDoWhatTheirNamesSay) {
    using F = std::function<std::uint32_t(std::uint32_t, std::uint32_t, std::uint32_t)>;
    // The formula takes its operands in the order p, s, d, the same order as by_table; the table's
    // lambdas leave the operands they don't use unnamed.
    struct Named {
        const char* name;
        DWORD rop;
        F f;
    };
    const Named named[] = {
        {"SRCCOPY", SRCCOPY, [](auto, auto s, auto) { return s; }},
        {"SRCPAINT", SRCPAINT, [](auto, auto s, auto d) { return s | d; }},
        {"SRCAND", SRCAND, [](auto, auto s, auto d) { return s & d; }},
        {"SRCINVERT", SRCINVERT, [](auto, auto s, auto d) { return s ^ d; }},
        {"SRCERASE", SRCERASE, [](auto, auto s, auto d) { return s & ~d; }},
        {"NOTSRCCOPY", NOTSRCCOPY, [](auto, auto s, auto) { return ~s; }},
        {"NOTSRCERASE", NOTSRCERASE, [](auto, auto s, auto d) { return ~(s | d); }},
        {"MERGECOPY", MERGECOPY, [](auto p, auto s, auto) { return p & s; }},
        {"MERGEPAINT", MERGEPAINT, [](auto, auto s, auto d) { return ~s | d; }},
        {"PATCOPY", PATCOPY, [](auto p, auto, auto) { return p; }},
        {"PATPAINT", PATPAINT, [](auto p, auto s, auto d) { return p | ~s | d; }},
        {"PATINVERT", PATINVERT, [](auto p, auto, auto d) { return p ^ d; }},
        {"DSTINVERT", DSTINVERT, [](auto, auto, auto d) { return ~d; }},
        {"BLACKNESS", BLACKNESS, [](auto, auto, auto) { return 0u; }},
        {"WHITENESS", WHITENESS, [](auto, auto, auto) { return 0xFFFFFFu; }},
    };
    const Planes pl = random_planes(11);
    for (const Named& c : named) {
        auto got = transfer(pl, c.rop);
        for (int i = 0; i < n * n; ++i) {
            const std::size_t k = std::size_t(i);
            // Formulas with ~ also set the top byte, which is no part of the colour, so it is
            // masked off before the comparison.
            ASSERT_EQ(got[k], c.f(pl.p[k], pl.s[k], pl.d[k]) & 0xFFFFFFu) << c.name << " pixel " << i;
        }
    }
}

TEST(RasterOps, BadInputIsRefusedAndDrawsNothing) {
    MemSurface dst(n, n, 0x123456), src(n, n, 0xABCDEF);
    struct Case {
        const char* what;
        // The call is stored rather than made in the table, so that the loop can clear the last
        // error immediately before it.
        std::function<BOOL()> call;
        DWORD error;
    };
    // The unknown-bits codes are valid ones with one bit added above the operation index:
    // 0x01CC0020 is SRCCOPY with bit 24 set, and 0x20F00021 is PATCOPY with bit 29 set. PATCOPY
    // needs no source, so there the null source DC can't be the reason for the refusal.
    const Case cases[] = {
        {"no destination", [&] { return BitBlt(nullptr, 0, 0, n, n, src.dc, 0, 0, SRCCOPY); }, ERROR_INVALID_HANDLE},
        {"no source", [&] { return BitBlt(dst.dc, 0, 0, n, n, nullptr, 0, 0, SRCPAINT); }, ERROR_INVALID_HANDLE},
        {"unknown bits", [&] { return BitBlt(dst.dc, 0, 0, n, n, src.dc, 0, 0, 0x01CC0020); }, ERROR_INVALID_PARAMETER},
        {"unknown bits, no source", [&] { return BitBlt(dst.dc, 0, 0, n, n, nullptr, 0, 0, 0x20F00021); },
         ERROR_INVALID_PARAMETER},
        {"PatBlt with a source", [&] { return PatBlt(dst.dc, 0, 0, n, n, SRCERASE); }, ERROR_INVALID_PARAMETER},
        {"PatBlt without a DC", [&] { return PatBlt(nullptr, 0, 0, n, n, PATCOPY); }, ERROR_INVALID_HANDLE},
    };
    for (const Case& c : cases) {
        // Without the reset, an error left by the previous case could pass for this one's.
        SetLastError(0);
        EXPECT_FALSE(c.call()) << c.what;
        EXPECT_EQ(GetLastError(), c.error) << c.what;
    }
    for (auto v : dst.pixels()) ASSERT_EQ(v, 0x123456u);
    // Operations without a source need none.
    EXPECT_TRUE(BitBlt(dst.dc, 0, 0, n, n, nullptr, 0, 0, DSTINVERT));
    // The inverse of 0x123456 in 24 bits is 0xFFFFFF - 0x123456 = 0xEDCBA9.
    EXPECT_EQ(dst.at(3, 3), 0xEDCBA9u);
}

TEST(DeviceBitmaps, EveryDocumentedDepthReadsItsBits) {
    struct Case {
        UINT bpp;
        std::vector<std::uint8_t> bits;  // 3 x 2 pixels, rows padded to 16 bits
        // Bytes per row after rounding up to a multiple of two: three pixels of 24 bits take 9
        // bytes and are stored in 10.
        LONG width_bytes;
        std::vector<COLORREF> want;  // row by row
    };
    const COLORREF red = RGB(255, 0, 0), green = RGB(0, 255, 0), white = RGB(255, 255, 255), black = 0;
    // Within a byte the leftmost pixel has the highest bits: 0xA0 is 1, 0, 1 at one bit per pixel,
    // and 0x9A is 9, then 10, at four. Words of 16 bits are little-endian, and 24 and 32 bit
    // pixels are stored blue, green, red, so bytes 1, 2, 3 read back as RGB(3, 2, 1).
    const Case cases[] = {
        {1, {0xA0, 0, 0x40, 0}, 2, {white, black, white, black, white, black}},
        // The sixteen colours of the VGA: 9 red, 10 green, 15 white, 0 black.
        {4, {0x9A, 0xF0, 0x0F, 0x90}, 2, {red, green, white, black, white, red}},
        // The reserved colours of the default palette: 249 red, 250 green,
        // 255 white, 0 black, 7 light grey.
        {8, {249, 250, 255, 0, 0, 7, 255, 0}, 4, {red, green, white, black, RGB(192, 192, 192), white}},
        // x-5-5-5: 0x7C00 red, 0x03E0 green, 0x7FFF white, 0x0010 blue of 16/31.
        {16,
         {0x00, 0x7C, 0xE0, 0x03, 0xFF, 0x7F, 0, 0, 0x00, 0x00, 0x10, 0x00},
         6,
         {red, green, white, black, black, RGB(0, 0, 132)}},
        {24,
         {0, 0, 255, 0, 255, 0, 255, 255, 255, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0},
         10,
         {red, green, white, RGB(3, 2, 1), RGB(6, 5, 4), RGB(9, 8, 7)}},
        {32,
         {0, 0, 255, 0, 0, 255, 0, 0, 255, 255, 255, 0, 1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0},
         12,
         {red, green, white, RGB(3, 2, 1), RGB(6, 5, 4), RGB(9, 8, 7)}},
    };
    for (const Case& c : cases) {
        HBITMAP bmp = CreateBitmap(3, 2, 1, c.bpp, c.bits.data());
        ASSERT_NE(bmp, nullptr) << c.bpp;
        BITMAP bm{};
        ASSERT_EQ(GetObjectA(bmp, sizeof bm, &bm), int(sizeof bm));
        EXPECT_EQ(bm.bmBitsPixel, c.bpp);
        EXPECT_EQ(bm.bmWidthBytes, c.width_bytes) << c.bpp;
        EXPECT_EQ(bm.bmWidth, 3);
        EXPECT_EQ(bm.bmHeight, 2);
        HDC dc = CreateCompatibleDC(nullptr);
        HGDIOBJ old = SelectObject(dc, bmp);
        // If the selection failed, GetPixel would read the bitmap the DC was created with, so the
        // case stops here.
        ASSERT_NE(old, nullptr) << c.bpp;
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(GetPixel(dc, i % 3, i / 3), c.want[std::size_t(i)]) << c.bpp << " pixel " << i;
        SelectObject(dc, old);
        DeleteDC(dc);
        DeleteObject(bmp);
    }
    struct Bad {
        int w, h;
        UINT planes, bpp;
    };
    // Depths 2, 64 and 0, then two planes of 8 bits, then a negative width; each has to fail with
    // a null handle and an error code.
    const Bad bad[] = {{3, 2, 1, 2}, {3, 2, 1, 64}, {3, 2, 1, 0}, {3, 2, 2, 8}, {-1, 2, 1, 8}};
    for (const Bad& b : bad) {
        SetLastError(0);
        EXPECT_EQ(CreateBitmap(b.w, b.h, b.planes, b.bpp, nullptr), nullptr) << b.bpp;
        EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER)) << b.bpp;
    }
}

}  // namespace
