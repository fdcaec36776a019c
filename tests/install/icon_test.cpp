// The icon exporter: .ico pictures decoded to RGBA, written as PNG, and
// refused cleanly when a header lies.
#include "ico.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using pixgraph::icon::IconError;
using pixgraph::icon::Rgba;
using Bytes = std::vector<std::uint8_t>;

namespace {

// Writes the low byte first, as ICO and BMP store numbers, so 0x1234 becomes 34 12. The casts drop
// bits above the sixteenth, and the buffer must already reach at + 1, because nothing here grows
// it.
void put16(Bytes& b, std::size_t at, unsigned v) {
    b[at] = std::uint8_t(v);
    b[at + 1] = std::uint8_t(v >> 8);
}
// Low half first, so 0x7fffffff lands as ff ff ff 7f. The same growth rule holds: at + 3 must
// already exist.
void put32(Bytes& b, std::size_t at, std::uint32_t v) {
    put16(b, at, v & 0xffff);
    put16(b, at + 2, v >> 16);
}

// Kept in red, green, blue order, the order of the decoded pixels. The BMP writer below has to
// swap it, since BMP stores blue first.
struct Colour {
    std::uint8_t r, g, b;
};

// Sixteen distinct colours, as a 16-colour icon would carry.
Colour palette_colour(int i) { return {std::uint8_t(i * 16), std::uint8_t(255 - i * 16), std::uint8_t(i * 7)}; }

// The test picture: colour index by position (two colours at 1 bit, sixteen
// otherwise), a transparent top-left 5 x 3.
int index_at(int x, int y, int bits = 4) { return (x + 2 * y) % (bits == 1 ? 2 : 16); }
// Counts y from the top, like the decoded picture, so a decoder that forgets to flip the mask
// shows the hole at the bottom.
bool transparent_at(int x, int y) { return x < 5 && y < 3; }

// A BMP picture as stored in an icon: bits 4 (16-entry palette), 8, 24 or 32.
Bytes bmp_picture(int w, int h, int bits) {
    // Palette entries by depth: 2 at 1 bit, 16 at 4 bits, 256 at 8 bits. Deeper pictures carry
    // their colours in the pixels and have none.
    const std::size_t palette = bits <= 8 ? (std::size_t(1) << bits) : 0;
    // Rows are padded to a multiple of four bytes. At width 13 and 4 bits, 52 bits round up to 64,
    // giving 8 bytes; at 24 bits, 39 bytes become 40.
    const std::size_t stride = (std::size_t(w) * bits + 31) / 32 * 4;
    // The mask has one bit per pixel whatever the colour depth, with the same rounding: widths 13
    // and 32 both take 4 bytes.
    const std::size_t mask_stride = (std::size_t(w) + 31) / 32 * 4;
    // The zero fill matters: packed pixels and mask bits are ORed in below, and the compression
    // and palette count fields of the header are left at zero.
    Bytes b(40 + palette * 4 + stride * h + mask_stride * h, 0);
    put32(b, 0, 40);
    put32(b, 4, std::uint32_t(w));
    // In an icon the header's height covers the colour rows and the mask rows together, so a
    // picture 32 high says 64.
    put32(b, 8, std::uint32_t(2 * h));
    put16(b, 12, 1);
    put16(b, 14, unsigned(bits));
    for (std::size_t i = 0; i < palette; ++i) {
        // At 8 bits the sixteen colours repeat through all 256 entries, so each index has a
        // defined colour.
        const Colour c = palette_colour(int(i % 16));
        b[40 + i * 4] = c.b;
        b[40 + i * 4 + 1] = c.g;
        b[40 + i * 4 + 2] = c.r;
    }
    const std::size_t pixels = 40 + palette * 4;
    const std::size_t mask = pixels + stride * h;
    for (int y = 0; y < h; ++y) {
        // BMP rows run bottom-up: with h = 32, y = 0 is stored as row 31. The mask rows below
        // follow the same order.
        const std::size_t row = pixels + stride * std::size_t(h - 1 - y);
        const std::size_t mrow = mask + mask_stride * std::size_t(h - 1 - y);
        for (int x = 0; x < w; ++x) {
            const int i = index_at(x, y, bits);
            if (bits == 1) {
                // The leftmost pixel is the highest bit: x = 10 goes to byte 1, bit 7 - 2 = 5.
                b[row + x / 8] |= std::uint8_t(i << (7 - x % 8));
            } else if (bits == 4) {
                // The even pixel of a pair takes the high half of the byte, the odd one the low
                // half.
                b[row + x / 2] |= std::uint8_t(x % 2 ? i : i << 4);
            } else if (bits == 8) {
                b[row + x] = std::uint8_t(i);
            } else {
                const Colour c = palette_colour(i);
                // Steps 3 or 4 bytes. At 32 bits the fourth byte stays zero for the whole picture,
                // yet the tests expect opaque pixels, so the decoder has to fall back on the mask
                // when no alpha is given.
                const std::size_t p = row + std::size_t(x) * (bits / 8);
                b[p] = c.b;
                b[p + 1] = c.g;
                b[p + 2] = c.r;
            }
            // A set mask bit means transparent. The colour underneath is still written, and
            // expect_test_picture checks it too.
            if (transparent_at(x, y)) b[mrow + x / 8] |= std::uint8_t(0x80 >> (x % 8));
        }
    }
    return b;
}

// The size and depth here go into the directory entry and are not taken from data, so a test can
// make the two disagree.
struct Picture {
    int w, h, bits;
    Bytes data;
};

// Lays out a 6-byte header, one 16-byte entry per picture, then the picture data in the same
// order.
Bytes ico_file(const std::vector<Picture>& pictures) {
    // The whole directory is reserved first, so the size of b is at each step the offset where the
    // next picture will start.
    Bytes b(6 + 16 * pictures.size(), 0);
    put16(b, 2, 1);
    put16(b, 4, unsigned(pictures.size()));
    for (std::size_t i = 0; i < pictures.size(); ++i) {
        const Picture& p = pictures[i];
        const std::size_t e = 6 + 16 * i;
        // The field is one byte, so 256 does not fit and is stored as 0.
        b[e] = std::uint8_t(p.w == 256 ? 0 : p.w);
        b[e + 1] = std::uint8_t(p.h == 256 ? 0 : p.h);
        b[e + 2] = std::uint8_t(p.bits == 4 ? 16 : 0);
        put16(b, e + 4, 1);
        put16(b, e + 6, unsigned(p.bits));
        put32(b, e + 8, std::uint32_t(p.data.size()));
        // The offset must be taken before the insert below grows b. With three pictures the first
        // one starts at 6 + 3 * 16 = 54.
        put32(b, e + 12, std::uint32_t(b.size()));
        b.insert(b.end(), p.data.begin(), p.data.end());
    }
    return b;
}

// The picture takes 40 + 64 + 512 + 128 = 744 bytes (header, palette, pixels, mask), which makes
// the file 766 bytes long.
Bytes standard_icon() { return ico_file({{32, 32, 4, bmp_picture(32, 32, 4)}}); }

// A failed ASSERT returns from this helper but not from the test that called it, which goes on
// with its next statement.
void expect_test_picture(const Rgba& img, int w, int h, int bits = 4) {
    ASSERT_EQ(img.width, w);
    ASSERT_EQ(img.height, h);
    // Checked before the loop, which would otherwise index past the end of a short buffer.
    ASSERT_EQ(img.px.size(), std::size_t(w) * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Decoded pixels run top-down, four bytes each and without row padding: in a picture
            // 32 wide, (1, 2) starts at (2 * 32 + 1) * 4 = 260.
            const std::uint8_t* p = &img.px[(std::size_t(y) * w + x) * 4];
            const Colour c = palette_colour(index_at(x, y, bits));
            ASSERT_EQ(p[0], c.r) << x << "," << y;
            ASSERT_EQ(p[1], c.g) << x << "," << y;
            ASSERT_EQ(p[2], c.b) << x << "," << y;
            ASSERT_EQ(p[3], transparent_at(x, y) ? 0 : 255) << x << "," << y;
        }
}

// Holds one test's files. The destructor also runs when a failed ASSERT leaves the test early.
struct TempDir {
    fs::path path;
    TempDir() {
        // mkdtemp replaces the X's in place, so it needs a writable string that is not a
        // temporary.
        std::string tmpl = (fs::temp_directory_path() / "icon-test-XXXXXX").string();
        path = mkdtemp(tmpl.data());
    }
    ~TempDir() { fs::remove_all(path); }
};

// The stream is closed on return, so a program started afterwards finds the complete file.
void write_bytes(const fs::path& p, const Bytes& b) {
    std::ofstream out(p, std::ios::binary);
    out.write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
}

}  // namespace

