// A DC deleted on one thread while another draws on it: the call that began
// first ends as it began and the delete waits for it, then every call on the
// handle fails. Run under AddressSanitizer and ThreadSanitizer, it shows that
// no call touches a freed DC.
#include <windows.h>

#include <win32/testing.h>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace win32::testing {
// The layer calls this, where a program defines it, whenever a GDI call has
// begun to use an object (its handle found live), before it touches it.
void gdi_object_in_use(const void* handle);
}  // namespace win32::testing

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr auto kDeadline = 20s;

// The one call that is held up: the first use of `handle` on `drawer`.
struct Watch {
    std::mutex m;
    std::condition_variable cv;
    const void* handle = nullptr;
    std::thread::id drawer;
    bool inside = false;
} watch;

thread_local bool in_hook = false;

}  // namespace

void win32::testing::gdi_object_in_use(const void* handle) {
    if (in_hook) return;
    {
        std::lock_guard lock(watch.m);
        if (watch.inside || handle != watch.handle || std::this_thread::get_id() != watch.drawer) return;
        watch.inside = true;
    }
    watch.cv.notify_all();
    // With the DC in hand, wait until the other thread's delete has taken
    // its handle away; the call then goes on with it.
    in_hook = true;
    const auto end = Clock::now() + kDeadline;
    while (GetObjectType(static_cast<HGDIOBJ>(const_cast<void*>(handle))) != 0 && Clock::now() < end)
        std::this_thread::yield();
    in_hook = false;
}

namespace {

struct DrawCall {
    const char* name;
    bool window;  // on a window DC, given back with ReleaseDC; else a memory DC, deleted
    std::function<bool(HDC dc, HDC other)> draw;  // true when it did its work
    bool sets_error;  // a failed call says ERROR_INVALID_HANDLE
};

void PrintTo(const DrawCall& c, std::ostream* os) { *os << c.name; }

const DrawCall kCalls[] = {
    {"SetPixel", false, [](HDC dc, HDC) { return SetPixel(dc, 3, 2, RGB(10, 20, 30)) != CLR_INVALID; }, false},
    {"GetPixel", false, [](HDC dc, HDC) { return GetPixel(dc, 3, 2) != CLR_INVALID; }, false},
    {"PatBlt", false, [](HDC dc, HDC) { return PatBlt(dc, 0, 0, 16, 16, BLACKNESS) != FALSE; }, true},
    {"BitBltOntoIt", false, [](HDC dc, HDC other) { return BitBlt(dc, 0, 0, 16, 16, other, 0, 0, SRCCOPY) != FALSE; },
     true},
    {"BitBltFromIt", false, [](HDC dc, HDC other) { return BitBlt(other, 0, 0, 16, 16, dc, 0, 0, SRCCOPY) != FALSE; },
     true},
    {"FillRect", false,
     [](HDC dc, HDC) {
         const RECT r{1, 1, 9, 9};
         return FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH))) != 0;
     },
     true},
    {"Rectangle", false, [](HDC dc, HDC) { return Rectangle(dc, 1, 1, 12, 10) != FALSE; }, true},
    {"LineTo", false, [](HDC dc, HDC) { return LineTo(dc, 15, 9) != FALSE; }, true},
    {"TextOutA", false, [](HDC dc, HDC) { return TextOutA(dc, 0, 0, "Ab", 2) != FALSE; }, true},
    {"DrawTextA", false,
     [](HDC dc, HDC) {
         RECT r{0, 0, 60, 20};
         return DrawTextA(dc, "Ab", -1, &r, DT_LEFT | DT_SINGLELINE) != 0;
     },
     true},
    {"GetTextExtentPoint32A", false,
     [](HDC dc, HDC) {
         SIZE sz{};
         return GetTextExtentPoint32A(dc, "Ab", 2, &sz) != FALSE;
     },
     true},
    {"SelectObject", false, [](HDC dc, HDC) { return SelectObject(dc, GetStockObject(BLACK_PEN)) != nullptr; }, true},
    {"SetBkColor", false, [](HDC dc, HDC) { return SetBkColor(dc, RGB(1, 2, 3)) != CLR_INVALID; }, false},
    {"WindowPatBlt", true, [](HDC dc, HDC) { return PatBlt(dc, 0, 0, 16, 16, WHITENESS) != FALSE; }, true},
    {"WindowSetPixel", true, [](HDC dc, HDC) { return SetPixel(dc, 3, 2, RGB(10, 20, 30)) != CLR_INVALID; }, false},
    {"WindowBitBlt", true, [](HDC dc, HDC other) { return BitBlt(dc, 0, 0, 16, 16, other, 0, 0, SRCCOPY) != FALSE; },
     true},
};

