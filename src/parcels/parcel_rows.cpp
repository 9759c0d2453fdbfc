#include "parcels/parcel_rows.h"

#include <algorithm>

namespace quillo::parcels {
namespace {

const std::string& EmptyText() {
    static const std::string empty;
    return empty;
}

// Where a column's text lies in Answer::cells, or -1 for the columns every
// record holds itself.
constexpr int AnswerIndex(int column) {
    if (column >= engine::kColumnCarrier && column <= engine::kColumnStatus) {
        return column - engine::kColumnCarrier;
    }
    return column == engine::kColumnRoute ? 6 : -1;
}
static_assert(AnswerIndex(engine::kColumnRoute) == 6 && AnswerIndex(engine::kColumnStatus) == 5);

// Columns a row's family reads.
constexpr bool FamilyColumn(int column) {
    return column == engine::kColumnCarrier || column == engine::kColumnLastTime ||
           column == engine::kColumnLastContent || column == engine::kColumnStatus;
}

}  // namespace

ParcelRows::ParcelRows() = default;
ParcelRows::~ParcelRows() = default;

const std::string& ParcelRows::NotLoaded() {
    static const std::string marker("\0not loaded\0", 12);
    return marker;
}

const std::string& ParcelRows::CellOf(const Record& record, int column) {
    switch (column) {
        case engine::kColumnNumber:
            return record.number;
        case engine::kColumnWaybill:
            return record.waybill;
        case engine::kColumnRemark:
            return record.remark;
        default: {
            const int index = AnswerIndex(column);
            if (index < 0 || !record.answer) return EmptyText();
            return record.answer->cells[static_cast<size_t>(index)];
        }
    }
}

ParcelRows::Answer& ParcelRows::AnswerOf(Record& record) {
    if (!record.answer) record.answer = std::make_unique<Answer>();
    return *record.answer;
}

std::string& ParcelRows::MutableCellOf(Record& record, int column) {
    const int index = AnswerIndex(column);
    if (index >= 0) {
        if (!record.answer) record.answer = std::make_unique<Answer>();
        return record.answer->cells[static_cast<size_t>(index)];
    }
    switch (column) {
        case engine::kColumnNumber:
            return record.number;
        case engine::kColumnWaybill:
            return record.waybill;
        default:
            return record.remark;
    }
}

QueryNote& ParcelRows::NoteOf(Record& record) {
    Answer& answer = AnswerOf(record);
    if (!answer.note) answer.note = std::make_unique<QueryNote>();
    return *answer.note;
}

ParcelRows::Record ParcelRows::Stored(Cells&& cells) {
    Record record;
    record.number = std::move(cells[engine::kColumnNumber]);
    record.waybill = std::move(cells[engine::kColumnWaybill]);
    record.remark = std::move(cells[engine::kColumnRemark]);
    for (int column = 0; column < engine::kColumnCount; ++column) {
        if (AnswerIndex(column) < 0 || cells[static_cast<size_t>(column)].empty()) continue;
        MutableCellOf(record, column) = std::move(cells[static_cast<size_t>(column)]);
    }
    return record;
}

Cells ParcelRows::Unstored(Record&& record) {
    Cells cells;
    cells[engine::kColumnNumber] = std::move(record.number);
    cells[engine::kColumnWaybill] = std::move(record.waybill);
    cells[engine::kColumnRemark] = std::move(record.remark);
    if (record.answer) {
        for (int column = 0; column < engine::kColumnCount; ++column) {
            const int index = AnswerIndex(column);
            if (index >= 0) {
                cells[static_cast<size_t>(column)] =
                    std::move(record.answer->cells[static_cast<size_t>(index)]);
            }
        }
    }
    return cells;
}

std::uint8_t ParcelRows::MarksOf(const Record& record) {
    return record.answer ? record.answer->marks : 0;
}

RowFacts ParcelRows::FactsOf(const Record& record) {
    return RowFacts{CellOf(record, engine::kColumnCarrier), CellOf(record, engine::kColumnLastTime),
                    CellOf(record, engine::kColumnLastContent),
                    CellOf(record, engine::kColumnStatus), MarksOf(record)};
}

void ParcelRows::Count(const Record& record, int delta) {
    families_[static_cast<size_t>(engine::StatusFamilies::Index(FamilyOf(FactsOf(record))))] +=
        delta;
    if (tallyColumn_ >= 0) {
        const std::string& text = CellOf(record, tallyColumn_);
        if ((tally_[text] += delta) == 0) tally_.erase(text);
    }
}

const std::string& ParcelRows::RawCell(int row, int column) const {
    if (row < 0 || row >= Count() || column < 0 || column >= engine::kColumnCount) {
        return EmptyText();
    }
    return CellOf(rows_[static_cast<size_t>(row)], column);
}

const std::string& ParcelRows::Cell(int row, int column) const {
    const std::string& cell = RawCell(row, column);
    if (column != lazyColumn_ || cell != NotLoaded()) return cell;
    // Reading a cell does not change what the list shows: only the text
    // held for it arrives.
    auto& held = const_cast<std::string&>(cell);
    held = lazySource_ ? lazySource_(rows_[static_cast<size_t>(row)].waybill) : std::string();
    return held;
}

Cells ParcelRows::Row(int row) const {
    Cells cells;
    if (row < 0 || row >= Count()) return cells;
    for (int column = 0; column < engine::kColumnCount; ++column) {
        cells[static_cast<size_t>(column)] = Cell(row, column);
    }
    return cells;
}

void ParcelRows::NoteStatusWrite(Record& record, const std::string& before,
                                 const std::string& after) {
    if (!runBegun_) return;  // before the first run nothing is "this run's"
    Answer& answer = AnswerOf(record);
    if ((answer.marks & kTouched) == 0) {
        answer.marks |= kTouched;
        if (before != after) NoteOf(record).statusBefore = before;
        else if (answer.note) answer.note->statusBefore = before;
    }
    const std::string& original = answer.note ? answer.note->statusBefore : before;
    if (after != original) {
        answer.marks |= kChanged;
    } else {
        answer.marks &= static_cast<std::uint8_t>(~kChanged);
    }
}

bool ParcelRows::SetCell(int row, int column, std::string text) {
    if (row < 0 || row >= Count() || column < 0 || column >= engine::kColumnCount) return false;
    Record& record = rows_[static_cast<size_t>(row)];
    if (CellOf(record, column) == text) return false;
    const bool counted = FamilyColumn(column) || column == tallyColumn_;
    if (counted) Count(record, -1);
    std::string& cell = MutableCellOf(record, column);
    if (column == engine::kColumnStatus) NoteStatusWrite(record, cell, text);
    cell = std::move(text);
    if (counted) {
        Count(record, 1);
        ++generation_;
    }
    return true;
}

void ParcelRows::EditRow(int row, const std::function<void(Cells&)>& edit) {
    if (row < 0 || row >= Count()) return;
    Record& record = rows_[static_cast<size_t>(row)];
    Count(record, -1);
    const std::string statusBefore = CellOf(record, engine::kColumnStatus);
    std::unique_ptr<Answer> kept;
    if (record.answer) {
        // The query state stays with the record; only the cells are lent out.
        kept = std::make_unique<Answer>();
        kept->marks = record.answer->marks;
        kept->note = std::move(record.answer->note);
        kept->details = std::move(record.answer->details);
    }
    Cells cells = Unstored(std::move(record));
    edit(cells);
    record = Stored(std::move(cells));
    if (kept) {
        Answer& answer = AnswerOf(record);
        answer.marks = kept->marks;
        answer.note = std::move(kept->note);
        answer.details = std::move(kept->details);
    }
    const std::string& statusAfter = CellOf(record, engine::kColumnStatus);
    if (statusAfter != statusBefore) NoteStatusWrite(record, statusBefore, statusAfter);
    Count(record, 1);
    ++generation_;
}

void ParcelRows::Append(Cells cells) {
    rows_.push_back(Stored(std::move(cells)));
    Count(rows_.back(), 1);
    ++generation_;
}

void ParcelRows::Append(size_t count, const std::function<void(size_t, Cells&)>& fill) {
    rows_.reserve(rows_.size() + count);
    Cells cells;
    for (size_t i = 0; i < count; ++i) {
        fill(i, cells);
        rows_.push_back(Stored(std::move(cells)));
        Count(rows_.back(), 1);
        for (std::string& cell : cells) cell.clear();  // moved from: empty again
    }
    if (count > 0) ++generation_;
}

void ParcelRows::Insert(int row, std::vector<Cells> rows) {
    if (rows.empty()) return;
    row = std::clamp(row, 0, Count());
    std::vector<Record> stored;
    stored.reserve(rows.size());
    for (Cells& cells : rows) {
        stored.push_back(Stored(std::move(cells)));
        Count(stored.back(), 1);
    }
    rows_.insert(rows_.begin() + row, std::make_move_iterator(stored.begin()),
                 std::make_move_iterator(stored.end()));
    ++generation_;
}

std::vector<Cells> ParcelRows::Take(int first, int count) {
    first = std::clamp(first, 0, Count());
    count = std::clamp(count, 0, Count() - first);
    if (count == 0) return {};
    const auto begin = rows_.begin() + first;
    std::vector<Cells> taken;
    taken.reserve(static_cast<size_t>(count));
    for (auto it = begin; it != begin + count; ++it) {
        Count(*it, -1);
        taken.push_back(Unstored(std::move(*it)));
    }
    rows_.erase(begin, begin + count);
    ++generation_;
    return taken;
}

void ParcelRows::Clear() {
    rows_.clear();
    rows_.shrink_to_fit();
    families_ = {};
    tally_.clear();
    ++generation_;
}

std::pair<int, int> ParcelRows::Renumber() {
    int firstChanged = 0;
    int lastChanged = -1;
    for (size_t i = 0; i < rows_.size(); ++i) {
        std::string number = std::to_string(i + 1);
        std::string& cell = rows_[i].number;
        if (cell == number) continue;
        if (tallyColumn_ == engine::kColumnNumber) Count(rows_[i], -1);
        cell = std::move(number);
        if (tallyColumn_ == engine::kColumnNumber) Count(rows_[i], 1);
        if (lastChanged < 0) firstChanged = static_cast<int>(i);
        lastChanged = static_cast<int>(i);
    }
    return {firstChanged, lastChanged};
}

int ParcelRows::Find(int column, std::string_view text) const {
    if (column < 0 || column >= engine::kColumnCount) return -1;
    for (size_t i = 0; i < rows_.size(); ++i) {
        if (CellOf(rows_[i], column) == text) return static_cast<int>(i);
    }
    return -1;
}

void ParcelRows::SetLazySource(int column, LazySource source) {
    lazyColumn_ = column;
    lazySource_ = std::move(source);
}

std::uint8_t ParcelRows::Marks(int row) const {
    if (row < 0 || row >= Count()) return 0;
    return MarksOf(rows_[static_cast<size_t>(row)]);
}

RowFacts ParcelRows::Facts(int row) const {
    if (row < 0 || row >= Count()) return {};
    return FactsOf(rows_[static_cast<size_t>(row)]);
}

const QueryNote* ParcelRows::Note(int row) const {
    if (row < 0 || row >= Count()) return nullptr;
    const Record& record = rows_[static_cast<size_t>(row)];
    return record.answer ? record.answer->note.get() : nullptr;
}

void ParcelRows::MarkAnswered(int row, bool noScan) {
    if (row < 0 || row >= Count()) return;
    Record& record = rows_[static_cast<size_t>(row)];
    Count(record, -1);
    Answer& answer = AnswerOf(record);
    answer.marks = static_cast<std::uint8_t>((answer.marks & ~(kNoScan | kStale)) | kAnswered |
                                             (noScan ? kNoScan : 0));
    if (answer.note) {
        answer.note->staleReason.clear();
        answer.note->failedAt = 0;
    }
    Count(record, 1);
    ++generation_;
}

void ParcelRows::MarkStale(int row, std::string reason, std::int64_t failedAt) {
    if (row < 0 || row >= Count()) return;
    Record& record = rows_[static_cast<size_t>(row)];
    Count(record, -1);
    AnswerOf(record).marks |= kStale;
    QueryNote& note = NoteOf(record);
    note.staleReason = std::move(reason);
    note.failedAt = failedAt;
    Count(record, 1);
    ++generation_;
}

void ParcelRows::MarkFailed(int row) {
    if (row < 0 || row >= Count()) return;
    Record& record = rows_[static_cast<size_t>(row)];
    if (!record.answer) return;
    Count(record, -1);
    record.answer->marks &= static_cast<std::uint8_t>(~(kStale | kNoScan | kAnswered));
    Count(record, 1);
    ++generation_;
}

void ParcelRows::BeginRun() {
    runBegun_ = true;
    for (Record& record : rows_) {
        if (!record.answer) continue;
        record.answer->marks &= static_cast<std::uint8_t>(~(kTouched | kChanged));
        if (record.answer->note) record.answer->note->statusBefore.clear();
    }
}

const ParcelDetails* ParcelRows::Details(int row) const {
    if (row < 0 || row >= Count()) return nullptr;
    const Record& record = rows_[static_cast<size_t>(row)];
    return record.answer ? record.answer->details.get() : nullptr;
}

ParcelDetails& ParcelRows::MutableDetails(int row) {
    Answer& answer = AnswerOf(rows_.at(static_cast<size_t>(row)));
    if (!answer.details) answer.details = std::make_unique<ParcelDetails>();
    return *answer.details;
}

void ParcelRows::TallyColumn(int column) {
    tallyColumn_ = column >= 0 && column < engine::kColumnCount ? column : -1;
    tally_.clear();
    if (tallyColumn_ >= 0) {
        for (const Record& record : rows_) ++tally_[CellOf(record, tallyColumn_)];
    }
    ++generation_;
}

int ParcelRows::TallyOf(const std::string& text) const {
    const auto found = tally_.find(text);
    return found == tally_.end() ? 0 : found->second;
}

}  // namespace quillo::parcels
