#include "query_window/stalled_parcels.h"

#include <charconv>
#include <ctime>

#include "engine/waybill_columns.h"

namespace quillo::ui {
namespace {

bool Digits(std::string_view text, size_t at, size_t count, int& value) {
    const char* first = text.data() + at;
    const char* last = first + count;
    for (const char* p = first; p != last; ++p) {
        if (*p < '0' || *p > '9') return false;
    }
    return std::from_chars(first, last, value).ec == std::errc();
}

}  // namespace

std::optional<std::int64_t> ParseScanTime(std::string_view text) {
    if (text.size() != 19 || text[4] != '-' || text[7] != '-' || text[10] != ' ' ||
        text[13] != ':' || text[16] != ':') {
        return std::nullopt;
    }
    int year, month, day, hour, minute, second;
    if (!Digits(text, 0, 4, year) || !Digits(text, 5, 2, month) || !Digits(text, 8, 2, day) ||
        !Digits(text, 11, 2, hour) || !Digits(text, 14, 2, minute) ||
        !Digits(text, 17, 2, second)) {
        return std::nullopt;
    }
    if (year < 1970 || month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 ||
        second > 59) {
        return std::nullopt;
    }
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    tm.tm_isdst = -1;
    const std::time_t seconds = std::mktime(&tm);
    // mktime moves 2024-02-30 to March: such a date is not a real one.
    if (seconds == -1 || tm.tm_mday != day || tm.tm_mon != month - 1) return std::nullopt;
    return static_cast<std::int64_t>(seconds);
}

bool IsStalled(std::string_view status, std::string_view lastTime, std::int64_t now, int hours) {
    const engine::TrackStatusTexts& texts = engine::TrackStatus();
    if (status == texts.signedFor || status == texts.queryFailed) return false;
    const std::optional<std::int64_t> scanned = ParseScanTime(lastTime);
    return scanned && now - *scanned > static_cast<std::int64_t>(hours) * 3600;
}

bool IsSettledSignedFor(std::string_view status, std::string_view lastTime, std::int64_t now) {
    if (status != engine::TrackStatus().signedFor) return false;
    const std::optional<std::int64_t> scanned = ParseScanTime(lastTime);
    return scanned && now - *scanned >= static_cast<std::int64_t>(kSignedQuietHours) * 3600;
}

int StalledHoursFromText(std::string_view text) {
    int hours = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), hours);
    if (error != std::errc() || end != text.data() + text.size() || hours <= 0) {
        return kDefaultStalledHours;
    }
    return hours;
}

}  // namespace quillo::ui
