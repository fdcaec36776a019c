// File names as Windows treats them: letters in either case name one file.
#ifndef LAYER_FILES_H
#define LAYER_FILES_H

#include <string>

namespace layer {

// For a name without a directory part that does not exist as written, the
// entry of the current directory whose name differs only in case (the first
// one in byte order when several do); otherwise the name unchanged.
std::string resolve_name_case(const char* name);

}  // namespace layer

#endif
