// noiseframe among whatever a folder may hold, on a private X server with
// real clicks: links planted where its result goes, modes, FIFOs, names that
// differ only in case, and several instances saving at once.
#include "noiseframe_form.h"

#include "CBmp.h"
#include "FrameTool.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace {

using namespace e2e;
namespace fs = std::filesystem;

// The assertion leaves only this helper: a failed mkfifo marks the test as failed, but the caller
// carries on.
void mkfifo_at(const std::string& path) { ASSERT_EQ(mkfifo(path.c_str(), 0644), 0) << path; }

// Whether files of the folder are as they were.
std::map<std::string, Bytes> regular_files(const std::string& dir) {
    // symlink_status does not follow links, so symlinks, FIFOs and folders are left out and need
    // the check by entries() instead. Reading a FIFO that has no writer would block the test.
    // Files this user cannot read are skipped too.
    std::map<std::string, Bytes> out;
    for (const auto& e : fs::directory_iterator(dir))
        if (fs::is_regular_file(e.symlink_status()) && access(e.path().c_str(), R_OK) == 0)
            out[e.path().filename().string()] = read_all(e.path().string());
    return out;
}
// Names of whatever kind, links and FIFOs included. Sorted, because directory_iterator gives no
// fixed order and the tests compare whole lists.
std::vector<std::string> entries(const std::string& dir) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

// A picture unlike the sample, so that which file a box shows can be told.
void write_other_picture(const std::string& path) {
    // With x below 200 and y below 150 each coordinate fits its own byte, so no two pixels are
    // alike: (1, 2) gives 0x010280 and the far corner (199, 149) gives 0xC79580.
    write_bmp24(path, 200, 150, [](int x, int y) { return std::uint32_t(x << 16 | y << 8 | 0x80); });
}

// noiseframe started in a folder, driven as a user would.
class Folder : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(fs::exists(samples_dir() + "/CAT16.bmp")) << "build the samples target";
        fs::copy_file(samples_dir() + "/CAT16.bmp", dir.file("CAT16.bmp"));
        fs::permissions(dir.path(), fs::perms::all);  // an unprivileged run may write here
    }
    void TearDown() override {
        if (prog && prog->running()) {
            if (w) desk.close_request(w);
            auto end = prog->wait_exit();
            EXPECT_TRUE(end && end->exited && end->code == 0) << (end ? describe(*end) : "still running");
        }
    }
    // As an unprivileged user when asked and the tests run as root, who may
    // write every file.
    void start(bool unprivileged = false) {
        if (unprivileged && geteuid() == 0) {
            // A copy of the program where that user may reach it, whatever
            // the permissions of the folders above the build.
            fs::permissions(home.path(), fs::perms::all);
            const std::string exe = home.file("noiseframe");
            fs::copy_file(bin("noiseframe"), exe);
            fs::permissions(exe,
                            fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                fs::perms::others_read | fs::perms::others_exec);
            prog = std::make_unique<Program>(
                "/usr/bin/setpriv", dir.path(),
                EnvChanges{{"DISPLAY", desk.display_name()},
                           {"WAYLAND_DISPLAY", std::nullopt},
                           {"SDL_VIDEODRIVER", "x11"},
                           {"HOME", home.path()},
                           {"XDG_CACHE_HOME", std::nullopt},
                           {"XDG_RUNTIME_DIR", std::nullopt}},
                std::vector<std::string>{"--reuid=65534", "--regid=65534", "--clear-groups", "--", exe});
        } else {
            prog = desk.start(bin("noiseframe"), dir.path());
        }
    }
    bool wait_form() {
        w = desk.wait_for_window_named("Form1");
        return w != 0 && desk.wait_geometry(w, kForm);
    }
    void click_frame() { desk.click(kForm.x + kFrame + kButtonX, kForm.y + kCaption + kButtonY); }
    bool box_shows(const std::string& file) { return e2e::box_shows(desk, file, last, last_diff); }
    // The message box of a refusal, dismissed; the form goes on and closes.
    void expect_refusal_then_close() {
        const Window box = desk.wait_for_window_named("noiseframe");
        ASSERT_NE(box, 0u) << "no message box; " << prog->stderr_text();
        desk.focus(box);
        desk.key("Return");
        ASSERT_TRUE(desk.wait_gone(box)) << "the message box stays";
        desk.close_request(w);
        const auto end = prog->wait_exit();
        ASSERT_TRUE(end.has_value()) << "the form does not close";
        EXPECT_TRUE(end->exited && end->code == 0) << describe(*end);
    }

    // Members are destroyed in reverse order, so prog goes first, while its folders and the X
    // server still exist.
    Desktop desk;
    TempDir dir;
    TempDir home;  // for a run as another user
    std::unique_ptr<Program> prog;
    Window w = 0;
    Image last;
    std::string last_diff;
};

