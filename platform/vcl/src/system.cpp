// Strings, colours, fonts, components and the class registry.
#include "internal.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cxxabi.h>
#include <map>
#include <memory>
#include <mutex>
#include <typeinfo>

// ------------------------------------------------------------------ AnsiString

AnsiString AnsiString::SubString(int index, int count) const {
    // Positions count from 1. A lower index is raised to 1 without shortening count, and substr()
    // cuts a count that runs past the end: SubString(2, 10) of 'hello' gives 'ello'.
    if (index < 1) index = 1;
    if (count <= 0 || std::size_t(index) > s_.size()) return AnsiString();
    return AnsiString(s_.substr(std::size_t(index - 1), std::size_t(count)));
}

// Counts from 1, which leaves 0 for not found: Pos of 'l' in 'hello' is 3. An empty search string
// gives 0, although find() would match it at the start.
int AnsiString::Pos(const AnsiString& what) const {
    if (what.s_.empty()) return 0;
    auto p = s_.find(what.s_);
    return p == std::string::npos ? 0 : int(p) + 1;
}

// Changes A to Z and leaves other bytes alone, so the result does not depend on the locale.
AnsiString AnsiString::LowerCase() const {
    std::string r = s_;
    for (auto& c : r)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return AnsiString(r);
}

AnsiString AnsiString::UpperCase() const {
    std::string r = s_;
    for (auto& c : r)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return AnsiString(r);
}

// ------------------------------------------------------------------ TObject

AnsiString TObject::ClassName() const {
    const char* mangled = typeid(*this).name();
    int status = 0;
    // __cxa_demangle() allocates its result with malloc, hence free as the deleter. If demangling
    // fails, the mangled name is returned instead.
    std::unique_ptr<char, void (*)(void*)> d(abi::__cxa_demangle(mangled, nullptr, nullptr, &status), std::free);
    return AnsiString(status == 0 && d ? d.get() : mangled);
}

// ------------------------------------------------------------------ colours

namespace {

struct ColorName {
    const char* name;
    TColor color;
};
const ColorName color_names[] = {
    {"clBlack", clBlack},
    {"clMaroon", clMaroon},
    {"clGreen", clGreen},
    {"clOlive", clOlive},
    {"clNavy", clNavy},
    {"clPurple", clPurple},
    {"clTeal", clTeal},
    {"clGray", clGray},
    {"clSilver", clSilver},
    {"clRed", clRed},
    {"clLime", clLime},
    {"clYellow", clYellow},
    {"clBlue", clBlue},
    {"clFuchsia", clFuchsia},
    {"clAqua", clAqua},
    {"clWhite", clWhite},
    {"clScrollBar", clScrollBar},
    {"clBackground", clBackground},
    {"clActiveCaption", clActiveCaption},
    {"clWindow", clWindow},
    {"clWindowFrame", clWindowFrame},
    {"clWindowText", clWindowText},
    {"clHighlight", clHighlight},
    {"clHighlightText", clHighlightText},
    {"clBtnFace", clBtnFace},
    {"clBtnShadow", clBtnShadow},
    {"clGrayText", clGrayText},
    {"clBtnText", clBtnText},
    {"clBtnHighlight", clBtnHighlight},
    {"cl3DDkShadow", cl3DDkShadow},
    {"cl3DLight", cl3DLight},
};

}  // namespace

// A top byte of $FF marks a system colour with its index in the low byte: $FF00000F asks
// GetSysColor() for index 15. For other values the top byte is dropped and the low three bytes are
// the colour.
COLORREF ColorToRGB(TColor color) {
    auto v = std::uint32_t(color);
    if ((v & 0xFF000000u) != 0xFF000000u) return v & 0x00FFFFFFu;
    return GetSysColor(int(v & 0xFF));
}

// On false, color is left as it was.
bool IdentToColor(const AnsiString& name, TColor& color) {
    for (const auto& c : color_names)
        if (vcl::iequals(name.std_str(), c.name)) {
            color = c.color;
            return true;
        }
    return false;
}

// ------------------------------------------------------------------ TFont

TFont::TFont() = default;

TFont::~TFont() {
    if (handle_) DeleteObject(handle_);
}

// The cached handle goes before the listener is told, so a listener that calls Handle() gets a
// font made from the new values. The setters do not compare old and new, so setting an equal value
// notifies too.
void TFont::Changed() {
    if (handle_) {
        DeleteObject(handle_);
        handle_ = nullptr;
    }
    OnChange(this);
}

void TFont::SetCharset(TFontCharset v) {
    charset_ = v;
    Changed();
}
void TFont::SetColor(TColor v) {
    color_ = v;
    Changed();
}
void TFont::SetHeight(int v) {
    height_ = v;
    Changed();
}
void TFont::SetName(const AnsiString& v) {
    name_ = v;
    Changed();
}
void TFont::SetStyle(TFontStyles v) {
    style_ = v;
    Changed();
}

// Copies the values but neither the handle nor OnChange, and notifies once for all of them.
void TFont::Assign(const TFont& o) {
    charset_ = o.charset_;
    color_ = o.color_;
    height_ = o.height_;
    name_ = o.name_;
    style_ = o.style_;
    Changed();
}

