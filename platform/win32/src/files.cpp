#include <layer/files.h>

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

#include <cstring>

std::string layer::resolve_name_case(const char* name) {
    if (!name) return {};
    std::string as_is = name;
    if (as_is.empty() || std::strpbrk(name, "/\\")) return as_is;
    struct stat st;
    if (lstat(name, &st) == 0) return as_is;
    DIR* dir = opendir(".");
    if (!dir) return as_is;
    std::string found;
    while (dirent* e = readdir(dir)) {
        if (strcasecmp(e->d_name, name) == 0 && (found.empty() || std::strcmp(e->d_name, found.c_str()) < 0))
            found = e->d_name;
    }
    closedir(dir);
    return found.empty() ? as_is : found;
}
