// The component class library on top of the layer's Win32: application
// object, forms read from their form description, and the controls our form
// programs use. Programs include only this header (and <windows.h>).
#ifndef VCL_H
#define VCL_H

// Form units are C++ and use std::min and std::max, so <windows.h> defines
// no min and max macros for them.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// Keywords and pragmas of the C++ dialect form programs are written in.
#define __fastcall
#define __published public
#define PACKAGE
#define __classid(T) (::FindMetaClass(#T))
#define USEFORM(file, form) \
    class T##form;          \
    extern T##form* form
#pragma GCC diagnostic ignored "-Wunknown-pragmas"

// ------------------------------------------------------------------ strings

// An 8-bit string in the program's code page (1251); bytes are kept as they
// are, the layer converts them for display.
class AnsiString {
public:
    AnsiString() = default;
    AnsiString(const char* s) : s_(s ? s : "") {}
    AnsiString(const char* s, int length) : s_(s, s + (length > 0 ? length : 0)) {}
    AnsiString(const std::string& s) : s_(s) {}
    AnsiString(int value) : s_(std::to_string(value)) {}

    const char* c_str() const { return s_.c_str(); }
    int Length() const { return int(s_.size()); }
    bool IsEmpty() const { return s_.empty(); }
    // Characters count from 1.
    char operator[](int index) const { return s_.at(std::size_t(index - 1)); }
    AnsiString SubString(int index, int count) const;
    int Pos(const AnsiString& what) const;  // 1-based, 0 when absent
    AnsiString LowerCase() const;
    AnsiString UpperCase() const;

    AnsiString& operator+=(const AnsiString& o) {
        s_ += o.s_;
        return *this;
    }
    friend AnsiString operator+(const AnsiString& a, const AnsiString& b) { return AnsiString(a.s_ + b.s_); }
    friend AnsiString operator+(const char* a, const AnsiString& b) { return AnsiString(a) + b; }
    friend AnsiString operator+(const AnsiString& a, const char* b) { return a + AnsiString(b); }
    friend bool operator==(const AnsiString& a, const AnsiString& b) { return a.s_ == b.s_; }
    friend bool operator==(const AnsiString& a, const char* b) { return a.s_ == (b ? b : ""); }
    friend bool operator<(const AnsiString& a, const AnsiString& b) { return a.s_ < b.s_; }

    const std::string& std_str() const { return s_; }

private:
    std::string s_;
};
typedef AnsiString String;

// ------------------------------------------------------------------ sets

template <class T, int Min, int Max>
class Set {
    static_assert(Max - Min < 64, "set too large");

public:
    Set() = default;
    Set& operator<<(T v) {
        bits_ |= bit(v);
        return *this;
    }
    Set& operator>>(T v) {
        bits_ &= ~bit(v);
        return *this;
    }
    bool Contains(T v) const { return (bits_ & bit(v)) != 0; }
    bool Empty() const { return bits_ == 0; }
    void Clear() { bits_ = 0; }
    friend bool operator==(const Set& a, const Set& b) { return a.bits_ == b.bits_; }

private:
    static std::uint64_t bit(T v) {
        int i = int(v) - Min;
        return (i >= 0 && i <= Max - Min) ? (std::uint64_t(1) << i) : 0;
    }
    std::uint64_t bits_ = 0;
};

// ------------------------------------------------------------------ base

class TObject {
public:
    TObject() = default;
    TObject(const TObject&) = delete;
    TObject& operator=(const TObject&) = delete;
    virtual ~TObject() = default;
    // The class's own name, e.g. "TButton".
    virtual AnsiString ClassName() const;
};

class TPersistent : public TObject {};

