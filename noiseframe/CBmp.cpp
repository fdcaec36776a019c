//---------------------------------------------------------------------------
#include <vcl.h>

#include "CBmp.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include <io.h>  // _commit: the only way to know the bytes reached the disk

namespace {

[[noreturn]] void Fail(const std::string &text)
{
    throw Exception(AnsiString(text.c_str()));
}

std::string Quoted(const char *name)
{
    return std::string("\"") + name + "\"";
}

bool SameIgnoringCase(const std::string &a, const std::string &b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t k = 0; k < a.size(); ++k) {
        unsigned char x = a[k], y = b[k];
        if (x >= 'A' && x <= 'Z') x = x - 'A' + 'a';
        if (y >= 'A' && y <= 'Z') y = y - 'A' + 'a';
        if (x != y)
            return false;
    }
    return true;
}

// File names ignore case where the program comes from: a name that does not
// exist as written stands for an entry of its directory that differs only in
// case, so that replacing "lab_2.BMP" replaces an existing "lab_2.bmp".
std::string ExistingSpelling(const char *name)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path path(name);
    if (fs::symlink_status(path, ec).type() != fs::file_type::not_found || !path.has_filename())
        return name;
    const fs::path dir = path.parent_path();
    const std::string wanted = path.filename().string();
    std::string best;  // the first in byte order when several match
    for (fs::directory_iterator it(dir.empty() ? fs::path(".") : dir, ec), end; !ec && it != end;
         it.increment(ec)) {
        const std::string found = it->path().filename().string();
        if (SameIgnoringCase(found, wanted) && (best.empty() || found < best))
            best = found;
    }
    return best.empty() ? std::string(name) : (dir / best).string();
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
    FILE *f = fopen(name, "rb");
    if (!f) {
        const int err = errno;
        Fail("Cannot open file " + Quoted(name) + ": " + strerror(err));
    }

    std::error_code ec;
    if (std::filesystem::is_directory(ExistingSpelling(name), ec)) {
        fclose(f);
        Fail("Cannot read file " + Quoted(name) + ": " + strerror(EISDIR));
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
    // Written to a temporary file beside the target and renamed over it, so an
    // earlier file of that name is either replaced whole or left as it was.
    const std::string target = ExistingSpelling(name);
    const std::string temp = ExistingSpelling((target + ".tmp").c_str());

    FILE *f = fopen(temp.c_str(), "wb");
    if (!f) {
        const int err = errno;
        Fail("Cannot create file " + Quoted(name) + ": " + strerror(err));
    }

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