class DecodeDepth : public testing::TestWithParam<int> {};

TEST_P(DecodeDepth, ColoursRowsAndMaskComeOutRight) {
    const int bits = GetParam();
    // An odd width makes every row padded, for each depth.
    for (const int w : {32, 13}) {
        // The helper's messages give x and y alone; this adds which width failed.
        SCOPED_TRACE("width " + std::to_string(w));
        const Bytes file = ico_file({{w, 32, bits, bmp_picture(w, 32, bits)}});
        expect_test_picture(pixgraph::icon::decode_ico(file, w, 32), w, 32, bits);
    }
}

INSTANTIATE_TEST_SUITE_P(Icon, DecodeDepth, testing::Values(1, 4, 8, 24, 32));

// The deepest picture of the file is the small one, so a choice by depth alone would fail here;
// size has to be compared first.
TEST(Icon, PicksTheRequestedSizeAndTheDeepestOfThatSize) {
    Bytes shallow = bmp_picture(32, 32, 4);
    Bytes deep = bmp_picture(32, 32, 24);
    // Mark the deep one so a wrong choice shows.
    deep[40] = 0x11;
    const Bytes file = ico_file({{16, 16, 32, bmp_picture(16, 16, 32)}, {32, 32, 4, shallow}, {32, 32, 24, deep}});
    const Rgba img = pixgraph::icon::decode_ico(file, 32, 32);
    ASSERT_EQ(img.width, 32);
    // Bottom row's first pixel is the first bytes of the pixel rows.
    EXPECT_EQ(img.px[(31 * 32) * 4 + 2], 0x11);

    expect_test_picture(pixgraph::icon::decode_ico(file, 16, 16), 16, 16);
    // A size the file does not hold is an error; the nearest picture is not scaled to fit.
    EXPECT_THROW(pixgraph::icon::decode_ico(file, 48, 48), IconError);

    // No size asked: the largest, the deepest of that size.
    const Rgba largest = pixgraph::icon::decode_ico(file, 0, 0);
    ASSERT_EQ(largest.width, 32);
    EXPECT_EQ(largest.px[(31 * 32) * 4 + 2], 0x11);
}

