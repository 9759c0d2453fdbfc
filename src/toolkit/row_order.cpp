#include "toolkit/row_order.h"

#include <QCollator>
#include <QCollatorSortKey>
#include <QLocale>
#include <algorithm>
#include <charconv>
#include <limits>
#include <numeric>
#include <string>
#include <unordered_map>

#include "engine/waybill_columns.h"
#include "toolkit/qt_text.h"
#include "toolkit/waybill_table_model.h"

namespace quillo::toolkit {
namespace {

// Cells that are not numbers or times come before every real one.
constexpr std::int64_t kNoKey = std::numeric_limits<std::int64_t>::min();

bool Digits(std::string_view text, size_t at, size_t count, std::int64_t& value) {
    std::int64_t parsed = 0;
    for (size_t i = at; i < at + count; ++i) {
        const char c = text[i];
        if (c < '0' || c > '9') return false;
        parsed = parsed * 10 + (c - '0');
    }
    value = parsed;
    return true;
}

std::int64_t NumberKey(std::string_view text) {
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || text.empty()) return kNoKey;
    return value;
}

// One rank per distinct text, in collator order.
std::vector<std::int64_t> TextKeys(const WaybillTableModel& model, int column) {
    const int rowCount = model.RowCount();
    std::unordered_map<std::string_view, int> distinct;
    std::vector<int> textOfRow(static_cast<size_t>(rowCount));
    std::vector<std::string_view> texts;
    for (int row = 0; row < rowCount; ++row) {
        const std::string& cell = model.Cell(row, column);
        const auto [it, added] = distinct.try_emplace(cell, static_cast<int>(texts.size()));
        if (added) texts.push_back(cell);
        textOfRow[static_cast<size_t>(row)] = it->second;
    }
    QCollator collator{QLocale(QLocale::Chinese, QLocale::China)};
    collator.setNumericMode(true);
    std::vector<QCollatorSortKey> keys;
    keys.reserve(texts.size());
    for (std::string_view text : texts) keys.push_back(collator.sortKey(FromGbk(text)));
    std::vector<int> order(texts.size());
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(), [&](int a, int b) {
        const int compared = keys[static_cast<size_t>(a)].compare(keys[static_cast<size_t>(b)]);
        // Texts the collator holds equal still order by their bytes, so
        // the order never depends on which came first.
        if (compared != 0) return compared < 0;
        return texts[static_cast<size_t>(a)] < texts[static_cast<size_t>(b)];
    });
    std::vector<std::int64_t> rankOfText(texts.size());
    for (size_t i = 0; i < order.size(); ++i) {
        rankOfText[static_cast<size_t>(order[i])] = static_cast<std::int64_t>(i);
    }
    std::vector<std::int64_t> keysOfRows(static_cast<size_t>(rowCount));
    for (size_t row = 0; row < keysOfRows.size(); ++row) {
        keysOfRows[row] = rankOfText[static_cast<size_t>(textOfRow[row])];
    }
    return keysOfRows;
}

}  // namespace

SortKind SortKindOf(int column) {
    switch (column) {
        case engine::kColumnNumber:
            return SortKind::Number;
        case engine::kColumnFirstTime:
        case engine::kColumnLastTime:
            return SortKind::Time;
        default:
            return SortKind::Text;
    }
}

std::optional<std::int64_t> TimeSortKey(std::string_view text) {
    if (text.size() != 19 || text[4] != '-' || text[7] != '-' || text[10] != ' ' ||
        text[13] != ':' || text[16] != ':') {
        return std::nullopt;
    }
    std::int64_t year, month, day, hour, minute, second;
    if (!Digits(text, 0, 4, year) || !Digits(text, 5, 2, month) || !Digits(text, 8, 2, day) ||
        !Digits(text, 11, 2, hour) || !Digits(text, 14, 2, minute) ||
        !Digits(text, 17, 2, second)) {
        return std::nullopt;
    }
    return ((((year * 100 + month) * 100 + day) * 100 + hour) * 100 + minute) * 100 + second;
}

std::vector<int> SortRanks(const WaybillTableModel& model, int column, Qt::SortOrder order) {
    const int rowCount = model.RowCount();
    std::vector<std::int64_t> keys;
    switch (SortKindOf(column)) {
        case SortKind::Number:
            keys.resize(static_cast<size_t>(rowCount));
            for (int row = 0; row < rowCount; ++row) {
                keys[static_cast<size_t>(row)] = NumberKey(model.Cell(row, column));
            }
            break;
        case SortKind::Time:
            keys.resize(static_cast<size_t>(rowCount));
            for (int row = 0; row < rowCount; ++row) {
                keys[static_cast<size_t>(row)] =
                    TimeSortKey(model.Cell(row, column)).value_or(kNoKey);
            }
            break;
        case SortKind::Text:
            keys = TextKeys(model, column);
            break;
    }
    std::vector<int> rows(static_cast<size_t>(rowCount));
    std::iota(rows.begin(), rows.end(), 0);
    const auto key = [&keys](int row) { return keys[static_cast<size_t>(row)]; };
    if (order == Qt::AscendingOrder) {
        std::stable_sort(rows.begin(), rows.end(), [&](int a, int b) { return key(a) < key(b); });
    } else {
        std::stable_sort(rows.begin(), rows.end(), [&](int a, int b) { return key(a) > key(b); });
    }
    std::vector<int> ranks(static_cast<size_t>(rowCount));
    for (size_t place = 0; place < rows.size(); ++place) {
        ranks[static_cast<size_t>(rows[place])] = static_cast<int>(place);
    }
    return ranks;
}

}  // namespace quillo::toolkit
