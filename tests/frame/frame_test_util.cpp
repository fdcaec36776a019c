/*
 * Gives the frame tests a repeatable random sequence, a separate computation of the expected
 * bytes, sample bitmaps and a throwaway directory. While a FedRandom exists, frameRandom's
 * functions count calls in this file's globals and answer draw k with DrawValue(k). ReferenceFrame
 * asks DrawValue for the same k from 0 upwards, so the two sides agree only when the tested code
 * draws in the same order. The globals are shared, so two FedRandom objects must not overlap.
 * ScratchDir changes the current directory of the whole process, which is where relative paths
 * then lead.
 */
#include "frame_test_util.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include <unistd.h>

namespace frametest {

namespace {

// Values for the first draws; later ones are computed.
std::vector<int> chosen;
std::int64_t drawCount = 0;
int seedCount = 0;
unsigned seedValue = 0;

int FedDraw() { return DrawValue(drawCount++); }

void FedSeed(unsigned seed) {
    ++seedCount;
    seedValue = seed;
}

// Little-endian, dropping bytes past the end, so short headers are possible: with 25 bytes, the
// field at 22 gets just three.
void PutU32(Bytes& b, std::size_t at, std::uint32_t v) {
    for (int k = 0; k < 4; ++k)
        if (at + k < b.size()) b[at + k] = static_cast<unsigned char>(v >> (8 * k));
}

}  // namespace

int DrawValue(std::int64_t k) {
    if (k >= 0 && std::size_t(k) < chosen.size()) return chosen[std::size_t(k)];
    // Depends on k alone, so asking again does not advance anything. The final mask gives
    // 0..32767, the range of the real generator.
    std::uint64_t x = std::uint64_t(k) * 0x9E3779B97F4A7C15ull + 0x2545F4914F6CDD1Dull;
    x ^= x >> 29;
    x *= 0xBF58476D1CE4E5B9ull;
    x ^= x >> 32;
    return static_cast<int>(x & 0x7FFF);
}

FedRandom::FedRandom(std::vector<int> values) : saved_(frameRandom) {
    chosen = std::move(values);
    drawCount = 0;
    seedCount = 0;
    seedValue = 0;
    frameRandom.Seed = FedSeed;
    frameRandom.Draw = FedDraw;
}

FedRandom::~FedRandom() {
    frameRandom = saved_;
    chosen.clear();
}

std::int64_t FedRandom::draws() { return drawCount; }
int FedRandom::seeds() { return seedCount; }
unsigned FedRandom::last_seed() { return seedValue; }

std::int64_t ReferenceFrame(unsigned char* data, std::int64_t size, std::uint32_t P, std::int32_t W, std::int32_t H) {
    std::int64_t k = 0;
    auto store = [&](std::int64_t offset) {
        // The draw is counted even if the store is dropped, which keeps later values in step.
        const unsigned char value = FrameByte(DrawValue(k++));
        if (std::int64_t(P) + offset < size) data[std::int64_t(P) + offset] = value;
    };
    // Widened to 64 bits so that offsets from the largest sizes do not overflow.
    const std::int64_t w = W, h = H;
    for (std::int64_t i = 0; i < h; ++i)
        for (std::int64_t j = 0; j < w; ++j) {
            // A pixel in both bands draws twice and stores at two offsets. With width 8, row 1,
            // column 0 goes to 5, then 4.
            if (i < 15 || i >= h - 15) store((w / 2 + 1) * i + j);
            if (j < 7 || j >= w - 7) store((w / 2) * i + j);
        }
    return k;
}

Bytes HeaderOnly(std::size_t length, std::uint32_t P, std::int32_t W, std::int32_t H) {
    Bytes b(length, 0);
    if (length > 0) b[0] = 'B';
    if (length > 1) b[1] = 'M';
    PutU32(b, 2, std::uint32_t(length));
    PutU32(b, 10, P);
    PutU32(b, 14, 40);
    PutU32(b, 18, std::uint32_t(W));
    PutU32(b, 22, std::uint32_t(H));
    if (length > 28) b[26] = 1;
    if (length > 29) b[28] = 4;
    return b;
}

Bytes Bitmap16(int W, int H) {
    // Four bits a pixel, rounded up to 4 bytes: width 9 gives 36 bits and so 8 bytes.
    const std::size_t row = std::size_t((W * 4 + 31) / 32) * 4;
    const std::uint32_t P = 14 + 40 + 16 * 4;
    Bytes b = HeaderOnly(P + row * H, P, W, H);
    for (int c = 0; c < 16; ++c) {
        b[54 + 4 * c] = static_cast<unsigned char>(c * 16);
        b[54 + 4 * c + 1] = static_cast<unsigned char>(255 - c * 16);
        b[54 + 4 * c + 2] = static_cast<unsigned char>(c * 5);
    }
    for (std::size_t k = P; k < b.size(); ++k) b[k] = static_cast<unsigned char>((k * 37) ^ (k >> 3));
    return b;
}

Bytes ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path.string());
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFile(const std::filesystem::path& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

std::vector<std::string> Entries(const std::filesystem::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename().string());
    // Directory order is unspecified; sorting makes lists comparable.
    std::sort(names.begin(), names.end());
    return names;
}

ScratchDir::ScratchDir() : previous_(std::filesystem::current_path()) {
    std::string templ = (std::filesystem::temp_directory_path() / "frame-XXXXXX").string();
    // mkdtemp replaces the X's in place, so it needs a writable string.
    if (!mkdtemp(templ.data())) throw std::runtime_error("cannot make a scratch directory");
    dir_ = templ;
    std::filesystem::current_path(dir_);
}

ScratchDir::~ScratchDir() {
    // The error code keeps the destructor from throwing. The directory is left before it is
    // removed.
    std::error_code ec;
    std::filesystem::current_path(previous_, ec);
    // Undo any mode a test left, so that the tree can go.
    for (auto it = std::filesystem::recursive_directory_iterator(dir_, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
        std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all, std::filesystem::perm_options::add,
                                     ec);
    std::filesystem::permissions(dir_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(dir_, ec);
}

}  // namespace frametest
