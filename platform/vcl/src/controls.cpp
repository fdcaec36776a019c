// Controls: bounds, captions, fonts, parents; windowed controls with their
// window, tab order and focus; the one window procedure of the library.
#include "internal.h"

#include <win32/button.h>

#include <algorithm>
#include <exception>
#include <mutex>
#include <unordered_map>

namespace vcl {
namespace {

// Held only for the map operation itself, never while a control's code runs, so handlers may
// create and destroy windows freely.
std::mutex map_mutex;
std::unordered_map<HWND, TWinControl*>& control_map() {
    // Never deleted, so controls destroyed during static destruction can still unmap their
    // windows.
    static auto* m = new std::unordered_map<HWND, TWinControl*>;
    return *m;
}
// The control whose window CreateWindowExA is making right now on this thread. MainWndProc needs
// it because the first messages arrive before the handle is returned and mapped.
thread_local TWinControl* creating_control = nullptr;

}  // namespace

void map_control(HWND hwnd, TWinControl* control) {
    std::lock_guard<std::mutex> lock(map_mutex);
    control_map()[hwnd] = control;
}

void unmap_control(HWND hwnd) {
    std::lock_guard<std::mutex> lock(map_mutex);
    control_map().erase(hwnd);
}

TWinControl* control_of(HWND hwnd) {
    std::lock_guard<std::mutex> lock(map_mutex);
    auto it = control_map().find(hwnd);
    return it == control_map().end() ? nullptr : it->second;
}

// Starts with the control itself, so a form yields itself; null or a chain without a form yields
// null.
TForm* parent_form(TControl* control) {
    while (control) {
        if (auto* f = dynamic_cast<TForm*>(control)) return f;
        control = control->Parent();
    }
    return nullptr;
}

}  // namespace vcl

using namespace vcl;

// ------------------------------------------------------------------ TControl

TControl::TControl(TComponent* AOwner) : TComponent(AOwner), Font(new TFont) {
    Font->OnChange = TNotifyEvent(this, &TControl::FontChanged);
}

TControl::~TControl() {
    // For a windowed control parent_ is already null here, since ~TWinControl has left the parent.
    if (parent_) parent_->RemoveControl(this);
    delete Font;
}

void TControl::SetParent(TWinControl* parent) {
    if (parent == parent_) return;
    if (parent_) parent_->RemoveControl(this);
    if (parent) {
        parent->InsertControl(this);
        if (parent_font_) {
            // The copy must not count as a font of the control's own, so the notification is off
            // during Assign. FontChanged is then called by hand, and as it clears parent_font_,
            // the flag is raised again after it.
            Font->OnChange = TNotifyEvent();
            Font->Assign(*parent->Font);
            Font->OnChange = TNotifyEvent(this, &TControl::FontChanged);
            FontChanged(Font);
            parent_font_ = true;
        }
    }
}

void TControl::SetBounds(int left, int top, int width, int height) {
    if (width < 0) width = 0;
    if (height < 0) height = 0;
    bool changed = left != left_ || top != top_ || width != width_ || height != height_;
    if (!changed) return;
    // The first call marks the old area, the second the new one; a graphic control that moves
    // would otherwise leave its picture behind.
    Invalidate();
    left_ = left;
    top_ = top;
    width_ = width;
    height_ = height;
    Invalidate();
    BoundsChanged();
}

void TControl::SetCaption(const AnsiString& caption) {
    caption_ = caption;
    Invalidate();
}

void TControl::SetColor(TColor color) {
    color_ = color;
    Invalidate();
}

void TControl::SetVisible(bool visible) {
    if (visible == visible_) return;
    visible_ = visible;
    // A graphic control's old area must be repainted either way.
    if (parent_ && parent_->HandleAllocated()) {
        // Invalidate() would not do here: it returns at once when visible_ is false, so a control
        // being hidden would stay on screen.
        RECT r = BoundsRect();
        InvalidateRect(parent_->Handle(), &r, TRUE);
    }
}

void TControl::SetEnabled(bool enabled) {
    enabled_ = enabled;
    Invalidate();
}

void TControl::Click() { OnClick(this); }

void TControl::Invalidate() {
    // HandleAllocated is asked first because Handle() would create the parent's window just to
    // repaint it.
    if (!visible_ || !parent_ || !parent_->HandleAllocated()) return;
    RECT r = BoundsRect();
    InvalidateRect(parent_->Handle(), &r, TRUE);
}

// Any change to the font ends following the parent's; code that copies the parent's font therefore
// has to keep or restore the flag.
void TControl::FontChanged(TObject*) { parent_font_ = false; }

