// Forms and the application object.
#include "internal.h"

#include <exception>
#include <string>

#include <errno.h>
#include <limits.h>
#include <unistd.h>

using namespace vcl;

// ------------------------------------------------------------------ TForm

namespace {

// Both frame_allowance and MakeCreateParams use this style, so the allowance matches the window
// that is really created. Changing the style in one place only would make the client sizes read
// from a description come out wrong.
constexpr DWORD form_style = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;

// What the form's frame and caption add to a client area.
SIZE frame_allowance() {
    // An empty rectangle grown by the frame holds nothing but the frame. If the call gave {-4,
    // -23, 4, 4}, the allowance would be 8 by 27. The FALSE means that no menu bar is counted.
    RECT r{0, 0, 0, 0};
    AdjustWindowRectEx(&r, form_style, FALSE, 0);
    return SIZE{r.right - r.left, r.bottom - r.top};
}

}  // namespace

TForm::TForm(TComponent* AOwner) : TWinControl(AOwner) {
    visible_ = false;
    left_ = 0;
    top_ = 0;
    width_ = 320;
    height_ = 240;
}

TForm::~TForm() {
    // Components go while the form is still whole.
    DestroyComponents();
    DestroyHandle();
    // ~TApplication sets Application to null, so a form destroyed after that point skips the call.
    if (Application) Application->FormDestroyed(this);
}

// A form that has read its description answers with the name of its described class. Until
// ReadDescriptionText has set meta_class_, the base class answers.
AnsiString TForm::ClassName() const { return meta_class_ ? meta_class_->ClassName() : TWinControl::ClassName(); }

void TForm::MakeCreateParams(CreateParams& p) {
    p.class_name = nullptr;
    // The sizes passed on below are those of the whole window with its frame, as WM_SIZE stores
    // them too. The null parent makes the form a top-level window.
    p.style = form_style | (enabled_ ? 0 : WS_DISABLED);
    p.x = window_coordinate(left_);
    p.y = window_coordinate(top_);
    p.width = window_extent(width_);
    p.height = window_extent(height_);
    p.parent = nullptr;
}

void TForm::HandleCreated() {}

void TForm::Show() {
    HWND h = Handle();
    visible_ = true;
    ShowWindow(h, SW_SHOW);
    // An active control chosen earlier is kept. Otherwise the first control in tab order that can
    // take the focus becomes the active one, and a form without such a control gets no focus call
    // here.
    if (!active_control_) {
        for (TWinControl* c : TabList())
            if (c->CanFocus()) {
                active_control_ = c;
                break;
            }
    }
    if (active_control_) active_control_->SetFocus();
    UpdateWindow(h);
}

void TForm::Close() {
    // Closing the main form only asks the message loop to end; the form is neither hidden nor
    // deleted here. Any other form is hidden and its object lives on, so it can be shown again.
    if (Application && Application->MainForm() == this) {
        Application->Terminate();
        return;
    }
    Hide();
}

// Only records the choice. The focus itself moves in Show or when the form's window receives
// WM_SETFOCUS.
void TForm::SetActiveControl(TWinControl* control) { active_control_ = control; }

void TForm::SelectNext(bool forward) {
    std::vector<TWinControl*> list;
    for (TWinControl* c : TabList())
        if (c->CanFocus()) list.push_back(c);
    if (list.empty()) return;
    // The control that really has the focus is the starting point. If none in the list has it,
    // active_control_ serves instead, and if that is not in the list either, current stays -1.
    HWND focus = GetFocus();
    int current = -1;
    for (std::size_t i = 0; i < list.size(); ++i)
        if (list[i]->HandleAllocated() && list[i]->Handle() == focus) current = int(i);
    if (current < 0)
        for (std::size_t i = 0; i < list.size(); ++i)
            if (list[i] == active_control_) current = int(i);
    int n = int(list.size());
    // Going back adds n - 1 rather than subtracting 1, so the left side of % never turns negative.
    // With three controls, back from 0 gives (0 + 2) % 3 = 2, and forward from 2 gives 3 % 3 = 0.
    // Without a starting point, forward takes the first control and backward the last.
    int next = current < 0 ? (forward ? 0 : n - 1) : (current + (forward ? 1 : n - 1)) % n;
    active_control_ = list[std::size_t(next)];
    active_control_->SetFocus();
}

