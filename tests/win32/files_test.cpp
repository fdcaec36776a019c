// The layer's files: one case rule for every part of a name, special files
// refused without waiting on them, and the new file a replacement is written
// to.
#include <windows.h>

#include <win32/files.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Exercises the file layer in throwaway folders: how a name's case is resolved, which entries are
// refused on opening, and how a file is replaced through a new one beside it. Nearly every test
// makes a Scratch first, because the relative names used afterwards land in the current folder,
// and then compares contents and the folder's listing. A replacement goes from begin_replacement
// through writing and closing to a rename over the target, which the replace helper does in one
// call. Where a check needs another user or a fatal signal it runs in a child process, which
// reports by exit status or by a byte on a pipe.
void write(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

// A file that can't be opened reads as an empty string, so the checks compare with text that is
// not empty.
std::string read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Reads from the descriptor's current position until end of file or an error, and leaves closing
// it to the caller.
std::string read_fd(int fd) {
    std::string s;
    char buf[256];
    for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;) s.append(buf, std::size_t(n));
    return s;
}

// A fresh folder, the current one for the life of the object.
class Scratch {
public:
    // The old folder is remembered before the change so that the destructor can go back. mkdtemp
    // replaces the X's inside tmpl itself, so dir_ may only be set after it.
    Scratch() {
        old_ = fs::current_path();
        std::string tmpl = (fs::temp_directory_path() / "layer_files_XXXXXX").string();
        if (!mkdtemp(tmpl.data())) std::abort();
        dir_ = tmpl;
        fs::current_path(dir_);
    }
    // Leaves the folder before removing it. The owner's rights are added back first because a test
    // may have made the folder read-only, which would stop its entries from being deleted. The
    // error_code forms keep a failure from throwing out of a destructor.
    ~Scratch() {
        fs::current_path(old_);
        std::error_code ec;
        fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(dir_, ec);
    }
    const fs::path& path() const { return dir_; }
    // Lists one level only, sorted by byte, so capitals come before small letters and "lab_2.BMP"
    // stands before "lab_2.bmp". Expected lists have to be written in that order.
    std::vector<std::string> entries(const fs::path& sub = ".") const {
        std::vector<std::string> out;
        for (auto& e : fs::directory_iterator(dir_ / sub)) out.push_back(e.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    }

private:
    fs::path old_, dir_;
};

// Makes each entry: a name ending in '/' is a folder, anything else a file
// holding its own name.
void make(const std::vector<std::string>& names) {
    // Entries are made in the order given and write creates no folders, so a folder has to stand
    // before the files in it. Names must not be empty, as back() is asked of each.
    for (const std::string& n : names) {
        if (n.back() == '/') fs::create_directories(n);
        else write(n, n);
    }
}

// ------------------------------------------------------------------ the case rule

TEST(CaseRule, EveryPartOfANameStandsForTheEntryFirstInByteOrder) {
    // Each part is settled on its own, from the left. With "sub" and "Sub" both there, "SUB/x.bmp"
    // becomes "Sub/x.bmp" because 'S' sorts before 's', even though x.bmp exists only in "sub". A
    // part that matches nothing keeps the spelling asked for, which is how a new file's name gets
    // through.
    struct Case {
        const char* name;
        std::vector<std::string> folder;
        const char* asked;
        const char* found;
    } cases[] = {
        {"as written", {"lab_2.bmp"}, "lab_2.bmp", "lab_2.bmp"},
        {"another case", {"lab_2.bmp"}, "LAB_2.BMP", "lab_2.bmp"},
        {"mixed case", {"CAT16.bmp"}, "cat16.BMP", "CAT16.bmp"},
        // Twins: the same entry whichever spelling is asked, even one that exists as written.
        {"twins, the later asked", {"lab_2.bmp", "lab_2.BMP"}, "lab_2.bmp", "lab_2.BMP"},
        {"twins, the earlier asked", {"lab_2.bmp", "lab_2.BMP"}, "lab_2.BMP", "lab_2.BMP"},
        {"twins, neither asked", {"lab_2.bmp", "lab_2.BMP"}, "Lab_2.Bmp", "lab_2.BMP"},
        {"three of them", {"cat16.bmp", "CAT16.BMP", "CAT16.bmp"}, "cat16.bmp", "CAT16.BMP"},
        {"capitals first", {"a.bmp", "A.bmp", "B.bmp"}, "a.BMP", "A.bmp"},
        {"no such file", {"lab_2.bmp"}, "missing.bmp", "missing.bmp"},
        {"a prefix is not a match", {"lab_2.bmp"}, "lab_2.bm", "lab_2.bm"},
        {"empty", {}, "", ""},
        // Folders too, twins by the same rule.
        {"dot folder", {"lab_2.bmp"}, "./LAB_2.BMP", "./lab_2.bmp"},
        {"a folder", {"Pictures/", "Pictures/CAT16.bmp"}, "pictures/cat16.bmp", "Pictures/CAT16.bmp"},
        {"nested", {"a/", "a/B/", "a/B/c.bmp"}, "A/b/C.BMP", "a/B/c.bmp"},
        {"twin folders", {"sub/", "Sub/", "sub/x.bmp", "Sub/y.bmp"}, "SUB/x.bmp", "Sub/x.bmp"},
        {"below a missing folder", {"x.bmp"}, "None/X.BMP", "None/X.BMP"},
        {"new file in a folder", {"Out/"}, "out/New.BMP", "Out/New.BMP"},
        {"dot dot", {"d/", "e.bmp"}, "D/../E.BMP", "d/../e.bmp"},
        {"double slash", {"d/", "d/f.bmp"}, "D//F.bmp", "d//f.bmp"},
        // Only ASCII letters fold.
        {"other letters exact", {"\xc3\xa4.bmp"}, "\xc3\x84.bmp", "\xc3\x84.bmp"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scratch dir;
        make(c.folder);
        EXPECT_EQ(win32::resolve_name_case(c.asked), c.found);
    }
}

TEST(CaseRule, AbsoluteNamesAreResolvedToo) {
    Scratch dir;
    make({"Sub/", "Sub/CAT16.bmp"});
    // Only the parts below the scratch folder change case; the path leading to it is given as it
    // is on disk.
    std::string upper = dir.path().string() + "/SUB/cat16.BMP";
    EXPECT_EQ(win32::resolve_name_case(upper.c_str()), dir.path().string() + "/Sub/CAT16.bmp");
}

TEST(CaseRule, WhatIsWrittenInOneSpellingIsReadInAnyOther) {
    Scratch dir;
    // make puts each file's own name in it, so the contents tell which twin was written and which
    // was not.
    make({"lab_2.bmp", "lab_2.BMP"});
    std::FILE* f = std::fopen("lab_2.bmp", "wb");  // the layer's fopen: this program links it
    ASSERT_NE(f, nullptr);
    std::fputs("new", f);
    std::fclose(f);
    EXPECT_EQ(read("lab_2.BMP"), "new");
    EXPECT_EQ(read("lab_2.bmp"), "lab_2.bmp") << "the other twin is left alone";
    int fd = win32::open_for_reading("LAB_2.bmp");
    ASSERT_GE(fd, 0);
    EXPECT_EQ(read_fd(fd), "new");
    ::close(fd);
}

// ------------------------------------------------------------------ special files

struct Special {
    const char* name;
    // Creates the special entry at the path it is given, in the current folder.
    std::function<void(const char*)> make;
    // The errno expected from opening the entry, whatever the mode.
    int error;
};

// A failed ASSERT in a helper like this one leaves only the helper, not the test that called it.
void make_fifo(const char* p) { ASSERT_EQ(mkfifo(p, 0644), 0); }
// bind is what creates the entry in the folder, and the entry stays after the descriptor is
// closed. The name is relative, which keeps it well within the short sun_path.
void make_socket(const char* p) {
    int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(s, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::snprintf(a.sun_path, sizeof a.sun_path, "%s", p);
    ASSERT_EQ(::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ::close(s);
}
// The link itself is harmless to look at; it is the device behind it that has to be recognised, so
// the check must follow the link.
void make_device_link(const char* p) { fs::create_symlink("/dev/null", p); }
void make_folder(const char* p) { fs::create_directory(p); }

const Special kSpecials[] = {
    {"FIFO", make_fifo, win32::not_regular_errno},
    {"socket", make_socket, win32::not_regular_errno},
    {"link to a device", make_device_link, win32::not_regular_errno},
    {"directory", make_folder, EISDIR},
};

// A FIFO that blocked would hang here until the test's timeout.
TEST(SpecialFiles, AreRefusedAtOnceForEveryMode) {
    for (const Special& s : kSpecials) {
        SCOPED_TRACE(s.name);
        Scratch dir;
        s.make("CAT16.bmp");
        // Cleared before each call so that a value left by an earlier failure can't pass for this
        // one.
        errno = 0;
        EXPECT_EQ(win32::open_for_reading("cat16.BMP"), -1);
        EXPECT_EQ(errno, s.error);
        // The modes cover reading, updating, truncating and appending, since a FIFO can make an
        // open wait for its other end in either direction.
        for (const char* mode : {"rb", "r", "r+b", "wb", "w+", "ab", "a+b"}) {
            SCOPED_TRACE(mode);
            errno = 0;
            std::FILE* f = std::fopen("CAT16.BMP", mode);
            EXPECT_EQ(f, nullptr);
            if (f) std::fclose(f);
            EXPECT_EQ(errno, s.error);
        }
        // The writing modes must neither remove the entry nor create a second one spelled
        // "CAT16.BMP".
        EXPECT_EQ(dir.entries(), std::vector<std::string>{"CAT16.bmp"});
    }
}

TEST(SpecialFiles, RegularFilesOpenAsFopenWould) {
    Scratch dir;
    write("CAT16.bmp", "cat");
    fs::create_symlink("CAT16.bmp", "link.bmp");
    int fd = win32::open_for_reading("LINK.bmp");  // reading through a link is fine
    ASSERT_GE(fd, 0);
    EXPECT_EQ(read_fd(fd), "cat");
    // The descriptor must not pass to a program started with exec, and its reads must wait as
    // usual, so no non-blocking flag may remain on it.
    EXPECT_NE(::fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
    EXPECT_EQ(::fcntl(fd, F_GETFL) & O_NONBLOCK, 0);
    ::close(fd);

    // Append writes at the end, making "cat" into "cats"; "r+b" below keeps the contents and
    // starts at the first byte, making that "bats".
    std::FILE* f = std::fopen("cat16.bmp", "ab");
    ASSERT_NE(f, nullptr);
    std::fputs("s", f);
    std::fclose(f);
    EXPECT_EQ(read("CAT16.bmp"), "cats");
    f = std::fopen("CAT16.BMP", "r+b");
    ASSERT_NE(f, nullptr);
    std::fputs("b", f);
    std::fclose(f);
    EXPECT_EQ(read("CAT16.bmp"), "bats");
    EXPECT_EQ(std::fopen("missing.bmp", "rb"), nullptr);
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(std::fopen("CAT16.bmp", "q"), nullptr);
    EXPECT_EQ(errno, EINVAL);
}

TEST(SpecialFiles, ExclusiveCreationNeverOpensAnExistingNameOrLink) {
    Scratch dir;
    write("CAT16.bmp", "cat");
    fs::create_symlink("CAT16.bmp", "link.bmp");
    fs::create_symlink("nowhere.bmp", "dangling.bmp");
    // The four names are an existing file, the same file in another case, a link to it, and a link
    // to nothing. Exclusive creation must not follow the last one either, or it would create
    // nowhere.bmp.
    for (const char* name : {"CAT16.bmp", "cat16.BMP", "link.bmp", "dangling.bmp"}) {
        SCOPED_TRACE(name);
        errno = 0;
        EXPECT_EQ(std::fopen(name, "wbx"), nullptr);
        EXPECT_EQ(errno, EEXIST);
    }
    EXPECT_FALSE(fs::exists("nowhere.bmp"));
    EXPECT_EQ(read("CAT16.bmp"), "cat");
    std::FILE* f = std::fopen("new.bmp", "wbx");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    EXPECT_TRUE(fs::is_regular_file("new.bmp"));
}

TEST(SpecialFiles, LoadImageRefusesThemAtOnce) {
    for (const Special& s : kSpecials) {
        SCOPED_TRACE(s.name);
        Scratch dir;
        s.make("CAT16.bmp");
        SetLastError(0);
        EXPECT_EQ(LoadImageA(nullptr, "CAT16.BMP", IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE), nullptr);
        // The directory gives the same Windows error as the others, although its errno differs.
        EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
    }
}

// ------------------------------------------------------------------ replacing a file

// Runs `body` in a child as an unprivileged user where the test runs as root
// (root may write every file). 0: done; 77: no such user could be taken.
int as_user(const std::function<int()>& body) {
    pid_t pid = fork();
    if (pid == 0) {
        // The group has to be given up first: once the user is no longer root, setgid would be
        // refused.
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(77);
        // _exit skips the exit handlers and stream flushing that belong to the parent's copy of
        // the test program. Only the low 8 bits of the result arrive, so body should return small
        // codes other than 77 and 128.
        _exit(body());
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // 128 stands for a child that did not exit by itself, for instance one ended by a signal.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
}

// The whole replacement as a caller makes it.
win32::Replacement replace(const char* target, const std::string& text) {
    // On a refusal the result is returned as it came, with its error set. Otherwise the stream is
    // closed before the rename, so that all the text is in the file by the time it takes the
    // target's name.
    win32::Replacement r = win32::begin_replacement(target);
    if (!r.file) return r;
    std::fputs(text.c_str(), r.file);
    std::fclose(r.file);
    // The stream is closed, so the copy handed back must not still point to it.
    r.file = nullptr;
    if (std::rename(r.temp.c_str(), r.target.c_str()) != 0) r.error = errno;
    return r;
}

// One starting state of the folder and what must be there afterwards. The listing is in byte
// order, as entries gives it.
struct FolderSetup {
    const char* name;
    std::function<void()> make;  // beside "CAT16.bmp" holding "cat" and "other.bin" holding "other"
    std::vector<std::string> after;  // the folder after replacing "lab_2.BMP"
    // The entry that the new file has to take over. It differs from the default only where the
    // folder holds just another spelling, "lab_2.bmp", which the case rule then picks.
    const char* written = "lab_2.BMP";
};

TEST(Replacement, NeverWritesThroughWhatIsInTheWay) {
    // The rows with "lab_2.BMP.tmp" put something at a name a writer might use for its temporary.
    // Opening that name for writing would go through the link into CAT16.bmp or other.bin, so
    // those entries have to survive untouched. In the target rows the link itself is replaced, not
    // what it leads to.
    const FolderSetup setups[] = {
        {"nothing there", [] {}, {"CAT16.bmp", "lab_2.BMP", "other.bin"}},
        {"symlink named like the old temporary",
         [] { fs::create_symlink("CAT16.bmp", "lab_2.BMP.tmp"); },
         {"CAT16.bmp", "lab_2.BMP", "lab_2.BMP.tmp", "other.bin"}},
        {"hard link named like the old temporary",
         [] { fs::create_hard_link("CAT16.bmp", "lab_2.BMP.tmp"); },
         {"CAT16.bmp", "lab_2.BMP", "lab_2.BMP.tmp", "other.bin"}},
        {"symlink to another file",
         [] { fs::create_symlink("other.bin", "lab_2.BMP.tmp"); },
         {"CAT16.bmp", "lab_2.BMP", "lab_2.BMP.tmp", "other.bin"}},
        {"directory named like the old temporary",
         [] { fs::create_directory("lab_2.BMP.tmp"); },
         {"CAT16.bmp", "lab_2.BMP", "lab_2.BMP.tmp", "other.bin"}},
        {"target a symlink to the source",
         [] { fs::create_symlink("CAT16.bmp", "lab_2.BMP"); },
         {"CAT16.bmp", "lab_2.BMP", "other.bin"}},
        {"target a hard link to the source",
         [] { fs::create_hard_link("CAT16.bmp", "lab_2.BMP"); },
         {"CAT16.bmp", "lab_2.BMP", "other.bin"}},
        {"target a dangling symlink",
         [] { fs::create_symlink("gone.bin", "lab_2.BMP"); },
         {"CAT16.bmp", "lab_2.BMP", "other.bin"}},
        {"target in another case",
         [] { write("lab_2.bmp", "old"); },
         {"CAT16.bmp", "lab_2.bmp", "other.bin"},
         "lab_2.bmp"},
        {"case twins",
         [] { write("lab_2.bmp", "old"), write("lab_2.BMP", "old"); },
         {"CAT16.bmp", "lab_2.BMP", "lab_2.bmp", "other.bin"}},
    };
    for (const FolderSetup& s : setups) {
        SCOPED_TRACE(s.name);
        Scratch dir;
        write("CAT16.bmp", "cat");
        write("other.bin", "other");
        s.make();
        const win32::Replacement r = replace("lab_2.BMP", "framed");
        ASSERT_EQ(r.error, 0) << std::strerror(r.error);
        EXPECT_EQ(r.target, s.written);
        EXPECT_EQ(dir.entries(), s.after);
        EXPECT_EQ(read("CAT16.bmp"), "cat");
        EXPECT_EQ(read("other.bin"), "other");
        // Together these show that the entry was exchanged and not written through: no link is
        // left, and a target that shared its file with CAT16.bmp goes from a link count of 2 to 1.
        EXPECT_FALSE(fs::is_symlink(s.written));
        EXPECT_EQ(read(s.written), "framed");
        EXPECT_EQ(fs::hard_link_count(s.written), 1u);
    }
}

TEST(Replacement, TheNewFileIsFreshAndBesideTheTarget) {
    Scratch dir;
    fs::create_directory("Out");
    // Both are begun before either is finished, as two saves of the same picture at once would be.
    win32::Replacement a = win32::begin_replacement("out/lab_2.BMP");
    win32::Replacement b = win32::begin_replacement("out/lab_2.BMP");
    ASSERT_NE(a.file, nullptr);
    ASSERT_NE(b.file, nullptr);
    EXPECT_EQ(a.target, "Out/lab_2.BMP");
    EXPECT_NE(a.temp, b.temp) << "two saves at once share nothing";
    for (const win32::Replacement* r : {&a, &b}) {
        // Searching backwards from position 0 can only match at the start, so this asks whether
        // temp begins with the target's resolved name and a dot. That also places it in the
        // target's folder, where a rename stays on one file system.
        EXPECT_EQ(r->temp.rfind("Out/lab_2.BMP.", 0), 0u) << r->temp;
        struct stat st {};
        ASSERT_EQ(::fstat(fileno(r->file), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(st.st_size, 0);
        EXPECT_EQ(st.st_nlink, 1u);
        std::fclose(r->file);
    }
}

TEST(Replacement, KeepsTheModeOfAWritableTarget) {
    // These are 0600, 0640 and 0704. A file created afresh under the common umask of 022 would
    // have 0644, which is none of them.
    const fs::perms modes[] = {fs::perms::owner_read | fs::perms::owner_write,
                               fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read,
                               fs::perms::owner_all | fs::perms::others_read};
    for (fs::perms mode : modes) {
        SCOPED_TRACE(int(mode));
        Scratch dir;
        write("lab_2.BMP", "old");
        fs::permissions("lab_2.BMP", mode);
        ASSERT_EQ(replace("LAB_2.bmp", "new").error, 0);
        EXPECT_EQ(fs::status("lab_2.BMP").permissions(), mode);
        EXPECT_EQ(read("lab_2.BMP"), "new");
    }
}

TEST(Replacement, KeepsTheOwnerAndGroupWhereTheProcessMay) {
    if (geteuid() != 0) GTEST_SKIP() << "only root may give a file away";
    Scratch dir;
    write("lab_2.BMP", "old");
    // The test runs as root here, so a new file would belong to user 0 unless the owner is carried
    // over from the old one.
    ASSERT_EQ(::chown("lab_2.BMP", 65534, 65534), 0);
    ASSERT_EQ(replace("lab_2.BMP", "new").error, 0);
    struct stat st {};
    ASSERT_EQ(::stat("lab_2.BMP", &st), 0);
    EXPECT_EQ(st.st_uid, 65534u);
    EXPECT_EQ(st.st_gid, 65534u);
}

// A starting state in which begin_replacement has to fail. temp_failed tells whether the new file
// is to blame instead of the target, and unprivileged sends the check through as_user, because
// permission bits don't hold root back.
struct Refusal {
    const char* name;
    std::function<void()> make;
    int error;
    bool temp_failed;
    bool unprivileged = false;
};

TEST(Replacement, RefusesWhatAnInPlaceWriteWouldAndLeavesNothing) {
    // 250 characters make a valid name under the usual limit of 255 bytes, but with the dot added
    // only 4 are left for the rest of the temporary's name.
    const std::string long_name(250, 'n');
    const Refusal refusals[] = {
        {"read-only target",
         [] {
             write("lab_2.BMP", "old"),
                 fs::permissions("lab_2.BMP", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
         },
         EACCES, false, true},
        {"read-only folder",
         [] {
             write("lab_2.BMP", "old"),
                 fs::permissions(
                     ".",
                     fs::perms::owner_read | fs::perms::owner_exec | fs::perms::others_read | fs::perms::others_exec);
         },
         EACCES, false, true},
        {"target a directory", [] { fs::create_directory("lab_2.BMP"); }, EISDIR, false},
        {"target a FIFO", [] { ASSERT_EQ(mkfifo("lab_2.BMP", 0644), 0); }, win32::not_regular_errno, false},
    };
    for (const Refusal& c : refusals) {
        SCOPED_TRACE(c.name);
        Scratch dir;
        // mkdtemp gives rights to the owner alone. The other user must be able to enter and write
        // here, so that a refusal comes from what make sets up next.
        fs::permissions(dir.path(), fs::perms::all);
        c.make();
        // Taken after make, so any difference later is something the refused replacement left or
        // removed.
        const std::vector<std::string> before = dir.entries();
        // Reports by number because it may run in a child, where a failed expectation would not
        // reach the parent's results.
        auto check = [&]() -> int {
            win32::Replacement r = win32::begin_replacement("lab_2.BMP");
            if (r.file) return 1;
            if (r.error != c.error) return 2;
            if (r.temp_failed != c.temp_failed) return 3;
            return 0;
        };
        const int got = c.unprivileged ? as_user(check) : check();
        if (got == 77) GTEST_SKIP() << "no unprivileged user";
        EXPECT_EQ(got, 0) << "1: not refused, 2: another error, 3: blamed the wrong file";
        fs::permissions(dir.path(), fs::perms::owner_all, fs::perm_options::add);
        EXPECT_EQ(dir.entries(), before);
    }
    // A name with no room for the temporary's suffix: the temporary is to blame.
    Scratch dir;
    win32::Replacement r = win32::begin_replacement(long_name.c_str());
    EXPECT_EQ(r.file, nullptr);
    EXPECT_EQ(r.error, ENAMETOOLONG);
    EXPECT_TRUE(r.temp_failed);
    // temp holds the name that was tried even though no file was made, so a message can show it.
    EXPECT_EQ(r.temp.rfind(long_name + ".", 0), 0u);
    EXPECT_TRUE(dir.entries().empty());
}

// ------------------------------------------------------------------ a signal during a save

// This program started again as the saving child of the test below (a fresh
// process, not a fork of the test's, so that every runtime answers signals
// in it as in a program): with the variable set, it begins a replacement of
// lab_2.BMP in its folder, writes half of it ("renamed": all of it, renamed
// into place), says so on descriptor 3 and waits for the signal.
constexpr const char* kSaveChild = "LAYER_FILES_TEST_SAVING_CHILD";

// Runs while the program's globals are being set up, before main. Without the variable it returns
// false and the tests go ahead; with it set, it never returns, so the child runs no tests.
[[maybe_unused]] const bool saving_child = [] {
    const char* mode = std::getenv(kSaveChild);
    if (!mode) return false;
    win32::Replacement r = win32::begin_replacement("lab_2.BMP");
    if (!r.file) _exit(1);
    std::fputs("half a fra", r.file);
    // Moves the text from the stream's buffer into the file, so that the signal finds a file that
    // is really half written.
    std::fflush(r.file);
    if (std::strcmp(mode, "renamed") == 0) {
        std::fputs("me", r.file);
        std::fclose(r.file);
        if (std::rename(r.temp.c_str(), r.target.c_str()) != 0) _exit(2);
    }
    (void)!::write(3, "s", 1);
    // pause returns when a signal has been handled, so the loop keeps the child here until one
    // ends it.
    for (;;) pause();
}();

struct FatalSignal {
    const char* name;
    int sig;
    bool renamed;  // the save was finished when the signal came
};

// Each signal that ends a process, sent from outside to a child while its
// save is under way (the new file made and half written) or just finished:
// the child ends by that signal, the old file is whole and nothing else is
// left in the folder.
TEST(Replacement, ASignalThatEndsTheProcessLeavesNoNewFile) {
    const FatalSignal cases[] = {
        {"SIGHUP", SIGHUP, false},   {"SIGINT", SIGINT, false},       {"SIGQUIT", SIGQUIT, false},
        {"SIGABRT", SIGABRT, false}, {"SIGTERM", SIGTERM, false},     {"SIGUSR1", SIGUSR1, false},
        {"SIGUSR2", SIGUSR2, false}, {"SIGPIPE", SIGPIPE, false},     {"SIGALRM", SIGALRM, false},
        {"SIGXCPU", SIGXCPU, false}, {"SIGVTALRM", SIGVTALRM, false}, {"SIGHUP after the rename", SIGHUP, true},
    };
    char self[4096];
    // Finds this program's own path, so that the child can run it again. readlink writes no
    // terminator, which is why one byte is held back and set afterwards.
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(n, 0);
    self[n] = 0;
    for (const FatalSignal& c : cases) {
        SCOPED_TRACE(c.name);
        Scratch dir;
        write("lab_2.BMP", "old");
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // As a program starts, whatever the test was started with.
            signal(c.sig, SIG_DFL);
            ::close(ready[0]);
            // If the pipe's writing end is 3 already, dup2 would change nothing and the close
            // after it would lose the only copy.
            if (ready[1] != 3) {
                dup2(ready[1], 3);
                ::close(ready[1]);
            }
            // Set in the child only, after the fork, so the test process keeps an environment
            // without it. The scratch folder is inherited as the current one and survives execv.
            setenv(kSaveChild, c.renamed ? "renamed" : "half", 1);
            char* const argv[] = {self, nullptr};
            execv(self, argv);
            // Reached only when execv fails. The pipe then closes without a byte, which the parent
            // sees as a child that never got to its save.
            _exit(127);
        }
        ::close(ready[1]);
        char byte = 0;
        // Waits for the child's byte, or for end of file if the child is gone. The parent closed
        // its own writing end above; with that still open, a dead child would leave this read
        // waiting for ever.
        const bool saving = ::read(ready[0], &byte, 1) == 1;
        ::close(ready[0]);
        ::kill(pid, saving ? c.sig : SIGKILL);
        int status = 0;
        // The child is collected before the check on saving, so a failed start leaves no process
        // behind. SIGKILL has ended it in that case, which keeps this wait short.
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(saving) << "the child did not get to its save; status " << status;
        // The status must name the signal itself: a child that tidied up and then exited normally
        // would not pass.
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.sig) << "status " << status;
        EXPECT_EQ(dir.entries(), std::vector<std::string>{"lab_2.BMP"});
        // After the rename the target holds "half a fra" plus "me", and cleaning up must not take
        // that finished file away.
        EXPECT_EQ(read("lab_2.BMP"), c.renamed ? "half a frame" : "old");
    }
}

}  // namespace
