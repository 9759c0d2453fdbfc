#include "numbers/number_finder.h"

namespace quillo::numbers {
namespace {

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool IsLeadByte(char c) { return static_cast<unsigned char>(c) >= 0x80; }

// Compares `part` with `text` from `at`, letter case aside; `at` is a
// character boundary of `text`.
bool MatchesAt(std::string_view text, std::size_t at, std::string_view part) {
    if (text.size() - at < part.size()) return false;
    for (std::size_t i = 0; i < part.size(); ++i) {
        const char a = text[at + i];
        const char b = part[i];
        if (IsLeadByte(a) && i + 1 < part.size()) {
            // A two-byte character: both bytes exactly (a trail byte can
            // look like an ASCII letter).
            if (a != b || text[at + i + 1] != part[i + 1]) return false;
            ++i;
            continue;
        }
        if (Lower(a) != Lower(b)) return false;
    }
    return true;
}

}  // namespace

bool NumberFinder::EqualsIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && MatchesAt(a, 0, b);
}

bool NumberFinder::ContainsIgnoringCase(std::string_view text, std::string_view part) {
    if (part.empty()) return false;
    for (std::size_t at = 0; at < text.size(); at += IsLeadByte(text[at]) ? 2 : 1) {
        if (MatchesAt(text, at, part)) return true;
    }
    return false;
}

bool NumberFinder::DetailsMatch(const NumberDetails& details, std::string_view wanted) {
    if (wanted.empty()) return false;
    if (ContainsIgnoringCase(details.recipient, wanted)) return true;
    constexpr std::size_t kShortestTail = 4;
    if (!details.order_id.empty() &&
        (EqualsIgnoringCase(details.order_id, wanted) ||
         (wanted.size() >= kShortestTail && details.order_id.size() > wanted.size() &&
          EqualsIgnoringCase(std::string_view(details.order_id).substr(
                                 details.order_id.size() - wanted.size()),
                             wanted)))) {
        return true;
    }
    const bool fourDigits =
        wanted.size() == 4 &&
        wanted.find_first_not_of("0123456789") == std::string_view::npos;
    return fourDigits && details.phone_tail == wanted;
}

int NumberFinder::FindFrom(int rowCount, const NumberAt& numberAt, std::string_view wanted,
                           int after, const DetailsAt& detailsAt) {
    if (rowCount <= 0) return -1;
    const int start = after >= 0 && after < rowCount ? after + 1 : 0;
    const auto scan = [&](auto matches) {
        for (int step = 0; step < rowCount; ++step) {
            const int row = (start + step) % rowCount;
            if (matches(numberAt(row))) return row;
        }
        return -1;
    };
    const auto scanRows = [&](auto matches) {
        for (int step = 0; step < rowCount; ++step) {
            const int row = (start + step) % rowCount;
            if (matches(row)) return row;
        }
        return -1;
    };
    const int exact =
        scan([wanted](std::string_view number) { return EqualsIgnoringCase(number, wanted); });
    if (exact >= 0) return exact;
    if (!detailsAt) {
        return scan(
            [wanted](std::string_view number) { return ContainsIgnoringCase(number, wanted); });
    }
    return scanRows([&](int row) {
        if (ContainsIgnoringCase(numberAt(row), wanted)) return true;
        const NumberDetails* details = detailsAt(row);
        return details != nullptr && DetailsMatch(*details, wanted);
    });
}

int NumberFinder::FindNext(int rowCount, const NumberAt& numberAt, const std::string& wanted,
                           int selectedRow, const DetailsAt& detailsAt) {
    const bool again = searched_ && wanted == lastWanted_;
    lastWanted_ = wanted;
    searched_ = true;
    return FindFrom(rowCount, numberAt, wanted, again ? selectedRow : -1, detailsAt);
}

}  // namespace quillo::numbers
