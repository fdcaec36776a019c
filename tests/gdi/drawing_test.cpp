// Drawing on memory DCs: pixels, block transfers, brushes, rectangles, lines.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <thread>
#include <vector>

#include "gdi_test_util.h"

namespace {

// Surfaces start filled with this value, so a pixel that still holds it was not drawn on. It works
// only while no test paints 0x00ABCDEF itself, since such a pixel would count as untouched. Its
// high byte is zero like that of the stored colours, and read back as a COLORREF it is RGB(0xAB,
// 0xCD, 0xEF).
constexpr std::uint32_t sentinel = 0x00ABCDEF;

// Both calls share one expected value: SetPixel returns the colour that was stored, not the one
// asked for, so 0x7F112233 comes back as 0x00112233. Outside the bitmap both return CLR_INVALID.
TEST(Pixels, SetAndGetInsideAndOutside) {
    MemSurface s(5, 4, sentinel);
    struct Case {
        int x, y;
        COLORREF color, returned;
    };
    // Four targets lie inside the 5 x 4 surface and five outside. x = 5 and y = 4 are the first
    // coordinates past the edge, and the INT32_MIN and INT32_MAX pair would expose an offset
    // computed before the bounds check.
    const Case cases[] = {
        {0, 0, RGB(1, 2, 3), RGB(1, 2, 3)},
        {4, 3, RGB(255, 0, 0), RGB(255, 0, 0)},
        {2, 1, 0x00FFFFFF, 0x00FFFFFF},
        {3, 2, 0x7F112233, 0x00112233},  // high byte is not colour
        {5, 0, RGB(9, 9, 9), CLR_INVALID},
        {0, 4, RGB(9, 9, 9), CLR_INVALID},
        {-1, 0, RGB(9, 9, 9), CLR_INVALID},
        {0, -1, RGB(9, 9, 9), CLR_INVALID},
        {INT32_MIN, INT32_MAX, RGB(9, 9, 9), CLR_INVALID},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        EXPECT_EQ(SetPixel(s.dc, c.x, c.y, c.color), c.returned);
        EXPECT_EQ(GetPixel(s.dc, c.x, c.y), c.returned);
    }
    // Nothing outside the written pixels changed.
    int changed = 0;
    // The sum is 4 only because the four inside targets are distinct and none is given the
    // sentinel colour. A new inside case in the table must raise the expected count.
    for (std::uint32_t p : s.pixels()) changed += p != sentinel;
    EXPECT_EQ(changed, 4);
}

// A COLORREF keeps red in its low byte, so RGB(0x11, 0x22, 0x33) is 0x00332211, while the bitmap's
// memory holds red in bits 16 to 23, 0x00112233. Writing s.bits directly and reading with GetPixel
// checks the opposite conversion.
TEST(Pixels, ColorrefIsStoredAsXrgb) {
    MemSurface s(1, 1);
    SetPixel(s.dc, 0, 0, RGB(0x11, 0x22, 0x33));
    EXPECT_EQ(s.at(0, 0), 0x00112233u);
    s.bits[0] = 0x00445566;
    EXPECT_EQ(GetPixel(s.dc, 0, 0), RGB(0x44, 0x55, 0x66));
    EXPECT_EQ(GetRValue(GetPixel(s.dc, 0, 0)), 0x44);
}

TEST(Pixels, DibSectionLayoutMatchesRows) {
    // The sign of biHeight sets the row order in memory: 3 gives a bottom-up section, -3 a
    // top-down one. The same memory writes must therefore appear in opposite rows.
    for (LONG height : {3, -3}) {
        SCOPED_TRACE(height);
        HDC dc = CreateCompatibleDC(nullptr);
        BITMAPINFO bi{};
        bi.bmiHeader = {sizeof(BITMAPINFOHEADER), 4, height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
        void* p = nullptr;
        HBITMAP bmp = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &p, nullptr, 0);
        ASSERT_NE(bmp, nullptr);
        HGDIOBJ old = SelectObject(dc, bmp);
        auto* bits = static_cast<std::uint32_t*>(p);
        bits[0] = 0x00FF0000;  // first row in memory
        // Index 4 * 2 + 3 = 11 is the last pixel of the third row in memory. Rows are four 32-bit
        // pixels with no padding, so plain index arithmetic holds.
        bits[4 * 2 + 3] = 0x000000FF;
        // With height 3, bits[0] is pixel (0, 2) and bits[11] is pixel (3, 0). With height -3 they
        // are (0, 0) and (3, 2), which is why the other row is written as 2 - first_row.
        int first_row = height > 0 ? 2 : 0;  // bottom-up DIBs store the bottom row first
        EXPECT_EQ(GetPixel(dc, 0, first_row), RGB(255, 0, 0));
        EXPECT_EQ(GetPixel(dc, 3, 2 - first_row), RGB(0, 0, 255));
        SetPixel(dc, 1, first_row, RGB(0, 255, 0));
        EXPECT_EQ(bits[1], 0x0000FF00u);
        // The bitmap has to leave the DC before it is deleted, since GDI does not delete a bitmap
        // that is still selected.
        SelectObject(dc, old);
        DeleteObject(bmp);
        DeleteDC(dc);
    }
}

// A one-bit pixel can hold only black or white, so SetPixel returns the colour it settled on. Pure
// red is one full channel away from black and two from white, so it turns black; yellow is the
// reverse and turns white.
TEST(Pixels, MonochromeBitmapTakesNearestOfBlackAndWhite) {
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bmp = CreateBitmap(2, 1, 1, 1, nullptr);
    HGDIOBJ old = SelectObject(dc, bmp);
    const std::vector<std::pair<COLORREF, COLORREF>> cases = {
        {RGB(0, 0, 0), RGB(0, 0, 0)},
        {RGB(255, 255, 255), RGB(255, 255, 255)},
        {RGB(100, 100, 100), RGB(0, 0, 0)},
        {RGB(200, 200, 200), RGB(255, 255, 255)},
        {RGB(255, 0, 0), RGB(0, 0, 0)},
        {RGB(255, 255, 0), RGB(255, 255, 255)},
        {RGB(192, 192, 192), RGB(255, 255, 255)},
    };
    for (auto [in, out] : cases) {
        SCOPED_TRACE(in);
        EXPECT_EQ(SetPixel(dc, 1, 0, in), out);
        EXPECT_EQ(GetPixel(dc, 1, 0), out);
    }
    SelectObject(dc, old);
    DeleteObject(bmp);
    DeleteDC(dc);
}

// A thread plotting on one memory DC keeps where its pixels go from one
// call to the next; whatever changes the DC's target since must be seen.
TEST(Pixels, SetPixelFollowsWhatTheDcHoldsNow) {
    constexpr int W = 1280, H = 1024;  // large enough to be filled on a thread
    const COLORREF ink = RGB(1, 2, 3);
    // Two DCs with a large bitmap in each, plus a small monochrome one, built afresh for every
    // case. Members are initialised in declaration order, so the DCs and bitmaps must stay above
    // a_old and b_old, whose initialisers select one into the other.
    struct Dcs {
        HDC a = CreateCompatibleDC(nullptr), b = CreateCompatibleDC(nullptr);
        HBITMAP x = CreateBitmap(W, H, 1, 32, nullptr), y = CreateBitmap(W, H, 1, 32, nullptr);
        HBITMAP mono = CreateBitmap(8, 8, 1, 1, nullptr);
        HGDIOBJ a_old = SelectObject(a, x), b_old = SelectObject(b, y);
        ~Dcs() {
            // A case that deletes a sets it to null, and then both steps are skipped; the comma
            // keeps them under the one condition. Bitmaps are deleted after the DCs have let go of
            // them.
            if (a) SelectObject(a, a_old), DeleteDC(a);
            SelectObject(b, b_old);
            DeleteDC(b);
            DeleteObject(x);
            DeleteObject(y);
            DeleteObject(mono);
        }
        // Reads a bitmap through a fresh DC, so the answer does not depend on anything remembered
        // for a or b. A bitmap can be selected into only one memory DC at a time; if the selection
        // fails, the result is CLR_INVALID rather than a pixel of the DC's default bitmap.
        COLORREF at(HBITMAP bmp, int px, int py) {
            HDC probe = CreateCompatibleDC(nullptr);
            HGDIOBJ old = SelectObject(probe, bmp);
            const COLORREF c = old ? GetPixel(probe, px, py) : CLR_INVALID;
            SelectObject(probe, old);
            DeleteDC(probe);
            return c;
        }
    };
    struct Case {
        const char* name;
        // The case makes its change and does its own checks. An ASSERT inside it returns from this
        // function only, so the loop still goes on to the next case.
        std::function<void(Dcs&)> change_then_check;
    };
    const Case cases[] = {
        {"another bitmap selected",
         [&](Dcs& d) {
             // y has to leave b first, because a cannot take a bitmap that another DC still holds.
             SelectObject(d.b, d.b_old);
             SelectObject(d.a, d.y);
             EXPECT_EQ(SetPixel(d.a, 5, 6, ink), ink);
             EXPECT_EQ(GetPixel(d.a, 5, 6), ink);
             SelectObject(d.a, d.x);
             EXPECT_NE(d.at(d.x, 5, 6), ink);
             EXPECT_EQ(d.at(d.y, 5, 6), ink);
         }},
        {"selected from another thread",
         [&](Dcs& d) {
             // The join puts the selection before the next SetPixel, so there is no race here:
             // what is tested is that this thread notices a change it did not make itself.
             std::thread([&] {
                 SelectObject(d.b, d.b_old);
                 SelectObject(d.a, d.y);
             }).join();
             EXPECT_EQ(SetPixel(d.a, 5, 6, ink), ink);
             SelectObject(d.a, d.x);
             EXPECT_NE(d.at(d.x, 5, 6), ink);
             EXPECT_EQ(d.at(d.y, 5, 6), ink);
         }},
        {"black-and-white bitmap selected",
         [&](Dcs& d) {
             SelectObject(d.a, d.mono);
             EXPECT_EQ(SetPixel(d.a, 7, 7, RGB(200, 200, 200)), RGB(255, 255, 255));
             // Column 8 is outside the 8 x 8 bitmap but well inside the 1280-wide one selected
             // before, so the bounds must follow the new bitmap as well as the pixel memory.
             EXPECT_EQ(SetPixel(d.a, 8, 0, ink), CLR_INVALID);
             SelectObject(d.a, d.x);
         }},
        {"the DC deleted",
         [&](Dcs& d) {
             // With its bitmap still in it, which the deletion lets go of.
             HDC gone = d.a;
             DeleteDC(d.a);
             // Null tells the destructor that a is gone, while the copy in gone keeps the stale
             // handle value for the check that follows.
             d.a = nullptr;
             EXPECT_EQ(SetPixel(gone, 5, 6, ink), CLR_INVALID);
             EXPECT_NE(d.at(d.x, 5, 6), ink);
         }},
        {"two DCs in turn",
         [&](Dcs& d) {
             // The plots alternate b, a, b at columns 5, 6 and 7 of one row. A pixel sent to the
             // DC used just before would land in the wrong bitmap at a column where the reads
             // below expect no ink.
             EXPECT_EQ(SetPixel(d.b, 5, 6, ink), ink);
             EXPECT_EQ(SetPixel(d.a, 6, 6, ink), ink);
             EXPECT_EQ(SetPixel(d.b, 7, 6, ink), ink);
             EXPECT_EQ(GetPixel(d.b, 5, 6), ink);
             EXPECT_EQ(GetPixel(d.b, 7, 6), ink);
             EXPECT_NE(GetPixel(d.b, 6, 6), ink);
             EXPECT_EQ(GetPixel(d.a, 6, 6), ink);
             EXPECT_NE(GetPixel(d.a, 5, 6), ink);
         }},
        {"a fill begun",
         [&](Dcs& d) {
             // The fill runs on a thread: a pixel set now must not be lost to it.
             ASSERT_TRUE(PatBlt(d.a, 0, 0, W, H, WHITENESS));
             EXPECT_EQ(SetPixel(d.a, 5, 6, ink), ink);
             EXPECT_EQ(GetPixel(d.a, 5, 6), ink);
             // The last pixel of the bitmap must read as white too, however far the fill has come
             // by then.
             EXPECT_EQ(GetPixel(d.a, W - 1, H - 1), RGB(255, 255, 255));
         }},
        {"the DC deleted after a read",
         [&](Dcs& d) {
             // GetPixel remembers the DC as SetPixel does.
             EXPECT_EQ(GetPixel(d.a, 0, 0), RGB(9, 9, 9));
             HDC gone = d.a;
             DeleteDC(d.a);
             d.a = nullptr;
             EXPECT_EQ(GetPixel(gone, 0, 0), CLR_INVALID);
             EXPECT_EQ(SetPixel(gone, 5, 6, ink), CLR_INVALID);
         }},
        {"a fill begun, then another bitmap selected",
         [&](Dcs& d) {
             // The fill belongs to bitmap x, not to the DC. Once y is selected, the pixel at (7,
             // 7) must go to y, while x keeps its earlier ink at (5, 6) and still ends up white
             // everywhere else, (7, 7) included.
             ASSERT_TRUE(PatBlt(d.a, 0, 0, W, H, WHITENESS));
             EXPECT_EQ(SetPixel(d.a, 5, 6, ink), ink);
             SelectObject(d.b, d.b_old);
             SelectObject(d.a, d.y);
             EXPECT_EQ(SetPixel(d.a, 7, 7, ink), ink);
             SelectObject(d.a, d.x);
             EXPECT_EQ(GetPixel(d.a, 5, 6), ink);
             EXPECT_EQ(GetPixel(d.a, 7, 7), RGB(255, 255, 255));
             EXPECT_EQ(d.at(d.y, 7, 7), ink);
         }},
        {"a fill begun, then the DC deleted",
         [&](Dcs& d) {
             // Deleting the DC must neither cancel the fill of x nor lose the pixel set during it.
             // Both are read through a probe DC, which can take x because the deletion released
             // it.
             ASSERT_TRUE(PatBlt(d.a, 0, 0, W, H, WHITENESS));
             EXPECT_EQ(SetPixel(d.a, 5, 6, ink), ink);
             HDC gone = d.a;
             DeleteDC(d.a);
             d.a = nullptr;
             EXPECT_EQ(SetPixel(gone, 7, 7, ink), CLR_INVALID);
             EXPECT_EQ(d.at(d.x, 5, 6), ink);
             EXPECT_EQ(d.at(d.x, 7, 7), RGB(255, 255, 255));
         }},
        {"a fill finished between two pixels",
         [&](Dcs& d) {
             ASSERT_TRUE(PatBlt(d.a, 0, 0, W, H, WHITENESS));
             EXPECT_EQ(SetPixel(d.a, 5, 6, ink), ink);
             // A copy out of the bitmap waits for all of its fill.
             ASSERT_TRUE(BitBlt(d.b, 0, 0, 1, 1, d.a, W - 1, 0, SRCCOPY));
             EXPECT_EQ(GetPixel(d.b, 0, 0), RGB(255, 255, 255));
             // Two plots follow the end of the fill, so both the first call after it and the one
             // after that are covered. The ink at (5, 6), set while the fill could still be
             // running, must have survived.
             EXPECT_EQ(SetPixel(d.a, 8, 9, ink), ink);
             EXPECT_EQ(SetPixel(d.a, 9, 9, ink), ink);
             EXPECT_EQ(GetPixel(d.a, 5, 6), ink);
             EXPECT_EQ(GetPixel(d.a, 9, 9), ink);
             EXPECT_EQ(GetPixel(d.a, 10, 9), RGB(255, 255, 255));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Dcs d;
        ASSERT_TRUE(d.x && d.y && d.mono && d.a_old && d.b_old);
        // The thread has just plotted on a.
        EXPECT_EQ(SetPixel(d.a, 0, 0, RGB(9, 9, 9)), RGB(9, 9, 9));
        c.change_then_check(d);
    }
}

// Source: 4 x 4 pixels numbered 1..16.
void number(MemSurface& s) {
    for (int i = 0; i < s.w * s.h; ++i) s.bits[i] = std::uint32_t(i + 1);
}

TEST(BitBlt, ClipsAgainstBothSides) {
    struct Case {
        int x, y, cx, cy, x1, y1;
    };
    // Offsets, oversized extents and source origins outside the bitmap, some leaving nothing to
    // copy: the blocks at x = 5 and from source column 4 touch one column or none, and one has
    // width zero. BitBlt must return TRUE for them as well.
    const Case cases[] = {
        {0, 0, 4, 4, 0, 0}, {1, 2, 4, 4, 0, 0}, {-2, -1, 4, 4, 0, 0}, {0, 0, 4, 4, -2, -3}, {3, 3, 10, 10, 1, 1},
        {5, 0, 4, 4, 0, 0}, {0, 0, 4, 4, 4, 0}, {-1, 1, 3, 2, 2, -1}, {2, 2, 0, 3, 0, 0},   {0, 0, 100, 100, -50, -50},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y << " " << c.cx << "x" << c.cy << " from " << c.x1 << ","
                                        << c.y1);
        MemSurface src(4, 4), dst(6, 5, sentinel);
        number(src);
        EXPECT_TRUE(BitBlt(dst.dc, c.x, c.y, c.cx, c.cy, src.dc, c.x1, c.y1, SRCCOPY));
        for (int y = 0; y < dst.h; ++y)
            for (int x = 0; x < dst.w; ++x) {
                // Works back from a destination pixel to its source pixel. For the block at (-2,
                // -1) from (0, 0), destination (0, 0) maps to source (2, 1), numbered 1 * 4 + 2 +
                // 1 = 7. Pixels outside the block or the source bitmap must keep the sentinel.
                int sx = x - c.x + c.x1, sy = y - c.y + c.y1;
                bool inside =
                    x >= c.x && x < c.x + c.cx && y >= c.y && y < c.y + c.cy && sx >= 0 && sx < 4 && sy >= 0 && sy < 4;
                std::uint32_t want = inside ? std::uint32_t(sy * 4 + sx + 1) : sentinel;
                ASSERT_EQ(dst.at(x, y), want) << "at " << x << "," << y;
            }
    }
}

TEST(BitBlt, OverlappingOnOneBitmap) {
    // The shifts go both ways on both axes, so no single copying order suits them all. The larger
    // ones, such as (2, 3), also push part of the block off the 7 x 6 surface.
    const std::vector<std::pair<int, int>> shifts = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}, {2, 3}, {-3, -2}, {1, -1}};
    for (auto [dx, dy] : shifts) {
        SCOPED_TRACE(testing::Message() << dx << "," << dy);
        MemSurface s(7, 6);
        number(s);
        // Expected values come from this snapshot, as the copy overwrites part of its own source.
        // Shifting by (1, 0), pixel (3, 1) must get the old (2, 1), which is 10; a plain
        // left-to-right copy would spread the 9 from (1, 1) along the row.
        auto before = s.pixels();
        // Move the block at (1, 1) size 5 x 4 by (dx, dy).
        EXPECT_TRUE(BitBlt(s.dc, 1 + dx, 1 + dy, 5, 4, s.dc, 1, 1, SRCCOPY));
        for (int y = 0; y < s.h; ++y)
            for (int x = 0; x < s.w; ++x) {
                int sx = x - dx, sy = y - dy;
                // The source block covers columns 1 to 5 and rows 1 to 4. A pixel with no source
                // inside it keeps its old value, including the part of the block that was not
                // overwritten.
                bool moved = sx >= 1 && sx < 6 && sy >= 1 && sy < 5;
                std::uint32_t want = moved ? before[std::size_t(sy * 7 + sx)] : before[std::size_t(y * 7 + x)];
                ASSERT_EQ(s.at(x, y), want) << "at " << x << "," << y;
            }
    }
}

