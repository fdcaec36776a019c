// The viewer's decoder on the headless screen: every case writes its file
// under the program's fixed name into a scratch folder and draws it onto the
// one surface of the process.
#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Viewer.h"
#include "le_bytes.h"
#include "win32/testing.h"

// WriteImage stores each test's bytes under this name, and the expected messages below spell it
// out, so changing it means changing them too.
const char imageFileName[] = "CAT256.bmp";

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// Some cases rely on this size: a picture 1400 pixels wide and one 800 high both reach beyond the
// screen.
constexpr int kScreenW = 1366;
constexpr int kScreenH = 768;
constexpr COLORREF kWhite = 0x00FFFFFF;

// ------------------------------------------------------------ fixtures

using le::put16;
using le::put32;

// The header fields that vary between cases; File fills in the rest. With offBits left at 0, the
// pixels are said to start at 118 for 4 bits, at 1078 for 8 bits and at 54 for more than 8.
struct Header {
    std::int32_t width;
    std::int32_t height;
    std::uint16_t bits;
    std::uint32_t offBits = 0;  // 0: right behind the header and a full palette
    std::uint32_t clrUsed = 0;
    std::uint32_t compression = 0;
    std::uint32_t headerSize = 40;  // what the header says; the bytes beyond 40 belong to the body
};

// The 54-byte header followed by `body`, the bytes the decoder sees from file
// offset 54 on.
Bytes File(const Header& h, const Bytes& body) {
    Bytes v{'B', 'M'};
    // A full palette has 2^bits entries of 4 bytes, that is 4 << bits. The shift is made only up
    // to 8 bits, since deeper pixels hold their colours themselves.
    std::uint32_t off = h.offBits ? h.offBits : 54 + (h.bits <= 8 ? 4u << h.bits : 0u);
    put32(v, std::uint32_t(54 + body.size()));
    put32(v, 0);
    put32(v, off);
    put32(v, h.headerSize);
    // The cast keeps the bits of a negative size, so -2 is stored as 0xFFFFFFFE and reads back as
    // -2.
    put32(v, std::uint32_t(h.width));
    put32(v, std::uint32_t(h.height));
    put16(v, 1);
    put16(v, h.bits);
    put32(v, h.compression);
    // The size of the pixel data stays 0 here, so the cases built by File, the compressed ones
    // too, do not tell the decoder how long their data is.
    put32(v, 0);
    put32(v, 2835);
    put32(v, 2835);
    put32(v, h.clrUsed);
    put32(v, 0);
    v.insert(v.end(), body.begin(), body.end());
    return v;
}

// Joins two byte strings, so that a case can be written as palette + row + row. The left side is
// taken by value and extended, which leaves the operands as they were.
Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// One palette entry in the byte order of the file. color() turns it into a COLORREF, which has red
// in the low byte: entry 1 is {8, 254, 5} and gives 0x0008FE05.
struct Quad {
    std::uint8_t b, g, r, reserved;
    COLORREF color() const { return COLORREF(r) | COLORREF(g) << 8 | COLORREF(b) << 16; }
};

// Distinct entries for every index, reserved bytes full of junk.
Quad Entry(int k) { return {std::uint8_t(k * 7 + 1), std::uint8_t(255 - k), std::uint8_t(k * 3 + 2), 0x5A}; }

Bytes Palette(int entries) {
    Bytes v;
    for (int k = 0; k < entries; ++k) {
        // No entry is white: green is 255 for entry 0 alone among the first 256, and its blue and
        // red are 1 and 2. A palette pixel that was drawn can therefore be told from one left
        // alone.
        Quad q = Entry(k);
        v.insert(v.end(), {q.b, q.g, q.r, q.reserved});
    }
    return v;
}

Bytes Zeros(std::size_t n) { return Bytes(n, 0); }

// Colour of the direct pixel bytes b, g, r.
COLORREF Bgr(std::uint8_t b, std::uint8_t g, std::uint8_t r) {
    return COLORREF(r) | COLORREF(g) << 8 | COLORREF(b) << 16;
}

// The view's height for a header's biHeight: as tall as the picture
// whichever way its rows go, one row more, and no more than INT_MAX.
int ViewHeight(std::int64_t h) { return int(std::min<std::int64_t>((h < 0 ? -h : h) + 1, INT_MAX)); }

// ------------------------------------------------------------ driving

fs::path ScratchDir() {
    // The folder is made at the first call and the same path is returned later. The process id in
    // its name keeps test programs that run at the same time apart.
    static fs::path dir = [] {
        fs::path d = fs::temp_directory_path() / ("pixshow_tests_" + std::to_string(getpid()));
        fs::create_directories(d);
        return d;
    }();
    return dir;
}

