#include "parcels/parcel_rows.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace quillo::parcels {
namespace {

// An empty text that still points somewhere, as an empty std::string did
// (a C interface given its data() may tell null from empty).
constexpr std::string_view kEmpty = "";

// Where a column's text lies among an answer's texts, or -1 for the columns
// every record holds itself.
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

std::string_view ParcelRows::NotLoaded() {
    static constexpr char kMarker[] = "\0not loaded\0";
    return std::string_view(kMarker, sizeof kMarker - 1);
}

// ---- one answer in one block

struct ParcelRows::Answer::Header {
    Extra* extras = nullptr;               // owned; null when none
    std::uint32_t ends[kTexts] = {};       // where each text ends in the bytes
    std::uint8_t marks = 0;
    bool routeNotLoaded = false;           // the route is NotLoaded(), held as no bytes
    char* Bytes() { return reinterpret_cast<char*>(this + 1); }
    const char* Bytes() const { return reinterpret_cast<const char*>(this + 1); }
};

ParcelRows::Answer::Answer(Answer&& other) noexcept : block_(std::exchange(other.block_, nullptr)) {}

ParcelRows::Answer& ParcelRows::Answer::operator=(Answer&& other) noexcept {
    if (this != &other) {
        this->~Answer();
        block_ = std::exchange(other.block_, nullptr);
    }
    return *this;
}

ParcelRows::Answer::~Answer() {
    if (block_ == nullptr) return;
    delete block_->extras;
    block_->~Header();
    ::operator delete(block_);
    block_ = nullptr;
}

std::string_view ParcelRows::Answer::Text(int index) const {
    if (block_ == nullptr) return kEmpty;
    if (index == kTexts - 1 && block_->routeNotLoaded) return NotLoaded();
    const std::uint32_t begin = index == 0 ? 0 : block_->ends[index - 1];
    return std::string_view(block_->Bytes() + begin, block_->ends[index] - begin);
}

void ParcelRows::Answer::SetTexts(const std::array<std::string_view, kTexts>& texts) {
    const bool routeNotLoaded = texts[kTexts - 1] == NotLoaded();
    size_t total = 0;
    for (int i = 0; i < kTexts; ++i) {
        if (i < kTexts - 1 || !routeNotLoaded) total += texts[static_cast<size_t>(i)].size();
    }
    // The texts may lie in the block being replaced: they are copied before it goes.
    auto* block = new (::operator new(sizeof(Header) + total)) Header();
    block->routeNotLoaded = routeNotLoaded;
    std::uint32_t at = 0;
    for (int i = 0; i < kTexts; ++i) {
        if (i < kTexts - 1 || !routeNotLoaded) {
            const std::string_view text = texts[static_cast<size_t>(i)];
            if (!text.empty()) std::memcpy(block->Bytes() + at, text.data(), text.size());
            at += static_cast<std::uint32_t>(text.size());
        }
        block->ends[i] = at;
    }
    if (block_ != nullptr) {
        block->marks = block_->marks;
        block->extras = std::exchange(block_->extras, nullptr);
    }
    this->~Answer();
    block_ = block;
}

void ParcelRows::Answer::SetText(int index, std::string_view text) {
    std::array<std::string_view, kTexts> texts;
    for (int i = 0; i < kTexts; ++i) texts[static_cast<size_t>(i)] = Text(i);
    texts[static_cast<size_t>(index)] = text;
    SetTexts(texts);
}

std::uint8_t ParcelRows::Answer::Marks() const { return block_ != nullptr ? block_->marks : 0; }

void ParcelRows::Answer::SetMarks(std::uint8_t marks) {
    if (block_ == nullptr) {
        if (marks == 0) return;
        SetTexts({});
    }
    block_->marks = marks;
}

ParcelRows::Extra* ParcelRows::Answer::Extras() const {
    return block_ != nullptr ? block_->extras : nullptr;
}

ParcelRows::Extra& ParcelRows::Answer::MutableExtras() {
    if (block_ == nullptr) SetTexts({});
    if (block_->extras == nullptr) block_->extras = new Extra();
    return *block_->extras;
}

// ---- records

std::string_view ParcelRows::CellOf(const Record& record, int column) {
    switch (column) {
        case engine::kColumnNumber:
            return record.number;
        case engine::kColumnWaybill:
            return record.waybill;
        case engine::kColumnRemark:
            return record.remark;
        default: {
            const int index = AnswerIndex(column);
            if (index < 0) return kEmpty;
            return record.answer.Text(index);
        }
    }
}

void ParcelRows::SetCellOf(Record& record, int column, std::string text) {
    const int index = AnswerIndex(column);
    if (index >= 0) {
        // A row without an answer gets its block only for a text.
        if (record.answer || !text.empty()) record.answer.SetText(index, text);
        return;
    }
    switch (column) {
        case engine::kColumnNumber:
            record.number = std::move(text);
            break;
        case engine::kColumnWaybill:
            record.waybill = std::move(text);
            break;
        default:
            record.remark = std::move(text);
            break;
    }
}

QueryNote& ParcelRows::NoteOf(Record& record) {
    Extra& extras = record.answer.MutableExtras();
    if (!extras.note) extras.note = std::make_unique<QueryNote>();
    return *extras.note;
}

ParcelRows::Record ParcelRows::Stored(Cells&& cells) {
    Record record;
    record.number = std::move(cells[engine::kColumnNumber]);
    record.waybill = std::move(cells[engine::kColumnWaybill]);
    record.remark = std::move(cells[engine::kColumnRemark]);
    std::array<std::string_view, Answer::kTexts> texts;
    bool any = false;
    for (int column = 0; column < engine::kColumnCount; ++column) {
        const int index = AnswerIndex(column);
        if (index < 0) continue;
        texts[static_cast<size_t>(index)] = cells[static_cast<size_t>(column)];
        any = any || !cells[static_cast<size_t>(column)].empty();
    }
    if (any) record.answer.SetTexts(texts);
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
            if (index >= 0) cells[static_cast<size_t>(column)] = record.answer.Text(index);
        }
    }
    record.answer = Answer();
    return cells;
}

