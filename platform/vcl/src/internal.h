// Insides of the component library: values and objects of a form
// description, the reader that applies them, and helpers shared by the units.
#ifndef VCL_INTERNAL_H
#define VCL_INTERNAL_H

#include <vcl.h>

#include <win32/ascii.h>

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace vcl {

// One property value of a form description.
struct Value {
    enum class Kind { integer, identifier, string, set, boolean };
    Kind kind = Kind::integer;
    long long integer = 0;
    bool boolean = false;
    std::string text;  // identifier, or the string's bytes
    std::vector<std::string> items;  // set members
    int line = 0;
};

// object Name: TClass ... end
struct Node {
    std::string name;
    std::string class_name;
    int line = 0;
    std::vector<std::pair<std::string, Value>> properties;
    std::vector<Node> children;
};

// Parses a text form description; EReadError naming the line on bad syntax.
Node parse_description(const std::string& text);

// A property value that does not suit the property; the reader adds which
// component and property it was.
struct ValueError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

long long as_int(const Value& v);
int as_int32(const Value& v);
bool as_bool(const Value& v);
AnsiString as_string(const Value& v);
std::string as_ident(const Value& v);
TColor as_color(const Value& v);
int as_charset(const Value& v);
TFontStyles as_font_styles(const Value& v);
// Reads Font.<sub> into `font`; false for an unknown sub-property.
bool read_font_property(TFont& font, const std::string& sub, const Value& v);

// Builds the components of a description into a form.
class Reader {
public:
    Reader(TForm* root, const TMetaClass* meta_class) : root_(root), meta_(meta_class) {}
    void read(const Node& root_node);
    // The handler that an event property names, bound to the form.
    TNotifyEvent handler(const Value& v);

private:
    void read_properties(TComponent* component, const Node& node);
    void read_children(TComponent* parent, const Node& node);
    TForm* root_;
    const TMetaClass* meta_;
    std::vector<TComponent*> created_;
};

using win32::iequals;
using win32::lower;

// Window handle ↔ control.
void map_control(HWND hwnd, TWinControl* control);
void unmap_control(HWND hwnd);
TWinControl* control_of(HWND hwnd);

TForm* parent_form(TControl* control);

int window_coordinate(int v);
int window_extent(int v);

}  // namespace vcl

#endif
