// Damaged form descriptions: every one is either read or refused with the
// library's exception; none crashes, hangs or touches memory it must not.
#include "util.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <ostream>
#include <regex>
#include <string>
#include <vector>

using namespace vcltest;

namespace {

const std::string sample = probe_description(
    "  Font.Style = [fsBold, fsItalic]\n"
    "  OnCreate = FormCreate\n"
    "  object OkButton: TButton\n    Left = -8\n    Top = $10\n    Caption = 'O''k'#208#224 +\n      'x'\n"
    "    OnClick = OkClick\n  end\n"
    "  object Picture1: TImage\n    Width = 40\n    Stretch = True\n  end\n"
    "  object CloseButton: TBitBtn\n    Kind = bkClose\n    TabOrder = 0\n  end\n");

// Reads `text`; true when read, false when refused with an Exception.
bool read_or_refuse(const std::string& text) {
    try {
        make_form(text);
        return true;
    } catch (const Exception&) {
        return false;
    }
}

TEST(Robustness, SampleIsRead) { EXPECT_TRUE(read_or_refuse(sample)); }

TEST(Robustness, EveryTruncationIsRefused) {
    // Cut anywhere before the final "end", the description is incomplete.
    const std::size_t last_end = sample.rfind("end");
    for (std::size_t n = 0; n < last_end; ++n) EXPECT_FALSE(read_or_refuse(sample.substr(0, n))) << "cut at " << n;
}

// The sample in pieces, each with the part it plays; what a damaged byte
// does follows from the part.
enum class Part {
    fixed,  // names, keywords and punctuation: any change is refused
    space,  // between tokens: a line break reads the same, the rest is refused
    root_name,  // the form's own name: any other name reads
    number,  // a number with the space before it and the line end after it
    text,  // a string value with the space before it and the line end after it
};

enum class Field {
    none,
    form_name,
    form_left,
    form_top,
    form_width,
    form_height,
    form_caption,
    ok_left,
    ok_top,
    ok_caption,
    picture_width,
    close_tab_order
};

struct Piece {
    std::string text;
    Part part;
    Field field = Field::none;
};

std::vector<Piece> sample_pieces() {
    std::vector<Piece> p;
    auto fixed = [&](const char* t) { p.push_back({t, Part::fixed}); };
    auto space = [&](const char* t) { p.push_back({t, Part::space}); };
    auto name_equals = [&](const char* indent, const char* name) {
        space(indent);
        fixed(name);
        space(" ");
        fixed("=");
    };
    // The value pieces take the space before them and the line end after them.
    auto value = [&](const char* indent, const char* name, Part part, Field f, const std::string& v) {
        name_equals(indent, name);
        p.push_back({" " + v + "\n", part, f});
    };
    auto ident = [&](const char* indent, const char* name, const char* v) {
        name_equals(indent, name);
        space(" ");
        fixed(v);
        space("\n");
    };
    auto header = [&](const char* indent, const Piece& name, const char* cls) {
        space(indent);
        fixed("object");
        space(" ");
        p.push_back(name);
        fixed(":");
        space(" ");
        fixed(cls);
        space("\n");
    };
    auto end = [&](const char* indent) {
        space(indent);
        fixed("end");
        space("\n");
    };
    header("", {"ProbeForm", Part::root_name, Field::form_name}, "TProbeForm");
    value("  ", "Left", Part::number, Field::form_left, "100");
    value("  ", "Top", Part::number, Field::form_top, "50");
    value("  ", "Width", Part::number, Field::form_width, "300");
    value("  ", "Height", Part::number, Field::form_height, "200");
    value("  ", "Caption", Part::text, Field::form_caption, "'Probe'");
    space("  ");
    for (const char* t : {"Font", ".", "Style"}) fixed(t);
    space(" ");
    fixed("=");
    space(" ");
    for (const char* t : {"[", "fsBold", ","}) fixed(t);
    space(" ");
    fixed("fsItalic");
    fixed("]");
    space("\n");
    ident("  ", "OnCreate", "FormCreate");
    header("  ", {"OkButton", Part::fixed}, "TButton");
    value("    ", "Left", Part::number, Field::ok_left, "-8");
    value("    ", "Top", Part::number, Field::ok_top, "$10");
    value("    ", "Caption", Part::text, Field::ok_caption, "'O''k'#208#224 +\n      'x'");
    ident("    ", "OnClick", "OkClick");
    end("  ");
    header("  ", {"Picture1", Part::fixed}, "TImage");
    value("    ", "Width", Part::number, Field::picture_width, "40");
    ident("    ", "Stretch", "True");
    end("  ");
    header("  ", {"CloseButton", Part::fixed}, "TBitBtn");
    ident("    ", "Kind", "bkClose");
    value("    ", "TabOrder", Part::number, Field::close_tab_order, "0");
    end("  ");
    end("");
    return p;
}

// What a read form holds of the sample's values.
struct Values {
    std::string name, caption, ok_caption;
    long long left = 0, top = 0, width = 0, height = 0, ok_left = 0, ok_top = 0, picture_width = 0, tab_order = 0;
    bool bold = false, italic = false, stretch = false, close_kind = false, handlers = false;
    bool operator==(const Values&) const = default;
};

void PrintTo(const Values& v, std::ostream* os) {
    *os << "{" << v.name << " " << v.left << "," << v.top << " " << v.width << "x" << v.height << " '" << v.caption
        << "' ok " << v.ok_left << "," << v.ok_top << " '" << v.ok_caption << "' picture " << v.picture_width << " tab "
        << v.tab_order << "}";
}

std::optional<Values> read_values(const std::string& text) {
    try {
        FormPtr f = make_form(text);
        Values v;
        v.name = f->Name.std_str();
        v.left = f->Left(), v.top = f->Top(), v.width = f->Width(), v.height = f->Height();
        v.caption = f->Caption().std_str();
        v.bold = f->Font->Style().Contains(fsBold), v.italic = f->Font->Style().Contains(fsItalic);
        v.ok_left = f->OkButton->Left(), v.ok_top = f->OkButton->Top();
        v.ok_caption = f->OkButton->Caption().std_str();
        v.picture_width = f->Picture1->Width(), v.stretch = f->Picture1->Stretch;
        v.close_kind = f->CloseButton->Kind() == bkClose;
        v.tab_order = f->CloseButton->TabOrder();
        v.handlers = bool(f->OnCreate) && bool(f->OkButton->OnClick);
        return v;
    } catch (const Exception&) {
        return std::nullopt;
    }
}

// A number as the format writes one: an optional sign, then decimal digits
// or '$' and hexadecimal ones, with only spaces and line breaks around it.
std::optional<long long> number_of(const std::string& region) {
    static const std::regex form("^[ \n]*([-+]?)(\\$[0-9A-Fa-f]+|[0-9]+)[ \n]*$");
    std::smatch m;
    if (!std::regex_match(region, m, form)) return std::nullopt;
    const std::string digits = m[2];
    long long v = digits[0] == '$' ? std::stoll(digits.substr(1), nullptr, 16) : std::stoll(digits);
    return m[1] == "-" ? -v : v;
}

// A string as the format writes one: quoted pieces ('' for a quote) and #n
// characters side by side, runs of them joined by '+', spaces and line
// breaks around them.
std::optional<std::string> text_of(const std::string& region) {
    static const std::regex piece("'((?:[^'\n]|'')*)'|#([0-9]{1,6})");
    static const std::regex form(
        "^[ \n]*(?:'(?:[^'\n]|'')*'|#[0-9]{1,6})+"
        "(?:[ \n]*\\+[ \n]*(?:'(?:[^'\n]|'')*'|#[0-9]{1,6})+)*[ \n]*$");
    if (!std::regex_match(region, form)) return std::nullopt;
    std::string out;
    for (auto it = std::sregex_iterator(region.begin(), region.end(), piece); it != std::sregex_iterator(); ++it) {
        const std::smatch& m = *it;
        if (m[1].matched) {
            const std::string quoted = m[1];
            for (std::size_t i = 0; i < quoted.size(); ++i) {
                out += quoted[i];
                if (quoted[i] == '\'') ++i;  // '' is one quote
            }
        } else {
            const int code = std::stoi(m[2]);
            if (code > 255) return std::nullopt;
            out += char(code);
        }
    }
    return out;
}

long long& number_field(Values& v, Field f) {
    switch (f) {
    case Field::form_left: return v.left;
    case Field::form_top: return v.top;
    case Field::form_width: return v.width;
    case Field::form_height: return v.height;
    case Field::ok_left: return v.ok_left;
    case Field::ok_top: return v.ok_top;
    case Field::picture_width: return v.picture_width;
    default: return v.tab_order;
    }
}

// What the sample reads as with byte `at` of piece `p` replaced by `r`:
// nothing when it must be refused.
std::optional<Values> expected(const Values& sample_values, const Piece& p, std::size_t at, char r) {
    std::string damaged = p.text;
    damaged[at] = r;
    if (damaged == p.text) return sample_values;
    Values v = sample_values;
    switch (p.part) {
    case Part::fixed: return std::nullopt;
    case Part::space:
        if (r == '\n') return v;
        return std::nullopt;
    case Part::root_name: {
        static const std::regex name("^\n?[A-Za-z_][A-Za-z0-9_]*\n?$");
        if (!std::regex_match(damaged, name)) return std::nullopt;
        damaged.erase(std::remove(damaged.begin(), damaged.end(), '\n'), damaged.end());
        v.name = damaged;
        return v;
    }
    case Part::number: {
        const auto n = number_of(damaged);
        if (!n) return std::nullopt;
        // A window's size stays within the system's track sizes.
        long long value = *n;
        if (p.field == Field::form_width)
            value = std::clamp<long long>(value, GetSystemMetrics(SM_CXMINTRACK), GetSystemMetrics(SM_CXMAXTRACK));
        if (p.field == Field::form_height)
            value = std::clamp<long long>(value, GetSystemMetrics(SM_CYMINTRACK), GetSystemMetrics(SM_CYMAXTRACK));
        // A control is never narrower than nothing; a tab order past the last
        // of the form's two buttons puts the button last.
        if (p.field == Field::picture_width) value = std::max(0LL, value);
        if (p.field == Field::close_tab_order) value = std::clamp(value, 0LL, 1LL);
        number_field(v, p.field) = value;
        // A form goes where its whole caption row (inside the 4-pixel
        // frame, 19 pixels high) is on the screen, its left end first when
        // the row is wider than the screen.
        if (v.width - 8 > kScreenW) v.left = -4;
        else v.left = std::clamp<long long>(v.left, -4LL, kScreenW - v.width + 4LL);
        v.top = std::clamp<long long>(v.top, -4LL, kScreenH - 23LL);
        return v;
    }
    case Part::text: {
        const auto t = text_of(damaged);
        if (!t) return std::nullopt;
        (p.field == Field::form_caption ? v.caption : v.ok_caption) = *t;
        return v;
    }
    }
    return std::nullopt;
}

TEST(Robustness, DamagedBytesAreReadOrRefused) {
    const std::vector<Piece> pieces = sample_pieces();
    std::string joined;
    for (const Piece& p : pieces) joined += p.text;
    ASSERT_EQ(joined, sample);
    const std::optional<Values> sample_values = read_values(sample);
    ASSERT_TRUE(sample_values);
    EXPECT_EQ(sample_values->ok_caption, "O'k\xD0\xE0x");

    const char replacements[] = {'\0', '\'', '#', '[', '-', '9', 'z', '\n', '\xFF', '=', '+'};
    std::size_t offset = 0;
    int read = 0, refused = 0;
    for (const Piece& p : pieces) {
        for (std::size_t at = 0; at < p.text.size(); ++at)
            for (char r : replacements) {
                std::string text = sample;
                text[offset + at] = r;
                const std::optional<Values> want = expected(*sample_values, p, at, r);
                const std::optional<Values> got = read_values(text);
                (got ? read : refused)++;
                EXPECT_EQ(got, want) << "byte " << offset + at << " ('" << p.text << "' at " << at << ") made "
                                     << int(static_cast<unsigned char>(r));
            }
        offset += p.text.size();
    }
    // Damage to values may still read, damage to the structure never does.
    EXPECT_GT(read, 0);
    EXPECT_GT(refused, 0);
}

TEST(Robustness, ExtremeValues) {
    const std::pair<const char*, bool> cases[] = {
        {"    Left = 4294967296\n", false},  // beyond 32 bits
        {"    Left = 2147483647\n", true},
        {"    Left = -2147483648\n", true},
        {"    Width = 99999\n    Height = 99999\n", true},
        {"    Left = 2147483647\n    Width = 2147483647\n", true},
        {"    Top = -2147483648\n    Height = -5\n", true},
        {"    Caption = #255#0#1\n", true},
        {"    Caption = #\n", false},
        {"    Left = -\n", false},
        {"    Left = $\n", false},
        {"    Left = 1.5\n", false},
        {"    Font.Style = [,]\n", false},
    };
    for (const auto& [props, ok] : cases) {
        std::string text = probe_description(std::string("  object OkButton: TButton\n") + props + "  end\n");
        EXPECT_EQ(read_or_refuse(text), ok) << props;
    }
}

}  // namespace