std::uint8_t ParcelRows::MarksOf(const Record& record) { return record.answer.Marks(); }

void ParcelRows::SetMarksOf(Record& record, std::uint8_t marks) { record.answer.SetMarks(marks); }

RowFacts ParcelRows::FactsOf(const Record& record) {
    return RowFacts{CellOf(record, engine::kColumnCarrier), CellOf(record, engine::kColumnLastTime),
                    CellOf(record, engine::kColumnLastContent),
                    CellOf(record, engine::kColumnStatus), MarksOf(record)};
}

void ParcelRows::Count(const Record& record, int delta) {
    families_[static_cast<size_t>(engine::StatusFamilies::Index(FamilyOf(FactsOf(record))))] +=
        delta;
    if (tallyColumn_ >= 0) {
        const std::string_view text = CellOf(record, tallyColumn_);
        auto found = tally_.find(text);
        if (found == tally_.end()) found = tally_.emplace(std::string(text), 0).first;
        if ((found->second += delta) == 0) tally_.erase(found);
    }
}

std::string_view ParcelRows::RawCell(int row, int column) const {
    if (row < 0 || row >= Count() || column < 0 || column >= engine::kColumnCount) return kEmpty;
    return CellOf(rows_[static_cast<size_t>(row)], column);
}

std::string_view ParcelRows::Cell(int row, int column) const {
    const std::string_view cell = RawCell(row, column);
    if (column != lazyColumn_ || cell != NotLoaded()) return cell;
    // Reading a cell does not change what the list shows: only the text
    // held for it arrives.
    auto& record = const_cast<Record&>(rows_[static_cast<size_t>(row)]);
    SetCellOf(record, column, lazySource_ ? lazySource_(record.waybill) : std::string());
    return CellOf(record, column);
}

Cells ParcelRows::Row(int row) const {
    Cells cells;
    if (row < 0 || row >= Count()) return cells;
    for (int column = 0; column < engine::kColumnCount; ++column) {
        cells[static_cast<size_t>(column)] = Cell(row, column);
    }
    return cells;
}

void ParcelRows::NoteStatusWrite(Record& record, std::string_view before, std::string_view after) {
    if (!runBegun_) return;  // before the first run nothing is "this run's"
    std::uint8_t marks = MarksOf(record);
    if ((marks & kTouched) == 0) {
        marks |= kTouched;
        if (before != after) {
            NoteOf(record).statusBefore = before;
        } else if (Extra* extras = record.answer.Extras(); extras != nullptr && extras->note) {
            extras->note->statusBefore = before;
        }
    }
    const Extra* extras = record.answer.Extras();
    const std::string_view original =
        extras != nullptr && extras->note ? std::string_view(extras->note->statusBefore) : before;
    if (after != original) {
        marks |= kChanged;
    } else {
        marks &= static_cast<std::uint8_t>(~kChanged);
    }
    SetMarksOf(record, marks);
}

