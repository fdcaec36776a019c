// Reading form descriptions: values, nesting, binding by name, and the
// errors that name what is wrong.
#include "util.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>

using namespace vcltest;

namespace {

// Each case pairs description lines with a check on the form built from them. The body goes
// through probe_description, which puts it inside the root object, then make_form reads the text
// and check looks at the live components. A new case needs only a table entry. The error cases
// further down follow the same pattern with whole descriptions, and the remaining tests build
// their forms directly.
struct ValueCase {
    const char* name;
    std::string body;  // lines inside the root object
    // Returns void, so an ASSERT inside a check ends that lambda alone; nothing runs after it in
    // the test body.
    std::function<void(TProbeForm&)> check;
};
// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ValueCase. Without it a failure would dump the raw bytes of the struct.
void PrintTo(const ValueCase& c, std::ostream* os) { *os << c.name; }

// Builds one nested object. `props` must be whole lines, each with its line break, because the
// closing "end" is appended straight after them; an empty string gives an object with no
// properties of its own.
std::string button(const std::string& props, const char* name = "OkButton", const char* cls = "TButton") {
    return std::string("  object ") + name + ": " + cls + "\n" + props + "  end\n";
}

class ValueTest : public ::testing::TestWithParam<ValueCase> {};

TEST_P(ValueTest, ReadsIntoTheComponents) {
    const ValueCase& c = GetParam();
    FormPtr form = make_form(probe_description(c.body));
    c.check(*form);
}

const ValueCase value_cases[] = {
    {"Integers", button("    Left = 12\n    Top = 34\n    Width = 56\n    Height = 20\n"),
     [](TProbeForm& f) {
         EXPECT_EQ(f.OkButton->Left(), 12);
         EXPECT_EQ(f.OkButton->Top(), 34);
         EXPECT_EQ(f.OkButton->Width(), 56);
         EXPECT_EQ(f.OkButton->Height(), 20);
     }},
    {"NegativeIntegers", button("    Left = -7\n    Top = -1\n    Font.Height = -13\n"),
     [](TProbeForm& f) {
         EXPECT_EQ(f.OkButton->Left(), -7);
         EXPECT_EQ(f.OkButton->Top(), -1);
         // The dotted name reaches a property of the button's font object, not of the button
         // itself.
         EXPECT_EQ(f.OkButton->Font->Height(), -13);
     }},
    {"HexInteger", "  Color = $0000FF00\n", [](TProbeForm& f) { EXPECT_EQ(ColorToRGB(f.Color()), RGB(0, 255, 0)); }},
    {"QuotedStringWithDoubledQuote", button("    Caption = 'It''s'\n"),
     [](TProbeForm& f) { EXPECT_EQ(f.OkButton->Caption(), "It's"); }},
    {"CharacterCodes", button("    Caption = #208#224#236#234#224\n"),
     [](TProbeForm& f) { EXPECT_EQ(f.OkButton->Caption(), "\xD0\xE0\xEC\xEA\xE0"); }},
    {"MixedPiecesAndConcatenation", button("    Caption = 'ab'#13#10'cd' +\n      'ef' + #33\n"),
     [](TProbeForm& f) { EXPECT_EQ(f.OkButton->Caption(), "ab\r\ncdef!"); }},
    {"EmptySet", button("    Font.Style = []\n"),
     [](TProbeForm& f) { EXPECT_TRUE(f.OkButton->Font->Style().Empty()); }},
    {"SetOfOne", button("    Font.Style = [fsBold]\n"),
     [](TProbeForm& f) {
         EXPECT_TRUE(f.OkButton->Font->Style().Contains(fsBold));
         // Styles left out of the set are checked too, so a reader that switched on every style
         // would fail.
         EXPECT_FALSE(f.OkButton->Font->Style().Contains(fsItalic));
     }},
    {"SetOfTwo", button("    Font.Style = [fsItalic, fsUnderline]\n"),
     [](TProbeForm& f) {
         EXPECT_TRUE(f.OkButton->Font->Style().Contains(fsItalic));
         EXPECT_TRUE(f.OkButton->Font->Style().Contains(fsUnderline));
         EXPECT_FALSE(f.OkButton->Font->Style().Contains(fsBold));
     }},
    {"Booleans", button("    Visible = False\n    Default = True\n    Cancel = false\n"),
     [](TProbeForm& f) {
         EXPECT_FALSE(f.OkButton->Visible());
         EXPECT_TRUE(f.OkButton->Default);
         // Written as "false" in lower case in the description, so the reader has to accept the
         // word in either case.
         EXPECT_FALSE(f.OkButton->Cancel);
     }},
    {"Identifiers", "  Color = clRed\n" + button("    Font.Charset = RUSSIAN_CHARSET\n    Font.Color = clBlue\n"),
     [](TProbeForm& f) {
         EXPECT_EQ(f.Color(), clRed);
         // Compared with the number, 204, to show that the identifier was turned into its Windows
         // value.
         EXPECT_EQ(f.OkButton->Font->Charset(), 204);
         EXPECT_EQ(f.OkButton->Font->Color(), clBlue);
     }},
    {"KindGivesCaptionAndCancel", button("    Kind = bkClose\n", "CloseButton", "TBitBtn"),
     [](TProbeForm& f) {
         EXPECT_EQ(f.CloseButton->Kind(), bkClose);
         // The description sets nothing but Kind; the caption and the Cancel flag have to follow
         // from it.
         EXPECT_EQ(f.CloseButton->Caption(), "Close");
         EXPECT_TRUE(f.CloseButton->Cancel);
     }},
    {"FormPropertiesOfItsOwn",
     "  Font.Name = 'Arial'\n  Font.Height = -15\n  OldCreateOrder = True\n  PixelsPerInch = 120\n  TextHeight = 16\n" +
         button(""),
     [](TProbeForm& f) {
         EXPECT_TRUE(f.OldCreateOrder);
         EXPECT_EQ(f.PixelsPerInch, 120);
         EXPECT_EQ(f.TextHeight, 16);
         // The body gives no caption; this one comes from the lines probe_description writes
         // itself.
         EXPECT_EQ(f.Caption(), "Probe");
         // Components take the form's font unless they have their own.
         EXPECT_EQ(f.OkButton->Font->Name(), "Arial");
         // The button was described without any font lines, so -15 can only have come from the
         // form.
         EXPECT_EQ(f.OkButton->Font->Height(), -15);
     }},
    {"ClientSizeLeavesRoomForTheFrame", "  ClientWidth = 300\n  ClientHeight = 200\n",
     [](TProbeForm& f) {
         // Starts from the wanted client area and lets Windows add the frame for the style the
         // window really has; FALSE means no menu bar. The result's left and top may be negative,
         // so the outer size is taken as a difference. With the frame of 8 by 27 that the geometry
         // test expects, 300 x 200 becomes 308 x 227.
         RECT outer{0, 0, 300, 200};
         AdjustWindowRectEx(&outer, DWORD(GetWindowLongPtrA(f.Handle(), GWL_STYLE)), FALSE, 0);
         EXPECT_EQ(f.Width(), outer.right - outer.left);
         EXPECT_EQ(f.Height(), outer.bottom - outer.top);
         RECT client{};
         GetClientRect(f.Handle(), &client);
         // GetClientRect reports left and top as zero, so right and bottom are the width and
         // height.
         EXPECT_EQ(client.right, 300);
         EXPECT_EQ(client.bottom, 200);
     }},
    {"NestedObjects", "  object OkButton: TButton\n    object Picture1: TImage\n      Left = 3\n    end\n  end\n",
     [](TProbeForm& f) {
         // Stops the check here, as the lines below go through the pointer.
         ASSERT_NE(f.Picture1, nullptr);
         EXPECT_EQ(f.Picture1->Parent(), f.OkButton);
         EXPECT_EQ(f.Picture1->Left(), 3);
         // Parent and owner differ for nested objects: the enclosing button is the parent, while
         // the form owns every component it reads, however deep.
         EXPECT_EQ(f.Picture1->Owner(), &f);
     }},
};

// System colours have to be looked up through GetSysColor, while plain values such as 0x00123456
// pass through ColorToRGB unchanged.
TEST(Colours, SystemColoursAreTheSystemsAndOthersAreDirect) {
    struct Case {
        TColor colour;
        COLORREF rgb;
    } cases[] = {
        {clBtnFace, GetSysColor(COLOR_BTNFACE)},
        {clActiveCaption, GetSysColor(COLOR_ACTIVECAPTION)},
        {clWindow, GetSysColor(COLOR_WINDOW)},
        {clBtnShadow, GetSysColor(COLOR_BTNSHADOW)},
        {cl3DDkShadow, GetSysColor(COLOR_3DDKSHADOW)},
        {clHighlight, GetSysColor(COLOR_HIGHLIGHT)},
        {clRed, RGB(255, 0, 0)},
        {TColor(0x00123456), 0x00123456},
    };
    for (const Case& c : cases) EXPECT_EQ(ColorToRGB(c.colour), c.rgb) << std::hex << std::uint32_t(c.colour);
    // The loop takes its system colours from GetSysColor and would hold for any palette; this line
    // pins the actual face colour.
    EXPECT_EQ(ColorToRGB(clBtnFace), RGB(212, 208, 200));
}

// ValuesIn copies the table, so the table must be defined above this line to be initialised first.
// The case name becomes part of the test name, so it must be unique in the table and made of
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Reader, ValueTest, ::testing::ValuesIn(value_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// ------------------------------------------------------------------ errors

enum class Fails { read, class_not_found };
// Unlike ValueCase this holds a complete description, so a case can also damage the root object,
// leave out its end or add text after it.
struct ErrorCase {
    const char* name;
    std::string description;
    Fails kind;
    // Every one of these must appear in the message, in any order.
    std::vector<std::string> mentions;
};
void PrintTo(const ErrorCase& c, std::ostream* os) { *os << c.name; }

class ErrorTest : public ::testing::TestWithParam<ErrorCase> {};

// The exception's class and its text are both checked: a good message thrown as the wrong class
// still fails. An exception of another type is caught by neither handler and is reported by
// GoogleTest as a failure.
TEST_P(ErrorTest, NamesTheCulprit) {
    const ErrorCase& c = GetParam();
    try {
        make_form(c.description);
        FAIL() << "no error";
    } catch (const EClassNotFound& e) {
        EXPECT_EQ(c.kind, Fails::class_not_found) << e.Message.c_str();
        // Pos counts from 1 and gives 0 when the text is not found.
        for (const auto& m : c.mentions) EXPECT_NE(e.Message.Pos(m.c_str()), 0) << e.Message.c_str() << " / " << m;
    } catch (const EReadError& e) {
        EXPECT_EQ(c.kind, Fails::read) << e.Message.c_str();
        for (const auto& m : c.mentions) EXPECT_NE(e.Message.Pos(m.c_str()), 0) << e.Message.c_str() << " / " << m;
    }
}

const ErrorCase error_cases[] = {
    {"UnknownClass",
     probe_description(button("", "OkButton", "TNoSuchButton")),
     Fails::class_not_found,
     {"TNoSuchButton", "OkButton"}},
    {"UnknownProperty", probe_description(button("    Colour = 3\n")), Fails::read, {"OkButton.Colour"}},
    {"UnknownFormProperty", probe_description("  Bogus = True\n"), Fails::read, {"ProbeForm.Bogus"}},
    {"UnknownFontProperty", probe_description(button("    Font.Weight = 3\n")), Fails::read, {"Font.Weight"}},
    {"UnknownField", probe_description(button("", "ExtraButton")), Fails::read, {"ExtraButton", "TProbeForm"}},
    {"UnknownHandler",
     probe_description(button("    OnClick = NoSuchClick\n")),
     Fails::read,
     {"NoSuchClick", "OkButton.OnClick"}},
    {"FieldOfAnotherType",
     probe_description(button("", "OkButton", "TImage")),
     Fails::read,
     {"OkButton", "TButton", "TImage"}},
    {"FormOnAForm", probe_description(button("", "OkButton", "TForm")), Fails::read, {"OkButton", "form"}},
    {"DuplicateName", probe_description(button("") + button("")), Fails::read, {"OkButton"}},
    {"ValueOfWrongKind", probe_description(button("    Left = 'ten'\n")), Fails::read, {"OkButton.Left", "number"}},
    {"UnknownIdentifier",
     probe_description(button("    Kind = bkNoSuch\n", "CloseButton", "TBitBtn")),
     Fails::read,
     {"CloseButton.Kind", "bkNoSuch"}},
    {"UnknownSetMember", probe_description(button("    Font.Style = [fsBold, fsShadow]\n")), Fails::read, {"fsShadow"}},
    {"OtherRootClass", "object Probe: TOtherForm\nend\n", Fails::read, {"TOtherForm", "TProbeForm"}},
    {"MissingEnd", "object ProbeForm: TProbeForm\n  Left = 1\n", Fails::read, {"end"}},
    {"MissingEquals", probe_description("  Left 5\n"), Fails::read, {"line 7", "'='"}},
    {"UnterminatedString", probe_description("  Caption = 'open\n"), Fails::read, {"unterminated", "Caption"}},
    {"CharacterBeyondEightBits", probe_description("  Caption = #1056\n"), Fails::read, {"#1056"}},
    {"UnclosedSet", probe_description(button("    Font.Style = [fsBold\n")), Fails::read, {"']'"}},
    {"TextAfterEnd", probe_description("") + "object X: TButton\nend\n", Fails::read, {"after the final"}},
    {"EmptyDescription", "", Fails::read, {"'object'"}},
    {"NestedTooDeeply",
     [] {
         std::string body;
         // All hundred objects share one name, which is an error of its own. The expected message
         // is about depth, so the nesting limit must be noticed before the repeated name is.
         for (int i = 0; i < 100; ++i) body += "object OkButton: TButton\n";
         // As many ends as objects, so the refusal cannot be put down to a missing end.
         for (int i = 0; i < 100; ++i) body += "end\n";
         return probe_description(body);
     }(),
     Fails::read,
     {"nested too deeply"}},
};

INSTANTIATE_TEST_SUITE_P(Reader, ErrorTest, ::testing::ValuesIn(error_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// ------------------------------------------------------------------ binding

TEST(Binding, FieldsAndHandlersByName) {
    // The second argument carries a property line for the form itself. OtherButton names its
    // handler "okclick" in lower case, so handler names must match without regard to case.
    FormPtr form = make_form(probe_description(
        button("    OnClick = OkClick\n") + "  object Picture1: TImage\n  end\n" +
            button("    Kind = bkClose\n", "CloseButton", "TBitBtn") + button("    OnClick = okclick\n", "OtherButton"),
        "  OnCreate = FormCreate\n"));
    ASSERT_NE(form->OkButton, nullptr);
    EXPECT_EQ(form->OkButton->Name, "OkButton");
    EXPECT_EQ(form->Picture1->Name, "Picture1");
    EXPECT_EQ(form->CloseButton->Name, "CloseButton");
    EXPECT_EQ(form->OtherButton->Name, "OtherButton");
    // Not in the description: stays null.
    EXPECT_EQ(form->FailButton, nullptr);
    // Created in the order given, owned by the form.
    ASSERT_EQ(form->ComponentCount(), 4);
    EXPECT_EQ(form->Components(0), form->OkButton);
    // Indexes count from 0: OkButton, Picture1, CloseButton, OtherButton.
    EXPECT_EQ(form->Components(3), form->OtherButton);
    EXPECT_EQ(form->FindComponent("picture1"), form->Picture1);
    // OnCreate ran once, after every component existed.
    EXPECT_EQ(form->log, (std::vector<std::string>{"create ok picture self"}));
    form->OkButton->Click();
    form->OtherButton->Click();
    EXPECT_EQ(form->log.back(), "click OtherButton");
    // Entry 0 is the line from OnCreate, entry 1 the first click and entry 2 the second. Both
    // buttons share one handler, so the differing names show that each passes itself as the
    // sender.
    EXPECT_EQ(form->log.at(1), "click OkButton");
    EXPECT_EQ(form->ClassName(), "TProbeForm");
    EXPECT_EQ(form->OkButton->ClassName(), "TButton");
}

TEST(Binding, ClassIdFindsTheRegisteredClass) {
    TMetaClass* meta = __classid(TProbeForm);
    ASSERT_NE(meta, nullptr);
    EXPECT_EQ(meta->ClassName(), "TProbeForm");
    // Both declarators of one line are fields.
    EXPECT_NE(meta->FindField("FailButton"), nullptr);
    EXPECT_NE(meta->FindField("OtherButton"), nullptr);
    // The type is a C string, so its text is compared, not its address.
    EXPECT_STREQ(meta->FindField("CloseButton")->type, "TBitBtn");
    EXPECT_NE(meta->FindHandler("FailClick"), nullptr);
    // A member of the form that is no handler gives null, whereas an unknown class name below
    // throws.
    EXPECT_EQ(meta->FindHandler("log"), nullptr);
    EXPECT_EQ(__classid(TButton)->ClassName(), "TButton");
    EXPECT_THROW(FindMetaClass("TNowhere"), EClassNotFound);
}

// ------------------------------------------------------------------ strings

TEST(AnsiStringTest, KeepsCodePage1251Bytes) {
    const char frame[] = "\xD0\xE0\xEC\xEA\xE0";
    AnsiString s(frame);
    EXPECT_EQ(s.Length(), 5);
    EXPECT_STREQ(s.c_str(), frame);
    EXPECT_EQ(s + "!", AnsiString("\xD0\xE0\xEC\xEA\xE0!"));
    // Positions count from 1: three bytes from position 2 are the second to the fourth.
    EXPECT_EQ(s.SubString(2, 3), "\xE0\xEC\xEA");
    EXPECT_EQ(s.Pos("\xEA"), 4);
    EXPECT_EQ(s[1], '\xD0');
    // Letters beyond ASCII are not touched by case changes.
    EXPECT_EQ(s.UpperCase(), s);
    EXPECT_EQ(AnsiString("Cat16.BMP").LowerCase(), "cat16.bmp");
}

TEST(AnsiStringTest, CaptionBytesReachTheWindowUnchanged) {
    FormPtr form = make_form(probe_description(button("    Caption = #208#224#236#234#224\n")));
    char buf[32] = {};
    // The returned length leaves out the terminating zero, so the string is built from exactly the
    // bytes Windows holds.
    int n = GetWindowTextA(form->OkButton->Handle(), buf, sizeof buf);
    EXPECT_EQ(std::string(buf, std::size_t(n)), "\xD0\xE0\xEC\xEA\xE0");
    // The window already exists by now, so the setter has to pass the new text on to it.
    form->OkButton->SetCaption("\xCE\xCA");
    n = GetWindowTextA(form->OkButton->Handle(), buf, sizeof buf);
    EXPECT_EQ(std::string(buf, std::size_t(n)), "\xCE\xCA");
}

// ------------------------------------------------------------------ geometry

TEST(Geometry, FormIsOuterRectangleAndControlsSitInTheClientArea) {
    FormPtr form =
        make_form(probe_description(button("    Left = 8\n    Top = 10\n    Width = 75\n    Height = 25\n")));
    RECT wr{};
    GetWindowRect(form->Handle(), &wr);
    // This position and size come from probe_description's own lines, Left 100, Top 50, Width 300
    // and Height 200.
    EXPECT_EQ(wr.left, 100);
    EXPECT_EQ(wr.top, 50);
    EXPECT_EQ(wr.right - wr.left, 300);
    EXPECT_EQ(wr.bottom - wr.top, 200);
    RECT cr{};
    GetClientRect(form->Handle(), &cr);
    // The frame takes 8 pixels of the width, and frame and title bar together 27 of the height,
    // leaving 292 x 173.
    EXPECT_EQ(cr.right, 300 - 8);
    EXPECT_EQ(cr.bottom, 200 - 27);
    RECT br{};
    GetWindowRect(form->OkButton->Handle(), &br);
    // GetWindowRect answers in screen coordinates. Moving the client area's corner to the screen
    // and subtracting it gives the button's place within the form, which must equal its Left and
    // Top.
    POINT origin{0, 0};
    ClientToScreen(form->Handle(), &origin);
    EXPECT_EQ(br.left - origin.x, 8);
    EXPECT_EQ(br.top - origin.y, 10);
    EXPECT_EQ(br.right - br.left, 75);
    EXPECT_EQ(GetParent(form->OkButton->Handle()), form->Handle());
    char title[16] = {};
    GetWindowTextA(form->Handle(), title, sizeof title);
    EXPECT_STREQ(title, "Probe");
    // Hidden until shown.
    EXPECT_FALSE(IsWindowVisible(form->Handle()));
}

}  // namespace