// A closure: an object and one of its member functions taking the sender.
class TNotifyEvent {
public:
    TNotifyEvent() = default;
    template <class T>
    TNotifyEvent(T* object, void (T::*method)(TObject*))
        : object_(object), method_(static_cast<void (TObject::*)(TObject*)>(method)) {}
    explicit operator bool() const { return object_ && method_; }
    void operator()(TObject* sender) const {
        if (object_ && method_) (object_->*method_)(sender);
    }
    TObject* Object() const { return object_; }
    friend bool operator==(const TNotifyEvent& a, const TNotifyEvent& b) {
        return a.object_ == b.object_ && a.method_ == b.method_;
    }

private:
    TObject* object_ = nullptr;
    void (TObject::*method_)(TObject*) = nullptr;
};

// ------------------------------------------------------------------ exceptions

class Exception : public TObject {
public:
    explicit Exception(const AnsiString& message) : Message(message) {}
    Exception(const Exception& o) : TObject(), Message(o.Message) {}
    AnsiString Message;
};
#define VCL_EXCEPTION(Name, Base)                                   \
    class Name : public Base {                                      \
    public:                                                         \
        explicit Name(const AnsiString& message) : Base(message) {} \
        AnsiString ClassName() const override { return #Name; }     \
    }
VCL_EXCEPTION(EStreamError, Exception);
VCL_EXCEPTION(EFOpenError, EStreamError);
VCL_EXCEPTION(EReadError, EStreamError);
VCL_EXCEPTION(EClassNotFound, EReadError);
VCL_EXCEPTION(EInvalidGraphic, Exception);
VCL_EXCEPTION(EInvalidOperation, Exception);
VCL_EXCEPTION(EOutOfResources, Exception);
#undef VCL_EXCEPTION

// ------------------------------------------------------------------ colours, fonts

enum TColor : std::int32_t {
    clBlack = 0x000000,
    clMaroon = 0x000080,
    clGreen = 0x008000,
    clOlive = 0x008080,
    clNavy = 0x800000,
    clPurple = 0x800080,
    clTeal = 0x808000,
    clGray = 0x808080,
    clSilver = 0xC0C0C0,
    clRed = 0x0000FF,
    clLime = 0x00FF00,
    clYellow = 0x00FFFF,
    clBlue = 0xFF0000,
    clFuchsia = 0xFF00FF,
    clAqua = 0xFFFF00,
    clWhite = 0xFFFFFF,
    // System colours: resolved by ColorToRGB.
    clScrollBar = std::int32_t(0xFF000000),
    clBackground = std::int32_t(0xFF000001),
    clActiveCaption = std::int32_t(0xFF000002),
    clWindow = std::int32_t(0xFF000005),
    clWindowFrame = std::int32_t(0xFF000006),
    clWindowText = std::int32_t(0xFF000008),
    clHighlight = std::int32_t(0xFF00000D),
    clHighlightText = std::int32_t(0xFF00000E),
    clBtnFace = std::int32_t(0xFF00000F),
    clBtnShadow = std::int32_t(0xFF000010),
    clGrayText = std::int32_t(0xFF000011),
    clBtnText = std::int32_t(0xFF000012),
    clBtnHighlight = std::int32_t(0xFF000014),
    cl3DDkShadow = std::int32_t(0xFF000015),
    cl3DLight = std::int32_t(0xFF000016),
};
// The COLORREF a colour stands for (system colours resolved).
COLORREF ColorToRGB(TColor color);
// Looks up "clBtnFace" etc.; false for an unknown name.
bool IdentToColor(const AnsiString& name, TColor& color);

enum TFontStyle { fsBold, fsItalic, fsUnderline, fsStrikeOut };
typedef Set<TFontStyle, fsBold, fsStrikeOut> TFontStyles;
typedef BYTE TFontCharset;

class TFont : public TPersistent {
public:
    TFont();
    ~TFont() override;
    AnsiString ClassName() const override { return "TFont"; }

    TFontCharset Charset() const { return charset_; }
    void SetCharset(TFontCharset v);
    TColor Color() const { return color_; }
    void SetColor(TColor v);
    int Height() const { return height_; }
    void SetHeight(int v);
    AnsiString Name() const { return name_; }
    void SetName(const AnsiString& v);
    TFontStyles Style() const { return style_; }
    void SetStyle(TFontStyles v);
    void Assign(const TFont& o);

    // The GDI font for the current settings; owned by this object.
    HFONT Handle();
    TNotifyEvent OnChange;

private:
    void Changed();
    TFontCharset charset_ = DEFAULT_CHARSET;
    TColor color_ = clWindowText;
    int height_ = -11;
    AnsiString name_ = "MS Sans Serif";
    TFontStyles style_;
    HFONT handle_ = nullptr;
};

// ------------------------------------------------------------------ components

namespace win32 {
class BitmapPicture;
}

class TComponent;
class TControl;
class TWinControl;
class TForm;
class TApplication;
namespace vcl {
struct Value;
class Reader;
}  // namespace vcl

class TComponent : public TPersistent {
public:
    explicit TComponent(TComponent* AOwner);
    ~TComponent() override;  // destroys the components it owns

    TComponent* Owner() const { return owner_; }
    AnsiString Name;
    int ComponentCount() const { return int(components_.size()); }
    TComponent* Components(int index) const { return components_.at(std::size_t(index)); }
    TComponent* FindComponent(const AnsiString& name) const;
    void InsertComponent(TComponent* component);
    void RemoveComponent(TComponent* component);
    void DestroyComponents();

protected:
    friend class vcl::Reader;
    // Sets one property read from a form description; false when this class
    // has no property of that name.
    virtual bool ReadProperty(const AnsiString& name, const vcl::Value& value, vcl::Reader& reader);
    // Called once every component of the description has its properties.
    virtual void Loaded() {}

private:
    TComponent* owner_ = nullptr;
    std::vector<TComponent*> components_;
};

// The class of a component as the form reader sees it: its name, how to make
// one, and (for forms) its published fields and handlers.
class TMetaClass {
public:
    typedef TComponent* (*Factory)(TComponent* owner);
    // Stores `value` into the field; false when it has the wrong type.
    typedef bool (*FieldSetter)(TComponent* root, TComponent* value);
    typedef TNotifyEvent (*HandlerMaker)(TComponent* root);
    struct Field {
        const char* name;
        const char* type;
        FieldSetter set;
    };
    struct Handler {
        const char* name;
        HandlerMaker make;
    };

    // Registers the class under `name` for FindMetaClass.
    TMetaClass(const char* name, Factory factory, std::vector<Field> fields = {}, std::vector<Handler> handlers = {});
    ~TMetaClass();
    TMetaClass(const TMetaClass&) = delete;
    TMetaClass& operator=(const TMetaClass&) = delete;

    AnsiString ClassName() const { return name_; }
    TComponent* Create(TComponent* owner) const { return factory_(owner); }
    const Field* FindField(const AnsiString& name) const;
    const Handler* FindHandler(const AnsiString& name) const;
    const std::vector<Field>& Fields() const { return fields_; }
    const std::vector<Handler>& Handlers() const { return handlers_; }

private:
    AnsiString name_;
    Factory factory_;
    std::vector<Field> fields_;
    std::vector<Handler> handlers_;
};
// The registered class of that name (case-insensitive); EClassNotFound when none.
TMetaClass* FindMetaClass(const char* name);

// ------------------------------------------------------------------ controls

class TControl : public TComponent {
public:
    explicit TControl(TComponent* AOwner);
    ~TControl() override;

    TWinControl* Parent() const { return parent_; }
    virtual void SetParent(TWinControl* parent);

    int Left() const { return left_; }
    int Top() const { return top_; }
    int Width() const { return width_; }
    int Height() const { return height_; }
    void SetLeft(int v) { SetBounds(v, top_, width_, height_); }
    void SetTop(int v) { SetBounds(left_, v, width_, height_); }
    void SetWidth(int v) { SetBounds(left_, top_, v, height_); }
    void SetHeight(int v) { SetBounds(left_, top_, width_, v); }
    virtual void SetBounds(int left, int top, int width, int height);
    RECT BoundsRect() const { return RECT{left_, top_, left_ + width_, top_ + height_}; }

    AnsiString Caption() const { return caption_; }
    virtual void SetCaption(const AnsiString& caption);
    TColor Color() const { return color_; }
    void SetColor(TColor color);
    bool Visible() const { return visible_; }
    virtual void SetVisible(bool visible);
    bool Enabled() const { return enabled_; }
    virtual void SetEnabled(bool enabled);
    bool ParentFont() const { return parent_font_; }

    TFont* Font;
    TNotifyEvent OnClick;

    // Runs OnClick.
    virtual void Click();
    // Repaints the control.
    virtual void Invalidate();

protected:
    bool ReadProperty(const AnsiString& name, const vcl::Value& value, vcl::Reader& reader) override;
    virtual void FontChanged(TObject*);
    virtual void BoundsChanged() {}

    friend class TWinControl;
    TWinControl* parent_ = nullptr;
    int left_ = 0, top_ = 0, width_ = 0, height_ = 0;
    AnsiString caption_;
    TColor color_ = clBtnFace;
    bool visible_ = true;
    bool enabled_ = true;
    bool parent_font_ = true;
};

class TWinControl : public TControl {
public:
    explicit TWinControl(TComponent* AOwner);
    ~TWinControl() override;

    // The window, made on first use.
    HWND Handle();
    bool HandleAllocated() const { return handle_ != nullptr; }
    void HandleNeeded() { Handle(); }

    int TabOrder() const;
    void SetTabOrder(int order);
    bool TabStop() const { return tab_stop_; }
    void SetTabStop(bool v) { tab_stop_ = v; }
    virtual bool CanFocus();
    virtual void SetFocus();
    bool Focused();

    int ControlCount() const { return int(controls_.size()); }
    TControl* Controls(int index) const { return controls_.at(std::size_t(index)); }
    // Controls that take the focus by Tab, in tab order.
    std::vector<TWinControl*> TabList() const;

    void SetBounds(int left, int top, int width, int height) override;
    void SetCaption(const AnsiString& caption) override;
    void SetVisible(bool visible) override;
    void SetEnabled(bool enabled) override;
    void Invalidate() override;

    // Every message of the control's window passes through here.
    virtual LRESULT WndProc(UINT msg, WPARAM wParam, LPARAM lParam);
    // The control of a window made by this library, or null.
    static TWinControl* FromHandle(HWND hwnd);

protected:
    friend class TControl;
    struct CreateParams {
        const char* class_name = nullptr;  // a system class, or null for the library's own
        DWORD style = 0;
        DWORD ex_style = 0;
        int x = 0, y = 0, width = 0, height = 0;
        HWND parent = nullptr;
    };
    virtual void MakeCreateParams(CreateParams& params);
    virtual void CreateHandle();
    virtual void HandleCreated() {}
    void DestroyHandle();
    LRESULT DefaultHandler(UINT msg, WPARAM wParam, LPARAM lParam);
    void FontChanged(TObject*) override;
    void ApplyFont();

    void InsertControl(TControl* control);
    void RemoveControl(TControl* control);
    bool ReadProperty(const AnsiString& name, const vcl::Value& value, vcl::Reader& reader) override;

    HWND handle_ = nullptr;
    WNDPROC default_proc_ = nullptr;
    std::vector<TControl*> controls_;
    std::vector<TWinControl*> tab_list_;
    bool tab_stop_ = false;

private:
    static LRESULT CALLBACK MainWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
    friend struct vcl_detail_access;
};

class TGraphicControl : public TControl {
public:
    explicit TGraphicControl(TComponent* AOwner) : TControl(AOwner) {}
    // Draws the control; `dc` has its origin at the parent's client area.
    virtual void Paint(HDC dc) = 0;
};

// ------------------------------------------------------------------ graphics

class TGraphic : public TPersistent {
public:
    virtual int Width() const = 0;
    virtual int Height() const = 0;
    virtual bool Empty() const = 0;
    virtual void LoadFromFile(const AnsiString& file_name) = 0;
    // Draws at (x, y) of `dc`, unscaled, limited to `clip`.
    virtual void Draw(HDC dc, int x, int y, const RECT& clip) = 0;
    // Draws scaled to fill `dest`.
    virtual void StretchDraw(HDC dc, const RECT& dest) = 0;
};

class TBitmap : public TGraphic {
public:
    TBitmap();
    ~TBitmap() override;
    AnsiString ClassName() const override { return "TBitmap"; }

    int Width() const override { return width_; }
    int Height() const override { return height_; }
    bool Empty() const override { return handle_ == nullptr && !file_; }
    void LoadFromFile(const AnsiString& file_name) override;
    void Draw(HDC dc, int x, int y, const RECT& clip) override;
    void StretchDraw(HDC dc, const RECT& dest) override;
    // The bitmap's GDI object, made from its file when first asked for.
    HBITMAP Handle() const;
    // Takes ownership of `bitmap` (null makes the bitmap empty).
    void SetHandle(HBITMAP bitmap);

private:
    // A file read but not yet unpacked: drawing unpacks only what shows.
    mutable std::unique_ptr<win32::BitmapPicture> file_;
    mutable HBITMAP handle_ = nullptr;
    int width_ = 0;
    int height_ = 0;
};

class TPicture : public TPersistent {
public:
    TPicture() = default;
    ~TPicture() override;
    AnsiString ClassName() const override { return "TPicture"; }

    // Reads a picture file, its kind chosen by the name's ending.
    void LoadFromFile(const AnsiString& file_name);
    TGraphic* Graphic() const { return graphic_; }
    // The picture as a bitmap; an empty picture becomes an empty bitmap.
    TBitmap* Bitmap();
    int Width() const { return graphic_ ? graphic_->Width() : 0; }
    int Height() const { return graphic_ ? graphic_->Height() : 0; }
    void Clear();

    TNotifyEvent OnChange;

private:
    void Changed();
    TGraphic* graphic_ = nullptr;
};

class TImage : public TGraphicControl {
public:
    explicit TImage(TComponent* AOwner);
    ~TImage() override;
    AnsiString ClassName() const override { return "TImage"; }

    // A sizing switch: reads as its value; an assignment takes effect at
    // once (the image is drawn again, and resized for AutoSize).
    class Switch {
    public:
        operator bool() const { return on_; }
        Switch& operator=(bool on);
        Switch& operator=(const Switch& other) { return *this = bool(other); }

    private:
        friend class TImage;
        explicit Switch(TImage* owner) : owner_(owner) {}
        TImage* owner_;
        bool on_ = false;
    };

    TPicture* Picture;
    // The picture scaled to the control's size.
    Switch Stretch{this};
    // The picture (as drawn) in the middle of the control, not at its top left.
    Switch Center{this};
    // Scaling keeps the picture's proportions: it fits the control whole,
    // shrunk when larger; with Stretch also enlarged when smaller.
    Switch Proportional{this};
    bool Transparent = false;
    // The control takes the picture's size.
    Switch AutoSize{this};

    void Paint(HDC dc) override;
    void SetBounds(int left, int top, int width, int height) override;
    // Where the picture is drawn, in the control's coordinates.
    RECT DestRect() const;

protected:
    bool ReadProperty(const AnsiString& name, const vcl::Value& value, vcl::Reader& reader) override;

private:
    void PictureChanged(TObject*);
    void SizingChanged();
};

// ------------------------------------------------------------------ buttons

class TButton : public TWinControl {
public:
    explicit TButton(TComponent* AOwner);
    AnsiString ClassName() const override { return "TButton"; }

    // Pressed by Enter / by Escape anywhere on the form.
    bool Default = false;
    bool Cancel = false;

    LRESULT WndProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

protected:
    void MakeCreateParams(CreateParams& params) override;
    bool ReadProperty(const AnsiString& name, const vcl::Value& value, vcl::Reader& reader) override;
};

enum TBitBtnKind { bkCustom, bkOK, bkCancel, bkHelp, bkYes, bkNo, bkClose, bkAbort, bkRetry, bkIgnore, bkAll };

class TBitBtn : public TButton {
public:
    explicit TBitBtn(TComponent* AOwner);
    AnsiString ClassName() const override { return "TBitBtn"; }

    TBitBtnKind Kind() const { return kind_; }
    void SetKind(TBitBtnKind kind);
    void Click() override;
    // Paints the button face, glyph and caption (owner drawing).
    void DrawItem(HDC dc, const RECT& rect, bool pressed, bool focused);

protected:
    void MakeCreateParams(CreateParams& params) override;
    bool ReadProperty(const AnsiString& name, const vcl::Value& value, vcl::Reader& reader) override;

private:
    TBitBtnKind kind_ = bkCustom;
};

// ------------------------------------------------------------------ forms

class TForm : public TWinControl {
public:
    explicit TForm(TComponent* AOwner);
    ~TForm() override;
    AnsiString ClassName() const override;

    TNotifyEvent OnCreate;
    bool OldCreateOrder = false;
    int PixelsPerInch = 96;
    int TextHeight = 13;

    void Show();
    void Hide() { SetVisible(false); }
    // Closes the form; closing the main form ends the application.
    void Close();
    TWinControl* ActiveControl() const { return active_control_; }
    void SetActiveControl(TWinControl* control);
    // Moves the focus to the next (or previous) control in tab order.
    void SelectNext(bool forward);
    // Handles Tab, Escape and Enter for the form; true when used.
    bool DialogKey(int vk);

    LRESULT WndProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

    // Reads the form description of the class (a resource named after it)
    // into this form, then runs OnCreate.
    void ReadDescription(const TMetaClass* meta_class);
    // The same from a description held in memory.
    void ReadDescriptionText(const TMetaClass* meta_class, const std::string& text);
    const TMetaClass* MetaClass() const { return meta_class_; }

protected:
    void MakeCreateParams(CreateParams& params) override;
    void HandleCreated() override;
    bool ReadProperty(const AnsiString& name, const vcl::Value& value, vcl::Reader& reader) override;
    void DoCreate();

private:
    void PaintControls(HDC dc, const RECT& update);
    const TMetaClass* meta_class_ = nullptr;
    TWinControl* active_control_ = nullptr;
};

// ------------------------------------------------------------------ application

class TApplication : public TComponent {
public:
    explicit TApplication(TComponent* AOwner);
    ~TApplication() override;
    AnsiString ClassName() const override { return "TApplication"; }

    // Caption of the application's message boxes: the program file's name
    // without its extension unless the program sets another.
    AnsiString Title;

    void Initialize();
    // Makes a form of that class from its description and stores it in
    // *reference (a pointer to a TForm pointer); the first one is the main form.
    void CreateForm(TMetaClass* form_class, void* reference);
    // Shows the main form and handles messages until it closes.
    void Run();
    void ProcessMessages();
    void HandleMessage();
    void Terminate();
    bool Terminated() const { return terminated_; }
    TForm* MainForm() const { return main_form_; }

    // Shows the exception's message in a message box.
    void ShowException(Exception* e);
    // Shows whatever exception is being handled right now (call in a catch).
    void HandleException(TObject* sender);
    int MessageBox(const char* text, const char* caption, int flags);

    // Forgets a form being destroyed.
    void FormDestroyed(TForm* form);

private:
    bool ProcessMessage(MSG& msg);
    TForm* main_form_ = nullptr;
    bool terminated_ = false;
};

extern TApplication* Application;

#endif
