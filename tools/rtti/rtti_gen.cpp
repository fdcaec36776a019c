// rtti_gen HEADER OUTPUT
//
// C++ keeps no record of a class's members, yet the form reader binds the
// components and handlers of a form description to the form class by name.
// This tool reads the `__published:` sections of the classes in HEADER and
// writes OUTPUT, a source that registers for each such class a TMetaClass
// with its name, a factory, its component fields (name, type, setter) and
// its event handlers (name, closure maker).
#include <cctype>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Field {
    std::string type, name;
};
struct FormClass {
    std::string name;
    std::vector<Field> fields;
    std::vector<std::string> handlers;
};

struct Error {
    std::string text;
};

std::string strip_comments(const std::string& s) {
    std::string out;
    for (std::size_t i = 0; i < s.size();) {
        if (s.compare(i, 2, "//") == 0) {
            while (i < s.size() && s[i] != '\n') ++i;
        } else if (s.compare(i, 2, "/*") == 0) {
            std::size_t e = s.find("*/", i + 2);
            i = e == std::string::npos ? s.size() : e + 2;
            out += ' ';
        } else if (s[i] == '"' || s[i] == '\'') {
            char q = s[i];
            out += s[i++];
            while (i < s.size() && s[i] != q) {
                if (s[i] == '\\' && i + 1 < s.size()) out += s[i++];
                out += s[i++];
            }
            if (i < s.size()) out += s[i++];
        } else if (s[i] == '#') {  // preprocessor lines carry no members
            while (i < s.size() && s[i] != '\n') {
                if (s[i] == '\\' && i + 1 < s.size()) ++i;
                ++i;
            }
        } else {
            out += s[i++];
        }
    }
    return out;
}

bool ident_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

std::vector<std::string> tokens(const std::string& s) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < s.size();) {
        char c = s[i];
        if (std::isspace(static_cast<unsigned char>(c))) {
            ++i;
        } else if (ident_char(c)) {
            std::size_t b = i;
            while (i < s.size() && ident_char(s[i])) ++i;
            out.push_back(s.substr(b, i - b));
        } else if (c == ':' && i + 1 < s.size() && s[i + 1] == ':') {
            out.push_back("::");
            i += 2;
        } else {
            out.push_back(std::string(1, c));
            ++i;
        }
    }
    return out;
}

bool is_ident(const std::string& t) {
    return !t.empty() && ident_char(t[0]) && !std::isdigit(static_cast<unsigned char>(t[0]));
}

// One member declaration of a published section (tokens up to ';').
void parse_member(FormClass& fc, const std::vector<std::string>& m) {
    if (m.empty()) return;
    std::vector<std::string> t;
    for (const auto& x : m)
        if (x != "__fastcall" && x != "virtual") t.push_back(x);
    std::size_t paren = 0;
    while (paren < t.size() && t[paren] != "(") ++paren;
    if (paren < t.size()) {
        // void Name(TObject *Sender)
        if (paren < 2 || t[0] != "void" || !is_ident(t[paren - 1])) {
            std::string what = paren >= 1 && is_ident(t[paren - 1]) ? t[paren - 1] + " " : std::string();
            throw Error{"published member " + what + "of " + fc.name +
                        " is not a handler of the form void Name(TObject *Sender)"};
        }
        std::string name = t[paren - 1];
        std::vector<std::string> params(t.begin() + long(paren) + 1, t.end());
        if (params.empty() || params.back() != ")") throw Error{"handler " + name + " of " + fc.name + ": missing ')'"};
        params.pop_back();
        if (params.size() < 2 || params[0] != "TObject" || params[1] != "*" || params.size() > 3)
            throw Error{"handler " + name + " of " + fc.name + " must take (TObject *Sender)"};
        fc.handlers.push_back(name);
        return;
    }
    // Type *A, *B
    if (!is_ident(t[0])) throw Error{"cannot read published member of " + fc.name};
    std::string type = t[0];
    std::size_t i = 1;
    while (i < t.size()) {
        if (t[i] != "*") throw Error{"published field of " + fc.name + " of type " + type + " must be a pointer"};
        ++i;
        if (i >= t.size() || !is_ident(t[i])) throw Error{"published field of " + fc.name + ": missing name"};
        fc.fields.push_back({type, t[i]});
        ++i;
        if (i < t.size()) {
            if (t[i] != ",")
                throw Error{"published field " + fc.fields.back().name + " of " + fc.name + ": unexpected '" + t[i] +
                            "'"};
            ++i;
        }
    }
}

