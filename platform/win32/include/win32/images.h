// What the layer tells about pictures it could not load.
#ifndef LAYER_IMAGES_H
#define LAYER_IMAGES_H

namespace win32 {

// Why the last LoadImageA of this thread failed (empty after a success).
const char* last_image_error();

}  // namespace win32

#endif