TEST(BitBlt, MonochromeAndColourConversions) {
    // 8 x 1 mono source: bits 0101 0011.
    HDC mono = CreateCompatibleDC(nullptr);
    HBITMAP mbmp = mono_bitmap({0x53});
    HGDIOBJ mold = SelectObject(mono, mbmp);
    MemSurface colour(8, 1, sentinel);
    // The colours are those of the destination DC: a source bit of 0 becomes its text colour and a
    // 1 its background colour. The leftmost pixel comes from the highest bit of 0x53.
    SetTextColor(colour.dc, RGB(255, 0, 0));
    SetBkColor(colour.dc, RGB(0, 0, 255));
    ASSERT_TRUE(BitBlt(colour.dc, 0, 0, 8, 1, mono, 0, 0, SRCCOPY));
    const int bits[8] = {0, 1, 0, 1, 0, 0, 1, 1};
    for (int x = 0; x < 8; ++x) EXPECT_EQ(GetPixel(colour.dc, x, 0), bits[x] ? RGB(0, 0, 255) : RGB(255, 0, 0)) << x;

    // Colour to mono: pixels of the source's background colour become white.
    SetBkColor(colour.dc, RGB(0, 0, 255));
    // This differs from SetPixel on a monochrome bitmap, which takes the nearer of black and
    // white. Here only an exact match with the background colour gives white.
    SetPixel(colour.dc, 0, 0, RGB(255, 255, 255));  // white but not the bk colour: black
    ASSERT_TRUE(BitBlt(mono, 0, 0, 8, 1, colour.dc, 0, 0, SRCCOPY));
    const int back[8] = {0, 1, 0, 1, 0, 0, 1, 1};
    for (int x = 0; x < 8; ++x) EXPECT_EQ(GetPixel(mono, x, 0), back[x] ? RGB(255, 255, 255) : RGB(0, 0, 0)) << x;
    SelectObject(mono, mold);
    DeleteObject(mbmp);
    DeleteDC(mono);
}

