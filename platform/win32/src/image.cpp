// LoadImageA for bitmap files: the picture becomes a 32-bit top-down DIB
// section.
#include "gdi_internal.h"

#include <win32/bitmap_file.h>
#include <win32/files.h>
#include <win32/images.h>

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace win32 {

namespace {

// Turns bitmap files into 32-bit DIB sections. LoadImageA reads, decodes and returns in one call,
// while read_bitmap_picture keeps the file's bytes in a BitmapPicture, from which bitmap() and
// draw() unpack pixels later. Both ways get the bytes through read_file and let the decoder write
// straight into memory made by new_section. A failure leaves a text in this per-thread string and
// a code in the last error; the two loaders and bitmap() empty the text before they begin.
thread_local std::string image_error;

// Records why a load failed.
bool failed(DWORD code, std::string text) {
    image_error = std::move(text);
    SetLastError(code);
    return false;
}
HANDLE fail(DWORD code, std::string text) {
    failed(code, std::move(text));
    return nullptr;
}

// Beyond what any picture the reader accepts could need.
constexpr std::uint64_t max_file_size = std::uint64_t(1) << 31;

// Reads the whole file; errors tell a missing file from an unreadable one.
bool read_file(const std::string& path, std::vector<unsigned char>& bytes) {
    int fd = open_for_reading(path.c_str());  // never waits on a FIFO or device
    if (fd < 0) {
        // Saved before any string is built, since the calls below may change errno.
        int e = errno;
        if (e == not_regular_errno) return failed(ERROR_ACCESS_DENIED, path + " " + not_regular_text);
        std::string why = path + ": " + std::strerror(e);
        if (e == ENOENT) return failed(ERROR_FILE_NOT_FOUND, why);
        if (e == ENOTDIR) return failed(ERROR_PATH_NOT_FOUND, why);
        if (e == ENOMEM) return failed(ERROR_NOT_ENOUGH_MEMORY, why);
        return failed(ERROR_ACCESS_DENIED, why);
    }
    const WholeRead r = read_whole_file(fd, max_file_size, bytes);
    // Taken before close, which may set errno itself; used only when the read failed.
    const int e = errno;
    ::close(fd);
    switch (r) {
    case WholeRead::ok: return true;
    case WholeRead::too_large: return failed(ERROR_BAD_FORMAT, path + ": too large for a bitmap file");
    case WholeRead::no_memory: return failed(ERROR_NOT_ENOUGH_MEMORY, path + ": not enough memory to read it");
    case WholeRead::failed: break;
    }
    return failed(ERROR_ACCESS_DENIED, path + ": " + std::strerror(e));
}

}  // namespace

// The pointer leads into the calling thread's own string, so it holds only until that thread's
// next load changes the text.
const char* last_image_error() { return image_error.c_str(); }

namespace {

// A top-down 32-bit DIB section of w x h; its pixels in `bits`.
HBITMAP new_section(int w, int h, std::uint32_t*& bits) {
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bi.bmiHeader.biWidth = w;
    // A negative height puts the top row first. Rows of 32-bit pixels need no padding, so pixel
    // (x, y) is at bits[y * w + x]: with w = 3, pixel (1, 2) is bits[7].
    bi.bmiHeader.biHeight = -h;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    void* p = nullptr;
    HBITMAP bmp = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &p, nullptr, 0);
    bits = static_cast<std::uint32_t*>(p);
    return bmp;
}

// The picture of a checked file as a new DIB section.
template <class Read>
HBITMAP make_bitmap(const std::string& path, const Read& read) {
    HBITMAP bmp = nullptr;
    // The reader asks for its memory through this callback. The handle is kept in bmp because
    // reading can still fail afterwards, and the section must then be deleted here.
    const PictureResult r = read([&bmp](int w, int h) -> std::uint32_t* {
        std::uint32_t* bits = nullptr;
        bmp = new_section(w, h, bits);
        return bmp ? bits : nullptr;
    });
    if (!r) {
        if (bmp) DeleteObject(bmp);
        failed(r.fault == PictureFault::no_memory ? ERROR_NOT_ENOUGH_MEMORY : ERROR_BAD_FORMAT, path + ": " + r.why);
        return nullptr;
    }
    return bmp;
}

}  // namespace