// ------------------------------------------------------------------ a click succeeds

struct Saving {
    const char* name;
    std::function<void(const TempDir&)> make;  // beside the sample "CAT16.bmp" and "other.bin"
    const char* framed = "CAT16.bmp";  // the file the form shows and the click frames
    const char* result = "lab_2.BMP";  // where the frame is written
    // Left empty, the mode is not checked.
    std::optional<fs::perms> mode;  // the result's mode afterwards
};
// Found by googletest through the argument's type; without it a failing case would be printed as
// raw bytes.
void PrintTo(const Saving& s, std::ostream* os) { *os << s.name; }

// WithParamInterface rather than TestWithParam, since Folder already brings in ::testing::Test and
// a second copy of that base would be ambiguous.
class Saves : public Folder, public ::testing::WithParamInterface<Saving> {};

TEST_P(Saves, TheFrameBesideWhatIsThereAndTheBoxShowsIt) {
    const Saving& c = GetParam();
    write_all(dir.file("other.bin"), Bytes(300, 0x5A));
    c.make(dir);
    const std::map<std::string, Bytes> before = regular_files(dir.path());
    std::vector<std::string> names = entries(dir.path());
    const Bytes source = read_all(dir.file(c.framed));

    start();
    ASSERT_TRUE(wait_form()) << "no form; " << prog->stderr_text();
    ASSERT_TRUE(box_shows(dir.file(c.framed))) << "the form does not show " << c.framed << ": " << last_diff;
    click_frame();
    const std::string out = dir.file(c.result);
    ASSERT_TRUE(poll_until(
        [&] {
            return fs::is_regular_file(fs::symlink_status(out)) && read_all(out) != before.at(c.framed) &&
                check_frame(read_all(out), source).empty();
        },
        kDrawTimeout))
        << "no frame in " << c.result << "; " << prog->stderr_text();
    ASSERT_TRUE(box_shows(out)) << "the box does not show the file just written: " << last_diff;
    EXPECT_FALSE(desk.wait_for_window_named("noiseframe", 300ms)) << "a message box came up";

    EXPECT_EQ(fs::hard_link_count(out), 1u);
    for (const auto& [name, bytes] : before)
        if (name != c.result) { EXPECT_EQ(read_all(dir.file(name)), bytes) << name << " changed"; }
    if (!std::count(names.begin(), names.end(), std::string(c.result))) names.push_back(c.result);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(entries(dir.path()), names) << "a file was left behind or went missing";
    if (c.mode) { EXPECT_EQ(fs::status(out).permissions(), *c.mode); }
}

constexpr fs::perms kOwnerOnly = fs::perms::owner_read | fs::perms::owner_write;

