// The text form description: parsing, and building a form's components
// from it with their properties, fields and handlers bound by name.
#include "internal.h"

#include <cctype>
#include <cstdlib>

namespace vcl {
namespace {

// Recursive-descent parser with one cursor, pos_, and a line counter, line_, that have to move
// together. An error throws out of the whole parse, so there is no recovery and the partly built
// Node is discarded. The text is held by reference and must outlive the parser.
class Parser {
public:
    explicit Parser(const std::string& text) : s_(text) {}

    Node parse() {
        skip_space();
        Node root = object();
        skip_space();
        if (pos_ < s_.size()) fail("text after the final 'end'");
        return root;
    }

private:
    // Reports the line the cursor is on now, which can be later than the start of the construct,
    // because skip_space() may already have passed newlines.
    [[noreturn]] void fail(const std::string& what) const {
        throw EReadError("Form description, line " + std::to_string(line_) + ": " + what);
    }

    // Newlines are counted here, so code that crosses one has to go through this method or the
    // line numbers drift.
    void skip_space() {
        while (pos_ < s_.size()) {
            char c = s_[pos_];
            if (c == '\n') {
                ++line_;
                ++pos_;
            } else if (c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v') {
                ++pos_;
            } else {
                break;
            }
        }
    }

    static bool ident_start(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
    static bool ident_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

    bool at_ident() const { return pos_ < s_.size() && ident_start(s_[pos_]); }

    std::string ident(const char* what) {
        skip_space();
        if (!at_ident()) fail(std::string("expected ") + what);
        std::size_t b = pos_;
        while (pos_ < s_.size() && ident_char(s_[pos_])) ++pos_;
        return s_.substr(b, pos_ - b);
    }

    // Font.Height and the like.
    std::string dotted_ident(const char* what) {
        std::string name = ident(what);
        // The dot has to touch the names on both sides: at_ident() is tested before ident() could
        // skip white space, so a space after the dot is refused, while Font.Height comes back as
        // one string.
        while (pos_ < s_.size() && s_[pos_] == '.') {
            ++pos_;
            if (!at_ident()) fail("expected a name after '" + name + ".'");
            name += '.';
            name += ident(what);
        }
        return name;
    }

    void expect(char c, const std::string& context) {
        skip_space();
        if (pos_ >= s_.size() || s_[pos_] != c) fail(std::string("expected '") + c + "' " + context);
        ++pos_;
    }

    // Reads one object from its keyword through its end, recursing for nested ones. Both callers
    // skip white space first, so n.line is the keyword's line. Properties and children may be
    // mixed in the text but go into separate lists, each in source order, with repeated names
    // kept.
    Node object() {
        // Deeper nesting than any form has would only exhaust the stack.
        if (++depth_ > 64) fail("objects nested too deeply");
        Node n;
        n.line = line_;
        std::string kw = ident("'object'");
        if (!iequals(kw, "object") && !iequals(kw, "inherited") && !iequals(kw, "inline"))
            fail("expected 'object', found '" + kw + "'");
        n.name = ident("the component's name");
        expect(':', "after the name " + n.name);
        n.class_name = ident("a class name");
        for (;;) {
            skip_space();
            if (pos_ >= s_.size()) fail("missing 'end' of " + n.name);
            if (!at_ident()) fail(std::string("unexpected '") + s_[pos_] + "' in " + n.name);
            // The word decides what follows, but object() reads its own keyword, so the start is
            // remembered. For 'object OK: TButton' the cursor goes back to the first letter of
            // object before the recursion.
            std::size_t save = pos_;
            int save_line = line_;
            std::string word = dotted_ident("a property name");
            if (iequals(word, "end")) break;
            if (iequals(word, "object") || iequals(word, "inherited") || iequals(word, "inline")) {
                pos_ = save;
                line_ = save_line;
                n.children.push_back(object());
                continue;
            }
            expect('=', "after " + word);
            n.properties.emplace_back(word, value(word));
        }
        // Balances the increment at the top, so the limit applies to nesting and not to the number
        // of siblings.
        --depth_;
        return n;
    }

    // Reads a decimal or $-prefixed hexadecimal integer with an optional sign. The caller has
    // checked that a character is present. The size is tested after each digit, so v is stopped
    // just past 32 bits and long long cannot overflow.
    long long number(const std::string& prop) {
        bool negative = false;
        if (s_[pos_] == '-' || s_[pos_] == '+') {
            negative = s_[pos_] == '-';
            ++pos_;
        }
        long long v = 0;
        std::size_t b = pos_;
        // $FF00000F is read as 4278190095 and, being above $7FFFFFFF, has 2^32 taken off to give
        // -16777201, which has the same low 32 bits. The decimal 4278190095 stays positive and is
        // refused later by as_int32().
        if (pos_ < s_.size() && s_[pos_] == '$') {
            ++pos_;
            b = pos_;
            while (pos_ < s_.size() && std::isxdigit(static_cast<unsigned char>(s_[pos_]))) {
                int d = std::isdigit(static_cast<unsigned char>(s_[pos_])) ? s_[pos_] - '0'
                                                                           : (std::tolower(s_[pos_]) - 'a' + 10);
                v = v * 16 + d;
                if (v > 0xFFFFFFFFLL) fail("number too large for " + prop);
                ++pos_;
            }
            // $FF00000F and the like are 32-bit patterns.
            if (pos_ > b && v > 0x7FFFFFFFLL) v -= 0x100000000LL;
        } else {
            while (pos_ < s_.size() && std::isdigit(static_cast<unsigned char>(s_[pos_]))) {
                v = v * 10 + (s_[pos_] - '0');
                if (v > 0xFFFFFFFFLL) fail("number too large for " + prop);
                ++pos_;
            }
        }
        if (pos_ == b) fail("expected digits in the value of " + prop);
        // Refuses 1.5 and 12px here, before the rest could be taken for the start of something
        // else.
        if (pos_ < s_.size() && (s_[pos_] == '.' || ident_char(s_[pos_])))
            fail("unsupported number in the value of " + prop);
        return negative ? -v : v;
    }

    // 'text' and #nnn pieces, joined; '+' continues on another line.
    std::string string_value(const std::string& prop) {
        // Each turn of the outer loop takes a run of touching pieces, and a '+' asks for another
        // run. 'It''s'#33 gives It's! because the doubled quote adds one quote and #33 adds the
        // byte 33.
        std::string out;
        for (;;) {
            bool any = false;
            while (pos_ < s_.size() && (s_[pos_] == '\'' || s_[pos_] == '#')) {
                any = true;
                if (s_[pos_] == '\'') {
                    ++pos_;
                    for (;;) {
                        // A literal cannot span lines, so no newline is passed here uncounted.
                        if (pos_ >= s_.size() || s_[pos_] == '\n') fail("unterminated string in " + prop);
                        if (s_[pos_] == '\'') {
                            if (pos_ + 1 < s_.size() && s_[pos_ + 1] == '\'') {
                                out += '\'';
                                pos_ += 2;
                                continue;
                            }
                            ++pos_;
                            break;
                        }
                        out += s_[pos_++];
                    }
                } else {
                    ++pos_;
                    // At most six digits are taken, which keeps v within long; the test against
                    // 255 then lets the cast to one byte keep the value.
                    std::size_t b = pos_;
                    long v = 0;
                    while (pos_ < s_.size() && std::isdigit(static_cast<unsigned char>(s_[pos_])) && pos_ - b < 6)
                        v = v * 10 + (s_[pos_++] - '0');
                    if (pos_ == b) fail("expected a character code after '#' in " + prop);
                    if (v > 255) fail("character #" + std::to_string(v) + " in " + prop + " is not an 8-bit character");
                    out += char(static_cast<unsigned char>(v));
                }
            }
            if (!any) fail("expected a string in the value of " + prop);
            std::size_t save = pos_;
            int save_line = line_;
            skip_space();
            if (pos_ < s_.size() && s_[pos_] == '+') {
                ++pos_;
                skip_space();
                continue;
            }
            // No '+' followed, so the white space is given back. The line counter has to go back
            // with the position, or the next skip_space() would count the same newlines twice.
            pos_ = save;
            line_ = save_line;
            return out;
        }
    }

    // The first character alone selects how the value is read. v.line is taken after the white
    // space, so it is the line where the value starts; read_properties() puts it in its messages.
    Value value(const std::string& prop) {
        skip_space();
        Value v;
        v.line = line_;
        if (pos_ >= s_.size()) fail("missing value of " + prop);
        char c = s_[pos_];
        if (std::isdigit(static_cast<unsigned char>(c)) || c == '-' || c == '+' || c == '$') {
            v.kind = Value::Kind::integer;
            v.integer = number(prop);
        } else if (c == '\'' || c == '#') {
            v.kind = Value::Kind::string;
            v.text = string_value(prop);
        } else if (c == '[') {
            v.kind = Value::Kind::set;
            ++pos_;
            skip_space();
            // An empty set needs its own test because the loop below demands a name first. The
            // same demand after a comma refuses [fsBold,].
            if (pos_ < s_.size() && s_[pos_] == ']') {
                ++pos_;
                return v;
            }
            for (;;) {
                v.items.push_back(ident(("a set member in " + prop).c_str()));
                skip_space();
                if (pos_ < s_.size() && s_[pos_] == ',') {
                    ++pos_;
                    continue;
                }
                expect(']', "to close the set of " + prop);
                break;
            }
        } else if (ident_start(c)) {
            // True and False, in any letter case, become booleans, so as_ident() refuses them.
            // Other names stay unresolved here and get their meaning from the accessor a property
            // uses, such as as_color().
            v.text = dotted_ident("a value");
            if (iequals(v.text, "True") || iequals(v.text, "False")) {
                v.kind = Value::Kind::boolean;
                v.boolean = iequals(v.text, "True");
            } else {
                v.kind = Value::Kind::identifier;
            }
        } else {
            fail(std::string("unsupported value of ") + prop + " starting with '" + c + "'");
        }
        return v;
    }

    const std::string& s_;
    std::size_t pos_ = 0;
    int line_ = 1;
    int depth_ = 0;
};

const char* kind_name(const Value& v) {
    switch (v.kind) {
    case Value::Kind::integer: return "a number";
    case Value::Kind::identifier: return "an identifier";
    case Value::Kind::string: return "a string";
    case Value::Kind::set: return "a set";
    case Value::Kind::boolean: return "a boolean";
    }
    return "a value";
}

struct CharsetName {
    const char* name;
    int value;
};
const CharsetName charsets[] = {
    {"ANSI_CHARSET", 0},       {"DEFAULT_CHARSET", 1},   {"SYMBOL_CHARSET", 2},   {"MAC_CHARSET", 77},
    {"SHIFTJIS_CHARSET", 128}, {"HANGEUL_CHARSET", 129}, {"GB2312_CHARSET", 134}, {"CHINESEBIG5_CHARSET", 136},
    {"GREEK_CHARSET", 161},    {"TURKISH_CHARSET", 162}, {"HEBREW_CHARSET", 177}, {"ARABIC_CHARSET", 178},
    {"BALTIC_CHARSET", 186},   {"RUSSIAN_CHARSET", 204}, {"THAI_CHARSET", 222},   {"EASTEUROPE_CHARSET", 238},
    {"OEM_CHARSET", 255},
};

}  // namespace

Node parse_description(const std::string& text) { return Parser(text).parse(); }

// A value of the wrong kind makes these accessors throw ValueError without a position;
// read_properties() adds the component, property and line.
long long as_int(const Value& v) {
    if (v.kind != Value::Kind::integer) throw ValueError(std::string("expected a number, found ") + kind_name(v));
    return v.integer;
}

// number() lets through magnitudes up to 4294967295, so the range is tested before narrowing:
// 3000000000 is refused, while $FF00000F is already negative and passes.
int as_int32(const Value& v) {
    long long x = as_int(v);
    if (x < -2147483648LL || x > 2147483647LL) throw ValueError("number out of range");
    return int(x);
}

bool as_bool(const Value& v) {
    if (v.kind != Value::Kind::boolean) throw ValueError(std::string("expected True or False, found ") + kind_name(v));
    return v.boolean;
}

AnsiString as_string(const Value& v) {
    if (v.kind != Value::Kind::string) throw ValueError(std::string("expected a string, found ") + kind_name(v));
    return AnsiString(v.text);
}

std::string as_ident(const Value& v) {
    if (v.kind != Value::Kind::identifier)
        throw ValueError(std::string("expected an identifier, found ") + kind_name(v));
    return v.text;
}

// Takes a number or a name. as_ident() throws for the other kinds, so the last line is reached
// with an identifier that IdentToColor() does not know.
TColor as_color(const Value& v) {
    if (v.kind == Value::Kind::integer) return TColor(as_int32(v));
    TColor c;
    if (IdentToColor(as_ident(v), c)) return c;
    throw ValueError("unknown colour " + v.text);
}

int as_charset(const Value& v) {
    if (v.kind == Value::Kind::integer) {
        long long x = as_int(v);
        if (x < 0 || x > 255) throw ValueError("character set out of range");
        return int(x);
    }
    std::string id = as_ident(v);
    for (const auto& c : charsets)
        if (iequals(id, c.name)) return c.value;
    throw ValueError("unknown character set " + id);
}

TFontStyles as_font_styles(const Value& v) {
    if (v.kind != Value::Kind::set) throw ValueError(std::string("expected a set, found ") + kind_name(v));
    static const std::pair<const char*, TFontStyle> names[] = {
        {"fsBold", fsBold}, {"fsItalic", fsItalic}, {"fsUnderline", fsUnderline}, {"fsStrikeOut", fsStrikeOut}};
    TFontStyles s;
    for (const auto& item : v.items) {
        bool found = false;
        for (const auto& [n, st] : names)
            if (iequals(item, n)) {
                s << st;
                found = true;
            }
        if (!found) throw ValueError("unknown font style " + item);
    }
    return s;
}

// An unknown name returns false for the caller to report, while a bad value throws ValueError.
// Size is in points and becomes a negative height at 96 dots per inch: size 10 gives -(960 + 36) /
// 72 = -13, where the 36 turns truncation into rounding. Pitch has to be an identifier but does
// not change the font.
bool read_font_property(TFont& font, const std::string& sub, const Value& v) {
    if (iequals(sub, "Charset")) font.SetCharset(TFontCharset(as_charset(v)));
    else if (iequals(sub, "Color")) font.SetColor(as_color(v));
    else if (iequals(sub, "Height")) font.SetHeight(as_int32(v));
    else if (iequals(sub, "Size")) font.SetHeight(-(as_int32(v) * 96 + 36) / 72);
    else if (iequals(sub, "Name")) font.SetName(as_string(v));
    else if (iequals(sub, "Style")) font.SetStyle(as_font_styles(v));
    else if (iequals(sub, "Pitch")) (void)as_ident(v);
    else return false;
    return true;
}

// Finds the name among the handlers of the form's class and binds that entry to this form. When a
// component calls this while reading a property, read_properties() adds the position to the
// ValueError.
TNotifyEvent Reader::handler(const Value& v) {
    std::string name = as_ident(v);
    const TMetaClass::Handler* h = meta_->FindHandler(name);
    if (!h) throw ValueError("the form class " + meta_->ClassName().std_str() + " has no published handler " + name);
    return h->make(root_);
}

// Applies the properties in source order, passing a repeated one on each time. A false result
// means an unknown name and a ValueError an unsuitable value; both end as EReadError with the
// position. Other exceptions pass through unchanged.
void Reader::read_properties(TComponent* component, const Node& node) {
    for (const auto& [prop, value] : node.properties) {
        std::string where = "Error reading " + node.name + "." + prop + " (line " + std::to_string(value.line) + "): ";
        bool known = false;
        try {
            known = component->ReadProperty(AnsiString(prop), value, *this);
        } catch (const ValueError& e) {
            throw EReadError(where + e.what());
        }
        if (!known) throw EReadError(where + "property " + prop + " does not exist in " + node.class_name);
    }
}

// Works depth first: a child is named, parented and stored in its field, then its own properties
// are read, then its children are created. The form is passed as owner whatever the parent is, so
// names have to be unique across the whole form and not just among siblings.
void Reader::read_children(TComponent* parent, const Node& node) {
    for (const Node& child : node.children) {
        TMetaClass* mc = nullptr;
        try {
            mc = FindMetaClass(child.class_name.c_str());
        } catch (const EClassNotFound&) {
            throw EClassNotFound("Error reading " + child.name + " (line " + std::to_string(child.line) + "): class " +
                                 child.class_name + " not found");
        }
        // FindComponent() searches what the form owns, not the form itself, so the form's own name
        // needs a second comparison.
        if (root_->FindComponent(AnsiString(child.name)) || iequals(child.name, root_->Name.std_str()))
            throw EReadError("Error reading " + child.name + ": a component named " + child.name + " already exists");
        const TMetaClass::Field* field = meta_->FindField(AnsiString(child.name));
        if (!field)
            throw EReadError("Error reading " + child.name + ": the form class " + meta_->ClassName().std_str() +
                             " has no published field " + child.name);
        TComponent* c = mc->Create(root_);
        // TForm is a registered class, so the lookup accepts it and the refusal has to rest on the
        // type of the created object, which also covers classes derived from TForm.
        if (dynamic_cast<TForm*>(c)) {
            delete c;
            throw EReadError("Error reading " + child.name + ": a form cannot be placed on " + node.name);
        }
        created_.push_back(c);
        c->Name = AnsiString(child.name);
        // A component that is not a control gets no parent and may stand under any node; a control
        // needs a TWinControl to hold it.
        if (auto* ctl = dynamic_cast<TControl*>(c)) {
            auto* p = dynamic_cast<TWinControl*>(parent);
            if (!p) throw EReadError("Error reading " + child.name + ": " + node.name + " cannot hold controls");
            ctl->SetParent(p);
        }
        if (!field->set(root_, c))
            throw EReadError("Error reading " + child.name + ": field " + child.name + " of " +
                             meta_->ClassName().std_str() + " is a " + field->type + ", not a " + child.class_name);
        read_properties(c, child);
        read_children(c, child);
    }
}

// The class has to match before anything is changed. The name is set early because read_children()
// compares child names with it. Loaded() comes last, when properties, parents and fields are in
// place: first for the form, then in creation order, so a parent precedes its children. created_
// is not cleared, so one Reader serves one read().
void Reader::read(const Node& root_node) {
    if (!iequals(root_node.class_name, meta_->ClassName().std_str()))
        throw EReadError("Form description of " + meta_->ClassName().std_str() + " describes a " +
                         root_node.class_name);
    root_->Name = AnsiString(root_node.name);
    read_properties(root_, root_node);
    read_children(root_, root_node);
    static_cast<TComponent*>(root_)->Loaded();
    for (TComponent* c : created_) c->Loaded();
}

}  // namespace vcl
