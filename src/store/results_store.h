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
// A file that is not ours to write (not SQLite, corrupt, locked by another
// program, or from a newer schema) is never changed: Open fails and says why.
// Texts are GBK bytes, kept as they are (BLOBs).
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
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

enum class OpenStatus { Opened, CannotOpen, NotDatabase, Corrupt, Locked, NewerSchema };

class ResultsStore {
public:
    // The schema this build writes.
    static constexpr int kSchemaVersion = 3;

    // Opens (or creates) the store at `path`. On failure returns null, sets
    // `status` and leaves the file exactly as it was. `onWriteError` runs on
    // the writer thread, once, when a later write fails (the store then
    // stops writing); it gets a short reason (UTF-8).
    static std::unique_ptr<ResultsStore> Open(
        const std::string& path, OpenStatus& status,
        std::function<void(const std::string&)> onWriteError = {});
    // Writes what is queued, then closes.
    ~ResultsStore();
    ResultsStore(const ResultsStore&) = delete;
    ResultsStore& operator=(const ResultsStore&) = delete;

    // ---- any thread; returns at once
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
    // True until a write has failed.
    bool Writing() const;

    // Waits until everything queued before the call is written, at most
    // `timeout`; true when it was.
    bool Flush(std::chrono::milliseconds timeout);

    // ---- the opening thread
    // A pass over every stored result, in no particular order.
    class Cursor;
    std::unique_ptr<Cursor> ReadResults();
    // The number's history, oldest first.
    std::vector<HistoryEntry> History(const std::string& number);
    std::vector<NoticeRecord> Notices();

    // Reads the stored result of `number`; false when there is none.
    bool Find(const std::string& number, StoredResult& result);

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

// A short reason for an OpenStatus, in Chinese (UTF-8), for the error notice.
const char* OpenStatusText(OpenStatus status);

}  // namespace quillo::store
