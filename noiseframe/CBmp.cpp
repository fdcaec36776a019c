//---------------------------------------------------------------------------
#include <vcl.h>

#include "CBmp.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <io.h>            // _commit: the only way to know the bytes reached the disk
#include <win32/files.h>   // names in either case, and a safe replacement

namespace {

[[noreturn]] void Fail(const std::string &text)
{
    throw Exception(AnsiString(text.c_str()));
}

std::string Quoted(const char *name)
{
    return std::string("\"") + name + "\"";
}

}  // namespace

//---------------------------------------------------------------------------
CBmp::CBmp() : pData(NULL), nSize(0)
{
}

CBmp::~CBmp()
{
    if (pData)
        free(pData);
}

void CBmp::Load(const char *name)
{
    // A FIFO or device is refused by the run time's fopen rather than waited on.
    FILE *f = fopen(name, "rb");
    if (!f) {
        const int err = errno;
        if (err == win32::not_regular_errno)
            Fail(Quoted(name) + " " + win32::not_regular_text);
        if (err == EISDIR)
            Fail("Cannot read file " + Quoted(name) + ": " + strerror(err));
        Fail("Cannot open file " + Quoted(name) + ": " + strerror(err));
    }

    // The length of the whole file, wherever the stream stands.
    long long length = -1;
    errno = 0;
    if (fseek(f, 0, SEEK_END) == 0)
        length = ftell(f);
    int err = errno ? errno : EIO;
    if (length < 0 || fseek(f, 0, SEEK_SET) != 0) {
        fclose(f);
        Fail("Cannot read file " + Quoted(name) + ": " + strerror(err));
    }
    if (length > 0x7FFFFFFFLL) {
        fclose(f);
        Fail(Quoted(name) + " is too large (" + std::to_string(length) +
             " bytes); files of 2 GB or more are not supported");
    }

    unsigned char *data = static_cast<unsigned char *>(malloc(length > 0 ? length : 1));
    if (!data) {
        fclose(f);
        Fail("Not enough memory to read " + Quoted(name) + " (" + std::to_string(length) + " bytes)");
    }
    errno = 0;
    const std::size_t got = fread(data, 1, length, f);
    err = ferror(f) ? errno : 0;
    fclose(f);
    if (got != static_cast<std::size_t>(length)) {
        free(data);
        Fail("Cannot read file " + Quoted(name) + ": " +
             (err ? strerror(err) : "it ended before its length"));
    }

    if (pData)
        free(pData);
    pData = data;
    nSize = static_cast<std::int32_t>(length);
}

void CBmp::Save(const char *name)
{
    // Written to a new file beside the target and renamed over it, so an
    // earlier file of that name is either replaced whole or left as it was,
    // and a link in the way is never written through.
    win32::Replacement r = win32::begin_replacement(name);
    if (!r.file) {
        const int err = r.error;
        if (err == win32::not_regular_errno)
            Fail(Quoted(name) + " " + win32::not_regular_text);
        if (r.temp_failed)
            Fail("Cannot create the temporary file " + Quoted(r.temp.c_str()) + " for " + Quoted(name) + ": " +
                 strerror(err));
        if (err == EISDIR)
            Fail("Cannot replace file " + Quoted(name) + ": " + strerror(err));
        Fail("Cannot create file " + Quoted(name) + ": " + strerror(err));
    }
    FILE *f = r.file;
    const std::string &temp = r.temp;
    const std::string &target = r.target;

    int err = 0;
    errno = 0;
    if (nSize > 0 && fwrite(pData, 1, nSize, f) != static_cast<std::size_t>(nSize))
        err = errno ? errno : EIO;
    if (!err && fflush(f) != 0)
        err = errno;
    if (!err && _commit(fileno(f)) != 0)
        err = errno;
    if (fclose(f) != 0 && !err)
        err = errno;
    if (err) {
        std::remove(temp.c_str());
        Fail("Cannot write file " + Quoted(name) + ": " + strerror(err));
    }
    if (std::rename(temp.c_str(), target.c_str()) != 0) {
        err = errno;
        std::remove(temp.c_str());
        Fail("Cannot replace file " + Quoted(name) + ": " + strerror(err));
    }
}

BITMAPFILEHEADER *CBmp::FileHeader()
{
    return reinterpret_cast<BITMAPFILEHEADER *>(pData);
}

BITMAPINFOHEADER *CBmp::InfoHeader()
{
    return pData ? reinterpret_cast<BITMAPINFOHEADER *>(pData + sizeof(BITMAPFILEHEADER)) : NULL;
}
