// TPicture::LoadFromFile and the image control that shows the picture.
#include "util.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <ostream>
#include <filesystem>
#include <string>

using namespace vcltest;

namespace {

// Gives the colour as red, green and blue bytes from high to low: x * 5, y * 7 and a fixed 0x40,
// so 3,2 gives 0x0F0E40. Each pixel differs from its neighbours, and a shifted or flipped picture
// shows. Red fits its byte up to x = 51 and green up to y = 36.
std::uint32_t gradient(int x, int y) { return std::uint32_t((x * 5) << 16 | (y * 7) << 8 | 0x40); }

struct EndingCase {
    const char* on_disk;  // file written, or "" for none
    const char* asked;  // name given to LoadFromFile
    bool loads;
    std::vector<std::string> mentions;  // in the message when it fails
};
void PrintTo(const EndingCase& c, std::ostream* os) { *os << c.asked; }

class EndingTest : public ::testing::TestWithParam<EndingCase> {};

TEST_P(EndingTest, ChoosesTheKindByTheEnding) {
    const EndingCase& c = GetParam();
    ScratchDir dir;
    // An empty on_disk means no file is made, so the error has to come from the name alone.
    if (*c.on_disk) write_bmp24(c.on_disk, 6, 4, gradient);
    TPicture picture;
    if (c.loads) {
        picture.LoadFromFile(c.asked);
        // Checks the kind of graphic as well as its size. Width and height differ, so swapping
        // them would show.
        ASSERT_NE(dynamic_cast<TBitmap*>(picture.Graphic()), nullptr);
        EXPECT_EQ(picture.Width(), 6);
        EXPECT_EQ(picture.Height(), 4);
        return;
    }
    try {
        picture.LoadFromFile(c.asked);
        FAIL() << "loaded " << c.asked;
    } catch (const Exception& e) {
        // Pos gives 0 for text that is not found, so each fragment must be somewhere in the
        // message.
        for (const auto& m : c.mentions) EXPECT_NE(e.Message.Pos(m.c_str()), 0) << e.Message.c_str() << " / " << m;
    }
    EXPECT_EQ(picture.Graphic(), nullptr);
}

// The ending is what follows the last dot of the last path part: pic.bmp.txt ends in .txt, while
// in some.dir/file the dot belongs to the directory and the ending is empty. Two refused names
// have no file behind them and still get the message about the ending, so that check comes before
// the file is opened.
INSTANTIATE_TEST_SUITE_P(
    Picture, EndingTest,
    ::testing::Values(EndingCase{"pic.bmp", "pic.bmp", true, {}}, EndingCase{"PIC.BMP", "PIC.BMP", true, {}},
                      EndingCase{"pic.Bmp", "pic.Bmp", true, {}},
                      // The name's case is resolved as Windows would.
                      EndingCase{"CAT16.bmp", "CAT16.BMP", true, {}}, EndingCase{"cat16.bmp", "Cat16.bmp", true, {}},
                      EndingCase{"pic.png", "pic.png", false, {"Unknown picture file extension (.png)", "pic.png"}},
                      EndingCase{"", "noending", false, {"Unknown picture file extension ()", "noending"}},
                      EndingCase{"", "some.dir/file", false, {"Unknown picture file extension ()", "some.dir/file"}},
                      EndingCase{"pic.bmp", "pic.bmp.txt", false, {"(.txt)", "pic.bmp.txt"}}));

TEST(Picture, MissingFileNamesFileAndReason) {
    ScratchDir dir;
    TPicture picture;
    try {
        picture.LoadFromFile("CAT16.bmp");
        FAIL();
    } catch (const EFOpenError& e) {
        EXPECT_EQ(e.Message, "Cannot open file \"CAT16.bmp\". No such file or directory");
    }
}

TEST(Picture, DirectoryIsNoFile) {
    ScratchDir dir;
    // The name has a good ending, so it passes that check and is refused only when the file itself
    // is looked at.
    std::filesystem::create_directory("folder.bmp");
    TPicture picture;
    try {
        picture.LoadFromFile("folder.bmp");
        FAIL();
    } catch (const EFOpenError& e) {
        EXPECT_EQ(e.Message, "Cannot open file \"folder.bmp\". Is a directory");
    }
}

// A FIFO or device would block the open; each is refused unopened.
TEST(Picture, SpecialFilesAreRefusedAtOnce) {
    ScratchDir dir;
    // Opening a FIFO to read waits until somebody opens it to write, which nobody does here, so an
    // attempt would hang the test.
    ASSERT_EQ(mkfifo("CAT16.bmp", 0644), 0);
    // The link must be followed to be judged: it leads to a device that can be read without end.
    std::filesystem::create_symlink("/dev/zero", "zero.bmp");
    // The message gives the name as asked for. The first one differs in case from the file on
    // disk, so the lookup that ignores case comes before this refusal.
    const std::pair<const char*, const char*> cases[] = {{"cat16.BMP", "\"cat16.BMP\" is not a regular file"},
                                                         {"zero.bmp", "\"zero.bmp\" is not a regular file"}};
    for (const auto& [name, message] : cases) {
        TPicture picture;
        try {
            picture.LoadFromFile(name);
            ADD_FAILURE() << name << " loaded";
        } catch (const EFOpenError& e) {
            EXPECT_EQ(e.Message, message);
        }
    }
}

// Names differing only in case: every spelling loads the same one.
TEST(Picture, CaseTwinsLoadTheOneFirstInByteOrder) {
    ScratchDir dir;
    write_bmp24("lab_2.bmp", 3, 2, gradient);
    // Capital letters come before small ones in byte order, so lab_2.BMP wins and its width of 5
    // tells it from the twin's 3. Even asking for lab_2.bmp exactly gives the winner.
    write_bmp24("lab_2.BMP", 5, 4, gradient);
    for (const char* name : {"lab_2.bmp", "lab_2.BMP", "LAB_2.bmp"}) {
        TPicture picture;
        picture.LoadFromFile(name);
        EXPECT_EQ(picture.Width(), 5) << name;
    }
}

TEST(Picture, BadFilesNameFileAndReason) {
    ScratchDir dir;
    // Text without a bitmap's signature, a file with no bytes, and one that stops after the
    // signature and four more bytes. The length 6 is given because the literal holds zero bytes,
    // at which the string would otherwise end.
    const std::pair<const char*, std::string> bad[] = {
        {"text.bmp", "this is not a bitmap at all, just some words in a file"},
        {"empty.bmp", ""},
        {"short.bmp", std::string("BM\x10\0\0\0", 6)},
    };
    for (const auto& [name, bytes] : bad) {
        write_file(name, bytes);
        TPicture picture;
        try {
            picture.LoadFromFile(name);
            ADD_FAILURE() << name << " loaded";
        } catch (const EInvalidGraphic& e) {
            std::string want = std::string("\"") + name + "\" is not a valid bitmap";
            // Position 1 is the very start, so the message must open with the quoted name.
            EXPECT_EQ(e.Message.Pos(want.c_str()), 1) << e.Message.c_str();
            // More than two further characters leave room for a separator and a reason. For
            // text.bmp the fixed part has 32, so the message needs at least 35.
            EXPECT_GT(e.Message.Length(), int(want.size()) + 2) << "no reason given: " << e.Message.c_str();
        }
    }
}

TEST(Picture, FailedLoadKeepsTheOldPicture) {
    ScratchDir dir;
    write_bmp24("good.bmp", 3, 2, gradient);
    TPicture picture;
    picture.LoadFromFile("good.bmp");
    // Fails on opening the file, while the .gif below fails on its ending. Neither may touch the
    // picture already loaded.
    EXPECT_THROW(picture.LoadFromFile("gone.bmp"), EFOpenError);
    EXPECT_EQ(picture.Width(), 3);
    EXPECT_THROW(picture.LoadFromFile("good.gif"), EInvalidGraphic);
    EXPECT_EQ(picture.Height(), 2);
}

// ------------------------------------------------------------------ painting

const std::string image_form =
    "  Color = clWhite\n"
    "  object Picture1: TImage\n    Left = 10\n    Top = 20\n    Width = 40\n    Height = 30\n  end\n";

TEST(ImagePaint, PictureAtTopLeftUnscaledClippedToTheBox) {
    ScratchDir dir;
    // Wider than the box, shorter than it.
    write_bmp24("wide.bmp", 50, 20, gradient);
    FormPtr form = make_form(probe_description(image_form));
    form->Picture1->Picture->LoadFromFile("wide.bmp");
    form->Show();
    pump();
    HWND h = form->Handle();
    // The picture is 50 wide and the box 40, so only the first 40 columns are compared, each at
    // its own place and unscaled.
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 40; ++x) ASSERT_EQ(client_pixel(h, 10 + x, 20 + y), gradient(x, y)) << x << "," << y;
    // Cut off at the box's right edge; the form's colour below the picture
    // and around the box.
    const POINT background[] = {{50, 20}, {55, 25}, {10, 40}, {49, 49}, {9, 20}, {10, 19}, {30, 50}};
    // The box covers 10 to 49 across and 20 to 49 down. 50,20 is the first pixel to its right,
    // 10,40 the first row under the picture, 49,49 the box's last pixel, and 9,20, 10,19 and 30,50
    // lie just outside.
    for (POINT p : background) EXPECT_EQ(client_pixel(h, p.x, p.y), 0xFFFFFFu) << p.x << "," << p.y;
}

