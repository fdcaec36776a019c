// fopen for programs linked with --wrap=fopen: case-blind file names.
#include <layer/files.h>

#include <cstdio>

extern "C" FILE* __real_fopen(const char* path, const char* mode);

extern "C" FILE* __wrap_fopen(const char* path, const char* mode) {
    if (!path) return __real_fopen(path, mode);
    std::string resolved = layer::resolve_name_case(path);
    return __real_fopen(resolved.c_str(), mode);
}
