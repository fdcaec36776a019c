// noiseframe's frame button pressed many times in quick succession on a
// private X server: every result the program leaves is a whole frame of the
// source, the source never changes, and the program carries on.
#include "noiseframe_form.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using namespace e2e;
namespace fs = std::filesystem;

TEST(NoiseframeStress, FrameButtonClickedTwentyTimesQuickly) {
    TempDir dir;
    fs::copy_file(samples_dir() + "/CAT16.bmp", dir.file("CAT16.bmp"));
    const Bytes source = read_all(dir.file("CAT16.bmp"));
    const std::string out = dir.file("lab_2.BMP");

    Desktop desk;
    auto prog = desk.start(bin("noiseframe"), dir.path());
    const Window w = desk.wait_for_window_named("Form1");
    ASSERT_NE(w, 0u) << "no form; " << prog->stderr_text();
    ASSERT_TRUE(desk.wait_geometry(w, kForm));
    const Image start = load_bmp(dir.file("CAT16.bmp"));
    bool ok = false;
    desk.wait_shot(
        kForm.x + kFrame, kForm.y + kCaption, std::min(start.width, kBoxW), std::min(start.height, kBoxH),
        [&](const Image& i) { return diff(i, crop(start, 0, 0, i.width, i.height)).empty(); }, kDrawTimeout, ok);
    ASSERT_TRUE(ok) << "start picture not shown";

    // Every result put in place is counted by the kernel as it lands and
    // looked at then, so neither depends on how often this thread runs.
    const int watch = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    ASSERT_GE(watch, 0);
    ASSERT_GE(inotify_add_watch(watch, dir.path().c_str(), IN_MOVED_TO | IN_CLOSE_WRITE), 0);
    const int rc =
        desk.xdotool({"mousemove", std::to_string(kForm.x + kFrame + kButtonX),
                      std::to_string(kForm.y + kCaption + kButtonY), "click", "--repeat", "20", "--delay", "50", "1"});
    ASSERT_EQ(rc, 0);
    // Clicks 50 ms apart are handled one by one, none merged or lost: the
    // second of each pair comes as a double click, which a button takes as a press.
    constexpr int kClicks = 20;
    int writes = 0;
    std::vector<std::string> bad;
    alignas(inotify_event) char buf[4096];
    auto quiet_until = Clock::now() + kDrawTimeout;  // from the last result on
    while (writes < kClicks && Clock::now() < quiet_until) {
        pollfd p{watch, POLLIN, 0};
        if (poll(&p, 1, 100) <= 0) continue;
        bool landed = false;
        for (ssize_t n; (n = read(watch, buf, sizeof buf)) > 0;)
            for (ssize_t at = 0; at < n;) {
                const auto* e = reinterpret_cast<const inotify_event*>(buf + at);
                if ((e->mask & IN_MOVED_TO) && e->len && std::string(e->name) == "lab_2.BMP") ++writes, landed = true;
                if ((e->mask & IN_CLOSE_WRITE) && e->len && std::string(e->name) == "lab_2.BMP")
                    bad.push_back("written in place, not put there whole");
                at += ssize_t(sizeof(inotify_event) + e->len);
            }
        if (landed) {
            quiet_until = Clock::now() + kDrawTimeout;
            const std::string why = check_frame(read_all(out), source);
            if (!why.empty() && bad.size() < 5) bad.push_back(why);
        }
    }
    close(watch);
    for (const auto& why : bad) ADD_FAILURE() << "lab_2.BMP seen during the clicks: " << why;
    EXPECT_EQ(writes, kClicks) << "lab_2.BMP was not put in place once for each click; " << prog->stderr_text();

    // Once the clicks are handled the box shows the last result.
    ASSERT_TRUE(poll_until([&] { return fs::exists(out); }, kDrawTimeout)) << prog->stderr_text();
    Image want;
    ok = poll_until(
        [&] {
            const Bytes now = read_all(out);
            if (!check_frame(now, source).empty()) return false;
            want = load_bmp(out);
            const Image shown = desk.shot(kForm.x + kFrame, kForm.y + kCaption, std::min(want.width, kBoxW),
                                          std::min(want.height, kBoxH));
            return diff(shown, crop(want, 0, 0, shown.width, shown.height)).empty();
        },
        kDrawTimeout, 50ms);
    EXPECT_TRUE(ok) << "the box does not show the last lab_2.BMP";
    EXPECT_EQ(check_frame(read_all(out), source), "");
    EXPECT_EQ(read_all(dir.file("CAT16.bmp")), source) << "CAT16.BMP changed";
    EXPECT_FALSE(desk.wait_for_window_named("noiseframe", 300ms)) << "a message box came up";
    EXPECT_TRUE(prog->running()) << prog->stderr_text();

    desk.close_request(w);
    const auto end = prog->wait_exit();
    ASSERT_TRUE(end.has_value()) << "still running after the close";
    EXPECT_TRUE(end->exited && end->code == 0) << describe(*end);
}

}  // namespace
