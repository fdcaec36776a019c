// LoadImageA on bitmap files, good and bad.
#include <windows.h>

#include <win32/images.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <win32/testing.h>

#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Loads bitmap files through LoadImageA and checks the outcome against the file's own bytes, which
// small helpers here parse separately from the loader. Sample files come from folders under this
// root: those in g must load, while those in b, q and x may also fail, provided an expected error
// code and a message are left behind. The fixture further down writes hand-made or shortened files
// to a temporary folder instead, so exact error codes and pixels can be checked.
const fs::path suite = BMPSUITE_DIR;

std::vector<unsigned char> slurp(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    // The empty braces give the end-of-stream iterator. A file that cannot be opened yields an
    // empty vector, not an error, so callers check the size before indexing.
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(f), {});
}

// The top byte is widened to unsigned first, because shifting a value of 0x80 or more by 24 would
// overflow a signed int.
std::uint32_t le32(const unsigned char* p) { return p[0] | p[1] << 8 | p[2] << 16 | std::uint32_t(p[3]) << 24; }

HBITMAP load(const fs::path& p) {
    return HBITMAP(LoadImageA(nullptr, p.c_str(), IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE | LR_CREATEDIBSECTION));
}

// The header's size, read independently of the loader.
std::pair<int, int> header_size(const std::vector<unsigned char>& f) {
    // A header size of 12 marks the old core header, with 16-bit width and height at 18 and 20.
    // Otherwise both are signed 32-bit values at 18 and 22. The caller must pass at least 26
    // bytes.
    if (le32(&f[14]) == 12) return {f[18] | f[19] << 8, f[20] | f[21] << 8};
    // A negative height marks a top-down file. The sign is dropped because the loaded bitmap is
    // expected to report a positive height.
    int h = std::int32_t(le32(&f[22]));
    return {std::int32_t(le32(&f[18])), h < 0 ? -h : h};
}

std::vector<fs::path> files_in(const char* dir) {
    std::vector<fs::path> out;
    for (auto& e : fs::directory_iterator(suite / dir))
        if (e.path().extension() == ".bmp") out.push_back(e.path());
    // Directory iteration order is unspecified, so sorting keeps runs and their traces repeatable.
    std::sort(out.begin(), out.end());
    return out;
}

TEST(LoadImage, EveryGoodFileLoadsWithItsSize) {
    auto files = files_in("g");
    // Without this an empty folder would pass, since the loop would check nothing.
    ASSERT_FALSE(files.empty());
    for (const fs::path& p : files) {
        SCOPED_TRACE(p.filename().string());
        auto before = slurp(p);
        HBITMAP bmp = load(p);
        ASSERT_NE(bmp, nullptr) << win32::last_image_error();
        BITMAP bm{};
        ASSERT_EQ(GetObjectA(bmp, sizeof bm, &bm), int(sizeof bm));
        auto [w, h] = header_size(before);
        EXPECT_EQ(bm.bmWidth, w);
        EXPECT_EQ(bm.bmHeight, h);
        // The result is expected to be 32 bits deep whatever the depth of the file.
        EXPECT_EQ(bm.bmBitsPixel, 32);
        EXPECT_NE(bm.bmBits, nullptr);
        EXPECT_EQ(GetObjectType(bmp), DWORD(OBJ_BITMAP));
        // A successful load must leave the message empty, so text from an earlier failure cannot
        // linger.
        EXPECT_STREQ(win32::last_image_error(), "");
        EXPECT_TRUE(DeleteObject(bmp));
        EXPECT_EQ(slurp(p), before) << "the file was changed";
    }
}

