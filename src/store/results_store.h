// The results store: results.db in the run folder, an SQLite database that
// remembers, per waybill number, the last answer shown in the table, a
// history of the parcel's status changes and the last arrival notice given.
// The number list itself stays in dat.dat; this file never holds it.
//
// Writes go through one writer thread owned by the store: Record and
// RecordNotice queue their row and return at once, so neither a query worker
// nor the GUI thread ever waits for the disk. Reads use a second connection
// of their own (WAL lets them run beside the writer) and belong to the thread
// that opened the store.
//
// A file that is not ours to write (not SQLite, another program's database,
// corrupt, locked by another program, or from a newer schema) is never
// changed, not even its journal mode: Open fails and says why. Ours carry
// kApplicationId in their header; files written before that mark are
// recognised by their exact set of tables.
// Texts are GBK bytes, kept as they are (BLOBs).
//
// The store stays bounded by the number list: Prune forgets the numbers that
// have left the list for more than a number of days, keeps at most
// kHistoryLimit status changes per number, and gives free pages back.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace quillo::store {

// The table cells a result keeps (GBK).
struct ResultCells {
    std::string carrier;       // column 2
    std::string firstTime;     // column 3
    std::string firstContent;  // column 4
    std::string lastTime;      // column 5
    std::string lastContent;   // column 6
    std::string status;        // column 7
    std::string route;         // column 9
};

struct StoredResult {
    std::string number;
    ResultCells cells;
    std::uint32_t textColour = 0xFF000000;  // COLORREF; 0xFF000000 the list's default
    std::uint32_t background = 0xFF000000;
    bool coloured = false;       // false: the row never got a colour
    std::int64_t queriedAt = 0;  // seconds since 1970 (UTC)
    bool succeeded = false;
    std::string reason;  // why the query failed; empty on success
    // The size of the route; -1 when ReadListed left the route out.
    std::int64_t routeBytes = 0;
    // A later query that failed while this result stayed in place: when
    // (0: none since this result) and why. Set by RecordFailureBeside.
    std::int64_t failedAt = 0;
    std::string failureReason;
};

// One status change of a parcel, as first seen.
struct HistoryEntry {
    std::string status;
    std::string latestTime;
    std::string latestContent;
    std::int64_t seenAt = 0;
};

struct NoticeRecord {
    std::string number;
    std::string notice;  // the notice text last given for the number
};

enum class OpenStatus {
    Opened,
    CannotOpen,
    NotDatabase,
    Corrupt,
    Locked,
    NewerSchema,
    Foreign,  // an SQLite database of another program
    NoWal,    // the file system cannot share memory between connections (no WAL)
};

class ResultsStore {
public:
    // The schema this build writes.
    static constexpr int kSchemaVersion = 4;
    // PRAGMA application_id of our files ("Qllo").
    static constexpr std::int32_t kApplicationId = 0x516C6C6F;
    // How long a write waits for another connection that holds the file
    // before the batch is tried again later.
    static constexpr std::chrono::milliseconds kBusyTimeout{2000};
    // Status changes kept per number; older ones are dropped.
    static constexpr int kHistoryLimit = 50;
    // Writes waiting are kept up to this many (twice: queued, and taken by
    // the writer). Beyond it a producer waits until the writer takes them in
    // hand; only while another program holds the file are the oldest
    // dropped and counted instead.
    static constexpr std::size_t kMaxWaitingWrites = 50000;

    // Opens (or creates) the store at `path`. On failure returns null, sets
    // `status` and leaves the file exactly as it was (a file that could not
    // switch to WAL may have been created). `onWriteError` runs on the writer
    // thread, once, when a later write fails for good (disk full, I/O error,
    // corrupt or read-only file; the store then stops writing); it gets a
    // short reason (UTF-8). A file another program holds only delays writes:
    // they are kept and tried again.
    static std::unique_ptr<ResultsStore> Open(
        const std::string& path, OpenStatus& status,
        std::function<void(const std::string&)> onWriteError = {});
    // Writes what is queued, then closes.
    ~ResultsStore();
    ResultsStore(const ResultsStore&) = delete;
    ResultsStore& operator=(const ResultsStore&) = delete;

    // ---- any thread; returns at once unless kMaxWaitingWrites are waiting
    // Replaces the number's result. A successful result whose status or
    // latest record differs from the number's last history entry adds one.
    void Record(StoredResult result);
    // A failed query of a number whose good result stays in place: records
    // `failedAt` and `reason` beside the stored good result and never over
    // it. When the store has no good result for the number (none, or a
    // failure), `shown` — the good result the table still shows — is stored
    // with the failure beside it.
    void RecordFailureBeside(StoredResult shown, std::int64_t failedAt, std::string reason);
    void RecordNotice(NoticeRecord notice);
    // True until a write has failed for good.
    bool Writing() const;

