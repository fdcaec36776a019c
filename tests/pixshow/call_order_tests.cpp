// The decoder alone, with the three surface calls recorded instead of drawn:
// a file in the plain layout (40-byte header, full palette right behind it,
// pixels right after, bottom-up, uncompressed) gets exactly the calls the
// viewer has always made for it, in the same order.
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Viewer.h"
#include "le_bytes.h"

const char imageFileName[] = "CAT256.bmp";
WinGr* theSurface = nullptr;

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

struct Call {
    char kind;  // 'v' SetViewSize, 'e' SetPaletteEntry, 'p' PutPixel
    int a, b, c;
    int depth;  // pixelDepth at the call
    bool operator==(const Call&) const = default;
};
std::vector<Call> calls;

void PrintTo(const Call& c, std::ostream* os) {
    *os << c.kind << "(" << c.a << ", " << c.b << ", " << c.c << ") at depth " << c.depth;
}

}  // namespace

void SetViewSize(int width, int height) { calls.push_back({'v', width, height, 0, pixelDepth}); }
void SetPaletteEntry(int index, int color) { calls.push_back({'e', index, color, 0, pixelDepth}); }
void PutPixel(int& x, int& y, int& color) { calls.push_back({'p', x, y, color, pixelDepth}); }

namespace {

std::uint32_t Le(const Bytes& f, std::size_t at, int n) {
    std::uint32_t v = 0;
    for (int k = 0; k < n; ++k) v |= std::uint32_t(f[at + std::size_t(k)]) << (8 * k);
    return v;
}

int Color(const Bytes& f, std::size_t at) { return f[at + 2] | f[at + 1] << 8 | f[at] << 16; }

// The calls of the plain layout, written out as the viewer has always made
// them: palette and pixels at fixed places behind the 54-byte header, every
// palette pixel's entry written before it, drawing stopped at the first pixel
// (or entry) that lies beyond the file.
std::vector<Call> PlainCalls(const Bytes& f) {
    const int W = std::int32_t(Le(f, 18, 4)), H = std::int32_t(Le(f, 22, 4)), d = int(Le(f, 28, 2));
    std::vector<Call> want{{'v', W, H + 1, 0, 0}};
    const std::int64_t size = std::int64_t(f.size());
    const std::int64_t start = 54 + (d == 4 ? 64 : d == 8 ? 1024 : 0);
    const std::int64_t S = (std::int64_t(W) * d + 31) / 32 * 4;
    for (int i = 0; i < H; ++i)
        for (int j = 0; j < W; ++j) {
            const std::int64_t row = start + i * S;
            if (d <= 8) {
                const std::int64_t at = d == 4 ? row + j / 2 : row + j;
                if (at >= size) return want;
                const int index =
                    d == 4 ? (j % 2 ? f[std::size_t(at)] & 0x0F : f[std::size_t(at)] >> 4) : f[std::size_t(at)];
                if (54 + 4 * index + 3 > size) return want;
                want.push_back({'e', index, Color(f, std::size_t(54 + 4 * index)), 0, d});
                want.push_back({'p', j, H - i, index, d});
            } else {
                const std::int64_t at = row + std::int64_t(j) * (d / 8);
                if (at + 3 > size) return want;
                want.push_back({'p', j, H - i, Color(f, std::size_t(at)), d});
            }
        }
    return want;
}

// A plain-layout file of W x H at d bits with varied bytes, cut to `keep`
// bytes when that is given.
Bytes Plain(int W, int H, int d, std::size_t keep = 0) {
    const std::uint32_t palette = d <= 8 ? 4u << d : 0, S = std::uint32_t((W * d + 31) / 32 * 4);
    Bytes f{'B', 'M'};
    for (std::uint32_t v :
         {54 + palette + S * std::uint32_t(H), 0u, 54 + palette, 40u, std::uint32_t(W), std::uint32_t(H)})
        le::put32(f, v);
    le::put16(f, 1);
    le::put16(f, std::uint32_t(d));
    for (std::uint32_t v : {0u, S * std::uint32_t(H), 2835u, 2835u, 0u, 0u}) le::put32(f, v);
    std::uint32_t seed = 7;
    while (f.size() < 54 + palette + S * std::uint32_t(H)) {
        seed = seed * 1103515245u + 12345u;
        f.push_back(std::uint8_t(seed >> 16));
    }
    if (keep) f.resize(keep);
    return f;
}

Bytes Sample(const char* name) {
    std::ifstream in(fs::path(SAMPLES_DIR) / name, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

struct Case {
    const char* name;
    Bytes file;
};

std::vector<Case> Cases() {
    return {
        {"sample_CAT256", Sample("CAT256.bmp")},
        {"sample_TC", Sample("TC.bmp")},
        {"sample_CAT16", Sample("CAT16.bmp")},
        {"pal4_odd_width", Plain(5, 3, 4)},
        {"pal8_odd_width", Plain(3, 4, 8)},
        {"rgb24_odd_width", Plain(7, 3, 24)},
        {"rgb32", Plain(4, 3, 32)},
        {"pal4_cut_in_a_row", Plain(9, 4, 4, 118 + 7)},
        {"pal8_cut_in_the_palette", Plain(4, 2, 8, 54 + 100)},
        {"rgb24_cut_in_a_pixel", Plain(5, 3, 24, 54 + 16 + 17)},
        {"rgb32_missing_only_its_fourth_byte", Plain(2, 2, 32, 54 + 15)},
    };
}

class PlainLayout : public ::testing::TestWithParam<Case> {};

TEST_P(PlainLayout, MakesTheSameCallsInTheSameOrder) {
    const Case& c = GetParam();
    ASSERT_GE(c.file.size(), 54u);
    {
        std::ofstream out(imageFileName, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(c.file.data()), std::streamsize(c.file.size()));
    }
    calls.clear();
    pixelDepth = 0;
    ::testing::internal::CaptureStderr();
    DrawBitmapFile();
    ::testing::internal::GetCapturedStderr();
    const std::vector<Call> want = PlainCalls(c.file);
    ASSERT_EQ(calls.size(), want.size());
    for (std::size_t k = 0; k < want.size(); ++k) ASSERT_EQ(calls[k], want[k]) << "call " << k;
}

INSTANTIATE_TEST_SUITE_P(Files, PlainLayout, ::testing::ValuesIn(Cases()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    const fs::path scratch = fs::temp_directory_path() / ("pixshow_call_tests_" + std::to_string(getpid()));
    fs::create_directories(scratch);
    if (chdir(scratch.c_str()) != 0) return 1;
    const int result = RUN_ALL_TESTS();
    if (chdir("/") == 0) fs::remove_all(scratch);
    return result;
}
