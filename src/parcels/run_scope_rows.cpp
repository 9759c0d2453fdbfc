#include "parcels/run_scope_rows.h"

#include <algorithm>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "parcels/parcel_rows.h"

namespace quillo::parcels {

void RunScopeRows::All() {
    inScope_.clear();
    before_.clear();
}

void RunScopeRows::Only(std::vector<int> rows, int rowCount) {
    rowCount = std::max(rowCount, 0);
    inScope_.assign(static_cast<size_t>(rowCount), 0);
    for (int row : rows) {
        if (row >= 0 && row < rowCount) inScope_[static_cast<size_t>(row)] = 1;
    }
    before_.assign(static_cast<size_t>(rowCount) + 1, 0);
    for (size_t row = 0; row < static_cast<size_t>(rowCount); ++row) {
        before_[row + 1] = before_[row] + inScope_[row];
    }
}

void RunScopeRows::Started(int rowCount) {
    runRows_ = std::max(rowCount, 0);
    position_ = 0;
    remaining_.clear();
}

void RunScopeRows::SetRunRows(int rowCount) { runRows_ = std::max(rowCount, 0); }

bool RunScopeRows::Skips(int row) const {
    if (inScope_.empty()) return false;
    return row < 0 || static_cast<size_t>(row) >= inScope_.size() ||
           inScope_[static_cast<size_t>(row)] == 0;
}

int RunScopeRows::InScopeBefore(int position) const {
    position = std::clamp(position, 0, runRows_);
    if (inScope_.empty()) return position;
    return before_[std::min(static_cast<size_t>(position), before_.size() - 1)];
}

void RunScopeRows::Stopped(const ParcelRows& rows) {
    remaining_.clear();
    const int end = std::min(runRows_, rows.Count());
    for (int row = std::max(position_, 0); row < end; ++row) {
        if (Skips(row)) continue;
        remaining_.push_back(
            Remaining{rows.IdOf(row), std::string(rows.RawCell(row, engine::kColumnWaybill))});
    }
}

void RunScopeRows::Finished() { remaining_.clear(); }

std::vector<int> RunScopeRows::ContinueRows(const ParcelRows& rows) const {
    std::vector<int> found;
    found.reserve(remaining_.size());
    // The first row listing each number, built only when a kept row has left.
    std::unordered_map<std::string_view, int> firstWith;
    bool looked = false;
    for (const Remaining& kept : remaining_) {
        if (const int row = rows.IndexOf(kept.id); row >= 0) {
            found.push_back(row);
            continue;
        }
        if (!looked) {
            looked = true;
            for (int row = rows.Count() - 1; row >= 0; --row) {
                firstWith[rows.RawCell(row, engine::kColumnWaybill)] = row;
            }
        }
        if (const auto with = firstWith.find(kept.number); with != firstWith.end()) {
            found.push_back(with->second);
        }
    }
    std::sort(found.begin(), found.end());
    found.erase(std::unique(found.begin(), found.end()), found.end());
    return found;
}

std::vector<int> RunScopeRows::FailedRows(const ParcelRows& rows) {
    std::vector<int> failed;
    for (int row = 0; row < rows.Count(); ++row) {
        if (CountsAsFailed(rows.Facts(row))) failed.push_back(row);
    }
    return failed;
}

std::vector<int> RunScopeRows::RowsListing(const ParcelRows& rows,
                                           const std::vector<std::string>& numbers) {
    std::unordered_set<std::string_view> wanted(numbers.begin(), numbers.end());
    std::vector<int> listing;
    if (wanted.empty()) return listing;
    for (int row = 0; row < rows.Count(); ++row) {
        if (wanted.count(rows.RawCell(row, engine::kColumnWaybill)) != 0) listing.push_back(row);
    }
    return listing;
}

std::vector<int> RunScopeRows::ChangedRows(const ParcelRows& rows) {
    std::vector<int> changed;
    for (int row = 0; row < rows.Count(); ++row) {
        if (rows.ChangedInLastRun(row)) changed.push_back(row);
    }
    return changed;
}

}  // namespace quillo::parcels
