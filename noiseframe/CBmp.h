//---------------------------------------------------------------------------
// CBmp: a whole bitmap file held in one buffer, with its two headers at the
// buffer's start.
#ifndef CBmpH
#define CBmpH

#include <windows.h>

#include <cstdint>

class CBmp
{
public:
    unsigned char *pData;   // the whole file, from offset 0; owned
    std::int32_t nSize;     // bytes in pData

    CBmp();
    ~CBmp();

    // Both raise Exception, naming the file and the reason, when the file
    // cannot be read or written whole; a failed Load leaves the object empty.
    void Load(const char *name);
    void Save(const char *name);

    BITMAPFILEHEADER *FileHeader();
    BITMAPINFOHEADER *InfoHeader();

    CBmp(const CBmp &) = delete;
    CBmp &operator=(const CBmp &) = delete;
};

#endif
