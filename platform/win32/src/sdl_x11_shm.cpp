// Presenting on X11 from the layer's own pixels: the server attaches the
// shared block that holds a window's storage and copies from it itself,
// instead of the layer copying into a window surface of SDL's (a second
// buffer of the window's size).
#include "x11_shm.h"
#include "pixel_store.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>

#include <mutex>

namespace win32 {

namespace {

constexpr int kShmAttach = 1;  // the extension's minor opcode of ShmAttach

// The error of an attach, caught while it is waited for: a server on another
// machine, or one not allowed to read the block, refuses it. Other errors
// go to the handler that was there.
std::mutex trap_mutex;
int shm_opcode = 0;
bool trapped = false;
int (*handler_before)(Display*, XErrorEvent*) = nullptr;
int trap(Display* d, XErrorEvent* e) {
    if (e->request_code == shm_opcode && e->minor_code == kShmAttach) {
        trapped = true;
        return 0;
    }
    return handler_before ? handler_before(d, e) : 0;
}

}  // namespace

struct ShmPresenter::Segment {
    XShmSegmentInfo info{};
};

std::unique_ptr<ShmPresenter> ShmPresenter::make(Display* d, unsigned long xid) {
    int opcode = 0, first_event = 0, first_error = 0;
    if (!d || !xid || !XQueryExtension(d, "MIT-SHM", &opcode, &first_event, &first_error)) return nullptr;
    XWindowAttributes a{};
    if (!XGetWindowAttributes(d, xid, &a) || !a.visual) return nullptr;
    // The layer's pixels as they are: bytes B, G, R, X.
    const std::uint32_t probe = 1;
    const bool little = *reinterpret_cast<const unsigned char*>(&probe) == 1;
    if (a.depth != 24 || a.visual->red_mask != 0xFF0000 || a.visual->green_mask != 0xFF00 ||
        a.visual->blue_mask != 0xFF || ImageByteOrder(d) != (little ? LSBFirst : MSBFirst))
        return nullptr;
    return std::unique_ptr<ShmPresenter>(new ShmPresenter(d, xid, a.visual, a.depth, opcode));
}

ShmPresenter::ShmPresenter(Display* d, unsigned long xid, void* visual, int depth, int opcode)
    : d_(d), xid_(xid), visual_(visual), depth_(depth), opcode_(opcode) {}

ShmPresenter::~ShmPresenter() {
    detach();
    if (gc_) XFreeGC(d_, gc_);
}

void ShmPresenter::detach() {
    if (image_) {
        image_->data = nullptr;  // the layer's, not Xlib's to free
        XDestroyImage(image_);
        image_ = nullptr;
    }
    if (seg_) {
        XShmDetach(d_, &seg_->info);
        XFlush(d_);
        seg_.reset();
    }
    staged_ = SDL_Rect{};
}

bool ShmPresenter::attach(int id, const void* base) {
    detach();
    auto seg = std::make_unique<Segment>();
    seg->info.shmid = id;
    seg->info.shmaddr = static_cast<char*>(const_cast<void*>(base));
    seg->info.readOnly = True;
    bool refused;
    {
        std::lock_guard<std::mutex> lock(trap_mutex);
        shm_opcode = opcode_;
        trapped = false;
        handler_before = XSetErrorHandler(trap);
        const Status sent = XShmAttach(d_, &seg->info);
        XSync(d_, False);
        XSetErrorHandler(handler_before);
        handler_before = nullptr;
        refused = !sent || trapped;
    }
    if (refused) {
        usable_ = false;
        return false;
    }
    seg_ = std::move(seg);
    return true;
}

bool ShmPresenter::stage(const std::uint32_t* px, int width, int height, int pitch, const SDL_Rect& changed) {
    if (!usable_ || !px || width <= 0 || height <= 0 || pitch != width * 4) return false;
    SharedPixels block;
    if (!shared_pixels(px, block)) return false;
    const auto offset = std::size_t(reinterpret_cast<const char*>(px) - static_cast<const char*>(block.base));
    if (offset + std::size_t(pitch) * std::size_t(height) > block.bytes) return false;
    if (!seg_ || seg_->info.shmid != block.id) {
        // A new block: the server copies from it only once it holds it.
        if (!attach(block.id, block.base)) return false;
    }
    if (!image_ || image_->width != width || image_->height != height ||
        image_->data != reinterpret_cast<const char*>(px)) {
        if (image_) {
            image_->data = nullptr;
            XDestroyImage(image_);
        }
        image_ = XShmCreateImage(d_, static_cast<Visual*>(visual_), unsigned(depth_), ZPixmap,
                                 reinterpret_cast<char*>(const_cast<std::uint32_t*>(px)), &seg_->info, unsigned(width),
                                 unsigned(height));
        if (!image_ || image_->bits_per_pixel != 32 || image_->bytes_per_line != pitch) {
            if (image_) {
                image_->data = nullptr;
                XDestroyImage(image_);
                image_ = nullptr;
            }
            usable_ = false;
            return false;
        }
        staged_ = SDL_Rect{0, 0, width, height};  // new pixels or a new size: all of them
    }
    SDL_Rect r = changed;
    const SDL_Rect bounds{0, 0, width, height};
    if (!SDL_IntersectRect(&r, &bounds, &r)) return true;
    if (staged_.w > 0) SDL_UnionRect(&staged_, &r, &r);
    staged_ = r;
    return true;
}

bool ShmPresenter::show() {
    const SDL_Rect r = staged_;
    staged_ = SDL_Rect{};
    if (r.w <= 0 || r.h <= 0 || !image_) return true;
    if (!gc_) gc_ = XCreateGC(d_, xid_, 0, nullptr);
    if (!gc_) return false;
    XShmPutImage(d_, xid_, gc_, image_, r.x, r.y, r.x, r.y, unsigned(r.w), unsigned(r.h), False);
    // As SDL does after its own put: the picture is on the screen when this
    // returns, and requests do not pile up behind a busy server.
    XSync(d_, False);
    return true;
}

}  // namespace win32