TEST(BitBlt, RasterOperations) {
    struct Case {
        const char* name;
        DWORD rop;
        std::uint32_t want;  // dst 0x00F0F0F0, src 0x003C3C3C
    };
    // The inputs make the operations tell apart by arithmetic on one byte: 0xF0 and 0x3C give 0x30
    // for and, 0xFC for or, 0xCC for xor. BLACKNESS and WHITENESS use neither.
    const Case cases[] = {
        {"copy", SRCCOPY, 0x003C3C3C},   {"black", BLACKNESS, 0},        {"white", WHITENESS, 0x00FFFFFF},
        {"and", 0x008800C6, 0x00303030}, {"or", 0x00EE0086, 0x00FCFCFC}, {"xor", 0x00660046, 0x00CCCCCC},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MemSurface src(3, 3, 0x003C3C3C), dst(3, 3, 0x00F0F0F0);
        EXPECT_TRUE(BitBlt(dst.dc, 1, 1, 1, 1, src.dc, 0, 0, c.rop));
        EXPECT_EQ(dst.at(1, 1), c.want);
        EXPECT_EQ(dst.at(0, 0), 0x00F0F0F0u);
        EXPECT_EQ(dst.at(2, 1), 0x00F0F0F0u);
    }
    MemSurface a(2, 2);
    // SRCCOPY needs a source, so a null source DC fails. The next call has a valid source, which
    // leaves the operation code as the only reason for its failure.
    EXPECT_FALSE(BitBlt(a.dc, 0, 0, 1, 1, nullptr, 0, 0, SRCCOPY));
    EXPECT_FALSE(BitBlt(a.dc, 0, 0, 1, 1, a.dc, 0, 0, 0x12345678));
}