void WriteImage(const Bytes& bytes) {
    // Truncation removes what a longer file of an earlier test would leave. The stream closes at
    // the end of the function, so the bytes are on file before the decoder opens it.
    std::ofstream out(ScratchDir() / imageFileName, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

Bytes ReadImage() {
    std::ifstream in(ScratchDir() / imageFileName, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// A white buffer, the view at its start-up size and no depth chosen.
void ResetSurface() {
    // The one surface outlives the tests, so pixels, view size and depth have to be put back
    // before each drawing. Tests of refused files rely on exactly these values, 640 x 480 and
    // depth 0, to show that nothing was touched.
    PatBlt(theSurface->hMemDC, 0, 0, theSurface->screenWidth, theSurface->screenHeight, WHITENESS);
    theSurface->SetViewSize(640, 480);
    pixelDepth = 0;
}

// Draws `bytes` and checks that the file was left as it was.
void Decode(const Bytes& bytes) {
    WriteImage(bytes);
    // The decoder is given no path: it finds the file because main has made the scratch folder the
    // current directory.
    DrawBitmapFile();
    EXPECT_EQ(ReadImage(), bytes) << "the image file was changed";
}

struct Px {
    int x, y;
    COLORREF color;
};

// The file and what the surface must show after it. The pixels listed have to lie inside areaW x
// areaH, because the test uses them to index an array of that size; the area reaches beyond small
// pictures to catch drawing outside them.
struct DecodeCase {
    std::string name;
    Bytes file;
    int viewW, viewH;
    int depth;  // pixelDepth afterwards
    std::vector<Px> pixels;  // every other pixel of the checked area is white
    int areaW, areaH;
};

std::vector<DecodeCase> DecodeCases() {
    std::vector<DecodeCase> cases;

    {  // W = 5 at 4 bits: rows of 4 bytes, pixel 4 is the third byte's high nibble.
        // Five pixels need two and a half bytes. The low half of 0x5F and the byte 0xEE are
        // padding with values that would show as entries if they were drawn.
        Bytes body = Palette(16) + Bytes{0x12, 0x34, 0x5F, 0xEE} + Bytes{0xAB, 0xCD, 0xEF, 0x77};
        DecodeCase c{"pal4_w5_nibbles_and_padding", File({5, 2, 4}, body), 5, 3, 4, {}, 8, 4};
        const int row0[] = {1, 2, 3, 4, 5}, row1[] = {0xA, 0xB, 0xC, 0xD, 0xE};
        for (int x = 0; x < 5; ++x) {
            // Row i of a bottom-up file lands at y = H - i. With H = 2 the first row is at y = 2
            // and the second at y = 1, and row 0 of the view stays white. That is why the view is
            // one row higher than the picture.
            c.pixels.push_back({x, 2, Entry(row0[x]).color()});
            c.pixels.push_back({x, 1, Entry(row1[x]).color()});
        }
        cases.push_back(c);
    }
    {  // W = 3 at 8 bits: the fourth byte of every row is skipped.
        Bytes body = Palette(256) + Bytes{1, 2, 3, 0x99} + Bytes{250, 251, 252, 0x99};
        DecodeCase c{"pal8_w3_padding", File({3, 2, 8}, body), 3, 3, 8, {}, 6, 4};
        for (int x = 0; x < 3; ++x) {
            // The first row uses entries 1 to 3 and the second 250 to 252, both ends of the
            // palette, which a signed index byte would get wrong.
            c.pixels.push_back({x, 2, Entry(1 + x).color()});
            c.pixels.push_back({x, 1, Entry(250 + x).color()});
        }
        cases.push_back(c);
    }
    {  // W = 2 at 24 bits: rows of 8 bytes, pixel (i, 1) at 8 i + 3.
        // Six bytes of colour and two of padding a row; a decoder that skipped no padding would
        // take 0xEE as blue and green of the second row's first pixel.
        Bytes body = Bytes{0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0xEE, 0xEE} +
            Bytes{0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0xEE, 0xEE};
        cases.push_back(
            {"rgb24_w2_padding",
             File({2, 2, 24}, body),
             2,
             3,
             24,
             {{0, 2, Bgr(1, 2, 3)}, {1, 2, Bgr(4, 5, 6)}, {0, 1, Bgr(0x11, 0x12, 0x13)}, {1, 1, Bgr(0x14, 0x15, 0x16)}},
             5,
             4});
    }
    {  // 32 bits: 4 W bytes a row, the fourth byte of a pixel has no effect.
        Bytes body = Bytes{0x01, 0x02, 0x03, 0xAA, 0x04, 0x05, 0x06, 0xFF} +
            Bytes{0x11, 0x12, 0x13, 0x00, 0x14, 0x15, 0x16, 0x80};
        cases.push_back(
            {"rgb32_fourth_byte_ignored",
             File({2, 2, 32}, body),
             2,
             3,
             32,
             {{0, 2, Bgr(1, 2, 3)}, {1, 2, Bgr(4, 5, 6)}, {0, 1, Bgr(0x11, 0x12, 0x13)}, {1, 1, Bgr(0x14, 0x15, 0x16)}},
             5,
             4});
    }
    {  // Blue 0x10, green 0x20, red 0x30 and a junk reserved byte.
        // Entry 0 is the one under test and the 1020 zeros fill the other 255. Blue ends up in
        // bits 16 to 23, so the colour is 0x00102030 and the junk byte is gone.
        Bytes body = Bytes{0x10, 0x20, 0x30, 0x99} + Zeros(1020) + Bytes{0, 0, 0, 0};
        cases.push_back({"colour_conversion", File({1, 1, 8}, body), 1, 2, 8, {{0, 1, 0x00102030}}, 3, 3});
    }
    {  // One bit through the two entries, through the 256-entry palette;
        // the leftmost pixel is the highest bit.
        Bytes body = Palette(2) + Bytes{0x5A, 0, 0, 0, 0xA5, 0, 0, 0};
        // The pixel depth afterwards is 8, not 1, because such pictures are drawn through the
        // 256-entry palette. 0x5A is 01011010 in binary, so the row begins with entries 0, 1, 0,
        // 1.
        DecodeCase c{"pal1_through_its_two_entries", File({8, 2, 1}, body), 8, 3, 8, {}, 10, 4};
        for (int x = 0; x < 8; ++x) {
            c.pixels.push_back({x, 2, Entry((0x5A >> (7 - x)) & 1).color()});
            c.pixels.push_back({x, 1, Entry((0xA5 >> (7 - x)) & 1).color()});
        }
        cases.push_back(c);
    }
    {  // 0x4242: red 16, green 18, blue 2 of 31, widened by repeating their bits.
        Bytes body(16, 0x42);
        DecodeCase c{"rgb16_555", File({4, 2, 16}, body), 4, 3, 24, {}, 6, 4};
        // Red 16 widens to 16 << 3 | 16 >> 2 = 0x84, green 18 to 0x94 and blue 2 to 0x10. The
        // depth afterwards is 24, as the pixels are handed on as full colours.
        for (int x = 0; x < 4; ++x)
            for (int y = 1; y <= 2; ++y) c.pixels.push_back({x, y, Bgr(0x10, 0x94, 0x84)});
        cases.push_back(c);
    }
    // An empty or negative size draws nothing, but the view still takes the width as given and the
    // height plus one.
    cases.push_back({"height_0", File({4, 0, 24}, Bytes(48, 0x10)), 4, 1, 24, {}, 6, 3});
    cases.push_back({"width_0", File({0, 3, 24}, Bytes(48, 0x10)), 0, 4, 24, {}, 6, 5});
    cases.push_back({"width_negative", File({-5, 3, 24}, Bytes(48, 0x10)), -5, 4, 24, {}, 6, 5});
    {  // Two palette entries and pixel data right behind them: read from
        // where the header says, not from the full-palette offsets.
        Bytes body = Palette(2) + Bytes{1, 0, 1, 1};
        // The header puts the pixels at 62, behind two entries, where they read 1, 0. Filling the
        // body up to 1024 bytes places a second row, 0, 1, at offset 1078, where a full palette
        // would end. Reading from there would swap the two colours.
        body.resize(1024, 0);
        body = body + Bytes{0, 1, 0, 0};
        cases.push_back({"small_palette_and_other_offset",
                         File({2, 1, 8, 62, 2}, body),
                         2,
                         2,
                         8,
                         {{0, 1, Entry(1).color()}, {1, 1, Entry(0).color()}},
                         4,
                         3});
    }
    {
        Bytes body = Bytes{0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0, 0};
        // 54 + 146 = 200, the offset the header gives. The bytes right behind the header hold
        // other colours, so reading them by mistake would show.
        body.resize(146, 0x77);
        body = body + Bytes(8, 0x33);
        cases.push_back({"rgb24_offset_elsewhere",
                         File({2, 1, 24, 200}, body),
                         2,
                         2,
                         24,
                         {{0, 1, Bgr(0x33, 0x33, 0x33)}, {1, 1, Bgr(0x33, 0x33, 0x33)}},
                         4,
                         3});
    }
    {  // Wider than the screen: the view is still W x (H + 1), the rest lost.
        // A row takes 4200 bytes, which is a multiple of 4, so no padding is added. The column
        // number is spread over blue and green, since 1400 does not fit one byte; a pixel from a
        // wrong column shows at once.
        Bytes body;
        for (int i = 0; i < 2; ++i)
            for (int j = 0; j < 1400; ++j) body = body + Bytes{std::uint8_t(j), std::uint8_t(j >> 8), std::uint8_t(i)};
        DecodeCase c{"wider_than_screen", File({1400, 2, 24}, body), 1400, 3, 24, {}, kScreenW, 4};
        for (int i = 0; i < 2; ++i)
            for (int j = 0; j < kScreenW; ++j)
                c.pixels.push_back({j, 2 - i, Bgr(std::uint8_t(j), std::uint8_t(j >> 8), std::uint8_t(i))});
        cases.push_back(c);
    }
    {  // Taller than the screen: rows landing below it are lost.
        Bytes body = Palette(256);
        for (int i = 0; i < 800; ++i) body = body + Bytes{std::uint8_t(i), 0, 0, 0};
        DecodeCase c{"taller_than_screen", File({1, 800, 8}, body), 1, 801, 8, {}, 3, kScreenH};
        // Row 33 lands at y = 767, the last line of the screen; the 33 rows before it in the file
        // fall below. The palette index is a byte and starts again at 256.
        for (int i = 33; i < 800; ++i) c.pixels.push_back({0, 800 - i, Entry(i % 256).color()});
        cases.push_back(c);
    }
    {  // Top-down: the first row in the file is the top of the picture.
        // With a negative height the first row goes to y = 1 and the second to y = 2. The view is
        // 3 rows high, as it would be for a height of +2.
        Bytes body = Bytes{1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 0, 0} + Bytes{11, 12, 13, 14, 15, 16, 17, 18, 19, 0, 0, 0};
        cases.push_back({"height_negative",
                         File({3, -2, 24}, body),
                         3,
                         3,
                         24,
                         {{0, 1, Bgr(1, 2, 3)},
                          {1, 1, Bgr(4, 5, 6)},
                          {2, 1, Bgr(7, 8, 9)},
                          {0, 2, Bgr(11, 12, 13)},
                          {1, 2, Bgr(14, 15, 16)},
                          {2, 2, Bgr(17, 18, 19)}},
                         5,
                         4});
    }
    cases.push_back({"height_and_width_negative", File({-3, -2, 24}, Bytes(24, 0x10)), -3, 3, 24, {}, 5, 4});
    // The header is complete, so the view is set to the picture's size although there is not one
    // pixel to draw.
    cases.push_back({"header_only", File({2, 2, 24}, {}), 2, 3, 24, {}, 4, 4});
    // Too short for a header: nothing is drawn and the view stays as it was.
    cases.push_back({"empty_file", {}, 640, 480, 0, {}, 8, 8});
    cases.push_back({"short_file_20", Bytes(20, 0x42), 640, 480, 0, {}, 8, 8});
    {
        Bytes f = File({2, 2, 24}, {});
        // One byte short of the 54 a header needs, the longest file that still counts as too
        // short.
        f.pop_back();
        cases.push_back({"short_file_53", f, 640, 480, 0, {}, 8, 8});
    }
    {  // A row and a half of a 4 x 3 image: drawing stops at the first pixel
        // whose bytes are missing.
        Bytes body;
        // Eighteen bytes are one full row of 12 and two pixels of the next.
        for (int k = 0; k < 18; ++k) body.push_back(std::uint8_t(k * 10));
        cases.push_back({"truncated_rgb24",
                         File({4, 3, 24}, body),
                         4,
                         4,
                         24,
                         {{0, 3, Bgr(0, 10, 20)},
                          {1, 3, Bgr(30, 40, 50)},
                          {2, 3, Bgr(60, 70, 80)},
                          {3, 3, Bgr(90, 100, 110)},
                          {0, 2, Bgr(120, 130, 140)},
                          {1, 2, Bgr(150, 160, 170)}},
                         6,
                         5});
    }
    {
        // The second row has a single byte, which still gives its two pixels, 5 and 6. The drawing
        // ends before the third.
        Bytes body = Palette(16) + Bytes{0x12, 0x34, 0, 0} + Bytes{0x56};
        cases.push_back({"truncated_pal4",
                         File({4, 2, 4}, body),
                         4,
                         3,
                         4,
                         {{0, 2, Entry(1).color()},
                          {1, 2, Entry(2).color()},
                          {2, 2, Entry(3).color()},
                          {3, 2, Entry(4).color()},
                          {0, 1, Entry(5).color()},
                          {1, 1, Entry(6).color()}},
                         6,
                         4});
    }
    // The palette breaks off after 25 entries, so the file ends at byte 154 while the pixels are
    // said to begin at 1078: the view is set and nothing drawn.
    cases.push_back({"truncated_palette_pal8", File({4, 2, 8}, Palette(25)), 4, 3, 8, {}, 6, 4});
    return cases;
}

class DecodeTest : public ::testing::TestWithParam<DecodeCase> {
protected:
    void SetUp() override { ResetSurface(); }
};

TEST_P(DecodeTest, DrawsWhatTheLayoutSays) {
    const DecodeCase& c = GetParam();
    Decode(c.file);
    EXPECT_EQ(theSurface->GetWidth(), c.viewW);
    EXPECT_EQ(theSurface->GetHeight(), c.viewH);
    EXPECT_EQ(int(pixelDepth), c.depth);
    // The expected area starts out white and gets the listed pixels, so the comparison also finds
    // pixels drawn where none should be.
    std::vector<COLORREF> want(std::size_t(c.areaW) * c.areaH, kWhite);
    for (const Px& p : c.pixels) want[std::size_t(p.y) * c.areaW + p.x] = p.color;
    for (int y = 0; y < c.areaH; ++y)
        for (int x = 0; x < c.areaW; ++x)
            ASSERT_EQ(theSurface->GetPixel(x, y), want[std::size_t(y) * c.areaW + x]) << "at " << x << "," << y;
}

// The cases are listed while InitGoogleTest runs, before main has made the surface. DecodeCases
// may therefore build bytes but must not draw or read pixels.
INSTANTIATE_TEST_SUITE_P(Layouts, DecodeTest, ::testing::ValuesIn(DecodeCases()),
                         [](const auto& info) { return info.param.name; });

// ------------------------------------------------------------ made by hand

// A file built field by field: the info header as long as `headerSize` says
// (12: the OS/2 1.x one, with 16-bit sizes and three-byte entries; below 40:
// an OS/2 2.x one cut short), bit masks inside a header of 52 bytes or more
// and right behind a shorter one, `entries` palette entries Entry(k), `gap`
// bytes, then the pixels.
struct Made {
    // What the header claims and what the file holds are set apart: colorsUsed is only written
    // into the header, entries says how many palette entries follow. Cases use the difference to
    // make a header claim too few or too many.
    std::uint32_t headerSize = 40;
    std::int32_t width = 0, height = 0;
    std::uint16_t bits = 8;
    std::uint32_t compression = BI_RGB;
    std::uint32_t colorsUsed = 0;
    std::vector<std::uint32_t> masks;
    int entries = 0;
    std::uint32_t gap = 0;
    Bytes pixels;
};

Bytes Make(const Made& m) {
    Bytes info;
    // The short header has room for size, width, height, planes and bits only: 4 + 2 + 2 + 2 + 2 =
    // 12 bytes. Compression, masks and colorsUsed of the case are not written.
    if (m.headerSize == 12) {
        put32(info, 12);
        put16(info, std::uint32_t(m.width));
        put16(info, std::uint32_t(m.height));
        put16(info, 1);
        put16(info, m.bits);
    } else {
        for (std::uint32_t v : {m.headerSize, std::uint32_t(m.width), std::uint32_t(m.height)}) put32(info, v);
        put16(info, 1);
        put16(info, m.bits);
        // Together with the fields above, these six make 40 bytes. The second one is the length of
        // the pixel data.
        for (std::uint32_t v : {m.compression, std::uint32_t(m.pixels.size()), 2835u, 2835u, m.colorsUsed, 0u})
            put32(info, v);
        Bytes masks;
        for (std::uint32_t v : m.masks) put32(masks, v);
        // Masks belong at byte 40 of the info header when it has 52 bytes or more. They go in
        // before the resize, which fills the rest with zeros, and behind it for shorter headers.
        // For 16 bytes the resize cuts the header off right after the bits per pixel.
        if (m.headerSize >= 52) info = info + masks;
        info.resize(m.headerSize, 0);
        if (m.headerSize < 52) info = info + masks;
    }
    Bytes palette;
    for (int k = 0; k < m.entries; ++k) {
        const Quad q = Entry(k);
        // The 12-byte header goes with entries of three bytes; the others have the reserved byte
        // as well.
        palette.insert(palette.end(), {q.b, q.g, q.r});
        if (m.headerSize != 12) palette.push_back(q.reserved);
    }
    // The 14 bytes are the file header. For a 40-byte header, 7 entries and a gap of 6 the pixels
    // start at 14 + 40 + 28 + 6 = 88.
    const std::uint32_t off = std::uint32_t(14 + info.size() + palette.size() + m.gap);
    Bytes f{'B', 'M'};
    put32(f, std::uint32_t(off + m.pixels.size()));
    put32(f, 0);
    put32(f, off);
    return f + info + palette + Bytes(m.gap, 0xEE) + m.pixels;
}

// A pixel row padded to 4 bytes.
Bytes Row(Bytes b) {
    // Rounds up to the next multiple of 4: three bytes become 4, four stay 4 and five become 8.
    // The padding is zero.
    b.resize((b.size() + 3) / 4 * 4, 0);
    return b;
}

Bytes Le16s(std::initializer_list<std::uint32_t> values) {
    Bytes v;
    for (std::uint32_t x : values) put16(v, x);
    return v;
}

Bytes Le32s(std::initializer_list<std::uint32_t> values) {
    Bytes v;
    for (std::uint32_t x : values) put32(v, x);
    return v;
}

// The tests compare the whole of standard error with these lines, so wording and the newline at
// the end both count.
const char kStopped[] = "pixshow: stopped drawing CAT256.bmp: the pixel data ends before the image does\n";
const char kMissing[] =
    "pixshow: CAT256.bmp: some of its pixels name palette entries it does not have; they are drawn black\n";

// Either indexed or colors describes the picture, and the other stays empty. Besides the digits
// and '.', a '#' stands for a pixel drawn black because its palette entry is missing.
struct MadeCase {
    std::string name;
    Made made;
    int depth;  // pixelDepth afterwards
    // The picture, top row first. Palette pictures: one character a pixel,
    // '.' left white, a hex digit that palette entry. Others: colours.
    std::vector<std::string> indexed;
    std::vector<std::vector<COLORREF>> colors;
    std::string lines;  // on standard error
};

std::vector<MadeCase> MadeCases() {
    std::vector<MadeCase> cases;
    // The same two pictures behind every kind of header, with a short palette
    // and a gap before the pixels: both are found where the header says.
    const std::vector<std::string> pal8 = {"123", "456"};
    const std::vector<std::vector<COLORREF>> rgb = {{Bgr(1, 2, 3), Bgr(4, 5, 6)}, {Bgr(7, 8, 9), Bgr(10, 11, 12)}};
    // Each size gets a palette picture and a 24-bit one. Their rows are written bottom row first,
    // {4, 5, 6} before {1, 2, 3}, while the expected pictures list the top row first. The gap is
    // filled with 0xEE, so pixels read too early give wrong colours.
    for (std::uint32_t size : {12u, 16u, 40u, 52u, 56u, 64u, 108u, 124u}) {
        const std::string n = std::to_string(size);
        cases.push_back(
            {"header_" + n + "_pal8", {size, 3, 2, 8, BI_RGB, 7, {}, 7, 6, Row({4, 5, 6}) + Row({1, 2, 3})}, 8, pal8});
        cases.push_back({"header_" + n + "_rgb24",
                         {size, 2, 2, 24, BI_RGB, 0, {}, 0, 20, Row({7, 8, 9, 10, 11, 12}) + Row({1, 2, 3, 4, 5, 6})},
                         24,
                         {},
                         rgb});
    }
    // Top-down: the first row in the file is the top one.
    cases.push_back({"top_down_pal8", {40, 3, -2, 8, BI_RGB, 7, {}, 7, 0, Row({1, 2, 3}) + Row({4, 5, 6})}, 8, pal8});
    // The high half of a byte is the left pixel: 0x12, 0x30 gives 1, 2, 3 and a last half that
    // belongs to no pixel.
    cases.push_back(
        {"top_down_pal4", {40, 3, -2, 4, BI_RGB, 0, {}, 16, 0, Row({0x12, 0x30}) + Row({0x45, 0x60})}, 4, pal8});
    // 0xA0 begins with the bits 101 and 0x40 with 010; the remaining bits lie beyond the width of
    // 3.
    cases.push_back(
        {"top_down_pal1", {40, 3, -2, 1, BI_RGB, 0, {}, 2, 0, Row({0xA0}) + Row({0x40})}, 8, {"101", "010"}});
    cases.push_back({"top_down_rgb32",
                     {40, 2, -2, 32, BI_RGB, 0, {}, 0, 0, Bytes{1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0, 10, 11, 12, 0}},
                     32,
                     {},
                     {{Bgr(1, 2, 3), Bgr(4, 5, 6)}, {Bgr(7, 8, 9), Bgr(10, 11, 12)}}});
    cases.push_back({"top_down_rgb16",
                     {40, 2, -1, 16, BI_RGB, 0, {}, 0, 0, Le16s({0x7C00, 0x001F})},
                     24,
                     {},
                     {{Bgr(0, 0, 255), Bgr(255, 0, 0)}}});
    // Palettes of fewer bits: the leftmost pixel in the highest bits, rows
    // padded to 4 bytes.
    cases.push_back({"pal1_w10",
                     {40, 10, 2, 1, BI_RGB, 0, {}, 2, 0, Row({0xF0, 0x40}) + Row({0x5A, 0x80})},
                     8,
                     {"0101101010", "1111000001"}});
    // Two entries are in the file but the header admits one. The bits of 0x50 start with 0101, so
    // the pixels with value 1 name an entry that does not count; they come out black and the line
    // about missing entries is written.
    cases.push_back(
        {"pal1_one_entry_said", {40, 4, 1, 1, BI_RGB, 1, {}, 2, 0, Row({0x50})}, 8, {"0#0#"}, {}, kMissing});
    // Two bits a pixel: 0x1B is 00 01 10 11, the entries 0 to 3, and the top bits of 0x80 give the
    // fifth pixel, 2.
    cases.push_back({"pal2", {40, 5, 1, 2, BI_RGB, 0, {}, 4, 0, Row({0x1B, 0x80})}, 8, {"01232"}});
    // With 3 colours said, the pixels follow the third entry directly and not a full palette of
    // 16.
    cases.push_back({"pal4_used_said", {40, 4, 1, 4, BI_RGB, 3, {}, 3, 0, Row({0x12, 0x01})}, 4, {"1201"}});
    // The header claims 300 colours at 4 bits, where a pixel can name 16. The count must not push
    // the palette beyond that, and 0xFE still gives entries 15 and 14.
    cases.push_back({"pal8_used_beyond_the_depth", {40, 2, 1, 4, BI_RGB, 300, {}, 16, 0, Row({0xFE})}, 4, {"fe"}});
    // One row of 16- or 32-bit pixels, as wide as the colours it must give.
    auto colour_row = [&cases](std::string name, std::uint32_t header, std::uint16_t bits, std::uint32_t compression,
                               std::vector<std::uint32_t> masks, Bytes pixels, std::vector<COLORREF> row) {
        // The width is taken before row is moved into the case, after which its size could no
        // longer be relied on.
        const int width = int(row.size());
        cases.push_back({std::move(name),
                         {header, width, 1, bits, compression, 0, std::move(masks), 0, 0, std::move(pixels)},
                         bits == 16 ? 24 : 32,
                         {},
                         {std::move(row)}});
    };
    // 16 bits: 5-5-5 unless masks say otherwise, each channel widened by
    // repeating its bits (5-bit v: v << 3 | v >> 2).
    colour_row("rgb16_555", 40, 16, BI_RGB, {}, Le16s({0x7FFF, 0x8000, 0x0421, 0x4210}),
               {Bgr(255, 255, 255), Bgr(0, 0, 0), Bgr(8, 8, 8), Bgr(132, 132, 132)});
    // Green has 6 bits here and widens as v << 2 | v >> 4, so 0x0020, a green of 1, becomes 4. In
    // 0x0841 red and blue are 1 and green is 2, and the three all widen to 8.
    colour_row("rgb16_565_masks_behind_the_header", 40, 16, BI_BITFIELDS, {0xF800, 0x07E0, 0x001F},
               Le16s({0x07E0, 0x0020, 0xF800, 0x0841}), {Bgr(0, 255, 0), Bgr(0, 4, 0), Bgr(0, 0, 255), Bgr(8, 8, 8)});
    colour_row("rgb16_565_masks_in_a_52_byte_header", 52, 16, BI_BITFIELDS, {0xF800, 0x07E0, 0x001F},
               Le16s({0xFFFF, 0x1082}), {Bgr(255, 255, 255), Bgr(16, 16, 16)});
    // Four bits widen by doubling the digit: 0x0123 is red 1, green 2, blue 3 and becomes 0x11,
    // 0x22, 0x33. The fourth mask covers the top bits and has no effect on the colour.
    colour_row("rgb16_444_in_a_124_byte_header", 124, 16, BI_BITFIELDS, {0x0F00, 0x00F0, 0x000F, 0xF000},
               Le16s({0x0F00, 0x0123}), {Bgr(0, 0, 255), Bgr(0x33, 0x22, 0x11)});
    // 32 bits by masks: any byte order, channels wider than 8 bits keep their
    // top 8, narrower ones repeat their bits, no mask gives 0.
    colour_row("rgb32_masks_in_a_56_byte_header", 56, 32, BI_BITFIELDS, {0x0000FF00, 0x00FF0000, 0xFF000000, 0},
               Bytes{0x99, 1, 2, 3, 0x99, 4, 5, 6}, {Bgr(3, 2, 1), Bgr(6, 5, 4)});
    // This compression has four masks behind the header, 16 bytes and not 12. The fourth byte of a
    // pixel, 0x00 or 0xFF, must not change the colour.
    colour_row("rgb32_alpha_bitfields_behind_the_header", 40, 32, BI_ALPHABITFIELDS,
               {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000}, Bytes{1, 2, 3, 0x00, 4, 5, 6, 0xFF},
               {Bgr(1, 2, 3), Bgr(4, 5, 6)});
    // Ten bits lose their lowest two: red 0x3FF gives 0xFF, green 0x200 gives 0x80, and blue 3
    // gives 0. In the second pixel each channel is 1 and vanishes.
    colour_row("rgb32_ten_bit_channels", 40, 32, BI_BITFIELDS, {0x3FF00000, 0x000FFC00, 0x000003FF},
               Le32s({0x3FF00000 | 0x200 << 10 | 0x003, 0x00100401}), {Bgr(0, 0x80, 0xFF), Bgr(0, 0, 0)});
    // One bit set repeats to 0xFF. The three bits 101 repeat to 10110110, which is 0xB6, and blue
    // has an empty mask and stays 0. The second pixel sets just the bits outside the masks and is
    // black.
    colour_row("rgb32_one_and_three_bit_channels_and_none", 40, 32, BI_BITFIELDS, {0x1, 0xE, 0},
               Le32s({0x1 | 5 << 1, 0xFFFFFFF0}), {Bgr(0, 0xB6, 0xFF), Bgr(0, 0, 0)});
    // RLE8, 4 x 3; rows are listed top first, the data goes bottom-up.
    auto rle8 = [](Bytes data) { return Made{40, 4, 3, 8, BI_RLE8, 0, {}, 16, 0, std::move(data)}; };
    // A pair with a count other than 0 repeats its second byte, so 4, 1 is a row of ones. The pair
    // 0, 0 ends the line and 0, 1 ends the picture. Pixels no run reaches stay white.
    cases.push_back(
        {"rle8_runs_and_ends_of_line", rle8({4, 1, 0, 0, 2, 2, 2, 3, 0, 0, 1, 4, 0, 1}), 8, {"4...", "2233", "1111"}});
    // 0, 3 announces three bytes taken as they are, followed by a filler byte because their number
    // is odd. The run of four further on has none.
    cases.push_back({"rle8_absolute_runs_padded_to_a_word",
                     rle8({0, 3, 5, 6, 7, 0, 1, 8, 0, 0, 0, 4, 1, 2, 3, 4, 0, 0, 0, 1}),
                     8,
                     {"....", "1234", "5678"}});
    // 0, 2, 2, 1 moves two to the right and one row up. From x = 1 in the bottom row that leads to
    // x = 3 in the middle one, where the next run writes its 2.
    cases.push_back(
        {"rle8_delta_skips_and_leaves_white", rle8({1, 1, 0, 2, 2, 1, 1, 2, 0, 1}), 8, {"....", "...2", "1..."}});
    // What follows the end code is ignored: the run of fours must not show.
    cases.push_back({"rle8_end_of_bitmap_early", rle8({2, 5, 0, 1, 4, 4, 4, 4}), 8, {"....", "....", "55.."}});
    cases.push_back({"rle8_run_past_the_row_is_clipped", rle8({6, 1, 0, 0, 2, 2, 0, 1}), 8, {"....", "22..", "1111"}});
    // The fifth value falls outside the row, but its byte and the filler still have to be read.
    // Otherwise the codes after them would be taken from the wrong place.
    cases.push_back({"rle8_absolute_past_the_row_is_clipped",
                     rle8({0, 5, 1, 2, 3, 4, 5, 0, 0, 0, 1, 6, 0, 1}),
                     8,
                     {"....", "6...", "1234"}});
    // The run after the jump is lost, yet the next end of line brings the position back to the
    // left edge and the 3 is drawn.
    cases.push_back({"rle8_delta_past_the_right_edge",
                     rle8({1, 1, 0, 2, 9, 0, 1, 2, 0, 0, 1, 3, 0, 1}),
                     8,
                     {"....", "3...", "1..."}});
    cases.push_back({"rle8_delta_past_the_top", rle8({1, 1, 0, 2, 0, 9, 1, 2, 0, 1}), 8, {"....", "....", "1..."}});
    // There is no end code, but the last line has been ended, so the picture is complete and no
    // message is expected.
    cases.push_back(
        {"rle8_last_end_of_line_ends_it", rle8({4, 1, 0, 0, 4, 2, 0, 0, 4, 3, 0, 0}), 8, {"3333", "2222", "1111"}});
    // The data stops after the count of a run. The row before it stays drawn and the line about
    // the early end is written.
    cases.push_back({"rle8_data_ends_early", rle8({2, 1, 0, 0, 1}), 8, {"....", "....", "11.."}, {}, kStopped});
    // Four values are announced and two are there: both are drawn before the stop.
    cases.push_back(
        {"rle8_absolute_run_cut_by_the_end", rle8({0, 4, 7, 8}), 8, {"....", "....", "78.."}, {}, kStopped});
    cases.push_back({"rle8_delta_cut_by_the_end", rle8({1, 1, 0, 2, 1}), 8, {"....", "....", "1..."}, {}, kStopped});
    // The file has 16 entries and the run asks for number 32, so the pixels are black and the
    // message names the reason.
    cases.push_back({"rle8_index_past_the_palette",
                     rle8({2, 0x20, 0, 1}),
                     8,
                     {"....", "....", "##.."},
                     {},
                     "pixshow: CAT256.bmp: some of its pixels name palette entries it does not have; they are drawn "
                     "black\n"});
    // RLE4, 5 x 2: a run alternates the two indices of its byte, high first.
    auto rle4 = [](Bytes data) { return Made{40, 5, 2, 4, BI_RLE4, 0, {}, 16, 0, std::move(data)}; };
    // Five pixels from 0x12 are 1, 2, 1, 2, 1: an odd count ends with the high half.
    cases.push_back({"rle4_runs_alternate", rle4({5, 0x12, 0, 0, 3, 0x34, 0, 1}), 4, {"343..", "12121"}});
    // Three pixels take two bytes and need no filler; five take three bytes and one filler byte.
    // The low half of the last byte is unused in both runs.
    cases.push_back({"rle4_absolute_runs_padded_to_a_word",
                     rle4({0, 3, 0x56, 0x70, 0, 0, 0, 5, 0x12, 0x34, 0x50, 0, 0, 1}),
                     4,
                     {"12345", "567.."}});
    // After two pixels the jump leads to x = 3 in the upper row. Of the four pixels that follow, b
    // and c fit the width of 5.
    cases.push_back({"rle4_delta_and_clipped_run", rle4({2, 0x9A, 0, 2, 1, 1, 4, 0xBC, 0, 1}), 4, {"...bc", "9a..."}});
    cases.push_back({"rle4_ends_early", rle4({3, 0x12, 0}), 4, {".....", "121.."}, {}, kStopped});
    return cases;
}

class MadeTest : public ::testing::TestWithParam<MadeCase> {
protected:
    void SetUp() override { ResetSurface(); }
};

TEST_P(MadeTest, DrawsThePictureItHolds) {
    const MadeCase& c = GetParam();
    // A top-down picture has a negative height, while the view and the comparison need the number
    // of rows.
    const int W = c.made.width, H = std::abs(c.made.height);
    ::testing::internal::CaptureStderr();
    Decode(Make(c.made));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.lines);
    EXPECT_EQ(DrawFailure(), nullptr) << DrawFailure();
    EXPECT_EQ(theSurface->GetWidth(), W);
    EXPECT_EQ(theSurface->GetHeight(), H + 1);
    EXPECT_EQ(int(pixelDepth), c.depth);
    // One white row above the picture and one column and row beyond it.
    for (int y = 0; y <= H + 1; ++y)
        for (int x = 0; x <= W; ++x) {
            COLORREF want = kWhite;
            if (y >= 1 && y <= H && x < W) {
                if (!c.indexed.empty()) {
                    // The picture starts at row 1 of the view, so view row y shows picture row y -
                    // 1.
                    const char ch = c.indexed[std::size_t(y - 1)][std::size_t(x)];
                    if (ch == '#') want = 0;
                    else if (ch != '.') want = Entry(std::stoi(std::string(1, ch), nullptr, 16)).color();
                } else {
                    want = c.colors[std::size_t(y - 1)][std::size_t(x)];
                }
            }
            ASSERT_EQ(theSurface->GetPixel(x, y), want) << "at " << x << "," << y;
        }
}

INSTANTIATE_TEST_SUITE_P(Layouts, MadeTest, ::testing::ValuesIn(MadeCases()),
                         [](const auto& info) { return info.param.name; });

// Headers that claim far more than the file holds: each ends inside the
// file, at once, with the line that says the picture was cut short.
TEST(DecoderBadInput, LyingHeadersEndInsideTheFile) {
    struct Case {
        const char* name;
        Made made;
    };
    const Case cases[] = {
        {"huge_width_one_bit", {40, INT_MAX, 3, 1, BI_RGB, 0, {}, 2, 0, Bytes(64, 0xA5)}},
        {"huge_width_and_height_16_bits", {40, INT_MAX, INT_MAX, 16, BI_RGB, 0, {}, 0, 0, Bytes(64, 0x42)}},
        {"huge_top_down", {40, 70000, INT_MIN, 24, BI_RGB, 0, {}, 0, 0, Bytes(300, 1)}},
        {"huge_masks", {124, INT_MAX, -INT_MAX, 32, BI_BITFIELDS, 0, {0xFF, 0xFF00, 0xFF0000}, 0, 0, Bytes(64, 7)}},
        {"huge_rle8_runs", {40, INT_MAX, INT_MAX, 8, BI_RLE8, 0, {}, 256, 0, Bytes(4000, 0xFF)}},
        {"huge_rle4_deltas", {40, INT_MAX, INT_MAX, 4, BI_RLE4, 0, {}, 16, 0, Bytes{0, 2, 255, 0} + Bytes{0, 2}}},
        {"os2_huge", {12, 65535, 65535, 24, BI_RGB, 0, {}, 0, 0, Bytes(100, 3)}},
        {"palette_said_past_the_end", {40, 4, 4, 8, BI_RGB, 0xFFFFFFFF, {}, 3, 0, {}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetSurface();
        ::testing::internal::CaptureStderr();
        Decode(Make(c.made));
        // The message is expected for each header, also where no pixel fits on the screen: the
        // decoder has to notice that the file ends and must not go on through billions of missing
        // pixels.
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), kStopped);
        EXPECT_EQ(DrawFailure(), nullptr);
        EXPECT_EQ(theSurface->GetPixel(0, 0), kWhite);
    }
}

// ------------------------------------------------------------ palettes

TEST(DecoderPalette, OnlyEntriesInUseAreWritten) {
    struct Case {
        int bits;
        COLORREF* palette;
        int size;
    };
    for (Case c : {Case{4, palette16, 16}, Case{8, palette256, 256}}) {
        ResetSurface();
        // Fills the global palette with greys of its own, k in each channel, so that an entry the
        // decoder wrote can be told from one it left.
        for (int k = 0; k < c.size; ++k) c.palette[k] = 0x00010101u * COLORREF(k);
        // The three pixels of the row are 0, 1, 1 at both depths. Entries 0 and 1 must therefore
        // be replaced, and the others keep their greys although the file holds a full palette.
        Bytes body = Palette(1 << c.bits) + (c.bits == 4 ? Bytes{0x01, 0x10, 0, 0} : Bytes{0, 1, 1, 0});
        Decode(File({3, 1, std::uint16_t(c.bits)}, body));
        for (int k = 0; k < c.size; ++k) {
            COLORREF want = k < 2 ? Entry(k).color() : 0x00010101u * COLORREF(k);
            EXPECT_EQ(c.palette[k], want) << c.bits << " bits, entry " << k;
        }
    }
}

// ------------------------------------------------------------ bad input

struct MessageCase {
    const char* name;
    // Puts the file, or whatever stands in its place, into the scratch folder. It runs inside the
    // test, after the surface has been reset.
    void (*prepare)();
    const char* message;
    bool refused = false;  // nothing drawn, and the line kept for the message box
    bool failed = false;  // read, but nothing it holds can be drawn: the line kept for the box
};

// The three masks as they follow a 40-byte header: 12 bytes, which moves the pixels to offset 66.
Bytes Masks(std::uint32_t r, std::uint32_t g, std::uint32_t b) {
    Bytes v;
    put32(v, r);
    put32(v, g);
    put32(v, b);
    return v;
}

// Each entry gives the exact text expected on standard error, an empty one meaning silence. An
// entry marked neither refused nor failed was drawn, at least as far as its data went.
const MessageCase kMessages[] = {
    {"missing", [] { fs::remove_all(ScratchDir() / imageFileName); },
     "pixshow: cannot open CAT256.bmp: No such file or directory\n", true},
    {"directory",
     [] {
         // The name may be taken by an earlier case, and a directory cannot be created over a
         // file.
         fs::remove_all(ScratchDir() / imageFileName);
         fs::create_directory(ScratchDir() / imageFileName);
     },
     "pixshow: cannot read CAT256.bmp: Is a directory\n", true},
    // A pipe with nobody writing: opening it to read would wait for ever.
    {"fifo",
     [] {
         fs::remove_all(ScratchDir() / imageFileName);
         ASSERT_EQ(mkfifo((ScratchDir() / imageFileName).c_str(), 0600), 0);
     },
     "pixshow: cannot open CAT256.bmp: it is not a regular file\n", true},
    // The same in another case of letters, which names the same file.
    {"fifo_other_case",
     [] {
         fs::remove_all(ScratchDir() / imageFileName);
         ASSERT_EQ(mkfifo((ScratchDir() / "cat256.BMP").c_str(), 0600), 0);
     },
     "pixshow: cannot open CAT256.bmp: it is not a regular file\n", true},
    // Case twins: the name stands for the first in byte order, here the
    // regular "CAT256.BMP", whatever the exact name is.
    {"fifo_beside_its_case_twin",
     [] {
         // In byte order 'B' comes before 'b', so CAT256.BMP is chosen although CAT256.bmp matches
         // exactly. Picking the pipe would give a refusal in place of the empty message.
         fs::remove_all(ScratchDir() / imageFileName);
         ASSERT_EQ(mkfifo((ScratchDir() / imageFileName).c_str(), 0600), 0);
         const Bytes f = File({2, 2, 24}, Zeros(16));
         std::ofstream out(ScratchDir() / "CAT256.BMP", std::ios::binary);
         out.write(reinterpret_cast<const char*>(f.data()), std::streamsize(f.size()));
     },
     ""},
    {"short", [] { WriteImage(Bytes(10, 1)); }, "pixshow: cannot draw CAT256.bmp: file too short for a bitmap header\n",
     true},
    {"png",
     [] {
         // A valid bitmap follows the PNG signature, so the refusal has to come from the first
         // bytes of the file.
         WriteImage(Bytes{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A} + File({4, 4, 24}, Zeros(48)));
     },
     "pixshow: cannot draw CAT256.bmp: it is a PNG image, not a BMP file\n", true},
    {"jpeg",
     [] {
         WriteImage(Bytes{0xFF, 0xD8, 0xFF, 0xE0} + Zeros(100));
     },
     "pixshow: cannot draw CAT256.bmp: it is a JPEG image, not a BMP file\n", true},
    {"os2_array",
     [] {
         Bytes f = File({4, 4, 24}, Zeros(48));
         f[1] = 'A';
         WriteImage(f);
     },
     "pixshow: cannot draw CAT256.bmp: it is not a BMP file (it does not begin with \"BM\")\n", true},
    {"truncated",
     [] {
         WriteImage(File({4, 4, 24}, Bytes(20, 1)));
     },
     "pixshow: stopped drawing CAT256.bmp: the pixel data ends before the image does\n"},
    // Files in other layouts than the fixed one are drawn as their headers
    // say, without a word.
    {"fixed_layout",
     [] {
         WriteImage(File({2, 2, 24}, Zeros(16)));
     },
     ""},
    {"v5_header",
     [] {
         // A 124-byte header ends at 14 + 124 = 138. File writes its first 40 bytes, so 84 more
         // precede the 16 bytes of pixels.
         WriteImage(File({2, 2, 24, 138, 0, 0, 124}, Zeros(84 + 16)));
     },
     ""},
    {"v5_header_plain_masks",
     [] {
         // The masks are the first 12 of the 84 header bytes beyond 40, and 72 zeros fill the
         // rest.
         WriteImage(File({2, 2, 32, 138, 0, BI_BITFIELDS, 124}, Masks(0xFF0000, 0xFF00, 0xFF) + Zeros(72 + 16)));
     },
     ""},
    {"odd_masks",
     [] {
         WriteImage(File({2, 2, 32, 66, 0, BI_BITFIELDS}, Masks(0xFF, 0xFF00, 0xFF0000) + Zeros(16)));
     },
     ""},
    {"pal8_v4_header",
     [] {
         // 14 + 108 = 122 is the end of this header and 68 zeros complete it; the full palette
         // then puts the pixels at 122 + 1024.
         WriteImage(File({4, 1, 8, 122 + 1024, 0, 0, 108}, Zeros(68) + Palette(256) + Zeros(4)));
     },
     ""},
    {"pal8_short_palette",
     [] {
         WriteImage(File({4, 1, 8, 54 + 40, 10}, Palette(10) + Zeros(1024)));
     },
     ""},
    {"rle8",
     [] {
         // The second run starts at the right edge, because no end of line comes between the two.
         // It is clipped without a message, and the end code closes the picture normally.
         WriteImage(File({4, 2, 8, 0, 0, BI_RLE8}, Palette(256) + Bytes{4, 1, 4, 2, 0, 1, 0, 0}));
     },
     ""},
    {"rle4",
     [] {
         WriteImage(File({4, 2, 4, 0, 0, BI_RLE4}, Palette(16) + Bytes{4, 0x12, 0, 1, 0, 0, 0, 0}));
     },
     ""},
    {"top_down",
     [] {
         WriteImage(File({2, -2, 24}, Zeros(16)));
     },
     ""},
    {"one_bit",
     [] {
         WriteImage(File({8, 1, 1}, Palette(2) + Zeros(4)));
     },
     ""},
    {"sixteen_bits",
     [] {
         WriteImage(File({2, 1, 16}, Zeros(4)));
     },
     ""},
    {"no_width",
     [] {
         WriteImage(File({0, 3, 24}, Zeros(4)));
     },
     "pixshow: CAT256.bmp: its header gives a size of 0 x 3 pixels; nothing will be drawn\n"},
    {"no_height",
     [] {
         WriteImage(File({5, 0, 8}, Palette(256)));
     },
     "pixshow: CAT256.bmp: its header gives a size of 5 x 0 pixels; nothing will be drawn\n"},
    // Drawn as far as the file goes, and said.
    {"rle8_ends_early",
     [] {
         WriteImage(File({4, 3, 8, 0, 0, BI_RLE8}, Palette(256) + Bytes{4, 1, 0, 0, 2}));
     },
     "pixshow: stopped drawing CAT256.bmp: the pixel data ends before the image does\n"},
    {"pixels_past_the_end",
     [] {
         WriteImage(File({4, 4, 24, 5000}, Zeros(48)));
     },
     "pixshow: stopped drawing CAT256.bmp: the pixel data ends before the image does\n"},
    {"index_past_the_palette",
     [] {
         // Pixels 2 and 3 have no entry, since two are said and the pixel data starts right behind
         // them.
         WriteImage(File({4, 1, 8, 54 + 8, 2}, Palette(2) + Bytes{0, 1, 2, 3}));
     },
     "pixshow: CAT256.bmp: some of its pixels name palette entries it does not have; they are drawn black\n"},
    {"cut_short_and_past_the_palette",
     [] {
         // The first row, 0, 1, 1, 0, asks for an entry that is missing, and the second row is not
         // in the file. Both lines are expected, the one about the early end first.
         WriteImage(File({4, 2, 4, 54 + 4, 1}, Palette(1) + Bytes{0x01, 0x10}));
     },
     "pixshow: stopped drawing CAT256.bmp: the pixel data ends before the image does\n"
     "pixshow: CAT256.bmp: some of its pixels name palette entries it does not have; they are drawn black\n"},
    // What cannot be drawn: the view is set, left white, and the line kept
    // for the box.
    {"png_inside",
     [] {
         WriteImage(File({4, 2, 0, 138, 0, BI_PNG, 124}, Zeros(84 + 40)));
     },
     "pixshow: cannot draw CAT256.bmp: its pixel data is a PNG image, which this viewer does not decode\n", false,
     true},
    {"jpeg_inside",
     [] {
         WriteImage(File({4, 2, 0, 138, 0, BI_JPEG, 124}, Zeros(84 + 40)));
     },
     "pixshow: cannot draw CAT256.bmp: its pixel data is a JPEG image, which this viewer does not decode\n", false,
     true},
    {"os2_huffman",
     [] {
         // In a 64-byte header, compression 3 means Huffman, although the same number is
         // BI_BITFIELDS elsewhere. The offset counts the 24 header bytes beyond 40 and two palette
         // entries.
         WriteImage(File({8, 2, 1, 54 + 24 + 8, 0, 3, 64}, Zeros(24) + Palette(2) + Zeros(8)));
     },
     "pixshow: cannot draw CAT256.bmp: its pixel data is compressed (Huffman), which this viewer does not decode\n",
     false, true},
    {"os2_rle24",
     [] {
         // Likewise 4 means RLE24 with this header size, where other headers use it for BI_JPEG.
         WriteImage(File({2, 2, 24, 54 + 24, 0, 4, 64}, Zeros(24) + Bytes{2, 1, 2, 3, 0, 1}));
     },
     "pixshow: cannot draw CAT256.bmp: its pixel data is compressed (RLE24), which this viewer does not decode\n",
     false, true},
    {"unknown_compression",
     [] {
         WriteImage(File({2, 2, 24, 0, 0, 7}, Zeros(16)));
     },
     "pixshow: cannot draw CAT256.bmp: its pixel data is stored with compression 7, which this viewer does not "
     "decode\n",
     false, true},
    {"sixty_four_bits",
     [] {
         WriteImage(File({2, 2, 64}, Zeros(32)));
     },
     "pixshow: cannot draw CAT256.bmp: it has 64 bits per pixel, which this viewer does not draw\n", false, true},
    {"rle8_at_four_bits",
     [] {
         // RLE8 needs 8 bits per pixel; the header's depth contradicts the compression, so no
         // pixel is drawn.
         WriteImage(File({4, 2, 4, 0, 0, BI_RLE8}, Palette(16) + Bytes{4, 1, 0, 1}));
     },
     "pixshow: cannot draw CAT256.bmp: its pixel data is compressed (RLE8) at 4 bits per pixel, which that method "
     "does not allow\n",
     false, true},
    {"rle4_top_down",
     [] {
         WriteImage(File({4, -2, 4, 0, 0, BI_RLE4}, Palette(16) + Bytes{4, 0x12, 0, 1}));
     },
     "pixshow: cannot draw CAT256.bmp: its compressed rows are stored top-down, which the format does not allow\n",
     false, true},
    {"masks_at_24_bits",
     [] {
         WriteImage(File({2, 2, 24, 66, 0, BI_BITFIELDS}, Masks(0xFF0000, 0xFF00, 0xFF) + Zeros(16)));
     },
     "pixshow: cannot draw CAT256.bmp: its colours are packed by bit masks at 24 bits per pixel, where masks need 16 "
     "or 32\n",
     false, true},
    {"masks_beyond_16_bits",
     [] {
         // The red mask lies above bit 15, outside a 16-bit pixel.
         WriteImage(File({2, 2, 16, 66, 0, BI_BITFIELDS}, Masks(0x1F0000, 0x7E0, 0x1F) + Zeros(8)));
     },
     "pixshow: cannot draw CAT256.bmp: its bit masks reach beyond its 16 bits per pixel\n", false, true},
    {"masks_with_gaps",
     [] {
         // 0xF0F000 has four clear bits between two groups of set ones, so the channel is no
         // single run.
         WriteImage(File({2, 2, 32, 66, 0, BI_BITFIELDS}, Masks(0xF0F000, 0xF00, 0xFF) + Zeros(16)));
     },
     "pixshow: cannot draw CAT256.bmp: its bit masks are not runs of adjacent bits\n", false, true},
    {"header_of_no_kind",
     [] {
         WriteImage(File({2, 2, 24, 0, 0, 0, 8}, Zeros(16)));
     },
     "pixshow: cannot draw CAT256.bmp: its header of 8 bytes is of no kind this viewer knows\n", false, true},
    // A 12-byte header over a 40-byte one: width 4, height 0 and 0 bits.
    {"os2_header",
     [] {
         Bytes f = File({4, 4, 24}, Zeros(48));
         // Only the low byte of the header size changes, so the decoder reads 16-bit fields over
         // 32-bit ones. The height is then the upper half of the width 4, and the bit count the
         // upper half of the height 4, both 0.
         f[14] = 12;
         WriteImage(f);
     },
     "pixshow: cannot draw CAT256.bmp: it has 0 bits per pixel, which this viewer does not draw\n", false, true},
};

class DecoderMessageTest : public ::testing::TestWithParam<MessageCase> {
protected:
    void SetUp() override { ResetSurface(); }
    void TearDown() override {
        // A case may leave a directory, a pipe or a second spelling of the name behind. A later
        // test that opened the pipe for writing would wait, and a leftover twin could be drawn in
        // place of its file.
        for (const auto& e : fs::directory_iterator(ScratchDir())) fs::remove_all(e.path());
    }
};

TEST_P(DecoderMessageTest, SaysWhatWentWrongOnOneLine) {
    const MessageCase& c = GetParam();
    c.prepare();
    ::testing::internal::CaptureStderr();
    DrawBitmapFile();
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.message);
    if (c.refused) {
        // Refused before anything changed, with the same words for the box.
        ASSERT_NE(DrawRefusal(), nullptr);
        // The text kept for the message box is the line on standard error without its newline.
        EXPECT_EQ(std::string(DrawRefusal()) + "\n", c.message);
        EXPECT_EQ(theSurface->GetWidth(), 640);
        EXPECT_EQ(theSurface->GetHeight(), 480);
        EXPECT_EQ(pixelDepth, 0);
        EXPECT_EQ(DrawFailure(), nullptr) << DrawFailure();
    } else {
        EXPECT_EQ(DrawRefusal(), nullptr) << DrawRefusal();
    }
    if (c.failed) {
        // The same words for the box; the view has the picture's size, and
        // nothing is plotted into it.
        ASSERT_NE(DrawFailure(), nullptr);
        EXPECT_EQ(std::string(DrawFailure()) + "\n", c.message);
        // The view must have left its start-up height of 480, which shows that the header was
        // accepted before the drawing failed.
        EXPECT_NE(theSurface->GetHeight(), 480);
        EXPECT_EQ(pixelDepth, 0);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 8; ++x) ASSERT_EQ(theSurface->GetPixel(x, y), kWhite) << x << "," << y;
    } else if (!c.refused) {
        EXPECT_EQ(DrawFailure(), nullptr) << DrawFailure();
    }
}

INSTANTIATE_TEST_SUITE_P(BadInput, DecoderMessageTest, ::testing::ValuesIn(kMessages),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DecoderBadInput, UnreadableFileLeavesViewAndBuffer) {
    ResetSurface();
    fs::remove_all(ScratchDir() / imageFileName);
    ::testing::internal::CaptureStderr();
    DrawBitmapFile();
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(theSurface->GetWidth(), 640);
    EXPECT_EQ(theSurface->GetHeight(), 480);
    EXPECT_EQ(theSurface->GetPixel(0, 1), kWhite);
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// The two branches cover the two ways compilers announce a sanitizer. The test for __has_feature
// stands in an #if of its own, because a compiler without it could not parse the call in a shared
// condition.
#define PIX_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define PIX_SANITIZED 1
#endif
#endif

// A file of nearly 2 GB when the process may not map that much more: the
// buffer cannot be had, and the file is refused.
TEST(DecoderBadInput, FileLargerThanTheMemoryLeftIsRefused) {
#ifdef PIX_SANITIZED
    GTEST_SKIP() << "sanitizers reserve address space of their own";
#else
    ResetSurface();
    { std::ofstream out(ScratchDir() / imageFileName, std::ios::binary | std::ios::trunc); }
    // INT32_MAX bytes, so the length itself still fits a signed 32-bit number and it is the
    // allocation that has to fail.
    fs::resize_file(ScratchDir() / imageFileName, std::uintmax_t(INT32_MAX));  // sparse: no disk used
    long pages = 0;
    {
        std::ifstream statm("/proc/self/statm");
        // The first number in statm is the size of the address space in pages, the same quantity
        // that RLIMIT_AS limits.
        statm >> pages;
    }
    ASSERT_GT(pages, 0);
    rlimit before{};
    ASSERT_EQ(getrlimit(RLIMIT_AS, &before), 0);
    rlimit tight = before;
    // Leaves 256 MB above what is mapped now: enough for the decoder to open the file and report,
    // far too little for a buffer of nearly 2 GB.
    tight.rlim_cur = rlim_t(pages) * rlim_t(sysconf(_SC_PAGESIZE)) + (rlim_t(256) << 20);
    ASSERT_EQ(setrlimit(RLIMIT_AS, &tight), 0);
    ::testing::internal::CaptureStderr();
    DrawBitmapFile();
    const std::string err = ::testing::internal::GetCapturedStderr();
    // The old limit returns before the checks, so that they and later tests can allocate again.
    // Only the soft limit was lowered, which a process may raise back up to its hard limit.
    setrlimit(RLIMIT_AS, &before);
    fs::remove(ScratchDir() / imageFileName);
    EXPECT_EQ(err, "pixshow: cannot hold CAT256.bmp: not enough memory\n");
    EXPECT_NE(DrawRefusal(), nullptr);
    EXPECT_EQ(theSurface->GetWidth(), 640);
    EXPECT_EQ(theSurface->GetHeight(), 480);
#endif
}

TEST(DecoderBadInput, HugeHeaderInSmallFileFinishes) {
    ResetSurface();
    Bytes big;
    {
        std::ifstream in(fs::path(BMPSUITE_DIR) / "b" / "reallybig.bmp", std::ios::binary);
        big.assign(std::istreambuf_iterator<char>(in), {});
    }
    ASSERT_GT(big.size(), 54u);
    ::testing::internal::CaptureStderr();
    Decode(big);
    ::testing::internal::GetCapturedStderr();
    // The view takes the size from the header, 3000000 x 2000000, and one row more, although the
    // small file holds few of those pixels.
    EXPECT_EQ(theSurface->GetWidth(), 3000000);
    EXPECT_EQ(theSurface->GetHeight(), 2000001);
    // Its first row lands far below the screen.
    EXPECT_EQ(theSurface->GetPixel(0, kScreenH - 1), kWhite);
}

TEST(DecoderBadInput, ExtremeHeaderValuesStayInsideTheFile) {
    struct Case {
        std::int32_t w, h;
        std::uint16_t bits;
    };
    const Case cases[] = {{INT_MAX, INT_MAX, 24}, {INT_MAX, 1, 32}, {1, INT_MAX, 8}, {INT_MAX, 2, 4},
                          {INT_MIN, INT_MIN, 8},  {INT_MIN, 5, 24}, {5, INT_MIN, 4}, {INT_MAX, INT_MAX, 65535}};
    for (const Case& c : cases) {
        ResetSurface();
        ::testing::internal::CaptureStderr();
        // The 1200 bytes of body serve as palette or as pixels, depending on the depth. The
        // messages differ from case to case and are not compared here; what counts is that the
        // decoder returns and sets the view.
        Decode(File({c.w, c.h, c.bits}, Palette(300)));
        ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(theSurface->GetWidth(), c.w);
        // Neither INT_MAX + 1 nor the 2^31 rows of INT_MIN fit an int. ViewHeight counts in 64
        // bits and stops at INT_MAX for both.
        EXPECT_EQ(theSurface->GetHeight(), ViewHeight(c.h));
    }
}

// ------------------------------------------------------------ real files

// Decodes the same pixels as SDL's own reader.
class SdlAgreementTest : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override { ResetSurface(); }
};

TEST_P(SdlAgreementTest, SamePixelsAsSdl) {
    const fs::path path = fs::path(BMPSUITE_DIR) / GetParam();
    std::ifstream in(path, std::ios::binary);
    Bytes bytes(std::istreambuf_iterator<char>(in), {});
    ASSERT_FALSE(bytes.empty()) << path;
    Decode(bytes);

    SDL_Surface* loaded = SDL_LoadBMP(path.string().c_str());
    ASSERT_NE(loaded, nullptr) << SDL_GetError();
    // Conversion to one 32-bit format lets the loop below read the pixels alike for each file.
    SDL_Surface* argb = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_ARGB8888, 0);
    SDL_FreeSurface(loaded);
    ASSERT_NE(argb, nullptr) << SDL_GetError();
    EXPECT_EQ(theSurface->GetWidth(), argb->w);
    EXPECT_EQ(theSurface->GetHeight(), argb->h + 1);
    for (int y = 0; y < argb->h; ++y) {
        // The pitch counts bytes and may exceed four times the width, so the row is found on a
        // byte pointer before the cast.
        const auto* row = reinterpret_cast<const std::uint32_t*>(static_cast<const std::uint8_t*>(argb->pixels) +
                                                                 std::ptrdiff_t(y) * argb->pitch);
        for (int x = 0; x < argb->w; ++x) {
            std::uint32_t p = row[x];
            // ARGB has red in bits 16 to 23 and COLORREF has it at the bottom, so red and blue are
            // exchanged: 0xFFFF8000 becomes 0x000080FF.
            COLORREF want = ((p >> 16) & 0xFF) | (p & 0xFF00) | ((p & 0xFF) << 16);
            ASSERT_EQ(theSurface->GetPixel(x, y + 1), want) << "at " << x << "," << y;
        }
    }
    for (int x = 0; x < argb->w; ++x) ASSERT_EQ(theSurface->GetPixel(x, 0), kWhite);
    SDL_FreeSurface(argb);
}

