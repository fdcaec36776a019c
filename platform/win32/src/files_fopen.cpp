// fopen for programs linked with --wrap=fopen: names by the layer's case rule,
// special files refused instead of waited on.
#include <win32/files.h>

#include <cstdio>

extern "C" FILE* __wrap_fopen(const char* path, const char* mode) { return win32::open_file(path, mode); }