bool ParcelRows::SetCell(int row, int column, std::string text) {
    if (row < 0 || row >= Count() || column < 0 || column >= engine::kColumnCount) return false;
    Record& record = rows_[static_cast<size_t>(row)];
    if (CellOf(record, column) == text) return false;
    const bool counted = FamilyColumn(column) || column == tallyColumn_;
    if (counted) Count(record, -1);
    // The status before, copied: the write replaces the block it lies in.
    const std::string before =
        column == engine::kColumnStatus ? std::string(CellOf(record, column)) : std::string();
    SetCellOf(record, column, std::move(text));
    if (column == engine::kColumnStatus) NoteStatusWrite(record, before, CellOf(record, column));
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
    // The query state stays with the record; only the cells are lent out.
    const std::uint8_t marks = MarksOf(record);
    Extra* const extras = record.answer.Extras();
    std::unique_ptr<Extra> keptExtras;
    if (extras != nullptr) keptExtras = std::make_unique<Extra>(std::move(*extras));
    Cells cells = Unstored(std::move(record));
    const std::string statusBefore = cells[engine::kColumnStatus];
    edit(cells);
    const RowId id = record.id;
    record = Stored(std::move(cells));
    record.id = id;
    if (marks != 0) SetMarksOf(record, marks);
    if (keptExtras) record.answer.MutableExtras() = std::move(*keptExtras);
    const std::string_view statusAfter = CellOf(record, engine::kColumnStatus);
    if (statusAfter != statusBefore) NoteStatusWrite(record, statusBefore, std::string(statusAfter));
    Count(record, 1);
    ++generation_;
}

RowId ParcelRows::NewId() {
    positions_.push_back(-1);
    return nextId_++;
}

void ParcelRows::Place(size_t first) {
    for (size_t i = first; i < rows_.size(); ++i) {
        positions_[static_cast<size_t>(rows_[i].id - firstId_)] = static_cast<int>(i);
    }
}

RowId ParcelRows::IdOf(int row) const {
    if (row < 0 || row >= Count()) return kNoRowId;
    return rows_[static_cast<size_t>(row)].id;
}

int ParcelRows::IndexOf(RowId id) const {
    if (id < firstId_ || id >= nextId_) return -1;
    return positions_[static_cast<size_t>(id - firstId_)];
}

RowId ParcelRows::IdOf(const Record& record) { return record.id; }

Cells ParcelRows::CellsOf(const Record& record) {
    Cells cells;
    for (int column = 0; column < engine::kColumnCount; ++column) {
        cells[static_cast<size_t>(column)] = CellOf(record, column);
    }
    return cells;
}

void ParcelRows::Append(Cells cells) {
    rows_.push_back(Stored(std::move(cells)));
    rows_.back().id = NewId();
    positions_.back() = Count() - 1;
    Count(rows_.back(), 1);
    ++generation_;
}

void ParcelRows::Append(size_t count, const std::function<void(size_t, Cells&)>& fill) {
    rows_.reserve(rows_.size() + count);
    positions_.reserve(positions_.size() + count);
    Cells cells;
    for (size_t i = 0; i < count; ++i) {
        fill(i, cells);
        rows_.push_back(Stored(std::move(cells)));
        rows_.back().id = NewId();
        positions_.back() = Count() - 1;
        Count(rows_.back(), 1);
        for (std::string& cell : cells) cell.clear();  // moved from: empty again
    }
    if (count > 0) ++generation_;
}

void ParcelRows::Insert(int row, std::vector<Cells> rows) {
    std::vector<Record> records;
    records.reserve(rows.size());
    for (Cells& cells : rows) records.push_back(Stored(std::move(cells)));
    Insert(row, std::move(records));
}

void ParcelRows::Insert(int row, std::vector<Record> records) {
    if (records.empty()) return;
    row = std::clamp(row, 0, Count());
    for (Record& record : records) {
        if (IndexOf(record.id) >= 0 || record.id < firstId_ || record.id >= nextId_) {
            record.id = NewId();
        }
        // Marked as in the list at once, so a second record with the same id
        // in `records` gets an id of its own.
        positions_[static_cast<size_t>(record.id - firstId_)] = row;
        Count(record, 1);
    }
    rows_.insert(rows_.begin() + row, std::make_move_iterator(records.begin()),
                 std::make_move_iterator(records.end()));
    Place(static_cast<size_t>(row));
    ++generation_;
}