class DeletedWhileDrawnOn : public testing::TestWithParam<DrawCall> {};

TEST_P(DeletedWhileDrawnOn, TheDrawEndsFirstAndLaterCallsFail) {
    const DrawCall& c = GetParam();
    const win32::testing::GdiCounts before = win32::testing::gdi_counts();

    // The other DC of a block transfer, and the memory DC's own bitmap.
    HDC other = CreateCompatibleDC(nullptr);
    HBITMAP other_bmp = CreateBitmap(32, 32, 1, 32, nullptr);
    SelectObject(other, other_bmp);
    HWND hwnd = nullptr;
    HDC dc = nullptr;
    HBITMAP bmp = nullptr;
    HGDIOBJ first_bmp = nullptr;
    if (c.window) {
        hwnd = win32::testing::make_plain_window("DeletedWhileDrawnOn");
        ShowWindow(hwnd, SW_SHOW);
        dc = GetDC(hwnd);
    } else {
        dc = CreateCompatibleDC(nullptr);
        bmp = CreateBitmap(32, 32, 1, 32, nullptr);
        first_bmp = SelectObject(dc, bmp);
    }
    ASSERT_NE(dc, nullptr);
    ASSERT_NE(first_bmp == nullptr, !c.window);

    bool drew = false, drew_after = true;
    DWORD error_after = 0;
    bool deleted = false;
    std::thread drawer;
    {
        std::unique_lock lock(watch.m);
        watch.handle = dc;
        watch.inside = false;
        drawer = std::thread([&] {
            drew = c.draw(dc, other);
            std::unique_lock l(watch.m);
            watch.cv.wait_for(l, kDeadline, [&] { return deleted; });
            l.unlock();
            SetLastError(0);
            drew_after = c.draw(dc, other);
            error_after = GetLastError();
        });
        watch.drawer = drawer.get_id();
        ASSERT_TRUE(watch.cv.wait_for(lock, kDeadline, [] { return watch.inside; }))
            << "the draw never began to use its DC";
    }
    // The draw holds the DC now, and goes on once its handle is gone.
    const bool gone = c.window ? ReleaseDC(hwnd, dc) == 1 : DeleteDC(dc) != FALSE;
    {
        std::lock_guard lock(watch.m);
        deleted = true;
        watch.handle = nullptr;
    }
    watch.cv.notify_all();
    drawer.join();

    EXPECT_TRUE(gone);
    EXPECT_TRUE(drew) << "the call that began before the delete did not do its work";
    EXPECT_FALSE(drew_after) << "a call on the deleted DC did something";
    if (c.sets_error) { EXPECT_EQ(error_after, DWORD(ERROR_INVALID_HANDLE)); }
    EXPECT_EQ(GetObjectType(dc), 0u);
    // What the DC held was let go with it.
    if (bmp) { EXPECT_TRUE(DeleteObject(bmp)); }
    DeleteDC(other);
    EXPECT_TRUE(DeleteObject(other_bmp));
    if (hwnd) DestroyWindow(hwnd);
    EXPECT_EQ(win32::testing::gdi_counts().total(), before.total());
}

INSTANTIATE_TEST_SUITE_P(Calls, DeletedWhileDrawnOn, testing::ValuesIn(kCalls),
                         [](const testing::TestParamInfo<DrawCall>& i) { return std::string(i.param.name); });

}  // namespace
