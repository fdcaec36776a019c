// The main form of noiseframe as the application object makes it from the
// form description carried by the program, on the headless backend.
#include "Unit1.h"

#include <win32/testing.h>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

namespace {

// The screen has to hold the whole form, which the first test expects at (225, 140) with a size of
// 470 x 553, so down to row 693.
constexpr int kScreenW = 1024;
constexpr int kScreenH = 768;

// Sixteen palette colours, 0x00RRGGBB.
const std::uint32_t palette[16] = {0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080, 0x008080, 0xC0C0C0,
                                   0x808080, 0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};
// Colours change after 3 pixels across and 5 down, so a picture that is shifted, mirrored or
// transposed gives other colours. Pixel (10, 7) has index 3 + 1 = 4.
int index_at(int x, int y) { return (x / 3 + y / 5) % 16; }

// A bottom-up 16-colour BMP whose pixel (x, y) is palette[index_at(x, y)].
void write_bmp4(const std::string& path, int w, int h) {
    // A row holds half a byte per pixel, rounded up to a multiple of 4 bytes: 20 pixels need 10
    // bytes and take 12.
    int row = (w * 4 + 31) / 32 * 4;
    // The 54 header bytes are followed by 16 palette entries of 4 bytes. Filling with zeros
    // settles the fields not written below, among them the compression, and the fourth byte of
    // each entry.
    std::string b(54 + 64 + std::size_t(row) * h, '\0');
    auto put32 = [&](std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) b[at + i] = char((v >> (8 * i)) & 0xFF);
    };
    b[0] = 'B';
    b[1] = 'M';
    put32(2, std::uint32_t(b.size()));
    put32(10, 54 + 64);
    put32(14, 40);
    put32(18, std::uint32_t(w));
    put32(22, std::uint32_t(h));
    b[26] = 1;
    b[28] = 4;
    put32(46, 16);
    for (int i = 0; i < 16; ++i) {
        // Palette entries are stored as blue, green, red, so the low byte of 0x00RRGGBB goes
        // first.
        b[54 + 4 * i] = char(palette[i] & 0xFF);
        b[54 + 4 * i + 1] = char((palette[i] >> 8) & 0xFF);
        b[54 + 4 * i + 2] = char((palette[i] >> 16) & 0xFF);
    }
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // The rows are stored bottom-up, so y = 0 goes to the last row of the file. 118 is the
            // end of the header and palette.
            std::size_t at = 118 + std::size_t(h - 1 - y) * row + std::size_t(x / 2);
            int v = index_at(x, y);
            // An even x takes the high half of its byte and an odd x the low half; the mask keeps
            // the neighbour that shares the byte.
            b[at] = char(x % 2 ? (b[at] & 0xF0) | v : (b[at] & 0x0F) | (v << 4));
        }
    std::ofstream(path, std::ios::binary).write(b.data(), std::streamsize(b.size()));
}

// Gives a test a folder of its own as the current directory, so that relative names such as
// CAT16.bmp are looked up and written there. The current directory belongs to the whole process,
// so two of these must be undone in reverse order.
class ScratchDir {
public:
    ScratchDir() {
        // mkdtemp writes the name it picked over the X's, which is why this is an array and not a
        // pointer to a literal.
        char tmpl[] = "/tmp/noiseframe-XXXXXX";
        path_ = mkdtemp(tmpl);
        previous_ = std::filesystem::current_path();
        std::filesystem::current_path(path_);
    }
    ~ScratchDir() {
        // The error_code overloads keep the destructor from throwing. The old directory is
        // restored first, so that the process is not left in a deleted one.
        std::error_code ec;
        std::filesystem::current_path(previous_, ec);
        std::filesystem::remove_all(path_, ec);
    }

private:
    std::filesystem::path path_, previous_;
};

struct Box {
    std::string text, caption;
};

