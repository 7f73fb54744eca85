// The device's local wall-clock time for the facade's schedules, with a seam that tests can set.
#pragma once

#include <cstdint>
#include <optional>

/// A local calendar date and time of day, as the device shows it.
struct ZebLocalDateTime {
    int year = 1970;
    int month = 1;  ///< 1..12
    int day = 1;    ///< 1..31
    int hour = 0;   ///< 0..23
    int minute = 0;
    int second = 0;

    /// The same date at hh:mm:00.
    ZebLocalDateTime AtTime(int hh, int mm) const;
    /// `days` calendar days later (or earlier), same time of day; months and years roll over.
    ZebLocalDateTime AddDays(int days) const;
    /// Whole seconds from `earlier` to this, counting wall-clock time as it reads (no daylight-saving
    /// jumps), negative when this is earlier.
    std::int64_t SecondsSince(const ZebLocalDateTime& earlier) const;
    /// Real seconds that pass from `earlier` to this, both read as local times of the device's time zone:
    /// a daylight-saving change between them is counted (a local time skipped by the change counts as the
    /// time after it).
    std::int64_t ElapsedSecondsSince(const ZebLocalDateTime& earlier) const;

    bool operator==(const ZebLocalDateTime&) const = default;
};

class ZebClock {
public:
    /// The local time now, or the fixed time set by tests.
    static ZebLocalDateTime Now();
    /// Fixes Now() (tests); nullopt goes back to the device clock.
    static void SetFixedNow(std::optional<ZebLocalDateTime> now);
};
