// When the X server goes away under a running program, the program ends at
// once with a failure status and a line saying why, instead of waiting on
// the dead connection.
#include "harness.h"
#include "noiseframe_form.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using namespace e2e;

enum class Moment { idle, drawing, after_click };

struct LostCase {
    const char* name;
    const char* exe;
    Moment moment;
};

const LostCase kCases[] = {
    {"ViewerIdle", "pixshow-CAT256", Moment::idle},
    {"ViewerWhileDrawing", "pixshow-TC", Moment::drawing},
    {"FormIdle", "noiseframe", Moment::idle},
    {"FormAfterAClick", "noiseframe", Moment::after_click},
};

void PrintTo(const LostCase& c, std::ostream* os) { *os << c.name; }

class DisplayLost : public testing::TestWithParam<LostCase> {};

TEST_P(DisplayLost, EndsTheProgramWithAFailureAndAMessage) {
    const LostCase& c = GetParam();
    TempDir dir;
    const bool form = std::string(c.exe) == "noiseframe";
    if (form) std::filesystem::copy_file(samples_dir() + "/CAT16.bmp", dir.file("CAT16.bmp"));
    else if (c.moment == Moment::drawing) {
        // Large enough that plotting is still under way when the server goes.
        write_bmp24(dir.file("TC.bmp"), 1300, 700, [](int x, int y) { return std::uint32_t(x ^ y) & 0xFFFFFF; });
    } else {
        std::filesystem::copy_file(samples_dir() + "/CAT256.bmp", dir.file("CAT256.bmp"));
    }

    Desktop desk;
    auto prog = desk.start(bin(c.exe), dir.path());
    const Window w = desk.wait_for_window(*prog);
    ASSERT_NE(w, 0u) << "no window; " << prog->stderr_text();
    if (c.moment == Moment::after_click) {
        desk.click(kForm.x + kFrame + kButtonX, kForm.y + kCaption + kButtonY);
        ASSERT_TRUE(poll_until([&] { return std::filesystem::exists(dir.file("lab_2.BMP")); }, kDrawTimeout));
    } else if (c.moment == Moment::drawing) {
        ASSERT_TRUE(poll_until([&] { return desk.geometry(w).value_or(Geometry{}).width == 1308; }, kDrawTimeout));
        if (prog->threads() < 2) GTEST_SKIP() << "the picture was drawn before the server could be stopped";
    } else if (!form) {
        ASSERT_TRUE(desk.wait_geometry(w, Geometry{1366 / 2 - 321 / 2, 768 / 2 - 242 / 2, 329, 269, true}));
    }

    desk.stop_server();
    // Generous: ending takes milliseconds; a program waiting on the dead
    // connection would never end.
    const auto end = prog->wait_exit(10s);
    ASSERT_TRUE(end.has_value()) << "still running after the X server ended (" << prog->cpu_ticks()
                                 << " ticks of CPU so far)";
    EXPECT_TRUE(end->exited && end->code != 0) << describe(*end);
    EXPECT_NE(prog->stderr_text().find("lost the connection to the display " + desk.display_name()), std::string::npos)
        << prog->stderr_text();
}

INSTANTIATE_TEST_SUITE_P(Programs, DisplayLost, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<LostCase>& i) { return std::string(i.param.name); });

}  // namespace
