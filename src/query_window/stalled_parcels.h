// Stalled parcels: the latest scan is older than a number of hours and the
// parcel is neither signed for nor failed. Scan times come from the service
// as "YYYY-MM-DD hh:mm:ss" (local time); a text that does not parse is never
// stalled.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace quillo::ui {

inline constexpr int kDefaultStalledHours = 48;

// Seconds since 1970 of a scan time, or nothing when `text` is not exactly
// "YYYY-MM-DD hh:mm:ss" with a real date and time.
std::optional<std::int64_t> ParseScanTime(std::string_view text);

// `status` column 7 and `lastTime` column 5 (GBK); `now` seconds since 1970.
bool IsStalled(std::string_view status, std::string_view lastTime, std::int64_t now, int hours);

// "已签收的不再查询": a row is left out of a run only when it is "已签收" and
// its latest scan is at least this many hours old, so a status read wrongly
// from a scan that is still moving is corrected by the next queries.
inline constexpr int kSignedQuietHours = 24;

// `status` column 7 and `lastTime` column 5 (GBK); `now` seconds since 1970.
// A time that does not parse is never settled.
bool IsSettledSignedFor(std::string_view status, std::string_view lastTime, std::int64_t now);

// The hours setting as typed; the default when it is not a whole number > 0.
int StalledHoursFromText(std::string_view text);

}  // namespace quillo::ui
