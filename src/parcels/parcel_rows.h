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
// Memory: an answered row's texts (columns 2 to 7 and the route) lie packed
// in one heap block with its query state, one allocation per answer rather
// than one per text. Cells are read as views: a view stays good until that
// row is written again (any of its answer cells, its marks or its note) or
// leaves the list; copy a text before writing the row it came from.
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

// A record's identity in its list; 0 is no record.
using RowId = std::uint64_t;
inline constexpr RowId kNoRowId = 0;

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
    std::string_view RawCell(int row, int column) const;
    // The same, but a route not loaded yet is fetched once through the lazy source.
    std::string_view Cell(int row, int column) const;
    Cells Row(int row) const;
    // True when the cell changed.
    bool SetCell(int row, int column, std::string text);
    // The cells lent out whole and taken back as edited.
    void EditRow(int row, const std::function<void(Cells&)>& edit);

    // ---- identity
    // The id of the record at `row`; kNoRowId outside the list.
    RowId IdOf(int row) const;
    // Where the record with `id` is now; -1 when it is not in the list.
    int IndexOf(RowId id) const;

    // ---- rows in and out
    class Record;
    // New records, each with a new id.
    void Append(Cells cells);
    void Append(size_t count, const std::function<void(size_t, Cells&)>& fill);
    void Insert(int row, std::vector<Cells> rows);
    // Whole records out of the list and back in: their ids, cells, query
    // state and details go with them. A record whose id is in the list
    // already (or from before a Clear) comes back with a new id.
    std::vector<Record> Take(int first, int count);
    void Insert(int row, std::vector<Record> records);
    // The cells of a record out of the list (a route not loaded stays NotLoaded()).
    static Cells CellsOf(const Record& record);
    static std::string_view CellOf(const Record& record, int column);
    static RowId IdOf(const Record& record);
    void Clear();
    // Column 0 of every row set to its 1-based position; the changed range
    // (first > last when nothing changed).
    std::pair<int, int> Renumber();
    // First row whose cell equals `text` byte for byte; -1 when none.
    int Find(int column, std::string_view text) const;

    // ---- lazy route
    using LazySource = std::function<std::string(const std::string& waybillNumber)>;
    void SetLazySource(int column, LazySource source);
    static std::string_view NotLoaded();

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
    // The query state of another list's row, as it is (a copy of that row
    // shows what the row showed: a kept older result, its reason and time).
    void CopyQueryState(int row, std::uint8_t marks, const QueryNote* note);
    // A run starts: the "changed in the last run" marks are cleared, and
    // from now the first status write of each row remembers what it was.
    // The range of rows whose marks were cleared (first > last when none).
    std::pair<int, int> BeginRun();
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
    int TallyOf(std::string_view text) const;
    // Looked up by any text (std::string_view too) without a copy.
    struct TextHash {
        using is_transparent = void;
        size_t operator()(std::string_view text) const {
            return std::hash<std::string_view>()(text);
        }
    };
    using TallyMap = std::unordered_map<std::string, int, TextHash, std::equal_to<>>;
    const TallyMap& Tally() const { return tally_; }
    // Grows with every change of the counts (families or the tallied column).
    std::uint64_t TallyGeneration() const { return generation_; }

private:
    // What few rows carry beyond their cells.
    struct Extra {
        std::unique_ptr<QueryNote> note;
        std::unique_ptr<ParcelDetails> details;
    };
    // Columns 2 to 7 and the route of one row, with its query state, packed
    // in one heap block: a header, then the texts end to end. Only once
    // there is an answer (or query state), so a list of numbers not yet
    // queried costs no block at all. Any change of a text builds the block
    // anew.
    class Answer {
    public:
        static constexpr int kTexts = 7;
        Answer() = default;
        Answer(Answer&& other) noexcept;
        Answer& operator=(Answer&& other) noexcept;
        ~Answer();
        explicit operator bool() const { return block_ != nullptr; }
        std::string_view Text(int index) const;
        // Every text at once; the marks and the extras stay.
        void SetTexts(const std::array<std::string_view, kTexts>& texts);
        void SetText(int index, std::string_view text);
        std::uint8_t Marks() const;
        void SetMarks(std::uint8_t marks);
        Extra* Extras() const;
        Extra& MutableExtras();

    private:
        struct Header;
        Header* block_ = nullptr;
    };

public:
    // One record; out of the list only as a whole (Take / Insert).
    class Record {
    public:
        Record() = default;
        Record(Record&&) noexcept = default;
        Record& operator=(Record&&) noexcept = default;

    private:
        friend class ParcelRows;
        RowId id = kNoRowId;
        std::string number;
        std::string waybill;
        std::string remark;
        Answer answer;
    };

private:
    static void SetCellOf(Record& record, int column, std::string text);
    static Record Stored(Cells&& cells);
    static Cells Unstored(Record&& record);
    static RowFacts FactsOf(const Record& record);
    static std::uint8_t MarksOf(const Record& record);
    static void SetMarksOf(Record& record, std::uint8_t marks);
    static QueryNote& NoteOf(Record& record);
    // Counts one record in or out of the tally (delta +1 / -1).
    void Count(const Record& record, int delta);
    // Status writes during a run remember the status before it.
    void NoteStatusWrite(Record& record, std::string_view before, std::string_view after);

    // A new id, not in the list yet.
    RowId NewId();
    // The positions of the records from `first` on, after rows moved.
    void Place(size_t first);

    std::vector<Record> rows_;
    // positions_[id - firstId_]: where the record is, -1 when out of the list.
    std::vector<int> positions_;
    RowId firstId_ = 1;
    RowId nextId_ = 1;
    int lazyColumn_ = -1;
    LazySource lazySource_;
    std::array<int, engine::kStatusFamilyCount> families_{};
    int tallyColumn_ = -1;
    TallyMap tally_;
    std::uint64_t generation_ = 0;
    bool runBegun_ = false;
};

}  // namespace quillo::parcels
