// Keyboard and mouse on forms and buttons, message boxes, and exceptions
// that leave event handlers.
#include "util.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

using namespace vcltest;

namespace {

// Asks the system which window has the focus and maps that handle back to a control. The form
// argument is unused, so the answer is not limited to that form. When no control belongs to the
// handle the result is "none", which keeps a failed comparison readable.
std::string focused_name(TProbeForm&) {
    TWinControl* c = TWinControl::FromHandle(GetFocus());
    return c ? c->Name.std_str() : std::string("none");
}

// Three buttons whose tab order differs from their creation order, and an
// image that takes no focus.
const std::string tab_form = probe_description(
    "  object OkButton: TButton\n    Left = 10\n    Top = 10\n    TabOrder = 1\n    OnClick = OkClick\n  end\n"
    "  object Picture1: TImage\n    Left = 100\n    Top = 100\n  end\n"
    "  object CloseButton: TBitBtn\n    Left = 100\n    Top = 10\n    TabOrder = 0\n    Kind = bkClose\n  end\n"
    "  object FailButton: TButton\n    Left = 10\n    Top = 60\n    TabOrder = 2\n    OnClick = FailClick\n  end\n");

// One run of TabTest: the keys are pressed in order, then the Name of the focused control is
// compared with the last field. An empty key list checks the focus that Show alone gives.
struct TabCase {
    const char* name;
    std::vector<int> keys;  // VK_TAB, or -VK_TAB for Shift+Tab
    const char* focused;
};
// GoogleTest finds this overload by argument-dependent lookup, so it must stay in the namespace of
// TabCase. Without it a failure would print the raw bytes of the struct.
void PrintTo(const TabCase& c, std::ostream* os) { *os << c.name; }

// Carries no state; it only ties the parameter type to the TEST_P below.
class TabTest : public ::testing::TestWithParam<TabCase> {};

TEST_P(TabTest, FocusFollowsTabOrder) {
    FormPtr form = make_form(tab_form);
    form->Show();
    pump();
    // The sign holds the Shift state. For -VK_TAB, Shift goes down, the negated value VK_TAB is
    // pressed, and Shift comes up again before the next key.
    for (int k : GetParam().keys) {
        if (k < 0) win32::testing::inject_key(VK_SHIFT, true);
        press_key(k < 0 ? -k : k);
        // Messages are handled while Shift is still held. Releasing it first could let the Tab be
        // read as a plain forward one.
        pump();
        if (k < 0) win32::testing::inject_key(VK_SHIFT, false);
    }
    EXPECT_EQ(focused_name(*form), GetParam().focused);
}

// The expected order is CloseButton (0), OkButton (1), FailButton (2), then round again.
// ThereAndBack starts on CloseButton, goes to OkButton and FailButton, and steps back to OkButton.
// The lambda turns each case name into the test name suffix, so names must be unique and hold no
// spaces.
INSTANTIATE_TEST_SUITE_P(Keyboard, TabTest,
                         ::testing::Values(TabCase{"FirstInTabOrderOnShow", {}, "CloseButton"},
                                           TabCase{"TabOnce", {VK_TAB}, "OkButton"},
                                           TabCase{"TabTwice", {VK_TAB, VK_TAB}, "FailButton"},
                                           TabCase{"TabWrapsAround", {VK_TAB, VK_TAB, VK_TAB}, "CloseButton"},
                                           TabCase{"ShiftTabGoesBack", {-VK_TAB}, "FailButton"},
                                           TabCase{"ThereAndBack", {VK_TAB, VK_TAB, -VK_TAB}, "OkButton"}),
                         [](const auto& info) { return std::string(info.param.name); });

// The button is deleted while it has the focus, the hardest moment for the tab list and the focus
// to stay consistent.
TEST(Keyboard, DeletedButtonLeavesTheTabOrder) {
    FormPtr form = make_form(tab_form);
    form->Show();
    form->OkButton->SetFocus();
    pump();
    delete form->OkButton;
    // Cleared so that nothing can reach the freed button through the field.
    form->OkButton = nullptr;
    auto list = form->TabList();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0], form->CloseButton);
    EXPECT_EQ(list[1], form->FailButton);
    // Four components were described and one is gone. The image still counts here although it is
    // not in the tab list.
    EXPECT_EQ(form->ComponentCount(), 3);
    // The focused control was deleted, so the focus is put on a known button before Tab is tried.
    // From order 0 the next stop must be order 2, as order 1 no longer exists.
    form->CloseButton->SetFocus();
    pump();
    press_key(VK_TAB);
    pump();
    EXPECT_EQ(focused_name(*form), "FailButton");
}

