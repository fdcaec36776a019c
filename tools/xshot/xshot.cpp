/*
 * Queries and captures X windows through Xlib and moves images between memory and PNG files.
 * Window searches first collect the tree into a list and then query its entries one by one, so a
 * window may be gone by the time it is asked about. An ErrorTrap turns that into an empty result
 * or, for the screen grab, an exception. The traps share one global error code, and a new trap
 * clears it, so they must not be nested or used from several threads at once.
 */
#include "xshot/xshot.h"

#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <png.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>

namespace xshot {
namespace {

// Windows of other clients may vanish at any moment; an X error on them must
// not end our process the way Xlib's default handler does.
int g_last_error = 0;
int record_error(Display*, XErrorEvent* e) {
    g_last_error = e->error_code;
    return 0;
}

class ErrorTrap {
public:
    // The sync comes before the switch so that errors of earlier requests still reach the previous
    // handler and are not blamed on the trapped ones.
    explicit ErrorTrap(Display* dpy) : dpy_(dpy) {
        XSync(dpy_, False);
        g_last_error = 0;
        old_ = XSetErrorHandler(record_error);
    }
    // No sync happens here, so a request without a reply needs a call to failed() before the trap
    // ends, or its error reaches the restored handler.
    ~ErrorTrap() { XSetErrorHandler(old_); }
    bool failed() {
        // Xlib queues requests and errors come back later; the round trip makes sure those of all
        // requests so far have been recorded.
        XSync(dpy_, False);
        return g_last_error != 0;
    }

private:
    Display* dpy_;
    int (*old_)(Display*, XErrorEvent*) = nullptr;
};

int shift_of(unsigned long mask) {
    // Without this check the loop would never end for an empty mask. For 0xFF00 the result is 8.
    if (mask == 0) return 0;
    int s = 0;
    while (!(mask & 1)) {
        mask >>= 1;
        ++s;
    }
    return s;
}

// Scales a masked channel to 8 bits.
std::uint32_t channel(unsigned long pixel, unsigned long mask) {
    if (mask == 0) return 0;
    const int s = shift_of(mask);
    const unsigned long m = mask >> s;
    const unsigned long v = (pixel & mask) >> s;
    // Dividing by the channel's own maximum maps full intensity to 255 at any depth: with a 5-bit
    // mask m is 31, so 31 gives 255 and 16 gives 131.
    return m == 0xFF ? std::uint32_t(v) : std::uint32_t(v * 255 / m);
}

std::optional<std::string> text_property(Display* dpy, Window w, Atom prop, Atom type) {
    Atom actual = None;
    int format = 0;
    unsigned long n = 0, after = 0;
    unsigned char* data = nullptr;
    // The length limit counts 32-bit units, so at most 262144 bytes of text are fetched.
    if (XGetWindowProperty(dpy, w, prop, 0, 1 << 16, False, type, &actual, &format, &n, &after, &data) != Success)
        return std::nullopt;
    std::optional<std::string> out;
    if (data && actual != None && format == 8) out = std::string(reinterpret_cast<char*>(data), n);
    if (data) XFree(data);
    return out;
}

// Appends each child before its own subtree: a root holding A and B, with C inside A, gives A, C,
// B. The starting window is not added. If a window vanishes before its query, only its subtree is
// missing.
void collect(Display* dpy, Window w, std::vector<Window>& out) {
    Window root = 0, parent = 0;
    Window* kids = nullptr;
    unsigned int n = 0;
    if (!XQueryTree(dpy, w, &root, &parent, &kids, &n)) return;
    std::vector<Window> children(kids, kids + n);
    if (kids) XFree(kids);
    for (Window c : children) {
        out.push_back(c);
        collect(dpy, c, out);
    }
}

}  // namespace

Image grab(Display* dpy, int x, int y, int w, int h) {
    if (w <= 0 || h <= 0) throw std::runtime_error("xshot: empty rectangle");
    const int screen = DefaultScreen(dpy);
    const int sw = DisplayWidth(dpy, screen), sh = DisplayHeight(dpy, screen);
    Image img;
    img.width = w;
    img.height = h;
    // Everything starts as off-screen and the visible part is copied over it, so a rectangle
    // wholly outside the screen returns without asking the server for pixels.
    img.px.assign(std::size_t(w) * std::size_t(h), kOffScreen);

    // XGetImage fails on any part beyond the root, so only the visible part is asked for.
    const int x0 = std::max(x, 0), y0 = std::max(y, 0);
    // With x = -10 and w = 50 the visible columns are 0 to 39, and they land in image columns 10
    // to 49.
    const int x1 = std::min(x + w, sw), y1 = std::min(y + h, sh);
    if (x0 >= x1 || y0 >= y1) return img;

    ErrorTrap trap(dpy);
    auto destroy = [](XImage* i) { XDestroyImage(i); };
    std::unique_ptr<XImage, decltype(destroy)> xi(
        XGetImage(dpy, RootWindow(dpy, screen), x0, y0, unsigned(x1 - x0), unsigned(y1 - y0), AllPlanes, ZPixmap),
        destroy);
    if (trap.failed() || !xi) throw std::runtime_error("xshot: XGetImage failed");

    // In this layout a pixel already is a 0x00RRGGBB word apart from its top byte. That byte must
    // be cleared, or a black pixel with 0xFF there would equal kOffScreen.
    const bool fast = xi->bits_per_pixel == 32 && xi->red_mask == 0xFF0000 && xi->green_mask == 0xFF00 &&
        xi->blue_mask == 0xFF && xi->byte_order == LSBFirst;
    for (int row = 0; row < y1 - y0; ++row) {
        std::uint32_t* dst = &img.px[std::size_t(row + y0 - y) * std::size_t(w) + std::size_t(x0 - x)];
        if (fast) {
            const auto* src = reinterpret_cast<const std::uint32_t*>(xi->data + std::size_t(row) * xi->bytes_per_line);
            for (int col = 0; col < x1 - x0; ++col) dst[col] = src[col] & 0xFFFFFFu;
        } else {
            for (int col = 0; col < x1 - x0; ++col) {
                // XGetPixel deals with the image's depth and byte order, which leaves only the
                // channel masks to apply.
                const unsigned long p = XGetPixel(xi.get(), col, row);
                dst[col] = channel(p, xi->red_mask) << 16 | channel(p, xi->green_mask) << 8 | channel(p, xi->blue_mask);
            }
        }
    }
    return img;
}

Image grab_screen(Display* dpy) {
    const int screen = DefaultScreen(dpy);
    return grab(dpy, 0, 0, DisplayWidth(dpy, screen), DisplayHeight(dpy, screen));
}

void write_png(const std::string& path, const Image& img) {
    if (img.width <= 0 || img.height <= 0) throw std::runtime_error("xshot: nothing to write");
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) throw std::runtime_error("xshot: cannot create " + path + ": " + std::strerror(errno));
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // Allocated before setjmp, so that a jump back from libpng does not skip the vector's
    // construction or destruction.
    std::vector<unsigned char> row(std::size_t(img.width) * 3);
    // libpng reports errors in the calls below by jumping back here with a non-zero value, so this
    // branch cleans up for them as well as for failed allocations.
    if (!png || !info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(f);
        throw std::runtime_error("xshot: cannot write " + path);
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, png_uint_32(img.width), png_uint_32(img.height), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < img.height; ++y) {
        for (int x = 0; x < img.width; ++x) {
            const std::uint32_t p = img.at(x, y);
            // The top byte is dropped, so kOffScreen pixels are written as black.
            row[std::size_t(x) * 3 + 0] = static_cast<unsigned char>(p >> 16);
            row[std::size_t(x) * 3 + 1] = static_cast<unsigned char>(p >> 8);
            row[std::size_t(x) * 3 + 2] = static_cast<unsigned char>(p);
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // Buffered data may reach the disk only now, so a full disk can first show up here.
    if (std::fclose(f) != 0) throw std::runtime_error("xshot: cannot write " + path);
}

Image read_png(const std::string& path) {
    png_image pi{};
    pi.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&pi, path.c_str()))
        throw std::runtime_error("xshot: cannot read " + path + ": " + pi.message);
    pi.format = PNG_FORMAT_BGRA;  // little-endian 0xAARRGGBB words
    Image img;
    img.width = int(pi.width);
    img.height = int(pi.height);
    img.px.resize(std::size_t(pi.width) * pi.height);
    // A row stride of 0 means tightly packed rows, which matches the size of px.
    if (!png_image_finish_read(&pi, nullptr, img.px.data(), 0, nullptr)) {
        png_image_free(&pi);
        throw std::runtime_error("xshot: cannot decode " + path + ": " + pi.message);
    }
    // Alpha is cleared, not blended: 0x80FF0000 becomes plain red. Opaque black would otherwise
    // equal kOffScreen.
    for (auto& p : img.px) p &= 0xFFFFFFu;
    return img;
}

