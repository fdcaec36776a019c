// The programs' window icon as the desktop reads it: _NET_WM_ICON of the
// real window offers 16, 32, 48 and 64 pixels, as the icons installed for the
// desktop's theme do, made from the 32 x 32 picture the executables carry.
#include "harness.h"

#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using namespace e2e;

struct Picture {
    int side = 0;
    std::vector<std::uint32_t> argb;  // rows top-down
};

// The pictures of the window's _NET_WM_ICON in their order: width, height
// and width * height pixels each. Empty while there is none, or when it is
// not well formed.
std::vector<Picture> net_wm_icon(Display* dpy, Window w, std::string& problem) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::vector<Picture> out;
    if (XGetWindowProperty(dpy, w, XInternAtom(dpy, "_NET_WM_ICON", False), 0, 1 << 20, False, XA_CARDINAL, &type,
                           &format, &count, &after, &data) != Success)
        return out;
    if (type == XA_CARDINAL && format == 32 && after == 0) {
        // Format-32 data comes as longs.
        const unsigned long* v = reinterpret_cast<const unsigned long*>(data);
        for (unsigned long i = 0; i + 2 <= count;) {
            Picture p;
            p.side = int(v[i]);
            const unsigned long n = v[i] * v[i + 1];
            if (v[i] != v[i + 1] || v[i] == 0 || i + 2 + n > count) {
                problem = "a picture of " + std::to_string(v[i]) + " x " + std::to_string(v[i + 1]) + " at " +
                    std::to_string(i) + " of " + std::to_string(count);
                out.clear();
                break;
            }
            for (unsigned long k = 0; k < n; ++k) p.argb.push_back(std::uint32_t(v[i + 2 + k] & 0xFFFFFFFFu));
            out.push_back(std::move(p));
            i += 2 + n;
        }
    }
    if (data) XFree(data);
    return out;
}

std::uint32_t le32(const std::vector<unsigned char>& b, std::size_t at) {
    return std::uint32_t(b.at(at)) | std::uint32_t(b.at(at + 1)) << 8 | std::uint32_t(b.at(at + 2)) << 16 |
        std::uint32_t(b.at(at + 3)) << 24;
}

// The 32 x 32, 4-bit picture of the executables' icon file, read as the icon
// format is documented: the directory entry's offset to a BITMAPINFOHEADER
// (height doubled), a 16-entry BGRX palette, the colour rows and then the
// AND mask rows, both bottom-up and padded to 4 bytes. A set mask bit is a
// transparent pixel: 0 here; the others are opaque.
std::vector<std::uint32_t> icon_file_picture(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<unsigned char> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_GE(b.size(), 22u) << path;
    if (b.size() < 22) return {};
    EXPECT_EQ(b[6], 32);  // the first entry's width and height
    EXPECT_EQ(b[7], 32);
    const std::size_t at = le32(b, 18);
    EXPECT_EQ(le32(b, at), 40u);
    EXPECT_EQ(b.at(at + 14), 4);  // bits per pixel
    const std::size_t palette = at + 40, colours = palette + 16 * 4;
    const std::size_t colour_row = 16, mask_row = 4, masks = colours + 32 * colour_row;
    std::vector<std::uint32_t> px(32 * 32);
    for (int y = 0; y < 32; ++y) {
        const int row = 31 - y;
        for (int x = 0; x < 32; ++x) {
            const unsigned char pair = b.at(colours + std::size_t(row) * colour_row + std::size_t(x / 2));
            const int index = x % 2 ? pair & 0x0F : pair >> 4;
            const bool clear = b.at(masks + std::size_t(row) * mask_row + std::size_t(x / 8)) & (0x80 >> (x % 8));
            const std::size_t e = palette + std::size_t(index) * 4;
            const std::uint32_t rgb = std::uint32_t(b.at(e + 2)) << 16 | std::uint32_t(b.at(e + 1)) << 8 | b.at(e);
            px[std::size_t(y) * 32 + std::size_t(x)] = clear ? 0 : 0xFF000000u | rgb;
        }
    }
    return px;
}

const char* const kPrograms[] = {"pixshow-CAT256", "noiseframe"};

class WindowIcon : public testing::TestWithParam<const char*> {};

TEST_P(WindowIcon, OffersFourSizesMadeFromTheThirtyTwoPixelPicture) {
    Desktop desk;
    auto prog = desk.start(bin(GetParam()), samples_dir());
    const Window w = desk.wait_for_window(*prog);
    ASSERT_NE(w, 0u) << prog->stderr_text();

    std::string problem;
    std::vector<Picture> icon;
    ASSERT_TRUE(poll_until(
        [&] {
            icon = net_wm_icon(desk.dpy(), w, problem);
            return icon.size() >= 4 || !problem.empty();
        },
        kStartTimeout))
        << "_NET_WM_ICON has " << icon.size() << " pictures";
    ASSERT_EQ(problem, "");
    std::vector<int> sides;
    for (const Picture& p : icon) sides.push_back(p.side);
    ASSERT_EQ(sides, (std::vector<int>{16, 32, 48, 64}));

    // The 32-pixel picture is the file's own, pixel for pixel.
    const std::vector<std::uint32_t> want = icon_file_picture(bin_dir() + "/../resources/MAINICON.ico");
    const std::vector<std::uint32_t>& got = icon[1].argb;
    ASSERT_EQ(got.size(), want.size());
    int wrong = 0;
    for (std::size_t i = 0; i < want.size(); ++i)
        if (got[i] != want[i] && ++wrong <= 5)
            ADD_FAILURE() << "32 x 32 pixel " << i % 32 << "," << i / 32 << ": " << std::hex << got[i] << ", want "
                          << want[i];
    EXPECT_EQ(wrong, 0);
    // Some of it is transparent, most of it not.
    long opaque = 0;
    for (std::uint32_t p : want) opaque += p >> 24 == 0xFF;
    EXPECT_GT(opaque, 32 * 32 / 2);
    EXPECT_LT(opaque, 32 * 32);
    // Twice the size repeats each pixel as a 2 x 2 block.
    const std::vector<std::uint32_t>& big = icon[3].argb;
    for (int y = 0; y < 64 && wrong < 5; ++y)
        for (int x = 0; x < 64; ++x)
            if (big[std::size_t(y) * 64 + std::size_t(x)] != want[std::size_t(y / 2) * 32 + std::size_t(x / 2)] &&
                ++wrong <= 5)
                ADD_FAILURE() << "64 x 64 pixel " << x << "," << y << " is not the 32 x 32 one's";

    desk.close_request(w);
    const auto end = prog->wait_exit();
    ASSERT_TRUE(end);
    EXPECT_TRUE(end->exited && end->code == 0) << describe(*end);
}

INSTANTIATE_TEST_SUITE_P(Programs, WindowIcon, testing::ValuesIn(kPrograms), [](const auto& info) {
    std::string n = info.param;
    for (char& c : n)
        if (c == '-') c = '_';
    return n;
});

}  // namespace
