// The generator that registers the published members of form classes.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// The name becomes the test's suffix, so GoogleTest needs it unique within the suite and made of
// letters, digits or underscores.
struct GenCase {
    const char* name;
    std::string header;
    bool ok;
    std::vector<std::string> in_output;  // generated source (ok) or message (failure)
    std::vector<std::string> not_in_output;
};
// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of GenCase;
// without it a failing case would be printed as raw bytes.
void PrintTo(const GenCase& c, std::ostream* os) { *os << c.name; }

// A file that cannot be opened gives an empty string, so a missing output shows up as failed
// searches and not as an error here.
std::string slurp(const std::filesystem::path& p) {
    std::ifstream f(p, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

class GeneratorTest : public ::testing::TestWithParam<GenCase> {};

TEST_P(GeneratorTest, WritesRegistrationOrNamesTheProblem) {
    const GenCase& c = GetParam();
    // mkdtemp writes the chosen name over the X's, so this has to be a writable array and not a
    // pointer to a literal.
    char tmpl[] = "/tmp/rttigen-XXXXXX";
    std::filesystem::path dir = mkdtemp(tmpl);
    // The stream is a temporary: it is flushed and closed at the end of this statement, before the
    // generator reads the header.
    std::ofstream(dir / "Form.h") << c.header;
    std::string cmd = std::string(RTTI_GEN) + " " + (dir / "Form.h").string() + " " + (dir / "out.cpp").string() +
        " 2> " + (dir / "err.txt").string();
    int status = std::system(cmd.c_str());
    // system() returns a wait status, not an exit code. A shell that cannot start the generator
    // exits with 127, which also counts as not ok; the message searches below tell that from a
    // real refusal.
    bool ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    EXPECT_EQ(ok, c.ok) << slurp(dir / "err.txt");
    std::string text = slurp(dir / (c.ok ? "out.cpp" : "err.txt"));
    for (const auto& s : c.in_output) EXPECT_NE(text.find(s), std::string::npos) << s << "\n" << text;
    for (const auto& s : c.not_in_output) EXPECT_EQ(text.find(s), std::string::npos) << s << "\n" << text;
    // A refused header must not leave even a partial source behind.
    if (!c.ok) { EXPECT_FALSE(std::filesystem::exists(dir / "out.cpp")); }
    std::filesystem::remove_all(dir);
}

// Stops after the opening brace, so each case that uses it supplies the members and the closing
// "};".
const char* form_head = "#include <vcl.h>\nclass TFoo : public TForm\n{\n";

// Two accepted headers, then four refused ones. In the first, "TImage* Beta, *Gamma;" is one
// declaration that must yield two entries, and the private members must stay out of the output.
INSTANTIATE_TEST_SUITE_P(
    Rtti, GeneratorTest,
    ::testing::Values(
        GenCase{"FieldsAndHandlers",
                std::string(form_head) +
                    "__published:\n  TButton *Alpha; // first\n  TImage* Beta, *Gamma;\n"
                    "  /* a handler */ void __fastcall Go(TObject *Sender);\n  void __fastcall Stop(TObject*);\n"
                    "private:\n  TButton *Hidden;\n  void __fastcall Secret(TObject *Sender);\n"
                    "public:\n  __fastcall TFoo(TComponent* Owner);\n};\n",
                true,
                {"\"TFoo\"", "new TFoo(owner)", "{\"Alpha\", \"TButton\"", "{\"Beta\", \"TImage\"",
                 "{\"Gamma\", \"TImage\"", "&TFoo::Go", "&TFoo::Stop"},
                {"Hidden", "Secret"}},
        GenCase{"TwoPublishedSections",
                std::string(form_head) +
                    "__published:\n  TButton *A;\npublic:\n  int x;\n__published:\n  TButton *B;\n};\n",
                true,
                {"\"A\"", "\"B\""},
                {"\"x\""}},
        GenCase{"HandlerWithOtherParameters",
                std::string(form_head) + "__published:\n  void __fastcall Go(int Sender);\n};\n",
                false,
                {"Go", "TObject"},
                {}},
        GenCase{"HandlerReturningAValue",
                std::string(form_head) + "__published:\n  int __fastcall Go(TObject *Sender);\n};\n",
                false,
                {"Go"},
                {}},
        GenCase{"FieldThatIsNoPointer",
                std::string(form_head) + "__published:\n  TButton Alpha;\n};\n",
                false,
                {"TButton", "pointer"},
                {}},
        GenCase{"NothingPublished",
                "class TFoo : public TForm { public: int x; };\n",
                false,
                {"no class with published members"},
                {}}),
    [](const auto& info) { return std::string(info.param.name); });

// An input that cannot be opened must give a failure status, without the output file being created
// on the way.
TEST(Rtti, MissingHeaderIsAnError) {
    std::string cmd = std::string(RTTI_GEN) + " /nonexistent/Form.h /tmp/never.cpp 2>/dev/null";
    int status = std::system(cmd.c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) != 0);
    EXPECT_FALSE(std::filesystem::exists("/tmp/never.cpp"));
}

}  // namespace