TEST(LoadImage, Rgb24PixelsMatchTheFile) {
    auto f = slurp(suite / "g" / "rgb24.bmp");
    // 54 is the 14-byte file header plus a 40-byte info header; the fields read next all lie
    // inside it.
    ASSERT_GT(f.size(), 54u);
    const int w = std::int32_t(le32(&f[18])), h = std::int32_t(le32(&f[22]));
    // File rows are padded to a multiple of 4 bytes: a width of 127 needs 381 bytes, which rounds
    // up to 384.
    const std::size_t off = le32(&f[10]), stride = (std::size_t(w) * 3 + 3) / 4 * 4;
    // The row arithmetic below assumes a bottom-up file, hence a positive height.
    ASSERT_GT(h, 0);
    ASSERT_GE(f.size(), off + stride * std::size_t(h));
    HBITMAP bmp = load(suite / "g" / "rgb24.bmp");
    ASSERT_NE(bmp, nullptr);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, bmp);
    BITMAP bm{};
    GetObjectA(bmp, sizeof bm, &bm);
    auto* bits = static_cast<const std::uint32_t*>(bm.bmBits);
    // Mismatches are counted so that a broken decoder gives one failure rather than one per pixel.
    int mismatches = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // The file stores the bottom row first, so y = 0 reads stored row h - 1.
            const unsigned char* p = &f[off + stride * std::size_t(h - 1 - y) + std::size_t(x) * 3];
            // File bytes run blue, green, red. A red pixel 00 00 FF becomes COLORREF 0x000000FF
            // here, but 0x00FF0000 in the bitmap memory compared next.
            COLORREF want = RGB(p[2], p[1], p[0]);
            mismatches += GetPixel(dc, x, y) != want;
            mismatches += bits[std::size_t(y) * std::size_t(w) + std::size_t(x)] !=
                (std::uint32_t(p[2]) << 16 | p[1] << 8 | p[0]);
        }
    EXPECT_EQ(mismatches, 0);
    // A bitmap must be deselected before it can be deleted.
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(bmp);
}

// Copies the pixels out, so the result outlives the bitmap. It needs a 32-bit bitmap with non-null
// bmBits; at that depth rows have no padding, so width times height words cover it all.
std::vector<std::uint32_t> pixels_of(HBITMAP bmp) {
    BITMAP bm{};
    GetObjectA(bmp, sizeof bm, &bm);
    auto* bits = static_cast<const std::uint32_t*>(bm.bmBits);
    return std::vector<std::uint32_t>(bits, bits + std::size_t(bm.bmWidth) * std::size_t(bm.bmHeight));
}

TEST(LoadImage, VariantsOfOnePictureDecodeAlike) {
    // This file serves as the reference because the previous test compares its pixels with the raw
    // bytes.
    HBITMAP ref = load(suite / "g" / "rgb24.bmp");
    ASSERT_NE(ref, nullptr);
    const auto want = pixels_of(ref);
    for (const char* name : {"rgb32.bmp", "rgb32bf.bmp", "rgb32bfdef.bmp", "rgb24pal.bmp"}) {
        SCOPED_TRACE(name);
        HBITMAP bmp = load(suite / "g" / name);
        ASSERT_NE(bmp, nullptr) << win32::last_image_error();
        EXPECT_EQ(pixels_of(bmp), want);
        DeleteObject(bmp);
    }
    DeleteObject(ref);
}

TEST(LoadImage, BadAndOddFilesLoadOrFailCleanly) {
    std::vector<fs::path> files = files_in("b");
    for (const char* d : {"q", "x"})
        for (auto& p : files_in(d)) files.push_back(p);
    // Taken before the first load, so an object leaked by either the success or the failure path
    // shows up in the total at the end.
    auto counts = win32::testing::gdi_counts();
    for (const fs::path& p : files) {
        SCOPED_TRACE(p.string());
        auto before = slurp(p);
        // Cleared so that a code left by an earlier file cannot pass for this one's.
        SetLastError(0);
        HBITMAP bmp = load(p);
        if (bmp) {
            BITMAP bm{};
            ASSERT_EQ(GetObjectA(bmp, sizeof bm, &bm), int(sizeof bm));
            EXPECT_GT(bm.bmWidth, 0);
            EXPECT_GT(bm.bmHeight, 0);
            DeleteObject(bmp);
        } else {
            DWORD e = GetLastError();
            EXPECT_TRUE(e == ERROR_BAD_FORMAT || e == ERROR_NOT_ENOUGH_MEMORY) << e;
            EXPECT_STRNE(win32::last_image_error(), "");
        }
        EXPECT_EQ(slurp(p), before);
    }
    EXPECT_EQ(win32::testing::gdi_counts().total(), counts.total());
}

