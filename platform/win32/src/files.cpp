/*
 * Opens, reads, writes and replaces files under names whose ASCII letter case need not match the
 * disk. A name goes through resolve_name_case first, and the resulting path then goes to
 * open_regular, which turns away folders, devices and pipes without blocking on them. Replacing a
 * file starts with a temporary one beside the target, which takes over the mode and, where
 * permitted, the owner of an existing regular file. The descriptor functions report failure
 * through errno, so cleanup saves it before making calls that could change it.
 */
#include <win32/files.h>

#include "signals.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <new>
#include <optional>
#include <random>
#include <stdexcept>

namespace win32 {

namespace {

unsigned char fold(unsigned char c) { return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c - 'A' + 'a') : c; }

// ASCII letters only: strcasecmp would follow whatever locale a library set.
bool same_ignoring_case(const char* a, const char* b) {
    for (;; ++a, ++b) {
        // The terminator is compared like any other character, so a prefix does not match: "ab"
        // and "abc" differ at the third position.
        if (fold(static_cast<unsigned char>(*a)) != fold(static_cast<unsigned char>(*b))) return false;
        if (!*a) return true;
    }
}

// The entry of `dir` that `part` names by the case rule: empty when none
// does, nothing when the folder cannot be listed.
std::optional<std::string> find_entry(const std::string& dir, const std::string& part) {
    DIR* d = opendir(dir.c_str());
    if (!d) return std::nullopt;
    std::string found;
    while (dirent* e = readdir(d)) {
        // Of several matches the lowest in byte order wins, whatever order readdir gives: with
        // "README" and "readme" both present, either spelling finds "README".
        if (same_ignoring_case(e->d_name, part.c_str()) && (found.empty() || std::strcmp(e->d_name, found.c_str()) < 0))
            found = e->d_name;
    }
    closedir(d);
    return found;
}

int fail_with(int err) {
    errno = err;
    return -1;
}

int kind_error(mode_t mode) { return S_ISDIR(mode) ? EISDIR : not_regular_errno; }

// open(2) of an exact path that refuses anything but a regular file without
// waiting on it: checked before the open, and again on what was opened.
int open_regular(const char* path, int flags, mode_t create_mode = 0666) {
    struct stat st {};
    // With O_EXCL the open itself fails on an existing path, so there is nothing to check
    // beforehand.
    if (!(flags & O_EXCL)) {
        if (::stat(path, &st) == 0) {
            // Refused before the open, because merely opening a device can have effects.
            if (!S_ISREG(st.st_mode)) return fail_with(kind_error(st.st_mode));
        } else if (!(flags & O_CREAT) || errno != ENOENT) {
            return -1;
        }
    }
    // O_NONBLOCK keeps a FIFO from waiting for its other end, and O_NOCTTY keeps a terminal from
    // becoming the controlling one.
    int fd = ::open(path, flags | O_NONBLOCK | O_NOCTTY, create_mode);
    if (fd < 0) return errno == ENXIO ? fail_with(not_regular_errno) : -1;  // a FIFO without reader, a socket
    // The path may have come to name something else since the stat, so the opened file itself is
    // checked.
    int err = ::fstat(fd, &st) != 0 ? errno : S_ISREG(st.st_mode) ? 0 : kind_error(st.st_mode);
    if (err) {
        ::close(fd);
        return fail_with(err);
    }
    // Non-blocking mode was wanted for the open alone; callers get an ordinary descriptor.
    int fl = ::fcntl(fd, F_GETFL);
    if (fl != -1) ::fcntl(fd, F_SETFL, fl & ~O_NONBLOCK);
    return fd;
}

std::string random_suffix() {
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    thread_local std::mt19937_64 gen = [] {
        std::random_device rd;
        std::seed_seq seq{rd(), rd(), rd(), rd(), unsigned(::getpid())};
        return std::mt19937_64(seq);
    }();
    std::string s(6, 'x');
    // sizeof counts the terminator too; less one, it leaves the 62 letters and digits.
    for (char& c : s) c = letters[gen() % (sizeof letters - 1)];
    return s;
}

// Failures of a new file that any file in that folder would meet.
bool folder_error(int err) {
    return err == EACCES || err == EPERM || err == EROFS || err == ENOSPC || err == EDQUOT || err == ENOENT ||
        err == ENOTDIR;
}

// Reads from the descriptor's current position up to the size fstat reports. The limit is checked
// before memory is taken. Data appended later is left out, and a file that ends early gives a
// shorter result that is still ok.
template <class Bytes>
WholeRead read_whole(int fd, std::uint64_t limit, Bytes& out) {
    out.clear();
    struct stat st {};
    if (::fstat(fd, &st) != 0) return WholeRead::failed;
    const std::uint64_t size = st.st_size > 0 ? std::uint64_t(st.st_size) : 0;
    if (size > limit) return WholeRead::too_large;
    try {
        out.resize(std::size_t(size));
    } catch (const std::bad_alloc&) {
        return WholeRead::no_memory;
    } catch (const std::length_error&) {
        return WholeRead::no_memory;
    }
    std::size_t got = 0;
    while (got < out.size()) {
        const ssize_t n = ::read(fd, out.data() + got, out.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            // Emptying out must not disturb the errno the caller will look at.
            const int e = errno;
            out.clear();
            errno = e;
            return WholeRead::failed;
        }
        if (n == 0) break;
        got += std::size_t(n);
    }
    out.resize(got);
    return WholeRead::ok;
}

}  // namespace

