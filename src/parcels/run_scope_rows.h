// Which rows a batch run queries, and where it got to. "查一下" and the
// automatic re-query take every row; "重新查询选中" the selected rows; "只查
// 失败的" the rows that count as 查询失败 (an older result kept after a
// failed query included); "继续" the rows a stopped run had not reached —
// stopped by 停止 or by the service being out of reach alike. The rows
// outside the scope are counted by the run without a request or a wait;
// the progress counts the rows in scope only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quillo::parcels {

class ParcelRows;

class RunScopeRows {
public:
    // Before a run starts: every row, or only `rows` (rows of the list).
    void All();
    void Only(std::vector<int> rows, int rowCount);

    // A run starts over `rowCount` rows: its position is 0 until the run
    // says otherwise, and a stopped run's rest is forgotten.
    void Started(int rowCount);
    // The run's row count as the run gives it, and its position (rows
    // before it were started or skipped).
    void SetRunRows(int rowCount);
    void SetPosition(int position) { position_ = position; }
    int Position() const { return position_; }

    bool Skips(int row) const;
    // Rows the run queries, and those among the first `position` rows.
    int Total() const { return InScopeBefore(runRows_); }
    int InScopeBefore(int position) const;
    // Rows in scope the run has reached.
    int Reached() const { return InScopeBefore(position_); }

    // The run was stopped at its position: the rows in scope not reached
    // are kept by id, with their numbers (rows may move before 继续).
    void Stopped(const ParcelRows& rows);
    // The run ended by itself: nothing to continue.
    void Finished();
    bool CanContinue() const { return !remaining_.empty(); }
    // The rows 继续 queries, ascending: each kept row found again by its id,
    // or, when it has left the list, a row with its number.
    std::vector<int> ContinueRows(const ParcelRows& rows) const;

    // The rows 只查失败的 queries.
    static std::vector<int> FailedRows(const ParcelRows& rows);
    // The rows whose status the last run changed (本次有变化).
    static std::vector<int> ChangedRows(const ParcelRows& rows);
    // Every row listing one of `numbers` (a copy of a row stands for every
    // row with its number), ascending, each once.
    static std::vector<int> RowsListing(const ParcelRows& rows,
                                        const std::vector<std::string>& numbers);

private:
    std::vector<char> inScope_;  // by row; empty: every row
    std::vector<int> before_;    // before_[p]: rows in scope among the first p
    int runRows_ = 0;
    int position_ = 0;
    struct Remaining {
        std::uint64_t id;  // the row's RowId
        std::string number;
    };
    std::vector<Remaining> remaining_;
};

}  // namespace quillo::parcels
