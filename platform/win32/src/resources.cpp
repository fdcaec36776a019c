// Resources embedded in the executable, found by type and name.
#include <windows.h>
#include <win32/resources.h>

#include <strings.h>

#include <mutex>
#include <string>
#include <vector>

namespace {

// Keeps one process-wide list of embedded resources. Registration appends an entry that points at
// the caller's bytes without copying them, so those must outlive every lookup. FindResourceA
// searches under the same mutex and returns the entry's address as the handle, which LoadResource
// and SizeofResource cast back without locking, since entries are neither changed nor freed.
struct Resource {
    int type;
    std::string name;
    const unsigned char* data;
    std::size_t size;
};

struct Registry {
    std::mutex mutex;
    std::vector<Resource*> entries;
};

// Registrations run during static initialisation, in any order.
Registry& registry() {
    // Not deleted, so it still works while other statics are destroyed at exit.
    static auto* r = new Registry;
    return *r;
}

bool name_matches(const Resource& r, LPCSTR name) {
    if (IS_INTRESOURCE(name)) {
        // Integer name 101 matches the stored "#101". The length test keeps it from matching
        // "#1010" by prefix.
        const std::string id = std::to_string(std::uintptr_t(name));
        return r.name.size() == id.size() + 1 && r.name[0] == '#' && r.name.compare(1, id.size(), id) == 0;
    }
    return strcasecmp(r.name.c_str(), name) == 0;
}

}  // namespace

win32::ResourceRegistration::ResourceRegistration(int type, const char* name, const unsigned char* data,
                                                  std::size_t size) {
    auto& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    r.entries.push_back(new Resource{type, name ? name : "", data, size});
}

HRSRC WINAPI FindResourceA(HMODULE, LPCSTR name, LPCSTR type) {
    if (!name || !type || !IS_INTRESOURCE(type)) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return nullptr;
    }
    int t = int(std::uintptr_t(type));
    auto& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    // With duplicate type and name, the entry registered first wins.
    for (Resource* e : r.entries)
        if (e->type == t && name_matches(*e, name)) return reinterpret_cast<HRSRC>(e);
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
}

HGLOBAL WINAPI LoadResource(HMODULE, HRSRC res) {
    if (!res) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return const_cast<unsigned char*>(reinterpret_cast<Resource*>(res)->data);
}

LPVOID WINAPI LockResource(HGLOBAL data) { return data; }

DWORD WINAPI SizeofResource(HMODULE, HRSRC res) {
    if (!res) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    return DWORD(reinterpret_cast<Resource*>(res)->size);
}
