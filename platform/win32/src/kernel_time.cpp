// The time of day as SYSTEMTIME: GetSystemTime in UTC, GetLocalTime in the
// time zone of the process.
#include <windows.h>

#include <ctime>

namespace {

void fill(LPSYSTEMTIME st, bool local) {
    if (!st) return;
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    std::tm t{};
    const std::time_t secs = now.tv_sec;
    if (!(local ? localtime_r(&secs, &t) : gmtime_r(&secs, &t))) {
        *st = SYSTEMTIME{};
        return;
    }
    st->wYear = WORD(t.tm_year + 1900);
    st->wMonth = WORD(t.tm_mon + 1);
    st->wDayOfWeek = WORD(t.tm_wday);
    st->wDay = WORD(t.tm_mday);
    st->wHour = WORD(t.tm_hour);
    st->wMinute = WORD(t.tm_min);
    // A leap second reads as the last second of its minute.
    st->wSecond = WORD(t.tm_sec > 59 ? 59 : t.tm_sec);
    st->wMilliseconds = WORD(now.tv_nsec / 1000000);
}

}  // namespace

void WINAPI GetSystemTime(LPSYSTEMTIME lpSystemTime) { fill(lpSystemTime, false); }

void WINAPI GetLocalTime(LPSYSTEMTIME lpSystemTime) { fill(lpSystemTime, true); }
