// GDI objects: handles, selection, deletion, stock objects, counting.
#include <windows.h>
#include <win32/testing.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "gdi_test_util.h"

using win32::testing::gdi_counts;
using win32::testing::GdiCounts;

namespace {

// Checks the handle rules of the GDI layer: how objects are made, counted, selected and deleted,
// and which handles are refused. creators is a table of ways to make an object, with the type and
// counter each should show; the first two tests run through it, using delete_any to pick the
// matching delete call. Counts are compared as differences from a reading taken at the start of
// the test or loop step. The later tests make their own objects and mostly rely on what
// SelectObject returns, which is both the value checked and the means of putting the former object
// back.
struct Creator {
    const char* name;
    std::function<HGDIOBJ()> make;
    DWORD type;
    // The field of GdiCounts that must rise with each object made, read as gdi_counts().*counter.
    int GdiCounts::*counter;
};

std::vector<Creator> creators() {
    // Static, so the lambdas can use it without a capture after creators has returned. 16 bytes
    // suit both users: 8 mono rows of 2 bytes, or 2 x 2 pixels of 4 bytes.
    static const std::uint8_t bits[16] = {};
    return {
        {"memory dc", [] { return HGDIOBJ(CreateCompatibleDC(nullptr)); }, OBJ_MEMDC, &GdiCounts::dcs},
        {"mono bitmap", [] { return HGDIOBJ(CreateBitmap(8, 8, 1, 1, bits)); }, OBJ_BITMAP, &GdiCounts::bitmaps},
        {"32-bit bitmap", [] { return HGDIOBJ(CreateBitmap(2, 2, 1, 32, bits)); }, OBJ_BITMAP, &GdiCounts::bitmaps},
        {"compatible bitmap", [] { return HGDIOBJ(CreateCompatibleBitmap(nullptr, 16, 9)); }, OBJ_BITMAP,
         &GdiCounts::bitmaps},
        {"solid pen", [] { return HGDIOBJ(CreatePen(PS_SOLID, 1, RGB(1, 2, 3))); }, OBJ_PEN, &GdiCounts::pens},
        {"null pen", [] { return HGDIOBJ(CreatePen(PS_NULL, 1, 0)); }, OBJ_PEN, &GdiCounts::pens},
        {"solid brush", [] { return HGDIOBJ(CreateSolidBrush(RGB(9, 8, 7))); }, OBJ_BRUSH, &GdiCounts::brushes},
        {"font",
         [] {
             return HGDIOBJ(
                 CreateFontA(-11, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "MS Sans Serif"));
         },
         OBJ_FONT, &GdiCounts::fonts},
    };
}

// DeleteObject refuses a DC, so a memory DC needs DeleteDC. A dead handle has type 0 and goes to
// DeleteObject, whatever it once was.
BOOL delete_any(HGDIOBJ h) { return GetObjectType(h) == OBJ_MEMDC ? DeleteDC(HDC(h)) : DeleteObject(h); }

TEST(GdiObjects, CreateAndDeleteKeepCountsBalanced) {
    for (const Creator& c : creators()) {
        SCOPED_TRACE(c.name);
        GdiCounts before = gdi_counts();
        std::vector<HGDIOBJ> made;
        for (int i = 0; i < 50; ++i) {
            HGDIOBJ h = c.make();
            ASSERT_NE(h, nullptr);
            EXPECT_EQ(GetObjectType(h), c.type);
            made.push_back(h);
        }
        EXPECT_EQ(gdi_counts().*c.counter, before.*c.counter + 50);
        // The total must rise by exactly 50 for memory DCs as well, so the bitmap a new DC starts
        // with may not be counted.
        EXPECT_EQ(gdi_counts().total(), before.total() + 50);
        for (HGDIOBJ h : made) EXPECT_TRUE(delete_any(h));
        EXPECT_EQ(gdi_counts().total(), before.total());
    }
}

TEST(GdiObjects, StaleHandlesAreRejected) {
    for (const Creator& c : creators()) {
        SCOPED_TRACE(c.name);
        HGDIOBJ h = c.make();
        ASSERT_TRUE(delete_any(h));
        // The slot is reused by later objects; the old handle must stay dead.
        std::vector<HGDIOBJ> later;
        for (int i = 0; i < 3000; ++i) later.push_back(c.make());
        // A new object in the old slot must still get a different handle value; otherwise the
        // stale handle would reach the new object.
        for (HGDIOBJ l : later) EXPECT_NE(l, h);
        EXPECT_EQ(GetObjectType(h), 0u);
        EXPECT_FALSE(delete_any(h));
        EXPECT_FALSE(DeleteObject(h));
        // The dead handle is passed as a DC whatever its kind was, so drawing calls must check it
        // too.
        EXPECT_EQ(SetPixel(HDC(h), 0, 0, 0), CLR_INVALID);
        // Frees the 3000 objects before the next kind adds its own.
        for (HGDIOBJ l : later) delete_any(l);
    }
}

TEST(GdiObjects, ForeignHandlesAreRejected) {
    int local = 0;
    HPEN pen = CreatePen(PS_SOLID, 1, 0);
    // The last entry differs from the others: a live handle, but of the wrong kind for a DC
    // parameter.
    const std::vector<std::pair<const char*, void*>> bogus = {
        {"null", nullptr},
        {"small integer", reinterpret_cast<void*>(1)},
        {"odd integer", reinterpret_cast<void*>(0x12345)},
        {"stack address", &local},
        {"all bits", reinterpret_cast<void*>(~std::uintptr_t(0))},
        {"pen as dc", pen},
    };
    for (auto& [name, h] : bogus) {
        SCOPED_TRACE(name);
        HDC dc = static_cast<HDC>(h);
        EXPECT_EQ(SetPixel(dc, 0, 0, 0), CLR_INVALID);
        EXPECT_EQ(GetPixel(dc, 0, 0), CLR_INVALID);
        EXPECT_FALSE(PatBlt(dc, 0, 0, 1, 1, PATCOPY));
        EXPECT_FALSE(DeleteDC(dc));
        EXPECT_EQ(SelectObject(dc, GetStockObject(BLACK_PEN)), nullptr);
        // The pen has a valid type, and deleting it here would succeed and leave a dead handle for
        // the CreatePatternBrush check below.
        if (h != pen) {
            EXPECT_EQ(GetObjectType(h), 0u);
            EXPECT_FALSE(DeleteObject(h));
        }
    }
    // A DC handle where an object is expected.
    HDC mem = CreateCompatibleDC(nullptr);
    EXPECT_EQ(SelectObject(mem, mem), nullptr);
    EXPECT_FALSE(DeleteObject(mem));
    // A live pen where a bitmap is expected must be refused by kind, not just by whether the
    // handle is alive.
    EXPECT_EQ(CreatePatternBrush(HBITMAP(pen)), nullptr);
    DeleteDC(mem);
    DeleteObject(pen);
}

TEST(GdiObjects, StockObjectsAreNotCountedNorDeletable) {
    const std::vector<std::pair<int, DWORD>> stock = {
        {WHITE_BRUSH, OBJ_BRUSH}, {LTGRAY_BRUSH, OBJ_BRUSH},    {GRAY_BRUSH, OBJ_BRUSH}, {DKGRAY_BRUSH, OBJ_BRUSH},
        {BLACK_BRUSH, OBJ_BRUSH}, {NULL_BRUSH, OBJ_BRUSH},      {WHITE_PEN, OBJ_PEN},    {BLACK_PEN, OBJ_PEN},
        {NULL_PEN, OBJ_PEN},      {DEFAULT_GUI_FONT, OBJ_FONT},
    };
    GdiCounts before = gdi_counts();
    for (auto [index, type] : stock) {
        SCOPED_TRACE(index);
        HGDIOBJ h = GetStockObject(index);
        ASSERT_NE(h, nullptr);
        // Stock objects are shared: the same index gives the same handle each time.
        EXPECT_EQ(GetStockObject(index), h);
        EXPECT_EQ(GetObjectType(h), type);
        // Deleting a stock object reports success but does nothing, so the type read next must be
        // unchanged.
        EXPECT_TRUE(DeleteObject(h));
        EXPECT_EQ(GetObjectType(h), type);
    }
    EXPECT_EQ(gdi_counts().total(), before.total());
    EXPECT_EQ(GetStockObject(99), nullptr);

    // Stock brushes paint their grey after a "deletion".
    const std::vector<std::pair<int, COLORREF>> greys = {{WHITE_BRUSH, RGB(255, 255, 255)},
                                                         {LTGRAY_BRUSH, RGB(192, 192, 192)},
                                                         {GRAY_BRUSH, RGB(128, 128, 128)},
                                                         {DKGRAY_BRUSH, RGB(64, 64, 64)},
                                                         {BLACK_BRUSH, RGB(0, 0, 0)}};
    // The starting colour is none of the greys, so a fill that did nothing cannot pass.
    MemSurface s(2, 2, 0x123456);
    for (auto [index, color] : greys) {
        RECT r{0, 0, 2, 2};
        EXPECT_TRUE(FillRect(s.dc, &r, HBRUSH(GetStockObject(index))));
        // Pixel (1, 1) is the last one inside the rectangle, whose right and bottom edges are
        // exclusive.
        EXPECT_EQ(GetPixel(s.dc, 1, 1), color);
    }
}

TEST(GdiObjects, NewMemoryDcHoldsMonochromeOnePixelBitmapAndDefaults) {
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP scratch = CreateBitmap(4, 4, 1, 32, nullptr);
    // The first bitmap is reached by pushing it out with another: SelectObject returns the one it
    // replaces.
    HGDIOBJ initial = SelectObject(dc, scratch);
    ASSERT_NE(initial, nullptr);
    BITMAP bm{};
    ASSERT_EQ(GetObjectA(initial, sizeof bm, &bm), int(sizeof bm));
    EXPECT_EQ(bm.bmWidth, 1);
    EXPECT_EQ(bm.bmHeight, 1);
    EXPECT_EQ(bm.bmBitsPixel, 1);
    // This also takes scratch out of the DC, so that it can be deleted at the end.
    EXPECT_EQ(SelectObject(dc, initial), scratch);

    // Each default is read from what SelectObject returns, which works because stock handles
    // compare equal.
    EXPECT_EQ(SelectObject(dc, GetStockObject(NULL_PEN)), GetStockObject(BLACK_PEN));
    EXPECT_EQ(SelectObject(dc, GetStockObject(BLACK_BRUSH)), GetStockObject(WHITE_BRUSH));
    EXPECT_EQ(SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT)), GetStockObject(SYSTEM_FONT));
    EXPECT_EQ(GetTextColor(dc), RGB(0, 0, 0));
    EXPECT_EQ(GetBkColor(dc), RGB(255, 255, 255));
    EXPECT_EQ(GetBkMode(dc), OPAQUE);
    DeleteDC(dc);
    DeleteObject(scratch);
}