// Symlink targets are bare names, resolved from the link's own folder; hard links need the full
// path. Fields a setup leaves out take the defaults of Saving, and the last lambda turns its name
// into the test's name.
INSTANTIATE_TEST_SUITE_P(
    Setups, Saves,
    ::testing::Values(
        Saving{"SymlinkAsTheOldTemporaryToTheSource",
               [](const TempDir& d) { fs::create_symlink("CAT16.bmp", d.file("lab_2.BMP.tmp")); }},
        Saving{"HardLinkAsTheOldTemporaryToTheSource",
               [](const TempDir& d) { fs::create_hard_link(d.file("CAT16.bmp"), d.file("lab_2.BMP.tmp")); }},
        Saving{"SymlinkAsTheOldTemporaryToAnotherFile",
               [](const TempDir& d) { fs::create_symlink("other.bin", d.file("lab_2.BMP.tmp")); }},
        Saving{"HardLinkAsTheOldTemporaryToAnotherFile",
               [](const TempDir& d) { fs::create_hard_link(d.file("other.bin"), d.file("lab_2.BMP.tmp")); }},
        Saving{"StaleDirectoryAsTheOldTemporary",
               [](const TempDir& d) { fs::create_directory(d.file("lab_2.BMP.tmp")); }},
        Saving{"ResultASymlinkToTheSource",
               [](const TempDir& d) { fs::create_symlink("CAT16.bmp", d.file("lab_2.BMP")); }},
        Saving{"ResultForItsOwnerOnly",
               [](const TempDir& d) {
                   write_other_picture(d.file("lab_2.BMP"));
                   // Set before the start, so the file that replaces this one has to take over
                   // mode 0600 and not one made from the umask.
                   fs::permissions(d.file("lab_2.BMP"), kOwnerOnly);
               },
               "CAT16.bmp", "lab_2.BMP", kOwnerOnly},
        // Case twins: one rule, the name first in byte order, for reading and writing.
        Saving{"ResultTwins",
               [](const TempDir& d) {
                   // 'B' is 0x42 and 'b' is 0x62, so "lab_2.BMP" comes first and is replaced,
                   // while "lab_2.bmp" must keep its bytes. By the same order "CAT16.BMP" is the
                   // source in the next setup.
                   write_other_picture(d.file("lab_2.bmp"));
                   write_other_picture(d.file("lab_2.BMP"));
               }},
        Saving{"SourceTwins", [](const TempDir& d) { write_other_picture(d.file("CAT16.BMP")); }, "CAT16.BMP"}),
    [](const auto& info) { return std::string(info.param.name); });

// ------------------------------------------------------------------ a click is refused

struct Refusing {
    const char* name;
    std::function<void(const TempDir&)> make;  // once the form shows the sample
    // For setups that depend on permission bits, which root would not feel.
    bool unprivileged = false;
};
void PrintTo(const Refusing& r, std::ostream* os) { *os << r.name; }

class Refuses : public Folder, public ::testing::WithParamInterface<Refusing> {};

TEST_P(Refuses, InAMessageBoxAtOnceChangingNothing) {
    const Refusing& c = GetParam();
    start(c.unprivileged);
    ASSERT_TRUE(wait_form()) << "no form; " << prog->stderr_text();
    ASSERT_TRUE(box_shows(dir.file("CAT16.bmp"))) << last_diff;
    // Changed under the running program: the form has already shown the good picture, so it is the
    // click that meets the new state.
    c.make(dir);
    const std::map<std::string, Bytes> before = regular_files(dir.path());
    const std::vector<std::string> names = entries(dir.path());
    std::map<std::string, fs::perms> modes;
    // Modes of the entries themselves, so that a FIFO, whose contents are not compared, is still
    // checked for its name and mode.
    for (const std::string& n : names) modes[n] = fs::symlink_status(dir.file(n)).permissions();
    click_frame();
    // The program has ended when this succeeds, so the comparisons below also catch what it might
    // leave behind on its way out.
    expect_refusal_then_close();
    EXPECT_EQ(entries(dir.path()), names) << "a file was left behind";
    EXPECT_EQ(regular_files(dir.path()), before);
    for (const std::string& n : names) EXPECT_EQ(fs::symlink_status(dir.file(n)).permissions(), modes[n]) << n;
}