bool TControl::ReadProperty(const AnsiString& name, const Value& v, Reader& reader) {
    const std::string& n = name.std_str();
    if (iequals(n, "Left")) SetLeft(as_int32(v));
    else if (iequals(n, "Top")) SetTop(as_int32(v));
    else if (iequals(n, "Width")) SetWidth(as_int32(v));
    else if (iequals(n, "Height")) SetHeight(as_int32(v));
    else if (iequals(n, "Color")) SetColor(as_color(v));
    else if (iequals(n, "Visible")) SetVisible(as_bool(v));
    else if (iequals(n, "Enabled")) SetEnabled(as_bool(v));
    else if (iequals(n, "ParentFont")) {
        // Without a parent only the flag is stored, and SetParent copies the font later. With one,
        // Assign may reach FontChanged, which clears the flag, so it is set again afterwards.
        parent_font_ = as_bool(v);
        if (parent_font_ && parent_) {
            Font->Assign(*parent_->Font);
            parent_font_ = true;
        }
    } else if (iequals(n, "OnClick")) OnClick = reader.handler(v);
    else if (n.size() > 5 && iequals(n.substr(0, 5), "Font.")) {
        // Only the part behind the dot is passed on: "Font.Name" arrives as "Name". A bare "Font."
        // is too short for this branch.
        if (!read_font_property(*Font, n.substr(5), v)) return false;
    } else return TComponent::ReadProperty(name, v, reader);
    return true;
}

// ------------------------------------------------------------------ TWinControl

TWinControl::TWinControl(TComponent* AOwner) : TControl(AOwner) {}

TWinControl::~TWinControl() {
    // Leave the parent while still a windowed control, so that it forgets
    // this one in its tab order too.
    if (parent_) parent_->RemoveControl(this);
    // Returns at once if RemoveControl has already destroyed the window; a control without a
    // parent still needs it.
    DestroyHandle();
    // Children are not deleted here, only detached. Otherwise their own destructors would call
    // RemoveControl on a parent that is gone.
    for (TControl* c : controls_) c->parent_ = nullptr;
    controls_.clear();
    tab_list_.clear();
}

HWND TWinControl::Handle() {
    // The window is made on first use, so merely asking for the handle has a side effect; test
    // HandleAllocated when that is unwanted. The result is still null if the parent has no window.
    if (!handle_) CreateHandle();
    return handle_;
}

namespace vcl {
// Window coordinates stay within 16 bits, whatever a description says, so
// that no sum of a position and a size can overflow.
int window_coordinate(int v) { return std::clamp(v, -32768, 32767); }
// A negative size becomes 0 and 40000 becomes 32767, so position plus size is at most 65534.
int window_extent(int v) { return std::clamp(v, 0, 32767); }
}  // namespace vcl

void TWinControl::MakeCreateParams(CreateParams& p) {
    p.style = WS_CHILD | WS_CLIPSIBLINGS | (visible_ ? WS_VISIBLE : 0) | (tab_stop_ ? WS_TABSTOP : 0) |
        (enabled_ ? 0 : WS_DISABLED);
    p.x = window_coordinate(left_);
    p.y = window_coordinate(top_);
    p.width = window_extent(width_);
    p.height = window_extent(height_);
    // Creates the parent's window if it does not exist yet.
    p.parent = parent_ ? parent_->Handle() : nullptr;
}

LRESULT CALLBACK TWinControl::MainWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    TWinControl* c = control_of(hwnd);
    // First message of a window under construction: it is tied to its control here, so WndProc
    // already sees a valid handle_ during creation.
    if (!c && creating_control) {
        c = creating_control;
        c->handle_ = hwnd;
        map_control(hwnd, c);
    }
    if (!c) return DefWindowProcA(hwnd, msg, wParam, lParam);
    // Reached when the window is destroyed by something other than DestroyHandle, which unmaps it
    // beforehand. The procedure is saved and the control forgets the window before this last
    // message is passed on.
    if (msg == WM_NCDESTROY) {
        WNDPROC proc = c->default_proc_;
        unmap_control(hwnd);
        c->handle_ = nullptr;
        return proc ? CallWindowProcA(proc, hwnd, msg, wParam, lParam) : DefWindowProcA(hwnd, msg, wParam, lParam);
    }
    // An exception must never unwind through the layer's dispatching.
    try {
        return c->WndProc(msg, wParam, lParam);
    } catch (...) {
        // HandleException looks up the exception in flight, so it must be called inside this catch
        // block. Application is null once the application object has been destroyed.
        if (Application) Application->HandleException(c);
    }
    return 0;
}

