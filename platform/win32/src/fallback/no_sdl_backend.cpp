// Used only while the build has no SDL display backend: only LAYER_BACKEND=headless runs.
#include "../backend.h"

namespace win32 {
void prepare_display_environment() {}
std::unique_ptr<Backend> make_sdl_backend(std::string& error) {
    error = "this build has no display backend";
    return nullptr;
}
}  // namespace win32