class LoadImageErrors : public ::testing::Test {
protected:
    fs::path dir;
    void SetUp() override {
        // The process id keeps test processes running at the same time out of each other's
        // folders.
        dir = fs::temp_directory_path() / ("gdi_image_test_" + std::to_string(::getpid()));
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    fs::path write(const char* name, const std::vector<unsigned char>& bytes) {
        // The temporary stream closes at the end of this statement, so the bytes are on disk
        // before the path is returned. Reusing a name replaces the earlier file.
        std::ofstream(dir / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return dir / name;
    }
};

// Builds a 54-byte header followed by 16 filler bytes, whatever size is claimed. A 64 x 64, 24-bit
// claim needs 12288 pixel bytes, so it comes out truncated.
std::vector<unsigned char> header(std::int32_t w, std::int32_t h, std::uint16_t bpp) {
    std::vector<unsigned char> b(54, 0);
    b[0] = 'B';
    b[1] = 'M';
    // Writes the value low byte first; negative heights arrive as two's complement.
    auto put32 = [&](std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) b[at + std::size_t(i)] = std::uint8_t(v >> (8 * i));
    };
    put32(2, 54 + 16);
    put32(10, 54);
    put32(14, 40);
    put32(18, std::uint32_t(w));
    put32(22, std::uint32_t(h));
    b[26] = 1;
    // Only the low byte is stored, which is enough for depths below 256.
    b[28] = std::uint8_t(bpp);
    for (int i = 0; i < 16; ++i) b.push_back(0x7F);
    return b;
}

std::vector<unsigned char> compressed(std::vector<unsigned char> b, std::uint8_t compression) {
    // Offset 30 is the low byte of the compression field; 1 there means 8-bit run-length encoding.
    b[30] = compression;
    return b;
}

TEST_F(LoadImageErrors, FailuresCarryTheRightCode) {
    struct Case {
        const char* name;
        fs::path path;
        DWORD code;
    };
    fs::create_directories(dir / "folder.bmp");
    // The write calls run while this list is built, so the files exist before the loop starts. The
    // 16000 x 16000 case claims 768,000,000 pixel bytes but carries 16.
    const std::vector<Case> cases = {
        {"missing", dir / "missing.bmp", ERROR_FILE_NOT_FOUND},
        {"missing folder", dir / "no" / "such.bmp", ERROR_FILE_NOT_FOUND},
        {"a folder", dir / "folder.bmp", ERROR_ACCESS_DENIED},
        {"text file", write("notes.bmp", {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '\n'}),
         ERROR_BAD_FORMAT},
        {"empty file", write("empty.bmp", {}), ERROR_BAD_FORMAT},
        {"truncated header", write("short.bmp", {'B', 'M', 0, 0, 0, 0, 0, 0}), ERROR_BAD_FORMAT},
        {"absurd size", write("huge.bmp", header(100000, 100000, 24)), ERROR_BAD_FORMAT},
        {"absurd top-down size", write("hugetd.bmp", header(70000, -70000, 32)), ERROR_BAD_FORMAT},
        {"zero width", write("zero.bmp", header(0, 4, 24)), ERROR_BAD_FORMAT},
        {"pixels missing", write("cut.bmp", header(64, 64, 24)), ERROR_BAD_FORMAT},
        // Claims within the size limit that the file's bytes cannot back: refused
        // before anything of that size is allocated.
        {"rows missing for a large claim", write("tall.bmp", header(16000, 16000, 24)), ERROR_BAD_FORMAT},
        {"packed claim beyond its bytes", write("rle.bmp", compressed(header(127, 1048576, 8), 1)), ERROR_BAD_FORMAT},
        {"odd header with a huge top-down claim",
         write("odd.bmp",
               {0x42, 0x4d, 0x42, 0x40, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x42, 0x00, 0x00, 0x00, 0x28, 0x1e, 0x00,
                0x01, 0x03, 0x00, 0x00, 0x00, 0x00, 0x01, 0xff, 0xfa, 0x09, 0x00, 0x10, 0x00, 0x01, 0x00, 0x00, 0x00,
                0x00, 0x00, 0x00, 0x42, 0x00, 0x00, 0x10, 0x00, 0x03, 0x00, 0x00, 0xb1, 0x00, 0x00, 0x40, 0x21, 0x21,
                0x21, 0x00, 0x6a, 0x7f, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x28, 0x01, 0xad, 0x9f, 0x00, 0x01}),
         ERROR_BAD_FORMAT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetLastError(0);
        EXPECT_EQ(LoadImageA(nullptr, c.path.c_str(), IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE), nullptr);
        EXPECT_EQ(GetLastError(), c.code);
        EXPECT_STRNE(win32::last_image_error(), "");
    }
    // For an unsupported image type or a null name only the null result is checked, not the error
    // code.
    EXPECT_EQ(LoadImageA(nullptr, "x.bmp", IMAGE_ICON, 0, 0, LR_LOADFROMFILE), nullptr);
    EXPECT_EQ(LoadImageA(nullptr, nullptr, IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE), nullptr);
}

TEST_F(LoadImageErrors, TinyHandMadeBitmapLoads) {
    // 2 x 2, 24 bits, bottom-up: rows of 6 bytes padded to 8.
    auto b = header(2, 2, 24);
    // Drops the filler so the real rows start at offset 54, where the header says the pixels
    // begin.
    b.resize(54);
    const unsigned char rows[16] = {0,   0, 255, 0,   255, 0,   0, 0,  // bottom: red, green
                                    255, 0, 0,   255, 255, 255, 0, 0};  // top: blue, white
    b.insert(b.end(), rows, rows + 16);
    HBITMAP bmp = HBITMAP(LoadImageA(nullptr, write("tiny.bmp", b).c_str(), IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE));
    ASSERT_NE(bmp, nullptr) << win32::last_image_error();
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, bmp);
    // The first stored row is the bottom one, so blue and white are expected at y = 0 and red and
    // green at y = 1.
    EXPECT_EQ(GetPixel(dc, 0, 0), RGB(0, 0, 255));
    EXPECT_EQ(GetPixel(dc, 1, 0), RGB(255, 255, 255));
    EXPECT_EQ(GetPixel(dc, 0, 1), RGB(255, 0, 0));
    EXPECT_EQ(GetPixel(dc, 1, 1), RGB(0, 255, 0));
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(bmp);
}

TEST_F(LoadImageErrors, TruncatedCopiesLoadOrFailCleanly) {
    for (const char* name : {"pal8rle.bmp", "pal4rle.bmp", "rgb16-565.bmp", "rgb32bf.bmp", "pal8os2.bmp", "pal1.bmp"}) {
        auto whole = slurp(suite / "g" / name);
        // Ensures the fixed cuts, up to 70 bytes, stay inside the file.
        ASSERT_GT(whole.size(), 100u);
        for (std::size_t len :
             {std::size_t(14), std::size_t(30), std::size_t(54), std::size_t(70), whole.size() / 2, whole.size() - 1}) {
            SCOPED_TRACE(testing::Message() << name << " cut to " << len);
            std::vector<unsigned char> part(whole.begin(), whole.begin() + std::ptrdiff_t(len));
            SetLastError(0);
            HANDLE h = LoadImageA(nullptr, write("cut.bmp", part).c_str(), IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE);
            // A cut file may still load, for instance when only the last byte is gone; if it
            // fails, the code must be ERROR_BAD_FORMAT.
            if (h) {
                BITMAP bm{};
                EXPECT_EQ(GetObjectA(h, sizeof bm, &bm), int(sizeof bm));
                DeleteObject(h);
            } else {
                EXPECT_EQ(GetLastError(), DWORD(ERROR_BAD_FORMAT));
            }
        }
    }
}

TEST_F(LoadImageErrors, NameCaseIsResolvedInTheCurrentFolder) {
    auto b = header(1, 1, 24);
    b.resize(54);
    // One red pixel plus a single byte of padding to reach 4.
    const unsigned char row[4] = {0, 0, 255, 0};
    b.insert(b.end(), row, row + 4);
    write("Cat16.BMP", b);
    // The current folder is shared by the whole process, so it is saved here and restored before
    // TearDown removes the temporary one. The checks in between use EXPECT, which does not return
    // early and skip the restore.
    fs::path cwd = fs::current_path();
    fs::current_path(dir);
    for (const char* name : {"Cat16.BMP", "cat16.bmp", "CAT16.bmp"}) {
        SCOPED_TRACE(name);
        HANDLE h = LoadImageA(nullptr, name, IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE);
        EXPECT_NE(h, nullptr) << win32::last_image_error();
        DeleteObject(h);
    }
    SetLastError(0);
    // Ignoring case must not turn into loose matching: a name differing in a digit is still not
    // found.
    EXPECT_EQ(LoadImageA(nullptr, "cat17.bmp", IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE), nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
    fs::current_path(cwd);
}

}  // namespace