std::optional<Geometry> geometry(Display* dpy, Window w) {
    ErrorTrap trap(dpy);
    XWindowAttributes a{};
    if (!XGetWindowAttributes(dpy, w, &a) || trap.failed()) return std::nullopt;
    Window child = 0;
    int rx = 0, ry = 0;
    // The attributes give a position relative to the parent, so the window's inner origin is
    // translated to the root instead. If it lands at 102 with a border of 2 and a width of 300,
    // the result is x = 100 and width = 304.
    if (!XTranslateCoordinates(dpy, w, a.root, 0, 0, &rx, &ry, &child) || trap.failed()) return std::nullopt;
    // The outer corner lies outside the border.
    return Geometry{rx - a.border_width, ry - a.border_width, a.width + 2 * a.border_width,
                    a.height + 2 * a.border_width, a.map_state == IsViewable};
}

std::optional<std::string> title(Display* dpy, Window w) {
    ErrorTrap trap(dpy);
    auto t = text_property(dpy, w, XInternAtom(dpy, "_NET_WM_NAME", False), XInternAtom(dpy, "UTF8_STRING", False));
    if (!t) t = text_property(dpy, w, XA_WM_NAME, AnyPropertyType);
    // Checked after both lookups, so an error in either one discards the text.
    if (trap.failed()) return std::nullopt;
    return t;
}

