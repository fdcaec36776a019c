// The bitmap file reader: what Windows shows for palettes shorter than the
// depth allows, colour masks of any width, run-length streams that break the
// rules, and which corpus files are read and which refused.
#include <windows.h>

#include <win32/bitmap_file.h>

#include <win32/images.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<unsigned char>;

// Stores the low 16 bits with the low byte first, as bitmap files do. The vector is not grown, so
// at + 1 must already lie inside it.
void put16(Bytes& b, std::size_t at, unsigned v) {
    b[at] = std::uint8_t(v);
    b[at + 1] = std::uint8_t(v >> 8);
}
// Low half first, so 0x12345678 is laid down as 78 56 34 12.
void put32(Bytes& b, std::size_t at, std::uint32_t v) {
    put16(b, at, v & 0xFFFF);
    put16(b, at + 2, v >> 16);
}

// A bitmap file with a 40-byte header: the palette (0x00RRGGBB entries) or
// the three masks, then `pixels` as given.
Bytes bitmap(int w, int h, int bits, std::uint32_t compression, const std::vector<std::uint32_t>& palette,
             const Bytes& pixels, const std::vector<std::uint32_t>& masks = {}) {
    // 14 bytes of file header and 40 of info header. Fields not set below, such as the image size
    // at 34, stay zero.
    Bytes b(54, 0);
    b[0] = 'B';
    b[1] = 'M';
    put32(b, 14, 40);
    put32(b, 18, std::uint32_t(w));
    // A negative height keeps its two's complement bits, which is how a file says its rows run
    // top-down.
    put32(b, 22, std::uint32_t(h));
    put16(b, 26, 1);
    put16(b, 28, unsigned(bits));
    put32(b, 30, compression);
    put32(b, 46, std::uint32_t(palette.size()));
    // Masks come right after the header and ahead of the palette. Each one grows the vector by
    // four bytes first, since put32 only overwrites.
    for (std::uint32_t m : masks) {
        b.resize(b.size() + 4);
        put32(b, b.size() - 4, m);
    }
    // An entry 0x00RRGGBB written low byte first lands as blue, green, red, zero, the order of a
    // palette in the file.
    for (std::uint32_t c : palette) {
        b.resize(b.size() + 4);
        put32(b, b.size() - 4, c);
    }
    // The pixel offset is the size at this moment, so this has to stay after the masks and palette
    // and before the pixels are appended. With four palette entries and no masks it is 54 + 16 =
    // 70. The total file size below can only be set once the pixels are in.
    put32(b, 10, std::uint32_t(b.size()));
    b.insert(b.end(), pixels.begin(), pixels.end());
    put32(b, 2, std::uint32_t(b.size()));
    return b;
}

// An empty px means that the reader never asked for a buffer, which the refusal tests rely on.
struct Read {
    win32::PictureResult result;
    int width = 0, height = 0;
    std::vector<std::uint32_t> px;  // top-down
};

Read read(const Bytes& file) {
    Read r;
    r.result = win32::read_bitmap_file(file.data(), file.size(), [&r](int w, int h) {
        r.width = w;
        r.height = h;
        // The fill has a non-zero top byte, while expected colours have a zero one. A pixel the
        // reader leaves unwritten therefore fails the comparison instead of passing as black.
        r.px.assign(std::size_t(w) * std::size_t(h), 0xDEADBEEF);
        return r.px.data();
    });
    return r;
}

// Entry 0 is deliberately distinct from black, so a pixel left at index 0 can be told from an
// index past the palette.
const std::vector<std::uint32_t> four_colours = {0x102030, 0xC0FFEE, 0x7F0000, 0x00807F};
constexpr std::uint32_t black = 0;

