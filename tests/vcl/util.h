// Shared pieces of the component library tests.
#ifndef VCL_TEST_UTIL_H
#define VCL_TEST_UTIL_H

#include "ProbeForm.h"

#include <win32/testing.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vcltest {

inline constexpr int kScreenW = 1024;
inline constexpr int kScreenH = 768;

// A probe form read from `description`; deleted with the pointer.
struct FormDeleter {
    void operator()(TForm* f) const { delete f; }
};
using FormPtr = std::unique_ptr<TProbeForm, FormDeleter>;
FormPtr make_form(const std::string& description);

// A description of TProbeForm with the given lines inside the root object
// (after the form's own properties).
std::string probe_description(const std::string& body, const std::string& form_properties = "");

// Handles every pending message.
void pump();

// A fresh directory that is the current one for the object's lifetime.
class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    std::string path() const { return path_; }

private:
    std::string path_;
    std::string previous_;
};

void write_file(const std::string& path, const std::string& bytes);
// A bottom-up 24-bit BMP; pixel (x, y) is rgb(x, y) as 0x00RRGGBB.
void write_bmp24(const std::string& path, int w, int h, const std::function<std::uint32_t(int, int)>& rgb);

// The pixel at client point (x, y) of a top-level window, from its surface.
std::uint32_t client_pixel(HWND hwnd, int x, int y);
std::uint32_t to_rgb(COLORREF c);

// Records the message boxes shown and closes each with the key given.
struct BoxRecord {
    std::string text;
    std::string caption;
    HWND owner = nullptr;
    bool owner_enabled = true;
};
struct BoxInfo {
    HWND box = nullptr;
    HWND ok_button = nullptr;
};
class BoxWatcher {
public:
    // `close` ends the box (default: Enter).
    explicit BoxWatcher(std::function<void(const BoxInfo&)> close = {});
    ~BoxWatcher();
    std::vector<BoxRecord> boxes;
    std::vector<RECT> rects;  // each box's outer rectangle
};
void press_key(int vk);
// Mouse down and up at a screen point.
void click_at(int x, int y);
// The screen point at the centre of a window.
POINT centre_of(HWND hwnd);

}  // namespace vcltest

#endif
