// Remembered font matches: a small text file in the user's cache folder.
//   pixgraph-font-matches 1
//   env <name> <value>            (or "env <name>" when unset)
//   stamp <path> <stamp>          what the file or folder was ("-": missing)
//   match <face> <bold> <italic> <path> <index> <file bold> <file italic>
// Fields are separated by tabs; a name or path with a tab or a line break
// is never remembered.
#include "font_matches.h"

#include "libraries.h"

#include <win32/ascii.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <map>
#include <set>
#include <sstream>
#include <tuple>
#include <vector>

namespace win32 {

namespace {

constexpr const char* header = "pixgraph-font-matches 1";
constexpr off_t max_size = 1 << 20;

// What fontconfig reads from the environment, or what decides where it looks.
constexpr const char* settings[] = {"FONTCONFIG_FILE",
                                    "FONTCONFIG_PATH",
                                    "FONTCONFIG_SYSROOT",
                                    "HOME",
                                    "XDG_CONFIG_HOME",
                                    "XDG_DATA_HOME",
                                    "XDG_CACHE_HOME",
                                    "FC_LANG",
                                    "LC_ALL",
                                    "LC_CTYPE",
                                    "LANG"};

using Key = std::tuple<std::string, bool, bool>;

struct Memory {
    bool loaded = false;
    std::map<Key, FontFileMatch> matches;  // valid ones only
};

Memory& memory() {
    static Memory& m = *new Memory;  // used until the process ends
    return m;
}

bool plain(const std::string& s) { return s.find_first_of("\t\r\n") == std::string::npos; }

std::vector<std::string> fields(const std::string& line) {
    std::vector<std::string> out;
    std::size_t at = 0;
    while (true) {
        const std::size_t tab = line.find('\t', at);
        out.push_back(line.substr(at, tab == std::string::npos ? std::string::npos : tab - at));
        if (tab == std::string::npos) return out;
        at = tab + 1;
    }
}

std::string stamp_of(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return "-";
    std::ostringstream s;
    s << st.st_mtim.tv_sec << '.' << st.st_mtim.tv_nsec << ' ' << st.st_size << ' ' << st.st_ino << ' ' << st.st_mode;
    return s.str();
}

std::string env_or(const char* name, const std::string& otherwise) {
    const char* v = std::getenv(name);
    return v && *v ? std::string(v) : otherwise;
}

std::string home() { return env_or("HOME", ""); }

// A path below `base`, or nothing without one.
std::string below(const std::string& base, const char* rest) { return base.empty() ? base : base + rest; }

// The folder of the file, or empty when there is no home to keep it in.
std::string folder() {
    std::string cache = env_or("XDG_CACHE_HOME", below(home(), "/.cache"));
    return cache.empty() ? "" : cache + "/pixgraph";
}

std::string parent(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos || slash == 0 ? "/" : path.substr(0, slash);
}

bool read_text(const std::string& path, std::string& text) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) return false;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > max_size) {
        ::close(fd);
        return false;
    }
    text.resize(std::size_t(st.st_size));
    std::size_t got = 0;
    while (got < text.size()) {
        const ssize_t n = ::read(fd, text.data() + got, text.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += std::size_t(n);
    }
    ::close(fd);
    text.resize(got);
    return true;
}

// The remembered matches, if every line is well formed and everything they
// were made under is as it was.
void load(Memory& m) {
    m.loaded = true;
    const std::string dir = folder();
    std::string text;
    if (dir.empty() || !read_text(dir + "/font-matches", text)) return;
    std::istringstream in(text);
    std::string line;
    if (!std::getline(in, line) || line != header) return;
    std::set<std::string> seen;
    std::map<Key, FontFileMatch> found;
    while (std::getline(in, line)) {
        const std::vector<std::string> f = fields(line);
        if (f[0] == "env" && (f.size() == 2 || f.size() == 3)) {
            const char* now = std::getenv(f[1].c_str());
            if (f.size() == 2 ? now != nullptr : (!now || f[2] != now)) return;
            seen.insert(f[1]);
        } else if (f[0] == "stamp" && f.size() == 3) {
            if (stamp_of(f[1]) != f[2]) return;
        } else if (f[0] == "match" && f.size() == 8) {
            FontFileMatch fm;
            fm.path = f[4];
            char* end = nullptr;
            const long index = std::strtol(f[5].c_str(), &end, 10);
            if (f[5].empty() || *end || index < 0 || index > 0xFFFF || fm.path.empty()) return;
            fm.index = int(index);
            fm.bold = f[6] == "1";
            fm.italic = f[7] == "1";
            found[Key(f[1], f[2] == "1", f[3] == "1")] = fm;
        } else {
            return;
        }
    }
    // Made under other settings of the environment: not to be trusted.
    for (const char* name : settings)
        if (!seen.count(name)) return;
    m.matches = std::move(found);
}