// Called by ProcessMessage before a key press is dispatched. True means the key is used up and the
// focused control never sees it; false lets it go on its normal way.
bool TForm::DialogKey(int vk) {
    if (vk == VK_TAB) {
        // GetKeyState is negative while the key is held, so Shift+Tab goes backward.
        SelectNext(GetKeyState(VK_SHIFT) >= 0);
        return true;
    }
    if (vk == VK_ESCAPE || vk == VK_RETURN) {
        TButton* chosen = nullptr;
        if (vk == VK_RETURN) {
            // Enter presses the button that has the focus in preference to the Default one,
            // provided that it belongs to this form. Escape ignores the focus and looks only for a
            // Cancel button.
            if (auto* b = dynamic_cast<TButton*>(control_of(GetFocus())); b && parent_form(b) == this) chosen = b;
        }
        if (!chosen)
            for (int i = 0; i < ComponentCount(); ++i)
                if (auto* b = dynamic_cast<TButton*>(Components(i)))
                    if ((vk == VK_ESCAPE ? b->Cancel : b->Default) && b->CanFocus()) {
                        chosen = b;
                        break;
                    }
        if (chosen) {
            chosen->Click();
            return true;
        }
    }
    return false;
}

void TForm::PaintControls(HDC dc, const RECT& update) {
    // Graphic controls have no window of their own, so the form draws them here, in list order:
    // where two overlap, the later one ends up on top.
    for (TControl* c : controls_) {
        auto* g = dynamic_cast<TGraphicControl*>(c);
        if (!g || !g->Visible()) continue;
        RECT b = g->BoundsRect();
        // Right and bottom edges are exclusive, so a control that merely touches the update area
        // is skipped. One spanning 0 to 50 is not drawn for an update that starts at 50.
        if (b.right <= update.left || b.left >= update.right || b.bottom <= update.top || b.top >= update.bottom)
            continue;
        g->Paint(dc);
    }
}

LRESULT TForm::WndProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_ERASEBKGND: return 1;  // the background is part of WM_PAINT, limited to the update area
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(handle_, &ps);
        if (dc) {
            // The whole update area gets the form's colour first, so nothing
            // of an earlier picture stays behind a smaller one.
            HBRUSH b = CreateSolidBrush(ColorToRGB(color_));
            FillRect(dc, &ps.rcPaint, b);
            DeleteObject(b);
            PaintControls(dc, ps.rcPaint);
            EndPaint(handle_, &ps);
            // The form's drawing is not clipped by its child windows, so the
            // ones it touched draw themselves again on top.
            for (TControl* c : controls_) {
                auto* w = dynamic_cast<TWinControl*>(c);
                if (!w || !w->HandleAllocated() || !w->Visible()) continue;
                RECT r = w->BoundsRect();
                if (r.right > ps.rcPaint.left && r.left < ps.rcPaint.right && r.bottom > ps.rcPaint.top &&
                    r.top < ps.rcPaint.bottom)
                    InvalidateRect(w->Handle(), nullptr, FALSE);
            }
        }
        return 0;
    }
    case WM_COMMAND:
        // BN_CLICKED is 0, and menu commands also carry 0 in the high word. Only a control's
        // message has a window handle in lParam, so that test tells them apart.
        if (HIWORD(wParam) == BN_CLICKED && lParam) {
            if (TWinControl* c = control_of(reinterpret_cast<HWND>(lParam))) c->Click();
            return 0;
        }
        break;
    case WM_DRAWITEM: {
        auto* di = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
        if (di && di->CtlType == ODT_BUTTON)
            if (auto* b = dynamic_cast<TBitBtn*>(control_of(di->hwndItem))) {
                b->DrawItem(di->hDC, di->rcItem, (di->itemState & ODS_SELECTED) != 0, (di->itemState & ODS_FOCUS) != 0);
                return TRUE;
            }
        break;
    }
    // Returning 0 here keeps the default handling from destroying the window; Close alone decides
    // what happens.
    case WM_CLOSE: Close(); return 0;
    case WM_SETFOCUS:
        // When the form's window gets the focus, it hands it on to the active control, so keys
        // reach that control again after the user comes back to the form.
        if (active_control_ && active_control_->HandleAllocated() && active_control_->CanFocus()) {
            active_control_->SetFocus();
            return 0;
        }
        break;
    case WM_SIZE: {
        RECT wr;
        // The user may have moved or resized the window, so the fields are refreshed from the
        // outer rectangle in screen coordinates. Sizing from the left or top edge changes the
        // position as well, so all four are taken.
        if (GetWindowRect(handle_, &wr)) {
            left_ = wr.left;
            top_ = wr.top;
            width_ = wr.right - wr.left;
            height_ = wr.bottom - wr.top;
        }
        break;
    }
    case WM_MOVE: {
        RECT wr;
        if (GetWindowRect(handle_, &wr)) {
            left_ = wr.left;
            top_ = wr.top;
        }
        break;
    }
    default: break;
    }
    return TWinControl::WndProc(msg, wParam, lParam);
}