// SetUp opened the folder to everyone, so in the first setup a new file could be created and
// renamed over the old one; the refusal has to come from the result's own mode, 0444.
INSTANTIATE_TEST_SUITE_P(Setups, Refuses,
                         ::testing::Values(Refusing{"ReadOnlyResult",
                                                    [](const TempDir& d) {
                                                        write_other_picture(d.file("lab_2.BMP"));
                                                        fs::permissions(d.file("lab_2.BMP"),
                                                                        fs::perms::owner_read | fs::perms::group_read |
                                                                            fs::perms::others_read);
                                                    },
                                                    true},
                                           Refusing{"SourceBecameAFifo",
                                                    [](const TempDir& d) {
                                                        // Opening a FIFO for reading normally waits for a
                                                        // writer, and none comes here. A program that simply
                                                        // opened it would hang instead of showing its box.
                                                        fs::remove(d.file("CAT16.bmp"));
                                                        mkfifo_at(d.file("CAT16.bmp"));
                                                    }},
                                           Refusing{"ResultAFifo",
                                                    [](const TempDir& d) { mkfifo_at(d.file("lab_2.BMP")); }}),
                         [](const auto& info) { return std::string(info.param.name); });

// A FIFO in place of the picture at start: said at once, then the form.
TEST_F(Folder, APictureThatIsAFifoAtStartIsReportedAndTheFormComes) {
    // mkfifo fails on a name that exists, so the copy from SetUp has to go first.
    fs::remove(dir.file("CAT16.bmp"));
    mkfifo_at(dir.file("CAT16.bmp"));
    start();
    const Window box = desk.wait_for_window_named("noiseframe");
    ASSERT_NE(box, 0u) << "no message box; " << prog->stderr_text();
    desk.focus(box);
    desk.key("Return");
    // The form is looked for after the box is dismissed, as the message comes before it.
    ASSERT_TRUE(wait_form()) << "no form after the message; " << prog->stderr_text();
    desk.close_request(w);
    const auto end = prog->wait_exit();
    ASSERT_TRUE(end.has_value()) << "the form does not close";
    EXPECT_TRUE(end->exited && end->code == 0) << describe(*end);
    w = 0;
}

// ------------------------------------------------------------------ a limit on file size

// Under a limit on the size of the files it writes, a write beyond it fails
// as a full disk would, instead of ending the program (SIGXFSZ): the form
// comes (its font cache is not written), the save is refused with a box and
// leaves nothing beside lab_2.BMP, which stays as it was, and the form goes
// on and closes with 0.
TEST_F(Folder, AWriteBeyondTheFileSizeLimitIsARefusedSave) {
    write_other_picture(dir.file("lab_2.BMP"));
    const std::map<std::string, Bytes> before = regular_files(dir.path());
    prog = std::make_unique<Program>("/usr/bin/prlimit", dir.path(),
                                     EnvChanges{{"DISPLAY", desk.display_name()},
                                                {"WAYLAND_DISPLAY", std::nullopt},
                                                {"SDL_VIDEODRIVER", "x11"},
                                                {"HOME", home.path()},
                                                {"XDG_CACHE_HOME", std::nullopt}},
                                     std::vector<std::string>{"--fsize=4096", "--", bin("noiseframe")});
    ASSERT_TRUE(wait_form()) << "no form; " << prog->stderr_text() << (prog->running() ? "" : " (it ended)");
    ASSERT_TRUE(box_shows(dir.file("CAT16.bmp"))) << "the form does not show CAT16.bmp: " << last_diff;
    click_frame();
    expect_refusal_then_close();
    EXPECT_EQ(entries(dir.path()), (std::vector<std::string>{"CAT16.bmp", "lab_2.BMP"})) << "a temporary was left";
    EXPECT_EQ(regular_files(dir.path()), before);
    w = 0;
}

// ------------------------------------------------------------------ four instances at once

