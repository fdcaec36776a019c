// The frame button on noiseframe's own main form, headless: what a click
// writes, what the image box then shows, and the message box of a refusal.
#include "Unit1.h"
#include "frame_test_util.h"

#include <win32/testing.h>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <ctime>
#include <ostream>
#include <filesystem>
#include <string>
#include <vector>

using namespace frametest;
namespace fs = std::filesystem;

namespace {

// The palette follows the 14-byte file header and the 40-byte info header, with 4 bytes an entry
// in the order blue, green, red, unused.
std::uint32_t Colour(const Bytes& bmp, int index) {
    const std::size_t at = 54 + 4 * std::size_t(index);
    return std::uint32_t(bmp[at + 2]) << 16 | std::uint32_t(bmp[at + 1]) << 8 | bmp[at];
}

// Pixel (x, y) of a bottom-up 16-colour file, 0x00RRGGBB.
std::uint32_t PixelOf(const Bytes& bmp, int W, int H, int x, int y) {
    // Rows are padded to 4 bytes: 30 pixels need 15 bytes but take 16. The pixel data starts at
    // 118, which is 54 plus 16 palette entries of 4 bytes. Row y = 0 is stored last, and the left
    // pixel of a pair is in the high four bits.
    const std::size_t row = std::size_t((W * 4 + 31) / 32) * 4;
    const unsigned char b = bmp[118 + std::size_t(H - 1 - y) * row + std::size_t(x / 2)];
    return Colour(bmp, x % 2 ? b & 0x0F : b >> 4);
}

class FrameButton : public ::testing::Test {
protected:
    void SetUp() override {
        // A message box waits for the user, so the observer notes its text and queues Enter,
        // pressed and released, to dismiss it. Without the key the click would not return.
        win32::testing::set_message_box_observer([this](const win32::testing::MessageBoxInfo& info) {
            boxes.push_back(info.text);
            win32::testing::inject_key(VK_RETURN, true);
            win32::testing::inject_key(VK_RETURN, false);
        });
    }
    void TearDown() override {
        // The observer holds a pointer to this fixture, so it has to go before the fixture does.
        // Clearing Form1 lets the next test create its own form.
        win32::testing::set_message_box_observer(nullptr);
        delete Form1;
        Form1 = nullptr;
    }
    // The file has to be in place before the form is created, since the form loads its picture on
    // the way up. A message box at this stage fails the test.
    void Open(const Bytes& shownAtStart) {
        WriteFile("CAT16.bmp", shownAtStart);
        Application->Initialize();
        Application->CreateForm(__classid(TForm1), &Form1);
        ASSERT_NE(Form1, nullptr);
        Form1->Show();
        Application->ProcessMessages();
        ASSERT_TRUE(boxes.empty());
    }
    // A real click on the button, through the layer's input.
    void Click() {
        // Aims at the centre of the button in screen coordinates. The injected events are handled
        // by ProcessMessages, so the result can be checked as soon as Click returns.
        RECT r{};
        GetWindowRect(Form1->Button2->Handle(), &r);
        const int x = (r.left + r.right) / 2, y = (r.top + r.bottom) / 2;
        win32::testing::inject_mouse_move(x, y);
        win32::testing::inject_mouse_button(x, y, true);
        win32::testing::inject_mouse_button(x, y, false);
        Application->ProcessMessages();
    }

    // The tests' relative file names resolve in here.
    ScratchDir dir;
    // The texts of the message boxes seen since SetUp, oldest first.
    std::vector<std::string> boxes;
};

TEST_F(FrameButton, WritesTheFrameAndShowsTheNewFile) {
    const int W = 120, H = 90;
    const Bytes source = Bitmap16(W, H);
    Open(source);
    // Must be in place before the click, so that the handler takes known draws and the reference
    // can be compared byte for byte.
    FedRandom feed;
    Click();
    // The message after << is evaluated only on failure, when boxes has an entry to read.
    ASSERT_TRUE(boxes.empty()) << boxes[0];

    Bytes expected = source;
    ReferenceFrame(expected.data(), std::int64_t(expected.size()), 118, W, H);
    const Bytes written = ReadFile("lab_2.BMP");
    EXPECT_EQ(written, expected);
    EXPECT_EQ(ReadFile("CAT16.bmp"), source);
    EXPECT_EQ(feed.seeds(), 1);
    // Just the source and the result: the click may leave no temporary file behind.
    EXPECT_EQ(Entries(dir.path()), (std::vector<std::string>{"CAT16.bmp", "lab_2.BMP"}));

    // The box shows the written file, bands and all.
    ASSERT_EQ(Form1->Image1->Picture->Width(), W);
    ASSERT_EQ(Form1->Image1->Picture->Height(), H);
    const win32::testing::Image shown = win32::testing::window_snapshot(Form1->Handle());
    int changed = 0;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            // The picture's top left pixel is at (4, 23) in the snapshot of the form.
            ASSERT_EQ(shown.at(4 + x, 23 + y), PixelOf(written, W, H, x, y)) << x << "," << y;
            // Counts pixels that differ from the source, so the comparison above cannot pass on a
            // picture without visible bands.
            changed += PixelOf(written, W, H, x, y) != PixelOf(source, W, H, x, y);
        }
    EXPECT_GT(changed, 0);
}

