//---------------------------------------------------------------------------
// The random frame tool: the bands of random bytes that the frame button stores
// into a copy of a bitmap file.
#ifndef FrameToolH
#define FrameToolH

#include <cstdint>

class CBmp;

// The generator behind the bands. Seed is srand; Draw yields 0..32767 from
// rand. Replaceable so that a run can be fed chosen draws.
struct FrameRandom
{
    void (*Seed)(unsigned seed);
    int (*Draw)();
};
extern FrameRandom frameRandom;

// Both bands' strides and limits, as the tool places them.
const int FrameRows = 15;     // first and last rows (values of i)
const int FrameColumns = 7;   // first and last positions (values of j)

// The byte stored for a draw r in 0..32767: the low 8 bits of 256 r / 32767.
unsigned char FrameByte(int r);

// Stores the row band and the column band of a W x H image whose pixel data
// starts at P into the nSize bytes at pData, drawing from frameRandom.Draw.
// Stores at or past the end are skipped; their values are still drawn.
void StoreFrame(unsigned char *pData, std::int64_t nSize, std::uint32_t P, std::int32_t W, std::int32_t H);

// The fields the tool reads: bfOffBits, biWidth, biHeight.
struct FrameFields
{
    std::uint32_t P;
    std::int32_t W;
    std::int32_t H;
};
FrameFields ReadFrameFields(CBmp &bmp);

// Raises Exception, naming the file, for a file the tool refuses.
void CheckFrameFile(CBmp &bmp, const char *name);

// A click's work on the files: loads source into bmp, checks it, seeds the
// generator with the time, stores the bands and saves the result as target.
void MakeFrame(CBmp &bmp, const char *source, const char *target);

#endif
