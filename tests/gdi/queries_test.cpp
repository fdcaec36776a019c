// What GDI says of its objects and devices: GetObjectA, GetObjectType,
// GetCurrentObject, GetDeviceCaps; the stock fonts and the whole TEXTMETRICA;
// where TextOutA puts text for each alignment.
#include <windows.h>
#include <win32/testing.h>

#include "gdi_test_util.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Asks the GDI layer about its objects, DCs and fonts and compares the answers with tables of
// expected values, then checks by measuring and drawing where text goes. width_of supplies text
// widths to the font and alignment tests, while ink reduces a drawn MemSurface to the Box around
// its marked pixels, so that positions can be compared as plain numbers. Where an error code is
// checked, SetLastError(0) comes just before the call, so the code read afterwards is not left
// over from an earlier one. Window DCs are released before their window is destroyed.
TEST(GdiQueries, ObjectTypeOfEveryKind) {
    HWND hwnd = win32::testing::make_plain_window("QueriesWindow");
    HDC window_dc = GetDC(hwnd);
    HDC mem_dc = CreateCompatibleDC(nullptr);
    HPEN pen = CreatePen(PS_SOLID, 1, 0);
    HBRUSH brush = CreateSolidBrush(0);
    HFONT font = CreateFontA(-12, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "Arial");
    HBITMAP bmp = CreateBitmap(2, 2, 1, 1, nullptr);
    struct Case {
        const char* what;
        HGDIOBJ h;
        DWORD type;
    };
    const Case cases[] = {
        {"pen", pen, OBJ_PEN},
        {"stock pen", GetStockObject(NULL_PEN), OBJ_PEN},
        {"brush", brush, OBJ_BRUSH},
        {"stock brush", GetStockObject(GRAY_BRUSH), OBJ_BRUSH},
        {"system colour brush", GetSysColorBrush(COLOR_WINDOW), OBJ_BRUSH},
        {"font", font, OBJ_FONT},
        {"stock font", GetStockObject(SYSTEM_FONT), OBJ_FONT},
        {"bitmap", bmp, OBJ_BITMAP},
        {"memory DC", mem_dc, OBJ_MEMDC},
        {"window DC", window_dc, OBJ_DC},
    };
    for (const Case& c : cases) EXPECT_EQ(GetObjectType(c.h), c.type) << c.what;
    // The window handle is live but belongs to no GDI object, so it must be refused just like null
    // and an arbitrary number.
    for (HGDIOBJ bad : {HGDIOBJ(nullptr), HGDIOBJ(0x1234), static_cast<HGDIOBJ>(hwnd)}) {
        SetLastError(0);
        EXPECT_EQ(GetObjectType(bad), 0u);
        EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
    }
    DeleteObject(pen);
    SetLastError(0);
    EXPECT_EQ(GetObjectType(pen), 0u);  // deleted
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
    DeleteObject(brush);
    DeleteObject(font);
    DeleteObject(bmp);
    DeleteDC(mem_dc);
    ReleaseDC(hwnd, window_dc);
    DestroyWindow(hwnd);
}

