// TPicture::LoadFromFile and the image control that shows the picture.
#include "util.h"

#include <gtest/gtest.h>

#include <win32/images.h>

#include <sys/stat.h>

#include <cctype>

#include <ostream>
#include <filesystem>
#include <string>

using namespace vcltest;

namespace {

// Checks that a picture loads a bitmap by its file name or refuses it with a useful exception, and
// that an image control then draws it in the right place and scale. The loading tests write small
// files, call LoadFromFile, and compare sizes or messages. The painting and sizing tests build a
// form from a text description, show it, call pump() and only then compare client pixels with
// colours computed from the picture's coordinates. Pictures are generated from functions of x and
// y, so a shifted, stretched or clipped drawing gives different colours. The last group uses
// LoadImageA as the reference instead.
std::uint32_t gradient(int x, int y) { return std::uint32_t((x * 5) << 16 | (y * 7) << 8 | 0x40); }

// One name to load and its outcome. When loads is true, mentions is not looked at; when it is
// false, each entry must occur somewhere in the exception's message.
struct EndingCase {
    const char* on_disk;  // file written, or "" for none
    const char* asked;  // name given to LoadFromFile
    bool loads;
    std::vector<std::string> mentions;  // in the message when it fails
};
// GoogleTest finds this by argument-dependent lookup and shows the asked name for a parameter
// instead of its raw bytes. It has to stay in the same namespace as EndingCase.
void PrintTo(const EndingCase& c, std::ostream* os) { *os << c.asked; }

class EndingTest : public ::testing::TestWithParam<EndingCase> {};

TEST_P(EndingTest, ChoosesTheKindByTheEnding) {
    const EndingCase& c = GetParam();
    ScratchDir dir;
    // The content is a valid 24-bit bitmap whatever the name says, so pic.png and pic.bmp.txt can
    // be refused only because of their ending.
    if (*c.on_disk) write_bmp24(c.on_disk, 6, 4, gradient);
    TPicture picture;
    if (c.loads) {
        picture.LoadFromFile(c.asked);
        ASSERT_NE(dynamic_cast<TBitmap*>(picture.Graphic()), nullptr);
        EXPECT_EQ(picture.Width(), 6);
        EXPECT_EQ(picture.Height(), 4);
        return;
    }
    try {
        picture.LoadFromFile(c.asked);
        // FAIL returns from the test, so a wrongly loaded file is reported here and does not reach
        // the check after the catch.
        FAIL() << "loaded " << c.asked;
    } catch (const Exception& e) {
        // Pos counts from 1 and gives 0 when the text is absent, so "not 0" means "found
        // anywhere".
        for (const auto& m : c.mentions) EXPECT_NE(e.Message.Pos(m.c_str()), 0) << e.Message.c_str() << " / " << m;
    }
    EXPECT_EQ(picture.Graphic(), nullptr);
}

// Only the part after the last dot of the file name counts: pic.bmp.txt is judged as .txt, and the
// dot in some.dir/file belongs to the directory, so that name has no ending and the parentheses
// stay empty. A case that loads on a differently spelled name, such as CAT16.bmp asked for as
// CAT16.BMP, relies on the lookup ignoring case.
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
        // The whole message is compared, so the wording, the quotes and the system's reason are
        // all fixed by this test.
        EXPECT_EQ(e.Message, "Cannot open file \"CAT16.bmp\". No such file or directory");
    }
}

TEST(Picture, DirectoryIsNoFile) {
    ScratchDir dir;
    std::filesystem::create_directory("folder.bmp");
    TPicture picture;
    try {
        picture.LoadFromFile("folder.bmp");
        FAIL();
    } catch (const EFOpenError& e) {
        // A directory keeps its own reason here, distinct from the "is not a regular file" that
        // FIFOs and devices get.
        EXPECT_EQ(e.Message, "Cannot open file \"folder.bmp\". Is a directory");
    }
}