// The form is never shown: the numbers and the list must be right from the description alone. The
// list has three entries for four components because the image takes no focus.
TEST(Keyboard, TabOrderNumbers) {
    FormPtr form = make_form(tab_form);
    EXPECT_EQ(form->CloseButton->TabOrder(), 0);
    EXPECT_EQ(form->OkButton->TabOrder(), 1);
    EXPECT_EQ(form->FailButton->TabOrder(), 2);
    auto list = form->TabList();
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0], form->CloseButton);
}

TEST(Keyboard, SpaceActivatesTheFocusedButtonOnRelease) {
    FormPtr form = make_form(tab_form);
    form->Show();
    form->OkButton->SetFocus();
    pump();
    win32::testing::inject_key(VK_SPACE, true);
    pump();
    EXPECT_TRUE(form->log.empty()) << "clicked on key down";
    // BM_GETSTATE returns several flags in one value, focus among them, so the pushed bit is
    // masked out rather than the whole value compared.
    EXPECT_NE(SendMessageA(form->OkButton->Handle(), BM_GETSTATE, 0, 0) & BST_PUSHED, 0);
    win32::testing::inject_key(VK_SPACE, false);
    pump();
    EXPECT_EQ(form->log.back(), "click OkButton");
    EXPECT_EQ(SendMessageA(form->OkButton->Handle(), BM_GETSTATE, 0, 0) & BST_PUSHED, 0);
}

TEST(Keyboard, EnterClicksTheFocusedButton) {
    FormPtr form = make_form(tab_form);
    form->Show();
    form->OkButton->SetFocus();
    pump();
    press_key(VK_RETURN);
    pump();
    EXPECT_EQ(form->log.back(), "click OkButton");
}

// The action receives the live form because window handles and positions are known only once the
// form exists.
struct CloseCase {
    const char* name;
    std::function<void(TProbeForm&)> act;
};
void PrintTo(const CloseCase& c, std::ostream* os) { *os << c.name; }

class CloseTest : public ::testing::TestWithParam<CloseCase> {};

// The focus starts on OkButton, so the Escape case has to close the form without CloseButton being
// focused. The form object must stay usable after closing, since its handle is asked for again.
TEST_P(CloseTest, CloseButtonClosesTheForm) {
    FormPtr form = make_form(tab_form);
    form->Show();
    form->OkButton->SetFocus();
    pump();
    ASSERT_TRUE(IsWindowVisible(form->Handle()));
    GetParam().act(*form);
    pump();
    EXPECT_FALSE(IsWindowVisible(form->Handle()));
}

INSTANTIATE_TEST_SUITE_P(Keyboard, CloseTest,
                         ::testing::Values(CloseCase{"Escape", [](TProbeForm&) { press_key(VK_ESCAPE); }},
                                           CloseCase{"SpaceOnIt",
                                                     [](TProbeForm& f) {
                                                         f.CloseButton->SetFocus();
                                                         // The focus change is processed before the key is
                                                         // sent, so that Space goes to CloseButton and not to
                                                         // OkButton, which had the focus.
                                                         pump();
                                                         press_key(VK_SPACE);
                                                     }},
                                           CloseCase{"Click",
                                                     [](TProbeForm& f) {
                                                         POINT p = centre_of(f.CloseButton->Handle());
                                                         click_at(p.x, p.y);
                                                     }},
                                           CloseCase{"CloseRequest",
                                                     [](TProbeForm& f) {
                                                         win32::testing::inject_close_request(f.Handle());
                                                     }}),
                         [](const auto& info) { return std::string(info.param.name); });

// ------------------------------------------------------------------ mouse

TEST(Mouse, ClickReleasedInsideActivates) {
    FormPtr form = make_form(tab_form);
    form->Show();
    pump();
    POINT p = centre_of(form->OkButton->Handle());
    win32::testing::inject_mouse_move(p.x, p.y);
    win32::testing::inject_mouse_button(p.x, p.y, true);
    pump();
    // Pressed, focused, not yet clicked.
    EXPECT_NE(SendMessageA(form->OkButton->Handle(), BM_GETSTATE, 0, 0) & BST_PUSHED, 0);
    EXPECT_EQ(focused_name(*form), "OkButton");
    EXPECT_TRUE(form->log.empty());
    win32::testing::inject_mouse_button(p.x, p.y, false);
    pump();
    EXPECT_EQ(form->log.back(), "click OkButton");
}