TEST(GdiQueries, PensBrushesAndFontsDescribeThemselves) {
    // Each pen reports the style and width it was created with; a width-0
    // pen draws one pixel wide but keeps its 0.
    struct Pens {
        const char* what;
        int style, width;
    };
    const Pens pens[] = {
        {"dashed", PS_DASH, 1},
        {"solid width 0", PS_SOLID, 0},
        {"dotted width 0", PS_DOT, 0},
        {"inside frame width 0", PS_INSIDEFRAME, 0},
        {"solid width 5", PS_SOLID, 5},
    };
    LOGPEN lp{};
    for (const Pens& c : pens) {
        SCOPED_TRACE(c.what);
        HPEN h = CreatePen(c.style, c.width, RGB(7, 8, 9));
        ASSERT_NE(h, nullptr);
        // Cleared for each pen, so no value from the one before can satisfy the checks.
        lp = LOGPEN{};
        ASSERT_EQ(GetObjectA(h, sizeof lp, &lp), int(sizeof lp));
        EXPECT_EQ(lp.lopnStyle, UINT(c.style));
        // The width is a POINT of which only x is used; y is expected to be 0.
        EXPECT_EQ(lp.lopnWidth.x, c.width);
        EXPECT_EQ(lp.lopnWidth.y, 0);
        EXPECT_EQ(lp.lopnColor, RGB(7, 8, 9));
        DeleteObject(h);
    }
    HPEN pen = CreatePen(PS_INSIDEFRAME, 3, RGB(10, 20, 30));
    // With no buffer, the answer is the size a LOGPEN needs.
    EXPECT_EQ(GetObjectA(pen, 0, nullptr), int(sizeof(LOGPEN)));
    ASSERT_EQ(GetObjectA(pen, sizeof lp, &lp), int(sizeof lp));
    EXPECT_EQ(lp.lopnStyle, UINT(PS_INSIDEFRAME));
    EXPECT_EQ(lp.lopnWidth.x, 3);
    EXPECT_EQ(lp.lopnWidth.y, 0);
    EXPECT_EQ(lp.lopnColor, RGB(10, 20, 30));
    SetLastError(0);
    // One byte too few is an error for a pen, with nothing copied, while a font further down gives
    // as much as fits.
    EXPECT_EQ(GetObjectA(pen, sizeof lp - 1, &lp), 0);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
    ASSERT_EQ(GetObjectA(GetStockObject(NULL_PEN), sizeof lp, &lp), int(sizeof lp));
    EXPECT_EQ(lp.lopnStyle, UINT(PS_NULL));
    ASSERT_EQ(GetObjectA(GetStockObject(WHITE_PEN), sizeof lp, &lp), int(sizeof lp));
    EXPECT_EQ(lp.lopnColor, RGB(255, 255, 255));

    // Eight rows of 2 bytes make the 16. The temporary vector lives until the call has returned,
    // which is long enough because CreateBitmap copies the bits.
    HBITMAP pattern = CreateBitmap(8, 8, 1, 1, std::vector<std::uint8_t>(16, 0xAA).data());
    HBRUSH solid = CreateSolidBrush(RGB(1, 2, 3));
    HBRUSH patterned = CreatePatternBrush(pattern);
    HBRUSH hatched = CreateHatchBrush(HS_DIAGCROSS, RGB(4, 5, 6));
    struct Brushes {
        const char* what;
        HGDIOBJ h;
        UINT style;
        COLORREF color;
        // What this holds depends on the style: the handle of the pattern's bitmap, the hatch
        // style, or 0 for solid and hollow brushes.
        ULONG_PTR hatch;
    };
    const Brushes brushes[] = {
        {"solid", solid, BS_SOLID, RGB(1, 2, 3), 0},
        {"pattern", patterned, BS_PATTERN, 0, reinterpret_cast<ULONG_PTR>(pattern)},
        {"stock black", GetStockObject(BLACK_BRUSH), BS_SOLID, RGB(0, 0, 0), 0},
        {"stock light grey", GetStockObject(LTGRAY_BRUSH), BS_SOLID, RGB(192, 192, 192), 0},
        {"hollow", GetStockObject(HOLLOW_BRUSH), BS_HOLLOW, 0, 0},
        {"hatched", hatched, BS_HATCHED, RGB(4, 5, 6), HS_DIAGCROSS},
    };
    for (const Brushes& b : brushes) {
        // Filled with 99, which none of the expected values equals, so a member left unwritten
        // shows up.
        LOGBRUSH lb{99, 99, 99};
        ASSERT_EQ(GetObjectA(b.h, sizeof lb, &lb), int(sizeof lb)) << b.what;
        EXPECT_EQ(lb.lbStyle, b.style) << b.what;
        EXPECT_EQ(lb.lbColor, b.color) << b.what;
        EXPECT_EQ(lb.lbHatch, b.hatch) << b.what;
    }

    // Zeroed first because the comparison below is by bytes and includes the part of lfFaceName
    // after the end of the name.
    LOGFONTA want{};
    want.lfHeight = -17;
    want.lfWeight = FW_BOLD;
    want.lfItalic = 1;
    want.lfCharSet = RUSSIAN_CHARSET;
    std::strcpy(want.lfFaceName, "Liberation Serif");
    HFONT font = CreateFontIndirectA(&want);
    LOGFONTA got{};
    ASSERT_EQ(GetObjectA(font, sizeof got, &got), int(sizeof got));
    EXPECT_EQ(std::memcmp(&got, &want, sizeof got), 0);
    // A shorter buffer gets the leading members.
    LONG height = 0;
    // lfHeight is the first member, so a buffer of its size receives just the height, and the
    // result is the number of bytes copied.
    EXPECT_EQ(GetObjectA(font, sizeof height, &height), int(sizeof height));
    EXPECT_EQ(height, -17);

    // A DC is no object GetObjectA describes.
    HDC dc = CreateCompatibleDC(nullptr);
    SetLastError(0);
    // The failure is an invalid handle, not an invalid size: the buffer is large enough.
    EXPECT_EQ(GetObjectA(dc, sizeof got, &got), 0);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
    DeleteDC(dc);
    for (HGDIOBJ h :
         {HGDIOBJ(pen), HGDIOBJ(solid), HGDIOBJ(patterned), HGDIOBJ(hatched), HGDIOBJ(pattern), HGDIOBJ(font)})
        DeleteObject(h);
}