// Base of the tests below. A test writes the picture it wants, calls create, and then looks at
// Form1, at the boxes recorded on the way and at the pixels of the window.
class MainForm : public ::testing::Test {
protected:
    void SetUp() override {
        win32::testing::set_message_box_observer([this](const win32::testing::MessageBoxInfo& info) {
            // Keeps the text for the test and then answers the box with Return, pressed and
            // released. Without the answer a modal box would wait for a user.
            boxes.push_back({info.text, info.caption});
            win32::testing::inject_key(VK_RETURN, true);
            win32::testing::inject_key(VK_RETURN, false);
        });
    }
    void TearDown() override {
        // The observer captures this fixture, so it is taken away before the fixture dies. Form1
        // is a global and is reset for the next test.
        win32::testing::set_message_box_observer(nullptr);
        delete Form1;
        Form1 = nullptr;
    }
    void create() {
        Application->Initialize();
        // Making the form also runs its FormCreate, which loads CAT16.bmp from the current
        // directory; the picture has to be written before this call.
        Application->CreateForm(__classid(TForm1), &Form1);
        ASSERT_NE(Form1, nullptr);
    }
    // Client pixel of the form, from its window surface.
    std::uint32_t pixel(int x, int y) {
        auto img = win32::testing::window_snapshot(Form1->Handle());
        // The snapshot covers the whole window, frame included; client pixel (0, 0) lies at (4,
        // 23) in it.
        return img.at(4 + x, 23 + y);
    }
    static void key(int vk) {
        win32::testing::inject_key(vk, true);
        win32::testing::inject_key(vk, false);
        // Handles the queued input before returning, so a test can check the result straight after
        // the call.
        Application->ProcessMessages();
    }
    std::string focused() {
        TWinControl* c = TWinControl::FromHandle(GetFocus());
        return c ? c->Name.std_str() : "none";
    }
    // As a member it is made before SetUp and removed after TearDown, so the folder is there for
    // the whole life of the form.
    ScratchDir dir;
    std::vector<Box> boxes;
    // A COLORREF keeps red in its low byte, while snapshot pixels are 0x00RRGGBB, so red and blue
    // change places here.
    const std::uint32_t face = (GetRValue(ColorToRGB(clBtnFace)) << 16) | (GetGValue(ColorToRGB(clBtnFace)) << 8) |
        GetBValue(ColorToRGB(clBtnFace));
};

TEST_F(MainForm, IsMadeAsItsDescriptionSays) {
    write_bmp4("CAT16.bmp", 20, 10);
    create();
    EXPECT_EQ(Application->MainForm(), Form1);
    EXPECT_EQ(Form1->ClassName(), "TForm1");
    EXPECT_EQ(Form1->Name, "Form1");
    RECT wr{};
    GetWindowRect(Form1->Handle(), &wr);
    EXPECT_EQ(wr.left, 225);
    EXPECT_EQ(wr.top, 140);
    EXPECT_EQ(wr.right - wr.left, 470);
    EXPECT_EQ(wr.bottom - wr.top, 553);
    char title[32] = {};
    GetWindowTextA(Form1->Handle(), title, sizeof title);
    EXPECT_STREQ(title, "Form1");
    EXPECT_EQ(Form1->Color(), clBtnFace);
    EXPECT_EQ(Form1->Font->Charset(), DEFAULT_CHARSET);
    EXPECT_EQ(Form1->Font->Color(), clWindowText);
    EXPECT_EQ(Form1->Font->Height(), -11);
    EXPECT_EQ(Form1->Font->Name(), "MS Sans Serif");
    EXPECT_TRUE(Form1->Font->Style().Empty());
    EXPECT_FALSE(Form1->OldCreateOrder);
    EXPECT_EQ(Form1->PixelsPerInch, 96);
    EXPECT_EQ(Form1->TextHeight, 13);
    EXPECT_EQ(Form1->OnCreate.Object(), Form1);

    struct Geometry {
        TControl* control;
        int left, top, width, height;
    };
    const Geometry want[] = {
        {Form1->Image1, 0, 0, 457, 481}, {Form1->BitBtn1, 376, 488, 75, 25}, {Form1->Button2, 8, 488, 75, 25}};
    for (const auto& g : want) {
        ASSERT_NE(g.control, nullptr);
        EXPECT_EQ(g.control->Left(), g.left) << g.control->Name.c_str();
        EXPECT_EQ(g.control->Top(), g.top) << g.control->Name.c_str();
        EXPECT_EQ(g.control->Width(), g.width) << g.control->Name.c_str();
        EXPECT_EQ(g.control->Height(), g.height) << g.control->Name.c_str();
        EXPECT_EQ(g.control->Parent(), Form1);
    }
    // Created in the order of the description.
    EXPECT_EQ(Form1->Components(0), Form1->Image1);
    EXPECT_EQ(Form1->Components(1), Form1->BitBtn1);
    EXPECT_EQ(Form1->Components(2), Form1->Button2);
    EXPECT_FALSE(Form1->Image1->Stretch);
    EXPECT_FALSE(Form1->Image1->Center);
    EXPECT_EQ(Form1->BitBtn1->Kind(), bkClose);
    EXPECT_EQ(Form1->BitBtn1->Caption(), "Close");
    EXPECT_EQ(Form1->BitBtn1->TabOrder(), 0);
    EXPECT_EQ(Form1->Button2->Caption(), "\xD0\xE0\xEC\xEA\xE0");
    EXPECT_EQ(Form1->Button2->TabOrder(), 1);
    EXPECT_EQ(Form1->Button2->OnClick.Object(), Form1);
    // FormCreate has loaded the picture.
    EXPECT_EQ(Form1->Image1->Picture->Width(), 20);
    EXPECT_EQ(Form1->Image1->Picture->Height(), 10);
    EXPECT_TRUE(boxes.empty());
}