// ClientWidth and ClientHeight describe the inside of the form, while width_ and height_ include
// the frame. With an allowance of 8, a ClientWidth of 400 becomes a width of 408. Visible only
// sets the flag, so reading it puts no window on the screen. ParentFont, TabOrder and TabStop
// return false without asking the base class.
bool TForm::ReadProperty(const AnsiString& name, const Value& v, Reader& reader) {
    const std::string& n = name.std_str();
    if (iequals(n, "Caption")) SetCaption(as_string(v));
    else if (iequals(n, "ClientWidth")) SetWidth(as_int32(v) + frame_allowance().cx);
    else if (iequals(n, "ClientHeight")) SetHeight(as_int32(v) + frame_allowance().cy);
    else if (iequals(n, "OldCreateOrder")) OldCreateOrder = as_bool(v);
    else if (iequals(n, "OnCreate")) OnCreate = reader.handler(v);
    else if (iequals(n, "PixelsPerInch")) PixelsPerInch = as_int32(v);
    else if (iequals(n, "TextHeight")) TextHeight = as_int32(v);
    else if (iequals(n, "Visible")) visible_ = as_bool(v);
    else if (iequals(n, "ParentFont") || iequals(n, "TabOrder") || iequals(n, "TabStop")) return false;
    else return TWinControl::ReadProperty(name, v, reader);
    return true;
}

void TForm::ReadDescription(const TMetaClass* meta_class) {
    // The resource is named after the class in capitals: TForm1 is looked up as TFORM1. A failure
    // at any of the lookup steps leaves data null and ends in the same EReadError.
    std::string res = meta_class->ClassName().UpperCase().std_str();
    HMODULE module = GetModuleHandleA(nullptr);
    HRSRC r = FindResourceA(module, res.c_str(), RT_RCDATA);
    HGLOBAL g = r ? LoadResource(module, r) : nullptr;
    const void* data = g ? LockResource(g) : nullptr;
    if (!data)
        throw EReadError("Resource " + res + " not found: " + meta_class->ClassName() + " has no form description");
    DWORD size = SizeofResource(module, r);
    // Resource data has no terminating zero, so the text is built with its exact size.
    ReadDescriptionText(meta_class, std::string(static_cast<const char*>(data), size));
}

void TForm::ReadDescriptionText(const TMetaClass* meta_class, const std::string& text) {
    // The order matters: ClassName needs meta_class_, the fields must be cleared before the reader
    // runs, and the window must exist before OnCreate can use it.
    meta_class_ = meta_class;
    // The generated fields start out null: the form class gives them no value.
    for (const auto& f : meta_class->Fields()) f.set(this, nullptr);
    Node root = parse_description(text);
    Reader reader(this, meta_class);
    reader.read(root);
    HandleNeeded();
    DoCreate();
}

void TForm::DoCreate() {
    if (!OnCreate) return;
    // An exception from the handler is reported and goes no further, so CreateForm keeps the form.
    // Errors while reading the description, by contrast, do reach CreateForm, which deletes the
    // form.
    try {
        OnCreate(this);
    } catch (...) {
        if (Application) Application->HandleException(this);
    }
}

// ------------------------------------------------------------------ TApplication

namespace {
TApplication the_application(nullptr);
}  // namespace
TApplication* Application = &the_application;

namespace {
// The running program's file name without folder and extension.
AnsiString program_name() {
    char path[PATH_MAX];
    // readlink writes no terminating zero and returns the length instead, which is why the string
    // is built from n. If it fails, the C library's short program name is used.
    ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    std::string name = n > 0 ? std::string(path, std::size_t(n)) : std::string(program_invocation_short_name);
    // Without a slash, npos + 1 wraps to 0 and the whole name is kept. "/opt/app/Demo.exe" becomes
    // "Demo", while a name such as ".demo" stays whole because its dot is at position 0.
    name = name.substr(name.find_last_of('/') + 1);
    const auto dot = name.find_last_of('.');
    if (dot != std::string::npos && dot > 0) name.erase(dot);
    return name.c_str();
}
}  // namespace

TApplication::TApplication(TComponent* AOwner) : TComponent(AOwner), Title(program_name()) {}