INSTANTIATE_TEST_SUITE_P(Bmpsuite, SdlAgreementTest,
                         ::testing::Values("g/rgb24.bmp", "g/rgb32.bmp", "g/pal8-0.bmp", "q/rgb32fakealpha.bmp"),
                         [](const auto& info) {
                             std::string n = info.param;
                             // Test names may hold letters, digits and underscores, so g/rgb24.bmp
                             // turns into g_rgb24_bmp.
                             std::replace_if(
                                 n.begin(), n.end(), [](char ch) { return !std::isalnum(ch); }, '_');
                             return n;
                         });

// Every good file of the corpus against SDL2_image's reader, pixel for
// pixel.
struct ReferenceCase {
    std::string file;
    std::string reference;  // the file SDL2_image reads for the same picture
    // Eight bits compare the full channel; fewer compare just its top bits.
    int bits[3] = {8, 8, 8};  // of red, green and blue that are compared
};

const ReferenceCase kSpecial[] = {
    // SDL widens 5 and 6 bits by shifting them up alone, GDI by repeating
    // them: the channels' own bits are compared, the widening has cases of
    // its own.
    {"g/rgb16.bmp", "g/rgb16.bmp", {5, 5, 5}},
    {"g/rgb16bfdef.bmp", "g/rgb16bfdef.bmp", {5, 5, 5}},
    {"g/rgb16-565.bmp", "g/rgb16-565.bmp", {5, 6, 5}},
    {"g/rgb16-565pal.bmp", "g/rgb16-565pal.bmp", {5, 6, 5}},
    // Masks that do not fall on bytes, which SDL2_image does not read: the
    // same picture in plain 32 bits.
    {"g/rgb32bf.bmp", "g/rgb32.bmp"},
};