// A FIFO or device would block the open; each is refused unopened.
TEST(Picture, SpecialFilesAreRefusedAtOnce) {
    ScratchDir dir;
    // The FIFO is created as CAT16.bmp but asked for as cat16.BMP, so the refusal must also work
    // after the case-insensitive lookup, and the message must quote the name as asked. Opening a
    // FIFO for reading normally waits for a writer, so a regression here would show as a hang.
    ASSERT_EQ(mkfifo("CAT16.bmp", 0644), 0);
    // The link itself is harmless; what matters is the type of its target, an endless device. A
    // check that looked at the link without following it would not see that.
    std::filesystem::create_symlink("/dev/zero", "zero.bmp");
    const std::pair<const char*, const char*> cases[] = {{"cat16.BMP", "\"cat16.BMP\" is not a regular file"},
                                                         {"zero.bmp", "\"zero.bmp\" is not a regular file"}};
    for (const auto& [name, message] : cases) {
        TPicture picture;
        try {
            picture.LoadFromFile(name);
            // ADD_FAILURE does not return, unlike FAIL, so the remaining cases still run.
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
    // 'B' (0x42) sorts before 'b' (0x62), so lab_2.BMP comes first and its width of 5 is expected
    // for all three spellings, even for lab_2.bmp, which exists under exactly that name with a
    // width of 3.
    write_bmp24("lab_2.BMP", 5, 4, gradient);
    for (const char* name : {"lab_2.bmp", "lab_2.BMP", "LAB_2.bmp"}) {
        TPicture picture;
        picture.LoadFromFile(name);
        EXPECT_EQ(picture.Width(), 5) << name;
    }
}

TEST(Picture, BadFilesNameFileAndReason) {
    ScratchDir dir;
    // Three stages of damage: no bitmap signature, no bytes at all, and a correct "BM" signature
    // that ends before the 14-byte file header is complete. The length 6 is passed explicitly
    // because the literal contains zero bytes, at which a plain conversion to std::string would
    // stop.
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
            // Position 1 means the message begins with the quoted name, not merely that it
            // contains it.
            EXPECT_EQ(e.Message.Pos(want.c_str()), 1) << e.Message.c_str();
            // At least three characters must follow the fixed part, so a bare separator such as ".
            // " does not pass as a reason. For text.bmp the fixed part has 32 characters and the
            // message needs more than 34.
            EXPECT_GT(e.Message.Length(), int(want.size()) + 2) << "no reason given: " << e.Message.c_str();
        }
    }
}

TEST(Picture, FailedLoadKeepsTheOldPicture) {
    ScratchDir dir;
    write_bmp24("good.bmp", 3, 2, gradient);
    TPicture picture;
    picture.LoadFromFile("good.bmp");
    // Two failures at different stages: gone.bmp has a known ending but cannot be opened, while
    // good.gif is refused for its ending. That file does not exist either, so EInvalidGraphic
    // shows that the ending is judged before the file is opened. After each one, a dimension of
    // good.bmp must still be there.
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
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 40; ++x) ASSERT_EQ(client_pixel(h, 10 + x, 20 + y), gradient(x, y)) << x << "," << y;
    // Cut off at the box's right edge; the form's colour below the picture
    // and around the box.
    const POINT background[] = {{50, 20}, {55, 25}, {10, 40}, {49, 49}, {9, 20}, {10, 19}, {30, 50}};
    for (POINT p : background) EXPECT_EQ(client_pixel(h, p.x, p.y), 0xFFFFFFu) << p.x << "," << p.y;
}

TEST(ImagePaint, NewPictureReplacesTheOldOne) {
    ScratchDir dir;
    write_bmp24("big.bmp", 40, 30, [](int, int) { return 0x102030u; });
    write_bmp24("small.bmp", 5, 5, [](int, int) { return 0xA0B0C0u; });
    FormPtr form = make_form(probe_description(image_form));
    form->Show();
    form->Picture1->Picture->LoadFromFile("big.bmp");
    pump();
    HWND h = form->Handle();
    // This point is column 20, row 20 of the box: inside the 40 x 30 picture but outside the 5 x 5
    // one, so it must change back to the form's colour after the second load.
    EXPECT_EQ(client_pixel(h, 30, 40), 0x102030u);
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
    EXPECT_EQ(client_pixel(form->Handle(), 20, 30), 0xFFFFFFu);
    EXPECT_EQ(form->Picture1->Picture->Graphic(), nullptr);
}

TEST(ImagePaint, ButtonFaceColourIsTheFormDefault) {
    FormPtr form = make_form(probe_description(""));
    form->Show();
    pump();
    // The description sets no Color. ColorToRGB resolves the system colour, and to_rgb brings it
    // into the byte order that client_pixel returns.
    EXPECT_EQ(client_pixel(form->Handle(), 5, 5), to_rgb(ColorToRGB(clBtnFace)));
}

}  // namespace

// ------------------------------------------------------------------ sizing