TApplication::~TApplication() { Application = nullptr; }

void TApplication::Initialize() {}

void TApplication::CreateForm(TMetaClass* form_class, void* reference) {
    if (!form_class) throw EInvalidOperation("CreateForm needs a form class");
    TComponent* made = form_class->Create(this);
    auto* form = dynamic_cast<TForm*>(made);
    if (!form) {
        delete made;
        throw EInvalidOperation(form_class->ClassName() + " is not a form class");
    }
    // The reference sees the form from the start, as its handlers may use it.
    void** ref = static_cast<void**>(reference);
    // The cast to void* yields the address of the complete object, whichever base class form
    // points to. The slot is untyped, so no later conversion could correct the address.
    if (ref) *ref = dynamic_cast<void*>(form);
    try {
        form->ReadDescription(form_class);
    } catch (...) {
        if (ref) *ref = nullptr;
        delete form;
        throw;
    }
    // The first form that is read successfully becomes the main form. This happens after its
    // OnCreate has run, so a Close called from that handler hides the form instead of ending the
    // program.
    if (!main_form_) main_form_ = form;
}

// Clears the pointer that Run, MessageBox and TForm::Close would otherwise still use after the
// main form is gone.
void TApplication::FormDestroyed(TForm* form) {
    if (main_form_ == form) main_form_ = nullptr;
}

bool TApplication::ProcessMessage(MSG& msg) {
    if (msg.message == WM_QUIT) {
        terminated_ = true;
        return true;
    }
    if (msg.message == WM_KEYDOWN) {
        // Tab, Escape and Enter belong to the form, not to the focused control.
        HWND top = msg.hwnd;
        while (top && GetParent(top)) top = GetParent(top);
        if (auto* form = dynamic_cast<TForm*>(control_of(top)); form && IsWindowEnabled(top)) {
            bool used = false;
            try {
                used = form->DialogKey(int(msg.wParam));
            } catch (...) {
                // A click handler run by the key may throw. The exception is shown here, and the
                // key counts as used so that it is not also dispatched.
                HandleException(form);
                used = true;
            }
            if (used) return true;
        }
    }
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
    return true;
}

void TApplication::HandleMessage() {
    MSG msg;
    BOOL r = GetMessageA(&msg, nullptr, 0, 0);
    // GetMessageA returns 0 for WM_QUIT and a negative value on error. An error leaves msg without
    // a usable message, so nothing is dispatched.
    if (r == 0) {
        terminated_ = true;
        return;
    }
    if (r < 0) return;
    ProcessMessage(msg);
}

// Handles whatever is waiting and returns without blocking. If it takes WM_QUIT from the queue,
// ProcessMessage sets terminated_, so that an enclosing Run still stops.
void TApplication::ProcessMessages() {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        ProcessMessage(msg);
        if (msg.message == WM_QUIT) break;
    }
}

void TApplication::Run() {
    terminated_ = false;
    if (main_form_) main_form_->Show();
    while (!terminated_) HandleMessage();
}

void TApplication::Terminate() { PostQuitMessage(0); }

int TApplication::MessageBox(const char* text, const char* caption, int flags) {
    HWND owner = nullptr;
    // A hidden or not yet created main form is not used as owner; the box then stands alone.
    if (main_form_ && main_form_->HandleAllocated() && IsWindowVisible(main_form_->Handle()))
        owner = main_form_->Handle();
    return ::MessageBoxA(owner, text, caption ? caption : Title.c_str(), UINT(flags));
}

void TApplication::ShowException(Exception* e) {
    if (!e) return;
    std::string text = e->Message.std_str();
    // A sentence ends with a full stop, as the message box shows it.
    if (!text.empty() && static_cast<unsigned char>(text.back()) > '.') text += '.';
    MessageBox(text.c_str(), Title.c_str(), MB_OK | MB_ICONERROR);
}

// Must be called from within a catch block, since it takes the exception from the runtime and not
// from its argument; elsewhere it does nothing. Rethrowing lets the handlers below sort it by
// type, and everything reaches ShowException as an Exception.
void TApplication::HandleException(TObject*) {
    std::exception_ptr current = std::current_exception();
    if (!current) return;
    try {
        std::rethrow_exception(current);
    } catch (Exception& e) {
        ShowException(&e);
    } catch (const std::exception& e) {
        Exception x(e.what());
        ShowException(&x);
    } catch (...) {
        Exception x("Unknown exception");
        ShowException(&x);
    }
}