std::vector<ReferenceCase> GoodFiles() {
    std::vector<ReferenceCase> cases;
    // Without the folder the list is empty and nothing throws while the tests are being
    // registered.
    if (fs::is_directory(fs::path(BMPSUITE_DIR) / "g"))
        for (const auto& e : fs::directory_iterator(fs::path(BMPSUITE_DIR) / "g"))
            if (e.path().extension() == ".bmp") {
                const std::string name = "g/" + e.path().filename().string();
                cases.push_back({name, name});
                // A file named in kSpecial takes over that entry whole, with its reference file
                // and its bits.
                for (const auto& special : kSpecial)
                    if (special.file == name) cases.back() = special;
            }
    // A directory is read in no fixed order; sorting keeps the order of the tests the same from
    // run to run.
    std::sort(cases.begin(), cases.end(), [](const auto& a, const auto& b) { return a.file < b.file; });
    return cases;
}

// A colour with only the top `bits` of each channel.
COLORREF Significant(COLORREF c, const int (&bits)[3]) {
    COLORREF out = 0;
    // Channel k sits at bit 8 * k, red first. For 5 bits the mask is 0xF8 and for 6 bits 0xFC, so
    // the low bits, where the two ways of widening differ, drop out.
    for (int k = 0; k < 3; ++k) out |= ((c >> (8 * k)) & 0xFF & (0xFF << (8 - bits[k]))) << (8 * k);
    return out;
}

