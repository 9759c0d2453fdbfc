// The list: one record per row, in list order. A record holds the ten
// cells of the waybill table (the route may be left out until it is read),
// the row's query state (answered, no scan, an older result kept after a
// failed query and why, whether the last run changed its status and from
// what), and room for per-number details. The colours live beside it in the
// list control's colour table, which any thread may write.
//
// The tally lives here too: rows per family and, for one chosen column,
// rows per distinct text, kept on every write so counting never rescans.
//
// Not thread-safe: the GUI thread owns it (workers write through it there).
// Texts are GBK.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/status_families.h"
#include "engine/waybill_columns.h"
#include "parcels/row_rules.h"

namespace quillo::parcels {

using Cells = std::array<std::string, engine::kColumnCount>;

// Per-number details beyond the ten columns, filled by whoever knows them.
struct ParcelDetails {
    std::string carrierCode;
    std::string phoneTail;
    std::vector<std::pair<std::string, std::string>> customer;  // field name, value
};

// What a failed query left beside a kept older result, and what the last
// run changed.
struct QueryNote {
    std::string staleReason;    // why the last query failed (kStale)
    std::int64_t failedAt = 0;  // when, seconds since 1970 (kStale)
    std::string statusBefore;   // the status before the last run (kTouched)
};

class ParcelRows {
public:
    ParcelRows();
    ~ParcelRows();
    ParcelRows(const ParcelRows&) = delete;
    ParcelRows& operator=(const ParcelRows&) = delete;

    int Count() const { return static_cast<int>(rows_.size()); }
    void Reserve(size_t rows) { rows_.reserve(rows); }

    // The cell as held (NotLoaded() for a route not read yet); the empty
    // text outside the list.
    const std::string& RawCell(int row, int column) const;
    // The same, but a route not loaded yet is fetched once through the lazy source.
    const std::string& Cell(int row, int column) const;
    Cells Row(int row) const;
    // True when the cell changed.
    bool SetCell(int row, int column, std::string text);
    // The cells lent out whole and taken back as edited.
    void EditRow(int row, const std::function<void(Cells&)>& edit);

    // ---- rows in and out (query state goes with the cells only within the list)
    void Append(Cells cells);
    void Append(size_t count, const std::function<void(size_t, Cells&)>& fill);
    void Insert(int row, std::vector<Cells> rows);
    std::vector<Cells> Take(int first, int count);
    void Clear();
    // Column 0 of every row set to its 1-based position; the changed range
    // (first > last when nothing changed).
    std::pair<int, int> Renumber();
    // First row whose cell equals `text` byte for byte; -1 when none.
    int Find(int column, std::string_view text) const;

    // ---- lazy route
    using LazySource = std::function<std::string(const std::string& waybillNumber)>;
    void SetLazySource(int column, LazySource source);
    static const std::string& NotLoaded();

    // ---- query state
    std::uint8_t Marks(int row) const;
    RowFacts Facts(int row) const;
    engine::StatusFamily Family(int row) const { return FamilyOf(Facts(row)); }
    bool Stale(int row) const { return (Marks(row) & kStale) != 0; }
    // The note of a row (reasons, times, status before the run); null when none.
    const QueryNote* Note(int row) const;
    // The service answered: `noScan` when the answer held no scan. Clears a stale mark.
    void MarkAnswered(int row, bool noScan);
    // A failed query left the row's older good result in place.
    void MarkStale(int row, std::string reason, std::int64_t failedAt);
    // A failed query wrote its failure into the row (nothing older kept).
    void MarkFailed(int row);
    // A run starts: the "changed in the last run" marks are cleared, and
    // from now the first status write of each row remembers what it was.
    void BeginRun();
    // The status of `row` differs from the one it had before the last run.
    bool ChangedInLastRun(int row) const { return (Marks(row) & kChanged) != 0; }

    // ---- per-number details
    const ParcelDetails* Details(int row) const;
    ParcelDetails& MutableDetails(int row);

    // ---- the tally
    // Rows per family, in family order; they add up to Count().
    const std::array<int, engine::kStatusFamilyCount>& FamilyCounts() const { return families_; }
    // Keeps a count of each distinct text of `column` (one column at most).
    void TallyColumn(int column);
    int TallyOf(const std::string& text) const;
    const std::unordered_map<std::string, int>& Tally() const { return tally_; }
    // Grows with every change of the counts (families or the tallied column).
    std::uint64_t TallyGeneration() const { return generation_; }

private:
    struct Answer {
        static constexpr int kCells = 7;  // columns 2 to 7, and the route
        std::array<std::string, kCells> cells;
        std::uint8_t marks = 0;
        std::unique_ptr<QueryNote> note;
        std::unique_ptr<ParcelDetails> details;
    };
    struct Record {
        std::string number;
        std::string waybill;
        std::string remark;
        // Columns 2 to 7 and the route, with the query state: only once
        // there is an answer, so a list of numbers not yet queried costs
        // one allocation per row at most.
        std::unique_ptr<Answer> answer;
    };
    static const std::string& CellOf(const Record& record, int column);
    static std::string& MutableCellOf(Record& record, int column);
    static Record Stored(Cells&& cells);
    static Cells Unstored(Record&& record);
    static RowFacts FactsOf(const Record& record);
    static std::uint8_t MarksOf(const Record& record);
    Answer& AnswerOf(Record& record);
    QueryNote& NoteOf(Record& record);
    // Counts one record in or out of the tally (delta +1 / -1).
    void Count(const Record& record, int delta);
    // Status writes during a run remember the status before it.
    void NoteStatusWrite(Record& record, const std::string& before, const std::string& after);

    std::vector<Record> rows_;
    int lazyColumn_ = -1;
    LazySource lazySource_;
    std::array<int, engine::kStatusFamilyCount> families_{};
    int tallyColumn_ = -1;
    std::unordered_map<std::string, int> tally_;
    std::uint64_t generation_ = 0;
    bool runBegun_ = false;
};

}  // namespace quillo::parcels
