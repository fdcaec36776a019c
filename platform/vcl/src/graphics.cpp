// Bitmaps, pictures and the image control.
#include "internal.h"

#include <win32/files.h>
#include <win32/images.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

using namespace vcl;

// ------------------------------------------------------------------ TBitmap

TBitmap::TBitmap() = default;

TBitmap::~TBitmap() { SetHandle(nullptr); }

// A bitmap holds either a finished handle_ or a file_ that is still to be unpacked. Asking for the
// handle unpacks the whole picture once and then drops file_. If that fails, file_ stays in place
// and the exception goes to the caller.
HBITMAP TBitmap::Handle() const {
    if (!handle_ && file_) {
        handle_ = file_->bitmap();
        if (!handle_) throw EOutOfResources(AnsiString("Not enough memory for the bitmap: ") + win32::last_image_error());
        file_.reset();
    }
    return handle_;
}

// Takes over the handle: it is deleted when another replaces it or the bitmap is destroyed.
// Setting the same handle again does not delete it. A null handle leaves the bitmap empty with
// size 0 by 0.
void TBitmap::SetHandle(HBITMAP bitmap) {
    file_.reset();
    if (handle_ && handle_ != bitmap) DeleteObject(handle_);
    handle_ = bitmap;
    width_ = height_ = 0;
    if (handle_) {
        BITMAP bm{};
        if (GetObjectA(handle_, sizeof bm, &bm)) {
            width_ = bm.bmWidth;
            height_ = bm.bmHeight < 0 ? -bm.bmHeight : bm.bmHeight;
        }
    }
}

void TBitmap::LoadFromFile(const AnsiString& file_name) {
    const std::string name = file_name.std_str();
    const std::string path = win32::resolve_name_case(name.c_str());
    // Opened first so that a missing or unreadable file is told apart from
    // one that is not a bitmap, and a FIFO or device is refused unopened.
    int fd = win32::open_for_reading(path.c_str());
    if (fd < 0) {
        // errno is saved at once, because building the message may change it.
        int err = errno;
        if (err == win32::not_regular_errno) throw EFOpenError("\"" + file_name + "\" " + win32::not_regular_text);
        throw EFOpenError("Cannot open file \"" + file_name + "\". " + std::strerror(err));
    }
    close(fd);
    auto invalid = [&file_name] {
        const char* why = win32::last_image_error();
        std::string reason = why && *why ? std::string(": ") + why : std::string();
        return EInvalidGraphic("\"" + file_name + "\" is not a valid bitmap" + reason);
    };
    // Read and checked now; a picture stored row by row is unpacked only as
    // far as it is drawn, so a large one shows at once.
    std::unique_ptr<win32::BitmapPicture> file = win32::read_bitmap_picture(path.c_str());
    if (!file) throw invalid();
    if (!file->in_parts()) {
        // The handle is made before the old picture is given up, so a failure up to here leaves
        // this bitmap unchanged.
        HBITMAP h = file->bitmap();
        if (!h) throw invalid();
        SetHandle(h);
        return;
    }
    // This also resets file_ and both sizes, so the new values have to be stored after it.
    SetHandle(nullptr);
    width_ = file->width();
    height_ = file->height();
    file_ = std::move(file);
}

void TBitmap::Draw(HDC dc, int x, int y, const RECT& clip) {
    if (Empty()) return;
    // The visible part is the overlap of picture and clip. With x = 10 and clip.left = 25, drawing
    // starts at 25 on the target and at column 25 - 10 = 15 of the picture.
    int left = std::max<int>(x, clip.left), top = std::max<int>(y, clip.top);
    int right = std::min<int>(x + width_, clip.right), bottom = std::min<int>(y + height_, clip.bottom);
    if (left >= right || top >= bottom) return;
    if (!handle_) {
        // A picture not yet unpacked draws just this part from its file, in picture coordinates,
        // and no full bitmap is made.
        file_->draw(dc, left, top, RECT{left - x, top - y, right - x, bottom - y});
        return;
    }
    HDC mdc = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(mdc, handle_);
    BitBlt(dc, left, top, right - left, bottom - top, mdc, left - x, top - y, SRCCOPY);
    SelectObject(mdc, old);
    DeleteDC(mdc);
}

void TBitmap::StretchDraw(HDC dc, const RECT& dest) {
    if (Empty() || dest.left >= dest.right || dest.top >= dest.bottom) return;
    HDC mdc = CreateCompatibleDC(dc);
    // Scaling needs the whole bitmap, so Handle unpacks a picture that is still held as a file.
    HGDIOBJ old = SelectObject(mdc, Handle());
    StretchBlt(dc, dest.left, dest.top, dest.right - dest.left, dest.bottom - dest.top, mdc, 0, 0, width_, height_,
               SRCCOPY);
    // A bitmap must not stay selected in a device context, so the old object goes back before the
    // context is deleted.
    SelectObject(mdc, old);
    DeleteDC(mdc);
}

// ------------------------------------------------------------------ TPicture

TPicture::~TPicture() { delete graphic_; }

void TPicture::Changed() { OnChange(this); }