TEST(GdiObjects, SelectReturnsPreviousOfSameKind) {
    HDC dc = CreateCompatibleDC(nullptr);
    HPEN p1 = CreatePen(PS_SOLID, 1, 0), p2 = CreatePen(PS_SOLID, 2, 0);
    HBRUSH b1 = CreateSolidBrush(0);
    HFONT f1 = CreateFontA(-12, 0, 0, 0, FW_BOLD, 0, 0, 0, 0, 0, 0, 0, 0, "Arial");
    HBITMAP m1 = CreateBitmap(3, 3, 1, 32, nullptr), m2 = CreateBitmap(3, 3, 1, 1, nullptr);
    HGDIOBJ pen0 = SelectObject(dc, p1);
    HGDIOBJ brush0 = SelectObject(dc, b1);
    HGDIOBJ bmp0 = SelectObject(dc, m1);
    HGDIOBJ font0 = SelectObject(dc, f1);
    // Each kind has its own place in the DC: a new pen gives back the old pen, although a brush, a
    // bitmap and a font were selected in between.
    EXPECT_EQ(SelectObject(dc, p2), p1);
    // The two bitmaps differ in depth, 32 bits and 1, yet share the one place.
    EXPECT_EQ(SelectObject(dc, m2), m1);
    EXPECT_EQ(SelectObject(dc, pen0), p2);
    EXPECT_EQ(SelectObject(dc, brush0), b1);
    EXPECT_EQ(SelectObject(dc, bmp0), m2);
    EXPECT_EQ(SelectObject(dc, font0), f1);
    // With the first objects selected again nothing here is in use, so each deletion must succeed
    // while the DC still exists.
    for (HGDIOBJ h : {HGDIOBJ(p1), HGDIOBJ(p2), HGDIOBJ(b1), HGDIOBJ(f1), HGDIOBJ(m1), HGDIOBJ(m2)})
        EXPECT_TRUE(DeleteObject(h));
    DeleteDC(dc);
}