TEST(BitmapFile, IndexPastThePaletteShowsBlack) {
    struct Case {
        const char* name;
        int bits;
        std::vector<std::uint32_t> palette;
        Bytes row;  // one row, padded
        std::vector<std::uint32_t> want;  // its pixels
    };
    // Pixels are packed from the high bits down. 0x40 is 0100 0000, so only the second pixel has
    // index 1, which a one-entry palette lacks. 0x1B is 00 01 10 11, indices 0 to 3, and the bytes
    // 0x12, 0x3F give the 4-bit indices 1, 2, 3 and 15.
    const Case cases[] = {
        {"1 bit, one entry",
         1,
         {0xABCDEF},
         {0x40, 0, 0, 0},
         {0xABCDEF, black, 0xABCDEF, 0xABCDEF, 0xABCDEF, 0xABCDEF, 0xABCDEF, 0xABCDEF}},
        {"2 bits, two entries", 2, {0x111111, 0x222222}, {0x1B, 0, 0, 0}, {0x111111, 0x222222, black, black}},
        {"4 bits, three entries",
         4,
         {four_colours[0], four_colours[1], four_colours[2]},
         {0x12, 0x3F, 0, 0},
         {four_colours[1], four_colours[2], black, black}},
        {"8 bits, two entries",
         8,
         {four_colours[0], four_colours[1]},
         {0, 1, 2, 255},
         {four_colours[0], four_colours[1], black, black}},
        {"8 bits, full palette",
         8,
         std::vector<std::uint32_t>(256, 0x445566),
         {0, 1, 2, 255},
         {0x445566, 0x445566, 0x445566, 0x445566}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The width follows from the expected pixels, so `row` must hold that many pixels, padded
        // to four bytes: eight 1-bit pixels take one byte and three of padding.
        const int w = int(c.want.size());
        Read r = read(bitmap(w, 1, c.bits, 0, c.palette, c.row));
        ASSERT_TRUE(r.result) << r.result.why;
        ASSERT_EQ(r.width, w);
        EXPECT_EQ(r.px, c.want);
    }
}

TEST(BitmapFile, PaletteIsReadFromTheFileNotBeyondItsPixels) {
    // An OS/2 header: three-byte entries, as many as lie before the pixels.
    Bytes b(26, 0);
    b[0] = 'B';
    b[1] = 'M';
    // The 12-byte header has 16-bit fields: width 4, height 1, one plane, 8 bits. It has no field
    // for a colour count.
    put32(b, 14, 12);
    put16(b, 18, 4);
    put16(b, 20, 1);
    put16(b, 22, 1);
    put16(b, 24, 8);
    for (std::uint32_t c : {0x010203u, 0x0A0B0Cu})
        b.insert(b.end(), {std::uint8_t(c), std::uint8_t(c >> 8), std::uint8_t(c >> 16)});
    // The offset is 26 + 2 * 3 = 32, so (32 - 26) / 3 = 2 entries fit before the pixels. Taking
    // the 256 that 8 bits allow would turn the pixel bytes into colours, and indices 2 and 7 would
    // not come out black.
    put32(b, 10, std::uint32_t(b.size()));
    b.insert(b.end(), {1, 0, 2, 7});
    Read r = read(b);
    ASSERT_TRUE(r.result) << r.result.why;
    EXPECT_EQ(r.px, (std::vector<std::uint32_t>{0x0A0B0C, 0x010203, black, black}));
}

TEST(BitmapFile, ColourMasksOfAnyWidthScaleToTheFullRange) {
    struct Case {
        const char* name;
        int bits;
        std::vector<std::uint32_t> masks;  // none: the default 5-5-5 or 8-8-8
        std::uint32_t value;
        std::uint32_t want;
    };
    const std::vector<std::uint32_t> m565 = {0xF800, 0x07E0, 0x001F}, m231 = {0x30, 0x0E, 0x01},
                                     m101010 = {0x3FF00000, 0x000FFC00, 0x000003FF},
                                     m111110 = {0xFFE00000, 0x001FFC00, 0x000003FF}, m4444 = {0x0F00, 0x00F0, 0x000F},
                                     m1 = {0x4, 0x2, 0x1};
    // Channels of up to 8 bits scale as value * 255 / maximum, rounded down: in 5-6-5 the lowest
    // steps give 255 / 31 = 8 and 255 / 63 = 4. Wider channels keep their top eight bits instead:
    // 512 of 10 bits gives 512 >> 2 = 128, where scaling would give 127, and 4 gives 1, where
    // scaling would give 0.
    const Case cases[] = {
        {"5-6-5 white", 16, m565, 0xFFFF, 0xFFFFFF},
        {"5-6-5 top green", 16, m565, 0x07E0, 0x00FF00},
        {"5-6-5 lowest steps", 16, m565, 0x0821, 0x080408},
        {"5-6-5 middle red", 16, m565, 16u << 11, 0x830000},  // 16 * 255 / 31 = 131
        {"2-3-1", 16, m231, 0x1D, 0x55DAFF},  // 1 -> 85, 6 -> 218, 1 -> 255
        {"2-3-1 zero", 16, m231, 0x00, 0x000000},
        {"4-4-4", 16, m4444, 0x0A5F, 0xAA55FF},
        {"1-1-1", 16, m1, 0x5, 0xFF00FF},
        {"5-5-5 default", 16, {}, 0x7FFF, 0xFFFFFF},
        {"5-5-5 default middle", 16, {}, 0x4210, 0x838383},
        {"10-10-10", 32, m101010, 1023u << 20 | 512u << 10 | 3u, 0xFF8000},
        {"11-11-10", 32, m111110, 2047u << 21 | 1024u << 10 | 4u, 0xFF8001},
        {"8-8-8 default", 32, {}, 0x00123456, 0x123456},
        {"8-8-8 other order", 32, {0x000000FF, 0x0000FF00, 0x00FF0000}, 0x00123456, 0x563412},
        {"8-8-8 unaligned", 32, {0xFF000000, 0x00000FF0, 0x00FF0000}, 0xAB123450, 0xAB4512},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes row(4, 0);
        // One 32-bit store serves both depths. At 32 bits it is the whole pixel; at 16 bits the
        // pixel is the low two bytes, which come first, and the other two are the row's padding.
        put32(row, 0, c.value);
        // Compression 3 announces masks after the header. With 0 no masks are written and the
        // default layout for the depth applies.
        Read r = read(bitmap(1, 1, c.bits, c.masks.empty() ? 0 : 3, {}, row, c.masks));
        ASSERT_TRUE(r.result) << r.result.why;
        ASSERT_EQ(r.px.size(), 1u);
        EXPECT_EQ(r.px[0], c.want) << std::hex << r.px[0];
    }
}

TEST(BitmapFile, ColourMasksWindowsRefusesAreRefused) {
    // 0x0A00 is binary 1010 in its top nibble, with a gap between its bits. 0x0FF0 and 0x00FF
    // share the bits 0x00F0.
    const std::vector<std::vector<std::uint32_t>> cases = {
        {0x0A00, 0x00F0, 0x000F},  // red not contiguous
        {0x0FF0, 0x00FF, 0xF000},  // red and green overlap
    };
    for (const auto& masks : cases) {
        Read r = read(bitmap(1, 1, 16, 3, {}, {0, 0, 0, 0}, masks));
        EXPECT_EQ(r.result.fault, win32::PictureFault::bad_format);
        EXPECT_FALSE(r.result.why.empty());
        EXPECT_TRUE(r.px.empty()) << "nothing is asked for a refused picture";
    }
}

TEST(BitmapFile, RunLengthStreamsAreDecodedAsWindowsShowsThem) {
    struct Case {
        const char* name;
        int bits;  // 8 or 4
        Bytes stream;
        // The stream fills the bottom row first, so its first runs appear in the second half of
        // this list.
        std::vector<int> want;  // indices, top row first, 4 x 2; -1: black
    };
    // A pair is a count and a value. After a zero count, 0 ends the row, 1 ends the picture, 2
    // moves right and up by the next two bytes, and 3 or more starts a literal run of that length.
    // In "skipped pixels", {1, 1} sets the bottom left pixel, the move 2, 1 goes from x = 1 to x =
    // 3 one row up, and {1, 3} sets the last pixel of the top row.
    const Case cases[] = {
        {"runs and rows", 8, {4, 1, 0, 0, 2, 2, 2, 3, 0, 1}, {2, 2, 3, 3, 1, 1, 1, 1}},
        {"a run past the row's end is clipped", 8, {6, 1, 0, 0, 4, 2, 0, 1}, {2, 2, 2, 2, 1, 1, 1, 1}},
        {"a run past a higher row's end stays in its row", 8, {4, 1, 0, 0, 6, 2, 0, 1}, {2, 2, 2, 2, 1, 1, 1, 1}},
        {"skipped pixels keep index 0", 8, {1, 1, 0, 2, 2, 1, 1, 3, 0, 1}, {0, 0, 0, 3, 1, 0, 0, 0}},
        {"a stream without its end mark", 8, {2, 1}, {0, 0, 0, 0, 1, 1, 0, 0}},
        {"a stream cut inside a literal run", 8, {0, 4, 1, 2}, {0, 0, 0, 0, 1, 2, 0, 0}},
        {"the end mark ends it", 8, {2, 1, 0, 1, 4, 2}, {0, 0, 0, 0, 1, 1, 0, 0}},
        {"literal runs are padded to words", 8, {0, 3, 1, 2, 3, 0, 1, 2, 0, 0, 4, 3}, {3, 3, 3, 3, 1, 2, 3, 2}},
        {"an index past the palette is black", 8, {4, 9, 0, 0, 4, 1}, {1, 1, 1, 1, -1, -1, -1, -1}},
        {"a move past the top ends it", 8, {0, 2, 0, 9, 4, 1}, {0, 0, 0, 0, 0, 0, 0, 0}},
        {"4 bits: runs alternate two pixels", 4, {4, 0x12, 0, 0, 3, 0x30}, {3, 0, 3, 0, 1, 2, 1, 2}},
        {"4 bits: literal run", 4, {0, 3, 0x12, 0x30, 0, 0, 0, 4, 0x33, 0x21}, {3, 3, 2, 1, 1, 2, 3, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Compression 1 is the 8-bit run-length form and 2 the 4-bit one. In the latter a value
        // byte holds two pixels, high nibble first: {3, 0x30} draws 3, 0, 3 and leaves the fourth
        // pixel at index 0.
        Read r = read(bitmap(4, 2, c.bits, c.bits == 8 ? 1 : 2, four_colours, c.stream));
        ASSERT_TRUE(r.result) << r.result.why;
        std::vector<std::uint32_t> want;
        // Skipped pixels are expected in the colour of entry 0, not in black; only -1 stands for
        // black.
        for (int i : c.want) want.push_back(i < 0 ? black : four_colours[std::size_t(i)]);
        EXPECT_EQ(r.px, want);
    }
}

// The size is refused before the callback runs, so a few bytes of file cannot make the caller set
// aside a huge buffer.
TEST(BitmapFile, AHeaderThatLiesAsksForNoPixels) {
    struct Case {
        const char* name;
        Bytes file;
    };
    // 256,000,000 pixels are claimed by a stream that holds nothing but an end mark. The small
    // streams above that also stop early are accepted, so a short stream alone is no ground for
    // refusal.
    Bytes huge_rle = bitmap(16000, 16000, 8, 1, four_colours, {0, 1});
    // Rows of 16384 * 3 = 49152 bytes, 8192 of them, need 402,653,184 bytes; 64 are there.
    Bytes wide = bitmap(1 << 14, 1 << 13, 24, 0, {}, Bytes(64, 0));
    // The magnitude of the negative height counts: 33,554,432 rows of 4 bytes need 134,217,728
    // bytes.
    Bytes tall_top_down = bitmap(4, -(1 << 25), 8, 0, four_colours, Bytes(64, 0));
    const Case cases[] = {
        {"packed claim beyond its bytes", huge_rle},
        {"uncompressed rows missing", wide},
        {"top-down rows missing", tall_top_down},
        {"header cut short", Bytes(huge_rle.begin(), huge_rle.begin() + 40)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Read r = read(c.file);
        EXPECT_EQ(r.result.fault, win32::PictureFault::bad_format);
        EXPECT_TRUE(r.px.empty());
    }
}

// ------------------------------------------------------------------ the corpus

const fs::path suite = BMPSUITE_DIR;

Bytes slurp(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(f), {});
}

// Loads through LoadImageA and the bitmap object instead of calling the reader directly, so the
// corpus tests cover that path too. An empty result means the load failed, and `why` is written
// only then.
std::vector<std::uint32_t> shown(const std::string& name, std::string* why = nullptr) {
    HBITMAP bmp = HBITMAP(LoadImageA(nullptr, (suite / name).c_str(), IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE));
    if (!bmp) {
        if (why) *why = win32::last_image_error();
        return {};
    }
    BITMAP bm{};
    GetObjectA(bmp, sizeof bm, &bm);
    const auto* bits = static_cast<const std::uint32_t*>(bm.bmBits);
    // Taken as 32-bit pixels with no gap between rows. They are copied out before DeleteObject,
    // since the bits belong to the bitmap.
    std::vector<std::uint32_t> px(bits, bits + std::size_t(bm.bmWidth) * std::size_t(bm.bmHeight));
    DeleteObject(bmp);
    return px;
}

// What each file shows: the same picture as another file, a picture of its
// own, or a refusal (with the reason's words).
struct CorpusCase {
    // At most one of the next two fields is set. With both null the corpus test only asks that the
    // file loads.
    const char* file;
    const char* same_as;  // null: a picture of its own
    const char* refusal;  // non-null: refused with these words
};

const CorpusCase corpus[] = {
    {"g/pal1wb.bmp", "g/pal1.bmp", nullptr},
    {"g/pal4rle.bmp", "g/pal4.bmp", nullptr},
    {"g/pal8-0.bmp", "g/pal8.bmp", nullptr},
    {"g/pal8os2.bmp", "g/pal8.bmp", nullptr},
    {"g/pal8rle.bmp", "g/pal8.bmp", nullptr},
    {"g/pal8topdown.bmp", "g/pal8.bmp", nullptr},
    {"g/pal8v4.bmp", "g/pal8.bmp", nullptr},
    {"g/pal8v5.bmp", "g/pal8.bmp", nullptr},
    {"g/rgb16-565pal.bmp", "g/rgb16-565.bmp", nullptr},
    {"g/rgb16bfdef.bmp", "g/rgb16.bmp", nullptr},
    {"g/rgb24pal.bmp", "g/rgb24.bmp", nullptr},
    {"g/rgb32.bmp", "g/rgb24.bmp", nullptr},
    {"g/rgb32bf.bmp", "g/rgb24.bmp", nullptr},
    {"g/rgb32bfdef.bmp", "g/rgb24.bmp", nullptr},
    {"b/baddens1.bmp", "g/pal1.bmp", nullptr},
    {"b/baddens2.bmp", "g/pal1.bmp", nullptr},
    {"b/badfilesize.bmp", "g/pal1.bmp", nullptr},
    {"b/badbitssize.bmp", "g/pal1.bmp", nullptr},
    {"b/badpalettesize.bmp", "g/pal8.bmp", nullptr},
    {"b/pal8badindex.bmp", nullptr, nullptr},
    {"b/badrle.bmp", nullptr, nullptr},
    {"b/badrle4.bmp", nullptr, nullptr},
    {"q/pal8offs.bmp", "g/pal8.bmp", nullptr},
    {"q/pal8os2-hs.bmp", "g/pal8.bmp", nullptr},
    {"q/pal8os2sp.bmp", "g/pal8.bmp", nullptr},
    {"q/pal8os2v2.bmp", "g/pal8.bmp", nullptr},
    {"q/pal8oversizepal.bmp", "g/pal8.bmp", nullptr},
    {"q/rgb16faketrns.bmp", "g/rgb16.bmp", nullptr},
    {"q/rgba16-5551.bmp", "g/rgb16.bmp", nullptr},
    {"q/rgb24largepal.bmp", "g/rgb24.bmp", nullptr},
    {"q/rgb24prof.bmp", "g/rgb24.bmp", nullptr},
    {"q/rgb32-xbgr.bmp", "g/rgb24.bmp", nullptr},
    {"q/rgb32fakealpha.bmp", "g/rgb24.bmp", nullptr},
    {"q/rgb32h52.bmp", "g/rgb24.bmp", nullptr},
    {"q/rgba32-2.bmp", "q/rgba32-1.bmp", nullptr},
    {"q/rgba32abf.bmp", "q/rgba32-1.bmp", nullptr},
    {"q/rgba32h56.bmp", "q/rgba32-1.bmp", nullptr},
    {"q/pal1p1.bmp", nullptr, nullptr},
    {"q/pal2.bmp", nullptr, nullptr},
    {"q/pal4rletrns.bmp", nullptr, nullptr},
    {"q/pal8rlecut.bmp", nullptr, nullptr},
    {"q/rgb16-231.bmp", nullptr, nullptr},
    {"q/rgba32-1010102.bmp", nullptr, nullptr},
    {"b/rletopdown.bmp", nullptr, "top-down bitmap cannot be compressed"},
    {"b/badwidth.bmp", nullptr, "out of range"},
    {"b/reallybig.bmp", nullptr, "out of range"},
    {"b/shortfile.bmp", nullptr, "pixels need"},
    {"b/badbitcount.bmp", nullptr, "not supported"},
    {"q/pal1huffmsb.bmp", nullptr, "Huffman"},
    {"q/rgb24rle24.bmp", nullptr, "run-length compression of 24-bit"},
    {"q/rgb24jpeg.bmp", nullptr, "JPEG"},
    {"q/rgb24png.bmp", nullptr, "PNG"},
    {"q/rgba64.bmp", nullptr, "64-bit"},
    {"q/pal8os2v2-16.bmp", nullptr, "16 bytes"},
    {"x/ba-bm.bmp", nullptr, "not a bitmap file"},
};

TEST(BitmapFile, CorpusFilesShowWhatWindowsShows) {
    for (const CorpusCase& c : corpus) {
        SCOPED_TRACE(c.file);
        std::string why;
        const std::vector<std::uint32_t> px = shown(c.file, &why);
        if (c.refusal) {
            EXPECT_TRUE(px.empty());
            // The words need only occur somewhere in the reason, so the rest of the message may
            // change freely.
            EXPECT_NE(why.find(c.refusal), std::string::npos) << why;
            continue;
        }
        // This must come before the comparison: if both files were refused, two empty vectors
        // would compare equal.
        ASSERT_FALSE(px.empty()) << why;
        if (c.same_as) { EXPECT_EQ(px, shown(c.same_as)) << "differs from " << c.same_as; }
    }
}

// The pixels an 8-bit file's bytes say, with black past its palette.
std::vector<std::uint32_t> plain_8bit(const Bytes& f) {
    // Offset, colour count, width and height are read as their low 16 bits only, and the palette
    // is taken to start at 54. The function therefore suits files with a 40-byte header, values
    // below 65536, bottom-up rows and a stated, non-zero colour count; a count of 0 would make
    // every pixel black.
    const std::uint32_t off = f[10] | f[11] << 8, used = f[46] | f[47] << 8;
    const int w = f[18] | f[19] << 8, h = f[22] | f[23] << 8;
    // Rows are padded to a multiple of four bytes: a width of 127 gives (127 + 3) / 4 * 4 = 128.
    const std::size_t stride = (std::size_t(w) + 3) / 4 * 4;
    std::vector<std::uint32_t> px;
    // The last row in the file is the top of the picture, so counting y down yields the top-down
    // order that shown() returns.
    for (int y = h - 1; y >= 0; --y)
        for (int x = 0; x < w; ++x) {
            const unsigned i = f[off + std::size_t(y) * stride + std::size_t(x)];
            // Entries are four bytes, blue first: index 3 starts at 54 + 12 = 66, and e[2] is its
            // red.
            const unsigned char* e = &f[54 + 4 * i];
            px.push_back(i < used ? std::uint32_t(e[2]) << 16 | e[1] << 8 | e[0] : 0);
        }
    return px;
}

// The expected pixels are worked out from the file's bytes without the reader. This pins the
// colours of g/pal8.bmp, which many corpus entries are only compared with, and of
// b/pal8badindex.bmp, which the corpus test merely loads.
TEST(BitmapFile, PaletteFilesShowTheirBytes) {
    for (const char* name : {"g/pal8.bmp", "b/pal8badindex.bmp"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(shown(name), plain_8bit(slurp(suite / name)));
    }
}

}  // namespace
