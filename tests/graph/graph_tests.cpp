/*
 * Tests a drawing surface that plots into a back buffer and copies it to a window, on a headless
 * screen of fixed size set up in main before the first test runs. The fixture makes a window and
 * saves the global palettes and pixel depth, which the surface reads and the tests change freely.
 * A typical test builds a surface, sets pixelDepth, plots with PutPixel, then either reads the
 * buffer back with GetPixel or calls Show and examines a snapshot of the window. Further tests
 * cover window placement, the single-instance rule, object counts, palettes, brushes and use from
 * several threads.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "WinGr.h"
#include "win32/testing.h"

namespace {

// The expected positions and buffer limits below are worked out from this size: the last valid
// buffer pixel is (1365, 767), and a 640 x 480 view is centred at (683 - 320, 384 - 240) = (363,
// 144). A change here means recalculating those tables.
constexpr int kScreenW = 1366;
constexpr int kScreenH = 768;
// Also stands for "nothing was drawn" in the plot tests, since a new buffer is white. Its value is
// the same in both byte orders.
constexpr COLORREF kWhite = 0x00FFFFFF;

// Snapshots hold 0x00RRGGBB; the library speaks COLORREF 0x00BBGGRR.
std::uint32_t ToSnapshot(COLORREF c) { return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF); }

const char* const kClass = "GraphTestWindow";

// A class name can be registered once per process, while each test calls this from SetUp. The
// ASSERT inside leaves just this function, so after a failed registration SetUp goes on and stops
// at its own check of the window handle.
void RegisterTestClass() {
    static bool done = false;
    if (done) return;
    WNDCLASSA wc{};
    wc.lpfnWndProc = DefWindowProcA;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    wc.lpszClassName = kClass;
    ASSERT_NE(RegisterClassA(&wc), 0);
    // Set after the check, so a failed registration is tried again by the next test.
    done = true;
}

// Every test gets a fresh hidden window and restores the library's globals.
class GraphTest : public ::testing::Test {
protected:
    // The globals are copied before the test body runs, so what a test writes to the palettes or
    // the depth does not leak into the next one.
    void SetUp() override {
        RegisterTestClass();
        hInstance = GetModuleHandleA(nullptr);
        hWnd = CreateWindowExA(0, kClass, "graph test", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT,
                               CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, hInstance, nullptr);
        ASSERT_NE(hWnd, nullptr);
        std::memcpy(saved16, palette16, sizeof saved16);
        std::memcpy(saved256, palette256, sizeof saved256);
        savedDepth = pixelDepth;
    }
    // Surfaces declared in a test body are already destroyed when this runs, so they release their
    // resources while the window still exists.
    void TearDown() override {
        std::memcpy(palette16, saved16, sizeof saved16);
        std::memcpy(palette256, saved256, sizeof saved256);
        pixelDepth = savedDepth;
        if (hWnd) DestroyWindow(hWnd);
    }

    HWND hWnd = nullptr;
    HINSTANCE hInstance = nullptr;
    COLORREF saved16[16];
    COLORREF saved256[256];
    BYTE savedDepth = 0;
};

// Gives the outer rectangle in screen coordinates, frame included. It stays all zeros if the call
// fails.
RECT WindowRect(HWND hWnd) {
    RECT r{};
    GetWindowRect(hWnd, &r);
    return r;
}

// ------------------------------------------------------------ placement

struct Placement {
    const char* name;
    // Passed to the constructor and expected back unchanged in surface.mode, even for 5 and -1,
    // which are placed like mode 2.
    int mode;
    // Zero keeps the view the constructor chose, 640 x 480 or the whole screen in mode 0.
    int viewW, viewH;  // SetViewSize after construction when > 0
    int x, y, w, h;  // expected window rectangle
    // The view size, expected both from the getters and from the static members of Graph.
    int expectW, expectH;
    // Where back-buffer pixel (50, 50) appears in the window's outer area.
    int bufferOriginX, bufferOriginY;
};

// The view is centred, not the framed window, and each half is cut down separately: for a 101 x 51
// view, x = 1366/2 - 101/2 = 683 - 50 = 633 and y = 384 - 25 = 359. Halving the difference instead
// would give 632 and 358. The frame adds 8 to the width and 27 to the height, giving 109 x 78, and
// puts the client area at (4, 23).
const Placement kPlacements[] = {
    {"mode0_full_screen", 0, 0, 0, 0, 0, 1366, 768, 1366, 768, 0, 0},
    {"mode1_centred_window", 1, 0, 0, 363, 144, 640, 480, 640, 480, 0, 0},
    {"mode2_centred_client", 2, 0, 0, 363, 144, 648, 507, 640, 480, 4, 23},
    {"mode5_as_mode2", 5, 0, 0, 363, 144, 648, 507, 640, 480, 4, 23},
    {"mode_minus1_as_mode2", -1, 0, 0, 363, 144, 648, 507, 640, 480, 4, 23},
    {"odd_view_halves_toward_zero", 2, 101, 51, 633, 359, 109, 78, 101, 51, 4, 23},
    {"view_size_in_mode1_adds_frame_too", 1, 101, 51, 633, 359, 109, 78, 101, 51, 0, 0},
};

class PlacementTest : public GraphTest, public ::testing::WithParamInterface<Placement> {};

// Checks the geometry first, then sends one pixel through the buffer to the window. Where it lands
// tells whether Show copied to the client area (offset 4, 23) or to the outer corner (offset 0,
// 0).
TEST_P(PlacementTest, PlacesShowsAndCopiesThroughTheRightDC) {
    const Placement& p = GetParam();
    WinGr surface(hWnd, hInstance, p.mode);
    if (p.viewW > 0) surface.SetViewSize(p.viewW, p.viewH);

    RECT r = WindowRect(hWnd);
    EXPECT_EQ(r.left, p.x);
    EXPECT_EQ(r.top, p.y);
    EXPECT_EQ(r.right - r.left, p.w);
    EXPECT_EQ(r.bottom - r.top, p.h);
    EXPECT_TRUE(IsWindowVisible(hWnd));
    EXPECT_EQ(surface.GetWidth(), p.expectW);
    EXPECT_EQ(surface.GetHeight(), p.expectH);
    EXPECT_EQ(Graph::viewWidth, p.expectW);
    EXPECT_EQ(Graph::viewHeight, p.expectH);
    EXPECT_EQ(surface.mode, p.mode);
    EXPECT_EQ(surface.screenWidth, kScreenW);
    EXPECT_EQ(surface.screenHeight, kScreenH);

    // At this depth the colour is taken as a COLORREF, so the result does not depend on a palette.
    pixelDepth = 24;
    // Named variables are used because PutPixel can write back to its colour argument, as PlotTest
    // checks.
    int x = 50, y = 50, color = 0x000000FF;
    surface.PutPixel(x, y, color);
    surface.Show();
    win32::testing::Image shot = win32::testing::window_snapshot(hWnd);
    // Guards the reads below. The tightest row is the 101 x 51 view in mode 2, which needs more
    // than 54 columns and 73 rows and has 109 and 78.
    ASSERT_GT(shot.width, 50 + p.bufferOriginX);
    ASSERT_GT(shot.height, 50 + p.bufferOriginY);
    EXPECT_EQ(shot.at(50 + p.bufferOriginX, 50 + p.bufferOriginY), ToSnapshot(0x000000FF));
    // The neighbour must stay white, so a fill or a smear over the spot would not pass.
    EXPECT_EQ(shot.at(51 + p.bufferOriginX, 50 + p.bufferOriginY), ToSnapshot(kWhite));
}

// The row's name becomes the end of the test's name, so it must be unique and hold just letters,
// digits and underscores; hence "minus1" rather than "-1".
INSTANTIATE_TEST_SUITE_P(Modes, PlacementTest, ::testing::ValuesIn(kPlacements),
                         [](const auto& info) { return std::string(info.param.name); });

// ------------------------------------------------------------ lifetime

TEST_F(GraphTest, SecondSurfaceThrowsAndChangesNothing) {
    WinGr first(hWnd, hInstance, 2);
    first.SetViewSize(101, 51);
    const RECT before = WindowRect(hWnd);
    // Counted with the first surface alive, so objects left behind by a failed constructor show up
    // as a higher total.
    const win32::testing::GdiCounts counts = win32::testing::gdi_counts();
    for (int mode : {0, 1, 2}) {
        const char* thrown = nullptr;
        try {
            // The destructor of WinGr does not run when its constructor throws. The instance
            // count, view size, window and GDI objects must therefore be as before once the
            // exception arrives here.
            WinGr second(hWnd, hInstance, mode);
        } catch (const char* text) {
            thrown = text;
        }
        ASSERT_NE(thrown, nullptr) << "mode " << mode;
        EXPECT_STREQ(thrown, "---");
        EXPECT_EQ(Graph::instanceCount, 1);
        EXPECT_EQ(first.GetWidth(), 101);
        EXPECT_EQ(first.GetHeight(), 51);
        const RECT after = WindowRect(hWnd);
        // A RECT is four LONGs without padding, so comparing bytes compares the values.
        EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0);
        EXPECT_EQ(win32::testing::gdi_counts().total(), counts.total());
    }
    // The first surface still works.
    pixelDepth = 24;
    int x = 3, y = 4, color = 0x00123456;
    first.PutPixel(x, y, color);
    EXPECT_EQ(first.GetPixel(3, 4), 0x00123456u);
}

TEST_F(GraphTest, NewSurfaceAfterDestructionAndNoObjectsLeftBehind) {
    // Taken before any surface exists here. Twelve surfaces follow, so even one object lost per
    // surface leaves a clear difference.
    const win32::testing::GdiCounts before = win32::testing::gdi_counts();
    for (int round = 0; round < 4; ++round) {
        for (int mode : {0, 1, 2}) {
            auto* surface = new WinGr(hWnd, hInstance, mode);
            EXPECT_EQ(Graph::instanceCount, 1);
            // The width differs in each round (200 to 203), so the check after deletion cannot
            // pass on a value left from an earlier round.
            surface->SetViewSize(200 + round, 100);
            Graph* base = surface;
            delete base;  // through the base, as the destructor is virtual
            EXPECT_EQ(Graph::instanceCount, 0);
            // The view size outlives the surface until the next one resets it.
            EXPECT_EQ(Graph::viewWidth, 200 + round);
        }
    }
    const win32::testing::GdiCounts after = win32::testing::gdi_counts();
    // Compared kind by kind, so that a surplus of one cannot hide a shortage of another.
    EXPECT_EQ(after.dcs, before.dcs);
    EXPECT_EQ(after.bitmaps, before.bitmaps);
    EXPECT_EQ(after.pens, before.pens);
    EXPECT_EQ(after.brushes, before.brushes);
}

TEST_F(GraphTest, SettingsAndSavedPaletteAfterConstruction) {
    palette16[5] = 0x00010203;  // written before the surface: saved as it stands
    WinGr surface(hWnd, hInstance, 2);
    EXPECT_EQ(surface.drawColor, 0);
    EXPECT_EQ(surface.backColor, 15);
    EXPECT_EQ(surface.fillPattern, 3);
    EXPECT_EQ(surface.fillColor, 4);
    EXPECT_EQ(std::memcmp(savedPalette16, palette16, sizeof palette16), 0);
    EXPECT_EQ(savedPalette16[5], 0x00010203u);
    // Slot 0 of the fill brushes and slot 16 of the solid ones hold the stock null brush, which
    // paints nothing. The real patterns start at 1 and the solid colours end at 15.
    EXPECT_EQ(surface.fillBrushes[0], GetStockObject(NULL_BRUSH));
    EXPECT_EQ(surface.brushes[16], GetStockObject(NULL_BRUSH));
    // The background mode is changed on the window's DC but not on the buffer's.
    EXPECT_EQ(GetBkMode(surface.hDC), TRANSPARENT);
    EXPECT_NE(GetBkMode(surface.hMemDC), TRANSPARENT);
}

TEST_F(GraphTest, FreshSurfaceIsWhiteAndReadsOutsideAreInvalid) {
    WinGr surface(hWnd, hInstance, 2);
    struct Probe {
        int x, y;
        COLORREF expected;
    };
    // The buffer has the size of the screen, not of the 640 x 480 view, so (683, 384) and (1365,
    // 767) are readable while 1366 and 768 are one step too far. The INT_MIN and INT_MAX rows
    // catch range checks that overflow.
    const Probe probes[] = {
        {0, 0, kWhite},
        {683, 384, kWhite},
        {1365, 767, kWhite},
        {1365, 0, kWhite},
        {-1, 0, CLR_INVALID},
        {0, -1, CLR_INVALID},
        {1366, 0, CLR_INVALID},
        {0, 768, CLR_INVALID},
        {INT_MIN, 5, CLR_INVALID},
        {5, INT_MAX, CLR_INVALID},
    };
    for (const Probe& p : probes) EXPECT_EQ(surface.GetPixel(p.x, p.y), p.expected) << p.x << "," << p.y;

    surface.Show();
    win32::testing::Image shot = win32::testing::window_snapshot(hWnd);
    RECT client{};
    GetClientRect(hWnd, &client);
    ASSERT_EQ(client.right, 640);
    ASSERT_EQ(client.bottom, 480);
    for (int y = 0; y < client.bottom; ++y)
        for (int x = 0; x < client.right; ++x) ASSERT_EQ(shot.at(4 + x, 23 + y), ToSnapshot(kWhite)) << x << "," << y;
}

TEST_F(GraphTest, ShowCopiesWholeBufferIntoClientArea) {
    WinGr surface(hWnd, hInstance, 2);
    pixelDepth = 24;
    struct Dot {
        int x, y;
        COLORREF c;
    };
    // The four corners of the client area and its centre: a copy that is shifted, or one row or
    // column short, loses at least one of them.
    const Dot dots[] = {
        {0, 0, 0x000000FF}, {639, 0, 0x0000FF00}, {0, 479, 0x00FF0000}, {639, 479, 0x00123456}, {320, 240, 0x00000000}};
    for (const Dot& d : dots) {
        int x = d.x, y = d.y, c = int(d.c);
        surface.PutPixel(x, y, c);
    }
    surface.Show();
    win32::testing::Image shot = win32::testing::window_snapshot(hWnd);
    for (int y = 0; y < 480; ++y) {
        for (int x = 0; x < 640; ++x) {
            COLORREF expected = kWhite;
            for (const Dot& d : dots)
                if (d.x == x && d.y == y) expected = d.c;
            ASSERT_EQ(shot.at(4 + x, 23 + y), ToSnapshot(expected)) << x << "," << y;
        }
    }
    // Pixels plotted before a change of view stay where they were.
    surface.SetViewSize(101, 51);
    // (639, 479) is far outside the new 101 x 51 view, so the buffer must neither be remade nor
    // clipped when the view changes.
    EXPECT_EQ(surface.GetPixel(639, 479), 0x00123456u);
}

TEST_F(GraphTest, ShowCopiesBeyondTheView) {
    // In mode 1 the buffer is copied from the window's outer corner, so a
    // pixel right of and below the view still reaches the window.
    WinGr surface(hWnd, hInstance, 1);
    surface.SetViewSize(101, 51);
    pixelDepth = 24;
    // Outside the 101 x 51 view but inside the 109 x 78 window, so it appears only if the copy is
    // not limited to the view.
    int x = 105, y = 70, c = 0x0000FF00;
    surface.PutPixel(x, y, c);
    surface.Show();
    win32::testing::Image shot = win32::testing::window_snapshot(hWnd);
    ASSERT_EQ(shot.width, 109);
    ASSERT_EQ(shot.height, 78);
    EXPECT_EQ(shot.at(105, 70), ToSnapshot(0x0000FF00));
    EXPECT_EQ(shot.at(104, 70), ToSnapshot(kWhite));
}

// ------------------------------------------------------------ plotting

struct PlotCase {
    const char* name;
    int depth;
    int color;
    COLORREF drawn;  // kWhite when nothing may be drawn
    // PutPixel corrects an index outside the palette in the caller's variable too: at depth 4, 16
    // becomes 0 and entry 0 is drawn. At the direct depths, and where nothing is drawn, the
    // variable keeps its value.
    int colorAfter;
};

// palette16 holds the default colours; palette256 entry 0 and 7 are set by the
// test, everything else is 0.
const PlotCase kPlots[] = {
    {"depth0_draws_nothing", 0, 3, kWhite, 3},
    {"depth1_draws_nothing", 1, 3, kWhite, 3},
    {"depth16_draws_nothing", 16, 0x00123456, kWhite, 0x00123456},
    {"depth4_index", 4, 3, 0x00FFFF00, 3},
    {"depth4_yellow", 4, 14, 0x0000FFFF, 14},
    {"depth4_16_is_0", 4, 16, 0x00000000, 0},
    {"depth4_minus1_is_0", 4, -1, 0x00000000, 0},
    {"depth8_index", 8, 7, 0x00ABCDEF, 7},
    {"depth8_never_filled_is_black", 8, 200, 0x00000000, 200},
    {"depth8_256_is_0", 8, 256, 0x00445566, 0},
    {"depth8_minus1_is_0", 8, -1, 0x00445566, 0},
    {"depth24_red", 24, 0x000000FF, 0x000000FF, 0x000000FF},
    {"depth24_direct", 24, 0x00102030, 0x00102030, 0x00102030},
    {"depth32_direct", 32, 0x00654321, 0x00654321, 0x00654321},
};

class PlotTest : public GraphTest, public ::testing::WithParamInterface<PlotCase> {};

TEST_P(PlotTest, PutPixelByDepth) {
    const PlotCase& p = GetParam();
    WinGr surface(hWnd, hInstance, 2);
    // Entry 0 gets a colour other than black, so an index that falls back to 0 (256 or -1) can be
    // told from one that merely finds an empty entry (200).
    palette256[0] = 0x00445566;
    palette256[7] = 0x00ABCDEF;
    palette256[200] = 0;
    pixelDepth = BYTE(p.depth);
    int x = 10, y = 20, color = p.color;
    surface.PutPixel(x, y, color);
    EXPECT_EQ(surface.GetPixel(10, 20), p.drawn);
    EXPECT_EQ(color, p.colorAfter);
    EXPECT_EQ(x, 10);
    EXPECT_EQ(y, 20);
    EXPECT_EQ(surface.GetPixel(11, 20), kWhite);
}

INSTANTIATE_TEST_SUITE_P(Depths, PlotTest, ::testing::ValuesIn(kPlots),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(GraphTest, PutPixelOutsideBufferIsIgnored) {
    WinGr surface(hWnd, hInstance, 2);
    pixelDepth = 24;
    const int spots[][2] = {{-1, 0}, {0, -1}, {1366, 0}, {0, 768}, {INT_MAX, INT_MAX}, {INT_MIN, INT_MIN}};
    for (auto& s : spots) {
        // Black would show against the white buffer if a coordinate were clamped to one of the two
        // corners read below.
        int x = s[0], y = s[1], c = 0;
        surface.PutPixel(x, y, c);
    }
    EXPECT_EQ(surface.GetPixel(0, 0), kWhite);
    EXPECT_EQ(surface.GetPixel(1365, 767), kWhite);
}

struct PaletteCase {
    const char* name;
    int depth;
    int index;
    int table;  // 16 or 256: which palette must change; 0 for none
};

const PaletteCase kPaletteCases[] = {
    {"depth4_first", 4, 0, 16},  {"depth4_last", 4, 15, 16},   {"depth4_16", 4, 16, 0},   {"depth4_minus1", 4, -1, 0},
    {"depth8_first", 8, 0, 256}, {"depth8_last", 8, 255, 256}, {"depth8_256", 8, 256, 0}, {"depth8_minus1", 8, -1, 0},
    {"depth0", 0, 3, 0},         {"depth1", 1, 3, 0},          {"depth16", 16, 3, 0},     {"depth24", 24, 3, 0},
    {"depth32", 32, 3, 0},
};

class PaletteTest : public GraphTest, public ::testing::WithParamInterface<PaletteCase> {};

// Compares every entry of both palettes with copies taken beforehand, so a write to the wrong
// table, or an index clamped or wrapped into range, fails as well as a missing write.
TEST_P(PaletteTest, SetPaletteEntryByDepth) {
    const PaletteCase& p = GetParam();
    WinGr surface(hWnd, hInstance, 2);
    COLORREF before16[16], before256[256];
    std::memcpy(before16, palette16, sizeof before16);
    std::memcpy(before256, palette256, sizeof before256);
    pixelDepth = BYTE(p.depth);
    surface.SetPaletteEntry(p.index, 0x00808080);
    for (int i = 0; i < 16; ++i) {
        COLORREF want = (p.table == 16 && i == p.index) ? 0x00808080 : before16[i];
        EXPECT_EQ(palette16[i], want) << "palette16[" << i << "]";
    }
    for (int i = 0; i < 256; ++i) {
        COLORREF want = (p.table == 256 && i == p.index) ? 0x00808080 : before256[i];
        EXPECT_EQ(palette256[i], want) << "palette256[" << i << "]";
    }
}

INSTANTIATE_TEST_SUITE_P(Depths, PaletteTest, ::testing::ValuesIn(kPaletteCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Paints a 16 x 16 memory bitmap with `brush` and returns its pixels.
std::vector<COLORREF> PaintWith(HDC like, HBRUSH brush, COLORREF text, COLORREF back) {
    // The bitmap is made from `like` and not from the new DC, because a fresh memory DC holds a
    // monochrome bitmap and would yield another one.
    HDC dc = CreateCompatibleDC(like);
    HBITMAP bmp = CreateCompatibleBitmap(like, 16, 16);
    HGDIOBJ oldBmp = SelectObject(dc, bmp);
    // These matter for monochrome pattern brushes, where 0 bits take the text colour and 1 bits
    // the background colour. Solid brushes ignore both.
    SetTextColor(dc, text);
    SetBkColor(dc, back);
    HGDIOBJ oldBrush = SelectObject(dc, brush);
    PatBlt(dc, 0, 0, 16, 16, PATCOPY);
    // Filled row by row, so pixel (x, y) is at y * 16 + x. Sixteen pixels each way show an 8 x 8
    // pattern twice, which also tests its repeat.
    std::vector<COLORREF> px;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) px.push_back(GetPixel(dc, x, y));
    // The old objects go back in first: a bitmap cannot be properly deleted while selected, and
    // the brush still belongs to the caller.
    SelectObject(dc, oldBrush);
    SelectObject(dc, oldBmp);
    DeleteObject(bmp);
    DeleteDC(dc);
    return px;
}

TEST_F(GraphTest, PaletteWriteReachesPlotsButNotDefaultsPensOrBrushes) {
    WinGr surface(hWnd, hInstance, 2);
    pixelDepth = 4;
    // From here entry 3 has two colours: plots follow the palette and give 0x00808080, while
    // DefaultColor and the brush made at construction keep 0x00FFFF00.
    surface.SetPaletteEntry(3, 0x00808080);
    int x = 1, y = 1, c = 3;
    surface.PutPixel(x, y, c);
    EXPECT_EQ(surface.GetPixel(1, 1), 0x00808080u);
    int three = 3;
    EXPECT_EQ(surface.DefaultColor(three), 0x00FFFF00u);
    for (COLORREF px : PaintWith(surface.hMemDC, surface.brushes[3], 0, kWhite)) ASSERT_EQ(px, 0x00FFFF00u);
}

TEST_F(GraphTest, DefaultColorTableAndSolidBrushes) {
    WinGr surface(hWnd, hInstance, 2);
    // COLORREF order, blue in the high byte: entry 1 (0x00FF0000) is blue and entry 4 (0x000000FF)
    // is red.
    const COLORREF table[16] = {0x00000000, 0x00FF0000, 0x0000FF00, 0x00FFFF00, 0x000000FF, 0x00FF00FF,
                                0x00004B96, 0x00BBBBBB, 0x00808080, 0x00FFAA42, 0x0090EE90, 0x00FFFFE0,
                                0x009999FF, 0x00FF77FF, 0x0000FFFF, 0x00FFFFFF};
    palette16[0] = 0x00ABCDEF;  // DefaultColor never looks at the palette
    for (int i = 0; i < 16; ++i) {
        // A copy, so the check below can tell whether DefaultColor altered its argument.
        int index = i;
        EXPECT_EQ(surface.DefaultColor(index), table[i]) << i;
        EXPECT_EQ(index, i);
        std::vector<COLORREF> px = PaintWith(surface.hMemDC, surface.brushes[i], 0, kWhite);
        EXPECT_EQ(px.front(), table[i]) << "brush " << i;
        EXPECT_EQ(px.back(), table[i]) << "brush " << i;
    }
    // An index outside 0 to 15 gives black instead of reading past the table.
    for (int index : {16, -1, 255, INT_MAX, INT_MIN}) EXPECT_EQ(surface.DefaultColor(index), 0u) << index;
}

TEST_F(GraphTest, PatternBrushesPaintTheirPatterns) {
    WinGr surface(hWnd, hInstance, 2);
    // Rows top first, most significant bit leftmost; 0 bits are ink.
    const BYTE patterns[13][8] = {
        {},
        {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00},
        {0xFF, 0x00, 0x00, 0xFF, 0xFF, 0x00, 0x00, 0xFF},
        {0xFE, 0xFD, 0xFB, 0xF7, 0xEF, 0xDF, 0xBF, 0x7F},
        {0x1E, 0x3C, 0x78, 0xF0, 0xE1, 0xC3, 0x87, 0x0F},
        {0x0F, 0x87, 0xC3, 0xE1, 0xF0, 0x78, 0x3C, 0x1E},
        {0x7F, 0xBF, 0xDF, 0xEF, 0xF7, 0xFB, 0xFD, 0xFE},
        {0xEE, 0xEE, 0xEE, 0x00, 0xEE, 0xEE, 0xEE, 0x00},
        {0x7E, 0xBD, 0xDB, 0xE7, 0xE7, 0xDB, 0xBD, 0x7E},
        {0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55},
        {0xFF, 0xEF, 0xFF, 0xFE, 0xFF, 0xEF, 0xFF, 0xFE},
        {0xBB, 0xFF, 0xEE, 0xFF, 0xBB, 0xFF, 0xEE, 0xFF},
        {0xBB, 0xFF, 0xEE, 0xFF, 0xBB, 0xFF, 0xEE, 0xFF},
    };
    const COLORREF ink = 0x000000FF, paper = 0x00FF0000;
    // Brush n comes from table row n - 1, because brush 0 is the null brush and has no row.
    for (int n = 1; n <= 12; ++n) {
        for (int row = 0; row < 8; ++row) {
            // Each 8-pixel row takes two bytes, since rows of a monochrome bitmap are padded to 16
            // bits. The pattern is in the even byte and the odd one is filler, here 0xFF.
            EXPECT_EQ(fillPatternTable[n - 1][2 * row], patterns[n][row]) << "fill " << n;
            EXPECT_EQ(fillPatternTable[n - 1][2 * row + 1], 0xFF) << "fill " << n;
        }
        std::vector<COLORREF> px = PaintWith(surface.hMemDC, surface.fillBrushes[n], ink, paper);
        for (int y = 0; y < 16; ++y) {
            for (int x = 0; x < 16; ++x) {
                // For pattern 3, row 0 is 0xFE: its one 0 bit is the lowest, so ink falls at x =
                // 7. Row 1 is 0xFD with ink at x = 6, and the line runs down to the left.
                bool bit = (patterns[n][y % 8] >> (7 - x % 8)) & 1;
                ASSERT_EQ(px[std::size_t(y) * 16 + x], bit ? paper : ink) << "fill " << n << " at " << x << "," << y;
            }
        }
    }
    EXPECT_EQ(PaintWith(surface.hMemDC, surface.fillBrushes[11], ink, paper),
              PaintWith(surface.hMemDC, surface.fillBrushes[12], ink, paper));
}

// ------------------------------------------------------------ threads

// One thread plots, one copies and reads, one moves the window, while the
// window's own thread keeps handling its messages.
// Plotting on one thread, copying on a second and moving the window on a
// third, while this thread answers the moves: each does a fixed amount of
// work, so the test ends when all of it is done, and hangs only on a
// deadlock.
TEST_F(GraphTest, PlottingCopyingAndMovingTogetherDoNotDeadlock) {
    WinGr surface(hWnd, hInstance, 2);
    pixelDepth = 24;
    constexpr int kPixels = 300000, kShows = 200, kMoves = 200;
    std::atomic<int> plotted{0};
    // Counts the workers still busy. Each lowers it as its last step, and the message loop below
    // runs until it reaches 0.
    std::atomic<int> running{3};

    std::thread plotter([&] {
        for (int n = 0; n < kPixels; ++n) {
            // With 300000 pixels, y goes no higher than 299, so each n has a pixel of its own and
            // nothing is overwritten before the final check. The colour is n itself, which fits in
            // 24 bits.
            int x = n % 1000, y = (n / 1000) % 700, c = n & 0x00FFFFFF;
            surface.PutPixel(x, y, c);
            // Relaxed order is enough, as the total is read after join, which already orders the
            // threads.
            plotted.store(n + 1, std::memory_order_relaxed);
        }
        --running;
    });
    std::thread copier([&] {
        for (int n = 0; n < kShows; ++n) {
            surface.Show();
            (void)surface.GetPixel(5, 5);
            std::this_thread::yield();
        }
        --running;
    });
    std::thread mover([&] {
        for (int n = 0; n < kMoves; ++n) {
            // Odd steps move the window directly and even ones through the surface, so both ways
            // of resizing compete with the plotting and copying.
            if (n % 2) {
                // Moving a window from another thread sends messages to the thread that owns it
                // and waits for the answers, so this returns only while the main thread handles
                // messages.
                SetWindowPos(hWnd, HWND_TOP, 10 + n % 50, 20, 300 + n % 100, 200, SWP_SHOWWINDOW);
            } else {
                surface.SetViewSize(320 + n % 64, 240);
            }
        }
        --running;
    });
    MSG msg;
    while (running > 0) {
        // PeekMessageA also delivers messages sent from other threads and returns at once when
        // there are none. A blocking GetMessageA could sleep on after the last worker has finished
        // and never see the count reach 0.
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
        std::this_thread::yield();
    }
    // Joined after the loop, not before: waiting here while the mover still needed an answer from
    // this thread would block both for good.
    plotter.join();
    copier.join();
    mover.join();
    ASSERT_EQ(plotted.load(), kPixels);

    // The last pixels plotted are what the buffer holds.
    for (int n = kPixels - 1000; n < kPixels; n += 97) {
        // The same mapping as in the plotter. The last 1000 values of n all lie in row 299, and
        // steps of 97 sample it.
        int x = n % 1000, y = (n / 1000) % 700;
        ASSERT_EQ(surface.GetPixel(x, y), COLORREF(n & 0x00FFFFFF)) << n;
    }
}

}  // namespace

int main(int argc, char** argv) {
    // Has to come before any window or surface is made, because the expected positions and buffer
    // limits assume this screen size.
    win32::testing::use_headless(kScreenW, kScreenH);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
