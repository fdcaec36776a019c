// Files as Windows programs expect them: letters in either case name one
// file, and opening a file to read it never blocks.
//
// The case rule. Wherever a name is looked up (the programs' fopen is linked
// to go through here; LoadImageA, TBitmap and the frame tool's saving use
// it), each part of the path, folders included, stands for the entry of its
// folder whose name equals it ignoring the case of ASCII letters; when several
// entries do (case twins such as "lab_2.bmp" and "lab_2.BMP"), the one first
// in byte order ("lab_2.BMP": capitals sort first), whether or not the part
// exists exactly as written. So every spelling of a name means the same file:
// what is written as "lab_2.BMP" is read back as "lab_2.bmp", and
// "CAT16.bmp" and "CAT16.BMP" are one file. A part that matches no entry is
// kept as written (a file about to be created is created so). Other letters
// are compared exactly; "." and ".." are kept.
//
// Special files. A name that exists but is not a regular file is refused
// before it is opened, so a FIFO, a socket or a device never blocks or
// changes anything:
//   errno EISDIR               for a directory,
//   errno not_regular_errno    (ENODEV) for anything else that is not a
//                              regular file; messages say that the file
//                              "is not a regular file" (not_regular_text).
// open(2) itself gives ENODEV only for special files, so the code means the
// same whoever sets it.
#ifndef LAYER_FILES_H
#define LAYER_FILES_H

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace win32 {

inline constexpr int not_regular_errno = ENODEV;
inline constexpr const char* not_regular_text = "is not a regular file";

// The name as found on disk by the case rule above.
std::string resolve_name_case(const char* name);

// Opens an existing regular file, found by the case rule, for reading
// (O_CLOEXEC). The descriptor, or -1 with errno as the open failed, EISDIR or
// not_regular_errno.
int open_for_reading(const char* name);

// fopen by the case rule, refusing special files as above (also for writing:
// a FIFO opened to write would wait for a reader). Modes as fopen's,
// including "x" (fails with EEXIST when the name exists, even as a link).
std::FILE* open_file(const char* name, const char* mode);

// The first step of replacing a file whole: a new file beside it, to be
// written, flushed and closed by the caller and then renamed over `target`.
//
// The target, found by the case rule, is checked as an in-place write would
// treat it: one the process may not write is refused (EACCES, EROFS), a
// directory gives EISDIR and another special file not_regular_errno. A
// symbolic link in its place is replaced by the rename, never written
// through. The new file is created with O_CREAT | O_EXCL under a fresh name
// in the target's folder ("<target>.XXXXXX.tmp"), so it is never a file or
// link someone else made; it gets the target's mode, and its owner and group
// where the process may set them. On failure nothing is left behind.
//
// Nor when a signal ends the process meanwhile: while the Replacement lives,
// any signal whose default action ends the process (SIGHUP, SIGQUIT,
// SIGUSR1, SIGALRM, ...) and that the program does not handle or ignore
// removes the new file first and then ends the process as before, by that
// signal. The caller renames or removes the file as it would otherwise.

// A file a fatal signal removes while this lives. Moves, never copies.
class RemovedOnFatalSignal {
public:
    RemovedOnFatalSignal() = default;
    explicit RemovedOnFatalSignal(int slot) : slot_(slot) {}
    RemovedOnFatalSignal(RemovedOnFatalSignal&& o) noexcept : slot_(o.slot_) { o.slot_ = -1; }
    RemovedOnFatalSignal& operator=(RemovedOnFatalSignal&& o) noexcept {
        if (this != &o) {
            reset();
            slot_ = o.slot_;
            o.slot_ = -1;
        }
        return *this;
    }
    ~RemovedOnFatalSignal() { reset(); }
    void reset();

private:
    int slot_ = -1;
};

struct Replacement {
    std::FILE* file = nullptr;  // open for writing, empty; null on failure
    std::string temp;  // its name (the last one tried on failure)
    std::string target;  // the target's name as found on disk
    int error = 0;  // errno on failure
    bool temp_failed = false;  // the failure is the temporary file's own
        // (its name, or no free name), not the
        // target's or its folder's
    RemovedOnFatalSignal guard;  // the new file, while this lives
};
Replacement begin_replacement(const char* target);

// Whole reads and writes on an open descriptor; interrupted calls are retried.
enum class WholeRead { ok, too_large, no_memory, failed };

// Reads the regular file open on `fd` from where it stands into `out`, which
// ends as long as what was read (a file that shrinks meanwhile gives less).
// too_large when the file is over `limit` bytes (nothing read), failed with
// errno set when fstat or a read fails.
WholeRead read_whole_file(int fd, std::uint64_t limit, std::vector<unsigned char>& out);
WholeRead read_whole_file(int fd, std::uint64_t limit, std::string& out);

// Writes all of `data`; false with errno set when a write fails or takes nothing.
bool write_all(int fd, const void* data, std::size_t size);

}  // namespace win32

#endif
