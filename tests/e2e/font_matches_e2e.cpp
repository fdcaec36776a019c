// noiseframe's start with a remembered font file that is a FIFO: the form
// shows with its captions drawn, as fontconfig's own answer draws them,
// instead of hanging unpainted on opening the FIFO.
#include "noiseframe_form.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

namespace {

using namespace e2e;

// The frame button in the form's client area.
struct Rect {
    int x, y, w, h;
};
const Rect kButton2{8, 488, 75, 25};

std::string text_of(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The file with every remembered match naming `path` instead.
std::string planted(const std::string& text, const std::string& path) {
    std::ostringstream out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("match\t", 0) == 0) {
            // match, face, bold, italic, then the path.
            std::size_t at = 0;
            for (int i = 0; i < 4; ++i) at = line.find('\t', at) + 1;
            line = line.substr(0, at) + path + line.substr(line.find('\t', at));
        }
        out << line << '\n';
    }
    return out.str();
}

TEST(NoiseframeFontMatches, AFifoRememberedAsTheFontNeitherHangsNorBlanksTheStart) {
    Desktop desk;
    TempDir home, work;
    std::filesystem::copy_file(samples_dir() + "/CAT16.bmp", work.file("CAT16.bmp"));
    const std::string cache = home.file("cache") + "/pixgraph/font-matches";
    // The frame button's face with its caption, once the form shows.
    auto caption = [&](const std::string& name, std::string& err) {
        Program prog(bin("noiseframe"), work.path(),
                     EnvChanges{{"DISPLAY", desk.display_name()},
                                {"HOME", home.path()},
                                {"XDG_CACHE_HOME", home.file("cache")},
                                {"XDG_CONFIG_HOME", home.file("config")}},
                     {});
        const Window w = desk.wait_for_window_named("Form1");
        EXPECT_NE(w, 0u) << name << ": no form; " << prog.stderr_text();
        bool ok = false;
        const Image text = desk.wait_shot(
            kForm.x + kFrame + kButton2.x + 6, kForm.y + kCaption + kButton2.y + 6, kButton2.w - 12, kButton2.h - 12,
            [](const Image& i) {
                const int other = int(count_not(i, kFace));
                return other > 10 && other < int(i.px.size()) / 2;
            },
            kDrawTimeout, ok);
        EXPECT_TRUE(ok) << name << ": no caption; " << prog.stderr_text();
        if (w) desk.close_request(w);
        const auto end = prog.wait_exit();
        EXPECT_TRUE(end && end->exited && end->code == 0)
            << name << ": " << (end ? describe(*end) : "still running") << "; " << prog.stderr_text();
        err = prog.stderr_text();
        return text.px;
    };

    std::string err;
    const auto first = caption("first", err);
    const std::string made = text_of(cache);
    ASSERT_NE(made.find("\nmatch\t"), std::string::npos) << "nothing remembered";

    const std::string fifo = home.file("pipe.ttf");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::ofstream(cache, std::ios::binary | std::ios::trunc) << planted(made, fifo);
    EXPECT_EQ(caption("fifo", err), first);
    EXPECT_NE(err.find("does not open as a font"), std::string::npos) << err;
    EXPECT_EQ(text_of(cache).find(fifo), std::string::npos) << text_of(cache);
}

}  // namespace