class ReferenceTest : public ::testing::TestWithParam<ReferenceCase> {
protected:
    void SetUp() override { ResetSurface(); }
};

TEST_P(ReferenceTest, SamePixelsAsSdlImage) {
    const ReferenceCase& c = GetParam();
    const fs::path path = fs::path(BMPSUITE_DIR) / c.file;
    std::ifstream in(path, std::ios::binary);
    Bytes bytes(std::istreambuf_iterator<char>(in), {});
    ASSERT_FALSE(bytes.empty()) << path;
    ::testing::internal::CaptureStderr();
    Decode(bytes);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "") << "a good file is drawn without a word";
    EXPECT_EQ(DrawFailure(), nullptr);

    // The reference is usually the same file; for masks SDL2_image cannot read it is another file
    // with the same picture.
    SDL_Surface* loaded = IMG_Load((fs::path(BMPSUITE_DIR) / c.reference).string().c_str());
    ASSERT_NE(loaded, nullptr) << IMG_GetError();
    SDL_Surface* argb = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_ARGB8888, 0);
    SDL_FreeSurface(loaded);
    ASSERT_NE(argb, nullptr) << SDL_GetError();
    EXPECT_EQ(theSurface->GetWidth(), argb->w);
    EXPECT_EQ(theSurface->GetHeight(), argb->h + 1);
    int wrong = 0;
    std::string first;
    for (int y = 0; y < argb->h; ++y) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(static_cast<const std::uint8_t*>(argb->pixels) +
                                                                 std::ptrdiff_t(y) * argb->pitch);
        for (int x = 0; x < argb->w; ++x) {
            std::uint32_t p = row[x];
            COLORREF want = ((p >> 16) & 0xFF) | (p & 0xFF00) | ((p & 0xFF) << 16);
            COLORREF got = theSurface->GetPixel(x, y + 1);
            // wrong is counted up only for a pixel that differs, because && stops before it
            // otherwise. The text is built for the first such pixel alone, and the test reports
            // one line instead of thousands.
            if (Significant(got, c.bits) != Significant(want, c.bits) && wrong++ == 0)
                first = "first at " + std::to_string(x) + "," + std::to_string(y) + ": " + std::to_string(got) +
                    " for " + std::to_string(want);
        }
    }
    EXPECT_EQ(wrong, 0) << first;
    for (int x = 0; x < argb->w; ++x) ASSERT_EQ(theSurface->GetPixel(x, 0), kWhite);
    SDL_FreeSurface(argb);
}