// One byte per row of an 8 x 8 pattern, highest bit leftmost. Zero bits are the ink, so a row of
// 0x00 is solid text colour and one of 0xFF solid background.
struct PatternCase {
    const char* name;
    std::vector<std::uint8_t> rows;
};

// The patterns include asymmetric ones to catch flipped bits or rows. In the diagonal, 0xFE leaves
// only bit 0 clear, so its ink starts at column 7 of row 0 and moves left to column 0 in row 7.
const std::vector<PatternCase> patterns = {
    {"solid ink", {0, 0, 0, 0, 0, 0, 0, 0}},
    {"thin diagonal", {0xFE, 0xFD, 0xFB, 0xF7, 0xEF, 0xDF, 0xBF, 0x7F}},
    {"horizontal lines", {0xFF, 0x00, 0x00, 0xFF, 0xFF, 0x00, 0x00, 0xFF}},
    {"checkerboard", {0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55}},
    {"grid", {0xEE, 0xEE, 0xEE, 0x00, 0xEE, 0xEE, 0xEE, 0x00}},
};

// Each destination pixel takes the source pixel under its centre; extents
// of opposite signs mirror; what falls outside either bitmap is left alone.
TEST(StretchBlt, ScalesMirrorsAndClips) {
    MemSurface src(2, 2);
    const std::uint32_t a = 0x110000, b = 0x002200, c = 0x000033, d = 0x444444;
    src.bits[0] = a, src.bits[1] = b, src.bits[2] = c, src.bits[3] = d;
    struct Case {
        const char* name;
        int x, y, w, h;  // destination
        int sx, sy, sw, sh;  // source
        std::vector<std::uint32_t> want;  // the 4 x 4 destination, '.' = untouched
    };
    const std::uint32_t o = sentinel;
    // A mirrored block starts at its far edge: x = 4 with width -4 covers columns 0 to 3, right to
    // left. Clipping must not change the scale, so a 4 x 4 block at (2, 2) shows only its top left
    // quarter, which is a throughout.
    const Case cases[] = {
        {"enlarged", 0, 0, 4, 4, 0, 0, 2, 2, {a, a, b, b, a, a, b, b, c, c, d, d, c, c, d, d}},
        {"shrunk", 1, 1, 1, 1, 0, 0, 2, 2, {o, o, o, o, o, d, o, o, o, o, o, o, o, o, o, o}},
        {"wide", 0, 1, 4, 2, 0, 0, 2, 1, {o, o, o, o, a, a, b, b, a, a, b, b, o, o, o, o}},
        {"mirrored across", 4, 0, -4, 2, 0, 0, 2, 2, {b, b, a, a, d, d, c, c, o, o, o, o, o, o, o, o}},
        {"mirrored up", 0, 4, 2, -4, 0, 0, 2, 2, {c, d, o, o, c, d, o, o, a, b, o, o, a, b, o, o}},
        {"off the edge", 2, 2, 4, 4, 0, 0, 2, 2, {o, o, o, o, o, o, o, o, o, o, a, a, o, o, a, a}},
        {"source beyond its bitmap", 0, 0, 4, 4, 1, 0, 2, 2, {b, b, o, o, b, b, o, o, d, d, o, o, d, d, o, o}},
        {"same size", 1, 1, 2, 2, 0, 0, 2, 2, {o, o, o, o, o, a, b, o, o, c, d, o, o, o, o, o}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        MemSurface dst(4, 4, sentinel);
        EXPECT_TRUE(StretchBlt(dst.dc, k.x, k.y, k.w, k.h, src.dc, k.sx, k.sy, k.sw, k.sh, SRCCOPY));
        EXPECT_EQ(dst.pixels(), k.want);
    }
    MemSurface dst(4, 4, sentinel);
    EXPECT_FALSE(StretchBlt(dst.dc, 0, 0, 4, 4, nullptr, 0, 0, 2, 2, SRCCOPY));
    // PATCOPY is refused here although a source is given. The comparison below covers both failing
    // calls: neither may have painted anything.
    EXPECT_FALSE(StretchBlt(dst.dc, 0, 0, 4, 4, src.dc, 0, 0, 2, 2, PATCOPY));
    EXPECT_EQ(dst.pixels(), std::vector<std::uint32_t>(16, sentinel));
}

TEST(PatBlt, PatternBrushesPaintZeroBitsInTextColour) {
    struct Colours {
        const char* name;
        bool set;
        COLORREF text, bk;
    };
    // The first entry leaves the DC's colours alone, so it also checks that a new DC starts with
    // black text on a white background.
    const Colours colours[] = {{"defaults", false, RGB(0, 0, 0), RGB(255, 255, 255)},
                               {"red on blue", true, RGB(255, 0, 0), RGB(0, 0, 255)}};
    for (const PatternCase& p : patterns)
        for (const Colours& c : colours) {
            SCOPED_TRACE(testing::Message() << p.name << ", " << c.name);
            HBITMAP bmp = mono_bitmap(p.rows);
            HBRUSH brush = CreatePatternBrush(bmp);
            ASSERT_NE(brush, nullptr);
            ASSERT_TRUE(DeleteObject(bmp));  // the brush keeps its own copy
            MemSurface s(20, 19, sentinel);
            if (c.set) {
                SetTextColor(s.dc, c.text);
                SetBkColor(s.dc, c.bk);
            }
            HGDIOBJ old = SelectObject(s.dc, brush);
            // The rectangle starts at (3, 5), off the 8-pixel grid, and is wider and higher than
            // 8. A pattern anchored to the rectangle, or one that fails to repeat, would therefore
            // show.
            ASSERT_TRUE(PatBlt(s.dc, 3, 5, 13, 11, PATCOPY));
            for (int y = 0; y < s.h; ++y)
                for (int x = 0; x < s.w; ++x) {
                    bool inside = x >= 3 && x < 16 && y >= 5 && y < 16;
                    // For the horizontal lines, pixel (3, 5) uses row 5, 0x00, and gets the text
                    // colour. Tiled from the rectangle's own corner it would use row 0, 0xFF, and
                    // get the background.
                    bool one = (p.rows[std::size_t(y % 8)] >> (7 - x % 8)) & 1;  // tiled from the DC origin
                    COLORREF want = inside ? (one ? c.bk : c.text) : RGB(0xAB, 0xCD, 0xEF);
                    ASSERT_EQ(GetPixel(s.dc, x, y), want) << "at " << x << "," << y;
                }
            // The brush must be out of the DC before it is deleted.
            SelectObject(s.dc, old);
            DeleteObject(brush);
        }
}

TEST(PatBlt, SolidNullAndFixedFills) {
    struct Case {
        const char* name;
        std::function<HBRUSH()> brush;
        DWORD rop;
        std::uint32_t want;
    };
    // Expected values are pixels as stored, so RGB(10, 20, 30) appears as 0x000A141E. Painting
    // with the null brush still counts as success; it just leaves the sentinel in place.
    const Case cases[] = {
        {"solid", [] { return CreateSolidBrush(RGB(10, 20, 30)); }, PATCOPY, 0x000A141E},
        {"stock white", [] { return HBRUSH(GetStockObject(WHITE_BRUSH)); }, PATCOPY, 0x00FFFFFF},
        {"null brush paints nothing", [] { return HBRUSH(GetStockObject(NULL_BRUSH)); }, PATCOPY, sentinel},
        {"blackness ignores the brush", [] { return CreateSolidBrush(RGB(10, 20, 30)); }, BLACKNESS, 0},
        {"whiteness ignores the brush", [] { return HBRUSH(GetStockObject(NULL_BRUSH)); }, WHITENESS, 0xFFFFFF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MemSurface s(6, 6, sentinel);
        HBRUSH b = c.brush();
        HGDIOBJ old = SelectObject(s.dc, b);
        // Negative extents name the same rectangle from the other corner.
        EXPECT_TRUE(PatBlt(s.dc, 5, 5, -4, -4, c.rop));
        EXPECT_EQ(s.at(1, 1), c.want);
        EXPECT_EQ(s.at(4, 4), c.want);
        EXPECT_EQ(s.at(5, 5), sentinel);
        EXPECT_EQ(s.at(0, 0), sentinel);
        SelectObject(s.dc, old);
        DeleteObject(b);
    }
}

TEST(PatBlt, ClippedToBitmapWithoutHarm) {
    MemSurface s(4, 4, sentinel);
    SelectObject(s.dc, GetStockObject(BLACK_BRUSH));
    // The block ends before column -100 + 102 = 2 and row -100 + 101 = 1, so just pixels (0, 0)
    // and (1, 0) turn black.
    EXPECT_TRUE(PatBlt(s.dc, -100, -100, 102, 101, PATCOPY));
    // The far edge, INT32_MAX - 1 + 100, does not fit in 32 bits. If it wrapped to a negative
    // number the clipping could go wrong; nothing may be painted and the call still succeeds.
    EXPECT_TRUE(PatBlt(s.dc, INT32_MAX - 1, INT32_MAX - 1, 100, 100, PATCOPY));
    // INT32_MIN + INT32_MAX is -1, so this rectangle ends just left of the bitmap in spite of its
    // huge width.
    EXPECT_TRUE(PatBlt(s.dc, INT32_MIN, 0, INT32_MAX, 4, PATCOPY));
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) EXPECT_EQ(s.at(x, y), (x < 2 && y < 1) ? 0u : sentinel) << x << "," << y;
}

// The first whole fill of a large bitmap is finished on another thread; the
// bitmap must read as filled at once, whatever uses it next.
TEST(PatBlt, FirstWholeFillOfALargeBitmapReadsAsFilledAtOnce) {
    constexpr int W = 1280, H = 1024;  // past the size filled on another thread
    struct Case {
        const char* name;
        COLORREF brush;
        DWORD rop;
        std::uint32_t want;
    };
    const Case fills[] = {
        {"white brush", RGB(255, 255, 255), PATCOPY, 0xFFFFFF},
        {"solid colour", RGB(10, 20, 30), PATCOPY, 0x0A141E},
        {"blackness", RGB(10, 20, 30), BLACKNESS, 0},
        {"whiteness", RGB(10, 20, 30), WHITENESS, 0xFFFFFF},
    };
    // What touches the bitmap straight after the fill. Each value stands for a different way in:
    // reading, copying, converting, writing, filling again, making a brush, or deleting.
    enum Next {
        get_pixel,
        copy_out,
        copy_to_mono,
        set_pixel,
        set_then_copy,
        second_fill,
        pattern_brush,
        delete_at_once
    };
    for (const Case& f : fills) {
        for (Next next : {get_pixel, copy_out, copy_to_mono, set_pixel, set_then_copy, second_fill, pattern_brush,
                          delete_at_once}) {
            SCOPED_TRACE(testing::Message() << f.name << ", next " << int(next));
            // Every pairing of fill and next use gets a new bitmap, because only the first whole
            // fill of a bitmap is under test.
            HDC dc = CreateCompatibleDC(nullptr);
            HBITMAP bmp = CreateBitmap(W, H, 1, 32, nullptr);
            ASSERT_NE(bmp, nullptr);
            HGDIOBJ old_bmp = SelectObject(dc, bmp);
            HBRUSH brush = CreateSolidBrush(f.brush);
            HGDIOBJ old_brush = SelectObject(dc, brush);
            ASSERT_TRUE(PatBlt(dc, 0, 0, W, H, f.rop));
            // Turns the stored pixel into a COLORREF by swapping red and blue: 0x0A141E becomes
            // RGB(0x0A, 0x14, 0x1E).
            const COLORREF want = RGB(f.want >> 16, (f.want >> 8) & 0xFF, f.want & 0xFF);
            switch (next) {
            case get_pixel:
                EXPECT_EQ(GetPixel(dc, 0, 0), want);
                EXPECT_EQ(GetPixel(dc, W - 1, H - 1), want);
                break;
            case copy_out: {
                MemSurface out(3, 2, sentinel);
                // Takes the bottom right 2 x 2 corner of the filled bitmap. The surface is one
                // column wider than the copy, so out.at(2, 0) shows whether the copy ran over.
                EXPECT_TRUE(BitBlt(out.dc, 0, 0, 2, 2, dc, W - 2, H - 2, SRCCOPY));
                EXPECT_EQ(out.at(0, 0), f.want);
                EXPECT_EQ(out.at(1, 1), f.want);
                EXPECT_EQ(out.at(2, 0), sentinel);
                EXPECT_EQ(GetPixel(dc, W / 2, H / 2), want);
                break;
            }
            case copy_to_mono: {
                // The source's background colour becomes white, all else black.
                HDC mono_dc = CreateCompatibleDC(nullptr);
                HBITMAP mono = CreateBitmap(2, 1, 1, 1, nullptr);
                HGDIOBJ old_mono = SelectObject(mono_dc, mono);
                SetBkColor(dc, want);
                EXPECT_TRUE(BitBlt(mono_dc, 0, 0, 1, 1, dc, 5, 5, SRCCOPY));
                // Flipping the lowest bit of each channel gives a background colour that nearly
                // matches. The same source pixel must now turn black, so the match has to be
                // exact.
                SetBkColor(dc, want ^ 0x010101);
                EXPECT_TRUE(BitBlt(mono_dc, 1, 0, 1, 1, dc, 5, 5, SRCCOPY));
                EXPECT_EQ(GetPixel(mono_dc, 0, 0), RGB(255, 255, 255));
                EXPECT_EQ(GetPixel(mono_dc, 1, 0), RGB(0, 0, 0));
                SelectObject(mono_dc, old_mono);
                DeleteObject(mono);
                DeleteDC(mono_dc);
                break;
            }
            case set_pixel:
                EXPECT_EQ(SetPixel(dc, 7, 9, RGB(1, 2, 3)), RGB(1, 2, 3));
                EXPECT_EQ(GetPixel(dc, 7, 9), RGB(1, 2, 3));
                EXPECT_EQ(GetPixel(dc, 8, 9), want);
                break;
            case set_then_copy: {
                EXPECT_EQ(SetPixel(dc, W - 2, H - 1, RGB(1, 2, 3)), RGB(1, 2, 3));
                MemSurface out(2, 1, sentinel);
                // The copy starts one pixel left of the one just set, so it must carry a filled
                // pixel and the new one in the right order.
                EXPECT_TRUE(BitBlt(out.dc, 0, 0, 2, 1, dc, W - 3, H - 1, SRCCOPY));
                EXPECT_EQ(out.at(0, 0), f.want);
                EXPECT_EQ(out.at(1, 0), 0x010203u);
                break;
            }
            case second_fill: {
                HBRUSH other = CreateSolidBrush(RGB(200, 100, 50));
                SelectObject(dc, other);
                EXPECT_TRUE(PatBlt(dc, 0, 0, W, H, PATCOPY));
                EXPECT_EQ(GetPixel(dc, W - 1, 0), RGB(200, 100, 50));
                // A third fill covers only row 0. Row 1 must keep the second fill's colour, so
                // neither an earlier fill nor this one may reach past its place.
                EXPECT_TRUE(PatBlt(dc, 0, 0, W, 1, BLACKNESS));
                EXPECT_EQ(GetPixel(dc, 0, 0), RGB(0, 0, 0));
                EXPECT_EQ(GetPixel(dc, 0, 1), RGB(200, 100, 50));
                SelectObject(dc, brush);
                DeleteObject(other);
                break;
            }
            case pattern_brush: {
                // A brush made from the bitmap copies its pixels.
                SelectObject(dc, old_bmp);
                HBRUSH pattern = CreatePatternBrush(bmp);
                ASSERT_NE(pattern, nullptr);
                MemSurface out(2, 2, sentinel);
                SelectObject(out.dc, pattern);
                EXPECT_TRUE(PatBlt(out.dc, 0, 0, 2, 2, PATCOPY));
                EXPECT_EQ(out.at(1, 1), f.want);
                // Selecting a stock brush takes the pattern out of the DC, which allows it to be
                // deleted while the surface still exists.
                SelectObject(out.dc, GetStockObject(NULL_BRUSH));
                DeleteObject(pattern);
                SelectObject(dc, bmp);
                break;
            }
            // Nothing happens between the fill and the clean-up, so DeleteObject below may meet a
            // fill that is still running and must still succeed.
            case delete_at_once: break;
            }
            SelectObject(dc, old_brush);
            DeleteObject(brush);
            SelectObject(dc, old_bmp);
            EXPECT_TRUE(DeleteObject(bmp));
            DeleteDC(dc);
        }
    }
}

// One thread clears a large bitmap, another one, told so, reads it.
TEST(PatBlt, FirstWholeFillSeenFromAnotherThread) {
    constexpr int W = 1024, H = 1024;
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bmp = CreateBitmap(W, H, 1, 32, nullptr);
    HGDIOBJ old = SelectObject(dc, bmp);
    std::thread clearer([&] { PatBlt(dc, 0, 0, W, H, WHITENESS); });
    // The clearing thread has ended before the reader starts, so the fill has to be complete for
    // other threads without any help from the one that asked for it.
    clearer.join();
    std::thread reader([&] {
        MemSurface out(W, 1, sentinel);
        // Copies the last row, then checks its last pixel. The pixel the reader sets afterwards is
        // read on the main thread, once the reader has been joined.
        EXPECT_TRUE(BitBlt(out.dc, 0, 0, W, 1, dc, 0, H - 1, SRCCOPY));
        EXPECT_EQ(out.at(W - 1, 0), 0xFFFFFFu);
        EXPECT_EQ(SetPixel(dc, 3, 3, RGB(9, 8, 7)), RGB(9, 8, 7));
    });
    reader.join();
    EXPECT_EQ(GetPixel(dc, 3, 3), RGB(9, 8, 7));
    EXPECT_EQ(GetPixel(dc, W - 1, H - 1), RGB(255, 255, 255));
    SelectObject(dc, old);
    DeleteObject(bmp);
    DeleteDC(dc);
}

// A screen-sized bitmap just cleared, used at once by several threads, each
// on its own part: pixels set from the bottom row up, read back, copied out,
// copied in, blackened. Whatever the fill has reached meanwhile, the result
// is exactly the fill with their work on top.
TEST(PatBlt, FirstWholeFillUsedAtOnceFromSeveralThreads) {
    // The workers keep to separate pixels: columns below Half for the setters, then, counted from
    // Half, 0 to 63 for copies out, 100 to 149 for reads, 200 to 1031 for copies in and 1100 to
    // 1199 for black. The expected picture is thus the same in whatever order they run; a new
    // worker needs columns of its own.
    constexpr int W = 2560, H = 1440, Half = W / 2;
    constexpr std::uint32_t white = 0xFFFFFF, copied = 0x123456;
    // Encodes the row in the colour, low byte in red and the rest in green, so the 1440 rows all
    // differ and a pixel in the wrong row is noticed.
    const auto color_of = [](int y) { return RGB(y & 0xFF, y >> 8, 7); };
    // Thread timing differs from run to run, so the whole scene is repeated on a new bitmap.
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        HDC dc = CreateCompatibleDC(nullptr);
        HBITMAP bmp = CreateBitmap(W, H, 1, 32, nullptr);
        ASSERT_NE(bmp, nullptr);
        HGDIOBJ old = SelectObject(dc, bmp);
        std::vector<std::uint32_t> want(std::size_t(W) * H, white);
        ASSERT_TRUE(PatBlt(dc, 0, 0, W, H, WHITENESS));
        std::vector<std::thread> threads;
        // Workers only count failures, in an atomic because they run at the same time. The count
        // is checked once after the joins.
        std::atomic<int> wrong{0};
        // Two setters, left half, alternate rows, bottom up.
        for (int t = 0; t < 2; ++t)
            threads.emplace_back([&, t] {
                // H is even, so t = 0 takes the odd rows from 1439 down and t = 1 the even rows
                // from 1438 down. The two never write the same row.
                for (int y = H - 1 - t; y >= 0; y -= 2)
                    if (SetPixel(dc, (y * 13) % Half, y, color_of(y)) != color_of(y)) ++wrong;
            });
        // Builds the expected picture while the workers run. This is no race, as only the main
        // thread uses want. Red goes to bits 16 to 23 here, matching color_of once it is stored.
        for (int y = 0; y < H; ++y)
            want[std::size_t(y) * W + (y * 13) % Half] =
                std::uint32_t(y & 0xFF) << 16 | std::uint32_t(y >> 8) << 8 | 7u;
        // Readers of parts nobody writes.
        threads.emplace_back([&] {
            for (int y = H - 1; y >= 0; --y)
                if (GetPixel(dc, Half + 100 + y % 50, y) != RGB(255, 255, 255)) ++wrong;
        });
        threads.emplace_back([&] {
            MemSurface out(64, 64, sentinel);
            for (int y = H - 64; y >= 0; y -= 64) {
                if (!BitBlt(out.dc, 0, 0, 64, 64, dc, Half, y, SRCCOPY)) ++wrong;
                for (std::uint32_t v : out.pixels())
                    if (v != white) ++wrong;
            }
        });
        // Copies in and blackened rectangles, bottom up.
        threads.emplace_back([&] {
            MemSurface in(32, 32, copied);
            // The blocks climb to the right: i = 0 sits on the bottom edge at y = 1408, and i = 20
            // reaches y = 448 and column Half + 1000.
            for (int i = 0; i <= 20; ++i)
                if (!BitBlt(dc, Half + 200 + 40 * i, H - 32 - 48 * i, 32, 32, in.dc, 0, 0, SRCCOPY)) ++wrong;
        });
        for (int i = 0; i <= 20; ++i)
            for (int y = 0; y < 32; ++y)
                std::fill_n(&want[std::size_t(H - 32 - 48 * i + y) * W + Half + 200 + 40 * i], 32, copied);
        threads.emplace_back([&] {
            for (int i = 0; i <= 40; ++i)
                if (!PatBlt(dc, Half + 1100, H - 20 - 30 * i, 100, 20, BLACKNESS)) ++wrong;
        });
        for (int i = 0; i <= 40; ++i)
            for (int y = 0; y < 20; ++y)
                std::fill_n(&want[std::size_t(H - 20 - 30 * i + y) * W + Half + 1100], 100, 0u);
        // The threads hold references to this round's locals, so they must end before the results
        // are compared and the bitmap is deleted.
        for (auto& t : threads) t.join();
        EXPECT_EQ(wrong.load(), 0);
        MemSurface all(W, H, sentinel);
        ASSERT_TRUE(BitBlt(all.dc, 0, 0, W, H, dc, 0, 0, SRCCOPY));
        std::size_t bad = 0, first_bad = 0;
        // The increment runs only on a mismatch, and its old value is 0 only the first time, so
        // first_bad keeps the earliest index. The message turns that back into x and y.
        for (std::size_t i = 0; i < want.size(); ++i)
            if (all.bits[i] != want[i] && bad++ == 0) first_bad = i;
        EXPECT_EQ(bad, 0u) << "first at " << first_bad % W << "," << first_bad / W;
        SelectObject(dc, old);
        EXPECT_TRUE(DeleteObject(bmp));
        DeleteDC(dc);
    }
}

