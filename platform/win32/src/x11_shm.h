// The SDL backend on X11: a window's pixels put on the screen straight from
// the layer's shared storage (MIT-SHM), with no window surface of SDL's.
#ifndef LAYER_X11_SHM_H
#define LAYER_X11_SHM_H

#include <SDL.h>

#include <cstdint>
#include <memory>

struct _XDisplay;
struct _XGC;
struct _XImage;

namespace win32 {

class ShmPresenter {
public:
    // Null when the window's pixels are not 0x00RRGGBB in 32 bits or the
    // server has no shared memory extension.
    static std::unique_ptr<ShmPresenter> make(_XDisplay* d, unsigned long xid);
    ~ShmPresenter();
    ShmPresenter(const ShmPresenter&) = delete;
    ShmPresenter& operator=(const ShmPresenter&) = delete;

    // Still worth trying: the server has not refused a block.
    bool usable() const { return usable_; }
    // Takes `changed` of the pixels to put; false, with nothing taken, when
    // they are not in shared storage the server can attach. The server
    // holds the block from here on, so it may be freed before show().
    bool stage(const std::uint32_t* px, int width, int height, int pitch, const SDL_Rect& changed);
    // Puts what was staged and waits for the server to have read it.
    bool show();

private:
    ShmPresenter(_XDisplay* d, unsigned long xid, void* visual, int depth, int opcode);
    bool attach(int id, const void* base);
    void detach();

    _XDisplay* d_;
    unsigned long xid_;
    void* visual_;
    int depth_;
    int opcode_;  // the extension's requests
    _XGC* gc_ = nullptr;
    bool usable_ = true;
    struct Segment;
    std::unique_ptr<Segment> seg_;  // the block the server holds
    _XImage* image_ = nullptr;  // the staged pixels' shape
    SDL_Rect staged_{};
};

}  // namespace win32

#endif