INSTANTIATE_TEST_SUITE_P(Bmpsuite, ReferenceTest, ::testing::ValuesIn(GoodFiles()), [](const auto& info) {
    std::string n = info.param.file;
    std::replace_if(
        n.begin(), n.end(), [](char ch) { return !std::isalnum(ch); }, '_');
    return n;
});

std::vector<std::string> SuiteFiles() {
    std::vector<std::string> files;
    if (fs::is_directory(BMPSUITE_DIR))
        for (const auto& e : fs::recursive_directory_iterator(BMPSUITE_DIR))
            if (e.is_regular_file() && e.path().extension() == ".bmp")
                files.push_back(fs::relative(e.path(), BMPSUITE_DIR).string());
    // The samples lie in a folder of their own; the prefix marks them, and RunsToTheEnd takes it
    // off again to build the path.
    for (const char* s : {"CAT256.bmp", "TC.bmp", "CAT16.bmp"}) files.push_back(std::string("samples/") + s);
    std::sort(files.begin(), files.end());
    return files;
}

// Every file of the corpus, and our samples, runs to its end and leaves the
// view the decoder's rules give; files without the signature are refused.
class CorpusTest : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override { ResetSurface(); }
};

TEST_P(CorpusTest, RunsToTheEnd) {
    const std::string& name = GetParam();
    fs::path path =
        name.rfind("samples/", 0) == 0 ? fs::path(SAMPLES_DIR) / name.substr(8) : fs::path(BMPSUITE_DIR) / name;
    std::ifstream in(path, std::ios::binary);
    Bytes bytes(std::istreambuf_iterator<char>(in), {});
    ASSERT_TRUE(fs::exists(path)) << path;
    ::testing::internal::CaptureStderr();
    Decode(bytes);
    ::testing::internal::GetCapturedStderr();
    // The decoder's own conditions for refusing a file, repeated here: fewer than 54 bytes, or no
    // BM at the start. Such a file must leave the view as ResetSurface set it.
    if (bytes.size() < 54 || bytes[0] != 'B' || bytes[1] != 'M') {
        // Refused: the view keeps its start-up size.
        EXPECT_EQ(theSurface->GetWidth(), 640);
        EXPECT_EQ(theSurface->GetHeight(), 480);
        return;
    }
    std::int32_t w, h;
    std::uint32_t headerSize;
    // memcpy reads the number at offset 14 whatever its alignment. The file is little-endian, so
    // this relies on a host that is too.
    std::memcpy(&headerSize, bytes.data() + 14, 4);
    if (headerSize == 12) {
        // 16-bit unsigned sizes.
        w = bytes[18] | bytes[19] << 8;
        h = bytes[20] | bytes[21] << 8;
    } else {
        std::memcpy(&w, bytes.data() + 18, 4);
        std::memcpy(&h, bytes.data() + 22, 4);
    }
    EXPECT_EQ(theSurface->GetWidth(), w);
    // A negative height in the file gives a positive view height, one more than its rows.
    EXPECT_EQ(theSurface->GetHeight(), ViewHeight(h));
    EXPECT_EQ(theSurface->GetPixel(0, 0), kWhite);
}