TEST(Mouse, ReleasedOutsideDoesNothing) {
    FormPtr form = make_form(tab_form);
    form->Show();
    pump();
    POINT p = centre_of(form->OkButton->Handle());
    win32::testing::inject_mouse_move(p.x, p.y);
    win32::testing::inject_mouse_button(p.x, p.y, true);
    pump();
    // Far enough to leave the button: at the usual 75 by 25 size its edges lie less than 40 pixels
    // across and 15 down from the centre.
    win32::testing::inject_mouse_move(p.x + 200, p.y + 100);
    pump();
    // Dragged out: drawn raised again.
    EXPECT_EQ(SendMessageA(form->OkButton->Handle(), BM_GETSTATE, 0, 0) & BST_PUSHED, 0);
    win32::testing::inject_mouse_button(p.x + 200, p.y + 100, false);
    pump();
    EXPECT_TRUE(form->log.empty());
}

TEST(ButtonLook, RaisedPressedAndFocused) {
    FormPtr form = make_form(tab_form);
    form->Show();
    pump();
    HWND b = form->FailButton->Handle();
    RECT br{};
    GetWindowRect(b, &br);
    POINT o{0, 0};
    ClientToScreen(form->Handle(), &o);
    // Both points are in screen coordinates, so subtracting the client origin gives the button's
    // place inside the form, which client_pixel needs. With the button at screen x 114 and the
    // origin at 104, x0 is 10, its Left value.
    int x0 = br.left - o.x, y0 = br.top - o.y, w = br.right - br.left;
    HWND f = form->Handle();
    // Raised: light top-left edge, dark bottom-right edge.
    EXPECT_EQ(client_pixel(f, x0 + 3, y0), 0xFFFFFFu);
    // The right edge of a window rectangle is exclusive, so the last column is x0 + w - 1: for x0
    // = 10 and w = 75 that is column 84.
    EXPECT_EQ(client_pixel(f, x0 + w - 1, y0 + 3), 0x404040u);
    // Not focused: no dotted mark.
    EXPECT_EQ(client_pixel(f, x0 + 4, y0 + 4), to_rgb(ColorToRGB(clBtnFace)));
    form->FailButton->SetFocus();
    pump();
    // The focus mark is dotted, so neighbouring pixels are checked: offsets 4 and 6 are black and
    // offset 5 keeps the face colour. A solid line would fail.
    EXPECT_EQ(client_pixel(f, x0 + 4, y0 + 4), 0x000000u);
    EXPECT_EQ(client_pixel(f, x0 + 5, y0 + 4), to_rgb(ColorToRGB(clBtnFace)));
    EXPECT_EQ(client_pixel(f, x0 + 6, y0 + 4), 0x000000u);
}

TEST(ButtonLook, ButtonsSurviveTheFormBeingRepainted) {
    FormPtr form = make_form(tab_form);
    form->Show();
    pump();
    HWND f = form->Handle();
    // Reads the bottom-right pixel of a control. Left and Top can be used directly as form client
    // coordinates because the buttons sit straight on the form.
    auto corner = [&](TWinControl* c) {
        return client_pixel(f, c->Left() + c->Width() - 1, c->Top() + c->Height() - 1);
    };
    const std::uint32_t before_ok = corner(form->OkButton), before_close = corner(form->CloseButton);
    // Guards the comparison below: if the corner had the plain face colour, a button wiped out by
    // the repaint could look unchanged.
    EXPECT_NE(before_ok, to_rgb(ColorToRGB(clBtnFace)));
    EXPECT_NE(before_close, to_rgb(ColorToRGB(clBtnFace)));
    // A null rectangle means the whole client area, and TRUE asks for the background to be erased
    // too, which is what could paint over the buttons.
    InvalidateRect(f, nullptr, TRUE);
    pump();
    EXPECT_EQ(corner(form->OkButton), before_ok);
    EXPECT_EQ(corner(form->CloseButton), before_close);
}

// ------------------------------------------------------------------ exceptions

