// noiseframe's frame button pressed many times in quick succession on a
// private X server: every result the program leaves is a whole frame of the
// source, the source never changes, and the program carries on.
#include "noiseframe_form.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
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

    // Every version of the result that can be seen while the clicks go on.
    std::atomic<bool> clicking{true};
    std::mutex m;
    std::vector<std::string> bad;
    int seen = 0;
    std::vector<std::uintmax_t> writes;  // each result is a new file put in place
    std::thread watcher([&] {
        while (clicking) {
            struct stat st {};
            if (stat(out.c_str(), &st) == 0) {
                const std::string why = check_frame(read_all(out), source);
                std::lock_guard<std::mutex> lock(m);
                ++seen;
                if (std::find(writes.begin(), writes.end(), std::uintmax_t(st.st_ino)) == writes.end())
                    writes.push_back(std::uintmax_t(st.st_ino));
                if (!why.empty() && bad.size() < 5) bad.push_back(why);
            }
            std::this_thread::sleep_for(2ms);
        }
    });
    const int rc =
        desk.xdotool({"mousemove", std::to_string(kForm.x + kFrame + kButtonX),
                      std::to_string(kForm.y + kCaption + kButtonY), "click", "--repeat", "20", "--delay", "50", "1"});
    clicking = false;
    watcher.join();
    ASSERT_EQ(rc, 0);
    for (const auto& why : bad) ADD_FAILURE() << "lab_2.BMP seen during the clicks: " << why;
    EXPECT_GT(seen, 0) << "no lab_2.BMP during the clicks";
    // Clicks 50 ms apart are handled one by one, not merged into one.
    EXPECT_GE(writes.size(), 2u) << "lab_2.BMP was written only once";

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