TEST(ImagePaint, NewPictureReplacesTheOldOne) {
    ScratchDir dir;
    // Fills the 40 by 30 box exactly. The three colour bytes differ, so a wrong channel order
    // would show.
    write_bmp24("big.bmp", 40, 30, [](int, int) { return 0x102030u; });
    write_bmp24("small.bmp", 5, 5, [](int, int) { return 0xA0B0C0u; });
    FormPtr form = make_form(probe_description(image_form));
    form->Show();
    form->Picture1->Picture->LoadFromFile("big.bmp");
    pump();
    HWND h = form->Handle();
    EXPECT_EQ(client_pixel(h, 30, 40), 0x102030u);
    // The form is already on screen and the test invalidates nothing, so the change of picture has
    // to bring about the repaint. 12,22 lies inside the new 5 by 5 picture; 30,40 was covered only
    // by the old one.
    form->Picture1->Picture->LoadFromFile("small.bmp");
    pump();
    EXPECT_EQ(client_pixel(h, 12, 22), 0xA0B0C0u);
    // Nothing of the bigger picture stays behind.
    EXPECT_EQ(client_pixel(h, 30, 40), 0xFFFFFFu);
}

TEST(ImagePaint, EmptyImageShowsTheFormColour) {
    FormPtr form = make_form(probe_description(image_form));
    form->Show();
    pump();
    // The point lies inside the image's box, 10 pixels in from each near edge.
    EXPECT_EQ(client_pixel(form->Handle(), 20, 30), 0xFFFFFFu);
    EXPECT_EQ(form->Picture1->Picture->Graphic(), nullptr);
}

TEST(ImagePaint, ButtonFaceColourIsTheFormDefault) {
    // The description is empty and so sets no Color, unlike image_form, which asks for white.
    FormPtr form = make_form(probe_description(""));
    form->Show();
    pump();
    EXPECT_EQ(client_pixel(form->Handle(), 5, 5), to_rgb(ColorToRGB(clBtnFace)));
}

}  // namespace