void add_list(FcStrList* list, std::set<std::string>& out) {
    if (!list) return;
    while (FcChar8* s = font_library()->FcStrListNext(list)) out.insert(reinterpret_cast<const char*>(s));
    font_library()->FcStrListDone(list);
}

// Writes the file anew: a fresh file of our own, renamed over the old one.
void save(const Memory& m) {
    const FontLibrary* fc = font_library();
    const std::string dir = folder();
    if (!fc || dir.empty()) return;
    std::set<std::string> files, folders;
    add_list(fc->FcConfigGetConfigFiles(nullptr), files);
    add_list(fc->FcConfigGetFontDirs(nullptr), folders);
    // Where a file added or removed would change the configuration.
    for (const std::string& f : files) folders.insert(parent(f));
    const std::string config = env_or("XDG_CONFIG_HOME", below(home(), "/.config"));
    const std::string data = env_or("XDG_DATA_HOME", below(home(), "/.local/share"));
    for (const std::string& p :
         {config, below(config, "/fontconfig"), data, below(data, "/fonts"), below(home(), "/.fonts"),
          below(home(), "/.fonts.conf"), below(home(), "/.fonts.conf.d")})
        if (!p.empty()) folders.insert(p);
    std::ostringstream out;
    out << header << '\n';
    for (const char* name : settings) {
        const char* v = std::getenv(name);
        if (v && !plain(v)) return;
        out << "env\t" << name << (v ? std::string("\t") + v : std::string()) << '\n';
    }
    for (const auto& [key, fm] : m.matches) files.insert(fm.path);
    for (const std::set<std::string>* set : {&files, &folders})
        for (const std::string& p : *set) {
            if (!plain(p)) return;
            out << "stamp\t" << p << '\t' << stamp_of(p) << '\n';
        }
    for (const auto& [key, fm] : m.matches)
        out << "match\t" << std::get<0>(key) << '\t' << std::get<1>(key) << '\t' << std::get<2>(key) << '\t' << fm.path
            << '\t' << fm.index << '\t' << fm.bold << '\t' << fm.italic << '\n';
    const std::string text = out.str();

    if (::mkdir(parent(dir).c_str(), 0700) != 0 && errno != EEXIST) return;
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return;
    std::string temp = dir + "/.font-matches-XXXXXX";
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) return;
    std::size_t put = 0;
    while (put < text.size()) {
        const ssize_t n = ::write(fd, text.data() + put, text.size() - put);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        put += std::size_t(n);
    }
    const bool ok = ::close(fd) == 0 && put == text.size();
    if (!ok || ::rename(temp.c_str(), (dir + "/font-matches").c_str()) != 0) ::unlink(temp.c_str());
}

}  // namespace

bool remembered_font_match(const std::string& face, bool bold, bool italic, FontFileMatch& out) {
    Memory& m = memory();
    if (!m.loaded) load(m);
    const auto it = m.matches.find(Key(lower(face), bold, italic));
    if (it == m.matches.end()) return false;
    out = it->second;
    return true;
}

void remember_font_match(const std::string& face, bool bold, bool italic, const FontFileMatch& fm) {
    Memory& m = memory();
    if (!m.loaded) load(m);
    const std::string name = lower(face);
    if (!plain(name) || !plain(fm.path) || fm.path.empty()) return;
    m.matches[Key(name, bold, italic)] = fm;
    save(m);
}

}  // namespace win32
