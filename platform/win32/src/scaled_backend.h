// Top-level windows shown at a whole-number factor on screens that ask for
// one, as Windows stretches programs that do not say they are DPI-aware.
#ifndef LAYER_SCALED_BACKEND_H
#define LAYER_SCALED_BACKEND_H

#include <win32/backend.h>

#include <memory>
#include <string>

namespace win32 {

// The largest factor taken from any setting.
inline constexpr int kMaxScale = 8;

// The factor windows are shown at. LAYER_SCALE (a whole number from 1)
// wins; then GDK_SCALE; then the X resources' Xft.dpi divided by 96 and
// rounded down. Settings that are not such numbers count as absent.
int choose_scale(const char* layer_scale, const char* gdk_scale, const std::string& x_resources);

// The dots per inch an X resource string (RESOURCE_MANAGER) gives Xft.dpi;
// 0 when it gives none.
double xft_dpi(const std::string& x_resources);

// `inner` with every window `factor` times as large on the screen, each
// pixel a factor x factor block, and the screen, input and places in the
// layer's units. `factor` 1 gives `inner` itself.
std::unique_ptr<Backend> make_scaled_backend(std::unique_ptr<Backend> inner, int factor);

}  // namespace win32

#endif