INSTANTIATE_TEST_SUITE_P(Files, CorpusTest, ::testing::ValuesIn(SuiteFiles()), [](const auto& info) {
    std::string n = info.param;
    std::replace_if(
        n.begin(), n.end(), [](char ch) { return !std::isalnum(ch); }, '_');
    return n;
});

// The samples are in the layout the decoder reads: it draws them exactly.
TEST(Samples, DecodeToTheirOwnPixels) {
    for (const char* s : {"CAT256.bmp", "TC.bmp", "CAT16.bmp"}) {
        ResetSurface();
        const fs::path path = fs::path(SAMPLES_DIR) / s;
        std::ifstream in(path, std::ios::binary);
        Bytes bytes(std::istreambuf_iterator<char>(in), {});
        ASSERT_GE(bytes.size(), 54u) << s;
        Decode(bytes);
        SDL_Surface* loaded = SDL_LoadBMP(path.string().c_str());
        ASSERT_NE(loaded, nullptr) << SDL_GetError();
        SDL_Surface* argb = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_ARGB8888, 0);
        SDL_FreeSurface(loaded);
        ASSERT_EQ(theSurface->GetHeight(), argb->h + 1) << s;
        int mismatches = 0;
        for (int y = 0; y < argb->h; ++y) {
            const auto* row = reinterpret_cast<const std::uint32_t*>(static_cast<const std::uint8_t*>(argb->pixels) +
                                                                     std::ptrdiff_t(y) * argb->pitch);
            for (int x = 0; x < argb->w; ++x) {
                std::uint32_t p = row[x];
                COLORREF want = ((p >> 16) & 0xFF) | (p & 0xFF00) | ((p & 0xFF) << 16);
                // Mismatches are counted over the whole picture and checked once at the end, so a
                // wrong sample gives one failure with its name.
                mismatches += theSurface->GetPixel(x, y + 1) != want;
            }
        }
        EXPECT_EQ(mismatches, 0) << s;
        // The 4-bit and 8-bit samples fill their palettes.
        std::uint16_t bits;
        std::memcpy(&bits, bytes.data() + 28, 2);
        std::uint32_t offBits;
        std::memcpy(&offBits, bytes.data() + 10, 4);
        // Checks the samples themselves: 118 for 4 bits, 1078 for 8 bits and 54 for 24 mean that
        // the pixels follow a full palette, or the header directly.
        EXPECT_EQ(offBits, bits <= 8 ? 54u + (4u << bits) : 54u) << s;
        SDL_FreeSurface(argb);
    }
}

