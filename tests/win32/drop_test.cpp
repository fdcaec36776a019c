// Files dropped on windows from the desktop: which windows take them, and
// what WM_DROPFILES and its HDROP tell.
#include <gtest/gtest.h>
#include <win32/testing.h>
#include <windows.h>

#include <string>
#include <vector>

#include "win32_test_util.h"

using namespace wtest;

namespace {

// Plays desktop drops into a recording window and reads back the WM_DROPFILES messages kept in its
// log. Each test takes a visible window with an empty log, injects a drop with inject_drop, and
// lets pump deliver it before drops_to collects the handles. A window has to call DragAcceptFiles
// before the drop, since the log stays empty otherwise. The handle comes from the logged wparam,
// and the test ends it with DragFinish once it has asked its questions.
HWND shown_window() {
    HWND h = CreateWindowExA(0, recording_class(), "drops", WS_OVERLAPPEDWINDOW, 100, 80, 300, 200, nullptr, nullptr,
                             nullptr, nullptr);
    ShowWindow(h, SW_SHOWNORMAL);
    pump();
    log().clear();
    return h;
}

// The HDROPs that reached `h` since the log was cleared.
std::vector<HDROP> drops_to(HWND h) {
    std::vector<HDROP> out;
    for (const Logged& e : log().entries())
        if (e.hwnd == h && e.msg == WM_DROPFILES) out.push_back(reinterpret_cast<HDROP>(e.wparam));
    return out;
}

// Asks twice: a null buffer gives the length without the terminator, then the buffer is made one
// larger to hold it. "/tmp/one.bmp" gives 12, so 13 bytes are offered. The 'x' filling and the use
// of the returned count mean a wrong count shows up in the string.
std::string name_of(HDROP d, UINT i) {
    std::string s(DragQueryFileA(d, i, nullptr, 0), '\0');
    std::vector<char> buf(s.size() + 1, 'x');
    const UINT n = DragQueryFileA(d, i, buf.data(), UINT(buf.size()));
    return std::string(buf.data(), n);
}

}  // namespace

