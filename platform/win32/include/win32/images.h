// What the layer tells about pictures it could not load, and bitmap files
// kept as read until their pixels are needed.
#ifndef LAYER_IMAGES_H
#define LAYER_IMAGES_H

#include <windows.h>

#include <win32/bitmap_file.h>

#include <memory>
#include <string>
#include <vector>

namespace win32 {

// Why the last LoadImageA of this thread failed (empty after a success).
const char* last_image_error();

// A bitmap file read whole and checked as LoadImageA reads it. Its pixels
// stay in the file's bytes: a part can be drawn without unpacking the rest.
class BitmapPicture {
public:
    BitmapPicture() = default;
    BitmapPicture(const BitmapPicture&) = delete;
    BitmapPicture& operator=(const BitmapPicture&) = delete;
    int width() const { return file_.width(); }
    int height() const { return file_.height(); }
    bool in_parts() const { return file_.in_parts(); }
    // The whole picture as the DIB section LoadImageA makes; null when it
    // cannot be made, last_image_error() and GetLastError() telling why.
    HBITMAP bitmap() const;
    // Copies the part `part` of the picture (clipped to it) onto `dc` at
    // (x, y), unpacking only that part. Only for a picture in parts.
    void draw(HDC dc, int x, int y, RECT part) const;

private:
    friend std::unique_ptr<BitmapPicture> read_bitmap_picture(const char* name);
    std::string path_;
    std::vector<unsigned char> bytes_;
    BitmapFile file_;
};

// Reads the bitmap file `name` (found by the case rule); null when
// LoadImageA would fail on it, last_image_error() and GetLastError() set
// as it sets them.
std::unique_ptr<BitmapPicture> read_bitmap_picture(const char* name);

}  // namespace win32

#endif