TEST_F(FrameButton, EveryClickStartsAgainFromTheSource) {
    const Bytes source = Bitmap16(64, 64);
    Open(source);
    // The real generator: two clicks in one second write the same file.
    for (int attempt = 0; attempt < 5; ++attempt) {
        // The comparison holds only if both clicks used the same second as seed. If the clock has
        // moved on by the check below, the attempt is thrown away and repeated, up to five times.
        const std::time_t start = std::time(nullptr);
        Click();
        const Bytes first = ReadFile("lab_2.BMP");
        WriteFile("lab_2.BMP", Bytes(77, 0x33));  // what the next click must not start from
        Click();
        const Bytes second = ReadFile("lab_2.BMP");
        ASSERT_TRUE(boxes.empty()) << boxes[0];
        if (std::time(nullptr) != start) continue;
        EXPECT_EQ(first, second);
        EXPECT_EQ(second.size(), source.size());
        EXPECT_NE(second, source);
        return;
    }
    FAIL() << "every attempt straddled a second";
}

// Names that differ only in case: the box shows the file just written, and
// the click frames the file the form showed at start.
TEST_F(FrameButton, CaseTwinsOfTheResultShowTheFileJustWritten) {
    const int W = 30, H = 20;
    const Bytes source = Bitmap16(W, H);
    Open(source);
    // Both twins are written after the form is up and have other sizes than the source, so the
    // width alone tells which file the box loaded.
    WriteFile("lab_2.bmp", Bitmap16(6, 6));
    WriteFile("lab_2.BMP", Bitmap16(7, 7));
    FedRandom feed;
    Click();
    ASSERT_TRUE(boxes.empty()) << boxes[0];
    Bytes expected = source;
    ReferenceFrame(expected.data(), std::int64_t(expected.size()), 118, W, H);
    EXPECT_EQ(ReadFile("lab_2.BMP"), expected);
    EXPECT_EQ(ReadFile("lab_2.bmp"), Bitmap16(6, 6)) << "the other twin is left alone";
    EXPECT_EQ(Form1->Image1->Picture->Width(), W);
    const win32::testing::Image shown = win32::testing::window_snapshot(Form1->Handle());
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) ASSERT_EQ(shown.at(4 + x, 23 + y), PixelOf(expected, W, H, x, y)) << x << "," << y;
}

TEST_F(FrameButton, CaseTwinsOfTheSourceFrameThePictureShownAtStart) {
    // In byte order 'B' (0x42) comes before 'b' (0x62), so this 50 x 30 file is the one expected
    // on the form. The different widths show which one was loaded.
    WriteFile("CAT16.BMP", Bitmap16(50, 30));
    Open(Bitmap16(40, 40));  // as "CAT16.bmp"
    const int shownWidth = Form1->Image1->Picture->Width();
    FedRandom feed;
    Click();
    ASSERT_TRUE(boxes.empty()) << boxes[0];
    const Bytes shownAtStart = ReadFile(shownWidth == 50 ? "CAT16.BMP" : "CAT16.bmp");
    EXPECT_EQ(shownWidth, 50) << "the one first in byte order";
    Bytes expected = shownAtStart;
    ReferenceFrame(expected.data(), std::int64_t(expected.size()), 118, shownWidth, shownWidth == 50 ? 30 : 40);
    EXPECT_EQ(ReadFile("lab_2.BMP"), expected) << "the click framed another file than the form showed";
}

TEST_F(FrameButton, ASourceThatIsAFifoIsRefusedAtOnce) {
    Open(Bitmap16(40, 40));
    fs::remove("CAT16.bmp");
    // Opening a pipe for reading waits for a writer, and none comes here, so the click has to
    // check the file type before it opens the source.
    ASSERT_EQ(mkfifo("CAT16.bmp", 0644), 0);
    FedRandom feed;
    Click();  // would block here for good
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], "\"CAT16.BMP\" is not a regular file.");
    EXPECT_FALSE(fs::exists("lab_2.BMP"));
    EXPECT_EQ(feed.draws(), 0);
}

struct Refusal {
    const char* name;
    Bytes source;  // empty: no "CAT16.BMP" at the click
    std::string text;
};

// GoogleTest prints the parameter through this; otherwise its output would carry the raw bytes of
// the bitmap.
void PrintTo(const Refusal& c, std::ostream* os) { *os << c.name; }

class FrameButtonRefuses : public FrameButton, public ::testing::WithParamInterface<Refusal> {};