std::optional<long> pid_of(Display* dpy, Window w) {
    ErrorTrap trap(dpy);
    Atom actual = None;
    int format = 0;
    unsigned long n = 0, after = 0;
    unsigned char* data = nullptr;
    std::optional<long> out;
    // Xlib hands out format 32 items as longs, even where a long has 64 bits, hence the cast
    // below.
    if (XGetWindowProperty(dpy, w, XInternAtom(dpy, "_NET_WM_PID", False), 0, 1, False, XA_CARDINAL, &actual, &format,
                           &n, &after, &data) == Success &&
        data && format == 32 && n == 1)
        out = *reinterpret_cast<long*>(data);
    if (data) XFree(data);
    if (trap.failed()) return std::nullopt;
    return out;
}

std::optional<Window> transient_for(Display* dpy, Window w) {
    ErrorTrap trap(dpy);
    ::Window owner = None;
    const Status got = XGetTransientForHint(dpy, w, &owner);
    // A hint that names no window counts as no hint.
    if (trap.failed() || !got || owner == None) return std::nullopt;
    return Window(owner);
}

std::vector<Window> all_windows(Display* dpy) {
    ErrorTrap trap(dpy);
    std::vector<Window> out;
    // One trap covers the whole walk; errors are ignored because collect already skips what it
    // cannot query.
    collect(dpy, DefaultRootWindow(dpy), out);
    (void)trap.failed();
    return out;
}

std::vector<Window> windows_named(Display* dpy, const std::string& name) {
    std::vector<Window> out;
    for (Window w : all_windows(dpy))
        if (title(dpy, w) == name) out.push_back(w);
    return out;
}

// A window without a pid yields an empty optional, which equals no number, so it is never matched.
std::vector<Window> windows_of_pid(Display* dpy, long pid) {
    std::vector<Window> out;
    for (Window w : all_windows(dpy))
        if (pid_of(dpy, w) == pid) out.push_back(w);
    return out;
}

void send_close_request(Display* dpy, Window w) {
    ErrorTrap trap(dpy);
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = w;
    ev.xclient.message_type = XInternAtom(dpy, "WM_PROTOCOLS", False);
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = long(XInternAtom(dpy, "WM_DELETE_WINDOW", False));
    ev.xclient.data.l[1] = CurrentTime;
    // An empty event mask delivers the event to the window's own client.
    XSendEvent(dpy, w, False, NoEventMask, &ev);
    // Sending gets no reply, so the closing failed() call waits for a possible error while the
    // trap can still absorb it.
    XFlush(dpy);
    (void)trap.failed();
}

}  // namespace xshot