    // Told once, on the writer thread, how many results were not kept: rows
    // the file refused one by one, and the oldest waiting writes dropped while
    // another program held the file. It is told when the writes have caught
    // up again (or when the store closes), with the count lost until then.
    // Losses after a write failed for good are onWriteError's, not this.
    void OnResultsLost(std::function<void(std::uint64_t lost)> handler);
    // Results given up so far (refused, dropped, or after a failure).
    std::uint64_t LostCount() const;
    // Lowers kMaxWaitingWrites (tests).
    void SetWaitingLimit(std::size_t limit);

    // Waits until everything queued before the call is handled, at most
    // `timeout`; true only when all of it, and everything queued since the
    // last Flush, was written.
    bool Flush(std::chrono::milliseconds timeout);

    // Queues a pruning pass on the writer thread, done in small transactions
    // between the writes: stored numbers not in `listed` are marked as gone
    // from `now` on (unless already marked), listed ones lose their mark,
    // numbers gone for more than `days` days lose their result, history and
    // notice, and the file gives its free pages back when more than a quarter
    // of it is free. `now` is seconds since 1970. The pass starts no sooner
    // than `startAfter` from now (so it does not slow the start-up down).
    void Prune(std::vector<std::string> listed, std::int64_t now, int days,
               std::chrono::milliseconds startAfter = std::chrono::milliseconds(0));
    // Waits for the pruning passes queued so far; true when they finished.
    bool WaitPruned(std::chrono::milliseconds timeout);

    // ---- the opening thread
    // A pass over every stored result, in no particular order.
    class Cursor;
    std::unique_ptr<Cursor> ReadResults();
    // The number's history, oldest first.
    std::vector<HistoryEntry> History(const std::string& number);
    // One pass over every stored history in number order (bytes as memcmp
    // orders them), each number's changes oldest first. The pass reads
    // through a connection of its own, opened at its first Next, so it may
    // run on any one thread beside the store's writes and may outlive the
    // store. Any thread.
    class HistoryPass;
    std::unique_ptr<HistoryPass> ReadAllHistory() const;
    // Routes of numbers asked a chunk at a time in the caller's order (an
    // export's rows), one keyed statement per chunk, nothing kept between
    // chunks. Through a connection of its own, opened at the first Read, so
    // it may be used on any one thread and may outlive the store. Any thread.
    class RouteReader;
    std::unique_ptr<RouteReader> ReadRoutes() const;
    std::vector<NoticeRecord> Notices();

    // Reads the stored result of `number`; false when there is none.
    bool Find(const std::string& number, StoredResult& result);
    // The stored results of `numbers` (any order, repeats allowed): keyed
    // lookups in chunks, or one pass in key order when the list is about as
    // large as the store, so the cost follows the list, not the store.
    // `each` gets a result and a position in `numbers` that holds its number,
    // once per such position, and may take the result's texts. `pause`, when
    // given, runs every few hundred rows (e.g. to serve events). Without
    // `withRoute` the route stays empty (see Route). False on a read error.
    bool ReadListed(std::span<const std::string> numbers,
                    const std::function<void(StoredResult&, size_t position)>& each,
                    bool withRoute = false, const std::function<void()>& pause = {});
    // The stored route of `number` (GBK); empty when there is none.
    std::string Route(const std::string& number);

private:
    struct Impl;
    explicit ResultsStore(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

// One pass over the stored results (see ReadResults).
class ResultsStore::Cursor {
public:
    virtual ~Cursor() = default;
    // The next result; false at the end or on a read error (Failed()).
    virtual bool Next(StoredResult& result) = 0;
    virtual bool Failed() const = 0;
};

// One pass over every number's history (see ReadAllHistory).
class ResultsStore::HistoryPass {
public:
    virtual ~HistoryPass() = default;
    // The next status change and its number; false at the end or on a read
    // error (Failed()). `entry.latestContent` is left empty: a pass over
    // every change reads only what a summary needs.
    virtual bool Next(std::string& number, HistoryEntry& entry) = 0;
    virtual bool Failed() const = 0;
};

// Routes by number (see ReadRoutes).
class ResultsStore::RouteReader {
public:
    virtual ~RouteReader() = default;
    // `routes[i]` becomes the stored route of `numbers[i]` (GBK; empty when
    // there is none). False on a read error (the routes are then empty).
    virtual bool Read(std::span<const std::string> numbers, std::vector<std::string>& routes) = 0;
};

// A short reason for an OpenStatus, in Chinese (UTF-8), for the error notice.
const char* OpenStatusText(OpenStatus status);

}  // namespace quillo::store
