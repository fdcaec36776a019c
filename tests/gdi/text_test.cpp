// Text: code page conversion, fonts, measuring and drawing.
#include <windows.h>

#include <win32/code_page.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "gdi_test_util.h"

namespace {

// Surface pixels are compared as 0x00RRGGBB, red in the high byte, while a COLORREF from RGB()
// keeps red in the low byte. White is the same value in both layouts.
constexpr std::uint32_t paper = 0x00FFFFFF;
// Five bytes before the terminator. Some calls below pass that count as a literal 5, so a longer
// or shorter word means changing them too.
const char frame_word[] = "\xD0\xE0\xEC\xEA\xE0";  // the Russian word for a frame in code page 1251

TEST(AnsiToUtf8, ConvertsCodePage1251) {
    struct Case {
        const char* name;
        std::string in;
        // -1 reads up to the terminating NUL, which std::string::data() supplies; another value is
        // a count of bytes, so 3 takes "abc" from "abcdef".
        int len;
        // Expected UTF-8. A Cyrillic letter is one byte in the code page and two here (D0 becomes
        // D0 A0), the numero sign takes three, and the unassigned byte 98 turns into U+FFFD, which
        // is EF BF BD. The strings with a NUL inside are built with a length, as the plain
        // constructor would stop at the NUL.
        std::string want;
    };
    const Case cases[] = {
        {"ascii", "Form1", -1, "Form1"},
        {"russian word", frame_word, -1, "\xD0\xA0\xD0\xB0\xD0\xBC\xD0\xBA\xD0\xB0"},
        {"yo and numero", "\xA8\xB9", -1, "\xD0\x81\xE2\x84\x96"},
        {"length stops early", "abcdef", 3, "abc"},
        {"embedded nul kept with length", std::string("a\0b", 3), 3, std::string("a\0b", 3)},
        {"empty", "", -1, ""},
        {"unassigned byte", "x\x98y", -1, "x\xEF\xBF\xBDy"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(win32::ansi_to_utf8(c.in.data(), c.len), c.want);
    }
    // A null pointer gives an empty string even though the count says there are bytes to read.
    EXPECT_EQ(win32::ansi_to_utf8(nullptr, 4), "");
}

// A memory surface filled with paper and a font that stays selected into its DC for the object's
// lifetime. The surface is the first member, so it exists before the font is selected and is
// destroyed after the destructor body has finished with its DC.
struct FontDc {
    MemSurface s;
    HFONT font = nullptr;
    HGDIOBJ old = nullptr;
    // The height goes to CreateFontA unchanged: negative asks for a character height, positive for
    // a cell height, 0 for the default size.
    FontDc(int w, int h, int height, int weight = FW_NORMAL, const char* face = "MS Sans Serif") : s(w, h, paper) {
        font = CreateFontA(height, 0, 0, 0, weight, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, face);
        old = SelectObject(s.dc, font);
    }
    ~FontDc() {
        // The earlier font goes back first, so that ours is no longer selected when it is deleted.
        SelectObject(s.dc, old);
        DeleteObject(font);
    }
    SIZE extent(const char* text) {
        SIZE sz{};
        // EXPECT and not ASSERT, because ASSERT returns without a value and cannot be used in a
        // function that returns one. After a failed call the test goes on with the size sz holds.
        EXPECT_TRUE(GetTextExtentPoint32A(s.dc, text, int(std::strlen(text)), &sz));
        return sz;
    }
};

// Bounding box of pixels that differ from `bg`; empty when none.
RECT painted(const MemSurface& s, std::uint32_t bg) {
    // Starts inside out, so the first differing pixel sets all four sides and a surface with none
    // leaves a box that empty() recognises. Right and bottom are exclusive: a single pixel at (3,
    // 4) gives {3, 4, 4, 5}.
    RECT r{s.w, s.h, 0, 0};
    for (int y = 0; y < s.h; ++y)
        for (int x = 0; x < s.w; ++x)
            if (s.at(x, y) != bg) {
                r.left = std::min<LONG>(r.left, x);
                r.top = std::min<LONG>(r.top, y);
                r.right = std::max<LONG>(r.right, x + 1);
                r.bottom = std::max<LONG>(r.bottom, y + 1);
            }
    return r;
}

bool empty(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }

TEST(Text, RussianCaptionPaintsAndMeasuresConsistently) {
    FontDc f(200, 40, -11);
    SIZE sz = f.extent(frame_word);
    EXPECT_GT(sz.cx, 10);
    // No width or height, but not at the origin: DT_CALCRECT has to size the rectangle from its
    // own left and top, so the checks compare differences and not right and bottom themselves.
    RECT calc{10, 5, 10, 5};
    int h = DrawTextA(f.s.dc, frame_word, -1, &calc, DT_CALCRECT | DT_SINGLELINE);
    EXPECT_EQ(calc.right - calc.left, sz.cx);
    EXPECT_EQ(calc.bottom - calc.top, sz.cy);
    EXPECT_EQ(h, sz.cy);
    EXPECT_TRUE(empty(painted(f.s, paper))) << "DT_CALCRECT draws nothing";

    RECT r{10, 5, 190, 35};
    SetBkMode(f.s.dc, TRANSPARENT);
    EXPECT_EQ(DrawTextA(f.s.dc, frame_word, -1, &r, DT_LEFT | DT_TOP | DT_SINGLELINE), sz.cy);
    RECT p = painted(f.s, paper);
    ASSERT_FALSE(empty(p));
    EXPECT_GE(p.left, 10);
    // One pixel of slack, as the ink of the last glyph may reach past the measured width.
    EXPECT_LE(p.right, 10 + sz.cx + 1);
    EXPECT_GE(p.top, 5);
    EXPECT_LE(p.bottom, 5 + sz.cy);
}

TEST(Text, HeightsFollowTheSignOfTheRequest) {
    struct Case {
        const char* name;
        int height;
        // Inclusive bounds for tmHeight. For -11 the cell is 11 plus the internal leading, so 12
        // to 14 admits a leading of 1 to 3.
        int min_cell, max_cell;
    };
    const Case cases[] = {
        {"character height 11", -11, 12, 14},
        {"character height 24", -24, 26, 30},
        {"cell height 20", 20, 18, 20},
        {"cell height 13", 13, 11, 13},
        {"default", 0, 11, 13},
        {"absurd", -1000000, 100, 2000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Nothing is drawn in this test, so a 4 by 4 surface is enough to measure on.
        FontDc f(4, 4, c.height);
        TEXTMETRICA tm{};
        ASSERT_TRUE(GetTextMetricsA(f.s.dc, &tm));
        EXPECT_GE(tm.tmHeight, c.min_cell);
        EXPECT_LE(tm.tmHeight, c.max_cell);
        EXPECT_EQ(tm.tmAscent + tm.tmDescent, tm.tmHeight);
        // Character height is the cell height without internal leading: for -11, a cell of 13
        // needs a leading of 2. The absurd request is left out because its cell is expected to be
        // limited to 2000 at most.
        if (c.height < 0 && c.height > -1000) { EXPECT_EQ(tm.tmHeight - tm.tmInternalLeading, -c.height); }
        EXPECT_GT(tm.tmAveCharWidth, 0);
        EXPECT_GE(tm.tmMaxCharWidth, tm.tmAveCharWidth);
        EXPECT_EQ(f.extent("Hg").cy, tm.tmHeight);
    }
}

TEST(Text, BoldIsWiderAndUnknownFacesFallBack) {
    // The three share one requested height, so normal and bold differ in weight alone and the
    // third in its face name alone.
    FontDc normal(4, 4, -13), bold(4, 4, -13, FW_BOLD), unknown(4, 4, -13, FW_NORMAL, "No Such Face 12345");
    EXPECT_GT(bold.extent(frame_word).cx, normal.extent(frame_word).cx);
    EXPECT_GT(unknown.extent(frame_word).cx, 0);
    EXPECT_EQ(normal.extent("").cx, 0);
}

TEST(Text, ColourAndBackgroundMode) {
    struct Case {
        const char* name;
        int mode;
    };
    for (Case c : {Case{"transparent", TRANSPARENT}, Case{"opaque", OPAQUE}}) {
        SCOPED_TRACE(c.name);
        FontDc f(120, 30, -16);
        SetTextColor(f.s.dc, RGB(255, 0, 0));
        // Set in both modes: opaque text must fill its box with it, and transparent text must
        // leave no trace of it.
        SetBkColor(f.s.dc, RGB(0, 0, 255));
        SetBkMode(f.s.dc, c.mode);
        ASSERT_TRUE(TextOutA(f.s.dc, 5, 6, frame_word, 5));
        SIZE sz = f.extent(frame_word);
        int ink = 0, blue = 0;
        for (int y = 0; y < f.s.h; ++y)
            for (int x = 0; x < f.s.w; ++x) {
                std::uint32_t p = f.s.at(x, y);
                // The box is half open, as extents are sizes: for a width of 40 it covers x from 5
                // to 44.
                bool in_box = x >= 5 && x < 5 + sz.cx && y >= 6 && y < 6 + sz.cy;
                if (!in_box) {
                    ASSERT_EQ(p, paper) << "outside the text box at " << x << "," << y;
                    continue;
                }
                // Counts pixels of pure text colour; partly covered edge pixels are blends and are
                // judged by their channels below.
                if (p == 0x00FF0000) ++ink;
                if (p == 0x000000FF) ++blue;
                int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
                if (c.mode == TRANSPARENT) {
                    // Red blended over white.
                    ASSERT_EQ(r, 255) << x << "," << y;
                    // White loses green and blue equally as red covers it, so a half covered pixel
                    // is about (255, 127, 127).
                    ASSERT_EQ(g, b) << x << "," << y;
                } else {
                    // Neither red nor blue has any green, so green here would mean that the white
                    // paper shows through.
                    ASSERT_EQ(g, 0) << "red blended over blue at " << x << "," << y;
                }
            }
        EXPECT_GT(ink, 5);
        // Over a third of the box must stay pure background: more than 213 pixels in a box of 40
        // by 16.
        if (c.mode == OPAQUE) EXPECT_GT(blue, sz.cx * sz.cy / 3);
        else EXPECT_EQ(blue, 0);
    }
}

TEST(Text, AlignmentInsideTheRectangle) {
    struct Case {
        const char* name;
        UINT format;
        // expected text box position given rect (10, 10)-(150, 60)
        char h, v;  // 'l', 'c', 'r' / 't', 'c', 'b'
    };
    // DT_VCENTER takes effect only together with DT_SINGLELINE, so the last case is centred across
    // but stays at the top.
    const Case cases[] = {
        {"left top", DT_LEFT | DT_TOP | DT_SINGLELINE, 'l', 't'},
        {"centre", DT_CENTER | DT_VCENTER | DT_SINGLELINE, 'c', 'c'},
        {"right bottom", DT_RIGHT | DT_BOTTOM | DT_SINGLELINE, 'r', 'b'},
        {"vertical centre needs a single line", DT_CENTER | DT_VCENTER, 'c', 't'},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FontDc f(160, 70, -14);
        SetBkColor(f.s.dc, RGB(0, 255, 0));  // opaque: the painted box is the text box
        SIZE sz = f.extent(frame_word);
        RECT r{10, 10, 150, 60};
        int ret = DrawTextA(f.s.dc, frame_word, 5, &r, c.format);
        RECT p = painted(f.s, paper);
        // The rectangle is 140 wide. Text 36 wide starts at 10, at 10 + 104 / 2 = 62 when centred,
        // or at 114 when right aligned.
        LONG want_x = c.h == 'l' ? 10 : c.h == 'c' ? 10 + (140 - sz.cx) / 2 : 150 - sz.cx;
        LONG want_y = c.v == 't' ? 10 : c.v == 'c' ? 10 + (50 - sz.cy) / 2 : 60 - sz.cy;
        EXPECT_EQ(p.left, want_x);
        EXPECT_EQ(p.top, want_y);
        EXPECT_EQ(p.right - p.left, sz.cx);
        EXPECT_EQ(p.bottom - p.top, sz.cy);
        // DrawTextA returns the distance from the rectangle's top to the bottom of the text, not
        // the text height alone: 16 high and centred in 50, the text starts at 27 and the result
        // is 17 + 16 = 33.
        EXPECT_EQ(ret, want_y - 10 + sz.cy);
    }
}

TEST(Text, ClippingToTheRectangle) {
    for (bool noclip : {false, true}) {
        SCOPED_TRACE(noclip ? "DT_NOCLIP" : "clipped");
        FontDc f(200, 40, -20);
        SetBkMode(f.s.dc, TRANSPARENT);
        // 20 by 10, too small both ways for six wide letters at a character height of 20, so the
        // text must overflow right and bottom unless it is clipped.
        RECT r{10, 10, 30, 20};
        DrawTextA(f.s.dc, "WWWWWW", -1, &r, DT_SINGLELINE | (noclip ? DT_NOCLIP : 0));
        RECT p = painted(f.s, paper);
        ASSERT_FALSE(empty(p));
        if (noclip) {
            EXPECT_GT(p.right, 30);
            EXPECT_GT(p.bottom, 20);
        } else {
            EXPECT_GE(p.left, 10);
            EXPECT_LE(p.right, 30);
            EXPECT_GE(p.top, 10);
            EXPECT_LE(p.bottom, 20);
        }
    }
}

TEST(Text, LinesAndPrefixes) {
    FontDc f(4, 4, -12);
    const int lh = f.extent("x").cy;
    struct Case {
        const char* name;
        const char* text;
        UINT format;
        // Text whose extent equals that of the widest line, without the breaks and prefix
        // characters that take no width.
        const char* same_width_as;
        // A break at the end opens one more, empty line, so "ab\r\nWWW\r\n" counts three; empty
        // text still counts one.
        int lines;
    };
    const Case cases[] = {
        {"two lines", "ab\ncd", 0, "ab", 2},
        {"crlf", "ab\r\nWWW\r\n", 0, "WWW", 3},
        {"single line ignores breaks", "ab\ncd", DT_SINGLELINE, "abcd", 1},
        {"prefix hidden", "&File", DT_SINGLELINE, "File", 1},
        {"doubled prefix shows", "a&&b", DT_SINGLELINE, "a&b", 1},
        {"no prefix", "&File", DT_SINGLELINE | DT_NOPREFIX, "&File", 1},
        {"empty", "", DT_SINGLELINE, "", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RECT r{0, 0, 0, 0};
        int h = DrawTextA(f.s.dc, c.text, -1, &r, c.format | DT_CALCRECT);
        EXPECT_EQ(h, lh * c.lines);
        EXPECT_EQ(r.bottom, lh * c.lines);
        EXPECT_EQ(r.right, f.extent(c.same_width_as).cx);
    }
}

TEST(Text, BadArgumentsFail) {
    SIZE sz{};
    RECT r{0, 0, 10, 10};
    EXPECT_FALSE(GetTextExtentPoint32A(nullptr, "a", 1, &sz));
    EXPECT_FALSE(TextOutA(nullptr, 0, 0, "a", 1));
    EXPECT_EQ(DrawTextA(nullptr, "a", 1, &r, 0), 0);
    // A working DC, so that the null rectangle or text is the only thing wrong in the calls that
    // use it.
    MemSurface s(2, 2);
    EXPECT_EQ(DrawTextA(s.dc, "a", 1, nullptr, 0), 0);
    EXPECT_FALSE(TextOutA(s.dc, 0, 0, nullptr, 3));
    TEXTMETRICA tm{};
    EXPECT_FALSE(GetTextMetricsA(nullptr, &tm));
}

TEST(Text, DrawsFromSeveralThreads) {
    std::vector<std::thread> threads;
    // Each thread writes its own element, which needs no lock with int. In a vector<bool>
    // neighbouring elements may share a byte, and the writes would race.
    std::vector<int> inked(4, 0);
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t, &inked] {
            // Each thread has its own surface and a font of a different height, from -10 to -13.
            FontDc f(100, 30, -10 - t);
            SetBkMode(f.s.dc, TRANSPARENT);
            for (int i = 0; i < 20; ++i) TextOutA(f.s.dc, i, 2, frame_word, 5);
            inked[std::size_t(t)] = !empty(painted(f.s, paper));
        });
    // The results are read only after every thread has been joined.
    for (auto& th : threads) th.join();
    for (int v : inked) EXPECT_TRUE(v);
}

}  // namespace