std::vector<FormClass> parse(const std::string& text) {
    std::vector<std::string> t = tokens(strip_comments(text));
    std::vector<FormClass> out;
    for (std::size_t i = 0; i + 1 < t.size(); ++i) {
        if (t[i] != "class" && t[i] != "struct") continue;
        std::size_t j = i + 1;
        if (!is_ident(t[j])) continue;
        std::string name = t[j];
        // Find the class body; skip forward declarations.
        std::size_t k = j + 1;
        while (k < t.size() && t[k] != "{" && t[k] != ";") ++k;
        if (k >= t.size() || t[k] == ";") continue;
        FormClass fc{name, {}, {}};
        bool published = false;
        int depth = 0;
        std::vector<std::string> member;
        std::size_t p = k;
        for (; p < t.size(); ++p) {
            const std::string& x = t[p];
            if (x == "{") {
                ++depth;
                if (depth == 1) continue;
            } else if (x == "}") {
                --depth;
                if (depth == 0) break;
            }
            if (depth != 1) {
                if (published) member.push_back(x);
                continue;
            }
            if (p + 1 < t.size() && t[p + 1] == ":" &&
                (x == "__published" || x == "public" || x == "private" || x == "protected")) {
                if (published && !member.empty()) throw Error{"unfinished published member in " + name};
                published = x == "__published";
                member.clear();
                ++p;
                continue;
            }
            if (!published) continue;
            if (x == ";") {
                parse_member(fc, member);
                member.clear();
            } else {
                member.push_back(x);
            }
        }
        if (!fc.fields.empty() || !fc.handlers.empty()) out.push_back(fc);
        i = p;
    }
    return out;
}

std::string generate(const std::vector<FormClass>& classes, const std::string& header) {
    std::ostringstream o;
    o << "// Generated from " << header << "; do not edit.\n";
    o << "#include <vcl.h>\n#include \"" << header << "\"\n\nnamespace {\n";
    for (const auto& c : classes) {
        o << "\nconst TMetaClass meta_" << c.name << "(\n    \"" << c.name << "\",\n";
        o << "    [](TComponent* owner) -> TComponent* { return new " << c.name << "(owner); },\n    {\n";
        for (const auto& f : c.fields) {
            o << "        {\"" << f.name << "\", \"" << f.type << "\",\n";
            o << "         [](TComponent* root, TComponent* value) {\n";
            o << "             auto* typed = dynamic_cast<" << f.type << "*>(value);\n";
            o << "             if (value && !typed) return false;\n";
            o << "             static_cast<" << c.name << "*>(root)->" << f.name << " = typed;\n";
            o << "             return true;\n         }},\n";
        }
        o << "    },\n    {\n";
        for (const auto& h : c.handlers) {
            o << "        {\"" << h << "\", [](TComponent* root) { return TNotifyEvent(static_cast<" << c.name
              << "*>(root), &" << c.name << "::" << h << "); }},\n";
        }
        o << "    });\n";
    }
    o << "\n}  // namespace\n";
    return o.str();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: rtti_gen HEADER OUTPUT\n";
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::cerr << "rtti_gen: cannot read " << argv[1] << "\n";
        return 1;
    }
    std::stringstream buf;
    buf << in.rdbuf();
    try {
        auto classes = parse(buf.str());
        if (classes.empty()) throw Error{"no class with published members"};
        std::string out = generate(classes, argv[1]);
        std::string tmp = std::string(argv[2]) + ".tmp";
        {
            std::ofstream f(tmp, std::ios::binary);
            f << out;
            if (!f) throw Error{std::string("cannot write ") + tmp};
        }
        if (std::rename(tmp.c_str(), argv[2]) != 0) throw Error{std::string("cannot write ") + argv[2]};
    } catch (const Error& e) {
        std::cerr << argv[1] << ": " << e.text << "\n";
        return 1;
    }
    return 0;
}
