#include <cerrno>
#include <cstdarg>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>

#include "Viewer.h"

const char* imageFile = imageFileName;

namespace {

#pragma pack(push, 1)
struct BitmapHeader {
    BITMAPFILEHEADER file;
    BITMAPINFOHEADER info;
};
#pragma pack(pop)
static_assert(sizeof(BitmapHeader) == 54, "file header and info header are 54 bytes");

std::string refusal;

void Complain(const char* what, const char* reason) {
    std::fprintf(stderr, "pixshow: %s %s: %s\n", what, imageFile, reason);
}

// Nothing of the file will be drawn: said on standard error and kept for the
// message box.
void Refuse(const char* what, const char* reason) {
    refusal = std::string("pixshow: ") + what + " " + imageFile + ": " + reason;
    std::fprintf(stderr, "%s\n", refusal.c_str());
}

bool IsRegular(const struct stat& st) { return (st.st_mode & S_IFMT) == S_IFREG; }

// Directories keep the reason a read of one gives.
void RefuseIrregular(const struct stat& st) {
    if ((st.st_mode & S_IFMT) == S_IFDIR) Refuse("cannot read", std::strerror(EISDIR));
    else Refuse("cannot open", "it is not a regular file");
}

// What a file that does not begin with "BM" is, for the message.
const char* NotBitmapReason(const unsigned char* p) {
    static const unsigned char png[] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    if (std::memcmp(p, png, sizeof png) == 0) return "it is a PNG image, not a BMP file";
    if (p[0] == 0xFF && p[1] == 0xD8 && p[2] == 0xFF) return "it is a JPEG image, not a BMP file";
    if (std::memcmp(p, "GIF8", 4) == 0) return "it is a GIF image, not a BMP file";
    return "it is not a BMP file (it does not begin with \"BM\")";
}

std::uint32_t Le32(const unsigned char* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

COLORREF ColorAt(const unsigned char* p) {
    // Blue, green, red; the fourth byte is never looked at.
    return COLORREF(p[2]) | COLORREF(p[1]) << 8 | COLORREF(p[0]) << 16;
}

std::string Printed(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Printed(const char* format, ...) {
    char text[320];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return text;
}

// What the fixed layout will show wrongly for this file, or empty when it
// draws the file as it is meant to look. Only the first thing found is told.
std::string LayoutProblem(const BitmapHeader& header, const unsigned char* body, std::int64_t bodyLength) {
    const std::uint32_t headerSize = header.info.biSize;
    const int W = header.info.biWidth;
    const int H = header.info.biHeight;
    const int d = header.info.biBitCount;
    // Shorter headers end before the compression field: their data is plain.
    const std::uint32_t compression = headerSize >= 20 ? header.info.biCompression : BI_RGB;
    if (headerSize == 12)
        return "its header is in the old OS/2 format, which this viewer does not read; the picture will look wrong";
    const bool drawnDepth = d == 4 || d == 8 || d == 24 || d == 32;
    // The whole picture in another format; such files mostly give depth 0.
    if ((compression == BI_JPEG && headerSize != 64) || compression == BI_PNG)
        return Printed("its pixel data is a %s image, which this viewer does not decode; %s",
                       compression == BI_PNG ? "PNG" : "JPEG",
                       drawnDepth ? "the picture will look garbled" : "the window will stay white");
    if (!drawnDepth)
        return Printed("it has %d bit%s per pixel, which this viewer does not draw; the window will stay white", d,
                       d == 1 ? "" : "s");
    if (H < 0) return "its rows are stored top-down, which this viewer does not draw; the window will stay white";
    if (W <= 0 || H == 0) return Printed("its header gives a size of %d x %d pixels; nothing will be drawn", W, H);

    // Bit masks that say what the fixed layout assumes anyway.
    bool plainMasks = false;
    if ((compression == BI_BITFIELDS || compression == BI_ALPHABITFIELDS) && d == 32 && bodyLength >= 12)
        plainMasks = Le32(body) == 0x00FF0000u && Le32(body + 4) == 0x0000FF00u && Le32(body + 8) == 0x000000FFu;
    if (compression != BI_RGB && !plainMasks) {
        // The OS/2 header of 64 bytes numbers two methods of its own.
        if (headerSize == 64 && compression == 3)
            return "its pixel data is compressed (Huffman), which this viewer does not decode; the picture will look garbled";
        if (headerSize == 64 && compression == 4)
            return "its pixel data is compressed (RLE24), which this viewer does not decode; the picture will look garbled";
        switch (compression) {
        case BI_RLE8: return "its pixel data is compressed (RLE8), which this viewer does not decode; the picture will look garbled";
        case BI_RLE4: return "its pixel data is compressed (RLE4), which this viewer does not decode; the picture will look garbled";
        case BI_BITFIELDS:
        case BI_ALPHABITFIELDS:
            return "its colours are packed by bit masks, which this viewer does not read; the colours will be wrong";
        default:
            return Printed("its pixel data is stored with compression %u, which this viewer does not decode; "
                           "the picture will look garbled", compression);
        }
    }

    const std::int64_t readsPalette = 54;
    const std::int64_t readsPixels = 54 + (d == 4 ? 64 : d == 8 ? 1024 : 0);
    const std::int64_t palette = 14 + std::int64_t(headerSize);
    const std::int64_t pixels = header.file.bfOffBits;
    const bool paletteMoved = d <= 8 && palette != readsPalette;
    const bool pixelsMoved = pixels != readsPixels;
    if (paletteMoved && pixelsMoved)
        return Printed("its palette starts at byte %lld and its pixel data at byte %lld, but this viewer reads them "
                       "from bytes %lld and %lld; the colours will be wrong and the picture will look shifted",
                       (long long)palette, (long long)pixels, (long long)readsPalette, (long long)readsPixels);
    if (paletteMoved)
        return Printed("its palette starts at byte %lld, but this viewer reads it from byte %lld; the colours will be wrong",
                       (long long)palette, (long long)readsPalette);
    if (pixelsMoved)
        return Printed("its pixel data starts at byte %lld, but this viewer reads it from byte %lld; the picture will "
                       "look shifted", (long long)pixels, (long long)readsPixels);
    return {};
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
    refusal.clear();
    // The run time refuses to open what is not a regular file, since reading
    // a pipe or a device may wait for ever: a directory with EISDIR, anything
    // else with ENODEV.
    FILE* file = std::fopen(imageFile, "rb");
    if (!file) {
        const int error = errno;
        if (error == EISDIR) Refuse("cannot read", std::strerror(error));
        else if (error == ENODEV) Refuse("cannot open", "it is not a regular file");
        else Refuse("cannot open", std::strerror(error));
        return;
    }
    struct stat st;
    if (fstat(fileno(file), &st) == 0 && !IsRegular(st)) {
        RefuseIrregular(st);
        std::fclose(file);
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
        Refuse("cannot read", reason);
        std::fclose(file);
        return;
    }
    // calloc fills with zeros; one byte at least so an empty file still gets
    // a buffer of its own.
    unsigned char* buffer = static_cast<unsigned char*>(std::calloc(length > 0 ? std::size_t(length) : 1, 1));
    if (!buffer) {
        Refuse("cannot hold", "not enough memory");
        std::fclose(file);
        return;
    }
    errno = 0;
    std::size_t got = std::fread(buffer, 1, std::size_t(length), file);
    int readError = std::ferror(file) ? errno : 0;
    std::fclose(file);
    if (got != std::size_t(length)) {
        Refuse("cannot read", readError ? std::strerror(readError) : "the file changed while it was read");
        std::free(buffer);
        return;
    }
    if (length < LONG(sizeof(BitmapHeader))) {
        Refuse("cannot draw", "file too short for a bitmap header");
        std::free(buffer);
        return;
    }
    if (buffer[0] != 'B' || buffer[1] != 'M') {
        Refuse("cannot draw", NotBitmapReason(buffer));
        std::free(buffer);
        return;
    }

    BitmapHeader header;
    std::memcpy(&header, buffer, sizeof header);
    const std::int64_t bodyLength = std::int64_t(length) - std::int64_t(sizeof header);
    // The body is read where it lies, behind the header: moving it to the
    // front would copy the whole file again.
    const unsigned char* body = buffer + sizeof header;

    const int W = header.info.biWidth;
    const int H = header.info.biHeight;
    const int d = header.info.biBitCount;

    const std::string problem = LayoutProblem(header, body, bodyLength);
    if (!problem.empty()) std::fprintf(stderr, "pixshow: %s: %s\n", imageFile, problem.c_str());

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

const char* DrawRefusal() { return refusal.empty() ? nullptr : refusal.c_str(); }
