// The rectangle helpers and the time of day, case by case as documented.
#include <windows.h>

#include <gtest/gtest.h>

#include <climits>
#include <ctime>

namespace {

bool same(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

std::string str(const RECT& r) {
    return "{" + std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
        std::to_string(r.bottom) + "}";
}

TEST(RectHelpers, SetCopyOffsetInflate) {
    RECT r{1, 2, 3, 4};
    EXPECT_TRUE(SetRect(&r, 10, 20, 5, 7));
    EXPECT_TRUE(same(r, RECT{10, 20, 5, 7}));  // kept as given, not ordered
    EXPECT_TRUE(SetRectEmpty(&r));
    EXPECT_TRUE(same(r, RECT{0, 0, 0, 0}));
    RECT c{};
    EXPECT_TRUE(CopyRect(&c, &r));
    RECT s{5, 6, 7, 8};
    EXPECT_TRUE(CopyRect(&c, &s));
    EXPECT_TRUE(same(c, s));
    EXPECT_TRUE(OffsetRect(&c, -10, 3));
    EXPECT_TRUE(same(c, RECT{-5, 9, -3, 11}));
    EXPECT_TRUE(InflateRect(&c, 2, -1));
    EXPECT_TRUE(same(c, RECT{-7, 10, -1, 10}));
    // Past the 32-bit range coordinates wrap, as Win32's do.
    RECT big{INT_MAX - 1, 0, INT_MAX, 1};
    EXPECT_TRUE(OffsetRect(&big, 2, 0));
    EXPECT_EQ(big.left, INT_MIN);
    EXPECT_FALSE(SetRect(nullptr, 0, 0, 1, 1));
    EXPECT_FALSE(SetRectEmpty(nullptr));
    EXPECT_FALSE(CopyRect(nullptr, &s));
    EXPECT_FALSE(CopyRect(&c, nullptr));
    EXPECT_FALSE(OffsetRect(nullptr, 1, 1));
    EXPECT_FALSE(InflateRect(nullptr, 1, 1));
}

TEST(RectHelpers, IntersectUnionSubtract) {
    struct Case {
        RECT a, b;
        BOOL meet;
        RECT common;
        BOOL any;
        RECT both;
        BOOL left;
        RECT rest;
    };
    const RECT zero{0, 0, 0, 0};
    const Case cases[] = {
        // Overlapping corners: nothing can be taken away as a rectangle.
        {{10, 10, 100, 100},
         {50, 50, 150, 150},
         TRUE,
         {50, 50, 100, 100},
         TRUE,
         {10, 10, 150, 150},
         TRUE,
         {10, 10, 100, 100}},
        // The second crosses the first from top to bottom at its right.
        {{10, 10, 100, 100},
         {50, 10, 150, 150},
         TRUE,
         {50, 10, 100, 100},
         TRUE,
         {10, 10, 150, 150},
         TRUE,
         {10, 10, 50, 100}},
        // ... at its left, at its top, at its bottom.
        {{10, 10, 100, 100},
         {0, 0, 40, 100},
         TRUE,
         {10, 10, 40, 100},
         TRUE,
         {0, 0, 100, 100},
         TRUE,
         {40, 10, 100, 100}},
        {{10, 10, 100, 100},
         {10, 0, 100, 30},
         TRUE,
         {10, 10, 100, 30},
         TRUE,
         {10, 0, 100, 100},
         TRUE,
         {10, 30, 100, 100}},
        {{10, 10, 100, 100},
         {5, 60, 120, 200},
         TRUE,
         {10, 60, 100, 100},
         TRUE,
         {5, 10, 120, 200},
         TRUE,
         {10, 10, 100, 60}},
        // A band through the middle would leave two pieces: nothing taken.
        {{10, 10, 100, 100},
         {40, 0, 60, 200},
         TRUE,
         {40, 10, 60, 100},
         TRUE,
         {10, 0, 100, 200},
         TRUE,
         {10, 10, 100, 100}},
        // Covered wholly: nothing left.
        {{10, 10, 100, 100}, {0, 0, 200, 200}, TRUE, {10, 10, 100, 100}, TRUE, {0, 0, 200, 200}, FALSE, zero},
        // Apart, and touching edges only.
        {{0, 0, 10, 10}, {20, 20, 30, 30}, FALSE, zero, TRUE, {0, 0, 30, 30}, TRUE, {0, 0, 10, 10}},
        {{0, 0, 10, 10}, {10, 0, 20, 10}, FALSE, zero, TRUE, {0, 0, 20, 10}, TRUE, {0, 0, 10, 10}},
        // Empty rectangles meet nothing and add nothing.
        {{5, 5, 5, 50}, {0, 0, 100, 100}, FALSE, zero, TRUE, {0, 0, 100, 100}, FALSE, {5, 5, 5, 50}},
        {{0, 0, 100, 100}, {30, 30, 20, 40}, FALSE, zero, TRUE, {0, 0, 100, 100}, TRUE, {0, 0, 100, 100}},
        {{3, 3, 3, 3}, {9, 9, 1, 1}, FALSE, zero, FALSE, zero, FALSE, {3, 3, 3, 3}},
    };
    for (const Case& c : cases) {
        RECT out{-1, -1, -1, -1};
        EXPECT_EQ(IntersectRect(&out, &c.a, &c.b), c.meet) << str(c.a) << str(c.b);
        EXPECT_TRUE(same(out, c.common)) << str(c.a) << str(c.b) << " gave " << str(out);
        out = RECT{-1, -1, -1, -1};
        EXPECT_EQ(UnionRect(&out, &c.a, &c.b), c.any) << str(c.a) << str(c.b);
        EXPECT_TRUE(same(out, c.both)) << str(c.a) << str(c.b) << " gave " << str(out);
        out = RECT{-1, -1, -1, -1};
        EXPECT_EQ(SubtractRect(&out, &c.a, &c.b), c.left) << str(c.a) << str(c.b);
        EXPECT_TRUE(same(out, c.rest)) << str(c.a) << str(c.b) << " gave " << str(out);
    }
    RECT out{}, a{0, 0, 1, 1};
    EXPECT_FALSE(IntersectRect(nullptr, &a, &a));
    EXPECT_FALSE(UnionRect(nullptr, &a, &a));
    EXPECT_FALSE(SubtractRect(&out, nullptr, &a));
}

TEST(RectHelpers, PointsEmptinessAndEquality) {
    const RECT r{10, 20, 30, 40};
    struct Pt {
        POINT p;
        BOOL in;
    };
    // Left and top edges are inside, right and bottom ones outside.
    const Pt pts[] = {{{10, 20}, TRUE}, {{29, 39}, TRUE},  {{30, 39}, FALSE}, {{29, 40}, FALSE},
                      {{9, 25}, FALSE}, {{15, 19}, FALSE}, {{20, 30}, TRUE}};
    for (const Pt& p : pts) EXPECT_EQ(PtInRect(&r, p.p), p.in) << p.p.x << "," << p.p.y;
    EXPECT_FALSE(PtInRect(nullptr, POINT{0, 0}));
    struct Em {
        RECT r;
        BOOL empty;
    };
    const Em ems[] = {{{0, 0, 1, 1}, FALSE}, {{0, 0, 0, 1}, TRUE}, {{0, 0, 1, 0}, TRUE},
                      {{5, 5, 2, 9}, TRUE},  {{5, 9, 9, 2}, TRUE}, {{-5, -5, -4, -4}, FALSE}};
    for (const Em& e : ems) EXPECT_EQ(IsRectEmpty(&e.r), e.empty) << str(e.r);
    RECT a{1, 2, 3, 4}, b{1, 2, 3, 4}, c{1, 2, 3, 5};
    EXPECT_TRUE(EqualRect(&a, &b));
    EXPECT_FALSE(EqualRect(&a, &c));
    EXPECT_FALSE(EqualRect(&a, nullptr));
}

TEST(TimeOfDay, SystemTimeIsUtcAndLocalTimeFollowsTheZone) {
    std::time_t before = std::time(nullptr);
    SYSTEMTIME utc{}, local{};
    GetSystemTime(&utc);
    GetLocalTime(&local);
    std::time_t after = std::time(nullptr);
    // The fields as the C library gives them for one of the two instants.
    auto agrees = [&](const SYSTEMTIME& st, bool is_local) {
        for (std::time_t t : {before, after}) {
            std::tm tm{};
            if (is_local) localtime_r(&t, &tm);
            else gmtime_r(&t, &tm);
            if (st.wYear == tm.tm_year + 1900 && st.wMonth == tm.tm_mon + 1 && st.wDay == tm.tm_mday &&
                st.wDayOfWeek == tm.tm_wday && st.wHour == tm.tm_hour && st.wMinute == tm.tm_min &&
                st.wSecond == std::min(tm.tm_sec, 59))
                return true;
        }
        return false;
    };
    EXPECT_TRUE(agrees(utc, false));
    EXPECT_TRUE(agrees(local, true));
    EXPECT_LT(utc.wMilliseconds, 1000);
    EXPECT_LT(local.wMilliseconds, 1000);
}

TEST(TimeOfDay, ZoneOfTheProcessIsUsed) {
    // A zone far from UTC, set for this process: the hours differ by it.
    setenv("TZ", "UTC-5", 1);
    tzset();
    SYSTEMTIME utc{}, local{};
    for (int tries = 0; tries < 3; ++tries) {
        GetSystemTime(&utc);
        GetLocalTime(&local);
        if (utc.wMinute == local.wMinute) break;  // not across a minute's end
    }
    EXPECT_EQ((utc.wHour + 5) % 24, local.wHour);
    EXPECT_EQ(utc.wMinute, local.wMinute);
    unsetenv("TZ");
    tzset();
}

}  // namespace
