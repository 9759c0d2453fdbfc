#include "interop/number_import.h"

#include <unordered_map>

#include "text/gbk_text.h"

namespace quillo::interop {
namespace {

constexpr std::size_t kMinWaybill = 5;
constexpr std::size_t kMaxWaybill = 40;
// Refused numbers a notice names before it says how many more there are.
constexpr std::size_t kNamedRefusals = 5;
constexpr std::size_t kMaxNamedBytes = 40;

bool IsWaybillChar(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-';
}

// Looks like a waybill number once "&" counts as one of its characters: such
// a field is taken as the number, and then refused.
bool IsCandidate(std::string_view text) {
    if (text.size() < kMinWaybill || text.size() > kMaxWaybill) return false;
    for (char c : text) {
        if (!IsWaybillChar(c) && c != '&') return false;
    }
    return true;
}

bool HasDigit(std::string_view text) {
    for (char c : text) {
        if (c >= '0' && c <= '9') return true;
    }
    return false;
}

// `text` without the one-byte characters in `drop` (walked by GBK character,
// so the second byte of a character is never taken for one of them).
std::string DropChars(std::string_view text, std::string_view drop) {
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t length = text::CharLength(text, i);
        if (length != 1 || drop.find(text[i]) == std::string_view::npos) {
            out.append(text.substr(i, length));
        }
        i += length;
    }
    return out;
}

// A number never holds spaces, TABs or line breaks.
std::string CleanNumber(std::string_view field) {
    return DropChars(text::RemoveSpaces(field), "\t\r\n");
}

// A remark is one field of a number list line: no "&", no line break.
std::string CleanRemark(std::string_view field) {
    return text::TrimSpaces(DropChars(field, "&\r\n"));
}

bool Contains(std::string_view text, char c) { return text.find(c) != std::string_view::npos; }

void Take(PickedNumbers& picked, std::string number, std::string remark) {
    if (Contains(number, '&')) {
        picked.refused.push_back(std::move(number));
    } else {
        picked.rows.emplace_back(std::move(number), std::move(remark));
    }
}

bool NamesNumberColumn(std::string_view title) {
    static const std::string names[] = {text::Gbk("运单号"), text::Gbk("快递单号"),
                                        text::Gbk("物流单号"), text::Gbk("单号")};
    for (const std::string& name : names) {
        if (title == name) return true;
    }
    return false;
}

bool NamesRemarkColumn(std::string_view title) {
    static const std::string name = text::Gbk("备注");
    return title == name;
}

std::string Bracketed(const std::vector<std::string>& parts) {
    if (parts.empty()) return {};
    std::string out = text::Gbk("（");
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) out += text::Gbk("，");
        out += parts[i];
    }
    return out + text::Gbk("）");
}

}  // namespace

bool LooksLikeWaybill(std::string_view text) { return IsCandidate(text) && !Contains(text, '&'); }

PickedNumbers PickNumbersFromRows(const std::vector<Fields>& rows) {
    constexpr std::size_t kNone = static_cast<std::size_t>(-1);
    PickedNumbers picked;
    bool first = true;
    std::size_t numberColumn = kNone;
    std::size_t remarkColumn = kNone;
    std::vector<std::string> numbers;
    for (const Fields& row : rows) {
        numbers.clear();
        std::size_t filled = 0;
        std::size_t lastFilled = kNone;
        for (std::size_t i = 0; i < row.size(); ++i) {
            numbers.push_back(CleanNumber(row[i]));
            if (!numbers.back().empty()) {
                ++filled;
                lastFilled = i;
            }
        }
        if (filled == 0) continue;
        const bool firstRow = first;
        first = false;

        std::size_t pick = kNone;
        if (numberColumn != kNone) {
            if (numberColumn < numbers.size() && IsCandidate(numbers[numberColumn])) {
                pick = numberColumn;
            }
        } else {
            for (std::size_t i = 0; i < numbers.size() && pick == kNone; ++i) {
                if (IsCandidate(numbers[i])) pick = i;
            }
        }
        if (pick == kNone) {
            // A header: the first row, with no number in it. A lone field
            // with a digit is more likely an odd number than a title.
            if (firstRow && (filled > 1 || !HasDigit(numbers[lastFilled]))) {
                picked.headerRows = 1;
                for (std::size_t i = 0; i < numbers.size(); ++i) {
                    if (numberColumn == kNone && NamesNumberColumn(numbers[i])) numberColumn = i;
                    if (remarkColumn == kNone && NamesRemarkColumn(numbers[i])) remarkColumn = i;
                }
                continue;
            }
            // A plain list: one field is the number, whatever it looks like.
            if (numberColumn != kNone || filled > 1) continue;
            pick = lastFilled;
        }

        std::string remark;
        if (remarkColumn != kNone) {
            if (remarkColumn != pick && remarkColumn < row.size())
                remark = CleanRemark(row[remarkColumn]);
        } else {
            for (std::size_t i = pick + 1; i < row.size() && remark.empty(); ++i) {
                remark = CleanRemark(row[i]);
            }
        }
        Take(picked, std::move(numbers[pick]), std::move(remark));
    }
    return picked;
}