// Creates the font on first use and keeps it. The TFont owns the handle and deletes it at the next
// change, so callers should ask again rather than store it. After a failed creation the next call
// tries again.
HFONT TFont::Handle() {
    if (!handle_) {
        handle_ =
            CreateFontA(height_, 0, 0, 0, style_.Contains(fsBold) ? FW_BOLD : FW_NORMAL, style_.Contains(fsItalic),
                        style_.Contains(fsUnderline), style_.Contains(fsStrikeOut), charset_, OUT_DEFAULT_PRECIS,
                        CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, name_.c_str());
    }
    return handle_;
}

// ------------------------------------------------------------------ TComponent

TComponent::TComponent(TComponent* AOwner) {
    if (AOwner) AOwner->InsertComponent(this);
}

// Owned components go first; then the owner drops its pointer to this one, so it will not delete
// it a second time.
TComponent::~TComponent() {
    DestroyComponents();
    if (owner_) owner_->RemoveComponent(this);
}

TComponent* TComponent::FindComponent(const AnsiString& name) const {
    if (name.IsEmpty()) return nullptr;
    for (TComponent* c : components_)
        if (vcl::iequals(c->Name.std_str(), name.std_str())) return c;
    return nullptr;
}

// A component has at most one owner, so it leaves the old one before joining the new. Inserting it
// again under the same owner does nothing, which keeps the list free of duplicates.
void TComponent::InsertComponent(TComponent* component) {
    if (!component || component->owner_ == this) return;
    if (component->owner_) component->owner_->RemoveComponent(component);
    components_.push_back(component);
    component->owner_ = this;
}

// Gives up ownership without deleting; a component that is not in the list is ignored.
void TComponent::RemoveComponent(TComponent* component) {
    auto it = std::find(components_.begin(), components_.end(), component);
    if (it == components_.end()) return;
    components_.erase(it);
    component->owner_ = nullptr;
}

// The entry is popped and owner_ cleared before the delete, so the component's destructor does not
// call back into RemoveComponent(). The newest goes first, and the list is tested afresh each turn
// in case a destructor changed it.
void TComponent::DestroyComponents() {
    while (!components_.empty()) {
        TComponent* c = components_.back();
        components_.pop_back();
        c->owner_ = nullptr;
        delete c;
    }
}

// End of the chain: a class passes names it does not know to its base, and false from here becomes
// the "does not exist" error in read_properties().
bool TComponent::ReadProperty(const AnsiString&, const vcl::Value&, vcl::Reader&) { return false; }

// ------------------------------------------------------------------ classes

namespace {

std::mutex registry_mutex;
// Built on first use, so a static TMetaClass can register whatever the initialisation order, and
// not deleted, so such objects can still unregister at exit. Callers hold registry_mutex.
std::map<std::string, TMetaClass*>& registry() {
    static auto* m = new std::map<std::string, TMetaClass*>;
    return *m;
}

template <class T>
TComponent* make(TComponent* owner) {
    return new T(owner);
}

// The library's own component classes, known to every form description.
void register_builtin() {
    static TMetaClass button("TButton", &make<TButton>);
    static TMetaClass bitbtn("TBitBtn", &make<TBitBtn>);
    static TMetaClass image("TImage", &make<TImage>);
    static TMetaClass form("TForm", &make<TForm>);
}

}  // namespace

TMetaClass::TMetaClass(const char* name, Factory factory, std::vector<Field> fields, std::vector<Handler> handlers)
    : name_(name), factory_(factory), fields_(std::move(fields)), handlers_(std::move(handlers)) {
    std::lock_guard<std::mutex> lock(registry_mutex);
    // A later class whose name differs at most in letter case replaces the earlier entry.
    registry()[vcl::lower(name)] = this;
}

TMetaClass::~TMetaClass() {
    std::lock_guard<std::mutex> lock(registry_mutex);
    auto it = registry().find(vcl::lower(name_.std_str()));
    // The entry may by now belong to a later class of the same name, and that one has to stay.
    if (it != registry().end() && it->second == this) registry().erase(it);
}

const TMetaClass::Field* TMetaClass::FindField(const AnsiString& name) const {
    for (const auto& f : fields_)
        if (vcl::iequals(f.name, name.std_str())) return &f;
    return nullptr;
}

const TMetaClass::Handler* TMetaClass::FindHandler(const AnsiString& name) const {
    for (const auto& h : handlers_)
        if (vcl::iequals(h.name, name.std_str())) return &h;
    return nullptr;
}

TMetaClass* FindMetaClass(const char* name) {
    static std::once_flag once;
    // Has to come before the lock: the constructors of the built-in classes take registry_mutex
    // themselves, and this thread must not already hold it.
    std::call_once(once, register_builtin);
    std::lock_guard<std::mutex> lock(registry_mutex);
    auto it = registry().find(vcl::lower(name ? name : ""));
    if (it == registry().end()) throw EClassNotFound(AnsiString("Class ") + (name ? name : "") + " not found");
    return it->second;
}
