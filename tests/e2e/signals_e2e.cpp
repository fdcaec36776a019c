// SIGTERM and SIGINT end a program as closing its window would: through its
// own close path, with its work finished; a second signal ends it at once.
#include "harness.h"
#include "noiseframe_form.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <filesystem>
#include <set>

namespace fs = std::filesystem;

namespace {

using namespace e2e;

std::set<std::string> names_in(const std::string& dir) {
    std::set<std::string> names;
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
        names.insert(it->path().filename().string());
    return names;
}

enum class Moment { idle, drawing, saving };

struct CloseCase {
    const char* name;
    const char* exe;
    int sig;
    Moment moment;
};

const CloseCase kCloseCases[] = {
    {"ViewerTerminated", "pixshow-CAT256", SIGTERM, Moment::idle},
    {"ViewerInterrupted", "pixshow-CAT256", SIGINT, Moment::idle},
    {"ViewerTerminatedWhileDrawing", "pixshow-TC", SIGTERM, Moment::drawing},
    {"FormTerminated", "noiseframe", SIGTERM, Moment::idle},
    {"FormInterrupted", "noiseframe", SIGINT, Moment::idle},
    {"FormTerminatedDuringASave", "noiseframe", SIGTERM, Moment::saving},
};

void PrintTo(const CloseCase& c, std::ostream* os) { *os << c.name; }

class SignalCloses : public testing::TestWithParam<CloseCase> {};

TEST_P(SignalCloses, EndsThroughTheCloseWithZero) {
    const CloseCase& c = GetParam();
    TempDir dir;
    const bool form = std::string(c.exe) == "noiseframe";
    if (c.moment == Moment::saving) {
        // Large, so that the save is still under way when the signal comes.
        write_bmp24(dir.file("CAT16.bmp"), 3000, 2500,
                    [](int x, int y) { return std::uint32_t(x * 31 ^ y * 17) & 0xFFFFFF; });
    } else if (form) {
        fs::copy_file(samples_dir() + "/CAT16.bmp", dir.file("CAT16.bmp"));
    } else if (c.moment == Moment::drawing) {
        write_bmp24(dir.file("TC.bmp"), 1300, 700, [](int x, int y) { return std::uint32_t(x ^ y) & 0xFFFFFF; });
    } else {
        fs::copy_file(samples_dir() + "/CAT256.bmp", dir.file("CAT256.bmp"));
    }

    Desktop desk;
    auto prog = desk.start(bin(c.exe), dir.path());
    const Window w = desk.wait_for_window(*prog);
    ASSERT_NE(w, 0u) << "no window; " << prog->stderr_text();
    if (c.moment == Moment::drawing) {
        ASSERT_TRUE(poll_until([&] { return desk.geometry(w).value_or(Geometry{}).width == 1308; }, kDrawTimeout));
        if (prog->threads() < 2) GTEST_SKIP() << "the picture was drawn before the signal could be sent";
    } else if (c.moment == Moment::saving) {
        desk.click(kForm.x + kFrame + kButtonX, kForm.y + kCaption + kButtonY);
        // The save has begun once a file other than the source appears.
        ASSERT_TRUE(poll_until([&] { return names_in(dir.path()).size() > 1; }, kDrawTimeout, 1ms));
    }
    ASSERT_EQ(::kill(prog->pid(), c.sig), 0);

    const auto end = prog->wait_exit();
    ASSERT_TRUE(end.has_value()) << "still running after the signal";
    EXPECT_TRUE(end->exited && end->code == 0) << describe(*end) << "; " << prog->stderr_text();
    if (c.moment == Moment::saving) {
        // The save was finished, not cut short: the whole result, and no
        // temporary file left beside it.
        EXPECT_EQ(names_in(dir.path()), (std::set<std::string>{"CAT16.bmp", "lab_2.BMP"}));
        std::error_code ec;
        EXPECT_EQ(fs::file_size(dir.file("lab_2.BMP"), ec), fs::file_size(dir.file("CAT16.bmp")));
    }
}

INSTANTIATE_TEST_SUITE_P(Programs, SignalCloses, testing::ValuesIn(kCloseCases),
                         [](const testing::TestParamInfo<CloseCase>& i) { return std::string(i.param.name); });

// A program whose window refuses to close keeps running after the first
// signal; the second ends it at once, as the signal's default would.
struct TwiceCase {
    const char* name;
    int first, second;
};

const TwiceCase kTwiceCases[] = {
    {"TerminatedTwice", SIGTERM, SIGTERM},
    {"InterruptedThenTerminated", SIGINT, SIGTERM},
};

void PrintTo(const TwiceCase& c, std::ostream* os) { *os << c.name; }

class SecondSignal : public testing::TestWithParam<TwiceCase> {};

TEST_P(SecondSignal, EndsTheProgramAtOnce) {
    const TwiceCase& c = GetParam();
    TempDir dir;
    Desktop desk;
    auto prog = desk.start(bin("refuses_close"), dir.path());
    ASSERT_NE(desk.wait_for_window(*prog), 0u) << "no window; " << prog->stderr_text();

    ASSERT_EQ(::kill(prog->pid(), c.first), 0);
    ASSERT_TRUE(
        poll_until([&] { return prog->stdout_text().find("close refused") != std::string::npos; }, kStartTimeout))
        << "the first signal did not ask the window to close";
    EXPECT_TRUE(prog->running()) << "ended by the first signal";

    ASSERT_EQ(::kill(prog->pid(), c.second), 0);
    const auto end = prog->wait_exit(10s);
    ASSERT_TRUE(end.has_value()) << "still running after the second signal";
    EXPECT_TRUE(!end->exited && end->signal == c.second) << describe(*end);
}

INSTANTIATE_TEST_SUITE_P(Signals, SecondSignal, testing::ValuesIn(kTwiceCases),
                         [](const testing::TestParamInfo<TwiceCase>& i) { return std::string(i.param.name); });

}  // namespace