TEST(GdiObjects, SelectedObjectsCannotBeDeleted) {
    HDC dc = CreateCompatibleDC(nullptr);
    const std::vector<HGDIOBJ> objects = {CreatePen(PS_SOLID, 1, 0), CreateSolidBrush(0),
                                          CreateBitmap(2, 2, 1, 32, nullptr),
                                          CreateFontA(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, "")};
    for (HGDIOBJ h : objects) {
        HGDIOBJ old = SelectObject(dc, h);
        ASSERT_NE(old, nullptr);
        // A refused deletion must leave the object alive; once the old object is selected again,
        // the same call succeeds.
        EXPECT_FALSE(DeleteObject(h));
        EXPECT_NE(GetObjectType(h), 0u);
        SelectObject(dc, old);
        EXPECT_TRUE(DeleteObject(h));
    }
    // Deleting the DC releases what it holds.
    HPEN pen = CreatePen(PS_SOLID, 1, 0);
    SelectObject(dc, pen);
    DeleteDC(dc);
    // DeleteDC lets go of the pen without destroying it, so its creator still has to delete it,
    // and can only now.
    EXPECT_TRUE(DeleteObject(pen));
}

TEST(GdiObjects, BitmapLivesInOneMemoryDcAtATime) {
    HDC a = CreateCompatibleDC(nullptr), b = CreateCompatibleDC(nullptr);
    HBITMAP bmp = CreateBitmap(2, 2, 1, 32, nullptr);
    HGDIOBJ olda = SelectObject(a, bmp);
    EXPECT_NE(olda, nullptr);
    // Refused because DC a still holds the bitmap; after a takes its old one back, the same call
    // works.
    EXPECT_EQ(SelectObject(b, bmp), nullptr);
    SelectObject(a, olda);
    HGDIOBJ oldb = SelectObject(b, bmp);
    EXPECT_NE(oldb, nullptr);
    SelectObject(b, oldb);
    DeleteObject(bmp);
    DeleteDC(a);
    DeleteDC(b);
}

