/*
 * Supplies fixtures for the component library tests: forms built from description text, a
 * temporary working directory, bitmap files, injected input and a record of message boxes. Text
 * from probe_description feeds make_form; click_at and press_key inject input, pump lets the form
 * handle it, and client_pixel then reads the result. ScratchDir and BoxWatcher change state shared
 * by the whole process, the current directory and the message box observer, and their destructors
 * restore the one and clear the other.
 */
#include "util.h"

#include <win32/testing.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <unistd.h>

namespace vcltest {

FormPtr make_form(const std::string& description) {
    TMetaClass* meta = FindMetaClass("TProbeForm");
    auto* form = dynamic_cast<TProbeForm*>(meta->Create(Application));
    // Owned before the description is read, so an exception from the reader still deletes the
    // form.
    FormPtr owned(form);
    form->ReadDescriptionText(meta, description);
    return owned;
}

std::string probe_description(const std::string& body, const std::string& form_properties) {
    return "object ProbeForm: TProbeForm\n"
           "  Left = 100\n  Top = 50\n  Width = 300\n  Height = 200\n  Caption = 'Probe'\n" +
        form_properties + body + "end\n";
}

void pump() { Application->ProcessMessages(); }

ScratchDir::ScratchDir() {
    // mkdtemp writes the final name over the X's, so the template must be a writable array.
    char tmpl[] = "/tmp/vcltest-XXXXXX";
    if (!mkdtemp(tmpl)) throw std::runtime_error("mkdtemp failed");
    path_ = tmpl;
    previous_ = std::filesystem::current_path().string();
    std::filesystem::current_path(path_);
}

ScratchDir::~ScratchDir() {
    std::error_code ec;
    // Leaves the directory before deleting it; the error_code overloads keep a filesystem failure
    // from throwing out of the destructor.
    std::filesystem::current_path(previous_, ec);
    std::filesystem::remove_all(path_, ec);
}

void write_file(const std::string& path, const std::string& bytes) {
    std::ofstream f(path, std::ios::binary);
    f.write(bytes.data(), std::streamsize(bytes.size()));
}

void write_bmp24(const std::string& path, int w, int h, const std::function<std::uint32_t(int, int)>& rgb) {
    // BMP rows are padded to a multiple of four bytes: w = 5 has 15 bytes of pixels and a row of
    // 16.
    int row = (w * 3 + 3) / 4 * 4;
    std::string b(54 + std::size_t(row) * h, '\0');
    auto put32 = [&](std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) b[at + i] = char((v >> (8 * i)) & 0xFF);
    };
    b[0] = 'B';
    b[1] = 'M';
    put32(2, std::uint32_t(b.size()));
    put32(10, 54);
    put32(14, 40);
    put32(18, std::uint32_t(w));
    put32(22, std::uint32_t(h));
    b[26] = 1;
    b[28] = 24;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            std::uint32_t p = rgb(x, y);
            std::size_t at = 54 + std::size_t(h - 1 - y) * row + std::size_t(x) * 3;
            b[at] = char(p & 0xFF);
            b[at + 1] = char((p >> 8) & 0xFF);
            b[at + 2] = char((p >> 16) & 0xFF);
        }
    write_file(path, b);
}

std::uint32_t client_pixel(HWND hwnd, int x, int y) {
    POINT origin{0, 0};
    ClientToScreen(hwnd, &origin);
    RECT wr;
    GetWindowRect(hwnd, &wr);
    auto img = win32::testing::window_snapshot(hwnd);
    int sx = origin.x - wr.left + x, sy = origin.y - wr.top + y;
    // Outside the window: all ones, which no 0x00RRGGBB colour equals.
    if (sx < 0 || sy < 0 || sx >= img.width || sy >= img.height) return 0xFFFFFFFFu;
    return img.at(sx, sy);
}

// A COLORREF keeps red in the low byte, so RGB(1, 2, 3) is 0x030201 and comes out as 0x010203.
std::uint32_t to_rgb(COLORREF c) { return (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c); }

BoxWatcher::BoxWatcher(std::function<void(const BoxInfo&)> close) {
    if (!close) close = [](const BoxInfo&) { press_key(VK_RETURN); };
    win32::testing::set_message_box_observer([this, close](const win32::testing::MessageBoxInfo& info) {
        // Taken while the box is up, so owner_enabled shows whether the owner was disabled for it;
        // a box without an owner records true.
        boxes.push_back({info.text, info.caption, info.owner, info.owner ? IsWindowEnabled(info.owner) != 0 : true});
        RECT r{};
        GetWindowRect(info.box, &r);
        rects.push_back(r);
        close(BoxInfo{info.box, info.ok_button});
    });
}

void press_key(int vk) {
    win32::testing::inject_key(vk, true);
    win32::testing::inject_key(vk, false);
}

void click_at(int x, int y) {
    win32::testing::inject_mouse_move(x, y);
    win32::testing::inject_mouse_button(x, y, true);
    win32::testing::inject_mouse_button(x, y, false);
}

POINT centre_of(HWND hwnd) {
    RECT r{};
    GetWindowRect(hwnd, &r);
    POINT p{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    return p;
}

BoxWatcher::~BoxWatcher() { win32::testing::set_message_box_observer(nullptr); }

}  // namespace vcltest