// ------------------------------------------------------------ FileLength

TEST(FileLength, GivesTheLengthAndKeepsThePosition) {
    const fs::path path = ScratchDir() / "length.bin";
    const struct {
        std::size_t size;
        // Where the file is read from when its length is asked for: at its end, in its middle and
        // one byte before the end.
        long position;
    } cases[] = {{0, 0}, {1, 1}, {54, 7}, {100000, 99999}};
    for (auto c : cases) {
        {
            // The stream has a block of its own, so it is closed and its bytes written before the
            // file is opened for reading.
            std::ofstream out(path, std::ios::binary | std::ios::trunc);
            out << std::string(c.size, 'x');
        }
        FILE* f = std::fopen(path.string().c_str(), "rb");
        ASSERT_NE(f, nullptr);
        std::fseek(f, c.position, SEEK_SET);
        EXPECT_EQ(FileLength(f), LONG(c.size));
        // FileLength must restore the position, as a caller goes on reading from where it was.
        EXPECT_EQ(std::ftell(f), c.position);
        std::fclose(f);
    }
    fs::remove(path);
}

}  // namespace

int main(int argc, char** argv) {
    // The headless screen is chosen before a window is made, and the surface below needs that
    // window.
    win32::testing::use_headless(kScreenW, kScreenH);
    ::testing::InitGoogleTest(&argc, argv);

    HINSTANCE hInstance = GetModuleHandleA(nullptr);
    HWND hWnd = win32::testing::make_plain_window("DecoderTestWindow");
    theSurface = new WinGr(hWnd, hInstance, 2);

    const fs::path scratch = ScratchDir();
    // The decoder opens its file by name alone, so the tests run inside the scratch folder. The
    // corpus was already listed by InitGoogleTest and is read after this change of directory, so
    // its path has to be absolute.
    if (chdir(scratch.c_str()) != 0) return 1;
    int result = RUN_ALL_TESTS();
    // The process leaves the folder before it is removed; if that fails, the folder stays.
    if (chdir("/") == 0) fs::remove_all(scratch);
    // The surface was built on the window and is deleted before it.
    delete theSurface;
    theSurface = nullptr;
    DestroyWindow(hWnd);
    return result;
}
