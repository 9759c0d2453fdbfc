#include "numbers/number_intake.h"

#include <algorithm>
#include <optional>
#include <unordered_map>
#include <unordered_set>

#include "numbers/waybill_shape.h"
#include "text/gbk_text.h"

namespace quillo::numbers {
namespace {

constexpr std::size_t kNone = static_cast<std::size_t>(-1);
// Rows searched for a header, and rows whose content chooses the column.
constexpr std::size_t kHeaderRows = 10;
constexpr std::size_t kSampleRows = 50;
// Cells and lines a notice names before it cuts the list short.
constexpr std::size_t kNamedRefusals = 2;
constexpr std::size_t kNamedLines = 5;
constexpr std::size_t kMaxNamedBytes = 40;

std::string_view CellAt(const SheetRow& row, std::size_t column) {
    return column < row.cells.size() ? std::string_view(row.cells[column]) : std::string_view();
}

bool IsTotalsRow(const SheetRow& row) {
    for (const std::string& cell : row.cells) {
        if (!cell.empty() && IsTotalsText(CleanNumber(cell))) return true;
    }
    return false;
}

using Columns = ColumnChoice;

// The remark and customer columns a title row names (the number column
// aside); the first column of each kind wins.
// A title that names a kind whose column was taken already is noted as a
// column the import could not place.
void TakeTitles(const Cells& titles, Columns& columns) {
    for (std::size_t i = 0; i < titles.size(); ++i) {
        if (i == columns.number || titles[i].empty()) continue;
        const std::string_view title = titles[i];
        std::size_t* kind = nullptr;
        if (NamesRemarkColumn(title)) {
            kind = &columns.remark;
        } else if (NamesPhoneColumn(title)) {
            kind = &columns.phone;
        } else if (NamesOrderColumn(title)) {
            kind = &columns.order;
        } else if (NamesRecipientColumn(title)) {
            kind = &columns.recipient;
        } else if (NamesCarrierColumn(title)) {
            kind = &columns.carrier;
        }
        if (kind == nullptr) continue;
        if (*kind == kNone) {
            *kind = i;
        } else {
            columns.unplaced.push_back(CleanDetailValue(title));
        }
    }
}

std::size_t FilledCells(const SheetRow& row) {
    return static_cast<std::size_t>(
        std::count_if(row.cells.begin(), row.cells.end(),
                      [](const std::string& cell) { return !CleanNumber(cell).empty(); }));
}

// A header row: a cell names the number column, and it is not the only
// filled cell of its row (a merged title, "2026年12月 快递单号明细表", names
// the column too but heads nothing).
struct HeaderCandidate {
    std::size_t row;
    std::vector<std::size_t> numberColumns;  // the cells that name it, in order
};

// How well the rows [from, to) fill `column`: 2 when a cell there looks
// like a waybill number, 1 when one can at least be a number, else 0.
int ColumnContent(const std::vector<SheetRow>& rows, std::size_t column, std::size_t from,
                  std::size_t to) {
    int best = 0;
    for (std::size_t r = from; r < to && r < rows.size(); ++r) {
        const std::string cell = CleanNumber(CellAt(rows[r], column));
        if (cell.empty()) continue;
        if (LooksLikeWaybill(cell)) return 2;
        if (ShapeOf(cell) == NumberShape::kNumber) best = 1;
    }
    return best;
}

// The header is the first candidate whose number column is filled, below
// it and above the next candidate, with waybill numbers; failing that, with
// anything that can be a number. A candidate whose column holds neither is
// a title or a note, and the next one is tried. With `anyCandidate`, the last
// candidate is taken when none is filled at all (its rows are then named as
// what they are, not numbers).
std::optional<Columns> FromHeader(const std::vector<SheetRow>& rows, bool anyCandidate) {
    std::vector<HeaderCandidate> candidates;
    for (std::size_t r = 0; r < rows.size() && r < kHeaderRows; ++r) {
        HeaderCandidate candidate{r, {}};
        const Cells& cells = rows[r].cells;
        for (std::size_t i = 0; i < cells.size(); ++i) {
            if (NamesNumberColumn(cells[i])) candidate.numberColumns.push_back(i);
        }
        if (!candidate.numberColumns.empty() && FilledCells(rows[r]) >= 2) {
            candidates.push_back(std::move(candidate));
        }
    }
    if (candidates.empty()) return std::nullopt;
    const auto columnsOf = [&rows](std::size_t r, std::size_t number) {
        Columns columns;
        columns.number = number;
        columns.firstData = r + 1;
        TakeTitles(rows[r].cells, columns);
        return columns;
    };
    for (const int wanted : {2, 1}) {
        for (std::size_t c = 0; c < candidates.size(); ++c) {
            const std::size_t from = candidates[c].row + 1;
            const std::size_t to =
                c + 1 < candidates.size() ? candidates[c + 1].row : from + kSampleRows;
            for (const std::size_t column : candidates[c].numberColumns) {
                if (ColumnContent(rows, column, from, to) >= wanted) {
                    return columnsOf(candidates[c].row, column);
                }
            }
        }
    }
    if (!anyCandidate) return std::nullopt;
    const HeaderCandidate& last = candidates.back();
    return columnsOf(last.row, last.numberColumns.front());
}

struct ColumnStats {
    std::size_t looksLike = 0;
    std::size_t length = 0;  // of its all-digit cells, while they share one
    bool allDigitsOneLength = true;
    bool allPhones = true;
};

// The column chosen by content, or nothing when no cell looks like a number.
// `looks` is the test a cell must pass.
std::optional<Columns> FromContent(const std::vector<SheetRow>& rows,
                                   bool (*looks)(std::string_view cleaned)) {
    std::size_t first = kNone;
    for (std::size_t r = 0; r < rows.size() && first == kNone; ++r) {
        for (const std::string& cell : rows[r].cells) {
            if (looks(CleanNumber(cell))) {
                first = r;
                break;
            }
        }
    }
    if (first == kNone) return std::nullopt;
    std::vector<ColumnStats> stats;
    for (std::size_t r = first; r < rows.size() && r < first + kSampleRows; ++r) {
        const Cells& cells = rows[r].cells;
        if (stats.size() < cells.size()) stats.resize(cells.size());
        for (std::size_t i = 0; i < cells.size(); ++i) {
            const std::string cell = CleanNumber(cells[i]);
            if (!looks(cell)) continue;
            ColumnStats& column = stats[i];
            if (column.looksLike == 0) column.length = cell.size();
            ++column.looksLike;
            if (!AllDigits(cell) || cell.size() != column.length) column.allDigitsOneLength = false;
            if (!LooksLikePhone(cell)) column.allPhones = false;
        }
    }
    // The titles, when the row just above the numbers has them.
    const SheetRow* titles = first > 0 ? &rows[first - 1] : nullptr;
    Columns columns;
    columns.firstData = first;
    // Lower ranks win: a mixed column, then digits of one length, then phones.
    int bestRank = 3;
    std::size_t bestCount = 0;
    for (std::size_t i = 0; i < stats.size(); ++i) {
        if (stats[i].looksLike == 0) continue;
        if (titles != nullptr && NamesOtherNumberColumn(CellAt(*titles, i))) continue;
        const int rank = stats[i].allPhones ? 2 : stats[i].allDigitsOneLength ? 1 : 0;
        if (rank < bestRank || (rank == bestRank && stats[i].looksLike > bestCount)) {
            bestRank = rank;
            bestCount = stats[i].looksLike;
            columns.number = i;
        }
    }
    if (columns.number == kNone) return columns;
    if (titles != nullptr) {
        TakeTitles(titles->cells, columns);
    } else {
        // No titles: the cell right of the number is its remark.
        columns.remark = columns.number + 1;
    }
    return columns;
}

// Short numbers ("YT12"): what can be a number at all, when nothing looks
// like a waybill number.
bool CanBeNumber(std::string_view cleaned) {
    return !cleaned.empty() && ShapeOf(cleaned) == NumberShape::kNumber;
}

// A list of one cell per row: that cell is the number. A first row that
// cannot be a number is its title.
std::optional<Columns> AsPlainList(const std::vector<SheetRow>& rows) {
    std::size_t column = kNone;
    for (const SheetRow& row : rows) {
        for (std::size_t i = 0; i < row.cells.size(); ++i) {
            if (row.cells[i].empty() || CleanNumber(row.cells[i]).empty()) continue;
            if (column != kNone && column != i) return std::nullopt;
            column = i;
        }
    }
    if (column == kNone) return std::nullopt;
    Columns columns;
    columns.number = column;
    if (rows.size() > 1 && !IsTotalsRow(rows[0]) &&
        ShapeOf(CleanNumber(CellAt(rows[0], column))) == NumberShape::kNotNumber) {
        bool digit = false;
        for (char c : CellAt(rows[0], column)) digit = digit || (c >= '0' && c <= '9');
        if (!digit) columns.firstData = 1;
    }
    return columns;
}

void TakeRow(const SheetRow& row, const Columns& columns, PickedNumbers& picked) {
    std::string number = CleanNumber(CellAt(row, columns.number));
    if (number.empty()) {
        if (IsTotalsRow(row)) {
            ++picked.totalsRows;
        } else {
            ++picked.emptyRows;
        }
        return;
    }
    switch (ShapeOf(number)) {
        case NumberShape::kNumber: {
            std::string remark;
            if (columns.remark != kNone && columns.remark != columns.number) {
                remark = CleanRemark(CellAt(row, columns.remark));
                if (!remark.empty() && row.IsLossy(columns.remark)) {
                    // The number list file holds GBK only.
                    remark = text::Gb18030ToGbk(remark);
                    picked.lossyRemarks.push_back(row.line);
                }
            }
            NumberDetails details;
            if (columns.recipient != kNone) {
                details.recipient = CleanDetailValue(CellAt(row, columns.recipient));
            }
            if (columns.order != kNone) {
                details.order_id = CleanDetailValue(CleanNumber(CellAt(row, columns.order)));
            }
            if (columns.phone != kNone) details.phone_tail = PhoneTail(CellAt(row, columns.phone));
            if (columns.carrier != kNone) {
                details.carrier = CleanDetailValue(CellAt(row, columns.carrier));
            }
            if (!details.Empty()) MergeDetails(picked.details[number], details);
            picked.rows.emplace_back(std::move(number), std::move(remark));
            break;
        }
        case NumberShape::kHasAmpersand:
            picked.withAmpersand.push_back(std::move(number));
            break;
        case NumberShape::kNotNumber:
            if (IsTotalsRow(row)) {
                ++picked.totalsRows;
            } else {
                picked.refused.push_back(std::move(number));
            }
            break;
    }
}

void TakeRows(const std::vector<SheetRow>& rows, const Columns& columns, PickedNumbers& picked) {
    picked.headerRows = static_cast<int>(columns.firstData);
    picked.unplacedColumns = columns.unplaced;
    for (std::size_t r = columns.firstData; r < rows.size(); ++r) TakeRow(rows[r], columns, picked);
}

// The start of `text` that fits kMaxNamedBytes, whole characters only.
std::string Named(const std::string& text) {
    if (text.size() <= kMaxNamedBytes) return text;
    std::size_t cut = 0;
    while (cut < text.size()) {
        const std::size_t length = text::CharLength(text, cut);
        if (cut + length > kMaxNamedBytes) break;
        cut += length;
    }
    return text.substr(0, cut) + text::Gbk("…");
}

std::string Brackets(const PickedNumbers& picked, int duplicates) {
    std::vector<std::string> skipped;
    const auto count = [&skipped](int n, const char* what) {
        if (n > 0) skipped.push_back(text::Gbk(what) + std::to_string(n) + text::Gbk("行"));
    };
    count(picked.headerRows, "表头");
    count(picked.totalsRows, "合计");
    count(picked.emptyRows, "无单号");
    std::string out;
    if (!skipped.empty()) {
        out = text::Gbk("跳过");
        for (std::size_t i = 0; i < skipped.size(); ++i) {
            if (i > 0) out += text::Gbk("、");
            out += skipped[i];
        }
    }
    if (duplicates > 0) {
        if (!out.empty()) out += text::Gbk("，");
        out += text::Gbk("重复") + std::to_string(duplicates) + text::Gbk("个");
    }
    return out.empty() ? out : text::Gbk("（") + out + text::Gbk("）");
}

std::string NameList(const std::vector<std::string>& texts) {
    std::string out;
    for (std::size_t i = 0; i < texts.size() && i < kNamedRefusals; ++i) {
        if (i > 0) out += text::Gbk("、");
        out += Named(texts[i]);
    }
    if (texts.size() > kNamedRefusals) out += text::Gbk("…");
    return out;
}

}  // namespace

PickedNumbers PickNumbersFromRows(const std::vector<SheetRow>& rows) {
    PickedNumbers picked;
    if (rows.empty()) return picked;
    std::optional<Columns> columns = FromHeader(rows, false);
    if (!columns) columns = FromContent(rows, LooksLikeWaybill);
    if (!columns) columns = FromHeader(rows, true);
    if (!columns) columns = AsPlainList(rows);
    if (!columns) columns = FromContent(rows, CanBeNumber);
    if (!columns || columns->number == kNone) {
        picked.noNumberColumn = true;
        return picked;
    }
    TakeRows(rows, *columns, picked);
    return picked;
}

std::optional<ColumnChoice> ChooseColumns(const std::vector<SheetRow>& first) {
    if (first.size() < kChoiceRows) return std::nullopt;
    // A header within the first rows decides over the rows just below it;
    // a choice by content over the sample rows below the first number.
    if (std::optional<Columns> columns = FromHeader(first, false)) return columns;
    std::optional<Columns> columns = FromContent(first, LooksLikeWaybill);
    if (columns && columns->number != kNone && columns->firstData + kSampleRows <= first.size()) {
        return columns;
    }
    return std::nullopt;
}

std::vector<std::size_t> ColumnChoice::Kept() const {
    std::vector<std::size_t> kept;
    for (const std::size_t column : {number, remark, recipient, order, phone, carrier}) {
        if (column != kNone && std::find(kept.begin(), kept.end(), column) == kept.end()) {
            kept.push_back(column);
        }
    }
    std::sort(kept.begin(), kept.end());
    return kept;
}

NumberPicker::NumberPicker(const ColumnChoice& columns) : columns_(columns) {
    picked_.headerRows = static_cast<int>(columns.firstData);
    picked_.unplacedColumns = columns.unplaced;
}

void NumberPicker::Take(const SheetRow& row) {
    if (seen_++ < columns_.firstData) return;
    TakeRow(row, columns_, picked_);
}

PickedNumbers NumberPicker::Finish() { return std::move(picked_); }

bool IsTotalsCell(std::string_view cell) { return !cell.empty() && IsTotalsText(CleanNumber(cell)); }

SheetRow RowOfUtf8Cells(std::string_view line, char separator, std::size_t lineNumber) {
    SheetRow row;
    row.line = lineNumber;
    const auto marks = [](std::string_view s) { return std::count(s.begin(), s.end(), '?'); };
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = line.find(separator, start);
        const std::string_view cell = line.substr(
            start, end == std::string_view::npos ? std::string_view::npos : end - start);
        std::string gbk = text::Utf8ToGb18030(cell);
        // Characters GBK lacks, or an invalid sequence that became a '?'.
        if (text::HasFourByteCharacter(gbk) || marks(gbk) != marks(cell)) {
            row.lossyCells.push_back(row.cells.size());
        }
        row.cells.push_back(std::move(gbk));
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return row;
}

PickedNumbers PickPastedNumbers(std::string_view utf8) {
    if (utf8.find('\t') == std::string_view::npos) {
        // One number per line: spaces removed, lines cut at CR LF.
        PickedNumbers picked;
        for (std::string& segment :
             text::Split(text::RemoveSpaces(text::Utf8ToGbk(utf8)), "\r\n")) {
            if (segment.empty()) continue;
            switch (ShapeOf(segment)) {
                case NumberShape::kNumber:
                    picked.rows.emplace_back(std::move(segment), std::string());
                    break;
                case NumberShape::kHasAmpersand:
                    picked.withAmpersand.push_back(std::move(segment));
                    break;
                case NumberShape::kNotNumber:
                    picked.refused.push_back(std::move(segment));
                    break;
            }
        }
        return picked;
    }
    // Spreadsheet rows: cells at TABs.
    std::vector<SheetRow> rows;
    std::size_t lineNumber = 0;
    std::size_t start = 0;
    while (start < utf8.size()) {
        std::size_t end = utf8.find('\n', start);
        if (end == std::string_view::npos) end = utf8.size();
        std::string_view line = utf8.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        start = end + 1;
        ++lineNumber;
        SheetRow row = RowOfUtf8Cells(line, '\t', lineNumber);
        const bool any = std::any_of(row.cells.begin(), row.cells.end(),
                                     [](const std::string& cell) { return !cell.empty(); });
        if (any) rows.push_back(std::move(row));
    }
    return PickNumbersFromRows(rows);
}

MergedNumbers MergeNumbers(
    const std::vector<std::pair<std::string_view, std::string_view>>& existing,
    std::vector<NumberRow> incoming, bool skipDuplicates) {
    MergedNumbers merged;
    if (!skipDuplicates) {
        std::unordered_set<std::string_view> seen;
        seen.reserve(existing.size() + incoming.size());
        for (const auto& row : existing) seen.insert(row.first);
        for (const NumberRow& row : incoming) {
            if (!seen.insert(row.first).second) ++merged.duplicates;
        }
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
                merged.remarkFills.push_back(
                    RemarkFill{place.index, std::move(row.first), std::move(row.second)});
            }
        } else if (merged.added[place.index].second.empty()) {
            merged.added[place.index].second = std::move(row.second);
        }
    }
    return merged;
}