// The mask still marks the top-left 5 x 3 as transparent while the alpha bytes say otherwise,
// which sets the two against each other.
TEST(Icon, ThirtyTwoBitAlphaWinsOverTheMask) {
    Bytes pic = bmp_picture(32, 32, 32);
    const std::size_t pixels = 40;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) pic[pixels + (std::size_t(31 - y) * 32 + x) * 4 + 3] = std::uint8_t(x * 8);
    const Rgba img = pixgraph::icon::decode_ico(ico_file({{32, 32, 32, pic}}), 32, 32);
    // The top row is where they conflict: at x = 4 the mask says transparent, but alpha 4 * 8 = 32
    // must come out.
    for (int x = 0; x < 32; ++x) EXPECT_EQ(img.px[std::size_t(x) * 4 + 3], x * 8);
}

TEST(Icon, PngRoundTripAndEmbeddedPng) {
    TempDir dir;
    const Rgba img = pixgraph::icon::decode_ico(standard_icon(), 32, 32);
    const fs::path png = dir.path / "icon.png";
    pixgraph::icon::write_png(png.string(), img);
    const Rgba back = pixgraph::icon::read_png(png.string());
    expect_test_picture(back, 32, 32);
    // Nothing may stay behind under the temporary name once the picture is written.
    EXPECT_FALSE(fs::exists(dir.path / "icon.png.tmp"));

    // Newer icons carry PNG pictures as they are.
    std::ifstream in(png, std::ios::binary);
    // The extra parentheses keep this from being read as a function declaration.
    const Bytes png_bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    expect_test_picture(pixgraph::icon::decode_ico(ico_file({{32, 32, 32, png_bytes}}), 32, 32), 32, 32);
    // A PNG picture whose real size is not the directory's is refused.
    EXPECT_THROW(pixgraph::icon::decode_ico(ico_file({{16, 16, 32, png_bytes}}), 16, 16), IconError);
}