// Deleted while its fill is under way, after little or no use: the memory is
// given back only once nothing fills it any more.
TEST(PatBlt, FirstWholeFillDeletedWhileUnderWay) {
    constexpr int W = 2560, H = 1440;
    enum Use { none, bottom_pixel, top_pixel, from_another_thread };
    for (Use use : {none, bottom_pixel, top_pixel, from_another_thread}) {
        SCOPED_TRACE(int(use));
        HDC dc = CreateCompatibleDC(nullptr);
        HBITMAP bmp = CreateBitmap(W, H, 1, 32, nullptr);
        HGDIOBJ old = SelectObject(dc, bmp);
        ASSERT_TRUE(PatBlt(dc, 0, 0, W, H, WHITENESS));
        if (use == bottom_pixel) { EXPECT_EQ(SetPixel(dc, 1, H - 1, RGB(1, 2, 3)), RGB(1, 2, 3)); }
        if (use == top_pixel) { EXPECT_EQ(GetPixel(dc, W - 1, 0), RGB(255, 255, 255)); }
        // The temporary thread is joined at once. The pixel comes from a thread that no longer
        // exists when the bitmap is deleted.
        if (use == from_another_thread) std::thread([&] { SetPixel(dc, 5, H / 2, RGB(4, 5, 6)); }).join();
        SelectObject(dc, old);
        EXPECT_TRUE(DeleteObject(bmp));
        // A new bitmap of the same size is black, and stays so.
        HBITMAP next = CreateBitmap(W, H, 1, 32, nullptr);
        SelectObject(dc, next);
        // Gives a leftover fill time to do its damage before the samples are taken; without the
        // pause the check could run too early to see it.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        for (int y = 0; y < H; y += 37) EXPECT_EQ(GetPixel(dc, (y * 7) % W, y), RGB(0, 0, 0)) << y;
        SelectObject(dc, old);
        DeleteObject(next);
        DeleteDC(dc);
    }
}