WholeRead read_whole_file(int fd, std::uint64_t limit, std::vector<unsigned char>& out) {
    return read_whole(fd, limit, out);
}

WholeRead read_whole_file(int fd, std::uint64_t limit, std::string& out) { return read_whole(fd, limit, out); }

// A write may take only part of the data, so the loop goes on from where it stopped. After a
// failure, some of the data may already be in the file.
bool write_all(int fd, const void* data, std::size_t size) {
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd, p, size);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        // No progress and no error: reported as EIO, as retrying could loop for ever.
        if (n == 0) {
            errno = EIO;
            return false;
        }
        p += n;
        size -= std::size_t(n);
    }
    return true;
}

std::string resolve_name_case(const char* name) {
    if (!name) return {};
    const std::string in = name;
    std::string out;
    std::size_t pos = 0;
    if (!in.empty() && in[0] == '/') {
        out = "/";
        pos = 1;
    }
    bool folder_exists = true;  // parts below a missing folder stay as written
    while (true) {
        const std::size_t slash = in.find('/', pos);
        std::string part = in.substr(pos, slash == std::string::npos ? std::string::npos : slash - pos);
        if (folder_exists && !part.empty() && part != "." && part != "..") {
            std::optional<std::string> found = find_entry(out.empty() ? "." : out, part);
            // An empty result means the part is missing; no result means the folder could not be
            // listed, and then the part is kept while lookups go on below it.
            if (found && found->empty()) folder_exists = false;
            else if (found) part = *found;
        }
        out += part;
        if (slash == std::string::npos) break;
        out += '/';
        pos = slash + 1;
    }
    return out;
}

int open_for_reading(const char* name) {
    if (!name) return fail_with(EFAULT);
    const std::string path = resolve_name_case(name);
    return open_regular(path.c_str(), O_RDONLY | O_CLOEXEC);
}