TEST(GdiObjects, BitmapDescriptions) {
    struct Case {
        const char* name;
        std::function<HBITMAP(void**)> make;
        // Rows of monochrome bitmaps are padded to 16 bits, so 8 pixels take 2 bytes and 17 take
        // 4. A 32-bit row takes 4 bytes a pixel, 24 for a width of 6.
        LONG w, h, width_bytes;
        WORD bpp;
        bool has_bits;
    };
    // Returns a maker for one size. A negative height asks for the top row first, yet the bitmap
    // must describe itself with a positive height.
    auto dib = [](LONG w, LONG h) {
        return [w, h](void** bits) {
            BITMAPINFO bi{};
            bi.bmiHeader = {sizeof(BITMAPINFOHEADER), w, h, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
            return CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, bits, nullptr, 0);
        };
    };
    // A compatible bitmap takes the depth of the bitmap its DC holds, here 1 bit rather than the
    // screen's 32. The DC must live until the loop ends, as one maker refers to it.
    HDC mono_dc = CreateCompatibleDC(nullptr);  // still holds its 1-bpp bitmap
    const std::vector<Case> cases = {
        {"mono 8x8", [](void**) { return CreateBitmap(8, 8, 1, 1, nullptr); }, 8, 8, 2, 1, false},
        {"mono 17x3", [](void**) { return CreateBitmap(17, 3, 1, 1, nullptr); }, 17, 3, 4, 1, false},
        {"32-bit", [](void**) { return CreateBitmap(5, 2, 1, 32, nullptr); }, 5, 2, 20, 32, false},
        {"compatible with screen", [](void**) { return CreateCompatibleBitmap(nullptr, 7, 3); }, 7, 3, 28, 32, false},
        {"compatible with new memory dc", [&](void**) { return CreateCompatibleBitmap(mono_dc, 7, 3); }, 7, 3, 2, 1,
         false},
        {"dib top-down", dib(6, -4), 6, 4, 24, 32, true},
        {"dib bottom-up", dib(6, 4), 6, 4, 24, 32, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        void* bits = nullptr;
        HBITMAP h = c.make(&bits);
        ASSERT_NE(h, nullptr);
        BITMAP bm{};
        // With no buffer, the answer is the size needed.
        EXPECT_EQ(GetObjectA(h, 0, nullptr), int(sizeof(BITMAP)));
        ASSERT_EQ(GetObjectA(h, sizeof bm, &bm), int(sizeof bm));
        EXPECT_EQ(bm.bmWidth, c.w);
        EXPECT_EQ(bm.bmHeight, c.h);
        EXPECT_EQ(bm.bmWidthBytes, c.width_bytes);
        EXPECT_EQ(bm.bmBitsPixel, c.bpp);
        EXPECT_EQ(bm.bmPlanes, 1);
        // Only a DIB section shows its pixel memory, and at the same address that CreateDIBSection
        // gave out.
        EXPECT_EQ(bm.bmBits, c.has_bits ? bits : nullptr);
        if (c.has_bits) { EXPECT_NE(bits, nullptr); }
        DeleteObject(h);
    }
    DeleteDC(mono_dc);
}

TEST(GdiObjects, InvalidBitmapRequestsFail) {
    BITMAPINFO bi{};
    // The layer is expected to refuse 24-bit sections; the depth is set to 32 afterwards, so the
    // next failures come from the size alone.
    bi.bmiHeader = {sizeof(BITMAPINFOHEADER), 4, -4, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
    // Starts as something other than null, so the check below proves that the failing call cleared
    // it.
    void* bits = reinterpret_cast<void*>(1);
    EXPECT_EQ(CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0), nullptr);
    EXPECT_EQ(bits, nullptr);
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biWidth = 0;
    EXPECT_EQ(CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0), nullptr);
    // 65536 x 65536 pixels of 4 bytes are 2^34 bytes, more than a 32-bit size can hold.
    bi.bmiHeader.biWidth = 1 << 16;
    bi.bmiHeader.biHeight = -(1 << 16);
    EXPECT_EQ(CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0), nullptr);
    EXPECT_EQ(CreateBitmap(-1, 4, 1, 32, nullptr), nullptr);
    EXPECT_EQ(CreateBitmap(4, 4, 2, 1, nullptr), nullptr);
    EXPECT_EQ(CreateBitmap(4, 4, 1, 7, nullptr), nullptr);
    EXPECT_EQ(CreateCompatibleBitmap(nullptr, 100000, 100000), nullptr);
    EXPECT_EQ(CreateCompatibleBitmap(nullptr, -3, 3), nullptr);
    EXPECT_EQ(CreatePen(42, 1, 0), nullptr);
}

TEST(GdiObjects, FontDescriptionIsKept) {
    HFONT f = CreateFontA(-11, 0, 0, 0, FW_BOLD, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "MS Sans Serif");
    LOGFONTA lf{};
    ASSERT_EQ(GetObjectA(f, sizeof lf, &lf), int(sizeof lf));
    // The sign has to be kept: a negative height means character height, a positive one cell
    // height.
    EXPECT_EQ(lf.lfHeight, -11);
    EXPECT_EQ(lf.lfWeight, FW_BOLD);
    EXPECT_EQ(std::string(lf.lfFaceName), "MS Sans Serif");
    DeleteObject(f);
}

}  // namespace
