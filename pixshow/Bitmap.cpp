#include <bit>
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
std::string failure;

void Complain(const char* what, const char* reason) {
    std::fprintf(stderr, "pixshow: %s %s: %s\n", what, imageFile, reason);
}

// Nothing of the file will be drawn: said on standard error and kept for the
// message box.
void Refuse(const char* what, const char* reason) {
    refusal = std::string("pixshow: ") + what + " " + imageFile + ": " + reason;
    std::fprintf(stderr, "%s\n", refusal.c_str());
}

// The file was read, but its pixels are in a form this viewer cannot draw:
// the view is set and stays white, and the line is kept for the box.
void Fail(const std::string& reason) {
    failure = std::string("pixshow: cannot draw ") + imageFile + ": " + reason;
    std::fprintf(stderr, "%s\n", failure.c_str());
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

std::uint32_t Le16(const unsigned char* p) { return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8; }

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

// ------------------------------------------------------------ the layout

enum class Pixels { indexed, direct, masked, rle8, rle4 };

// One colour channel of a packed pixel.
struct Channel {
    std::uint32_t mask = 0;
    int shift = 0;
    int bits = 0;

    void Set(std::uint32_t m) {
        mask = m;
        shift = m ? std::countr_zero(m) : 0;
        bits = std::popcount(m);
    }
    // Widened to 8 bits as GDI does: the n bits repeated from the top (5-bit
    // v gives v << 3 | v >> 2); wider channels keep their top 8 bits.
    std::uint32_t Of(std::uint32_t pixel) const {
        const std::uint32_t v = (pixel & mask) >> shift;
        if (bits >= 8) return v >> (bits - 8);
        if (bits == 0) return 0;
        std::uint32_t out = 0;
        int have = 0;
        while (have < 8) {
            out = out << bits | v;
            have += bits;
        }
        return out >> (have - 8);
    }
};

// Where the file keeps what the header describes, in file offsets.
struct Layout {
    int width = 0;
    std::int64_t height = 0;  // rows, whichever way they are stored
    bool topDown = false;
    int bits = 0;
    Pixels kind = Pixels::direct;
    std::int64_t palette = 0;
    int entrySize = 4;
    int entries = 0;
    std::int64_t pixels = 0;
    Channel red, green, blue;
};

// Reads the header, as long as biSize says it is. Returns why the pixels
// cannot be drawn, or empty when they can.
std::string ReadLayout(const unsigned char* file, std::int64_t length, Layout& L) {
    const std::uint32_t headerSize = Le32(file + 14);
    std::int64_t height;
    std::uint32_t compression = BI_RGB, colorsUsed = 0;
    if (headerSize == 12) {
        // OS/2 1.x: 16-bit unsigned sizes, three-byte palette entries.
        L.width = int(Le16(file + 18));
        height = Le16(file + 20);
        L.bits = int(Le16(file + 24));
        L.entrySize = 3;
    } else {
        L.width = std::int32_t(Le32(file + 18));
        height = std::int32_t(Le32(file + 22));
        L.bits = int(Le16(file + 28));
        // OS/2 2.x headers may end after any field from the 16th byte on.
        if (headerSize >= 20) compression = Le32(file + 30);
        if (headerSize >= 36) colorsUsed = Le32(file + 46);
    }
    L.topDown = height < 0;
    L.height = height < 0 ? -height : height;
    L.palette = 14 + std::int64_t(headerSize);
    L.pixels = Le32(file + 10);

    if (headerSize != 12 && headerSize < 16)
        return Printed("its header of %u bytes is of no kind this viewer knows", headerSize);
    // The OS/2 2.x header numbers two methods of its own.
    const bool os2 = headerSize != 12 && headerSize <= 64 && headerSize != 40 && headerSize != 52 && headerSize != 56;
    if (os2 && compression == 3) return "its pixel data is compressed (Huffman), which this viewer does not decode";
    if (os2 && compression == 4) return "its pixel data is compressed (RLE24), which this viewer does not decode";

    const int d = L.bits;
    switch (compression) {
    case BI_RGB:
        if (d == 1 || d == 2 || d == 4 || d == 8) {
            L.kind = Pixels::indexed;
        } else if (d == 16) {
            L.kind = Pixels::masked;
            L.red.Set(0x7C00);
            L.green.Set(0x03E0);
            L.blue.Set(0x001F);
        } else if (d == 24 || d == 32) {
            L.kind = Pixels::direct;
        } else {
            return Printed("it has %d bits per pixel, which this viewer does not draw", d);
        }
        break;
    case BI_RLE8:
    case BI_RLE4: {
        const int needs = compression == BI_RLE8 ? 8 : 4;
        if (d != needs)
            return Printed("its pixel data is compressed (RLE%d) at %d bits per pixel, which that method does not allow",
                           needs, d);
        if (L.topDown) return "its compressed rows are stored top-down, which the format does not allow";
        L.kind = compression == BI_RLE8 ? Pixels::rle8 : Pixels::rle4;
        break;
    }
    case BI_BITFIELDS:
    case BI_ALPHABITFIELDS: {
        if (d != 16 && d != 32)
            return Printed("its colours are packed by bit masks at %d bits per pixel, where masks need 16 or 32", d);
        // Inside a longer header or right behind a 40-byte one: at byte 54
        // either way. The alpha mask is not needed for drawing.
        std::uint32_t masks[3] = {};
        for (int k = 0; k < 3; ++k)
            if (54 + 4 * (k + 1) <= length) masks[k] = Le32(file + 54 + 4 * k);
        for (std::uint32_t m : masks) {
            if (d == 16 && m > 0xFFFF) return "its bit masks reach beyond its 16 bits per pixel";
            const std::uint32_t run = m ? m >> std::countr_zero(m) : 0;
            if ((run & (run + 1)) != 0) return "its bit masks are not runs of adjacent bits";
        }
        L.kind = Pixels::masked;
        L.red.Set(masks[0]);
        L.green.Set(masks[1]);
        L.blue.Set(masks[2]);
        break;
    }
    case BI_JPEG: return "its pixel data is a JPEG image, which this viewer does not decode";
    case BI_PNG: return "its pixel data is a PNG image, which this viewer does not decode";
    default: return Printed("its pixel data is stored with compression %u, which this viewer does not decode", compression);
    }

    if (L.kind == Pixels::indexed || L.kind == Pixels::rle8 || L.kind == Pixels::rle4) {
        // As many entries as said (none said: all), no more than the depth
        // can name, and only those that lie before the pixels and in the file.
        std::int64_t n = std::int64_t(1) << d;
        if (colorsUsed != 0 && colorsUsed < n) n = colorsUsed;
        const std::int64_t end = L.pixels < length ? L.pixels : length;
        const std::int64_t room = end > L.palette ? (end - L.palette) / L.entrySize : 0;
        L.entries = int(n < room ? n : room);
    }
    return {};
}

// ------------------------------------------------------------ plotting

struct Palette {
    COLORREF colors[256] = {};  // entries the file lacks stay black
    int entries = 0;
    bool missing = false;  // a pixel named an entry the file lacks
};

// Every palette pixel writes its entry before it is plotted.
inline void PlotIndex(int x, int y, int index, Palette& palette) {
    if (index >= palette.entries) palette.missing = true;
    SetPaletteEntry(index, int(palette.colors[index]));
    PutPixel(x, y, index);
}

inline void PlotColor(int x, int y, COLORREF c) {
    int color = int(c);
    PutPixel(x, y, color);
}

// Rows as stored, each left to right; `plot` returns false at the first
// pixel whose bytes are not in the file, which ends the drawing.
template <class Plot>
bool EachPixel(const Layout& L, Plot plot) {
    const std::int64_t S = (std::int64_t(L.width) * L.bits + 31) / 32 * 4;
    for (std::int64_t i = 0; i < L.height; ++i) {
        const std::int64_t row = L.pixels + i * S;
        const int y = int(L.topDown ? i + 1 : L.height - i);
        for (int j = 0; j < L.width; ++j)
            if (!plot(row, j, y)) return false;
    }
    return true;
}

bool DrawRows(const Layout& L, const unsigned char* file, std::int64_t length, Palette& palette) {
    switch (L.kind) {
    case Pixels::indexed: {
        const int d = L.bits, low = (1 << d) - 1;
        return EachPixel(L, [&](std::int64_t row, int j, int y) {
            const std::int64_t bit = std::int64_t(j) * d;
            const std::int64_t at = row + (bit >> 3);
            if (at >= length) return false;
            // The leftmost pixel of a byte is in its highest bits.
            PlotIndex(j, y, (file[at] >> (8 - d - int(bit & 7))) & low, palette);
            return true;
        });
    }
    case Pixels::direct: {
        const int size = L.bits / 8;
        return EachPixel(L, [&](std::int64_t row, int j, int y) {
            const std::int64_t at = row + std::int64_t(j) * size;
            if (at + 3 > length) return false;
            PlotColor(j, y, ColorAt(file + at));
            return true;
        });
    }
    case Pixels::masked: {
        const int size = L.bits / 8;
        return EachPixel(L, [&](std::int64_t row, int j, int y) {
            const std::int64_t at = row + std::int64_t(j) * size;
            if (at + size > length) return false;
            const std::uint32_t p = size == 2 ? Le16(file + at) : Le32(file + at);
            PlotColor(j, y, L.red.Of(p) | L.green.Of(p) << 8 | L.blue.Of(p) << 16);
            return true;
        });
    }
    default: return true;
    }
}

// Run-length data, bottom-up. Where the format leaves a choice:
// - pixels that the data skips (a delta, an early end of line or of the
//   bitmap) are not plotted and keep the view's white, as GDI leaves them
//   untouched when it draws such a bitmap; it also keeps the work to what
//   the file holds;
// - a run that goes past the end of its row is clipped there, never wrapped
//   into the next row;
// - a delta past the right edge clips the rest of that row; one past the
//   top ends the picture;
// - data that ends before the end of the bitmap leaves the rest white and
//   counts as a picture cut short.
bool DrawRle(const Layout& L, const unsigned char* file, std::int64_t length, Palette& palette) {
    const bool four = L.kind == Pixels::rle4;
    const std::int64_t W = L.width, H = L.height;
    std::int64_t at = L.pixels, x = 0, r = 0;
    auto plot = [&](int index) {
        if (x < W) PlotIndex(int(x), int(H - r), index, palette);
        ++x;
    };
    while (r < H) {
        if (at < 0 || at + 2 > length) return false;
        const int count = file[at], value = file[at + 1];
        at += 2;
        if (count > 0) {
            // Four bits: the two indices of the byte in turn, high one first.
            for (int k = 0; k < count; ++k) plot(four ? (k % 2 == 0 ? value >> 4 : value & 0x0F) : value);
        } else if (value == 0) {
            x = 0;
            ++r;
        } else if (value == 1) {
            return true;
        } else if (value == 2) {
            if (at + 2 > length) return false;
            x += file[at];
            r += file[at + 1];
            at += 2;
        } else {
            // `value` pixels as they are, padded to a whole 16-bit word.
            for (int k = 0; k < value; ++k) {
                const std::int64_t byte = at + (four ? k / 2 : k);
                if (byte >= length) return false;
                plot(four ? (k % 2 == 0 ? file[byte] >> 4 : file[byte] & 0x0F) : file[byte]);
            }
            const std::int64_t bytes = four ? (value + 1) / 2 : value;
            at += bytes + (bytes & 1);
        }
    }
    return true;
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
    failure.clear();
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

    // Every offset counts from the start of the file, and every read is
    // checked against its length: a header may claim far more than the file
    // holds, and drawing stops at the first pixel that lies beyond its end.
    Layout L;
    const std::string cannot = ReadLayout(buffer, length, L);

    // The view is as tall as the picture, whichever way its rows are stored,
    // and one row more.
    SetViewSize(L.width, L.height >= INT_MAX ? INT_MAX : int(L.height + 1));
    if (!cannot.empty()) {
        pixelDepth = 0;
        Fail(cannot);
        std::free(buffer);
        return;
    }
    // 4 and 8 plot through the palette of that size, and smaller depths
    // through the larger one; every direct or packed colour as a COLORREF.
    const bool indexed = L.kind == Pixels::indexed || L.kind == Pixels::rle8 || L.kind == Pixels::rle4;
    pixelDepth = BYTE(indexed ? (L.bits == 4 ? 4 : 8) : L.bits == 32 ? 32 : 24);

    if (L.width <= 0 || L.height == 0) {
        std::fprintf(stderr, "pixshow: %s: its header gives a size of %d x %lld pixels; nothing will be drawn\n",
                     imageFile, L.width, (long long)(L.topDown ? -L.height : L.height));
        std::free(buffer);
        return;
    }

    Palette palette;
    palette.entries = L.entries;
    for (int k = 0; k < L.entries; ++k) palette.colors[k] = ColorAt(buffer + L.palette + std::int64_t(k) * L.entrySize);

    const bool complete = L.kind == Pixels::rle8 || L.kind == Pixels::rle4 ? DrawRle(L, buffer, length, palette)
                                                                           : DrawRows(L, buffer, length, palette);
    if (!complete) Complain("stopped drawing", "the pixel data ends before the image does");
    if (palette.missing)
        std::fprintf(stderr, "pixshow: %s: some of its pixels name palette entries it does not have; they are drawn "
                     "black\n", imageFile);

    std::free(buffer);
}

const char* DrawRefusal() { return refusal.empty() ? nullptr : refusal.c_str(); }

const char* DrawFailure() { return failure.empty() ? nullptr : failure.c_str(); }