TEST(GdiQueries, CurrentObjectsOfADc) {
    HDC dc = CreateCompatibleDC(nullptr);
    // These are the objects a new DC starts with, asked for without selecting anything, so the DC
    // is unchanged by the checks.
    EXPECT_EQ(GetCurrentObject(dc, OBJ_PEN), GetStockObject(BLACK_PEN));
    EXPECT_EQ(GetCurrentObject(dc, OBJ_BRUSH), GetStockObject(WHITE_BRUSH));
    EXPECT_EQ(GetCurrentObject(dc, OBJ_FONT), GetStockObject(SYSTEM_FONT));
    // Kept so that it can be selected again at the end, which frees bmp for deletion.
    HGDIOBJ first = GetCurrentObject(dc, OBJ_BITMAP);
    BITMAP bm{};
    ASSERT_EQ(GetObjectA(first, sizeof bm, &bm), int(sizeof bm));
    EXPECT_EQ(bm.bmWidth, 1);
    EXPECT_EQ(bm.bmBitsPixel, 1);
    HPEN pen = CreatePen(PS_SOLID, 2, RGB(9, 9, 9));
    HBITMAP bmp = CreateBitmap(4, 4, 1, 32, nullptr);
    SelectObject(dc, pen);
    SelectObject(dc, bmp);
    SelectObject(dc, GetStockObject(ANSI_VAR_FONT));
    EXPECT_EQ(GetCurrentObject(dc, OBJ_PEN), pen);
    EXPECT_EQ(GetCurrentObject(dc, OBJ_BITMAP), bmp);
    EXPECT_EQ(GetCurrentObject(dc, OBJ_FONT), GetStockObject(ANSI_VAR_FONT));
    // A known type for which the DC has no object gives null; the unknown type 99 gives null with
    // an error code as well.
    EXPECT_EQ(GetCurrentObject(dc, OBJ_PAL), nullptr);
    SetLastError(0);
    EXPECT_EQ(GetCurrentObject(dc, 99), nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
    SetLastError(0);
    // The DC is judged by its handle, so null gives a different error from a bad type on a good
    // DC.
    EXPECT_EQ(GetCurrentObject(nullptr, OBJ_PEN), nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
    SelectObject(dc, first);
    SelectObject(dc, GetStockObject(BLACK_PEN));
    DeleteDC(dc);
    DeleteObject(pen);
    DeleteObject(bmp);
}

TEST(GdiQueries, DeviceCapsOfTheScreenAndOfMemoryDcs) {
    HWND hwnd = win32::testing::make_plain_window("CapsWindow");
    HDC window_dc = GetDC(hwnd);
    HDC mem_dc = CreateCompatibleDC(nullptr);
    HDC mono_dc = CreateCompatibleDC(nullptr);  // keeps its 1 x 1 monochrome bitmap
    struct Cap {
        const char* name;
        int index;
        int value;
    };
    // The test screen is 1024 x 768 at 96 pixels per inch.
    const Cap caps[] = {
        {"HORZRES", HORZRES, 1024},
        {"VERTRES", VERTRES, 768},
        {"DESKTOPHORZRES", DESKTOPHORZRES, 1024},
        {"DESKTOPVERTRES", DESKTOPVERTRES, 768},
        {"BITSPIXEL", BITSPIXEL, 32},
        {"PLANES", PLANES, 1},
        {"LOGPIXELSX", LOGPIXELSX, 96},
        {"LOGPIXELSY", LOGPIXELSY, 96},
        {"HORZSIZE", HORZSIZE, 271},
        {"VERTSIZE", VERTSIZE, 203},
        {"TECHNOLOGY", TECHNOLOGY, DT_RASDISPLAY},
        {"NUMCOLORS", NUMCOLORS, -1},
        {"SIZEPALETTE", SIZEPALETTE, 0},
        {"CLIPCAPS", CLIPCAPS, CP_RECTANGLE},
        {"unknown", 9999, 0},
    };
    // The values describe the device, not the selected bitmap: the monochrome DC must report 32
    // bits per pixel as well.
    for (HDC dc : {window_dc, mem_dc, mono_dc})
        for (const Cap& c : caps) EXPECT_EQ(GetDeviceCaps(dc, c.index), c.value) << c.name;
    // RASTERCAPS is a set of flags, so single bits are tested rather than the whole value.
    EXPECT_TRUE(GetDeviceCaps(mem_dc, RASTERCAPS) & RC_BITBLT);
    EXPECT_FALSE(GetDeviceCaps(mem_dc, RASTERCAPS) & RC_PALETTE);
    EXPECT_EQ(GetDeviceCaps(nullptr, HORZRES), 0);
    DeleteDC(mono_dc);
    DeleteDC(mem_dc);
    ReleaseDC(hwnd, window_dc);
    DestroyWindow(hwnd);
}

int width_of(HDC dc, const char* s) {
    SIZE sz{};
    // Should the call fail, sz keeps its zeros and the width is 0.
    GetTextExtentPoint32A(dc, s, int(std::strlen(s)), &sz);
    return sz.cx;
}

TEST(StockFonts, EachIsThereWithItsPitch) {
    struct Case {
        const char* name;
        int id;
        const char* face;
        // Checked twice: against the pitch flag in the metrics and against measured widths.
        bool fixed;
        LONG weight;
    };
    const Case cases[] = {
        {"OEM_FIXED_FONT", OEM_FIXED_FONT, "Terminal", true, FW_NORMAL},
        {"ANSI_FIXED_FONT", ANSI_FIXED_FONT, "Courier", true, FW_NORMAL},
        {"ANSI_VAR_FONT", ANSI_VAR_FONT, "MS Sans Serif", false, FW_NORMAL},
        {"SYSTEM_FONT", SYSTEM_FONT, "System", false, FW_BOLD},
        {"DEVICE_DEFAULT_FONT", DEVICE_DEFAULT_FONT, "System", false, FW_BOLD},
        {"SYSTEM_FIXED_FONT", SYSTEM_FIXED_FONT, "Fixedsys", true, FW_NORMAL},
        {"DEFAULT_GUI_FONT", DEFAULT_GUI_FONT, "MS Shell Dlg", false, FW_NORMAL},
    };
    HDC dc = CreateCompatibleDC(nullptr);
    for (const Case& c : cases) {
        HGDIOBJ f = GetStockObject(c.id);
        ASSERT_NE(f, nullptr) << c.name;
        EXPECT_EQ(GetObjectType(f), DWORD(OBJ_FONT)) << c.name;
        LOGFONTA lf{};
        ASSERT_EQ(GetObjectA(f, sizeof lf, &lf), int(sizeof lf)) << c.name;
        EXPECT_STREQ(lf.lfFaceName, c.face);
        // Stock objects stay whatever is done to them.
        EXPECT_TRUE(DeleteObject(f));
        EXPECT_EQ(GetObjectType(f), DWORD(OBJ_FONT)) << c.name;
        // Selecting the font after the attempted deletion also shows that it can still be used,
        // not just that its handle has a type.
        SelectObject(dc, f);
        TEXTMETRICA tm{};
        ASSERT_TRUE(GetTextMetricsA(dc, &tm)) << c.name;
        EXPECT_EQ(tm.tmWeight, c.weight) << c.name;
        // The flag is set for a variable pitch.
        EXPECT_EQ((tm.tmPitchAndFamily & TMPF_FIXED_PITCH) == 0, c.fixed) << c.name;
        // Five advances each: what the last glyph reaches past its own is left out.
        const int narrow = width_of(dc, "iiiiii") - width_of(dc, "i");
        const int wide = width_of(dc, "WWWWWW") - width_of(dc, "W");
        if (c.fixed) {
            EXPECT_EQ(narrow, wide) << c.name;
        } else {
            EXPECT_LT(narrow, wide) << c.name;
        }
        // Only a positive height limits the whole cell; a negative one counts without the internal
        // leading, so tmHeight may exceed its absolute value.
        if (lf.lfHeight > 0) {
            EXPECT_LE(tm.tmHeight, lf.lfHeight) << c.name;  // a cell height
        }
    }
    DeleteDC(dc);
    EXPECT_EQ(GetStockObject(15), nullptr);  // a palette, which the layer has not
}

// The text of a fresh DC is drawn in the system font, not the GUI font.
TEST(StockFonts, NewDcDrawsInTheSystemFont) {
    // A negative number leaves the font of the fresh DC in place. The pixels are returned as a
    // copy, as the surface is gone when the lambda ends.
    auto draw = [](int font) {
        MemSurface s(120, 30);
        if (font >= 0) SelectObject(s.dc, GetStockObject(font));
        TextOutA(s.dc, 2, 2, "System", 6);
        return s.pixels();
    };
    auto fresh = draw(-1);
    EXPECT_EQ(fresh, draw(SYSTEM_FONT));
    // Shows that the pictures can differ at all; without it, the equality above would also hold if
    // no text were drawn.
    EXPECT_NE(fresh, draw(DEFAULT_GUI_FONT));
}

TEST(TextMetrics, EveryMemberIsFilled) {
    struct Case {
        LONG weight;
        BYTE italic, underline, strike, charset, pitch;
        const char* face;
    };
    // The last case asks for nothing in particular: weight 0 must be reported as FW_NORMAL and
    // pitch 0 as a variable pitch.
    const Case cases[] = {
        {FW_BOLD, 1, 1, 0, DEFAULT_CHARSET, VARIABLE_PITCH | FF_SWISS, "Arial"},
        {FW_NORMAL, 0, 0, 1, ANSI_CHARSET, FIXED_PITCH | FF_MODERN, "Courier New"},
        {0, 0, 0, 0, RUSSIAN_CHARSET, 0, ""},
    };
    HDC dc = CreateCompatibleDC(nullptr);
    for (const Case& c : cases) {
        HFONT f =
            CreateFontA(-16, 0, 0, 0, c.weight, c.italic, c.underline, c.strike, c.charset, 0, 0, 0, c.pitch, c.face);
        HGDIOBJ old = SelectObject(dc, f);
        TEXTMETRICA tm;
        // Filled with a pattern rather than zeros, so a member that is not written keeps 0xCD
        // bytes and most likely fails a check below.
        std::memset(&tm, 0xCD, sizeof tm);
        ASSERT_TRUE(GetTextMetricsA(dc, &tm)) << c.face;
        // The cell is ascent plus descent; taking the internal leading away leaves the character
        // height, 16 for the -16 passed to CreateFontA.
        EXPECT_EQ(tm.tmHeight, tm.tmAscent + tm.tmDescent) << c.face;
        EXPECT_EQ(tm.tmHeight - tm.tmInternalLeading, 16) << c.face;  // the character height asked for
        EXPECT_GE(tm.tmExternalLeading, 0);
        EXPECT_GT(tm.tmAveCharWidth, 0);
        EXPECT_GE(tm.tmMaxCharWidth, tm.tmAveCharWidth);
        // Weight 0 means that no weight was asked for.
        EXPECT_EQ(tm.tmWeight, c.weight ? c.weight : FW_NORMAL) << c.face;
        EXPECT_EQ(tm.tmOverhang, 0);
        EXPECT_EQ(tm.tmDigitizedAspectX, 96);
        EXPECT_EQ(tm.tmDigitizedAspectY, 96);
        EXPECT_LE(tm.tmFirstChar, 0x20);
        EXPECT_EQ(tm.tmLastChar, 0xFF);
        EXPECT_GE(tm.tmDefaultChar, tm.tmFirstChar);
        EXPECT_EQ(tm.tmBreakChar, 0x20);
        EXPECT_EQ(tm.tmItalic != 0, c.italic != 0) << c.face;
        EXPECT_EQ(tm.tmUnderlined != 0, c.underline != 0) << c.face;
        EXPECT_EQ(tm.tmStruckOut != 0, c.strike != 0) << c.face;
        EXPECT_TRUE(tm.tmPitchAndFamily & TMPF_TRUETYPE);
        EXPECT_TRUE(tm.tmPitchAndFamily & TMPF_VECTOR);
        // The upper four bits are the font family, which must come back as given.
        EXPECT_EQ(tm.tmPitchAndFamily & 0xF0, c.pitch & 0xF0) << c.face;
        // The flag has the opposite sense to its name, being set for a variable pitch, so it must
        // be clear exactly when the low two bits asked for a fixed one.
        EXPECT_EQ((tm.tmPitchAndFamily & TMPF_FIXED_PITCH) == 0, (c.pitch & 3) == FIXED_PITCH) << c.face;
        // The ANSI calls' text is code page 1251.
        EXPECT_EQ(tm.tmCharSet, c.charset == DEFAULT_CHARSET ? RUSSIAN_CHARSET : c.charset) << c.face;
        // A selected font cannot be deleted, so the old one goes back first.
        SelectObject(dc, old);
        DeleteObject(f);
    }
    DeleteDC(dc);
}

// Right and bottom are exclusive. The starting values are an inside-out box, with left greater
// than right, which is what remains if nothing is marked.
struct Box {
    int left = INT_MAX, top = INT_MAX, right = INT_MIN, bottom = INT_MIN;
    bool operator==(const Box&) const = default;
};

// Expects a surface with the default white fill; a pixel counts as marked if its word differs from
// that. A single mark at (3, 4) gives left 3, top 4, right 4 and bottom 5.
Box ink(const MemSurface& s) {
    Box b;
    for (int y = 0; y < s.h; ++y)
        for (int x = 0; x < s.w; ++x)
            if (s.at(x, y) != 0xFFFFFFu) {
                b.left = std::min(b.left, x);
                b.top = std::min(b.top, y);
                b.right = std::max(b.right, x + 1);
                b.bottom = std::max(b.bottom, y + 1);
            }
    return b;
}

TEST(TextAlign, ReferencePointIsTheSideAndLineAsked) {
    const char* text = "Hgy";
    // A surface used for measuring only; the width and metrics taken from it set the offsets in
    // the table below.
    MemSurface probe(10, 10);
    SelectObject(probe.dc, GetStockObject(ANSI_VAR_FONT));
    const int w = width_of(probe.dc, text);
    TEXTMETRICA tm{};
    GetTextMetricsA(probe.dc, &tm);
    // The ink at the default alignment, with (60, 50) as its top-left corner.
    auto draw = [&](UINT align, int x, int y) {
        MemSurface s(240, 120);
        SelectObject(s.dc, GetStockObject(ANSI_VAR_FONT));
        SetBkMode(s.dc, TRANSPARENT);
        // SetTextAlign returns the former setting, so this also checks that a new DC starts at
        // left and top.
        EXPECT_EQ(SetTextAlign(s.dc, align), UINT(TA_LEFT | TA_TOP));
        EXPECT_EQ(GetTextAlign(s.dc), align);
        TextOutA(s.dc, x, y, text, 3);
        return ink(s);
    };
    const Box base = draw(TA_LEFT | TA_TOP, 60, 50);
    // Without any ink the box would be inside-out and the comparisons below would mean nothing.
    ASSERT_LT(base.left, base.right);
    struct Case {
        const char* name;
        UINT align;
        // Right and center move the text left by its whole or half width, bottom and baseline move
        // it up by tmHeight or tmAscent. Half an odd width is rounded down: 25 gives 12.
        int dx, dy;  // where the text's top-left corner is from the reference point
    };
    const Case cases[] = {
        {"left top", TA_LEFT | TA_TOP, 0, 0},
        {"right", TA_RIGHT, -w, 0},
        {"center", TA_CENTER, -(w / 2), 0},
        {"bottom", TA_BOTTOM, 0, -int(tm.tmHeight)},
        {"baseline", TA_BASELINE, 0, -int(tm.tmAscent)},
        {"right bottom", TA_RIGHT | TA_BOTTOM, -w, -int(tm.tmHeight)},
        {"center baseline", TA_CENTER | TA_BASELINE, -(w / 2), -int(tm.tmAscent)},
    };
    for (const Case& c : cases) {
        Box got = draw(c.align, 120, 80);
        // base was drawn at (60, 50) and this text at (120, 80), hence the 60 and 30. With a
        // base.left of 61 and a width of 25, right alignment puts the left edge at 61 + 60 - 25 =
        // 96.
        Box want{base.left + 60 + c.dx, base.top + 30 + c.dy, base.right + 60 + c.dx, base.bottom + 30 + c.dy};
        EXPECT_EQ(got, want) << c.name;
    }
    SetLastError(0);
    EXPECT_EQ(SetTextAlign(nullptr, TA_RIGHT), UINT(GDI_ERROR));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
}

TEST(TextAlign, UpdateCpWritesFromAndMovesTheCurrentPosition) {
    MemSurface s(240, 60);
    SelectObject(s.dc, GetStockObject(ANSI_VAR_FONT));
    const int w = width_of(s.dc, "abc");
    struct Case {
        const char* name;
        UINT align;
        // Left-aligned text moves the position to its right end, right-aligned text to its left
        // end, and centered text leaves it alone.
        LONG after;  // where the current position is after text written from x = 100
    };
    const Case cases[] = {{"left", TA_UPDATECP, 100 + w},
                          {"right", TA_UPDATECP | TA_RIGHT, 100 - w},
                          {"center", TA_UPDATECP | TA_CENTER, 100}};
    for (const Case& c : cases) {
        SetTextAlign(s.dc, c.align);
        // Each case starts again from (100, 20), since the one before has moved the position.
        MoveToEx(s.dc, 100, 20, nullptr);
        TextOutA(s.dc, 5, 5, "abc", 3);  // the coordinates are not used
        POINT cp{};
        // The current position is read by moving it: MoveToEx stores the former one in cp.
        MoveToEx(s.dc, 0, 0, &cp);
        EXPECT_EQ(cp.x, c.after) << c.name;
        // Only x moves; the line stays the same.
        EXPECT_EQ(cp.y, 20) << c.name;
    }
    // The text itself is where the current position was.
    MemSurface a(240, 60), b(240, 60);
    for (MemSurface* m : {&a, &b}) SelectObject(m->dc, GetStockObject(ANSI_VAR_FONT));
    SetTextAlign(a.dc, TA_UPDATECP);
    MoveToEx(a.dc, 30, 20, nullptr);
    TextOutA(a.dc, 0, 0, "abc", 3);
    TextOutA(b.dc, 30, 20, "abc", 3);
    EXPECT_EQ(a.pixels(), b.pixels());
}

}  // namespace
