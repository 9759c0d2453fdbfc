// Pruning the results store on the writer thread: numbers that left the
// list are marked, forgotten after their days, and free pages given back.
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "store/results_store.h"
#include "store/results_store_internal.h"

namespace quillo::store {
namespace {

// Rows per transaction while pruning, so writes never wait long behind it.
constexpr int kPruneChunk = 500;
// Pages given back per step of the incremental vacuum.
constexpr int kVacuumPages = 2000;

}  // namespace

void ResultsStore::Prune(std::vector<std::string> listed, std::int64_t now, int days,
                         std::chrono::milliseconds startAfter) {
    PruneTask task;
    task.notBefore = std::chrono::steady_clock::now() + startAfter;
    task.listed = std::move(listed);
    task.now = now;
    task.cutoff = now - static_cast<std::int64_t>(std::max(days, 0)) * 86400;
    {
        std::lock_guard lock(impl_->mutex);
        if (!impl_->writing) return;
        impl_->prunes.push_back(std::move(task));
        ++impl_->prunesQueued;
    }
    impl_->wake.notify_one();
}

bool ResultsStore::WaitPruned(std::chrono::milliseconds timeout) {
    std::unique_lock lock(impl_->mutex);
    const std::uint64_t target = impl_->prunesQueued;
    return impl_->written.wait_for(lock, timeout, [&] { return impl_->prunesDone >= target; });
}

bool ResultsStore::Impl::PruneStep(PruneTask& task) {
    sqlite3* db = writer.db;
    if (!task.sorted) {
        std::sort(task.listed.begin(), task.listed.end());
        task.sorted = true;
        return true;
    }
    if (task.phase == PruneTask::GiveBackSpace) {
        // More than a quarter of the file free: give pages back, a step at a time.
        std::int64_t pages = 0, free = 0, mode = 0;
        {
            Statement count(db, "PRAGMA page_count");
            Statement freelist(db, "PRAGMA freelist_count");
            Statement vacuum(db, "PRAGMA auto_vacuum");
            if (count.Step() != SQLITE_ROW || freelist.Step() != SQLITE_ROW ||
                vacuum.Step() != SQLITE_ROW) {
                return false;
            }
            pages = count.Int(0);
            free = freelist.Int(0);
            mode = vacuum.Int(0);
        }
        // Once more than a quarter is free, every free page goes back.
        if (free == 0 || (!task.compacting && free * 4 <= pages)) {
            Exec(db, "PRAGMA wal_checkpoint(TRUNCATE)");
            return false;
        }
        task.compacting = true;
        if (mode == 2) {  // incremental
            const std::string step =
                "PRAGMA incremental_vacuum(" + std::to_string(kVacuumPages) + ")";
            return Exec(db, step.c_str());
        }
        // A file made before incremental vacuum: rebuilt once, then incremental.
        if (task.fullVacuumTried) return false;
        task.fullVacuumTried = true;
        Exec(db, "PRAGMA auto_vacuum=INCREMENTAL");
        Exec(db, "VACUUM");
        return true;
    }
    int code = SQLITE_OK;
    if (!Exec(db, "BEGIN IMMEDIATE", &code)) return EndOf(code) == BatchEnd::Busy;
    code = PruneChunk(task);
    if (code == SQLITE_OK && Exec(db, "COMMIT", &code)) return task.phase != PruneTask::Done;
    if (!sqlite3_get_autocommit(db)) Exec(db, "ROLLBACK");
    // Kept out by another connection: the same chunk again later. Anything
    // else ends this pass; the next start tries again.
    return EndOf(code) == BatchEnd::Busy;
}

// One chunk of the current phase, inside a transaction; moves to the next
// phase when this one is through.
int ResultsStore::Impl::PruneChunk(PruneTask& task) {
    sqlite3* db = writer.db;
    auto nextPhase = [&task](PruneTask::Phase phase) {
        task.phase = phase;
        task.after.clear();
    };
    switch (task.phase) {
        case PruneTask::ClearReturned:
        case PruneTask::MarkGone: {
            const bool clearing = task.phase == PruneTask::ClearReturned;
            Statement keys(db, clearing ? "SELECT number FROM absent WHERE number>?1"
                                          " ORDER BY number LIMIT ?2"
                                        : "SELECT number FROM results WHERE number>?1"
                                          " ORDER BY number LIMIT ?2");
            Statement change(db, clearing
                                     ? "DELETE FROM absent WHERE number=?1"
                                     : "INSERT OR IGNORE INTO absent(number, since) VALUES(?1,?2)");
            if (!keys.Valid() || !change.Valid()) return sqlite3_errcode(db);
            // task.after moves on while the keys are stepped through.
            keys.BindCopy(1, task.after);
            keys.Bind(2, std::int64_t{kPruneChunk});
            int rows = 0, code = SQLITE_OK;
            std::vector<std::string> numbers;
            while ((code = keys.Step()) == SQLITE_ROW) {
                ++rows;
                task.after = keys.Blob(0);
                const bool listed =
                    std::binary_search(task.listed.begin(), task.listed.end(), task.after);
                if (listed == clearing) {
                    numbers.push_back(task.after);
                }
            }
            if (code != SQLITE_DONE) return code;
            for (const std::string& number : numbers) {
                change.Reset();
                change.Bind(1, number);
                if (!clearing) change.Bind(2, task.now);
                if ((code = change.Step()) != SQLITE_DONE) return code;
            }
            if (rows < kPruneChunk) {
                nextPhase(clearing ? PruneTask::MarkGone : PruneTask::ForgetExpired);
            }
            return SQLITE_OK;
        }
        case PruneTask::ForgetExpired: {
            Statement expired(db, "SELECT number FROM absent WHERE since<?1 LIMIT ?2");
            if (!expired.Valid()) return sqlite3_errcode(db);
            expired.Bind(1, task.cutoff);
            expired.Bind(2, std::int64_t{kPruneChunk});
            std::vector<std::string> numbers;
            int code = SQLITE_OK;
            while ((code = expired.Step()) == SQLITE_ROW) numbers.push_back(expired.Blob(0));
            if (code != SQLITE_DONE) return code;
            for (const char* sql :
                 {"DELETE FROM results WHERE number=?1", "DELETE FROM routes WHERE number=?1",
                  "DELETE FROM history WHERE number=?1", "DELETE FROM notices WHERE number=?1",
                  "DELETE FROM absent WHERE number=?1"}) {
                Statement forget(db, sql);
                if (!forget.Valid()) return sqlite3_errcode(db);
                for (const std::string& number : numbers) {
                    forget.Reset();
                    forget.Bind(1, number);
                    if ((code = forget.Step()) != SQLITE_DONE) return code;
                }
            }
            if (numbers.size() < static_cast<size_t>(kPruneChunk))
                nextPhase(PruneTask::GiveBackSpace);
            return SQLITE_OK;
        }
        case PruneTask::GiveBackSpace:
        case PruneTask::Done:
            nextPhase(PruneTask::Done);
            return SQLITE_OK;
    }
    return SQLITE_OK;
}

}  // namespace quillo::store