void TPicture::Clear() {
    delete graphic_;
    graphic_ = nullptr;
    Changed();
}

// Never returns null: if there is no graphic, or one of another kind, an empty bitmap takes its
// place. The picture keeps ownership, so the pointer is good only until the graphic is replaced or
// cleared.
TBitmap* TPicture::Bitmap() {
    auto* b = dynamic_cast<TBitmap*>(graphic_);
    if (!b) {
        delete graphic_;
        graphic_ = b = new TBitmap;
        Changed();
    }
    return b;
}

void TPicture::LoadFromFile(const AnsiString& file_name) {
    const std::string& name = file_name.std_str();
    std::size_t slash = name.find_last_of("/\\");
    std::size_t dot = name.find_last_of('.');
    // A dot before the last slash belongs to a folder: "a.b/photo" has no extension and is
    // refused.
    std::string ext =
        (dot == std::string::npos || (slash != std::string::npos && dot < slash)) ? std::string() : name.substr(dot);
    if (!iequals(ext, ".bmp"))
        throw EInvalidGraphic("Unknown picture file extension (" + ext + ") in \"" + file_name + "\"");
    // Loaded into a separate object first, so that a failed load leaves the present graphic in
    // place and sends no change notice.
    auto* bitmap = new TBitmap;
    try {
        bitmap->LoadFromFile(file_name);
    } catch (...) {
        delete bitmap;
        throw;
    }
    delete graphic_;
    graphic_ = bitmap;
    Changed();
}

// ------------------------------------------------------------------ TImage

TImage::TImage(TComponent* AOwner) : TGraphicControl(AOwner), Picture(new TPicture) {
    Picture->OnChange = TNotifyEvent(this, &TImage::PictureChanged);
    width_ = 105;
    height_ = 105;
}

TImage::~TImage() { delete Picture; }

TImage::Switch& TImage::Switch::operator=(bool on) {
    // Setting the value it already has causes no resizing or repainting.
    if (on != on_) {
        on_ = on;
        owner_->SizingChanged();
    }
    return *this;
}

void TImage::SizingChanged() {
    // Passing the present bounds is enough, as SetBounds replaces the size with the picture's. The
    // repaint is needed even without AutoSize, since the picture may now lie differently within
    // the same bounds.
    if (AutoSize) SetBounds(left_, top_, width_, height_);
    Invalidate();
}

void TImage::PictureChanged(TObject*) { SizingChanged(); }

void TImage::SetBounds(int left, int top, int width, int height) {
    // While AutoSize is on, a picture decides the size; an empty one does not.
    if (AutoSize && Picture && Picture->Width() > 0 && Picture->Height() > 0) {
        width = Picture->Width();
        height = Picture->Height();
    }
    TGraphicControl::SetBounds(left, top, width, height);
}

// The result is relative to the control. Proportional alone only shrinks a picture that does not
// fit; together with Stretch it also enlarges a small one.
RECT TImage::DestRect() const {
    long long w = Picture->Width(), h = Picture->Height();
    const long long cw = width_, ch = height_;
    if (w > 0 && h > 0 && (Stretch || (Proportional && (w > cw || h > ch)))) {
        if (!Proportional) {
            w = cw;
            // Comparing products avoids fractions, and long long gives them room. For a 200 by 100
            // picture in a 105 by 105 control, 200 * 105 > 100 * 105, so the height is 100 * 105 /
            // 200 = 52 and the width 105. Centred, it starts at y = (105 - 52) / 2 = 26.
            h = ch;
        } else if (w * ch > h * cw) {
            // Relatively wider than the control: its width decides.
            h = h * cw / w;
            w = cw;
        } else {
            w = w * ch / h;
            h = ch;
        }
    }
    long long x = 0, y = 0;
    if (Center) {
        x = (cw - w) / 2;
        y = (ch - h) / 2;
    }
    return RECT{LONG(x), LONG(y), LONG(x + w), LONG(y + h)};
}

void TImage::Paint(HDC dc) {
    TGraphic* g = Picture->Graphic();
    if (!g || g->Empty()) return;
    RECT d = DestRect();
    d.left += left_;
    d.right += left_;
    d.top += top_;
    d.bottom += top_;
    // A picture at its own size may be larger than the control, so Draw is given the bounds as
    // clip. A scaled one never exceeds the control and needs none.
    if (d.right - d.left == g->Width() && d.bottom - d.top == g->Height()) g->Draw(dc, d.left, d.top, BoundsRect());
    else g->StretchDraw(dc, d);
}

bool TImage::ReadProperty(const AnsiString& name, const Value& v, Reader& reader) {
    const std::string& n = name.std_str();
    if (iequals(n, "Stretch")) Stretch = as_bool(v);
    else if (iequals(n, "Center")) Center = as_bool(v);
    else if (iequals(n, "Proportional")) Proportional = as_bool(v);
    else if (iequals(n, "Transparent")) Transparent = as_bool(v);
    else if (iequals(n, "AutoSize")) AutoSize = as_bool(v);
    else return TGraphicControl::ReadProperty(name, v, reader);
    return true;
}
