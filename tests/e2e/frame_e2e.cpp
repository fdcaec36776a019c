// noiseframe's frame button as a user meets it: a real click on a private X
// server writes "lab_2.BMP" and the image box shows it; a file the tool
// refuses ends in a message box, with nothing written and the form still there.
#include "noiseframe_form.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

namespace {

using namespace e2e;
namespace fs = std::filesystem;

// The three fields the tool reads, in a file of the given length.
Bytes header_only(std::size_t length, std::uint32_t P, std::int32_t W, std::int32_t H) {
    Bytes b(length, 0);
    auto put = [&](std::size_t at, std::uint32_t v) {
        for (int k = 0; k < 4; ++k)
            if (at + k < b.size()) b[at + k] = static_cast<unsigned char>(v >> (8 * k));
    };
    if (length > 1) b[0] = 'B', b[1] = 'M';
    put(10, P);
    put(18, std::uint32_t(W));
    put(22, std::uint32_t(H));
    return b;
}

class FrameButton : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(fs::exists(samples_dir() + "/CAT16.bmp")) << "build the samples target";
        fs::copy_file(samples_dir() + "/CAT16.bmp", dir.file("CAT16.bmp"));
        source = read_all(dir.file("CAT16.bmp"));
        prog = desk.start(bin("noiseframe"), dir.path());
        w = desk.wait_for_window_named("Form1");
        ASSERT_NE(w, 0u) << "no form; " << prog->stderr_text();
        ASSERT_TRUE(desk.wait_geometry(w, kForm));
        // Wait until the picture of "CAT16.bmp" is on the screen.
        ASSERT_TRUE(box_shows(dir.file("CAT16.bmp"))) << "start picture not shown";
    }
    void TearDown() override {
        if (prog && prog->running()) {
            desk.close_request(w);
            auto end = prog->wait_exit();
            EXPECT_TRUE(end && end->exited && end->code == 0) << (end ? describe(*end) : "still running");
        }
    }
    void click_frame() { desk.click(kForm.x + kFrame + kButtonX, kForm.y + kCaption + kButtonY); }
    bool box_shows(const std::string& file) { return e2e::box_shows(desk, file, last, last_diff); }

    Desktop desk;
    TempDir dir;
    Bytes source;
    std::unique_ptr<Program> prog;
    Window w = 0;
    Image last;
    std::string last_diff;
};

TEST_F(FrameButton, ClickWritesTheFrameAndTheBoxShowsIt) {
    click_frame();
    const std::string out = dir.file("lab_2.BMP");
    ASSERT_TRUE(poll_until([&] { return fs::exists(out) && fs::file_size(out) == source.size(); }, kDrawTimeout))
        << "no lab_2.BMP; " << prog->stderr_text();
    ASSERT_TRUE(box_shows(out)) << "box does not show lab_2.BMP: " << last_diff;
    const Bytes written = read_all(out);
    const std::size_t P = u32(source, 10);
    ASSERT_EQ(written.size(), source.size());
    EXPECT_TRUE(std::equal(source.begin(), source.begin() + std::ptrdiff_t(P), written.begin()));
    EXPECT_NE(written, source);
    EXPECT_EQ(read_all(dir.file("CAT16.bmp")), source);
    // The picture changed on the screen, not only in the file.
    EXPECT_NE(diff(load_bmp(out), load_bmp(dir.file("CAT16.bmp"))), "");
    EXPECT_TRUE(prog->running());
}

struct Refusal {
    const char* name;
    bool missing;
    Bytes file;
};
void PrintTo(const Refusal& r, std::ostream* os) { *os << r.name; }

class FrameButtonRefuses : public FrameButton, public ::testing::WithParamInterface<Refusal> {};

TEST_P(FrameButtonRefuses, InAMessageBoxWritingNothing) {
    const Refusal& c = GetParam();
    if (c.missing) fs::remove(dir.file("CAT16.bmp"));
    else write_all(dir.file("CAT16.bmp"), c.file);
    click_frame();
    Window box = desk.wait_for_window_named("noiseframe");
    ASSERT_NE(box, 0u) << "no message box; " << prog->stderr_text();
    EXPECT_FALSE(fs::exists(dir.file("lab_2.BMP")));
    EXPECT_EQ(fs::directory_iterator(dir.path()) == fs::directory_iterator(), c.missing);
    desk.focus(box);
    desk.key("Return");
    // The form goes on: with a good file the next click works.
    ASSERT_TRUE(desk.wait_gone(box));
    write_all(dir.file("CAT16.bmp"), source);
    click_frame();
    const std::string out = dir.file("lab_2.BMP");
    ASSERT_TRUE(poll_until([&] { return fs::exists(out) && fs::file_size(out) == source.size(); }, kDrawTimeout))
        << prog->stderr_text();
    EXPECT_TRUE(box_shows(out)) << last_diff;
}

INSTANTIATE_TEST_SUITE_P(Files, FrameButtonRefuses,
                         ::testing::Values(Refusal{"Missing", true, {}},
                                           Refusal{"Short", false, header_only(12, 0, 0, 0)},
                                           Refusal{"NegativeWidth", false, header_only(400, 118, -40, 40)},
                                           Refusal{"Huge", false, header_only(24 * 1024, 118, 3000000, 2000000)}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