PickedNumbers PickPastedNumbers(std::string_view gbk) {
    PickedNumbers picked;
    bool first = true;
    for (std::string& segment : text::Split(text::RemoveSpaces(gbk), "\r\n")) {
        if (segment.empty()) continue;
        const bool firstLine = first;
        first = false;
        if (text::Find(segment, "\t") == std::string::npos) {
            Take(picked, std::move(segment), std::string());
            continue;
        }
        // A spreadsheet row: number TAB remark [TAB ...].
        std::vector<std::string> fields = text::Split(segment, "\t");
        std::string number = fields.empty() ? std::string() : std::move(fields[0]);
        if (firstLine && !number.empty() && !IsCandidate(number) && !HasDigit(number)) {
            picked.headerRows = 1;
            continue;
        }
        if (number.empty()) continue;
        Take(picked, std::move(number),
             fields.size() > 1 ? DropChars(fields[1], "&\r\n") : std::string());
    }
    return picked;
}

MergedNumbers MergeNumbers(
    const std::vector<std::pair<std::string_view, std::string_view>>& existing,
    std::vector<NumberRow> incoming, bool skipDuplicates) {
    MergedNumbers merged;
    if (!skipDuplicates) {
        merged.added = std::move(incoming);
        return merged;
    }
    // Where a number is: a row of the list (inList) or an added row. The
    // added rows never move (room is reserved), so views of them stay valid.
    struct Place {
        bool inList;
        std::size_t index;
    };
    std::unordered_map<std::string_view, Place> places;
    places.reserve(existing.size() + incoming.size());
    for (std::size_t i = 0; i < existing.size(); ++i)
        places.emplace(existing[i].first, Place{true, i});
    std::vector<bool> filled(existing.size(), false);
    merged.added.reserve(incoming.size());
    for (NumberRow& row : incoming) {
        const auto found = places.find(row.first);
        if (found == places.end()) {
            merged.added.push_back(std::move(row));
            places.emplace(merged.added.back().first, Place{false, merged.added.size() - 1});
            continue;
        }
        ++merged.duplicates;
        if (row.second.empty()) continue;
        const Place place = found->second;
        if (place.inList) {
            if (existing[place.index].second.empty() && !filled[place.index]) {
                filled[place.index] = true;
                merged.remarkFills.emplace_back(place.index, std::move(row.second));
            }
        } else if (merged.added[place.index].second.empty()) {
            merged.added[place.index].second = std::move(row.second);
        }
    }
    return merged;
}

std::string ImportNotice(std::size_t added, int headerRows, int duplicates) {
    std::vector<std::string> parts;
    if (headerRows > 0) {
        parts.push_back(text::Gbk("跳过表头") + std::to_string(headerRows) + text::Gbk("行"));
    }
    if (duplicates > 0) {
        parts.push_back(text::Gbk("重复") + std::to_string(duplicates) + text::Gbk("个"));
    }
    return text::Gbk("成功导入") + std::to_string(added) + text::Gbk("个单号") + Bracketed(parts);
}

std::string PasteNotice(std::size_t saved, int headerRows, int duplicates) {
    std::vector<std::string> parts;
    if (headerRows > 0) {
        parts.push_back(text::Gbk("跳过表头") + std::to_string(headerRows) + text::Gbk("行"));
    }
    if (duplicates > 0) {
        parts.push_back(text::Gbk("跳过重复单号") + std::to_string(duplicates) + text::Gbk("个"));
    }
    return text::Gbk("单号已经成功保存，共保存") + std::to_string(saved) + text::Gbk("个单号") +
           Bracketed(parts);
}

std::string RefusedNotice(const std::vector<std::string>& refused) {
    if (refused.empty()) return {};
    std::string out = text::Gbk("；含“&”的单号未添加：");
    for (std::size_t i = 0; i < refused.size() && i < kNamedRefusals; ++i) {
        if (i > 0) out += text::Gbk("、");
        const std::string& number = refused[i];
        if (number.size() <= kMaxNamedBytes) {
            out += number;
            continue;
        }
        std::size_t cut = 0;
        while (cut < number.size()) {
            const std::size_t length = text::CharLength(number, cut);
            if (cut + length > kMaxNamedBytes) break;
            cut += length;
        }
        out += number.substr(0, cut) + text::Gbk("…");
    }
    if (refused.size() > kNamedRefusals) {
        out += text::Gbk("等") + std::to_string(refused.size()) + text::Gbk("个");
    }
    return out;
}

}  // namespace quillo::interop