TEST_P(FrameButtonRefuses, InAMessageBoxAndTheFormGoesOn) {
    const Refusal& c = GetParam();
    const Bytes good = Bitmap16(40, 40);
    Open(good);
    // A result from before, which a refused click must leave as it was.
    const Bytes older = Bitmap16(6, 6);
    WriteFile("lab_2.BMP", older);
    if (c.source.empty()) fs::remove("CAT16.bmp");
    else WriteFile("CAT16.bmp", c.source);

    FedRandom feed;
    Click();
    ASSERT_EQ(boxes.size(), 1u);
    std::string text = boxes[0];
    // The box shows "No such file or directory." where the expected text has no full stop. One is
    // removed only in that case.
    if (!text.empty() && text.back() == '.' && c.text.back() != '.')
        text.pop_back();  // the message box ends a sentence
    EXPECT_EQ(text, c.text);
    EXPECT_EQ(ReadFile("lab_2.BMP"), older);
    // The refusal comes before the first random draw.
    EXPECT_EQ(feed.draws(), 0);

    // Still usable: with a good file the next click works.
    WriteFile("CAT16.bmp", good);
    Click();
    // Still the one box from the refusal, so the second click went through without a message.
    EXPECT_EQ(boxes.size(), 1u);
    EXPECT_EQ(ReadFile("lab_2.BMP").size(), good.size());
    EXPECT_EQ(Form1->Image1->Picture->Width(), 40);
}

// The last case claims 6,000,000,000,000 pixels in a file of 24 * 1024 bytes, so it has to be
// refused from the header, before memory is set aside for it.
INSTANTIATE_TEST_SUITE_P(
    Files, FrameButtonRefuses,
    ::testing::Values(Refusal{"Missing", {}, "Cannot open file \"CAT16.BMP\": No such file or directory"},
                      Refusal{"Short", HeaderOnly(12, 0, 0, 0), "\"CAT16.BMP\" is too short to be a bitmap (12 bytes)"},
                      Refusal{"NegativeHeight", HeaderOnly(300, 118, 10, -10), "\"CAT16.BMP\" has a negative height"},
                      Refusal{"Huge", HeaderOnly(24 * 1024, 118, 3000000, 2000000),
                              "\"CAT16.BMP\" claims 3000000 x 2000000 pixels, more than its 24 KB can hold"}),
    [](const auto& info) { return std::string(info.param.name); });

// Every corpus file the form shows at start still shows after a click, or
// the click is refused with a message before anything is written.
std::vector<std::string> CorpusFiles() {
    std::vector<std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(BMPSUITE_DIR))
        if (e.path().extension() == ".bmp") out.push_back(fs::relative(e.path(), BMPSUITE_DIR).string());
    // Directory iteration has no fixed order; sorting keeps the order of the test cases the same
    // between runs.
    std::sort(out.begin(), out.end());
    return out;
}

class FrameButtonOnCorpus : public FrameButton, public ::testing::WithParamInterface<std::string> {};

TEST_P(FrameButtonOnCorpus, WhatShowsAtStartShowsAfterAClick) {
    const Bytes source = ReadFile(fs::path(BMPSUITE_DIR) / GetParam());
    // Open is not used here because it fails on a message box, while a corpus file that the form
    // cannot show is only skipped.
    WriteFile("CAT16.bmp", source);
    Application->Initialize();
    Application->CreateForm(__classid(TForm1), &Form1);
    ASSERT_NE(Form1, nullptr);
    Form1->Show();
    Application->ProcessMessages();
    const int W = Form1->Image1->Picture->Width(), H = Form1->Image1->Picture->Height();
    if (!boxes.empty() || W == 0) GTEST_SKIP() << "not shown at start";

    FedRandom feed;
    Click();
    if (!boxes.empty()) {
        // A refusal is acceptable for these files, but only if it comes before the result file is
        // created.
        EXPECT_FALSE(fs::exists("lab_2.BMP")) << "refused after writing: " << boxes[0];
        EXPECT_EQ(boxes.size(), 1u);
        return;
    }
    EXPECT_GT(feed.draws(), 0);
    EXPECT_EQ(ReadFile("lab_2.BMP").size(), source.size());
    EXPECT_EQ(ReadFile("CAT16.bmp"), source);
    EXPECT_EQ(Form1->Image1->Picture->Width(), W);
    EXPECT_EQ(Form1->Image1->Picture->Height(), H);
}

INSTANTIATE_TEST_SUITE_P(Bmpsuite, FrameButtonOnCorpus, ::testing::ValuesIn(CorpusFiles()), [](const auto& info) {
    // Test names may hold only letters, digits and underscores, so a path like "a/b-c.bmp" becomes
    // "a_b_c_bmp". The cast matters because isalnum is undefined for negative values.
    std::string name = info.param;
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return name;
});

}  // namespace

int main(int argc, char** argv) {
    // Has to come before any form is created, so that windows, input and snapshots use the
    // headless 1024 x 768 screen.
    win32::testing::use_headless(1024, 768);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