TEST(WindowDropFiles, OnlyWindowsThatAskTakeDrops) {
    struct Case {
        const char* what;
        std::vector<BOOL> calls;  // DragAcceptFiles calls, in order
        bool accepts;
    } cases[] = {
        {"never asked", {}, false},
        {"asked", {TRUE}, true},
        {"asked, then refused", {TRUE, FALSE}, false},
        {"refused, then asked", {FALSE, TRUE}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WindowGuard h(shown_window());
        // The calls run in order on a fresh window and the last one decides: FALSE then TRUE
        // accepts, TRUE then FALSE does not.
        for (BOOL b : c.calls) DragAcceptFiles(h, b);
        EXPECT_EQ(win32::testing::native_state(h).accepts_drops, c.accepts);

        win32::testing::inject_drop(h, {"/tmp/a.bmp"}, 150, 100);
        pump();
        const std::vector<HDROP> got = drops_to(h);
        ASSERT_EQ(got.size(), c.accepts ? 1u : 0u);
        for (HDROP d : got) DragFinish(d);
    }
}

TEST(WindowDropFiles, TheDropNamesEveryFileAndWhereItWas) {
    WindowGuard h(shown_window());
    DragAcceptFiles(h, TRUE);
    // Names as the file system has them: spaces, a non-ASCII name in UTF-8.
    const std::vector<std::string> files = {"/tmp/one.bmp", "/tmp/with space/two.bmp", "/tmp/\xc3\xa9t\xc3\xa9.bmp"};
    // 60, 70 of the outer area: the client area starts at 4, 23.
    win32::testing::inject_drop(h, files, 60, 70);
    pump();
    const std::vector<HDROP> got = drops_to(h);
    ASSERT_EQ(got.size(), 1u);
    HDROP d = got[0];

    // The index 0xFFFFFFFF asks for the number of files instead of a name.
    EXPECT_EQ(DragQueryFileA(d, 0xFFFFFFFF, nullptr, 0), files.size());
    for (UINT i = 0; i < files.size(); ++i) {
        EXPECT_EQ(DragQueryFileA(d, i, nullptr, 0), files[i].size());
        EXPECT_EQ(name_of(d, i), files[i]);
    }
    char buf[8] = "xxxxxxx";
    EXPECT_EQ(DragQueryFileA(d, UINT(files.size()), buf, sizeof buf), 0u) << "no such file";
    EXPECT_EQ(DragQueryFileA(d, UINT(files.size()), nullptr, 0), 0u);

    POINT p{-1, -1};
    EXPECT_TRUE(DragQueryPoint(d, &p));
    EXPECT_EQ(p.x, 60 - 4);
    EXPECT_EQ(p.y, 70 - 23);

    DragFinish(d);
    // A finished drop is gone: every question about it is answered with nothing.
    EXPECT_EQ(DragQueryFileA(d, 0xFFFFFFFF, nullptr, 0), 0u);
    EXPECT_EQ(DragQueryFileA(d, 0, buf, sizeof buf), 0u);
    EXPECT_FALSE(DragQueryPoint(d, &p));
    // Finishing the same handle a second time has to return quietly.
    DragFinish(d);
}

TEST(WindowDropFiles, ANameIsCutToTheBuffer) {
    WindowGuard h(shown_window());
    DragAcceptFiles(h, TRUE);
    const std::string file = "/tmp/picture.bmp";  // 16 characters
    win32::testing::inject_drop(h, {file}, 60, 70);
    pump();
    const std::vector<HDROP> got = drops_to(h);
    ASSERT_EQ(got.size(), 1u);
    // cch counts the terminator, so 5 leaves room for 4 characters and 16 still loses the last
    // one; 17 is the first size that holds the whole name.
    struct Case {
        UINT cch;
        UINT copied;
    } cases[] = {{0, 0}, {1, 0}, {5, 4}, {16, 15}, {17, 16}, {64, 16}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cch);
        // Larger than the biggest cch, 64, so that each case has untouched bytes to check behind
        // it.
        std::vector<char> buf(80, '#');
        EXPECT_EQ(DragQueryFileA(got[0], 0, buf.data(), c.cch), c.copied);
        // Nothing written past cch; the name ends inside it.
        for (std::size_t k = c.cch; k < buf.size(); ++k) ASSERT_EQ(buf[k], '#') << k;
        if (c.cch > 0) {
            EXPECT_EQ(buf[c.copied], '\0');
            EXPECT_EQ(std::string(buf.data(), c.copied), file.substr(0, c.copied));
        }
    }
    DragFinish(got[0]);
}

TEST(WindowDropFiles, ADropOutsideTheClientAreaSaysSo) {
    WindowGuard h(shown_window());
    DragAcceptFiles(h, TRUE);
    win32::testing::inject_drop(h, {"/tmp/a.bmp"}, 60, 10);  // on the caption
    pump();
    const std::vector<HDROP> got = drops_to(h);
    ASSERT_EQ(got.size(), 1u);
    POINT p{};
    EXPECT_FALSE(DragQueryPoint(got[0], &p));
    // The point is filled in even when the answer is FALSE: here 56, -13, the negative y lying
    // above the client area.
    EXPECT_EQ(p.x, 60 - 4);
    EXPECT_EQ(p.y, 10 - 23);
    DragFinish(got[0]);
}

TEST(WindowDropFiles, HandlesThatAreNoDropGiveNothing) {
    HDROP bogus[] = {nullptr, reinterpret_cast<HDROP>(0x1234)};
    for (HDROP d : bogus) {
        char buf[4] = "abc";
        POINT p{7, 8};
        EXPECT_EQ(DragQueryFileA(d, 0xFFFFFFFF, nullptr, 0), 0u);
        EXPECT_EQ(DragQueryFileA(d, 0, buf, sizeof buf), 0u);
        // A refused query leaves the caller's buffer and point as they were, without even a
        // terminator written.
        EXPECT_STREQ(buf, "abc");
        EXPECT_FALSE(DragQueryPoint(d, &p));
        EXPECT_EQ(p.x, 7);
        DragFinish(d);
    }
    DragAcceptFiles(nullptr, TRUE);
}
