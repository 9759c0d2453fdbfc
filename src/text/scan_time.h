// Scan times as the tracking service writes them: "YYYY-MM-DD hh:mm:ss",
// local time, GBK digits only. This is the one reader of such a text in the
// program: the stalled rule, the quota saver, sorting by a time column and
// the statistics all go through it, so a date that is not a real one
// (2024-02-30, 24:00:00) is refused everywhere alike.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string_view>

namespace quillo::text {

struct ScanTime {
    int year = 0;
    int month = 0;
    int day = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;
};

// The fields of `text`, or nothing when it is not exactly
// "YYYY-MM-DD hh:mm:ss" naming a real date (year 1970 or later) and time.
std::optional<ScanTime> ReadScanTime(std::string_view text);

// The wall-clock time of `text` as seconds from 1970-01-01 00:00:00 of the
// same clock, with no time zone involved: keys order as the times do and
// cost no conversion, so a list of millions is compared quickly.
std::optional<std::int64_t> ScanTimeKey(std::string_view text);
std::int64_t WallClockKey(const ScanTime& time);
// The key of the local wall-clock time at `secondsSince1970`.
std::int64_t LocalWallClockKey(std::int64_t secondsSince1970);

// Seconds since 1970 of the local time `text`, or nothing as ReadScanTime.
std::optional<std::int64_t> ParseScanTime(std::string_view text);

// Held around every call that reads the process's time zone (mktime,
// localtime_r): glibc keeps its own lock there, which the thread sanitizer
// cannot see, so workers converting times at once read as a race on the
// zone's state. One lock for the program's own calls keeps them ordered.
std::mutex& TimeZoneMutex();

}  // namespace quillo::text