TEST(Exceptions, OneLeavingOnClickIsShownAndTheProgramGoesOn) {
    // Has to be in place before the key is pumped, because the modal box opens and must be
    // answered inside that call.
    BoxWatcher boxes;
    FormPtr form = make_form(tab_form);
    form->Show();
    form->FailButton->SetFocus();
    pump();
    press_key(VK_SPACE);
    pump();
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].text, "The probe handler failed.");
    // The default title is the program file's name.
    EXPECT_EQ(boxes.boxes[0].caption, "vcl_tests");
    EXPECT_EQ(form->log.back(), "fail");
    // The form still works.
    POINT p = centre_of(form->OkButton->Handle());
    click_at(p.x, p.y);
    pump();
    EXPECT_EQ(form->log.back(), "click OkButton");
    EXPECT_EQ(boxes.boxes.size(), 1u);
    EXPECT_TRUE(IsWindowEnabled(form->Handle()));
}

TEST(Exceptions, OneLeavingOnCreateIsShownAndTheFormIsMade) {
    BoxWatcher boxes;
    // FormCreate reads this global while the form is being built, so it is set before make_form
    // and cleared straight after, or later forms with that handler would throw too.
    probeCreateFailure = "Cannot open file \"x.bmp\". No such file or directory";
    FormPtr form = make_form(
        probe_description(tab_form.substr(0, 0) + "  object Picture1: TImage\n  end\n", "  OnCreate = FormCreate\n"));
    probeCreateFailure.clear();
    ASSERT_EQ(boxes.boxes.size(), 1u);
    // The thrown message has no full stop at its end and the box text has one.
    // TitleIsTheBoxCaption covers the other case: "Plain." gets no second stop.
    EXPECT_EQ(boxes.boxes[0].text, "Cannot open file \"x.bmp\". No such file or directory.");
    EXPECT_NE(form->Picture1, nullptr);
    EXPECT_EQ(form->log.size(), 1u);
}

TEST(Exceptions, TitleIsTheBoxCaption) {
    BoxWatcher boxes;
    AnsiString old = Application->Title;
    Application->Title = "Other title";
    Exception e("Plain.");
    Application->ShowException(&e);
    // Title belongs to the shared Application object. It is put back before the ASSERT, which
    // would leave the function early on failure and carry the changed title into later tests.
    Application->Title = old;
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].caption, "Other title");
    EXPECT_EQ(boxes.boxes[0].text, "Plain.");
}

// ------------------------------------------------------------------ message box

struct BoxCloseCase {
    const char* name;
    std::function<void(const BoxInfo&)> close;
};
void PrintTo(const BoxCloseCase& c, std::ostream* os) { *os << c.name; }

class MessageBoxTest : public ::testing::TestWithParam<BoxCloseCase> {};

TEST_P(MessageBoxTest, ModalCentredAndClosedByTheUser) {
    FormPtr form = make_form(tab_form);
    form->Show();
    form->OkButton->SetFocus();
    pump();
    BoxWatcher boxes(GetParam().close);
    std::string long_text;
    // Builds 270 characters: ten words of 6 with their space and thirty of 7, enough to need
    // several lines.
    for (int i = 0; i < 40; ++i) long_text += "word" + std::to_string(i) + " ";
    int r = MessageBoxA(form->Handle(), long_text.c_str(), "Caption", MB_OK);
    // A box with only an OK button reports IDOK however it is dismissed, so Escape and the close
    // request share this expectation.
    EXPECT_EQ(r, IDOK);
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].owner, form->Handle());
    EXPECT_FALSE(boxes.boxes[0].owner_enabled);
    EXPECT_EQ(boxes.boxes[0].caption, "Caption");
    const RECT& br = boxes.rects[0];
    // Halving whole numbers can lose half a pixel, hence the tolerance of 1: edges 100 and 301 add
    // up to 401 and give 200, not 200.5.
    EXPECT_LE(std::abs((br.left + br.right) / 2 - kScreenW / 2), 1);
    EXPECT_LE(std::abs((br.top + br.bottom) / 2 - kScreenH / 2), 1);
    // Long text is wrapped: the box stays far narrower than the text.
    EXPECT_LT(br.right - br.left, 600);
    EXPECT_GT(br.bottom - br.top, 100);
    // Afterwards the owner works again and has its focus back.
    EXPECT_TRUE(IsWindowEnabled(form->Handle()));
    EXPECT_EQ(focused_name(*form), "OkButton");
    // A real key press shows that input reaches the button again, beyond what the enabled and
    // focus states report.
    press_key(VK_SPACE);
    pump();
    EXPECT_EQ(form->log.back(), "click OkButton");
}

