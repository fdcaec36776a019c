// The layer's bitmap reader against SDL_image over the whole corpus: where
// both read a file they show the same pixels, and every file where they part
// is one where SDL is known to read it otherwise than Windows.
#include <win32/bitmap_file.h>

#include <SDL.h>
#include <SDL_image.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<unsigned char>;
using Pixels = std::vector<std::uint32_t>;

// Both readers are brought to this one form so that they can be compared field by field. A reader
// that yields nothing leaves the defaults, so two refusals compare equal.
struct Picture {
    bool read = false;
    int width = 0, height = 0;
    Pixels px;  // 0x00RRGGBB, top-down
};

// Binary mode keeps every byte as stored. A file that cannot be opened gives an empty vector.
Bytes slurp(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(f), {});
}

// The reader calls back with the size it found and writes through the pointer it gets. That
// pointer leads into p.px, which must not be resized again until the read returns.
Picture ours(const Bytes& file) {
    Picture p;
    p.read = bool(win32::read_bitmap_file(file.data(), file.size(), [&p](int w, int h) {
        p.width = w;
        p.height = h;
        p.px.assign(std::size_t(w) * std::size_t(h), 0);
        return p.px.data();
    }));
    return p;
}

Picture sdl_image(const Bytes& file) {
    Picture p;
    // SDL reads straight from the caller's bytes without copying them, so `file` has to outlive
    // the load. An empty file gives a null stream, which the next line turns into a refusal.
    SDL_RWops* rw = SDL_RWFromConstMem(file.data(), int(file.size()));
    SDL_Surface* s = rw ? IMG_Load_RW(rw, 1) : nullptr;
    if (!s) return p;
    // Without blending the conversion carries colours over unscaled by the file's alpha.
    SDL_SetSurfaceBlendMode(s, SDL_BLENDMODE_NONE);
    SDL_Surface* argb = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_ARGB8888, 0);
    SDL_FreeSurface(s);
    if (!argb) return p;
    p.read = true;
    p.width = argb->w;
    p.height = argb->h;
    for (int y = 0; y < argb->h; ++y) {
        // Rows are stepped by pitch, counted in bytes, because a surface row may be longer than
        // its w pixels.
        const auto* row = reinterpret_cast<const std::uint32_t*>(static_cast<const std::uint8_t*>(argb->pixels) +
                                                                 std::ptrdiff_t(y) * argb->pitch);
        // The top byte is alpha, which Picture leaves out: 0xFF102030 becomes 0x00102030.
        for (int x = 0; x < argb->w; ++x) p.px.push_back(row[x] & 0x00FFFFFF);
    }
    SDL_FreeSurface(argb);
    return p;
}

// Files SDL_image reads otherwise than Windows shows them, and why.
const char* const run_past_row = "SDL runs a stream past a row's end into the next row";
const char* const no_format = "SDL has no pixel format for these colour masks";
// Keys are paths relative to the corpus root with forward slashes, as the test builds them with
// generic_string(). An entry is a claim that is tested too: a listed file on which both readers
// agree fails the test.
const std::map<std::string, const char*> sdl_differs = {
    {"b/badrle.bmp", run_past_row},
    {"b/badrle4.bmp", run_past_row},
    {"b/badrle4bis.bmp", run_past_row},
    {"b/badrle4ter.bmp", run_past_row},
    {"b/badrlebis.bmp", run_past_row},
    {"b/badrleter.bmp", run_past_row},
    {"b/pal8badindex.bmp", "SDL refuses an index past the palette, Windows shows black"},
    {"b/rletopdown.bmp", "SDL decodes a compressed top-down file, Windows refuses it"},
    {"q/pal1huffmsb.bmp", "SDL takes OS/2 Huffman compression for colour masks"},
    {"g/rgb16-565.bmp", "SDL widens 5- and 6-bit channels otherwise than Windows"},
    {"g/rgb16-565pal.bmp", "SDL widens 5- and 6-bit channels otherwise than Windows"},
    {"q/rgb32h52.bmp", "SDL refuses a 52-byte header"},
    {"q/rgba32h56.bmp", "SDL refuses a 56-byte header"},
    {"q/rgba32abf.bmp", "SDL reads masks with an alpha mask after a plain header as other colours"},
    {"b/rgb16-880.bmp", no_format},
    {"g/rgb32bf.bmp", no_format},
    {"q/rgb16-231.bmp", no_format},
    {"q/rgb16-3103.bmp", no_format},
    {"q/rgb32-111110.bmp", no_format},
    {"q/rgb32-7187.bmp", no_format},
    {"q/rgba16-1924.bmp", no_format},
    {"q/rgba32-2.bmp", no_format},
    {"q/rgba32-61754.bmp", no_format},
    {"q/rgba32-81284.bmp", no_format},
};

TEST(BitmapAgreement, SdlImageShowsWhatTheLayerShowsExceptWhereItDiffersFromWindows) {
    ASSERT_EQ(SDL_Init(0), 0) << SDL_GetError();
    std::size_t agreed = 0;
    std::vector<std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(BMPSUITE_DIR))
        if (e.is_regular_file() && e.path().extension() == ".bmp")
            files.push_back(fs::relative(e.path(), BMPSUITE_DIR).generic_string());
    ASSERT_FALSE(files.empty());
    for (const std::string& name : files) {
        SCOPED_TRACE(name);
        const Bytes file = slurp(fs::path(BMPSUITE_DIR) / name);
        const Picture a = ours(file), b = sdl_image(file);
        // Two refusals count as agreement here, as do equal sizes with equal pixels.
        const bool same = a.read == b.read && a.width == b.width && a.height == b.height && a.px == b.px;
        const auto known = sdl_differs.find(name);
        // Listed files are left out of the `agreed` count whichever way the comparison goes.
        if (known != sdl_differs.end()) {
            EXPECT_FALSE(same) << "listed as read otherwise by SDL_image (" << known->second << ") but agrees";
            continue;
        }
        EXPECT_TRUE(same) << "layer " << (a.read ? "reads" : "refuses") << " it, SDL_image "
                          << (b.read ? "reads" : "refuses") << " it" << (a.read && b.read ? ", with other pixels" : "");
        // A bool adds 0 or 1. The check after the loop needs strictly more than half of all files,
        // listed ones included: with 11 files, 11 / 2 is 5, so at least 6 must agree.
        agreed += same;
    }
    // Most of the corpus is read alike: the comparison is not an empty one.
    EXPECT_GT(agreed, files.size() / 2);
    SDL_Quit();
}

}  // namespace
