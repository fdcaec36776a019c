// Remembered font matches: a small text file in the user's cache folder.
//   pixgraph-font-matches 1
//   env <name> <value>            (or "env <name>" when unset)
//   stamp <path> <stamp>          what the file or folder was ("-": missing)
//   match <face> <bold> <italic> <path> <index> <file bold> <file italic>
// Fields are separated by tabs; a name or path with a tab or a line break
// is never remembered.
#include "font_matches.h"

#include <SDL_ttf.h>
#include <fontconfig/fontconfig.h>

#include <win32/ascii.h>
#include <win32/files.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <sstream>
#include <string_view>

namespace win32 {

namespace {

constexpr std::string_view header = "pixgraph-font-matches 1";
constexpr std::uint64_t max_size = 1 << 20;
constexpr const char* folder_name = "pixgraph";
constexpr const char* file_name = "font-matches";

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

// Of those, the ones that choose fontconfig's default languages.
constexpr const char* language_settings[] = {"FC_LANG", "LC_ALL", "LC_CTYPE", "LANG"};

using Key = FontMatchesText::Key;

struct Memory {
    bool loaded = false;
    bool refused = false;  // the folder or file is not safe to use: left alone
    std::map<Key, FontFileMatch> matches;  // valid ones only
    std::map<std::pair<std::string, int>, bool> opens;  // files checked, with their face index
};

Memory& memory() {
    static Memory& m = *new Memory;  // used until the process ends
    return m;
}

void say(const std::string& what) { std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, what.c_str()); }

bool plain(const std::string& s) { return s.find_first_of("\t\r\n") == std::string::npos; }

std::vector<std::string_view> fields(std::string_view line) {
    std::vector<std::string_view> out;
    while (true) {
        const std::size_t tab = line.find('\t');
        out.push_back(line.substr(0, tab));
        if (tab == std::string_view::npos) return out;
        line.remove_prefix(tab + 1);
    }
}

bool flag(std::string_view s, bool& out) {
    if (s != "0" && s != "1") return false;
    out = s == "1";
    return true;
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

// The user's cache folder: XDG_CACHE_HOME where it is an absolute path (a
// relative one is to be ignored), else ~/.cache; empty without a home.
std::string cache_home() {
    const std::string set = env_or("XDG_CACHE_HOME", "");
    if (set[0] == '/') return set;
    const std::string h = home();
    return h[0] == '/' ? h + "/.cache" : "";
}

std::string parent(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos || slash == 0 ? "/" : path.substr(0, slash);
}

// Nobody but the user (or root, for a shared parent like /tmp whose sticky
// bit keeps others from moving what is ours) can change what is in it.
bool ours(const struct stat& st, bool root_allowed) {
    const bool owner = st.st_uid == ::geteuid() || (root_allowed && st.st_uid == 0);
    const bool others_write = (st.st_mode & (S_IWGRP | S_IWOTH)) != 0;
    return owner && (!others_write || (root_allowed && (st.st_mode & S_ISVTX)));
}

// A plain file of the user's that no one else can write.
bool own_file(const struct stat& st) { return S_ISREG(st.st_mode) && ours(st, false); }

// The folder the file is kept in, open, made first when `make`; -1 when
// there is none. `unsafe` says it is there but is not ours alone, a link, or
// not a folder: then it is neither read nor written.
int open_folder(bool make, bool& unsafe, std::string& where) {
    unsafe = false;
    const std::string base = cache_home();
    if (base.empty()) return -1;
    where = base;
    if (make && ::mkdir(base.c_str(), 0700) != 0 && errno != EEXIST) return -1;
    // The cache folder itself may be a link (to another disk); what it names counts.
    const int b = ::open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (b < 0) return -1;
    struct stat st {};
    if (::fstat(b, &st) != 0 || !ours(st, true)) {
        ::close(b);
        unsafe = true;
        return -1;
    }
    where = base + '/' + folder_name;
    if (make && ::mkdirat(b, folder_name, 0700) != 0 && errno != EEXIST) {
        ::close(b);
        return -1;
    }
    const int d = ::openat(b, folder_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    const int why = errno;
    ::close(b);
    if (d < 0) {
        unsafe = why != ENOENT;
        return -1;
    }
    if (::fstat(d, &st) != 0 || !ours(st, false)) {
        ::close(d);
        unsafe = true;
        return -1;
    }
    return d;
}

// The file's text; false when there is none to use. `unsafe` says it is
// there but is not a plain file of the user's alone.
bool read_text(int dir, std::string& text, bool& unsafe) {
    struct stat st {};
    if (::fstatat(dir, file_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
        unsafe = errno != ENOENT;
        return false;
    }
    // Looked at before it is opened, so a FIFO or device is never opened.
    if (!own_file(st)) {
        unsafe = true;
        return false;
    }
    const int fd = ::openat(dir, file_name, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return false;
    if (::fstat(fd, &st) != 0 || !own_file(st)) {
        ::close(fd);
        unsafe = true;
        return false;
    }
    const bool read = read_whole_file(fd, max_size, text) == WholeRead::ok;
    ::close(fd);
    return read;
}

void refuse(Memory& m, const std::string& where) {
    if (m.refused) return;
    m.refused = true;
    m.matches.clear();
    say(where + " is another user's, a link, or others can write it: font matches are not remembered there");
}

// The languages fontconfig matches for by default under these settings:
// FC_LANG, else the locale (LC_ALL, LC_CTYPE, LANG, the first one set), a
// list split at colons, each entry normalised by fontconfig itself ("C",
// "POSIX" and "C.UTF-8" are all English); English when none is left.
// Matches made under the same languages are the same matches, so a change
// between such locales does not send every start back to fontconfig.
template <typename Get>
std::string default_languages(Get get) {
    std::string_view list;
    for (const char* name : language_settings) {
        const char* v = get(name);
        if (v && *v) {
            list = v;
            break;
        }
    }
    std::string out;
    while (!list.empty()) {
        const std::size_t colon = list.find(':');
        const std::string item(list.substr(0, colon));
        list.remove_prefix(colon == std::string_view::npos ? list.size() : colon + 1);
        if (item.empty()) continue;
        if (FcChar8* n = FcLangNormalize(reinterpret_cast<const FcChar8*>(item.c_str()))) {
            out += reinterpret_cast<const char*>(n);
            out += ':';
            FcStrFree(n);
        }
    }
    return out.empty() ? "en:" : out;
}

bool language_setting(const std::string& name) {
    for (const char* l : language_settings)
        if (name == l) return true;
    return false;
}

// The remembered matches, if every line is well formed and everything they
// were made under is as it was.
void load(Memory& m) {
    m.loaded = true;
    bool unsafe = false;
    std::string where;
    const int dir = open_folder(false, unsafe, where);
    if (dir < 0) {
        if (unsafe) refuse(m, where);
        return;
    }
    std::string text;
    const bool got = read_text(dir, text, unsafe);
    ::close(dir);
    if (unsafe) refuse(m, where + '/' + file_name);
    FontMatchesText file;
    if (!got || !parse_font_matches(text, file)) return;
    std::set<std::string> seen;
    std::map<std::string, std::string> languages_then;
    for (const auto& [name, value] : file.env) {
        seen.insert(name);
        if (language_setting(name)) {
            if (value) languages_then[name] = *value;
            continue;
        }
        const char* now = std::getenv(name.c_str());
        if (value ? (!now || *value != now) : now != nullptr) return;
    }
    // Made under other settings of the environment: not to be trusted.
    for (const char* name : settings)
        if (!seen.count(name)) return;
    const auto then = [&](const char* name) {
        const auto it = languages_then.find(name);
        return it == languages_then.end() ? nullptr : it->second.c_str();
    };
    if (default_languages(then) != default_languages([](const char* name) { return std::getenv(name); })) return;
    for (const auto& [path, stamp] : file.stamps)
        if (stamp_of(path) != stamp) return;
    m.matches = std::move(file.matches);
}

// The file opens as a font with that face index and has glyphs to draw, as
// fontconfig's own answer would: a FIFO, device or folder is never opened.
bool opens_as_font(const FontFileMatch& fm) {
    struct stat st {};
    if (::stat(fm.path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    const int fd = ::open(fm.path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return false;
    // What was opened, which may not be what was looked at.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return false;
    }
    FILE* f = ::fdopen(fd, "rb");
    if (!f) {
        ::close(fd);
        return false;
    }
    SDL_RWops* rw = SDL_RWFromFP(f, SDL_TRUE);
    if (!rw) {
        std::fclose(f);
        return false;
    }
    TTF_Font* font = TTF_OpenFontIndexRW(rw, 1, 12, fm.index);
    if (!font) return false;
    // A glyph's outline is read, which a font cut short may not have.
    int min_x = 0, max_x = 0, min_y = 0, max_y = 0, advance = 0;
    const bool ok = TTF_GlyphMetrics32(font, 'A', &min_x, &max_x, &min_y, &max_y, &advance) == 0 && advance > 0;
    TTF_CloseFont(font);
    return ok;
}

void add_list(FcStrList* list, std::set<std::string>& out) {
    if (!list) return;
    while (FcChar8* s = FcStrListNext(list)) out.insert(reinterpret_cast<const char*>(s));
    FcStrListDone(list);
}

// A fresh file of our own in the folder, open for writing; its name in `name`.
int make_temp(int dir, std::string& name) {
    static std::atomic<unsigned> made{0};
    for (int attempt = 0; attempt < 16; ++attempt) {
        const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
        name = ".font-matches-" + std::to_string(::getpid()) + '-' + std::to_string(made++) + '-' +
            std::to_string(now & 0xFFFFFF);
        const int fd = ::openat(dir, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

// Writes the file anew: a fresh file of our own, renamed over the old one.
void save(Memory& m) {
    if (m.refused) return;
    std::set<std::string> files, folders;
    add_list(FcConfigGetConfigFiles(nullptr), files);
    add_list(FcConfigGetFontDirs(nullptr), folders);
    // Where a file added or removed would change the configuration.
    for (const std::string& f : files) folders.insert(parent(f));
    const std::string config = env_or("XDG_CONFIG_HOME", below(home(), "/.config"));
    const std::string data = env_or("XDG_DATA_HOME", below(home(), "/.local/share"));
    for (const std::string& p :
         {config, below(config, "/fontconfig"), data, below(data, "/fonts"), below(home(), "/.fonts"),
          below(home(), "/.fonts.conf"), below(home(), "/.fonts.conf.d")})
        if (!p.empty()) folders.insert(p);
    FontMatchesText file;
    for (const char* name : settings) {
        const char* v = std::getenv(name);
        if (v && !plain(v)) return;
        file.env.emplace_back(name, v ? std::optional<std::string>(v) : std::nullopt);
    }
    for (const auto& [key, fm] : m.matches) files.insert(fm.path);
    for (const std::set<std::string>* set : {&files, &folders})
        for (const std::string& p : *set) {
            if (!plain(p)) return;
            file.stamps.emplace_back(p, stamp_of(p));
        }
    file.matches = m.matches;
    const std::string text = format_font_matches(file);

    bool unsafe = false;
    std::string where;
    const int dir = open_folder(true, unsafe, where);
    if (dir < 0) {
        if (unsafe) refuse(m, where);
        return;
    }
    // What is there now must be ours to replace.
    struct stat st {};
    if (::fstatat(dir, file_name, &st, AT_SYMLINK_NOFOLLOW) == 0 ? !own_file(st) : errno != ENOENT) {
        ::close(dir);
        refuse(m, where + '/' + file_name);
        return;
    }
    std::string temp;
    const int fd = make_temp(dir, temp);
    if (fd >= 0) {
        // Closed whether or not the write went through.
        const bool written = write_all(fd, text.data(), text.size());
        const bool closed = ::close(fd) == 0;
        const bool ok = written && closed;
        if (!ok || ::renameat(dir, temp.c_str(), dir, file_name) != 0) ::unlinkat(dir, temp.c_str(), 0);
    }
    ::close(dir);
}

}  // namespace

bool parse_font_matches(const std::string& text, FontMatchesText& out) {
    out = {};
    std::string_view rest(text);
    bool first = true;
    while (!rest.empty()) {
        const std::size_t end = rest.find('\n');
        const std::string_view line = rest.substr(0, end);
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
        if (first) {
            if (line != header) return false;
            first = false;
            continue;
        }
        const std::vector<std::string_view> f = fields(line);
        if (f[0] == "env" && (f.size() == 2 || f.size() == 3)) {
            out.env.emplace_back(std::string(f[1]), f.size() == 3 ? std::optional<std::string>(f[2]) : std::nullopt);
        } else if (f[0] == "stamp" && f.size() == 3) {
            out.stamps.emplace_back(std::string(f[1]), std::string(f[2]));
        } else if (f[0] == "match" && f.size() == 8) {
            FontFileMatch fm;
            fm.path = f[4];
            bool bold = false, italic = false;
            const auto [end_index, error] = std::from_chars(f[5].data(), f[5].data() + f[5].size(), fm.index);
            if (fm.path.empty() || error != std::errc() || end_index != f[5].data() + f[5].size() || f[5].empty() ||
                fm.index < 0 || fm.index > 0xFFFF || !flag(f[2], bold) || !flag(f[3], italic) || !flag(f[6], fm.bold) ||
                !flag(f[7], fm.italic))
                return false;
            out.matches[Key(std::string(f[1]), bold, italic)] = fm;
        } else {
            return false;
        }
    }
    return !first;
}

std::string format_font_matches(const FontMatchesText& file) {
    std::string out(header);
    out += '\n';
    for (const auto& [name, value] : file.env) out += "env\t" + name + (value ? '\t' + *value : std::string()) + '\n';
    for (const auto& [path, stamp] : file.stamps) out += "stamp\t" + path + '\t' + stamp + '\n';
    for (const auto& [key, fm] : file.matches)
        out += "match\t" + std::get<0>(key) + '\t' + (std::get<1>(key) ? '1' : '0') + '\t' +
            (std::get<2>(key) ? '1' : '0') + '\t' + fm.path + '\t' + std::to_string(fm.index) + '\t' +
            (fm.bold ? '1' : '0') + '\t' + (fm.italic ? '1' : '0') + '\n';
    return out;
}

bool remembered_font_match(const std::string& face, bool bold, bool italic, FontFileMatch& out) {
    Memory& m = memory();
    if (!m.loaded) load(m);
    const auto it = m.matches.find(Key(lower(face), bold, italic));
    if (it == m.matches.end()) return false;
    // Several faces name the same file: it is opened once.
    const auto [checked, first] = m.opens.try_emplace(std::make_pair(it->second.path, it->second.index), false);
    if (first) checked->second = opens_as_font(it->second);
    if (!checked->second) {
        // Forgotten: fontconfig's answer takes its place in the file.
        if (first)
            say("the remembered font file " + it->second.path + " (face " + std::to_string(it->second.index) +
                ") does not open as a font; fontconfig is asked again");
        m.matches.erase(it);
        return false;
    }
    out = it->second;
    return true;
}

void remember_font_match(const std::string& face, bool bold, bool italic, const FontFileMatch& fm) {
    Memory& m = memory();
    if (!m.loaded) load(m);
    const std::string name = lower(face);
    if (m.refused || !plain(name) || !plain(fm.path) || fm.path.empty()) return;
    m.matches[Key(name, bold, italic)] = fm;
    save(m);
}

}  // namespace win32