std::vector<ParcelRows::Record> ParcelRows::Take(int first, int count) {
    first = std::clamp(first, 0, Count());
    count = std::clamp(count, 0, Count() - first);
    if (count == 0) return {};
    const auto begin = rows_.begin() + first;
    std::vector<Record> taken;
    taken.reserve(static_cast<size_t>(count));
    for (auto it = begin; it != begin + count; ++it) {
        Count(*it, -1);
        positions_[static_cast<size_t>(it->id - firstId_)] = -1;
        taken.push_back(std::move(*it));
    }
    rows_.erase(begin, begin + count);
    Place(static_cast<size_t>(first));
    ++generation_;
    return taken;
}

void ParcelRows::Clear() {
    rows_.clear();
    rows_.shrink_to_fit();
    // The ids given so far are never given again, nor looked up.
    positions_.clear();
    positions_.shrink_to_fit();
    firstId_ = nextId_;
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
    const Extra* extras = rows_[static_cast<size_t>(row)].answer.Extras();
    return extras != nullptr ? extras->note.get() : nullptr;
}

void ParcelRows::MarkAnswered(int row, bool noScan) {
    if (row < 0 || row >= Count()) return;
    Record& record = rows_[static_cast<size_t>(row)];
    Count(record, -1);
    SetMarksOf(record, static_cast<std::uint8_t>((MarksOf(record) & ~(kNoScan | kStale)) |
                                                 kAnswered | (noScan ? kNoScan : 0)));
    if (Extra* extras = record.answer.Extras(); extras != nullptr && extras->note) {
        extras->note->staleReason.clear();
        extras->note->failedAt = 0;
    }
    Count(record, 1);
    ++generation_;
}

void ParcelRows::MarkStale(int row, std::string reason, std::int64_t failedAt) {
    if (row < 0 || row >= Count()) return;
    Record& record = rows_[static_cast<size_t>(row)];
    Count(record, -1);
    SetMarksOf(record, MarksOf(record) | kStale);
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
    SetMarksOf(record, MarksOf(record) & static_cast<std::uint8_t>(~(kStale | kNoScan | kAnswered)));
    Count(record, 1);
    ++generation_;
}

void ParcelRows::CopyQueryState(int row, std::uint8_t marks, const QueryNote* note) {
    if (row < 0 || row >= Count()) return;
    Record& record = rows_[static_cast<size_t>(row)];
    Count(record, -1);
    SetMarksOf(record, marks);
    if (note != nullptr) {
        NoteOf(record) = *note;
    } else if (Extra* extras = record.answer.Extras(); extras != nullptr) {
        extras->note.reset();
    }
    Count(record, 1);
    ++generation_;
}

std::pair<int, int> ParcelRows::BeginRun() {
    runBegun_ = true;
    int first = 0;
    int last = -1;
    for (size_t i = 0; i < rows_.size(); ++i) {
        Record& record = rows_[i];
        if (!record.answer) continue;
        const std::uint8_t marks = MarksOf(record);
        if ((marks & kChanged) != 0) {
            if (last < 0) first = static_cast<int>(i);
            last = static_cast<int>(i);
        }
        SetMarksOf(record, marks & static_cast<std::uint8_t>(~(kTouched | kChanged)));
        if (Extra* extras = record.answer.Extras(); extras != nullptr && extras->note) {
            extras->note->statusBefore.clear();
        }
    }
    return {first, last};
}

const ParcelDetails* ParcelRows::Details(int row) const {
    if (row < 0 || row >= Count()) return nullptr;
    const Extra* extras = rows_[static_cast<size_t>(row)].answer.Extras();
    return extras != nullptr ? extras->details.get() : nullptr;
}

ParcelDetails& ParcelRows::MutableDetails(int row) {
    Extra& extras = rows_.at(static_cast<size_t>(row)).answer.MutableExtras();
    if (!extras.details) extras.details = std::make_unique<ParcelDetails>();
    return *extras.details;
}

void ParcelRows::TallyColumn(int column) {
    tallyColumn_ = column >= 0 && column < engine::kColumnCount ? column : -1;
    tally_.clear();
    if (tallyColumn_ >= 0) {
        for (const Record& record : rows_) {
            const std::string_view text = CellOf(record, tallyColumn_);
            auto found = tally_.find(text);
            if (found == tally_.end()) found = tally_.emplace(std::string(text), 0).first;
            ++found->second;
        }
    }
    ++generation_;
}

int ParcelRows::TallyOf(std::string_view text) const {
    const auto found = tally_.find(text);
    return found == tally_.end() ? 0 : found->second;
}

}  // namespace quillo::parcels
