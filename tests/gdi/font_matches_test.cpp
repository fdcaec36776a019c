// The remembered font matches, each case a start of its own: this program
// run again as a child with a chosen cache, drawing a caption and a label on
// the headless backend. A remembered file that is not a font (a FIFO, a
// device, a folder, a damaged font, a wrong face) falls back to fontconfig
// and is replaced; a cache folder or file that is not the user's alone is
// neither read nor written.
#include <windows.h>

#include <win32/testing.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "gdi_test_util.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
namespace lt = win32::testing;

// ------------------------------------------------------------- the child

constexpr int kCaptionBlank = 1, kLabelBlank = 2;

HWND shown(const char* title) {
    HWND h = lt::make_plain_window("FontMatchesProbe");
    SetWindowTextA(h, title);
    ShowWindow(h, SW_SHOW);
    return h;
}

// A caption with a title and one without, and a label in the programs' own
// face: what a start shows first.
int draw() {
    lt::use_headless(1024, 768);
    HWND titled = shown("Form1");
    HWND untitled = shown("");
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
    const lt::Image a = lt::window_snapshot(titled), b = lt::window_snapshot(untitled);
    int differ = 0;
    // The caption band: below the top of the frame, above the client area.
    for (int y = 4; y < 23 && y < a.height && y < b.height; ++y)
        for (int x = 0; x < a.width && x < b.width; ++x) differ += a.at(x, y) != b.at(x, y);

    MemSurface s(200, 40);
    HFONT font = CreateFontA(-11, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "MS Sans Serif");
    HGDIOBJ old = SelectObject(s.dc, font);
    TextOutA(s.dc, 4, 4, "Frame", 5);
    SelectObject(s.dc, old);
    DeleteObject(font);
    int inked = 0;
    for (std::uint32_t p : s.pixels()) inked += p != 0xFFFFFF;
    return (differ > 10 ? 0 : kCaptionBlank) | (inked > 10 ? 0 : kLabelBlank);
}

// ------------------------------------------------------------ the parent

std::string self;

struct Start {
    bool ended = false;  // within the deadline; otherwise killed
    int status = -1;  // exit status, or -1 when killed by a signal
    std::string err;  // what it said on standard error
};

// Runs the child with these variables set (a value) or removed (none), in
// `cwd`; killed when it is not done within a generous deadline.
Start start(const std::vector<std::pair<std::string, std::optional<std::string>>>& env, const std::string& cwd) {
    std::vector<std::string> vars;
    for (char** e = environ; *e; ++e) {
        const std::string v = *e;
        bool changed = false;
        for (const auto& [name, value] : env) changed |= v.compare(0, name.size() + 1, name + "=") == 0;
        if (!changed) vars.push_back(v);
    }
    for (const auto& [name, value] : env)
        if (value) vars.push_back(name + "=" + *value);
    std::vector<char*> envp;
    for (std::string& v : vars) envp.push_back(v.data());
    envp.push_back(nullptr);

    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) return {};
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, out[1], 2);
    posix_spawn_file_actions_addchdir_np(&fa, cwd.c_str());
    std::string arg0 = self, arg1 = "--draw";
    char* argv[] = {arg0.data(), arg1.data(), nullptr};
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, self.c_str(), &fa, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&fa);
    ::close(out[1]);
    Start s;
    if (rc != 0) {
        ::close(out[0]);
        return s;
    }
    // Its standard error closes when it ends.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    bool open = true;
    while (open) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        pollfd p{out[0], POLLIN, 0};
        if (::poll(&p, 1, int(left.count())) <= 0) continue;
        char buf[4096];
        const ssize_t n = ::read(out[0], buf, sizeof buf);
        if (n > 0) s.err.append(buf, std::size_t(n));
        open = n > 0 || (n < 0 && errno == EINTR);
    }
    ::close(out[0]);
    s.ended = !open;
    if (open) ::kill(pid, SIGKILL);
    int st = 0;
    ::waitpid(pid, &st, 0);
    s.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return s;
}

// The lines the child said itself (a sanitizer's report aside).
std::string said(const std::string& err) {
    const std::string me = fs::path(self).filename().string() + ": ";
    std::string out;
    std::istringstream in(err);
    for (std::string line; std::getline(in, line);)
        if (line.rfind(me, 0) == 0) out += line + '\n';
    return out;
}

