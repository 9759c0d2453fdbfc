// The writer thread: jobs queued from any thread, written in batches of one
// transaction, a batch another connection keeps out tried again later.
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>
#include <string>
#include <utility>
#include <variant>

#include "store/results_store.h"
#include "store/results_store_internal.h"

namespace quillo::store {
namespace {

// A batch another connection kept out is tried again after this pause.
constexpr std::chrono::milliseconds kBusyRetryPause{100};

// Why writes stopped, in Chinese (UTF-8), for the error notice.
std::string FailureText(int code) {
    switch (code & 0xFF) {
        case SQLITE_FULL:
            return "磁盘空间不足";
        case SQLITE_READONLY:
        case SQLITE_PERM:
            return "文件不可写";
        case SQLITE_CORRUPT:
        case SQLITE_NOTADB:
            return "文件已损坏";
        default:
            return std::string("读写出错：") + sqlite3_errstr(code);
    }
}

}  // namespace

BatchEnd EndOf(int code) {
    switch (code & 0xFF) {
        case SQLITE_OK:
        case SQLITE_DONE:
        case SQLITE_ROW:
            return BatchEnd::Written;
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
            return BatchEnd::Busy;
        case SQLITE_FULL:
        case SQLITE_IOERR:
        case SQLITE_CORRUPT:
        case SQLITE_NOTADB:
        case SQLITE_READONLY:
        case SQLITE_CANTOPEN:
        case SQLITE_PERM:
            return BatchEnd::Fatal;
        default:
            return BatchEnd::Refused;  // this batch's rows; the file is fine
    }
}

bool ResultsStore::Impl::PrepareWrites() {
    sqlite3* db = writer.db;
    upsertResult = Statement(
        db,
        "INSERT INTO results(number, carrier, first_time, first_content, last_time,"
        " last_content, status, route, text_colour, background, coloured, queried_at,"
        " succeeded, reason, failed_at, failure_reason)"
        " VALUES(?1,?2,?3,?4,?5,?6,?7,?8,?9,?10,?11,?12,?13,?14,?15,?16)"
        " ON CONFLICT(number) DO UPDATE SET carrier=?2, first_time=?3, first_content=?4,"
        " last_time=?5, last_content=?6, status=?7, route=?8, text_colour=?9, background=?10,"
        " coloured=?11, queried_at=?12, succeeded=?13, reason=?14, failed_at=?15,"
        " failure_reason=?16");
    failureBeside = Statement(db,
                              "UPDATE results SET failed_at=?2, failure_reason=?3"
                              " WHERE number=?1 AND succeeded=1");
    lastHistory =
        Statement(db,
                  "SELECT status, latest_time, latest_content FROM history WHERE number=?1"
                  " ORDER BY id DESC LIMIT 1");
    insertHistory =
        Statement(db,
                  "INSERT INTO history(number, id, status, latest_time, latest_content, seen_at)"
                  " VALUES(?1, coalesce((SELECT max(id) FROM history WHERE number=?1), 0) + 1,"
                  " ?2,?3,?4,?5)");
    const std::string cap =
        "DELETE FROM history WHERE number=?1 AND id < (SELECT id FROM history WHERE number=?1"
        " ORDER BY id DESC LIMIT 1 OFFSET " +
        std::to_string(kHistoryLimit - 1) + ")";
    capHistory = Statement(db, cap.c_str());
    clearAbsent = Statement(db, "DELETE FROM absent WHERE number=?1");
    upsertRoute = Statement(db,
                            "INSERT INTO routes(number, route) VALUES(?1,?2)"
                            " ON CONFLICT(number) DO UPDATE SET route=?2");
    deleteRoute = Statement(db, "DELETE FROM routes WHERE number=?1");
    upsertNotice = Statement(db,
                             "INSERT INTO notices(number, notice) VALUES(?1,?2)"
                             " ON CONFLICT(number) DO UPDATE SET notice=?2");
    return upsertResult.Valid() && lastHistory.Valid() && insertHistory.Valid() &&
           capHistory.Valid() && upsertRoute.Valid() && deleteRoute.Valid() &&
           clearAbsent.Valid() && upsertNotice.Valid() && failureBeside.Valid();
}

ResultsStore::~ResultsStore() {
    {
        std::lock_guard lock(impl_->mutex);
        impl_->stopping = true;
    }
    impl_->wake.notify_all();
    impl_->room.notify_all();
    if (impl_->thread.joinable()) impl_->thread.join();
}

// Writes come first; pruning runs a chunk at a time when nothing is queued.
// A batch another connection keeps out (busy, locked) stays and is tried
// again; only a file that cannot take writes at all (full, I/O error,
// corrupt, read-only) stops the store, and that is said once.
void ResultsStore::Impl::WriterLoop() {
    std::unique_lock lock(mutex);
    for (;;) {
        wake.wait(lock, [this] {
            return stopping || !queue.empty() || !pending.empty() || !prunes.empty();
        });
        if (queue.empty() && pending.empty()) {
            if (stopping) break;  // everything is written; an unfinished prune waits
            PruneTask& task = prunes.front();
            if (std::chrono::steady_clock::now() < task.notBefore) {
                wake.wait_until(lock, task.notBefore);
                continue;
            }
            lock.unlock();
            const bool more = PruneStep(task);
            lock.lock();
            if (!more) {
                prunes.pop_front();
                ++prunesDone;
                written.notify_all();
            }
            continue;
        }
        while (!queue.empty()) {
            pending.push_back(std::move(queue.front()));
            queue.pop_front();
        }
        room.notify_all();
        // Held out by another program for long: the oldest writes give way.
        while (pending.size() > waitingLimit) {
            pending.pop_front();
            ++handledCount;
            ++lostCount;
        }
        const bool lastTry = stopping;
        lock.unlock();

        const size_t taken = pending.size();
        int code = WriteJobs(pending);
        BatchEnd end = EndOf(code);
        std::uint64_t lost = 0;
        if (end == BatchEnd::Refused) end = WriteOneByOne(pending, lost, code);
        std::string reason;
        if (end == BatchEnd::Fatal) reason = FailureText(code);

        lock.lock();
        if (end == BatchEnd::Fatal || (end == BatchEnd::Busy && lastTry)) {
            lost += pending.size();
            pending.clear();
        }
        if (end == BatchEnd::Fatal && writing) {
            writing = false;
            lostTold = true;  // the failure's own notice says results are no longer kept
            lost += queue.size();
            handledCount += queue.size();
            queue.clear();
            lock.unlock();
            if (onWriteError) onWriteError(reason);
            lock.lock();
        }
        handledCount += taken - pending.size();
        lostCount += lost;
        written.notify_all();
        // Caught up again: the loss is told with its whole count.
        if (pending.empty()) TellLost(lock);
        heldOut = end == BatchEnd::Busy && !pending.empty();
        room.notify_all();
        if (end == BatchEnd::Busy && !pending.empty()) {
            wake.wait_for(lock, kBusyRetryPause, [this] { return stopping; });
        }
    }
    prunes.clear();
    written.notify_all();
    room.notify_all();
    TellLost(lock);
}

void ResultsStore::Impl::TellLost(std::unique_lock<std::mutex>& lock) {
    if (lostTold || lostCount == 0 || !onLost) return;
    lostTold = true;
    const std::uint64_t lost = lostCount;
    const auto tell = onLost;
    lock.unlock();
    tell(lost);
    lock.lock();
}

// Writes `jobs` in one transaction (rows that finish together share one
// commit); on success `jobs` is emptied. The SQLite result code.
int ResultsStore::Impl::WriteJobs(std::deque<Job>& jobs) {
    sqlite3* db = writer.db;
    int code = SQLITE_OK;
    bool ok = Exec(db, "BEGIN IMMEDIATE", &code);
    for (const Job& job : jobs) {
        if (!ok) break;
        if (const auto* result = std::get_if<StoredResult>(&job)) {
            ok = WriteResult(*result);
        } else if (const auto* notice = std::get_if<NoticeRecord>(&job)) {
            ok = WriteNotice(*notice);
        } else {
            ok = WriteFailureBeside(std::get<FailureBeside>(job).shown);
        }
        if (!ok) code = sqlite3_extended_errcode(db);
    }
    if (ok) ok = Exec(db, "COMMIT", &code);
    if (!ok) {
        if (!sqlite3_get_autocommit(db)) Exec(db, "ROLLBACK");
        return code == SQLITE_OK ? SQLITE_ERROR : code;
    }
    jobs.clear();
    return SQLITE_OK;
}

// A batch one of whose rows the file refused: each row alone, so one bad row
// costs only itself.
BatchEnd ResultsStore::Impl::WriteOneByOne(std::deque<Job>& jobs, std::uint64_t& lost, int& code) {
    while (!jobs.empty()) {
        std::deque<Job> one;
        one.push_back(std::move(jobs.front()));
        code = WriteJobs(one);
        const BatchEnd end = EndOf(code);
        if (end == BatchEnd::Busy || end == BatchEnd::Fatal) {
            jobs.front() = std::move(one.front());
            return end;
        }
        jobs.pop_front();
        if (end == BatchEnd::Refused) ++lost;
    }
    return BatchEnd::Written;
}

bool ResultsStore::Impl::WriteResult(const StoredResult& r) {
    Statement& s = upsertResult;
    s.Reset();
    s.Bind(1, r.number);
    s.Bind(2, r.cells.carrier);
    s.Bind(3, r.cells.firstTime);
    s.Bind(4, r.cells.firstContent);
    s.Bind(5, r.cells.lastTime);
    s.Bind(6, r.cells.lastContent);
    s.Bind(7, r.cells.status);
    s.Bind(8, std::string());  // the route goes to its own table
    s.Bind(9, static_cast<std::int64_t>(r.textColour));
    s.Bind(10, static_cast<std::int64_t>(r.background));
    s.Bind(11, std::int64_t{r.coloured ? 1 : 0});
    s.Bind(12, r.queriedAt);
    s.Bind(13, std::int64_t{r.succeeded ? 1 : 0});
    s.Bind(14, r.reason);
    s.Bind(15, r.failedAt);
    s.Bind(16, r.failureReason);
    if (!s.Run()) return false;
    Statement& route = r.cells.route.empty() ? deleteRoute : upsertRoute;
    route.Reset();
    route.Bind(1, r.number);
    if (!r.cells.route.empty()) route.Bind(2, r.cells.route);
    if (!route.Run()) return false;
    // A number being queried is in the list.
    clearAbsent.Reset();
    clearAbsent.Bind(1, r.number);
    if (!clearAbsent.Run()) return false;
    // Failures say nothing about the parcel: only answers make history.
    if (!r.succeeded) return true;

    Statement& last = lastHistory;
    last.Reset();
    last.Bind(1, r.number);
    const int rc = last.Step();
    bool changed = true;
    if (rc == SQLITE_ROW) {
        changed = last.Blob(0) != r.cells.status || last.Blob(1) != r.cells.lastTime ||
                  last.Blob(2) != r.cells.lastContent;
    }
    last.Reset();
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) return false;
    if (!changed) return true;

