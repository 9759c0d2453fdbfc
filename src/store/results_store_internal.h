// What the files of the results store share and callers never see: the
// SQLite statement and connection wrappers, the writer thread's jobs and
// pruning passes, and the store's own state (ResultsStore::Impl).
//
// results_store_schema.cpp opens the file, checks whose it is and migrates
// its schema; results_store_writer.cpp runs the writer thread; pruning lives
// in results_store_pruning.cpp and the reads in results_store.cpp.
#pragma once

#include <sqlite3.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <variant>
#include <vector>

#include "store/results_store.h"

namespace quillo::store {

// One prepared statement; parameters are bound, never spliced into the SQL.
class Statement {
public:
    Statement() = default;
    Statement(sqlite3* db, const char* sql) {
        if (sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt_, nullptr) !=
            SQLITE_OK) {
            sqlite3_finalize(stmt_);
            stmt_ = nullptr;
        }
    }
    ~Statement() { sqlite3_finalize(stmt_); }
    Statement(Statement&& other) noexcept : stmt_(std::exchange(other.stmt_, nullptr)) {}
    Statement& operator=(Statement&& other) noexcept {
        std::swap(stmt_, other.stmt_);
        return *this;
    }

    bool Valid() const { return stmt_ != nullptr; }
    void Reset() {
        sqlite3_reset(stmt_);
        sqlite3_clear_bindings(stmt_);
    }
    // The bytes must stay as they are until the statement is reset.
    void Bind(int index, const std::string& bytes) {
        sqlite3_bind_blob(stmt_, index, bytes.data(), static_cast<int>(bytes.size()),
                          SQLITE_STATIC);
    }
    // SQLite keeps its own copy: for a value the caller changes while the
    // statement still steps (a key read back from the rows it walks).
    void BindCopy(int index, const std::string& bytes) {
        sqlite3_bind_blob(stmt_, index, bytes.data(), static_cast<int>(bytes.size()),
                          SQLITE_TRANSIENT);
    }
    void Bind(int index, std::int64_t value) { sqlite3_bind_int64(stmt_, index, value); }
    int Step() { return sqlite3_step(stmt_); }
    // Runs a statement that returns no rows and resets it for its next use;
    // true when it ran to its end.
    bool Run() {
        const bool done = Step() == SQLITE_DONE;
        Reset();
        return done;
    }
    // The column's bytes, valid until the next Step or Reset.
    std::string_view BlobView(int column) const {
        const void* data = sqlite3_column_blob(stmt_, column);
        const int size = sqlite3_column_bytes(stmt_, column);
        return data ? std::string_view(static_cast<const char*>(data), static_cast<size_t>(size))
                    : std::string_view();
    }
    std::string Blob(int column) const { return std::string(BlobView(column)); }
    std::int64_t Int(int column) const { return sqlite3_column_int64(stmt_, column); }

private:
    sqlite3_stmt* stmt_ = nullptr;
};

struct Connection {
    sqlite3* db = nullptr;
    ~Connection() { sqlite3_close_v2(db); }
};

inline bool Exec(sqlite3* db, const char* sql, int* code = nullptr) {
    const int rc = sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
    if (code) *code = rc;
    return rc == SQLITE_OK;
}

// A failed query recorded beside the good result (RecordFailureBeside).
struct FailureBeside {
    StoredResult shown;  // failedAt and failureReason set
};

using Job = std::variant<StoredResult, NoticeRecord, FailureBeside>;

// A pruning pass, done a chunk at a time between the writes.
struct PruneTask {
    std::vector<std::string> listed;  // sorted on the writer thread
    bool sorted = false;
    std::int64_t now = 0;
    std::int64_t cutoff = 0;  // gone before this: forgotten
    enum Phase {
        ClearReturned,
        MarkGone,
        ForgetExpired,
        GiveBackSpace,
        Done
    } phase = ClearReturned;
    std::string after;  // the last key handled in the phase
    bool fullVacuumTried = false;
    bool compacting = false;                          // more than a quarter was free: until none is
    std::chrono::steady_clock::time_point notBefore;  // starts after the start-up
};

// What became of a batch.
enum class BatchEnd { Written, Busy, Fatal, Refused };

// What an SQLite result code means for the batch that got it.
BatchEnd EndOf(int code);

struct ResultsStore::Impl {
    std::string path;   // of the database file, for connections of a pass
    Connection writer;  // the writer thread's
    Connection reader;  // the opening thread's
    std::function<void(const std::string&)> onWriteError;

    std::mutex mutex;
    std::condition_variable wake;     // jobs queued or stopping
    std::condition_variable written;  // a batch is done
    std::condition_variable room;     // the writer took the queue in hand, or stopped waiting
    std::deque<Job> queue;
    std::uint64_t queuedCount = 0;   // jobs ever queued
    std::uint64_t handledCount = 0;  // jobs ever written or given up
    std::uint64_t lostCount = 0;     // of those, given up
    std::uint64_t lostReported = 0;  // lostCount at the last Flush
    std::deque<PruneTask> prunes;    // queued pruning passes
    std::uint64_t prunesQueued = 0;
    std::uint64_t prunesDone = 0;
    bool stopping = false;
    bool writing = true;
    std::thread thread;
    std::size_t waitingLimit = ResultsStore::kMaxWaitingWrites;
    std::function<void(std::uint64_t)> onLost;
    bool lostTold = false;  // onLost ran, or a failure for good was told instead
    // The last batch was kept out by another connection and waits to be
    // tried again: while it is, a full queue gives up its oldest writes
    // instead of holding the producer back.
    bool heldOut = false;

    // Writer thread only.
    Statement upsertResult, upsertRoute, deleteRoute, lastHistory, insertHistory, capHistory,
        clearAbsent, upsertNotice, failureBeside;
    std::deque<Job> pending;  // taken from the queue, not yet written

    // Prepares the writer thread's statements on `writer`; false when one
    // of them fails.
    bool PrepareWrites();
    // Any thread: hands a job to the writer thread, unless writes stopped.
    void Queue(Job job);
    void WriterLoop();
    // With `lock` held: tells onLost, once, of the results lost so far.
    void TellLost(std::unique_lock<std::mutex>& lock);
    int WriteJobs(std::deque<Job>& jobs);
    BatchEnd WriteOneByOne(std::deque<Job>& jobs, std::uint64_t& lost, int& code);
    bool WriteResult(const StoredResult& result);
    bool WriteFailureBeside(const StoredResult& shown);
    bool WriteNotice(const NoticeRecord& notice);
    // One step of a pruning pass; false when the pass is over.
    bool PruneStep(PruneTask& task);
    int PruneChunk(PruneTask& task);
};

}  // namespace quillo::store