void TWinControl::CreateHandle() {
    if (handle_) return;
    CreateParams p;
    MakeCreateParams(p);
    // A child window cannot exist without its parent's, so the control quietly stays without a
    // handle and no error is raised.
    if (parent_ && !p.parent) return;
    std::string cls;
    bool system_class = p.class_name != nullptr;
    if (system_class) {
        cls = p.class_name;
        if (iequals(cls, "BUTTON")) win32::ensure_button_class();
    } else {
        cls = ClassName().std_str();  // a form's window class is named after its class
        WNDCLASSA wc{};
        wc.style = CS_DBLCLKS;
        wc.lpfnWndProc = &TWinControl::MainWndProc;
        wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
        wc.lpszClassName = cls.c_str();
        RegisterClassA(&wc);  // fails harmlessly when already registered
    }
    // For a child window the menu argument carries its identifier, so every child gets a fresh
    // number from 100 upwards.
    static int next_id = 100;
    TWinControl* outer = creating_control;
    // A system class starts with its own window procedure, so nothing in MainWndProc would claim
    // the control; it must be null lest another window created meanwhile be taken for it. The
    // outer value is restored before the error check, so a throw does not leave it changed.
    creating_control = system_class ? nullptr : this;
    HWND h = CreateWindowExA(p.ex_style, cls.c_str(), caption_.c_str(), p.style, p.x, p.y, p.width, p.height, p.parent,
                             p.parent ? reinterpret_cast<HMENU>(static_cast<ULONG_PTR>(next_id++)) : nullptr,
                             GetModuleHandleA(nullptr), nullptr);
    creating_control = outer;
    if (!h) throw EOutOfResources("Error creating window of " + (Name.IsEmpty() ? ClassName() : Name));
    handle_ = h;
    // Mapping comes before the procedure is exchanged below, so MainWndProc finds the control from
    // the first message on. For the library's own classes the entry already exists and is simply
    // written again.
    map_control(h, this);
    if (system_class) {
        default_proc_ = reinterpret_cast<WNDPROC>(
            SetWindowLongPtrA(h, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&TWinControl::MainWndProc)));
    } else {
        default_proc_ = &DefWindowProcA;
    }
    // From here on handle_ is set, which the children rely on: their MakeCreateParams asks this
    // control for its handle. HandleCreated runs last, with the font applied and the child windows
    // made.
    ApplyFont();
    for (TControl* c : controls_)
        if (auto* w = dynamic_cast<TWinControl*>(c)) w->HandleNeeded();
    HandleCreated();
}

void TWinControl::DestroyHandle() {
    if (!handle_) return;
    HWND h = handle_;
    // Children first, while their controls still know them.
    for (TControl* c : controls_)
        if (auto* w = dynamic_cast<TWinControl*>(c)) w->DestroyHandle();
    // The class's own procedure is put back and the window unmapped before DestroyWindow, so
    // messages sent during destruction no longer reach this control's WndProc, which matters when
    // a destructor is running.
    if (default_proc_ && default_proc_ != &DefWindowProcA)
        SetWindowLongPtrA(h, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(default_proc_));
    unmap_control(h);
    handle_ = nullptr;
    DestroyWindow(h);
}

LRESULT TWinControl::DefaultHandler(UINT msg, WPARAM wParam, LPARAM lParam) {
    // A system control's behaviour lives in the procedure saved by CreateHandle; skipping it would
    // leave a button that neither draws nor reacts.
    if (default_proc_ && default_proc_ != &DefWindowProcA)
        return CallWindowProcA(default_proc_, handle_, msg, wParam, lParam);
    return DefWindowProcA(handle_, msg, wParam, lParam);
}

LRESULT TWinControl::WndProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_SETFOCUS) {
        // Keeps the form's active control in step with the real focus, however it moved, such as
        // by a mouse click. The form itself is left out, as it is no control of its own.
        if (TForm* f = parent_form(this); f && f != this) f->SetActiveControl(this);
    }
    return DefaultHandler(msg, wParam, lParam);
}

TWinControl* TWinControl::FromHandle(HWND hwnd) { return control_of(hwnd); }

void TWinControl::ApplyFont() {
    if (handle_) SendMessageA(handle_, WM_SETFONT, reinterpret_cast<WPARAM>(Font->Handle()), TRUE);
}

void TWinControl::FontChanged(TObject* sender) {
    TControl::FontChanged(sender);
    ApplyFont();
    for (TControl* c : controls_)
        if (c->parent_font_) {
            // With the notification on, the copy would clear the child's parent_font_ and it would
            // stop following after the first change. The window is then told of the font directly.
            c->Font->OnChange = TNotifyEvent();
            c->Font->Assign(*Font);
            c->Font->OnChange = TNotifyEvent(c, &TControl::FontChanged);
            if (auto* w = dynamic_cast<TWinControl*>(c)) w->ApplyFont();
            c->Invalidate();
        }
}