// A picture of four flat quarters, so that where each quarter lands shows
// how the picture was placed and scaled.
constexpr std::uint32_t kQuarter[2][2] = {{0xC00000u, 0x00A000u}, {0x0000B0u, 0x808000u}};
// The comparisons serve as indices, row first: the second half starts where 2 * x reaches w. For w
// = 2 that is x = 1, for w = 40 it is x = 20, so the same function describes both the picture
// written and its scaled image. With an odd size the middle column or row belongs to the first
// half.
std::uint32_t quarter(int x, int y, int w, int h) { return kQuarter[2 * y >= h][2 * x >= w]; }

// The name becomes part of the test's name, so it must be unique and contain no spaces or
// punctuation. Lines in properties need their own indentation and closing line break, because they
// are pasted in directly before the object's "end". dest is not clipped: it may begin at negative
// coordinates or reach past the control.
struct SizingCase {
    const char* name;
    const char* properties;  // lines of the image's description
    int pw, ph;  // the picture
    int cw, ch;  // the control's size once the picture is in
    RECT dest;  // where the picture is drawn, in the control's coordinates
};
void PrintTo(const SizingCase& c, std::ostream* os) { *os << c.name; }

class SizingTest : public ::testing::TestWithParam<SizingCase> {};

TEST_P(SizingTest, PictureLandsWhereTheModesPutIt) {
    const SizingCase& c = GetParam();
    ScratchDir dir;
    write_bmp24("q.bmp", c.pw, c.ph, [&](int x, int y) { return quarter(x, y, c.pw, c.ph); });
    FormPtr form = make_form(probe_description(std::string("  Color = clWhite\n"
                                                           "  object Picture1: TImage\n    Left = 10\n    Top = 20\n"
                                                           "    Width = 40\n    Height = 40\n") +
                                               c.properties + "  end\n"));
    TImage* image = form->Picture1;
    image->Picture->LoadFromFile("q.bmp");
    form->Show();
    pump();
    EXPECT_EQ(image->Width(), c.cw);
    EXPECT_EQ(image->Height(), c.ch);
    const RECT d = image->DestRect();
    EXPECT_EQ(d.left, c.dest.left);
    EXPECT_EQ(d.top, c.dest.top);
    EXPECT_EQ(d.right, c.dest.right);
    EXPECT_EQ(d.bottom, c.dest.bottom);
    // On the screen: the quarters inside the drawn rectangle, as far as the
    // control reaches; the form's colour everywhere else, a margin around
    // the control included.
    const int dw = c.dest.right - c.dest.left, dh = c.dest.bottom - c.dest.top;
    HWND h = form->Handle();
    int wrong = 0;
    // Starting at -5 is possible because the control sits at (10, 20), which keeps the margin at
    // client column 5 and row 15 or beyond.
    for (int y = -5; y < c.ch + 5; ++y)
        for (int x = -5; x < c.cw + 5; ++x) {
            const bool in_control = x >= 0 && y >= 0 && x < c.cw && y < c.ch;
            const bool in_dest = x >= c.dest.left && y >= c.dest.top && x < c.dest.right && y < c.dest.bottom;
            // The quarter is worked out from the unclipped rectangle. In CenterLarger dest runs
            // from -20 to 60, so control column 0 is picture column 20 and the colour changes at
            // control column 20, where 2 * 40 reaches 80.
            const std::uint32_t want =
                in_control && in_dest ? quarter(x - c.dest.left, y - c.dest.top, dw, dh) : 0xFFFFFFu;
            const std::uint32_t got = client_pixel(h, 10 + x, 20 + y);
            // Every wrong pixel is counted, but only the first five are printed, so a misplaced
            // picture does not flood the log.
            if (got != want && ++wrong <= 5)
                ADD_FAILURE() << "at " << x << "," << y << ": " << std::hex << got << " not " << want;
        }
    EXPECT_EQ(wrong, 0);
}