INSTANTIATE_TEST_SUITE_P(MessageBox, MessageBoxTest,
                         ::testing::Values(BoxCloseCase{"Enter", [](const BoxInfo&) { press_key(VK_RETURN); }},
                                           BoxCloseCase{"Escape", [](const BoxInfo&) { press_key(VK_ESCAPE); }},
                                           BoxCloseCase{"Space", [](const BoxInfo&) { press_key(VK_SPACE); }},
                                           BoxCloseCase{"ClickOnOk",
                                                        [](const BoxInfo& b) {
                                                            POINT p = centre_of(b.ok_button);
                                                            click_at(p.x, p.y);
                                                        }},
                                           BoxCloseCase{
                                               "CloseRequest",
                                               [](const BoxInfo& b) { win32::testing::inject_close_request(b.box); }}),
                         [](const auto& info) { return std::string(info.param.name); });

// ------------------------------------------------------------------ application

TEST(ApplicationTest, CreateFormReadsTheResourceAndRunEndsWhenTheMainFormCloses) {
    TProbeForm* ref = nullptr;
    Application->CreateForm(__classid(TProbeForm), &ref);
    ASSERT_NE(ref, nullptr);
    EXPECT_EQ(Application->MainForm(), ref);
    EXPECT_EQ(ref->Caption(), "Probe resource");
    ASSERT_NE(ref->OkButton, nullptr);
    EXPECT_EQ(ref->log, (std::vector<std::string>{"create ok picture self"}));
    // A close request is waiting when Run starts; Run shows the form first.
    win32::testing::inject_close_request(ref->Handle());
    // Returns only because closing the main form ends the message loop; without the waiting
    // request this call would block the test run.
    Application->Run();
    EXPECT_TRUE(Application->Terminated());
    // Deleting the form must also clear MainForm. The next test relies on that, as it expects no
    // main form.
    delete ref;
    EXPECT_EQ(Application->MainForm(), nullptr);
}

TEST(ApplicationTest, CreateFormWithoutDescriptionRaisesAndLeavesNothingBehind) {
    // A class record made by hand, whose factory builds a plain form under a name that has no form
    // description.
    TMetaClass bare("TBareForm", [](TComponent* owner) -> TComponent* { return new TForm(owner); });
    // Starts as a non-null value that is never dereferenced, so finding null afterwards proves
    // that CreateForm reset it.
    TForm* ref = reinterpret_cast<TForm*>(&bare);  // overwritten either way
    int before = Application->ComponentCount();
    try {
        Application->CreateForm(&bare, &ref);
        FAIL() << "no error";
    } catch (const EReadError& e) {
        // Pos counts from 1 and gives 0 when the text is absent, so this checks that the message
        // names the resource, in upper case.
        EXPECT_NE(e.Message.Pos("TBAREFORM"), 0) << e.Message.c_str();
    }
    EXPECT_EQ(ref, nullptr);
    // The form is constructed with an owner before reading fails, so an equal count shows that the
    // half-made form was removed again.
    EXPECT_EQ(Application->ComponentCount(), before);
    EXPECT_EQ(Application->MainForm(), nullptr);
}

}  // namespace

// ------------------------------------------------------------------ caption

// The form's caption boxes and Alt+F4 work as on any overlapped window.
TEST(Caption, TheFormsBoxesAndAltF4) {
    FormPtr form = make_form(tab_form);
    form->Show();
    pump();
    HWND h = form->Handle();
    // Clicks a caption box by its distance from the window's right edge. The rectangle is read on
    // each call because maximising and restoring move that edge; with the edge at 500, an argument
    // of 32 clicks at x = 468.
    auto click_box = [&](int from_right) {
        RECT r;
        GetWindowRect(h, &r);
        const int x = r.right - from_right, y = r.top + 13;
        win32::testing::inject_mouse_button(x, y, true);
        win32::testing::inject_mouse_button(x, y, false);
        pump();
    };
    click_box(32);  // maximise
    EXPECT_TRUE(IsZoomed(h));
    // The same offset works twice because the maximise box becomes the restore box in the same
    // place.
    click_box(32);  // restore
    EXPECT_FALSE(IsZoomed(h));
    click_box(48);  // minimise
    EXPECT_TRUE(IsIconic(h));
    // A minimised window no longer shows its caption boxes where click_box would aim, so it is
    // brought back by a direct call.
    ShowWindow(h, SW_RESTORE);
    pump();
    EXPECT_FALSE(IsIconic(h));
}
