// Registration of resources embedded in an executable (see
// cmake/resources.cmake); FindResourceA looks them up by type and name.
#ifndef LAYER_RESOURCES_H
#define LAYER_RESOURCES_H

#include <cstddef>

namespace win32 {

struct ResourceRegistration {
    ResourceRegistration(int type, const char* name, const unsigned char* data, std::size_t size);
};

}  // namespace win32

#endif