std::unique_ptr<BitmapPicture> read_bitmap_picture(const char* name) {
    image_error.clear();
    if (!name || !*name) {
        fail(ERROR_FILE_NOT_FOUND, "no file name");
        return nullptr;
    }
    const std::string path = resolve_name_case(name);
    auto p = std::make_unique<BitmapPicture>();
    p->path_ = path;
    // Read into the member, not a local, as file_ is opened on this buffer and later reads pass no
    // bytes of their own.
    if (!read_file(path, p->bytes_)) return nullptr;
    if (const PictureResult r = p->file_.open(p->bytes_.data(), p->bytes_.size()); !r) {
        fail(ERROR_BAD_FORMAT, path + ": " + r.why);
        return nullptr;
    }
    return p;
}

HBITMAP BitmapPicture::bitmap() const {
    image_error.clear();
    return make_bitmap(path_, [this](const PictureSink& sink) { return file_.read(sink); });
}

void BitmapPicture::draw(HDC dc, int x, int y, RECT part) const {
    part.left = std::max<LONG>(part.left, 0);
    part.top = std::max<LONG>(part.top, 0);
    part.right = std::min<LONG>(part.right, width());
    part.bottom = std::min<LONG>(part.bottom, height());
    const int w = part.right - part.left, h = part.bottom - part.top;
    if (w <= 0 || h <= 0 || !in_parts()) return;
    std::uint32_t* bits = nullptr;
    HBITMAP bmp = new_section(w, h, bits);
    if (!bmp) return;
    if (part.left == 0) {
        // With left at 0 a row of the part is exactly w = part.right pixels long, so the rows can
        // go straight into the section.
        file_.unpack_rows(part.top, h, w, bits);
    } else {
        // Rows are unpacked from their left edge; the part's columns kept.
        std::vector<std::uint32_t> rows(std::size_t(part.right));
        for (int k = 0; k < h; ++k) {
            file_.unpack_rows(part.top + k, 1, part.right, rows.data());
            // For columns 10 to 30, 30 pixels are unpacked and the last 20 are copied to bits[k *
            // 20].
            std::copy(rows.begin() + part.left, rows.end(), bits + std::size_t(k) * std::size_t(w));
        }
    }
    HDC mdc = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(mdc, bmp);
    BitBlt(dc, x, y, w, h, mdc, 0, 0, SRCCOPY);
    // The bitmap has to leave the DC first, since a selected bitmap cannot be deleted.
    SelectObject(mdc, old);
    DeleteDC(mdc);
    DeleteObject(bmp);
}

}  // namespace win32

using namespace win32;

HANDLE WINAPI LoadImageA(HINSTANCE hInst, LPCSTR name, UINT type, int cx, int cy, UINT fuLoad) {
    (void)hInst;
    (void)cx;  // the image keeps its own size
    (void)cy;
    image_error.clear();
    if (type != IMAGE_BITMAP || !(fuLoad & LR_LOADFROMFILE))
        return fail(ERROR_INVALID_PARAMETER, "only bitmap files can be loaded");
    // A resource id is a small number cast to a pointer, so it must be ruled out before *name is
    // read.
    if (!name || IS_INTRESOURCE(name) || !*name) return fail(ERROR_FILE_NOT_FOUND, "no file name");
    const std::string path = resolve_name_case(name);
    std::vector<unsigned char> bytes;
    if (!read_file(path, bytes)) return nullptr;

    HBITMAP bmp = nullptr;
    const PictureResult read = read_bitmap_file(bytes.data(), bytes.size(), [&bmp](int w, int h) -> std::uint32_t* {
        std::uint32_t* bits = nullptr;
        bmp = new_section(w, h, bits);
        return bmp ? bits : nullptr;
    });
    if (!read) {
        if (bmp) DeleteObject(bmp);
        return fail(read.fault == PictureFault::no_memory ? ERROR_NOT_ENOUGH_MEMORY : ERROR_BAD_FORMAT,
                    path + ": " + read.why);
    }
    return bmp;
}
