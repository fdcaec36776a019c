// Used only while the build has no SDL display backend: every run is headless.
#include "../backend.h"

namespace layer {
std::unique_ptr<Backend> make_sdl_backend() { return nullptr; }
}  // namespace layer