struct PictureCase {
    const char* name;
    int width, height;
};
void PrintTo(const PictureCase& c, std::ostream* os) { *os << c.name; }

class PictureShown : public MainForm, public ::testing::WithParamInterface<PictureCase> {};

TEST_P(PictureShown, AtTheBoxTopLeftUnscaledAndClipped) {
    const PictureCase& c = GetParam();
    write_bmp4("CAT16.bmp", c.width, c.height);
    create();
    Form1->Show();
    Application->ProcessMessages();
    // The picture is neither scaled nor centred, so what shows is the part that fits the 457 x 481
    // image box: a picture of 500 x 490 is compared over the full box only.
    int shown_w = std::min(c.width, 457), shown_h = std::min(c.height, 481);
    auto img = win32::testing::window_snapshot(Form1->Handle());
    for (int y = 0; y < shown_h; ++y)
        for (int x = 0; x < shown_w; ++x) ASSERT_EQ(img.at(4 + x, 23 + y), palette[index_at(x, y)]) << x << "," << y;
    // The form's colour beside and below a small picture, and beyond the box.
    if (c.width < 457) { EXPECT_EQ(pixel(c.width, 0), face); }
    if (c.height < 481) { EXPECT_EQ(pixel(0, c.height), face); }
    // Two pixels right of the box and two below it, above the buttons that begin at row 488. A
    // picture drawn without clipping would show there.
    EXPECT_EQ(pixel(459, 10), face);
    EXPECT_EQ(pixel(200, 483), face);
}

INSTANTIATE_TEST_SUITE_P(Sizes, PictureShown,
                         ::testing::Values(PictureCase{"Small", 320, 240}, PictureCase{"Large", 500, 490},
                                           PictureCase{"ExactBox", 457, 481}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(MainForm, MissingPictureIsShownInAMessageBoxAndTheBoxStaysEmpty) {
    create();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].text.find("\"CAT16.bmp\""), std::string::npos) << boxes[0].text;
    EXPECT_NE(boxes[0].text.find("No such file or directory"), std::string::npos) << boxes[0].text;
    EXPECT_EQ(boxes[0].caption, "noiseframe");
    // A failed load leaves no graphic behind, so the form's colour shows through at both ends of
    // the box below.
    EXPECT_EQ(Form1->Image1->Picture->Graphic(), nullptr);
    Form1->Show();
    Application->ProcessMessages();
    EXPECT_EQ(pixel(10, 10), face);
    EXPECT_EQ(pixel(456, 480), face);
}

// A FIFO would block the open for good: it is refused at once instead.
TEST_F(MainForm, PictureThatIsAFifoIsRefusedAtOnce) {
    ASSERT_EQ(mkfifo("CAT16.bmp", 0644), 0);
    create();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "\"CAT16.bmp\" is not a regular file.");
    EXPECT_EQ(Form1->Image1->Picture->Graphic(), nullptr);
}