std::string text_of(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void put(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// The match lines of a file, in order.
std::vector<std::string> matches(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (line.rfind("match\t", 0) == 0) out.push_back(line);
    return out;
}

// Field n (from 0) of a tab-separated line.
std::string field(const std::string& line, int n) {
    std::size_t at = 0;
    for (int i = 0; i < n; ++i) at = line.find('\t', at) + 1;
    return line.substr(at, line.find('\t', at) - at);
}

// The file with every match naming `path` with face `index` instead.
std::string planted(const std::string& text, const std::string& path, int index) {
    std::ostringstream out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("match\t", 0) == 0) {
            std::string f[8];
            for (int i = 0; i < 8; ++i) f[i] = field(line, i);
            f[4] = path;
            f[5] = std::to_string(index);
            line = f[0];
            for (int i = 1; i < 8; ++i) line += "\t" + f[i];
        }
        out << line << '\n';
    }
    return out.str();
}

struct Look {
    bool there = false;
    mode_t mode = 0;
    uid_t uid = 0;
    ino_t ino = 0;
    off_t size = 0;
    bool operator==(const Look&) const = default;
};
Look look(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return {};
    return {true, st.st_mode, st.st_uid, st.st_ino, st.st_size};
}

// A home of its own for each start, removed afterwards.
struct Home {
    std::string dir;
    Home() {
        char t[] = "/tmp/font_matches_XXXXXX";
        dir = ::mkdtemp(t) ? t : "";
        fs::create_directories(dir + "/work");
        fs::create_directories(dir + "/planted");
    }
    ~Home() {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    std::string cache() const { return dir + "/cache"; }
    std::string folder() const { return cache() + "/pixgraph"; }
    std::string file() const { return folder() + "/font-matches"; }
    Start run() const { return start({{"HOME", dir}, {"XDG_CACHE_HOME", cache()}}, dir + "/work"); }
};

// The file fontconfig's answers make in the home's fresh cache, with the
// drawing checked.
struct Fresh {
    std::string text;
    std::string font;  // the file of its first match
};
Fresh fresh(const Home& h) {
    const Start s = h.run();
    EXPECT_TRUE(s.ended) << "the first start hung";
    EXPECT_EQ(s.status, 0) << s.err;
    Fresh f{text_of(h.file()), ""};
    const auto lines = matches(f.text);
    EXPECT_FALSE(lines.empty()) << "nothing remembered:\n" << f.text;
    if (!lines.empty()) f.font = field(lines[0], 4);
    return f;
}

TEST(FontMatches, AFreshCacheIsTheUsersAlone) {
    Home h;
    const Start s = h.run();
    ASSERT_TRUE(s.ended) << "the start hung";
    EXPECT_EQ(s.status, 0) << s.err;
    EXPECT_EQ(said(s.err), "");
    EXPECT_EQ(look(h.cache()).mode, S_IFDIR | 0700);
    EXPECT_EQ(look(h.folder()).mode, S_IFDIR | 0700);
    const Look file = look(h.file());
    EXPECT_TRUE(S_ISREG(file.mode));
    EXPECT_EQ(file.mode & 0133, 0u) << std::oct << file.mode;
    EXPECT_FALSE(matches(text_of(h.file())).empty());
    // Nothing else is left in the folder.
    int entries = 0;
    for (const auto& e : fs::directory_iterator(h.folder())) entries += e.path().filename() != "font-matches";
    EXPECT_EQ(entries, 0);
}

TEST(FontMatches, AFileThatIsNotTheFontFallsBackToFontconfigAndIsReplaced) {
    std::string font;  // fontconfig's answer, copied into the cases
    {
        Home h;
        font = fresh(h).font;
    }
    ASSERT_FALSE(font.empty());
    struct Case {
        const char* name;
        // Makes the remembered file in `dir` and says its path.
        std::function<std::string(const std::string& dir)> make;
        int index;
        bool kept;  // a good font: used as it is, and the file is left alone
    };
    const auto copy_of = [&](const std::string& dir, std::size_t bytes) {
        std::string bytes_of = text_of(font);
        bytes_of.resize(std::min(bytes, bytes_of.size()));
        put(dir + "/copy.ttf", bytes_of);
        return dir + "/copy.ttf";
    };
    const auto fifo = [](const std::string& dir) {
        EXPECT_EQ(::mkfifo((dir + "/pipe.ttf").c_str(), 0600), 0);
        return dir + "/pipe.ttf";
    };
    const std::vector<Case> cases = {
        {"FIFO", fifo, 0, false},
        {"missing", [](const std::string& dir) { return dir + "/none.ttf"; }, 0, false},
        {"folder",
         [](const std::string& dir) {
             fs::create_directory(dir + "/folder.ttf");
             return dir + "/folder.ttf";
         },
         0, false},
        {"device", [](const std::string&) { return std::string("/dev/zero"); }, 0, false},
        {"text file",
         [](const std::string& dir) {
             put(dir + "/text.ttf", "not a font at all\n");
             return dir + "/text.ttf";
         },
         0, false},
        {"truncated font", [&](const std::string& dir) { return copy_of(dir, 2048); }, 0, false},
        {"font cut in half", [&](const std::string& dir) { return copy_of(dir, text_of(font).size() / 2); }, 0, false},
        {"face index the file has not", [&](const std::string& dir) { return copy_of(dir, std::size_t(-1)); }, 7,
         false},
        {"link to a FIFO",
         [&](const std::string& dir) {
             fs::create_symlink(fifo(dir), dir + "/link.ttf");
             return dir + "/link.ttf";
         },
         0, false},
        {"link to a font",
         [&](const std::string& dir) {
             fs::create_symlink(copy_of(dir, std::size_t(-1)), dir + "/link.ttf");
             return dir + "/link.ttf";
         },
         0, true},
        {"font", [&](const std::string& dir) { return copy_of(dir, std::size_t(-1)); }, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Home h;
        const Fresh base = fresh(h);
        const std::string path = c.make(h.dir + "/planted");
        const std::string plant = planted(base.text, path, c.index);
        put(h.file(), plant);
        const Look before = look(path);
        // A second name of the planted file: a file written in place would change it too.
        fs::create_hard_link(h.file(), h.dir + "/planted/old-matches");

        const Start s = h.run();
        EXPECT_TRUE(s.ended) << "the start hung";
        if (!s.ended) continue;
        EXPECT_EQ(s.status, 0) << "blank text (1: caption, 2: label); " << s.err;
        EXPECT_EQ(look(path), before) << "the remembered file was changed";
        const std::string now = text_of(h.file());
        if (c.kept) {
            EXPECT_EQ(now, plant);
            EXPECT_EQ(said(s.err), "");
        } else {
            // Every face asked for again, the answers written to a new file.
            EXPECT_EQ(matches(now), matches(base.text)) << now;
            EXPECT_EQ(text_of(h.dir + "/planted/old-matches"), plant) << "written in place";
            // One line for the file, however many faces named it.
            const std::size_t said = s.err.find("does not open as a font");
            EXPECT_NE(said, std::string::npos) << s.err;
            EXPECT_EQ(s.err.find("does not open as a font", said + 1), std::string::npos) << s.err;
        }
    }
}

// Locales that give fontconfig the same default languages give the same
// matches: the file made under one is used under the other as it is.
TEST(FontMatches, ALocaleOfTheSameLanguagesUsesTheFileAsItIs) {
    using Env = std::vector<std::pair<std::string, std::optional<std::string>>>;
    // Only the named settings set; the other three removed.
    const auto locale = [](Env set) {
        for (const char* name : {"FC_LANG", "LC_ALL", "LC_CTYPE", "LANG"}) {
            bool named = false;
            for (const auto& [n, v] : set) named |= n == name;
            if (!named) set.emplace_back(name, std::nullopt);
        }
        return set;
    };
    struct Case {
        const char* name;
        Env first, second;
        bool kept;
    };
    const std::vector<Case> cases = {
        {"C, then C.UTF-8", {{"LANG", "C"}}, {{"LANG", "C.UTF-8"}}, true},
        {"C.UTF-8, then none", {{"LANG", "C.UTF-8"}}, {}, true},
        {"C, then POSIX for characters", {{"LANG", "C"}}, {{"LANG", "C"}, {"LC_CTYPE", "POSIX"}}, true},
        {"C, then Russian", {{"LANG", "C"}}, {{"LANG", "ru_RU.UTF-8"}}, false},
        {"C, then Russian over it", {{"LANG", "C"}}, {{"LANG", "C"}, {"LC_ALL", "ru_RU.UTF-8"}}, false},
        {"C, then fontconfig's own list", {{"LANG", "C"}}, {{"LANG", "C"}, {"FC_LANG", "ru:fr"}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Home h;
        const auto run = [&](const Env& set) {
            Env env = locale(set);
            env.emplace_back("HOME", h.dir);
            env.emplace_back("XDG_CACHE_HOME", h.cache());
            const Start s = start(env, h.dir + "/work");
            EXPECT_TRUE(s.ended) << "the start hung";
            EXPECT_EQ(s.status, 0) << s.err;
        };
        run(c.first);
        const std::string made = text_of(h.file());
        ASSERT_FALSE(matches(made).empty()) << made;
        // A second name holds the first file's inode, so a file written anew
        // cannot get its number.
        const std::string first = h.dir + "/planted/first-matches";
        fs::create_hard_link(h.file(), first);
        run(c.second);
        if (c.kept) {
            EXPECT_EQ(look(h.file()).ino, look(first).ino) << "written again";
            EXPECT_EQ(text_of(h.file()), made);
        } else {
            EXPECT_NE(look(h.file()).ino, look(first).ino) << "not asked again";
            EXPECT_NE(text_of(h.file()), made);
        }
    }
}

TEST(FontMatches, ARelativeCacheHomeIsIgnored) {
    Home h;
    const Start s = start({{"HOME", h.dir}, {"XDG_CACHE_HOME", "relative/cache"}}, h.dir + "/work");
    ASSERT_TRUE(s.ended) << "the start hung";
    EXPECT_EQ(s.status, 0) << s.err;
    EXPECT_FALSE(fs::exists(h.dir + "/work/relative")) << "the cache went to the current folder";
    EXPECT_FALSE(matches(text_of(h.dir + "/.cache/pixgraph/font-matches")).empty());
}

TEST(FontMatches, ACacheThatOthersCanChangeIsNeitherReadNorWritten) {
    const passwd* nobody = ::getpwnam("nobody");
    struct Case {
        const char* name;
        std::function<void(const Home&)> change;
        bool needs_root;
    };
    const auto to_nobody = [&](const std::string& path) {
        EXPECT_EQ(::lchown(path.c_str(), nobody->pw_uid, nobody->pw_gid), 0) << path;
    };
    const std::vector<Case> cases = {
        {"cache folder writable by all", [](const Home& h) { fs::permissions(h.cache(), fs::perms(0777)); }, false},
        {"folder writable by all", [](const Home& h) { fs::permissions(h.folder(), fs::perms(0777)); }, false},
        {"folder writable by the group", [](const Home& h) { fs::permissions(h.folder(), fs::perms(0770)); }, false},
        {"file writable by all", [](const Home& h) { fs::permissions(h.file(), fs::perms(0666)); }, false},
        {"file writable by the group", [](const Home& h) { fs::permissions(h.file(), fs::perms(0660)); }, false},
        {"folder of another user", [&](const Home& h) { to_nobody(h.folder()); }, true},
        {"file of another user", [&](const Home& h) { to_nobody(h.file()); }, true},
        {"cache folder of another user", [&](const Home& h) { to_nobody(h.cache()); }, true},
        {"file a link",
         [](const Home& h) {
             fs::rename(h.file(), h.dir + "/planted/elsewhere");
             fs::create_symlink(h.dir + "/planted/elsewhere", h.file());
         },
         false},
        {"folder a link",
         [](const Home& h) {
             fs::rename(h.folder(), h.dir + "/planted/folder");
             fs::create_symlink(h.dir + "/planted/folder", h.folder());
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needs_root && (::geteuid() != 0 || !nobody)) {
            ADD_FAILURE() << "needs root and a user nobody to give files to";
            continue;
        }
        Home h;
        const Fresh base = fresh(h);
        // Were it read, the text file would be refused as a font and the
        // file rewritten.
        put(h.dir + "/planted/text.ttf", "not a font\n");
        const std::string plant = planted(base.text, h.dir + "/planted/text.ttf", 0);
        put(h.file(), plant);
        fs::permissions(h.file(), fs::perms(0600));
        c.change(h);
        const Look cache = look(h.cache()), folder = look(h.folder()), file = look(h.file());

        const Start s = h.run();
        EXPECT_TRUE(s.ended) << "the start hung";
        if (!s.ended) continue;
        EXPECT_EQ(s.status, 0) << "blank text (1: caption, 2: label); " << s.err;
        EXPECT_NE(s.err.find("font matches are not remembered"), std::string::npos) << s.err;
        EXPECT_EQ(s.err.find("does not open as a font"), std::string::npos) << "read: " << s.err;
        EXPECT_EQ(look(h.cache()), cache);
        EXPECT_EQ(look(h.folder()), folder);
        EXPECT_EQ(look(h.file()), file);
        EXPECT_EQ(text_of(h.file()), plant);
        int entries = 0;
        for (const auto& e : fs::directory_iterator(h.folder())) entries += e.path().filename() != "font-matches";
        EXPECT_EQ(entries, 0) << "a file was made in the folder";
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--draw") == 0) return draw();
    self = fs::canonical("/proc/self/exe").string();
    ::signal(SIGPIPE, SIG_IGN);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
