// The bands of random bytes: where each draw lands, how many are drawn, and
// the byte made of a draw.
#include "frame_test_util.h"

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <tuple>

using namespace frametest;

namespace {

// ------------------------------------------------------------------ bytes

struct ByteCase {
    int r;
    int byte;
};

class FrameByteTest : public ::testing::TestWithParam<ByteCase> {};

// The quotient is rounded down and cut to 8 bits. Draw 127 gives 32512 / 32767 = 0, draw 128 gives
// 32768 / 32767 = 1, and draw 32767 gives 256, whose low byte is 0.
TEST_P(FrameByteTest, StoresTheLowBitsOf256rOver32767) { EXPECT_EQ(int(FrameByte(GetParam().r)), GetParam().byte); }

// The cases sit on both sides of a step: 32639 * 256 is one short of 255 * 32767 and gives 254,
// while 32640 gives 255.
INSTANTIATE_TEST_SUITE_P(Draws, FrameByteTest,
                         ::testing::Values(ByteCase{0, 0}, ByteCase{127, 0}, ByteCase{128, 1}, ByteCase{255, 1},
                                           ByteCase{256, 2}, ByteCase{16383, 127}, ByteCase{16384, 128},
                                           ByteCase{32639, 254}, ByteCase{32640, 255}, ByteCase{32766, 255},
                                           ByteCase{32767, 0}));

// Zero comes from draws 0..127 and also from 32767, where 256 wraps, which makes 129. Byte 255
// comes from 32640..32766, which makes 127.
TEST(FrameByte, EveryByteComesFrom127Or128DrawsAndZeroFrom129) {
    std::array<int, 256> count{};
    for (int r = 0; r <= 32767; ++r) ++count[FrameByte(r)];
    EXPECT_EQ(count[0], 129);
    EXPECT_EQ(count[255], 127);
    for (int b = 1; b < 255; ++b) EXPECT_TRUE(count[b] == 127 || count[b] == 128) << "byte " << b << ": " << count[b];
}

// ------------------------------------------------------------------ layouts

// Draw k of these runs stores the byte k + 1, so each byte tells which draw
// put it there.
std::vector<int> Numbered(int n) {
    std::vector<int> r;
    for (int k = 0; k < n; ++k) {
        // The smallest draw that yields k + 1, that is (k + 1) * 32767 / 256 rounded up. For k = 0
        // this is 33022 / 256 = 128. It works up to k + 1 = 255; beyond that the byte wraps to 0,
        // which has to keep meaning untouched.
        r.push_back(((k + 1) * 32767 + 255) / 256);
        EXPECT_EQ(FrameByte(r.back()), k + 1);
    }
    return r;
}

struct LayoutCase {
    const char* name;
    std::int32_t W, H;
    std::size_t pixelBytes;  // nSize - P
    std::vector<int> lastDraw;  // per offset from P: index of the draw left there, -1 untouched
    // Draws are counted even when their store falls past the end of the file, so this can exceed
    // the number of bytes changed.
    std::int64_t draws;
};

class LayoutTest : public ::testing::TestWithParam<LayoutCase> {};

// Compares each byte with the number of the draw that should have written it last, so both a wrong
// offset and a wrong order of stores show up.
TEST_P(LayoutTest, LeavesTheValueOfTheLastStoreAtEachOffset) {
    const LayoutCase& c = GetParam();
    const std::uint32_t P = 118;
    Bytes buf(P + c.pixelBytes + 16, 0);  // 16 guard bytes past nSize
    // Has to exist before StoreFrame runs, which then takes the numbered draws from it. 200 are
    // plenty, as the largest case uses 34.
    FedRandom feed(Numbered(200));
    StoreFrame(buf.data(), std::int64_t(P + c.pixelBytes), P, c.W, c.H);
    EXPECT_EQ(feed.draws(), c.draws);
    for (std::size_t k = 0; k < P; ++k) ASSERT_EQ(buf[k], 0) << "header byte " << k;
    for (std::size_t off = 0; off < c.pixelBytes + 16; ++off) {
        // An index of -1 becomes 0, the fill value, and offsets past the end of the list, guard
        // bytes included, must be 0 too.
        const int expected = off < c.lastDraw.size() ? c.lastDraw[off] + 1 : 0;
        EXPECT_EQ(int(buf[P + off]), expected) << "offset " << off;
    }
}

std::vector<int> Indices(std::initializer_list<int> v) { return v; }

// In an 8 x 2 picture each position lies in both bands, so position j of row i takes draws 2 * (8
// * i + j) for the row store and the next one for the column store. Offset 5 gets draw 16 from row
// 1's row store at j = 0, then draw 19 from its column store at j = 1, so 19 stays. Offset 12 is
// reached by row store 30 alone.
INSTANTIATE_TEST_SUITE_P(
    Bands, LayoutTest,
    ::testing::Values(
        // Row 1's row stores go to 5..12, its column stores to 4..11.
        LayoutCase{"W8H2_RoomFor13", 8, 2, 16, Indices({1, 3, 5, 7, 17, 19, 21, 23, 25, 27, 29, 31, 30}), 32},
        LayoutCase{"W8H2_Exactly8", 8, 2, 8, Indices({1, 3, 5, 7, 17, 19, 21, 23}), 32},
        // Row 0: both stores of a band position go to offset j, the column's last.
        LayoutCase{"W20H1_RowZero", 20, 1, 24,
                   Indices({1, 3, 5, 7, 9, 11, 13, 14, 15, 16, 17, 18, 19, 21, 23, 25, 27, 29, 31, 33}), 34},
        LayoutCase{"W14H1_EveryPositionInBothBands", 14, 1, 20,
                   Indices({1, 3, 5, 7, 9, 11, 13, 15, 17, 19, 21, 23, 25, 27}), 28},
        LayoutCase{"W15H1_AllButPosition7", 15, 1, 20, Indices({1, 3, 5, 7, 9, 11, 13, 14, 16, 18, 20, 22, 24, 26, 28}),
                   29},
        LayoutCase{"W15H1_StridesEightAndSeven_Exactly8", 15, 1, 8, Indices({1, 3, 5, 7, 9, 11, 13, 14}), 29},
        LayoutCase{"H0_NothingStored", 8, 0, 16, Indices({}), 0},
        LayoutCase{"W0_NothingStored", 0, 9, 16, Indices({}), 0},
        LayoutCase{"NoPixelBytes_StillDrawn", 8, 2, 0, Indices({}), 32}),
    [](const auto& info) { return std::string(info.param.name); });

// ------------------------------------------------------------------ counts

struct CountCase {
    std::int32_t W, H;
    std::int64_t draws;
};

class DrawCountTest : public ::testing::TestWithParam<CountCase> {};

// Stores that do not fit are dropped but their draws are still taken, so the sequence does not
// shift with the file length. For 15 x 31, 30 band rows draw 15 each and 31 rows draw 14 each: 450
// + 434 = 884.
TEST_P(DrawCountTest, DependsOnTheSizeAloneNotOnTheFileLength) {
    const CountCase& c = GetParam();
    const std::uint32_t P = 62;
    // From no room at all to more than the largest picture here can reach.
    for (std::size_t pixelBytes : {std::size_t(0), std::size_t(1), std::size_t(8), std::size_t(100000)}) {
        SCOPED_TRACE("pixel bytes " + std::to_string(pixelBytes));
        Bytes buf(P + pixelBytes, 0);
        FedRandom feed;
        StoreFrame(buf.data(), std::int64_t(buf.size()), P, c.W, c.H);
        EXPECT_EQ(feed.draws(), c.draws);
        // Seeding is left to the caller of StoreFrame.
        EXPECT_EQ(feed.seeds(), 0);
    }
}

// Row-band rows draw W + 14 (W for W <= 14: twice each), other rows 14.
INSTANTIATE_TEST_SUITE_P(Sizes, DrawCountTest,
                         ::testing::Values(CountCase{0, 0, 0}, CountCase{0, 7, 0}, CountCase{7, 0, 0},
                                           CountCase{1, 1, 2}, CountCase{8, 2, 32}, CountCase{3, 45, 225},
                                           CountCase{14, 30, 840}, CountCase{14, 31, 854}, CountCase{15, 30, 870},
                                           CountCase{15, 31, 884}, CountCase{16, 31, 914}, CountCase{100, 100, 4400},
                                           CountCase{-5, 10, 0}, CountCase{10, -5, 0}, CountCase{0, INT32_MAX, 0},
                                           CountCase{INT32_MAX, 0, 0}));

// ------------------------------------------------------------------ the plain loop

TEST(StoreFrame, EqualsTheLoopOverEveryPair) {
    // The widths surround 7, the width of a column band, and 14, where the left and right bands
    // meet. The heights do the same for 15 and 30 with the row bands.
    const std::int32_t widths[] = {0, 1, 2, 3, 6, 7, 8, 9, 13, 14, 15, 16, 17, 21, 28, 29, 31, 40, 64, 101};
    const std::int32_t heights[] = {0, 1, 2, 14, 15, 16, 29, 30, 31, 32, 33, 46, 61};
    const std::uint32_t offsets[] = {0, 26, 118, 1000};
    for (std::int32_t W : widths)
        for (std::int32_t H : heights)
            for (std::uint32_t P : offsets) {
                // The furthest store is the row store of the last pair, at (H - 1) * (W / 2 + 1) +
                // W - 1, which is below this value.
                const std::int64_t full = (std::int64_t(W) / 2 + 1) * H + W;  // past every store
                // The size of a 16-colour picture with rows padded to 4 bytes. For W = 21 a row
                // takes (84 + 31) / 32 = 3 words, or 12 bytes.
                const std::int64_t row16 = std::int64_t((W * 4 + 31) / 32) * 4 * H;
                // Some sizes are smaller than P, so the file ends before its pixel data begins and
                // nothing may be stored.
                for (std::int64_t size : {std::int64_t(0), std::int64_t(5), std::int64_t(26), std::int64_t(P),
                                          P + std::int64_t(W / 2) * H, P + row16, P + full, P + full + 3}) {
                    SCOPED_TRACE(testing::Message() << "W " << W << " H " << H << " P " << P << " nSize " << size);
                    Bytes start(std::size_t(size) + 8);
                    // 131 is odd, so any 256 neighbouring bytes differ from each other and a store
                    // at the wrong offset is unlikely to go unnoticed. The 8 bytes past size catch
                    // an overrun.
                    for (std::size_t k = 0; k < start.size(); ++k) start[k] = static_cast<unsigned char>(k * 131 + 7);
                    Bytes expected = start, actual = start;
                    const std::int64_t draws = ReferenceFrame(expected.data(), size, P, W, H);
                    // Created after the reference run, so it counts the draws of StoreFrame alone.
                    FedRandom feed;
                    StoreFrame(actual.data(), size, P, W, H);
                    ASSERT_EQ(feed.draws(), draws);
                    ASSERT_EQ(actual, expected);
                }
            }
}

// ------------------------------------------------------------------ 16-colour rows

// Which draw a pair's store took, in the order the pairs are visited.
class DrawOrder {
public:
    // Numbers the draws row by row. Where a pair lies in both bands the row store draws first, so
    // swapping the two conditions would shift the later numbers.
    DrawOrder(std::int32_t W, std::int32_t H) {
        std::int64_t k = 0;
        for (std::int32_t i = 0; i < H; ++i)
            for (std::int32_t j = 0; j < W; ++j) {
                if (i < 15 || i >= H - 15) index_[{i, j, 0}] = k++;
                if (j < 7 || j >= W - 7) index_[{i, j, 1}] = k++;
            }
    }
    // Valid only for a pair inside the row band; for others, at() throws. Column has the same rule
    // for its own band.
    unsigned char Row(int i, int j) const { return FrameByte(DrawValue(index_.at({i, j, 0}))); }
    unsigned char Column(int i, int j) const { return FrameByte(DrawValue(index_.at({i, j, 1}))); }

private:
    std::map<std::tuple<int, int, int>, std::int64_t> index_;
};

class SixteenColourRowsTest : public ::testing::TestWithParam<std::int32_t> {};

// Rows of W / 2 bytes: the column band covers the first 7 bytes of row i and,
// with its last 7 positions, the last 7 bytes of row i + 1; the row band's
// stores for row i begin i bytes into it.
TEST_P(SixteenColourRowsTest, BandsFallWhereTheStridesPutThem) {
    const std::int32_t W = GetParam(), H = 40;
    const std::int64_t row = W / 2;
    const std::uint32_t P = 118;
    const std::int64_t size = P + row * H;
    Bytes buf(std::size_t(size) + 32, 0x5A);
    {
        FedRandom feed;
        StoreFrame(buf.data(), size, P, W, H);
    }
    const DrawOrder order(W, H);
    auto at = [&](std::int64_t i, std::int64_t b) { return buf[std::size_t(P + row * i + b)]; };

    // Rows 15..24 lie between the two row bands. The row stores of row 14 still spill into rows 15
    // and 16, but the column stores checked here come later and win. The loop ends at 23 because
    // it also looks at row i + 1.
    for (int i = 15; i <= H - 17; ++i) {
        for (int b = 0; b < 7; ++b) EXPECT_EQ(at(i, b), order.Column(i, b)) << "row " << i << " byte " << b;
        for (int t = 0; t < 7; ++t)
            EXPECT_EQ(at(i + 1, row - 7 + t), order.Column(i, W - 7 + t)) << "row " << i + 1 << " byte " << row - 7 + t;
    }
    // Byte b of row i holds the row store of position b - i: in row 3, byte 10 comes from position
    // 7. Bytes below 7 are left out because column stores land there too. Those in the last 7
    // bytes came from the row before and are overwritten.
    for (int i = 0; i < 15; ++i)
        for (std::int64_t b = std::max(i, 7); b < row; ++b)
            EXPECT_EQ(at(i, b), order.Row(i, int(b - i))) << "row " << i << " byte " << b;
    // The last row's last 7 column stores fall past the pixel data.
    for (std::size_t k = std::size_t(size); k < buf.size(); ++k) EXPECT_EQ(buf[k], 0x5A) << "past the end at " << k;
}

// All are multiples of 8, so a row of W / 2 bytes is already a multiple of 4 and the file needs no
// padding.
INSTANTIATE_TEST_SUITE_P(Widths, SixteenColourRowsTest, ::testing::Values(32, 40, 64, 200));

}  // namespace
