#include "engine/run_outcomes.h"

namespace quillo::engine {

bool RunOutcomes::Add(const RowOutcome& outcome) {
    ++finished_;
    if (outcome.kind == RowOutcome::Kind::Answered) {
        streak_ = 0;
        return false;
    }
    ++failed_;
    if (outcome.kind != RowOutcome::Kind::Unreachable) {
        streak_ = 0;
        return false;
    }
    unreachableReason_ = outcome.reason;
    if (++streak_ < kUnreachableStreak || unreachable_) return false;
    unreachable_ = true;
    return true;
}

}  // namespace quillo::engine
