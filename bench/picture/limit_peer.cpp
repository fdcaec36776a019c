// The least a viewer that keeps the per-pixel contract can do, with no
// toolkit: read the BMP file whole, store every pixel once in file order
// (rows bottom-up), each under a lock taken and released for that pixel and,
// for a palette picture, after storing its palette entry, then put the
// whole buffer once into a plain X window of the picture's size at (X, Y),
// and wait to be ended.
//   limit_peer FILE X Y
// Reads the uncompressed 4-, 8- and 24-bit files of the picture benchmark.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
std::uint32_t palette[256];

int fail(const char* what) {
    std::fprintf(stderr, "limit_peer: %s\n", what);
    return 1;
}

std::uint32_t u32(const std::vector<std::uint8_t>& b, std::size_t at) {
    return std::uint32_t(b[at]) | std::uint32_t(b[at + 1]) << 8 | std::uint32_t(b[at + 2]) << 16 |
        std::uint32_t(b[at + 3]) << 24;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) return fail("usage: limit_peer FILE X Y");
    const int wx = std::atoi(argv[2]), wy = std::atoi(argv[3]);

    // The file, whole.
    const int fd = open(argv[1], O_RDONLY);
    struct stat st {};
    if (fd < 0 || fstat(fd, &st) != 0) return fail("cannot open the file");
    std::vector<std::uint8_t> file(std::size_t(st.st_size));
    for (std::size_t got = 0; got < file.size();) {
        const ssize_t n = read(fd, file.data() + got, file.size() - got);
        if (n <= 0) return fail("cannot read the file");
        got += std::size_t(n);
    }
    close(fd);

    if (file.size() < 54 || file[0] != 'B' || file[1] != 'M') return fail("not a BMP file");
    const std::uint32_t offset = u32(file, 10);
    const int w = int(u32(file, 18)), h = int(u32(file, 22));
    const int bits = file[28] | file[29] << 8;
    if (u32(file, 14) != 40 || u32(file, 30) != 0 || w <= 0 || h <= 0 || w > 16384 || h > 16384 ||
        (bits != 4 && bits != 8 && bits != 24))
        return fail("not an uncompressed 4-, 8- or 24-bit BMP file");
    const std::size_t stride = std::size_t((w * bits + 31) / 32 * 4);
    const std::uint32_t entries = bits <= 8 ? 1u << bits : 0;
    if (offset < 54 + entries * 4 || offset > file.size() || file.size() - offset < stride * std::size_t(h))
        return fail("the file is shorter than its header says");

    std::vector<std::uint32_t> buffer(std::size_t(w) * std::size_t(h));
    for (int row = 0; row < h; ++row) {
        const int y = h - 1 - row;
        const std::uint8_t* line = file.data() + offset + stride * std::size_t(row);
        for (int x = 0; x < w; ++x) {
            std::uint32_t c;
            if (bits == 24) {
                c = std::uint32_t(line[3 * x]) | std::uint32_t(line[3 * x + 1]) << 8 |
                    std::uint32_t(line[3 * x + 2]) << 16;
            } else {
                const unsigned index = bits == 8 ? line[x] : (x % 2 == 0 ? line[x / 2] >> 4 : line[x / 2] & 15);
                const std::uint8_t* e = file.data() + 54 + 4 * index;
                palette[index] = std::uint32_t(e[0]) | std::uint32_t(e[1]) << 8 | std::uint32_t(e[2]) << 16;
                c = palette[index];
            }
            pthread_mutex_lock(&lock);
            buffer[std::size_t(y) * std::size_t(w) + std::size_t(x)] = c;
            pthread_mutex_unlock(&lock);
        }
    }

    Display* dpy = XOpenDisplay(nullptr);
    if (!dpy) return fail("cannot open the display");
    const int screen = DefaultScreen(dpy);
    Visual* visual = DefaultVisual(dpy, screen);
    if (DefaultDepth(dpy, screen) != 24 || visual->red_mask != 0xFF0000 || visual->green_mask != 0xFF00 ||
        visual->blue_mask != 0xFF)
        return fail("the screen is not 24-bit 0xRRGGBB");
    XSetWindowAttributes attrs{};
    attrs.override_redirect = True;
    attrs.background_pixel = 0xFFFFFF;
    attrs.event_mask = ExposureMask;
    const Window win = XCreateWindow(dpy, RootWindow(dpy, screen), wx, wy, unsigned(w), unsigned(h), 0, 24,
                                     InputOutput, visual, CWOverrideRedirect | CWBackPixel | CWEventMask, &attrs);
    XMapWindow(dpy, win);
    XImage* image = XCreateImage(dpy, visual, 24, ZPixmap, 0, reinterpret_cast<char*>(buffer.data()), unsigned(w),
                                 unsigned(h), 32, w * 4);
    if (!image) return fail("cannot make the image");
    const GC gc = DefaultGC(dpy, screen);
    XPutImage(dpy, win, gc, image, 0, 0, 0, 0, unsigned(w), unsigned(h));
    XFlush(dpy);
    for (;;) {
        XEvent e;
        XNextEvent(dpy, &e);
        if (e.type == Expose && e.xexpose.count == 0) {
            XPutImage(dpy, win, gc, image, 0, 0, 0, 0, unsigned(w), unsigned(h));
            XFlush(dpy);
        }
    }
}