TEST_F(MainForm, TabMovesBetweenTheButtons) {
    write_bmp4("CAT16.bmp", 8, 8);
    create();
    Form1->Show();
    Application->ProcessMessages();
    EXPECT_EQ(focused(), "BitBtn1");
    // The last pixel of the 75 x 25 Close button, at its bottom-right corner. It differs from the
    // form's colour when the button is drawn, with the focus or without.
    EXPECT_NE(pixel(376 + 74, 488 + 24), face);
    key(VK_TAB);
    EXPECT_EQ(focused(), "Button2");
    EXPECT_NE(pixel(376 + 74, 488 + 24), face) << "after tab";
    key(VK_TAB);
    EXPECT_EQ(focused(), "BitBtn1");
    // Shift is held around the whole Tab press. Going backwards from the first of two buttons
    // wraps round to the second.
    win32::testing::inject_key(VK_SHIFT, true);
    key(VK_TAB);
    win32::testing::inject_key(VK_SHIFT, false);
    EXPECT_EQ(focused(), "Button2");
}

struct EndCase {
    const char* name;
    // A plain function pointer, so the lambdas in the list below cannot capture; they reach the
    // form through the global Form1.
    void (*act)();
};
void PrintTo(const EndCase& c, std::ostream* os) { *os << c.name; }

class RunEnds : public MainForm, public ::testing::WithParamInterface<EndCase> {};

TEST_P(RunEnds, WhenTheMainFormCloses) {
    write_bmp4("CAT16.bmp", 8, 8);
    create();
    Form1->Show();
    Application->ProcessMessages();
    // The input is given before Run starts, and Run has to return by itself once the form has
    // closed.
    GetParam().act();
    Application->Run();
    EXPECT_TRUE(Application->Terminated());
    EXPECT_TRUE(boxes.empty());
}

INSTANTIATE_TEST_SUITE_P(Closing, RunEnds,
                         ::testing::Values(EndCase{"Escape", [] { win32::testing::inject_key(VK_ESCAPE, true); }},
                                           EndCase{"CloseButtonClicked",
                                                   [] {
                                                       RECT r{};
                                                       // The button's rectangle comes in screen
                                                       // coordinates, the same ones in which its centre is
                                                       // then clicked.
                                                       GetWindowRect(Form1->BitBtn1->Handle(), &r);
                                                       int x = (r.left + r.right) / 2, y = (r.top + r.bottom) / 2;
                                                       win32::testing::inject_mouse_move(x, y);
                                                       win32::testing::inject_mouse_button(x, y, true);
                                                       win32::testing::inject_mouse_button(x, y, false);
                                                   }},
                                           EndCase{"CloseButtonBySpace",
                                                   [] {
                                                       // Space goes to the control with the focus, which is
                                                       // the Close button when the form has just been
                                                       // shown.
                                                       win32::testing::inject_key(VK_SPACE, true);
                                                       win32::testing::inject_key(VK_SPACE, false);
                                                   }},
                                           EndCase{"CloseRequest",
                                                   [] { win32::testing::inject_close_request(Form1->Handle()); }}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(MainForm, FrameButtonWritesAndShowsTheNewFile) {
    write_bmp4("CAT16.bmp", 64, 40);
    create();
    Form1->Show();
    Application->ProcessMessages();
    Form1->Button2->SetFocus();
    Application->ProcessMessages();
    key(VK_SPACE);
    // The message is evaluated only when the expectation fails, and then boxes has an element to
    // read.
    EXPECT_TRUE(boxes.empty()) << boxes[0].text;
    ASSERT_TRUE(std::filesystem::exists("lab_2.BMP"));
    // The new file has the size of the old one: the frame changes pixels, not the dimensions or
    // the colour depth.
    EXPECT_EQ(std::filesystem::file_size("lab_2.BMP"), std::filesystem::file_size("CAT16.bmp"));
    EXPECT_EQ(Form1->Image1->Picture->Width(), 64);
    // Pixels outside the frame bands keep the picture's colours.
    EXPECT_EQ(pixel(32, 20), palette[index_at(32, 20)]);
    // Both buttons are still drawn: their bottom-right corners are dark.
    EXPECT_NE(pixel(376 + 74, 488 + 24), face);
    EXPECT_NE(pixel(8 + 74, 488 + 24), face);
}

}  // namespace

int main(int argc, char** argv) {
    // The headless screen has to be chosen before a test creates the first window.
    win32::testing::use_headless(kScreenW, kScreenH);
    // The program's title comes from its file name, which this test program does not share.
    Application->Title = "noiseframe";
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