// Proportional scaling uses the smaller of the two ratios: 8 x 4 in 40 x 40 grows by 5 to 40 x 20,
// and centring then puts the top at (40 - 20) / 2 = 10. The same formula gives 19 for a 2 x 2
// picture and -20 for one 80 wide. With AutoSize the control takes the picture's size, which
// leaves Stretch and Center nothing to change.
INSTANTIATE_TEST_SUITE_P(
    Image, SizingTest,
    ::testing::Values(
        SizingCase{"None", "", 2, 2, 40, 40, {0, 0, 2, 2}},
        SizingCase{"Stretch", "    Stretch = True\n", 2, 2, 40, 40, {0, 0, 40, 40}},
        // Stretch alone fills the control, whatever the picture's shape.
        SizingCase{"StretchDistorts", "    Stretch = True\n", 8, 4, 40, 40, {0, 0, 40, 40}},
        SizingCase{"StretchShrinks", "    Stretch = True\n", 80, 120, 40, 40, {0, 0, 40, 40}},
        SizingCase{"StretchProportionalWide", "    Stretch = True\n    Proportional = True\n", 8, 4, 40, 40,
                   {0, 0, 40, 20}},
        SizingCase{"StretchProportionalTall", "    Stretch = True\n    Proportional = True\n", 4, 8, 40, 40,
                   {0, 0, 20, 40}},
        SizingCase{"StretchProportionalCenter",
                   "    Stretch = True\n    Proportional = True\n    Center = True\n", 8, 4, 40, 40, {0, 10, 40, 30}},
        // Proportional alone shrinks a larger picture and never enlarges.
        SizingCase{"ProportionalSmall", "    Proportional = True\n", 2, 2, 40, 40, {0, 0, 2, 2}},
        SizingCase{"ProportionalLarge", "    Proportional = True\n", 80, 40, 40, 40, {0, 0, 40, 20}},
        SizingCase{"ProportionalLargeCenter", "    Proportional = True\n    Center = True\n", 40, 80, 40, 40,
                   {10, 0, 30, 40}},
        SizingCase{"Center", "    Center = True\n", 2, 2, 40, 40, {19, 19, 21, 21}},
        // Centred, unscaled and larger: the picture's middle shows.
        SizingCase{"CenterLarger", "    Center = True\n", 80, 40, 40, 40, {-20, 0, 60, 40}},
        SizingCase{"AutoSizeSmaller", "    AutoSize = True\n", 8, 4, 8, 4, {0, 0, 8, 4}},
        SizingCase{"AutoSizeLarger", "    AutoSize = True\n", 80, 50, 80, 50, {0, 0, 80, 50}},
        SizingCase{"AutoSizeStretchCenter", "    AutoSize = True\n    Stretch = True\n    Center = True\n", 6, 10, 6,
                   10, {0, 0, 6, 10}}),
    [](const ::testing::TestParamInfo<SizingCase>& info) { return std::string(info.param.name); });

// Switched while the form is up: each switch takes effect at once.
TEST(ImageSizing, SwitchesTakeEffectAtOnce) {
    ScratchDir dir;
    write_bmp24("q.bmp", 2, 2, [](int x, int y) { return quarter(x, y, 2, 2); });
    FormPtr form = make_form(probe_description(image_form));  // a 40 x 30 box at (10, 20)
    TImage* image = form->Picture1;
    image->Picture->LoadFromFile("q.bmp");
    form->Show();
    pump();
    HWND h = form->Handle();
    EXPECT_EQ(client_pixel(h, 10 + 30, 20 + 20), 0xFFFFFFu);
    image->Stretch = true;
    pump();
    EXPECT_TRUE(image->Stretch);
    // Stretched over 40 x 30, the quarters meet at column 20 and row 15, so (30, 20) is in the
    // bottom right one and (5, 5) in the top left one.
    EXPECT_EQ(client_pixel(h, 10 + 30, 20 + 20), kQuarter[1][1]);
    EXPECT_EQ(client_pixel(h, 10 + 5, 20 + 5), kQuarter[0][0]);
    image->Proportional = true;
    pump();
    // 30 x 30 now: the right quarter ends at the control's column 30.
    EXPECT_EQ(client_pixel(h, 10 + 29, 20 + 29), kQuarter[1][1]);
    EXPECT_EQ(client_pixel(h, 10 + 30, 20 + 20), 0xFFFFFFu);
    image->Stretch = false;
    image->Proportional = false;
    image->Center = true;
    pump();
    // Unscaled and centred, the 2 x 2 picture starts at ((40 - 2) / 2, (30 - 2) / 2) = (19, 14).
    // These two points are its opposite corners.
    EXPECT_EQ(client_pixel(h, 10 + 19, 20 + 14), kQuarter[0][0]);
    EXPECT_EQ(client_pixel(h, 10 + 20, 20 + 15), kQuarter[1][1]);
    EXPECT_EQ(client_pixel(h, 10 + 5, 20 + 5), 0xFFFFFFu);
    image->AutoSize = true;
    pump();
    EXPECT_EQ(image->Width(), 2);
    EXPECT_EQ(image->Height(), 2);
    // The control has shrunk around the picture, so Center no longer offsets it: its last pixel is
    // now at (1, 1), and its former place shows the form.
    EXPECT_EQ(client_pixel(h, 10 + 1, 20 + 1), kQuarter[1][1]);
    EXPECT_EQ(client_pixel(h, 10 + 20, 20 + 15), 0xFFFFFFu);
    // While AutoSize is on, the picture keeps deciding the size...
    image->SetBounds(0, 0, 60, 60);
    EXPECT_EQ(image->Width(), 2);
    EXPECT_EQ(image->Left(), 0);
    // ...and a new picture resizes the control again.
    write_bmp24("r.bmp", 12, 6, [](int x, int y) { return quarter(x, y, 12, 6); });
    // The size is checked without a pump() in between, so loading itself must resize the control,
    // not a later repaint.
    image->Picture->LoadFromFile("r.bmp");
    EXPECT_EQ(image->Width(), 12);
    EXPECT_EQ(image->Height(), 6);
    image->AutoSize = false;
    image->SetWidth(50);
    EXPECT_EQ(image->Width(), 50);
}