TEST(Icon, LyingOrTruncatedFilesAreRefused) {
    // The offsets used below follow the file's layout: those under 22 hit the icon header or the
    // directory entry, those from pic on hit the picture's own header.
    const Bytes good = standard_icon();
    const std::size_t pic = 6 + 16;  // offset of the only picture
    struct Case {
        const char* what;
        std::function<void(Bytes&)> damage;
    };
    // The mask is 128 bytes long, so cutting 200 reaches 72 bytes into the pixels, while cutting
    // one byte leaves just the mask short. A height of -64 has the right magnitude, so its sign
    // alone must be refused.
    const std::vector<Case> cases = {
        {"empty", [](Bytes& b) { b.clear(); }},
        {"cut in the directory", [](Bytes& b) { b.resize(12); }},
        {"cut in the pixels", [](Bytes& b) { b.resize(b.size() - 200); }},
        {"cut in the mask", [](Bytes& b) { b.resize(b.size() - 1); }},
        {"cursor, not icon", [](Bytes& b) { put16(b, 2, 2); }},
        {"no pictures", [](Bytes& b) { put16(b, 4, 0); }},
        {"more pictures than the directory holds", [](Bytes& b) { put16(b, 4, 4000); }},
        {"offset past the end", [](Bytes& b) { put32(b, 6 + 12, 0xfffffff0u); }},
        {"size past the end", [](Bytes& b) { put32(b, 6 + 8, 0xffffffffu); }},
        {"header size past the picture", [pic](Bytes& b) { put32(b, pic, 0x7fffffff); }},
        {"header size too small", [pic](Bytes& b) { put32(b, pic, 12); }},
        {"width differs", [pic](Bytes& b) { put32(b, pic + 4, 4000000); }},
        {"height differs", [pic](Bytes& b) { put32(b, pic + 8, 0x7fffffff); }},
        {"negative height", [pic](Bytes& b) { put32(b, pic + 8, std::uint32_t(-64)); }},
        {"compressed", [pic](Bytes& b) { put32(b, pic + 16, 2); }},
        {"odd depth", [pic](Bytes& b) { put16(b, pic + 14, 5); }},
        {"palette too large", [pic](Bytes& b) { put32(b, pic + 32, 17); }},
        {"PNG signature then garbage",
         [pic](Bytes& b) {
             // The rest of the BMP stays in place, so the picture is recognised as PNG by its
             // first eight bytes and then fails to read as one.
             const std::uint8_t sig[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
             std::copy(sig, sig + 8, b.begin() + pic);
         }},
    };
    for (const Case& c : cases) {
        // Each case starts from an undamaged copy, so that one kind of damage cannot hide another.
        Bytes b = good;
        c.damage(b);
        EXPECT_THROW(pixgraph::icon::decode_ico(b, 32, 32), IconError) << c.what;
    }
}

TEST(Icon, IndexPastAShortPaletteIsBlack) {
    // Three palette entries while pixels use up to index 15, as Windows shows it.
    Bytes pic = bmp_picture(32, 32, 4);
    // Removes entries 3 to 15, bytes 52 to 103 of the picture, so the pixels move up to follow the
    // third entry directly.
    pic.erase(pic.begin() + 40 + 3 * 4, pic.begin() + 40 + 16 * 4);
    // The count has to agree with the cut: zero would mean a full palette of sixteen, and pixel
    // bytes would be read as colours.
    put32(pic, 32, 3);
    const Rgba img = pixgraph::icon::decode_ico(ico_file({{32, 32, 4, pic}}), 32, 32);
    ASSERT_EQ(img.px.size(), std::size_t(32 * 32 * 4));
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            const std::uint8_t* p = &img.px[(std::size_t(y) * 32 + x) * 4];
            const int i = index_at(x, y);
            // A missing colour changes nothing about transparency: these black pixels stay opaque
            // unless the mask says otherwise.
            const Colour c = i < 3 ? palette_colour(i) : Colour{0, 0, 0};
            ASSERT_EQ(p[0], c.r) << x << "," << y;
            ASSERT_EQ(p[1], c.g) << x << "," << y;
            ASSERT_EQ(p[2], c.b) << x << "," << y;
            ASSERT_EQ(p[3], transparent_at(x, y) ? 0 : 255) << x << "," << y;
        }
}