std::string LeftOutNotice(const PickedNumbers& picked) {
    std::string out;
    if (picked.noNumberColumn) out += text::Gbk("；没有找到运单号列，请在表头注明“运单号”");
    if (!picked.refused.empty()) {
        out += text::Gbk("；未添加") + std::to_string(picked.refused.size()) +
               text::Gbk("行（不是运单号）：") + NameList(picked.refused);
    }
    if (!picked.withAmpersand.empty()) {
        out += text::Gbk("；含“&”的单号未添加：") + NameList(picked.withAmpersand);
    }
    if (!picked.unplacedColumns.empty()) {
        out += text::Gbk("；表头中的");
        for (std::size_t i = 0; i < picked.unplacedColumns.size() && i < kNamedRefusals; ++i) {
            if (i > 0) out += text::Gbk("、");
            out += text::Gbk("“") + Named(picked.unplacedColumns[i]) + text::Gbk("”");
        }
        if (picked.unplacedColumns.size() > kNamedRefusals) out += text::Gbk("等");
        out += text::Gbk("列未导入（同类的列只取第一列）");
    }
    if (!picked.lossyRemarks.empty()) {
        out += text::Gbk("；第");
        for (std::size_t i = 0; i < picked.lossyRemarks.size() && i < kNamedLines; ++i) {
            if (i > 0) out += text::Gbk("、");
            out += std::to_string(picked.lossyRemarks[i]);
        }
        if (picked.lossyRemarks.size() > kNamedLines) {
            out += text::Gbk("等") + std::to_string(picked.lossyRemarks.size());
        }
        out += text::Gbk("行的备注含有无法保存的字符（已改为“?”）");
    }
    return out;
}

std::string DuplicatesNotice(int duplicates, bool skipped) {
    if (duplicates <= 0) return {};
    const std::string lead = text::Gbk("有") + std::to_string(duplicates) + text::Gbk("个单号已在列表中");
    return lead + text::Gbk(skipped ? "，已跳过（跳过重复单号）"
                                    : "，仍已添加；勾选“跳过重复单号”可不再重复添加");
}

bool NeedsAttention(const PickedNumbers& picked) {
    return picked.noNumberColumn || !picked.refused.empty() || !picked.withAmpersand.empty() ||
           !picked.lossyRemarks.empty();
}

std::string ImportNotice(std::size_t added, const PickedNumbers& picked, int duplicates) {
    return text::Gbk("新增") + std::to_string(added) + text::Gbk("个单号") +
           Brackets(picked, duplicates) + LeftOutNotice(picked);
}

std::string PasteNotice(std::size_t saved, const PickedNumbers& picked, int duplicates) {
    return text::Gbk("单号已经成功保存，共保存") + std::to_string(saved) + text::Gbk("个单号") +
           Brackets(picked, duplicates) + LeftOutNotice(picked);
}

}  // namespace quillo::numbers