std::FILE* open_file(const char* name, const char* mode) {
    if (!name || !mode) {
        errno = EINVAL;
        return nullptr;
    }
    const bool plus = std::strchr(mode, '+') != nullptr;
    int flags = 0;
    const char* fd_mode = nullptr;
    switch (mode[0]) {
    case 'r':
        flags = plus ? O_RDWR : O_RDONLY;
        fd_mode = plus ? "r+" : "r";
        break;
    case 'w':
        // fdopen neither creates nor truncates, so these flags have to do what fopen's mode would.
        flags = (plus ? O_RDWR : O_WRONLY) | O_CREAT | O_TRUNC;
        fd_mode = plus ? "w+" : "w";
        break;
    case 'a':
        flags = (plus ? O_RDWR : O_WRONLY) | O_CREAT | O_APPEND;
        fd_mode = plus ? "a+" : "a";
        break;
    default: errno = EINVAL; return nullptr;
    }
    if (std::strchr(mode, 'x') && (flags & O_CREAT)) flags |= O_EXCL;
    if (std::strchr(mode, 'e')) flags |= O_CLOEXEC;
    const std::string path = resolve_name_case(name);
    int fd = open_regular(path.c_str(), flags);
    if (fd < 0) return nullptr;
    std::FILE* f = ::fdopen(fd, fd_mode);
    if (!f) {
        int err = errno;
        ::close(fd);
        errno = err;
    }
    return f;
}

// Leaves the target itself untouched: it checks that the target may be replaced, then opens a new
// file beside it for the caller to fill. On failure, error holds the errno value.
Replacement begin_replacement(const char* target) {
    Replacement r;
    if (!target || !*target) {
        r.error = ENOENT;
        return r;
    }
    r.target = resolve_name_case(target);

    struct stat st {};
    bool keep_identity = false;  // an existing regular file whose mode and owner the result takes
    if (::lstat(r.target.c_str(), &st) == 0) {
        if (S_ISREG(st.st_mode)) {
            // Writing a new file needs no write permission on the old one, so a read-only target
            // has to be refused explicitly. AT_EACCESS tests the effective ids, as an open would.
            if (::faccessat(AT_FDCWD, r.target.c_str(), W_OK, AT_EACCESS) != 0) {
                r.error = errno;
                return r;
            }
            keep_identity = true;
        } else if (!S_ISLNK(st.st_mode)) {
            r.error = kind_error(st.st_mode);
            return r;
        }
    } else if (errno != ENOENT) {
        r.error = errno;
        return r;
    }

    int fd = -1;
    // O_EXCL fails on a name already in use, and another suffix is tried; any other error ends the
    // loop.
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        r.temp = r.target + "." + random_suffix() + ".tmp";
        // 0600 until it has the target's mode; a new file gets what fopen would give it.
        fd = ::open(r.temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY,
                    keep_identity ? 0600 : 0666);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) {
        r.error = errno;
        // True for trouble with the temporary name itself. It is 11 bytes longer than the
        // target's, so a 250-byte name grows to 261 and can fail with ENAMETOOLONG where the
        // target would fit.
        r.temp_failed = !folder_error(r.error);
        return r;
    }
    r.guard = RemovedOnFatalSignal(remove_on_fatal_signal(r.temp, fd));

    if (keep_identity) {
        mode_t mode = st.st_mode & 07777;
        // Ownership comes before the mode, as fchown may clear the set-id bits. If the owner
        // cannot be given, the group alone is tried, and a set-id bit is dropped when its id was
        // not kept: 06755 becomes 02755 when just the group succeeds.
        if (st.st_uid != ::geteuid() || st.st_gid != ::getegid()) {
            bool owner = ::fchown(fd, st.st_uid, st.st_gid) == 0;
            if (!owner && ::fchown(fd, uid_t(-1), st.st_gid) != 0) mode &= ~mode_t(S_ISGID);
            if (!owner) mode &= ~mode_t(S_ISUID);
        }
        if (::fchmod(fd, mode) != 0) {
            r.error = errno;
            r.temp_failed = true;
            ::close(fd);
            ::unlink(r.temp.c_str());
            // The guard is released after the unlink, so the file stays covered while it exists.
            r.guard.reset();
            return r;
        }
    }
    r.file = ::fdopen(fd, "wb");
    if (!r.file) {
        r.error = errno;
        r.temp_failed = true;
        ::close(fd);
        ::unlink(r.temp.c_str());
        r.guard.reset();
    }
    return r;
}

void RemovedOnFatalSignal::reset() {
    keep_on_fatal_signal(slot_);
    slot_ = -1;
}

}  // namespace win32
