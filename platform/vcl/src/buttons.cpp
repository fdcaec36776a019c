// Push buttons and buttons with a glyph, both windows of the layer's
// "BUTTON" class; the glyph button draws itself when its parent is asked to.
#include "internal.h"

#include <win32/button.h>

using namespace vcl;

// ------------------------------------------------------------------ TButton

TButton::TButton(TComponent* AOwner) : TWinControl(AOwner) {
    width_ = 75;
    height_ = 25;
    tab_stop_ = true;
}

void TButton::MakeCreateParams(CreateParams& p) {
    TWinControl::MakeCreateParams(p);
    p.class_name = "BUTTON";
    // The window style takes Default as it stands when the window is created.
    p.style |= Default ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON;
}

LRESULT TButton::WndProc(UINT msg, WPARAM wParam, LPARAM lParam) { return TWinControl::WndProc(msg, wParam, lParam); }

bool TButton::ReadProperty(const AnsiString& name, const Value& v, Reader& reader) {
    const std::string& n = name.std_str();
    // A name not matched here climbs through TWinControl and TControl to TComponent, so true means
    // some level took the value.
    if (iequals(n, "Caption")) SetCaption(as_string(v));
    else if (iequals(n, "Default")) Default = as_bool(v);
    else if (iequals(n, "Cancel")) Cancel = as_bool(v);
    else return TWinControl::ReadProperty(name, v, reader);
    return true;
}

// ------------------------------------------------------------------ TBitBtn

namespace {

struct KindInfo {
    TBitBtnKind kind;
    const char* name;
    const char* caption;
};
// SetKind takes captions from this table and ReadProperty looks up names in it, so a new kind
// needs an entry here to be readable and to get a caption.
const KindInfo kinds[] = {
    {bkCustom, "bkCustom", ""},       {bkOK, "bkOK", "OK"},          {bkCancel, "bkCancel", "Cancel"},
    {bkHelp, "bkHelp", "Help"},       {bkYes, "bkYes", "Yes"},       {bkNo, "bkNo", "No"},
    {bkClose, "bkClose", "Close"},    {bkAbort, "bkAbort", "Abort"}, {bkRetry, "bkRetry", "Retry"},
    {bkIgnore, "bkIgnore", "Ignore"}, {bkAll, "bkAll", "All"},
};

constexpr int glyph_width = 12;
constexpr int glyph_height = 14;
constexpr int glyph_spacing = 4;

// FillRect leaves out the right and bottom edges, so exactly w by h pixels are filled. The brush
// is never selected into dc, which is why it can be deleted straight away.
void fill(HDC dc, int x, int y, int w, int h, COLORREF c) {
    HBRUSH b = CreateSolidBrush(c);
    RECT r{x, y, x + w, y + h};
    FillRect(dc, &r, b);
    DeleteObject(b);
}

// A door standing ajar: frame, dark doorway, the open leaf with its knob.
void draw_door(HDC dc, int x, int y, bool enabled) {
    COLORREF frame = enabled ? RGB(0, 0, 0) : RGB(128, 128, 128);
    COLORREF opening = enabled ? RGB(0, 0, 0) : RGB(160, 160, 160);
    COLORREF leaf = enabled ? RGB(128, 128, 0) : RGB(192, 192, 192);
    COLORREF knob = enabled ? RGB(255, 255, 0) : RGB(128, 128, 128);
    fill(dc, x, y, glyph_width, 1, frame);
    fill(dc, x, y + glyph_height - 1, glyph_width, 1, frame);
    fill(dc, x, y, 1, glyph_height, frame);
    fill(dc, x + glyph_width - 1, y, 1, glyph_height, frame);
    fill(dc, x + 1, y + 1, glyph_width - 2, glyph_height - 2, opening);
    // The leaf, swung towards the viewer.
    for (int i = 0; i < 6; ++i) fill(dc, x + 1 + i, y + 1 + i / 2, 1, glyph_height - 2 - i, leaf);
    // Drawn after the leaf, whose fifth column (i = 4) is x + 5 and covers y + 3 to y + 10; the
    // knob's two pixels at y + 7 and y + 8 lie on it.
    fill(dc, x + 5, y + glyph_height / 2, 1, 2, knob);
}

}  // namespace

