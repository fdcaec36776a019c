// fopen for programs linked with --wrap=fopen: names by the layer's case rule,
// special files refused instead of waited on.
#include <layer/files.h>

#include <cstdio>

extern "C" FILE* __wrap_fopen(const char* path, const char* mode) {
    return layer::open_file(path, mode);
}