// Without a picture AutoSize leaves the control its size.
TEST(ImageSizing, AutoSizeWithoutPictureKeepsTheSize) {
    // AutoSize stands before Width and Height here, so the two sizes must be accepted although it
    // is already switched on.
    FormPtr form = make_form(probe_description(
        "  object Picture1: TImage\n    AutoSize = True\n    Width = 40\n    Height = 30\n  end\n"));
    EXPECT_EQ(form->Picture1->Width(), 40);
    EXPECT_EQ(form->Picture1->Height(), 30);
}

// Any part of a picture shows as the whole picture loaded by LoadImageA
// would: the middle of each kind of file, centred in a smaller box.
class PartTest : public ::testing::TestWithParam<const char*> {};

TEST_P(PartTest, MiddleOfThePictureAsLoadImageReadsIt) {
    const std::string file = std::string(BMPSUITE_DIR) + "/" + GetParam();
    HBITMAP whole = static_cast<HBITMAP>(LoadImageA(nullptr, file.c_str(), IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE));
    ASSERT_NE(whole, nullptr) << win32::last_image_error();
    // GetPixel reads from a device context, so the reference bitmap is selected into a memory one.
    HDC mdc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(mdc, whole);
    FormPtr form = make_form(probe_description(
        "  object Picture1: TImage\n    Left = 10\n    Top = 20\n    Width = 41\n    Height = 23\n"
        "    Center = True\n  end\n"));
    TImage* image = form->Picture1;
    image->Picture->LoadFromFile(file.c_str());
    form->Show();
    pump();
    const int pw = image->Picture->Width(), ph = image->Picture->Height();
    // The picture must exceed the box in both directions. Otherwise x - ox or y - oy would leave
    // the reference bitmap, and the box would show background as well.
    ASSERT_GT(pw, 41);
    ASSERT_GT(ph, 23);
    // Both offsets are negative, and integer division rounds them toward zero: a picture 64 high
    // gives (23 - 64) / 2 = -20, not -21. The control has to round the same way, or every row
    // would be compared with its neighbour.
    const int ox = (41 - pw) / 2, oy = (23 - ph) / 2;
    HWND h = form->Handle();
    int wrong = 0;
    for (int y = 0; y < 23; ++y)
        for (int x = 0; x < 41; ++x) {
            const std::uint32_t want = to_rgb(GetPixel(mdc, x - ox, y - oy));
            const std::uint32_t got = client_pixel(h, 10 + x, 20 + y);
            if (got != want && ++wrong <= 5)
                ADD_FAILURE() << "at " << x << "," << y << ": " << std::hex << got << " not " << want;
        }
    EXPECT_EQ(wrong, 0);
    // The bitmap has to be deselected first, since GDI does not delete one that is still selected
    // into a device context.
    SelectObject(mdc, old);
    DeleteDC(mdc);
    DeleteObject(whole);
}

INSTANTIATE_TEST_SUITE_P(Bmpsuite, PartTest,
                         ::testing::Values("g/pal1.bmp", "g/pal4.bmp", "g/pal4rle.bmp", "g/pal8.bmp", "g/pal8rle.bmp",
                                           "g/pal8topdown.bmp", "g/pal8os2.bmp", "g/rgb16-565.bmp", "g/rgb24.bmp",
                                           "g/rgb32bf.bmp"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             std::string n = info.param;
                             // Test names may not contain '/', '.' or '-', so g/rgb16-565.bmp
                             // becomes g_rgb16_565_bmp. The cast is needed because std::isalnum is
                             // undefined for negative char values.
                             for (char& c : n)
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             return n;
                         });
