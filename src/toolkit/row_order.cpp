#include "toolkit/row_order.h"

#include <QCollator>
#include <QCollatorSortKey>
#include <QLocale>
#include <algorithm>
#include <charconv>
#include <future>
#include <limits>
#include <numeric>
#include <string>
#include <thread>
#include <unordered_map>

#include "engine/waybill_columns.h"
#include "text/scan_time.h"
#include "toolkit/qt_text.h"
#include "toolkit/waybill_table_model.h"

namespace quillo::toolkit {
namespace {

// Cells that are not numbers or times come before every real one.
constexpr std::int64_t kNoKey = std::numeric_limits<std::int64_t>::min();

std::int64_t NumberKey(std::string_view text) {
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || text.empty()) return kNoKey;
    return value;
}

bool IsAlnum(std::string_view text) {
    for (const char c : text) {
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))) {
            return false;
        }
    }
    return true;
}

char Folded(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// A byte string that orders as the collator orders texts of ASCII letters and
// digits only (waybill numbers): runs of digits by their value, before
// letters, letters regardless of case, then lower case first. Building and
// comparing these for 100 000 numbers takes a fraction of the time their
// collation keys would.
std::string AlnumKey(std::string_view text) {
    std::string key;
    key.reserve(text.size() * 2 + 4);
    for (size_t i = 0; i < text.size();) {
        if (IsDigit(text[i])) {
            size_t first = i;
            while (first < text.size() && text[first] == '0') ++first;
            size_t end = first;
            while (end < text.size() && IsDigit(text[end])) ++end;
            if (end == first && first > i) first = end - 1;  // a run of zeros is 0
            key += '\x01';
            key += static_cast<char>(std::min<size_t>(end - first, 0xFF));
            key.append(text.substr(first, end - first));
            i = std::max(end, first + 1);
            continue;
        }
        key += Folded(text[i]);
        ++i;
    }
    key += '\0';
    for (const char c : text) key += (c >= 'A' && c <= 'Z') ? '1' : '0';
    key += '\0';
    key.append(text);
    return key;
}

// Collation keys of `texts`, built on two threads when there are many (each
// thread with a collator of its own).
std::vector<QCollatorSortKey> CollationKeys(const std::vector<std::string_view>& texts) {
    const auto build = [&texts](size_t begin, size_t end) {
        QCollator collator{QLocale(QLocale::Chinese, QLocale::China)};
        collator.setNumericMode(true);
        std::vector<QCollatorSortKey> keys;
        keys.reserve(end - begin);
        for (size_t i = begin; i < end; ++i) keys.push_back(collator.sortKey(FromGbk(texts[i])));
        return keys;
    };
    constexpr size_t kSplitFrom = 4096;
    if (texts.size() < kSplitFrom || std::thread::hardware_concurrency() < 2) {
        return build(0, texts.size());
    }
    const size_t half = texts.size() / 2;
    auto second = std::async(std::launch::async, build, half, texts.size());
    std::vector<QCollatorSortKey> keys = build(0, half);
    std::vector<QCollatorSortKey> rest = second.get();
    keys.insert(keys.end(), std::make_move_iterator(rest.begin()),
                std::make_move_iterator(rest.end()));
    return keys;
}

// One rank per distinct text, in collator order.
std::vector<std::int64_t> TextKeys(const WaybillTableModel& model, int column) {
    const int rowCount = model.RowCount();
    std::unordered_map<std::string_view, int> distinct;
    std::vector<int> textOfRow(static_cast<size_t>(rowCount));
    std::vector<std::string_view> texts;
    for (int row = 0; row < rowCount; ++row) {
        const std::string_view cell = model.Cell(row, column);
        const auto [it, added] = distinct.try_emplace(cell, static_cast<int>(texts.size()));
        if (added) texts.push_back(cell);
        textOfRow[static_cast<size_t>(row)] = it->second;
    }
    std::vector<int> order(texts.size());
    std::iota(order.begin(), order.end(), 0);
    if (std::all_of(texts.begin(), texts.end(), IsAlnum)) {
        std::vector<std::string> keys;
        keys.reserve(texts.size());
        for (std::string_view text : texts) keys.push_back(AlnumKey(text));
        std::sort(order.begin(), order.end(), [&](int a, int b) {
            return keys[static_cast<size_t>(a)] < keys[static_cast<size_t>(b)];
        });
    } else {
        const std::vector<QCollatorSortKey> keys = CollationKeys(texts);
        std::sort(order.begin(), order.end(), [&](int a, int b) {
            const int compared = keys[static_cast<size_t>(a)].compare(keys[static_cast<size_t>(b)]);
            // Texts the collator holds equal still order by their bytes, so
            // the order never depends on which came first.
            if (compared != 0) return compared < 0;
            return texts[static_cast<size_t>(a)] < texts[static_cast<size_t>(b)];
        });
    }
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
    return text::ScanTimeKey(text);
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
        case SortKind::Text: {
            // Ranks of distinct texts: a counting sort keeps equal texts in
            // list order in both directions.
            keys = TextKeys(model, column);
            std::int64_t distinct = 0;
            for (std::int64_t key : keys) distinct = std::max(distinct, key + 1);
            std::vector<int> start(static_cast<size_t>(distinct) + 1, 0);
            for (std::int64_t key : keys) {
                const std::int64_t bucket = order == Qt::AscendingOrder ? key : distinct - 1 - key;
                ++start[static_cast<size_t>(bucket) + 1];
            }
            for (size_t i = 1; i < start.size(); ++i) start[i] += start[i - 1];
            std::vector<int> ranks(static_cast<size_t>(rowCount));
            for (int row = 0; row < rowCount; ++row) {
                const std::int64_t key = keys[static_cast<size_t>(row)];
                const std::int64_t bucket = order == Qt::AscendingOrder ? key : distinct - 1 - key;
                ranks[static_cast<size_t>(row)] = start[static_cast<size_t>(bucket)]++;
            }
            return ranks;
        }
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