TBitBtn::TBitBtn(TComponent* AOwner) : TButton(AOwner) {}

void TBitBtn::SetKind(TBitBtnKind kind) {
    // A caption may be replaced only if it is empty or still the standard one of the old kind:
    // "OK" on a bkOK button becomes "Cancel" for bkCancel, while "Save" stays. The check needs the
    // old kind_, so it comes before the assignment.
    bool standard = caption_.IsEmpty();
    for (const auto& k : kinds)
        if (k.kind == kind_ && caption_ == k.caption) standard = true;
    kind_ = kind;
    for (const auto& k : kinds)
        if (k.kind == kind && standard && kind != bkCustom) SetCaption(k.caption);
    if (kind == bkOK || kind == bkYes) Default = true;
    if (kind == bkCancel || kind == bkNo || kind == bkClose) Cancel = true;
    Invalidate();
}

void TBitBtn::Click() {
    TButton::Click();
    // The OnClick handler has already run when the form closes.
    if (kind_ == bkClose)
        if (TForm* f = parent_form(this)) f->Close();
}

void TBitBtn::MakeCreateParams(CreateParams& p) {
    TButton::MakeCreateParams(p);
    // The button type is a number in the low bits, not a set of flags, so the inherited type is
    // cleared before the new one goes in. The form then receives WM_DRAWITEM and calls DrawItem.
    p.style = (p.style & ~DWORD(BS_TYPEMASK)) | BS_OWNERDRAW;
}

void TBitBtn::DrawItem(HDC dc, const RECT& rect, bool pressed, bool focused) {
    RECT inner = win32::draw_button_face(dc, rect, pressed, Default || focused);
    int shift = pressed ? 1 : 0;
    // Text is measured with the font selected here, so this precedes GetTextExtentPoint32A; the
    // old font goes back before returning because the DC belongs to the caller.
    HGDIOBJ old_font = SelectObject(dc, Font->Handle());
    SIZE text{};
    if (!caption_.IsEmpty()) GetTextExtentPoint32A(dc, caption_.c_str(), caption_.Length(), &text);
    bool glyph = kind_ == bkClose;
    // A 40 pixel caption with the glyph gives 12 + 4 + 40 = 56; without a caption the gap is
    // dropped and the total is 12. In a rectangle from 0 to 75 the 56 pixels start at 9, or at 10
    // when pressed.
    int total = int(text.cx) + (glyph ? glyph_width + (text.cx ? glyph_spacing : 0) : 0);
    int x = (rect.left + rect.right - total) / 2 + shift;
    int cy = (rect.top + rect.bottom) / 2 + shift;
    if (glyph) {
        draw_door(dc, x, cy - glyph_height / 2, enabled_);
        x += glyph_width + glyph_spacing;
    }
    if (!caption_.IsEmpty()) {
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, enabled_ ? ColorToRGB(Font->Color()) : GetSysColor(COLOR_GRAYTEXT));
        RECT tr{x, inner.top + shift, inner.right + shift, inner.bottom + shift};
        DrawTextA(dc, caption_.c_str(), caption_.Length(), &tr, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
    }
    SelectObject(dc, old_font);
    if (focused) win32::draw_focus_mark(dc, RECT{rect.left + 4, rect.top + 4, rect.right - 4, rect.bottom - 4});
}

bool TBitBtn::ReadProperty(const AnsiString& name, const Value& v, Reader& reader) {
    // Kind and Caption may come in either order: a custom caption read first is kept by SetKind,
    // and one read later overwrites the standard text.
    if (iequals(name.std_str(), "Kind")) {
        std::string id = as_ident(v);
        for (const auto& k : kinds)
            if (iequals(id, k.name)) {
                SetKind(k.kind);
                return true;
            }
        throw ValueError("unknown button kind " + id);
    }
    return TButton::ReadProperty(name, v, reader);
}
