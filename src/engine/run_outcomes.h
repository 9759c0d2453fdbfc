// What the finished rows of one batch run said, in the order they finished:
// how many failed, and whether the tracking service is out of reach.
//
// The service counts as out of reach once kUnreachableStreak rows in a row
// (the first ones of the run, or any later ones) got no answer from it at
// all. A row the service answered, even with an HTTP error or an error of its
// own, ends the streak. Not thread-safe: the run guards it.
#pragma once

#include <string>

#include "engine/query_worker.h"

namespace quillo::engine {

class RunOutcomes {
public:
    static constexpr int kUnreachableStreak = 10;

    // Counts one finished row. True exactly once: for the row that completes
    // the first streak of kUnreachableStreak rows without an answer.
    bool Add(const RowOutcome& outcome);

    int Finished() const { return finished_; }
    int Failed() const { return failed_; }
    bool Unreachable() const { return unreachable_; }
    // What failed for the last row without an answer (GBK).
    const std::string& UnreachableReason() const { return unreachableReason_; }

private:
    int finished_ = 0;
    int failed_ = 0;
    int streak_ = 0;
    bool unreachable_ = false;
    std::string unreachableReason_;
};

}  // namespace quillo::engine