void TWinControl::InsertControl(TControl* control) {
    // The control must have no other parent by now; SetParent sees to that. A windowed control
    // also goes to the end of the tab order, and its window is made at once only if this one has a
    // window; otherwise CreateHandle makes it later.
    controls_.push_back(control);
    control->parent_ = this;
    if (auto* w = dynamic_cast<TWinControl*>(control)) {
        tab_list_.push_back(w);
        if (handle_) w->HandleNeeded();
    } else {
        control->Invalidate();
    }
}

void TWinControl::RemoveControl(TControl* control) {
    // Comes first because a graphic control finds its area through parent_, which is cleared at
    // the end.
    control->Invalidate();
    controls_.erase(std::remove(controls_.begin(), controls_.end(), control), controls_.end());
    if (auto* w = dynamic_cast<TWinControl*>(control)) {
        tab_list_.erase(std::remove(tab_list_.begin(), tab_list_.end(), w), tab_list_.end());
        // The form must not keep a pointer to a control that may be about to be deleted.
        if (TForm* f = parent_form(this); f && f->ActiveControl() == w) f->SetActiveControl(nullptr);
        w->DestroyHandle();
    }
    control->parent_ = nullptr;
}

int TWinControl::TabOrder() const {
    if (!parent_) return -1;
    auto& list = parent_->tab_list_;
    auto it = std::find(list.begin(), list.end(), this);
    return it == list.end() ? -1 : int(it - list.begin());
}

void TWinControl::SetTabOrder(int order) {
    if (!parent_) return;
    auto& list = parent_->tab_list_;
    auto it = std::find(list.begin(), list.end(), this);
    if (it == list.end()) return;
    // The position counts in the list without this control: with A, B, C, moving A to 1 leaves B,
    // C and gives B, A, C. A negative or too large order puts it last.
    list.erase(it);
    if (order < 0 || std::size_t(order) > list.size()) order = int(list.size());
    list.insert(list.begin() + order, this);
}

std::vector<TWinControl*> TWinControl::TabList() const {
    std::vector<TWinControl*> out;
    for (TWinControl* w : tab_list_) {
        // A container without a tab stop is left out, but its inner controls still count, each
        // level following its container. Hidden and disabled controls are included, so callers
        // test CanFocus.
        if (w->tab_stop_) out.push_back(w);
        std::vector<TWinControl*> inner = w->TabList();
        out.insert(out.end(), inner.begin(), inner.end());
    }
    return out;
}

bool TWinControl::CanFocus() {
    // One hidden or disabled ancestor is enough to refuse, the form included.
    for (TControl* c = this; c; c = c->Parent())
        if (!c->Visible() || !c->Enabled()) return false;
    return true;
}

void TWinControl::SetFocus() {
    if (HWND h = Handle()) ::SetFocus(h);
}

bool TWinControl::Focused() { return handle_ && GetFocus() == handle_; }

void TWinControl::SetBounds(int left, int top, int width, int height) {
    TControl::SetBounds(left, top, width, height);
    if (handle_) {
        CreateParams p;
        // Run again just for the limited position and size, so a moved window obeys the same
        // bounds as a new one; the style is ignored.
        MakeCreateParams(p);
        SetWindowPos(handle_, nullptr, p.x, p.y, p.width, p.height, SWP_NOZORDER | SWP_NOACTIVATE);
    }
}

void TWinControl::SetCaption(const AnsiString& caption) {
    caption_ = caption;
    // Before the window exists the text is only stored, and CreateHandle passes it on.
    if (handle_) SetWindowTextA(handle_, caption_.c_str());
}

void TWinControl::SetVisible(bool visible) {
    if (visible == visible_) return;
    visible_ = visible;
    if (handle_) ShowWindow(handle_, visible ? SW_SHOW : SW_HIDE);
}

void TWinControl::SetEnabled(bool enabled) {
    enabled_ = enabled;
    if (handle_) EnableWindow(handle_, enabled);
}

void TWinControl::Invalidate() {
    // A windowed control repaints its own window, not an area of its parent as a graphic control
    // does.
    if (handle_) InvalidateRect(handle_, nullptr, TRUE);
}

bool TWinControl::ReadProperty(const AnsiString& name, const Value& v, Reader& reader) {
    const std::string& n = name.std_str();
    if (iequals(n, "TabOrder")) SetTabOrder(as_int32(v));
    else if (iequals(n, "TabStop")) SetTabStop(as_bool(v));
    else return TControl::ReadProperty(name, v, reader);
    return true;
}