    Statement& insert = insertHistory;
    insert.Reset();
    insert.Bind(1, r.number);
    insert.Bind(2, r.cells.status);
    insert.Bind(3, r.cells.lastTime);
    insert.Bind(4, r.cells.lastContent);
    insert.Bind(5, r.queriedAt);
    if (!insert.Run()) return false;
    capHistory.Reset();
    capHistory.Bind(1, r.number);
    return capHistory.Run();
}

bool ResultsStore::Impl::WriteFailureBeside(const StoredResult& shown) {
    Statement& s = failureBeside;
    s.Reset();
    s.Bind(1, shown.number);
    s.Bind(2, shown.failedAt);
    s.Bind(3, shown.failureReason);
    if (!s.Run()) return false;
    if (sqlite3_changes(writer.db) > 0) return true;
    // No good result stored for the number: the one the table shows becomes
    // it (dated by the failure when its own time is unknown).
    if (shown.queriedAt != 0) return WriteResult(shown);
    StoredResult dated = shown;
    dated.queriedAt = shown.failedAt;
    return WriteResult(dated);
}

bool ResultsStore::Impl::WriteNotice(const NoticeRecord& notice) {
    Statement& s = upsertNotice;
    s.Reset();
    s.Bind(1, notice.number);
    s.Bind(2, notice.notice);
    return s.Run();
}

