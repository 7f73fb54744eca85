// Local wall-clock time and civil date arithmetic.
#include "services/ZebClock.h"

#include <chrono>
#include <ctime>
#include <mutex>

namespace {
// Reads the device's local time and does date arithmetic on it in two ways: by calendar, treating
// every day as 86400 seconds, and by real elapsed time through mktime and the device's time zone.
// Now returns gFixed when it is set and the system clock otherwise; gMutex guards gFixed, so it
// can be set from another thread.
std::mutex gMutex;
std::optional<ZebLocalDateTime> gFixed;

std::chrono::sys_days DaysOf(const ZebLocalDateTime& t) {
    using namespace std::chrono;
    return sys_days(year(t.year) / month(static_cast<unsigned>(t.month)) / day(static_cast<unsigned>(t.day)));
}

std::int64_t SecondsOf(const ZebLocalDateTime& t) {
    // The day count is widened to 64 bits before the multiplication. Example: 1970-01-02 01:01:01
    // gives 86400 + 3600 + 60 + 1 = 90061.
    return static_cast<std::int64_t>(DaysOf(t).time_since_epoch().count()) * 86400 + t.hour * 3600 + t.minute * 60 +
           t.second;
}
}  // namespace

ZebLocalDateTime ZebLocalDateTime::AtTime(int hh, int mm) const {
    ZebLocalDateTime r = *this;
    r.hour = hh;
    r.minute = mm;
    r.second = 0;
    return r;
}

ZebLocalDateTime ZebLocalDateTime::AddDays(int days) const {
    using namespace std::chrono;
    // Going through a day count makes months, years and leap days roll over: 2023-12-31 plus 1
    // becomes 2024-01-01.
    const year_month_day ymd(DaysOf(*this) + std::chrono::days(days));
    ZebLocalDateTime r = *this;
    r.year = static_cast<int>(ymd.year());
    r.month = static_cast<int>(static_cast<unsigned>(ymd.month()));
    r.day = static_cast<int>(static_cast<unsigned>(ymd.day()));
    return r;
}

std::int64_t ZebLocalDateTime::SecondsSince(const ZebLocalDateTime& earlier) const {
    return SecondsOf(*this) - SecondsOf(earlier);
}

namespace {
/// The instant of a local time; mktime decides whether daylight saving applies then (tm_isdst -1).
std::time_t InstantOf(const ZebLocalDateTime& t) {
    std::tm tm{};
    // std::tm counts years from 1900 and months from 0, so March 2024 is stored as 124 and 2.
    tm.tm_year = t.year - 1900;
    tm.tm_mon = t.month - 1;
    tm.tm_mday = t.day;
    tm.tm_hour = t.hour;
    tm.tm_min = t.minute;
    tm.tm_sec = t.second;
    tm.tm_isdst = -1;
    return std::mktime(&tm);
}
}  // namespace

std::int64_t ZebLocalDateTime::ElapsedSecondsSince(const ZebLocalDateTime& earlier) const {
    // If clocks jump ahead one hour between 01:00 and 04:00, this gives 7200 seconds where
    // SecondsSince gives 10800.
    const std::time_t a = InstantOf(*this), b = InstantOf(earlier);
    // A time the C library cannot place: fall back to the wall-clock difference.
    if (a == static_cast<std::time_t>(-1) || b == static_cast<std::time_t>(-1)) return SecondsSince(earlier);
    return static_cast<std::int64_t>(a) - static_cast<std::int64_t>(b);
}

ZebLocalDateTime ZebClock::Now() {
    {
        std::lock_guard lock(gMutex);
        if (gFixed) return *gFixed;
    }
    const std::time_t t = std::time(nullptr);
    std::tm tm{};
    // localtime_r fills the caller's own buffer, so concurrent calls do not share a result.
    localtime_r(&t, &tm);
    ZebLocalDateTime r;
    r.year = tm.tm_year + 1900;
    r.month = tm.tm_mon + 1;
    r.day = tm.tm_mday;
    r.hour = tm.tm_hour;
    r.minute = tm.tm_min;
    r.second = tm.tm_sec > 59 ? 59 : tm.tm_sec;  // a leap second reads as :59
    return r;
}

void ZebClock::SetFixedNow(std::optional<ZebLocalDateTime> now) {
    std::lock_guard lock(gMutex);
    gFixed = now;
}