// Waits until files have been renamed away from names beginning with
// `prefix`; how many (0 on timeout). Each save's temporary has a name of its
// own, so no two of these events are merged, as events alike would be.
int wait_renamed_from(int fd, const std::string& prefix, std::chrono::milliseconds timeout) {
    const auto end = Clock::now() + timeout;
    // Aligned for the event headers that are read in place from this buffer.
    alignas(inotify_event) char buf[4096];
    int renamed = 0;
    while (renamed == 0 && Clock::now() < end) {
        pollfd p{fd, POLLIN, 0};
        // The deadline may pass between the loop's test and this line. A negative timeout would
        // make poll wait without end, so at least 1 ms is asked for.
        const int left = int(std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count());
        // A timeout or an interrupted call goes back to the loop's test of the clock.
        if (poll(&p, 1, std::max(left, 1)) <= 0) continue;
        // Empties the queue until read fails for want of events, so the descriptor must be
        // non-blocking; a blocking one would hang here after the last event.
        for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;)
            for (ssize_t at = 0; at < n;) {
                const auto* e = reinterpret_cast<const inotify_event*>(buf + at);
                // IN_MOVED_FROM carries the old name, here the temporary's. rfind from position 0
                // can match only at the start, so it tests the prefix without searching further.
                if ((e->mask & IN_MOVED_FROM) && e->len && std::string(e->name).rfind(prefix, 0) == 0) ++renamed;
                // Events vary in length: a header of 16 bytes and then len bytes of padded name,
                // so one with len 32 puts the next 48 bytes on.
                at += ssize_t(sizeof(inotify_event) + e->len);
            }
    }
    // May be more than 1 when several renames were read together, so callers must add it up and
    // not count calls.
    return renamed;
}

// Empty when `seen` is the whole frame of `source` for one of the seeds.
std::string whole_result(const Bytes& seen, const Bytes& source, std::time_t first, std::time_t last) {
    // Tested first for its more telling message, and to spare the search through the seeds when
    // the shape is already wrong.
    const std::string shape = check_frame(seen, source);
    if (!shape.empty()) return shape;
    // Fields of the BMP header: where the pixels begin, then width and height. The latter two are
    // signed, as a negative height marks rows stored from the top.
    const std::uint32_t P = u32(source, 10);
    const std::int32_t W = std::int32_t(u32(source, 18)), H = std::int32_t(u32(source, 22));
    Bytes expected;
    for (std::time_t t = first; t <= last; ++t) {
        // StoreFrame changes the bytes in place, so each seed starts again from the untouched
        // source.
        expected = source;
        // The seed is a time in whole seconds, so a click is reproduced by trying each second from
        // first to last, both included. The generator is shared, and seeding it anew makes the
        // tries independent of one another.
        frameRandom.Seed(unsigned(t));
        StoreFrame(expected.data(), std::int64_t(expected.size()), P, W, H);
        if (expected == seen) return {};
    }
    return "not the frame of any click between " + std::to_string(first) + " and " + std::to_string(last);
}