void ResultsStore::Impl::Queue(Job job) {
    {
        std::unique_lock lock(mutex);
        // A full queue holds the producer back until the writer takes it in
        // hand: a burst is written whole, in bounded memory. Only while
        // another program keeps the file do the oldest writes give way (a
        // producer that waited for the file could wait for ever). The writer
        // thread itself (a handler that records) never waits for itself.
        if (std::this_thread::get_id() != thread.get_id()) {
            room.wait(lock, [this] {
                return stopping || !writing || heldOut || queue.size() < waitingLimit;
            });
        }
        if (!writing) return;
        queue.push_back(std::move(job));
        ++queuedCount;
        if (queue.size() > waitingLimit) {
            queue.pop_front();
            ++handledCount;
            ++lostCount;
        }
    }
    wake.notify_one();
}

void ResultsStore::OnResultsLost(std::function<void(std::uint64_t)> handler) {
    std::lock_guard lock(impl_->mutex);
    impl_->onLost = std::move(handler);
}

std::uint64_t ResultsStore::LostCount() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->lostCount;
}

void ResultsStore::SetWaitingLimit(std::size_t limit) {
    std::lock_guard lock(impl_->mutex);
    impl_->waitingLimit = std::max<std::size_t>(limit, 1);
}

void ResultsStore::Record(StoredResult result) { impl_->Queue(std::move(result)); }

void ResultsStore::RecordFailureBeside(StoredResult shown, std::int64_t failedAt,
                                       std::string reason) {
    shown.succeeded = true;
    shown.reason.clear();
    shown.failedAt = failedAt;
    shown.failureReason = std::move(reason);
    impl_->Queue(FailureBeside{std::move(shown)});
}

void ResultsStore::RecordNotice(NoticeRecord notice) { impl_->Queue(std::move(notice)); }

bool ResultsStore::Writing() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->writing;
}

bool ResultsStore::Flush(std::chrono::milliseconds timeout) {
    std::unique_lock lock(impl_->mutex);
    const std::uint64_t target = impl_->queuedCount;
    const bool handled =
        impl_->written.wait_for(lock, timeout, [&] { return impl_->handledCount >= target; });
    const bool nothingLost = impl_->lostCount == impl_->lostReported;
    impl_->lostReported = impl_->lostCount;
    return handled && nothingLost && impl_->writing;
}

}  // namespace quillo::store
