//---------------------------------------------------------------------------
#include <vcl.h>

#include "CBmp.h"
#include "FrameTool.h"

#include <cstddef>
#include <cstdlib>
#include <ctime>
#include <string>

//---------------------------------------------------------------------------
namespace {

void SeedWithSrand(unsigned seed)
{
    srand(seed);
}

// The tool expects draws of 0..32767. Where rand yields more bits, the high
// ones are kept: they are the better ones of glibc's additive generator, and
// with RAND_MAX + 1 a power of two every value stays equally likely.
constexpr int RandShift()
{
    int shift = 0;
    while ((RAND_MAX >> shift) > 32767)
        ++shift;
    return shift;
}
static_assert((RAND_MAX >> RandShift()) == 32767, "rand must yield at least 15 bits");

int DrawWithRand()
{
    return rand() >> RandShift();
}

std::uint32_t ReadU32(const unsigned char *p)
{
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
           std::uint32_t(p[3]) << 24;
}

std::string SizeText(std::int64_t n)
{
    if (n == 1)
        return "1 byte";
    if (n < 1024)
        return std::to_string(n) + " bytes";
    if (n < 1024 * 1024)
        return std::to_string(n / 1024) + " KB";
    return std::to_string(n / (1024 * 1024)) + " MB";
}

[[noreturn]] void Refuse(const char *name, const std::string &why)
{
    throw Exception(AnsiString((std::string("\"") + name + "\" " + why).c_str()));
}

}  // namespace

FrameRandom frameRandom = { SeedWithSrand, DrawWithRand };

unsigned char FrameByte(int r)
{
    return static_cast<unsigned char>((256 * static_cast<std::int64_t>(r)) / 32767);
}

void StoreFrame(unsigned char *pData, std::int64_t nSize, std::uint32_t P, std::int32_t W, std::int32_t H)
{
    // Offsets in 64 bits: (W/2 + 1) * i + j reaches 2^61 for the largest fields.
    const std::int64_t w = W, h = H;
    const std::int64_t rowStride = w / 2 + 1;
    const std::int64_t columnStride = w / 2;
    int (*const draw)() = frameRandom.Draw;
    if (w <= 0 || h <= 0)
        return;  // no pairs: not even the rows are visited, however many there are

    auto store = [&](std::int64_t offset) {
        const unsigned char value = FrameByte(draw());
        const std::int64_t at = std::int64_t(P) + offset;
        if (at < nSize)
            pData[at] = value;
    };

    // The same draws and stores as visiting every (i, j) in order: pairs in
    // neither band do nothing, so only the band positions of a row are visited.
    const std::int64_t headEnd = w < FrameColumns ? w : FrameColumns;             // j < 7
    const std::int64_t tailBegin = w - FrameColumns > headEnd ? w - FrameColumns : headEnd;  // j >= W - 7
    for (std::int64_t i = 0; i < h; ++i) {
        const std::int64_t rowBase = rowStride * i;
        const std::int64_t columnBase = columnStride * i;
        if (i < FrameRows || i >= h - FrameRows) {
            for (std::int64_t j = 0; j < w; ++j) {
                store(rowBase + j);
                if (j < headEnd || j >= tailBegin)
                    store(columnBase + j);
            }
        } else {
            for (std::int64_t j = 0; j < headEnd; ++j)
                store(columnBase + j);
            for (std::int64_t j = tailBegin; j < w; ++j)
                store(columnBase + j);
        }
    }
}

FrameFields ReadFrameFields(CBmp &bmp)
{
    // Through bytes: the info header sits at offset 14, unaligned for its fields.
    const unsigned char *file = reinterpret_cast<const unsigned char *>(bmp.FileHeader());
    const unsigned char *info = reinterpret_cast<const unsigned char *>(bmp.InfoHeader());
    FrameFields fields;
    fields.P = ReadU32(file + offsetof(BITMAPFILEHEADER, bfOffBits));
    fields.W = static_cast<std::int32_t>(ReadU32(info + offsetof(BITMAPINFOHEADER, biWidth)));
    fields.H = static_cast<std::int32_t>(ReadU32(info + offsetof(BITMAPINFOHEADER, biHeight)));
    return fields;
}

void CheckFrameFile(CBmp &bmp, const char *name)
{
    const std::int64_t size = bmp.nSize;
    if (size < 26)
        Refuse(name, "is too short to be a bitmap (" + SizeText(size) + ")");
    const FrameFields f = ReadFrameFields(bmp);
    if (f.W < 0)
        Refuse(name, "has a negative width");
    if (f.H < 0)
        Refuse(name, "has a negative height");
    if (f.W == 0 || f.H == 0)
        return;
    // The least pixel data any depth needs is that of a 1-bit image: H rows of
    // ceil(W / 32) * 4 bytes. A file with fewer bytes from P on lies about its
    // size, and its loops would run over pairs it has no bytes for.
    if (f.P > size)
        Refuse(name, "has its pixel data at offset " + std::to_string(f.P) + ", past its end (" +
                         SizeText(size) + ")");
    const std::int64_t least = std::int64_t(f.H) * ((std::int64_t(f.W) + 31) / 32) * 4;
    if (size - f.P < least)
        Refuse(name, "claims " + std::to_string(f.W) + " x " + std::to_string(f.H) +
                         " pixels, more than its " + SizeText(size) + " can hold");
}

void MakeFrame(CBmp &bmp, const char *source, const char *target)
{
    bmp.Load(source);
    CheckFrameFile(bmp, source);
    const FrameFields f = ReadFrameFields(bmp);
    frameRandom.Seed(static_cast<unsigned>(time(NULL)));
    StoreFrame(bmp.pData, bmp.nSize, f.P, f.W, f.H);
    bmp.Save(target);
}