// Renders a picture of the surface: '#' for c, '.' for anything else.
std::vector<std::string> picture(const MemSurface& s, std::uint32_t c) {
    std::vector<std::string> out;
    for (int y = 0; y < s.h; ++y) {
        std::string row;
        for (int x = 0; x < s.w; ++x) row += s.at(x, y) == c ? '#' : (s.at(x, y) == sentinel ? '.' : 'o');
        out.push_back(row);
    }
    return out;
}

TEST(Shapes, RectangleFrameAndFill) {
    struct Case {
        const char* name;
        std::function<void(HDC)> draw;
        std::vector<std::string> want;  // '#' pen/frame colour, 'o' brush, '.' untouched
    };
    // Right and bottom edges are excluded: Rectangle from (1, 1) to (6, 5) covers columns 1 to 5
    // and rows 1 to 4. The frame is black, value 0, because a new DC holds the black pen.
    const Case cases[] = {
        {"rectangle",
         [](HDC dc) { Rectangle(dc, 1, 1, 6, 5); },
         {".......", ".#####.", ".#ooo#.", ".#ooo#.", ".#####.", "......."}},
        {"rectangle given backwards",
         [](HDC dc) { Rectangle(dc, 6, 5, 1, 1); },
         {".......", ".#####.", ".#ooo#.", ".#ooo#.", ".#####.", "......."}},
        {"rectangle without pen",
         [](HDC dc) {
             // Without a pen the shape loses a further column and row: the fill covers columns 1
             // to 4 and rows 1 to 3, not the whole area the frame would have bounded.
             SelectObject(dc, GetStockObject(NULL_PEN));
             Rectangle(dc, 1, 1, 6, 5);
         },
         {".......", ".oooo..", ".oooo..", ".oooo..", ".......", "......."}},
        {"rectangle without brush",
         [](HDC dc) {
             SelectObject(dc, GetStockObject(NULL_BRUSH));
             Rectangle(dc, 0, 0, 4, 3);
         },
         {"####...", "#..#...", "####...", ".......", ".......", "......."}},
        {"fill rect",
         [](HDC dc) {
             RECT r{2, 1, 4, 3};
             FillRect(dc, &r, HBRUSH(GetStockObject(BLACK_BRUSH)));
         },
         {".......", "..##...", "..##...", ".......", ".......", "......."}},
        {"frame rect",
         [](HDC dc) {
             // The frame is one pixel wide and lies inside the rectangle, on columns 0 and 4 and
             // rows 1 and 4. The interior stays untouched.
             RECT r{0, 1, 5, 5};
             FrameRect(dc, &r, HBRUSH(GetStockObject(BLACK_BRUSH)));
         },
         {".......", "#####..", "#...#..", "#...#..", "#####..", "......."}},
        {"empty frame rect draws nothing",
         [](HDC dc) {
             RECT r{3, 3, 3, 5};
             FrameRect(dc, &r, HBRUSH(GetStockObject(BLACK_BRUSH)));
         },
         {".......", ".......", ".......", ".......", ".......", "......."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MemSurface s(7, 6, sentinel);
        HBRUSH brush = CreateSolidBrush(RGB(255, 0, 0));
        HGDIOBJ old = SelectObject(s.dc, brush);
        c.draw(s.dc);
        EXPECT_EQ(picture(s, 0), c.want);
        // The picture shows 'o' for any colour but black and the sentinel, so the interior is
        // compared with the brush's red here.
        for (int y = 0; y < s.h; ++y)
            for (int x = 0; x < s.w; ++x)
                if (c.want[std::size_t(y)][std::size_t(x)] == 'o') { EXPECT_EQ(s.at(x, y), 0x00FF0000u); }
        SelectObject(s.dc, old);
        DeleteObject(brush);
    }
}

// FillRect takes a system colour as (HBRUSH)(COLOR_x + 1), and
// GetSysColorBrush gives the same colour as a brush.
TEST(Shapes, FillRectWithSystemColours) {
    for (int index :
         {COLOR_WINDOW, COLOR_BTNFACE, COLOR_ACTIVECAPTION, COLOR_3DDKSHADOW, COLOR_INFOBK, COLOR_MENUBAR}) {
        SCOPED_TRACE(index);
        const COLORREF want = GetSysColor(index);
        // GetSysColor returns a COLORREF, so red and blue change places to give the value as
        // stored in the bitmap.
        const std::uint32_t pixel = (GetRValue(want) << 16) | (GetGValue(want) << 8) | GetBValue(want);
        for (HBRUSH brush :
             {reinterpret_cast<HBRUSH>(static_cast<std::uintptr_t>(index + 1)), GetSysColorBrush(index)}) {
            MemSurface s(4, 3, sentinel);
            RECT r{1, 1, 3, 3};
            EXPECT_EQ(FillRect(s.dc, &r, brush), 1);
            EXPECT_EQ(s.at(1, 1), pixel);
            EXPECT_EQ(s.at(2, 2), pixel);
            EXPECT_EQ(s.at(0, 0), sentinel);
        }
    }
    MemSurface s(2, 2, sentinel);
    RECT r{0, 0, 2, 2};
    // The value is the index plus one, so COLOR_MENUBAR + 2 stands for the index after
    // COLOR_MENUBAR. The call must return 0 and paint nothing, not treat the number as a brush
    // handle.
    EXPECT_EQ(FillRect(s.dc, &r, reinterpret_cast<HBRUSH>(static_cast<std::uintptr_t>(COLOR_MENUBAR + 2))), 0)
        << "no such system colour";
    EXPECT_EQ(s.at(0, 0), sentinel);
}

TEST(Shapes, LinesExcludeTheEndPoint) {
    struct Case {
        const char* name;
        POINT from, to;
        std::vector<std::string> want;
    };
    // In the shallow line y is x / 2, and halves go down the picture: x = 1 gives row 1 and x = 3
    // gives row 2. The steep line from outside spans 4,000,000,000 rows, more than 32 bits can
    // hold signed, and must still give the five visible pixels.
    const Case cases[] = {
        {"horizontal", {1, 1}, {5, 1}, {".....", ".####", ".....", ".....", "....."}},
        {"leftwards", {4, 2}, {0, 2}, {".....", ".....", ".####", ".....", "....."}},
        {"vertical", {2, 0}, {2, 4}, {"..#..", "..#..", "..#..", "..#..", "....."}},
        {"diagonal", {0, 0}, {4, 4}, {"#....", ".#...", "..#..", "...#.", "....."}},
        {"shallow", {0, 0}, {4, 2}, {"#....", ".##..", "...#.", ".....", "....."}},
        {"single point is empty", {2, 2}, {2, 2}, {".....", ".....", ".....", ".....", "....."}},
        {"from far outside", {-1000000000, 3}, {1000000000, 3}, {".....", ".....", ".....", "#####", "....."}},
        {"steep from outside", {2, -2000000000}, {2, 2000000000}, {"..#..", "..#..", "..#..", "..#..", "..#.."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MemSurface s(5, 5, sentinel);
        POINT prev{};
        // Sets a known position on the new DC, so the next MoveToEx has something definite to
        // return in prev.
        MoveToEx(s.dc, 7, 7, nullptr);
        EXPECT_TRUE(MoveToEx(s.dc, c.from.x, c.from.y, &prev));
        EXPECT_EQ(prev.x, 7);
        EXPECT_TRUE(LineTo(s.dc, c.to.x, c.to.y));
        EXPECT_EQ(picture(s, 0), c.want);
        // This move serves to read the current position, which must be the line's end even when
        // the line was empty or ran far outside the bitmap.
        MoveToEx(s.dc, 0, 0, &prev);
        EXPECT_EQ(prev.x, c.to.x);  // LineTo moved the current position
        EXPECT_EQ(prev.y, c.to.y);
    }
}

TEST(Shapes, PenColourAndNullPen) {
    MemSurface s(5, 2, sentinel);
    HPEN red = CreatePen(PS_SOLID, 1, RGB(255, 0, 0));
    HGDIOBJ old = SelectObject(s.dc, red);
    MoveToEx(s.dc, 0, 0, nullptr);
    LineTo(s.dc, 3, 0);
    EXPECT_EQ(GetPixel(s.dc, 2, 0), RGB(255, 0, 0));
    // Selecting the null pen also takes the red one out of the DC. The second line then runs along
    // row 1 and must leave it untouched.
    SelectObject(s.dc, GetStockObject(NULL_PEN));
    MoveToEx(s.dc, 0, 1, nullptr);
    LineTo(s.dc, 3, 1);
    EXPECT_EQ(s.at(1, 1), sentinel);
    SelectObject(s.dc, old);
    DeleteObject(red);
}

// The expected return values double as a check of a new DC's defaults: opaque mode, black text and
// white background.
TEST(Attributes, SettersReturnPreviousValues) {
    MemSurface s(1, 1);
    EXPECT_EQ(SetBkMode(s.dc, TRANSPARENT), OPAQUE);
    EXPECT_EQ(GetBkMode(s.dc), TRANSPARENT);
    // An unknown mode returns 0 and must leave the mode as it was, which the next read confirms.
    EXPECT_EQ(SetBkMode(s.dc, 7), 0);
    EXPECT_EQ(GetBkMode(s.dc), TRANSPARENT);
    EXPECT_EQ(SetTextColor(s.dc, RGB(1, 2, 3)), RGB(0, 0, 0));
    EXPECT_EQ(GetTextColor(s.dc), RGB(1, 2, 3));
    EXPECT_EQ(SetBkColor(s.dc, RGB(4, 5, 6)), RGB(255, 255, 255));
    EXPECT_EQ(GetBkColor(s.dc), RGB(4, 5, 6));
    // Failure has two forms on a null DC: SetBkMode returns 0, while the colour calls return
    // CLR_INVALID, since 0 would be a valid colour, black.
    EXPECT_EQ(SetBkMode(nullptr, OPAQUE), 0);
    EXPECT_EQ(SetTextColor(nullptr, 0), CLR_INVALID);
    EXPECT_EQ(GetBkColor(nullptr), CLR_INVALID);
    EXPECT_TRUE(GdiFlush());
}

}  // namespace
