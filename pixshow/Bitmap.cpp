#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "Viewer.h"

namespace {

#pragma pack(push, 1)
struct BitmapHeader {
    BITMAPFILEHEADER file;
    BITMAPINFOHEADER info;
};
#pragma pack(pop)
static_assert(sizeof(BitmapHeader) == 54, "file header and info header are 54 bytes");

void Complain(const char* what, const char* reason) {
    std::fprintf(stderr, "pixshow: %s %s: %s\n", what, imageFileName, reason);
}

COLORREF ColorAt(const unsigned char* p) {
    // Blue, green, red; the fourth byte is never looked at.
    return COLORREF(p[2]) | COLORREF(p[1]) << 8 | COLORREF(p[0]) << 16;
}

}  // namespace

LONG FileLength(FILE* file) {
    long position = std::ftell(file);
    if (position < 0) return -1;
    if (std::fseek(file, 0, SEEK_END) != 0) return -1;
    long length = std::ftell(file);
    std::fseek(file, position, SEEK_SET);
    if (length < 0 || length > LONG(INT32_MAX)) return -1;
    return LONG(length);
}

void DrawBitmapFile() {
    FILE* file = std::fopen(imageFileName, "rb");
    if (!file) {
        Complain("cannot open", std::strerror(errno));
        return;
    }
    errno = 0;
    LONG length = FileLength(file);
    if (length < 0) {
        // Seeking may fail for a reason a read names better (a directory).
        int seekError = errno;
        errno = 0;
        std::fgetc(file);
        int readError = std::ferror(file) ? errno : 0;
        const char* reason = readError ? std::strerror(readError) : seekError ? std::strerror(seekError)
                                                                              : "file too large";
        Complain("cannot read", reason);
        std::fclose(file);
        return;
    }
    // calloc fills with zeros; one byte at least so an empty file still gets
    // a buffer of its own.
    unsigned char* buffer = static_cast<unsigned char*>(std::calloc(length > 0 ? std::size_t(length) : 1, 1));
    if (!buffer) {
        Complain("cannot hold", "not enough memory");
        std::fclose(file);
        return;
    }
    errno = 0;
    std::size_t got = std::fread(buffer, 1, std::size_t(length), file);
    int readError = std::ferror(file) ? errno : 0;
    std::fclose(file);
    if (got != std::size_t(length)) {
        Complain("cannot read", readError ? std::strerror(readError) : "the file changed while it was read");
        std::free(buffer);
        return;
    }
    if (length < LONG(sizeof(BitmapHeader))) {
        Complain("cannot draw", "file too short for a bitmap header");
        std::free(buffer);
        return;
    }

    BitmapHeader header;
    std::memcpy(&header, buffer, sizeof header);
    const std::int64_t bodyLength = std::int64_t(length) - std::int64_t(sizeof header);
    std::memmove(buffer, buffer + sizeof header, std::size_t(bodyLength));
    if (bodyLength > 0) {
        // A failed shrink leaves the larger buffer, which is just as good.
        if (void* shrunk = std::realloc(buffer, std::size_t(bodyLength))) buffer = static_cast<unsigned char*>(shrunk);
    }
    const unsigned char* body = buffer;

    const int W = header.info.biWidth;
    const int H = header.info.biHeight;
    const int d = header.info.biBitCount;

    if (H < 0) {
        // Rows stored top-down are not drawn; the view is one empty row.
        SetViewSize(W > 0 ? W : 0, 1);
    } else {
        SetViewSize(W, H == INT_MAX ? INT_MAX : H + 1);
    }
    pixelDepth = BYTE(d);

    std::int64_t dataStart;
    switch (d) {
    case 4: dataStart = 64; break;
    case 8: dataStart = 1024; break;
    case 24:
    case 32: dataStart = 0; break;
    default: dataStart = -1; break;
    }

    if (dataStart >= 0 && W > 0 && H > 0) {
        const std::int64_t S = (std::int64_t(W) * d + 31) / 32 * 4;
        // Every offset is checked against the file: a header may claim far
        // more pixels than the file holds, and drawing stops at the first
        // pixel (or palette entry) that lies beyond its end.
        bool complete = true;
        for (int i = 0; i < H && complete; ++i) {
            const std::int64_t row = dataStart + std::int64_t(i) * S;
            for (int j = 0; j < W; ++j) {
                int x = j;
                int y = H - i;
                if (d == 4 || d == 8) {
                    std::int64_t at = d == 4 ? row + j / 2 : row + j;
                    if (at >= bodyLength) {
                        complete = false;
                        break;
                    }
                    int index = body[at];
                    if (d == 4) index = (j % 2 == 0) ? index >> 4 : index & 0x0F;
                    std::int64_t entry = std::int64_t(index) * 4;
                    if (entry + 3 > bodyLength) {
                        complete = false;
                        break;
                    }
                    SetPaletteEntry(index, int(ColorAt(body + entry)));
                    PutPixel(x, y, index);
                } else {
                    std::int64_t at = row + std::int64_t(j) * (d / 8);
                    if (at + 3 > bodyLength) {
                        complete = false;
                        break;
                    }
                    int color = int(ColorAt(body + at));
                    PutPixel(x, y, color);
                }
            }
        }
        if (!complete) Complain("stopped drawing", "the pixel data ends before the image does");
    }

    std::free(buffer);
}