TEST(FourInstances, ClickingAtOnceOnA32MBPictureEachSaveIsWholeAndTheLastWins) {
    TempDir dir;
    // 4096 x 2731 at 24 bits: 32 MB.
    write_bmp24(dir.file("CAT16.bmp"), 4096, 2731,
                [](int x, int y) { return std::uint32_t((x * 7) << 16 | (y * 3) << 8 | ((x ^ y) & 0xFF)); });
    const Bytes source = read_all(dir.file("CAT16.bmp"));
    // A row is 4096 x 3 = 12288 bytes and needs no padding; 2731 rows make 33558528 bytes, just
    // over the 33554432 asked for. One row fewer would fall short.
    ASSERT_GE(source.size(), 32u << 20);

    Desktop desk;
    std::vector<std::unique_ptr<Program>> progs;
    std::vector<Window> windows;
    for (int k = 0; k < 4; ++k) {
        progs.push_back(desk.start(bin("noiseframe"), dir.path()));
        // Looked up by process, since the four forms cannot be told apart by title.
        const Window w = desk.wait_for_window(*progs.back());
        ASSERT_NE(w, 0u) << "instance " << k << " shows no form; " << progs.back()->stderr_text();
        ASSERT_TRUE(desk.wait_geometry(w, kForm));
        windows.push_back(w);
    }
    // Side by side, each one's frame button in sight of windows further
    // left lying below it. A clicked window comes to the top and covers
    // those to its right, so the clicks go from right to left.
    std::vector<std::string> clicks;
    for (int k = 3; k >= 0; --k) {
        const int x = 20 + 120 * k;
        desk.move(windows[std::size_t(k)], x, kForm.y);
        // The clicks go to fixed screen positions, so each move must have taken effect before they
        // are sent.
        ASSERT_TRUE(desk.wait_geometry(windows[std::size_t(k)], Geometry{x, kForm.y, kForm.width, kForm.height, true}));
        // Only collected here, the rightmost window first: the forms stand at x = 380, 260, 140
        // and 20.
        clicks.insert(clicks.end(),
                      {"mousemove", std::to_string(x + kFrame + kButtonX),
                       std::to_string(kForm.y + kCaption + kButtonY), "click", "1"});
    }

    // Set up before the clicks, or an early rename would be missed. Non-blocking, as
    // wait_renamed_from needs it.
    const int watch = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    ASSERT_GE(watch, 0);
    ASSERT_GE(inotify_add_watch(watch, dir.path().c_str(), IN_MOVED_FROM), 0);
    // Noted before the clicks, as the lower end of the seeds to try.
    const std::time_t first = std::time(nullptr);
    // One xdotool run for the four clicks keeps them close together, so that the saves can
    // overlap.
    ASSERT_EQ(desk.xdotool(clicks), 0);

    // Every lab_2.BMP put in place, looked at as soon as it is there.
    const std::string out = dir.file("lab_2.BMP");
    // Counts renames, not rounds: if two come in one wait, the file is looked at once for both.
    for (int renamed = 0; renamed < 4;) {
        const int now = wait_renamed_from(watch, "lab_2.BMP.", kDrawTimeout);
        ASSERT_GT(now, 0) << renamed << " of the 4 saves arrived; "
                          << (desk.wait_for_window_named("noiseframe", 300ms) ? "a message box came up"
                                                                              : "no message box");
        renamed += now;
        // A later save may already have replaced the one just counted. That does no harm, as
        // whichever file is found must be the whole frame of some click.
        const Bytes seen = read_all(out);
        // The range begins a second early to leave room at its lower end, and ends now, since the
        // seed of a file already in place was taken before.
        EXPECT_EQ(whole_result(seen, source, first - 1, std::time(nullptr)), "") << "after save " << renamed;
    }
    close(watch);
    // Four renames have been counted and each instance was clicked once, so this is the file that
    // stays.
    const Bytes final_result = read_all(out);
    EXPECT_EQ(whole_result(final_result, source, first - 1, std::time(nullptr)), "");
    EXPECT_EQ(read_all(dir.file("CAT16.bmp")), source);
    EXPECT_EQ(entries(dir.path()), (std::vector<std::string>{"CAT16.bmp", "lab_2.BMP"})) << "a temporary was left";
    EXPECT_FALSE(desk.wait_for_window_named("noiseframe", 300ms)) << "a message box came up";

    for (std::size_t k = 0; k < progs.size(); ++k) {
        // Checked before the close, so that an instance that died while saving is not taken for
        // one that closed well.
        ASSERT_TRUE(progs[k]->running()) << "instance " << k << ": " << progs[k]->stderr_text();
        desk.close_request(windows[k]);
        const auto end = progs[k]->wait_exit();
        ASSERT_TRUE(end.has_value()) << "instance " << k << " still running after the close";
        EXPECT_TRUE(end->exited && end->code == 0) << describe(*end);
    }
}

}  // namespace