// The program's exit status is 0 on success, 1 when the conversion fails and 2 when the arguments
// are wrong.
TEST(Icon, CommandLineWritesOnlyOnSuccess) {
    TempDir dir;
    const fs::path good = dir.path / "good.ico";
    const fs::path bad = dir.path / "bad.ico";
    write_bytes(good, standard_icon());
    Bytes broken = standard_icon();
    // The cut at byte 383 leaves the headers and the palette whole and falls among the pixel rows,
    // which run from byte 126 to 637.
    broken.resize(broken.size() / 2);
    write_bytes(bad, broken);
    const auto run = [](const std::string& args) {
        const std::string cmd = std::string("'") + ICO2PNG + "' " + args + " 2>/dev/null";
        const int status = std::system(cmd.c_str());
        // std::system returns a wait status, not the exit code itself. An end other than a normal
        // exit gives -1, which none of the cases expects.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    // The quotes keep a path with spaces together as one shell argument.
    const auto q = [](const fs::path& p) { return "'" + p.string() + "'"; };

    EXPECT_EQ(run(q(good) + " " + q(dir.path / "out.png")), 0);
    expect_test_picture(pixgraph::icon::read_png((dir.path / "out.png").string()), 32, 32);

    struct Case {
        const char* what;
        std::string args;
        int status;
    };
    const std::vector<Case> cases = {
        {"truncated icon", q(bad) + " " + q(dir.path / "a.png"), 1},
        {"missing icon", q(dir.path / "none.ico") + " " + q(dir.path / "a.png"), 1},
        {"no such size", "--size 48 " + q(good) + " " + q(dir.path / "a.png"), 1},
        {"unwritable output", q(good) + " " + q(dir.path / "no" / "a.png"), 1},
        {"bad size", "--size x " + q(good) + " " + q(dir.path / "a.png"), 2},
        {"missing argument", q(good), 2},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(run(c.args), c.status) << c.what;
        // The cases share this name, so a file left by one would also fail those after it.
        EXPECT_FALSE(fs::exists(dir.path / "a.png")) << c.what;
    }
}

// Resampling for the icon theme's sizes: whole-number enlargements repeat
// pixels exactly, reductions take the mean of what they cover, and a fully
// transparent pixel lends no colour to its neighbours.
TEST(Icon, ScaledKeepsPixelsAndAveragesByArea) {
    // Widens the bytes to int, so that a mismatch is printed as numbers and not as characters.
    auto pixel = [](const Rgba& img, int x, int y) {
        const std::uint8_t* p = &img.px[(std::size_t(y) * std::size_t(img.width) + std::size_t(x)) * 4];
        return std::array<int, 4>{p[0], p[1], p[2], p[3]};
    };
    Rgba two;
    two.width = two.height = 2;
    two.px = {255, 0, 0,   255, 0, 255, 0, 255,  // red, green
              0,   0, 255, 255, 9, 9,   9, 0};  // blue, transparent (its colour unused)
    const Rgba up = pixgraph::icon::scaled(two, 8, 8);
    ASSERT_EQ(up.width, 8);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            // Each source pixel fills a 4 x 4 block: (5, 2) comes from (1, 0).
            const auto want = pixel(two, x / 4, y / 4);
            const std::array<int, 4> clear{};
            // The transparent source pixel must come out as four zeros, without its stored 9, 9,
            // 9.
            EXPECT_EQ(pixel(up, x, y), want[3] ? want : clear) << x << "," << y;
        }

    // In numbers, alpha is 3 * 255 / 4 = 191.25, kept as 191, and each colour is 255 / 3 = 85. A
    // plain mean over four pixels would give 66 and let the nines in.
    const Rgba one = pixgraph::icon::scaled(two, 1, 1);
    // Three opaque pixels of four: alpha 3/4, colour the mean of those three.
    EXPECT_EQ(pixel(one, 0, 0), (std::array<int, 4>{85, 85, 85, 191}));

    // 2 -> 3: the middle pixel takes half of each neighbour.
    Rgba row;
    row.width = 2;
    row.height = 1;
    row.px = {0, 0, 0, 255, 200, 100, 50, 255};
    // Each new pixel covers two thirds of an old one. The middle one spans 2/3 to 4/3 and so takes
    // a third from each side, while the outer two lie inside a single old pixel and must keep its
    // exact value.
    const Rgba three = pixgraph::icon::scaled(row, 3, 1);
    EXPECT_EQ(pixel(three, 0, 0), (std::array<int, 4>{0, 0, 0, 255}));
    EXPECT_EQ(pixel(three, 1, 0), (std::array<int, 4>{100, 50, 25, 255}));
    EXPECT_EQ(pixel(three, 2, 0), (std::array<int, 4>{200, 100, 50, 255}));

    EXPECT_THROW(pixgraph::icon::scaled(two, 0, 4), IconError);
}
