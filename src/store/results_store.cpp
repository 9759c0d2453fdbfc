#include "store/results_store.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <mutex>
#include <set>
#include <thread>
#include <type_traits>
#include <utility>
#include <variant>

namespace quillo::store {
namespace {

// How long opening waits for a lock another connection holds before calling
// the file locked.
constexpr int kOpenBusyMilliseconds = 250;
// Writes may wait this long for a reader's checkpoint or another writer.
constexpr int kWriteBusyMilliseconds = static_cast<int>(ResultsStore::kBusyTimeout.count());
// A batch another connection kept out is tried again after this pause.
constexpr std::chrono::milliseconds kBusyRetryPause{100};
// Rows per transaction while pruning, so writes never wait long behind it.
constexpr int kPruneChunk = 500;
// Pages given back per step of the incremental vacuum.
constexpr int kVacuumPages = 2000;

// Step i turns schema version i into version i + 1, inside one transaction.
const char* const kMigrations[] = {
    // 0 -> 1: results and their history.
    "CREATE TABLE results("
    "  number BLOB PRIMARY KEY NOT NULL,"
    "  carrier BLOB, first_time BLOB, first_content BLOB, last_time BLOB, last_content BLOB,"
    "  status BLOB, route BLOB,"
    "  text_colour INTEGER, background INTEGER, coloured INTEGER,"
    "  queried_at INTEGER, succeeded INTEGER, reason BLOB) WITHOUT ROWID;"
    "CREATE TABLE history("
    "  id INTEGER PRIMARY KEY, number BLOB NOT NULL,"
    "  status BLOB, latest_time BLOB, latest_content BLOB, seen_at INTEGER);"
    "CREATE INDEX history_by_number ON history(number, id);",
    // 1 -> 2: the notice last given per number.
    "CREATE TABLE notices(number BLOB PRIMARY KEY NOT NULL, notice BLOB) WITHOUT ROWID;",
    // 2 -> 3: since when a stored number is no longer in the list; history
    // cut to its newest changes.
    "CREATE TABLE absent(number BLOB PRIMARY KEY NOT NULL, since INTEGER NOT NULL)"
    "  WITHOUT ROWID;"
    "CREATE INDEX absent_by_since ON absent(since);"
    // Routes in a table of their own: the results stay a few hundred bytes a
    // row, so reading them for the list touches few pages.
    "CREATE TABLE routes(number BLOB PRIMARY KEY NOT NULL, route BLOB NOT NULL) WITHOUT ROWID;"
    "INSERT INTO routes(number, route) SELECT number, route FROM results WHERE length(route) > 0;"
    "UPDATE results SET route = NULL;"
    // History keyed by number and a count per number: no separate index,
    // and only the newest 50 changes of a number.
    "CREATE TABLE history3(number BLOB NOT NULL, id INTEGER NOT NULL, status BLOB,"
    "  latest_time BLOB, latest_content BLOB, seen_at INTEGER, PRIMARY KEY(number, id))"
    "  WITHOUT ROWID;"
    "INSERT INTO history3 SELECT number, id, status, latest_time, latest_content, seen_at FROM"
    "  (SELECT *, row_number() OVER (PARTITION BY number ORDER BY id DESC) AS newer"
    "   FROM history) WHERE newer <= 50;"
    "DROP TABLE history;"
    "ALTER TABLE history3 RENAME TO history;",
    // 3 -> 4: a failed query beside the good result it left in place.
    "ALTER TABLE results ADD COLUMN failed_at INTEGER;"
    "ALTER TABLE results ADD COLUMN failure_reason BLOB;",
};
static_assert(ResultsStore::kHistoryLimit == 50);

// Schema versions written before the files carried kApplicationId, and the
// tables and indexes each of them holds: such a file is ours only when it
// holds exactly these.
const std::set<std::string> kUnmarkedSchema[] = {
    {},
    {"history", "history_by_number", "results"},
    {"history", "history_by_number", "notices", "results"},
};
constexpr int kLastUnmarkedVersion = 2;
static_assert(std::size(kMigrations) == ResultsStore::kSchemaVersion);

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
    void Bind(int index, const std::string& bytes) {
        sqlite3_bind_blob(stmt_, index, bytes.data(), static_cast<int>(bytes.size()),
                          SQLITE_STATIC);
    }
    void Bind(int index, std::int64_t value) { sqlite3_bind_int64(stmt_, index, value); }
    int Step() { return sqlite3_step(stmt_); }
    sqlite3_stmt* Get() const { return stmt_; }
    std::string Blob(int column) const {
        const void* data = sqlite3_column_blob(stmt_, column);
        const int size = sqlite3_column_bytes(stmt_, column);
        return data ? std::string(static_cast<const char*>(data), static_cast<size_t>(size))
                    : std::string();
    }
    std::int64_t Int(int column) const { return sqlite3_column_int64(stmt_, column); }

private:
    sqlite3_stmt* stmt_ = nullptr;
};

struct Connection {
    sqlite3* db = nullptr;
    ~Connection() { sqlite3_close_v2(db); }
};

OpenStatus StatusOf(int code) {
    switch (code & 0xFF) {
        case SQLITE_NOTADB:
            return OpenStatus::NotDatabase;
        case SQLITE_CORRUPT:
            return OpenStatus::Corrupt;
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
            return OpenStatus::Locked;
        default:
            return OpenStatus::CannotOpen;
    }
}

// What the first bytes of the file say, before SQLite sees it: a file that
// is not an SQLite database is never handed to it. A missing or empty file
// becomes a new store.
bool HeaderLooksRight(const std::string& path, OpenStatus& status) {
    errno = 0;
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        if (errno == ENOENT) return true;
        status = OpenStatus::CannotOpen;  // there, but not ours to read
        return false;
    }
    char header[16] = {};
    const size_t got = std::fread(header, 1, sizeof header, file);
    std::fclose(file);
    if (got == 0) return true;
    if (got < sizeof header || std::memcmp(header, "SQLite format 3", sizeof header) != 0) {
        status = OpenStatus::NotDatabase;
        return false;
    }
    return true;
}

bool Exec(sqlite3* db, const char* sql, int* code = nullptr) {
    const int rc = sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
    if (code) *code = rc;
    return rc == SQLITE_OK;
}

// Reads PRAGMA user_version; the SQLite result code on failure.
int ReadVersion(sqlite3* db, int& version) {
    Statement statement(db, "PRAGMA user_version");
    if (!statement.Valid()) return sqlite3_errcode(db);
    const int rc = statement.Step();
    if (rc != SQLITE_ROW) return rc;
    version = static_cast<int>(statement.Int(0));
    return SQLITE_OK;
}

// "file:" URI of a path, for the query parameters SQLite takes there.
std::string FileUri(const std::string& path) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string uri = "file:";
    for (const unsigned char c : path) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
            c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
            uri += static_cast<char>(c);
        } else {
            uri += '%';
            uri += kHex[c >> 4];
            uri += kHex[c & 15];
        }
    }
    return uri;
}

// What an existing database says about itself.
struct FileIdentity {
    std::int64_t applicationId = 0;
    int version = 0;
    int entries = 0;              // tables, indexes, views, triggers
    std::set<std::string> names;  // those not of SQLite's own
};

// Reads the identity without changing anything in or beside the file: no
// lock, no journal, no -wal or -shm, no change of journal mode. Only when
// another connection left a write-ahead log behind is it read through a
// read-only connection, which sees the log's pages and never checkpoints it.
int ReadIdentity(const std::string& path, FileIdentity& identity) {
    std::error_code error;
    const auto logSize = std::filesystem::file_size(path + "-wal", error);
    const bool withLog = !error && logSize > 0;
    const std::string uri = FileUri(path) + (withLog ? "?mode=ro" : "?immutable=1");
    Connection connection;
    int code =
        sqlite3_open_v2(uri.c_str(), &connection.db,
                        SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX, nullptr);
    if (code != SQLITE_OK) return code;
    sqlite3_extended_result_codes(connection.db, 1);
    sqlite3_busy_timeout(connection.db, kOpenBusyMilliseconds);
    {
        Statement schema(connection.db, "SELECT name FROM sqlite_schema");
        if (!schema.Valid()) return sqlite3_errcode(connection.db);
        while ((code = schema.Step()) == SQLITE_ROW) {
            ++identity.entries;
            std::string name = schema.Blob(0);
            if (name.rfind("sqlite_", 0) != 0) identity.names.insert(std::move(name));
        }
        if (code != SQLITE_DONE) return code;
    }
    Statement application(connection.db, "PRAGMA application_id");
    if (!application.Valid()) return sqlite3_errcode(connection.db);
    if ((code = application.Step()) != SQLITE_ROW) return code;
    identity.applicationId = application.Int(0);
    return ReadVersion(connection.db, identity.version);
}

// Whether an existing database is ours to open: Opened when it is.
OpenStatus Classify(const FileIdentity& identity) {
    if (identity.applicationId == ResultsStore::kApplicationId) {
        return identity.version > ResultsStore::kSchemaVersion ? OpenStatus::NewerSchema
                                                               : OpenStatus::Opened;
    }
    if (identity.applicationId != 0) return OpenStatus::Foreign;
    if (identity.entries == 0) return OpenStatus::Opened;  // empty: becomes ours
    if (identity.version >= 1 && identity.version <= kLastUnmarkedVersion &&
        identity.names == kUnmarkedSchema[identity.version]) {
        return OpenStatus::Opened;  // written by a build before the mark
    }
    return OpenStatus::Foreign;
}

bool OpenConnection(const std::string& path, Connection& connection, int busyMilliseconds,
                    int& code) {
    code =
        sqlite3_open_v2(path.c_str(), &connection.db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (code != SQLITE_OK) return false;
    sqlite3_extended_result_codes(connection.db, 1);
    sqlite3_busy_timeout(connection.db, busyMilliseconds);
    return true;
}

// A failed query recorded beside the good result (RecordFailureBeside).
struct FailureBeside {
    StoredResult shown;  // failedAt and failureReason set
};

using Job = std::variant<StoredResult, NoticeRecord, FailureBeside>;

// The columns ResultCursor::Read takes, the route from its own table (or
// left out as NULL).
std::string ResultColumns(bool withRoute = true) {
    return std::string(
               "number, carrier, first_time, first_content, last_time, last_content, status, ") +
           (withRoute ? "(SELECT route FROM routes WHERE routes.number = results.number)"
                      : "NULL") +
           ", text_colour, background, coloured, queried_at, succeeded, reason, failed_at,"
           " failure_reason";
}

class ResultCursor : public ResultsStore::Cursor {
public:
    explicit ResultCursor(sqlite3* db)
        : statement_(db, ("SELECT " + ResultColumns() + " FROM results").c_str()) {
        failed_ = !statement_.Valid();
    }
    bool Next(StoredResult& result) override {
        if (failed_ || done_) return false;
        const int rc = statement_.Step();
        if (rc != SQLITE_ROW) {
            done_ = true;
            failed_ = rc != SQLITE_DONE;
            return false;
        }
        Read(statement_, result);
        return true;
    }
    bool Failed() const override { return failed_; }

    static void Read(const Statement& s, StoredResult& result) {
        result.number = s.Blob(0);
        result.cells.carrier = s.Blob(1);
        result.cells.firstTime = s.Blob(2);
        result.cells.firstContent = s.Blob(3);
        result.cells.lastTime = s.Blob(4);
        result.cells.lastContent = s.Blob(5);
        result.cells.status = s.Blob(6);
        result.cells.route = s.Blob(7);
        result.textColour = static_cast<std::uint32_t>(s.Int(8));
        result.background = static_cast<std::uint32_t>(s.Int(9));
        result.coloured = s.Int(10) != 0;
        result.queriedAt = s.Int(11);
        result.succeeded = s.Int(12) != 0;
        result.reason = s.Blob(13);
        result.failedAt = s.Int(14);
        result.failureReason = s.Blob(15);
    }

private:
    Statement statement_;
    bool failed_ = false;
    bool done_ = false;
};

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

struct ResultsStore::Impl {
    Connection writer;  // the writer thread's
    Connection reader;  // the opening thread's
    std::function<void(const std::string&)> onWriteError;

    std::mutex mutex;
    std::condition_variable wake;     // jobs queued or stopping
    std::condition_variable written;  // a batch is done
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

    // Writer thread only.
    Statement upsertResult, upsertRoute, deleteRoute, lastHistory, insertHistory, capHistory,
        clearAbsent, upsertNotice, failureBeside;
    std::deque<Job> pending;  // taken from the queue, not yet written

    void WriterLoop();
    int WriteJobs(std::deque<Job>& jobs);
    BatchEnd WriteOneByOne(std::deque<Job>& jobs, std::uint64_t& lost, int& code);
    bool WriteResult(const StoredResult& result);
    bool WriteFailureBeside(const StoredResult& shown);
    bool WriteNotice(const NoticeRecord& notice);
    // One step of a pruning pass; false when the pass is over.
    bool PruneStep(PruneTask& task);
    int PruneChunk(PruneTask& task);
};

std::unique_ptr<ResultsStore> ResultsStore::Open(
    const std::string& path, OpenStatus& status,
    std::function<void(const std::string&)> onWriteError) {
    status = OpenStatus::CannotOpen;
    if (!HeaderLooksRight(path, status)) return nullptr;
    // A new store is the user's alone. SQLite gives the -wal and -shm files
    // the mode of the database file, so creating it first covers them too.
    const int created = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (created >= 0) ::close(created);

    // An existing database is read first without touching it: another
    // program's file stays exactly as it is, journal mode included.
    std::error_code error;
    const bool existed = created < 0 && std::filesystem::exists(path, error);
    if (existed && std::filesystem::file_size(path, error) > 0 && !error) {
        FileIdentity identity;
        const int code = ReadIdentity(path, identity);
        if (code != SQLITE_OK) {
            status = StatusOf(code);
            return nullptr;
        }
        status = Classify(identity);
        if (status != OpenStatus::Opened) return nullptr;
        status = OpenStatus::CannotOpen;
    }

    auto impl = std::make_unique<Impl>();
    impl->onWriteError = std::move(onWriteError);
    int code = SQLITE_OK;
    if (!OpenConnection(path, impl->writer, kOpenBusyMilliseconds, code)) {
        status = StatusOf(code);
        return nullptr;
    }
    sqlite3* db = impl->writer.db;

    // A lock another program holds shows here, before anything is written.
    int version = 0;
    code = ReadVersion(db, version);
    if (code != SQLITE_OK) {
        status = StatusOf(code);
        return nullptr;
    }
    if (version == 0) Exec(db, "PRAGMA auto_vacuum=INCREMENTAL");  // before the first table
    {
        // Without shared memory SQLite stays in its old journal mode and says
        // so; the store then stays off rather than run without WAL.
        Statement wal(db, "PRAGMA journal_mode=WAL");
        code = wal.Valid() ? wal.Step() : sqlite3_errcode(db);
        if (code != SQLITE_ROW) {
            status = StatusOf(code);
            return nullptr;
        }
        if (wal.Blob(0) != "wal") {
            status = OpenStatus::NoWal;
            wal = Statement();
            sqlite3_close_v2(impl->writer.db);
            impl->writer.db = nullptr;
            if (!existed) std::filesystem::remove(path, error);
            return nullptr;
        }
    }
    if (!Exec(db, "PRAGMA synchronous=NORMAL", &code) || !Exec(db, "BEGIN IMMEDIATE", &code)) {
        status = StatusOf(code);
        return nullptr;
    }
    // Read again under the write lock: another program may have changed it.
    std::int64_t applicationId = 0;
    {
        Statement application(db, "PRAGMA application_id");
        code = application.Valid() ? application.Step() : sqlite3_errcode(db);
        if (code == SQLITE_ROW) applicationId = application.Int(0), code = SQLITE_OK;
    }
    if (code == SQLITE_OK) code = ReadVersion(db, version);
    bool migrated = code == SQLITE_OK && version <= kSchemaVersion &&
                    (applicationId == 0 || applicationId == kApplicationId);
    for (int step = version; migrated && step < kSchemaVersion; ++step) {
        migrated = Exec(db, kMigrations[step], &code);
    }
    if (migrated && version < kSchemaVersion) {
        const std::string setVersion = "PRAGMA user_version=" + std::to_string(kSchemaVersion);
        migrated = Exec(db, setVersion.c_str(), &code);
    }
    if (migrated && applicationId == 0) {
        const std::string mark = "PRAGMA application_id=" + std::to_string(kApplicationId);
        migrated = Exec(db, mark.c_str(), &code);
    }
    if (!migrated || !Exec(db, "COMMIT", &code)) {
        Exec(db, "ROLLBACK");
        status = version > kSchemaVersion                                ? OpenStatus::NewerSchema
                 : applicationId != 0 && applicationId != kApplicationId ? OpenStatus::Foreign
                                                                         : StatusOf(code);
        return nullptr;
    }
    sqlite3_busy_timeout(db, kWriteBusyMilliseconds);

    if (!OpenConnection(path, impl->reader, kWriteBusyMilliseconds, code)) {
        status = StatusOf(code);
        return nullptr;
    }

    impl->upsertResult = Statement(
        db,
        "INSERT INTO results(number, carrier, first_time, first_content, last_time,"
        " last_content, status, route, text_colour, background, coloured, queried_at,"
        " succeeded, reason, failed_at, failure_reason)"
        " VALUES(?1,?2,?3,?4,?5,?6,?7,?8,?9,?10,?11,?12,?13,?14,?15,?16)"
        " ON CONFLICT(number) DO UPDATE SET carrier=?2, first_time=?3, first_content=?4,"
        " last_time=?5, last_content=?6, status=?7, route=?8, text_colour=?9, background=?10,"
        " coloured=?11, queried_at=?12, succeeded=?13, reason=?14, failed_at=?15,"
        " failure_reason=?16");
    impl->failureBeside = Statement(db,
                                    "UPDATE results SET failed_at=?2, failure_reason=?3"
                                    " WHERE number=?1 AND succeeded=1");
    impl->lastHistory =
        Statement(db,
                  "SELECT status, latest_time, latest_content FROM history WHERE number=?1"
                  " ORDER BY id DESC LIMIT 1");
    impl->insertHistory =
        Statement(db,
                  "INSERT INTO history(number, id, status, latest_time, latest_content, seen_at)"
                  " VALUES(?1, coalesce((SELECT max(id) FROM history WHERE number=?1), 0) + 1,"
                  " ?2,?3,?4,?5)");
    const std::string cap =
        "DELETE FROM history WHERE number=?1 AND id < (SELECT id FROM history WHERE number=?1"
        " ORDER BY id DESC LIMIT 1 OFFSET " +
        std::to_string(kHistoryLimit - 1) + ")";
    impl->capHistory = Statement(db, cap.c_str());
    impl->clearAbsent = Statement(db, "DELETE FROM absent WHERE number=?1");
    impl->upsertRoute = Statement(db,
                                  "INSERT INTO routes(number, route) VALUES(?1,?2)"
                                  " ON CONFLICT(number) DO UPDATE SET route=?2");
    impl->deleteRoute = Statement(db, "DELETE FROM routes WHERE number=?1");
    impl->upsertNotice = Statement(db,
                                   "INSERT INTO notices(number, notice) VALUES(?1,?2)"
                                   " ON CONFLICT(number) DO UPDATE SET notice=?2");
    if (!impl->upsertResult.Valid() || !impl->lastHistory.Valid() || !impl->insertHistory.Valid() ||
        !impl->capHistory.Valid() || !impl->upsertRoute.Valid() || !impl->deleteRoute.Valid() ||
        !impl->clearAbsent.Valid() || !impl->upsertNotice.Valid() || !impl->failureBeside.Valid()) {
        status = StatusOf(sqlite3_errcode(db));
        return nullptr;
    }

    try {
        impl->thread = std::thread([raw = impl.get()] { raw->WriterLoop(); });
    } catch (const std::system_error&) {
        status = OpenStatus::CannotOpen;
        return nullptr;
    }
    status = OpenStatus::Opened;
    return std::unique_ptr<ResultsStore>(new ResultsStore(std::move(impl)));
}

ResultsStore::ResultsStore(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

ResultsStore::~ResultsStore() {
    {
        std::lock_guard lock(impl_->mutex);
        impl_->stopping = true;
    }
    impl_->wake.notify_all();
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
        if (end == BatchEnd::Busy && !pending.empty()) {
            wake.wait_for(lock, kBusyRetryPause, [this] { return stopping; });
        }
    }
    prunes.clear();
    written.notify_all();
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
    const bool stored = s.Step() == SQLITE_DONE;
    s.Reset();
    if (!stored) return false;
    Statement& route = r.cells.route.empty() ? deleteRoute : upsertRoute;
    route.Reset();
    route.Bind(1, r.number);
    if (!r.cells.route.empty()) route.Bind(2, r.cells.route);
    const bool routed = route.Step() == SQLITE_DONE;
    route.Reset();
    if (!routed) return false;
    // A number being queried is in the list.
    clearAbsent.Reset();
    clearAbsent.Bind(1, r.number);
    const bool cleared = clearAbsent.Step() == SQLITE_DONE;
    clearAbsent.Reset();
    if (!cleared) return false;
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
    const bool added = insert.Step() == SQLITE_DONE;
    insert.Reset();
    if (!added) return false;
    capHistory.Reset();
    capHistory.Bind(1, r.number);
    const bool capped = capHistory.Step() == SQLITE_DONE;
    capHistory.Reset();
    return capped;
}

bool ResultsStore::Impl::WriteFailureBeside(const StoredResult& shown) {
    Statement& s = failureBeside;
    s.Reset();
    s.Bind(1, shown.number);
    s.Bind(2, shown.failedAt);
    s.Bind(3, shown.failureReason);
    const bool stepped = s.Step() == SQLITE_DONE;
    s.Reset();
    if (!stepped) return false;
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
    const bool stored = s.Step() == SQLITE_DONE;
    s.Reset();
    return stored;
}

void ResultsStore::Record(StoredResult result) {
    {
        std::lock_guard lock(impl_->mutex);
        if (!impl_->writing) return;
        impl_->queue.emplace_back(std::move(result));
        ++impl_->queuedCount;
    }
    impl_->wake.notify_one();
}

void ResultsStore::RecordFailureBeside(StoredResult shown, std::int64_t failedAt,
                                       std::string reason) {
    shown.succeeded = true;
    shown.reason.clear();
    shown.failedAt = failedAt;
    shown.failureReason = std::move(reason);
    {
        std::lock_guard lock(impl_->mutex);
        if (!impl_->writing) return;
        impl_->queue.emplace_back(FailureBeside{std::move(shown)});
        ++impl_->queuedCount;
    }
    impl_->wake.notify_one();
}

void ResultsStore::RecordNotice(NoticeRecord notice) {
    {
        std::lock_guard lock(impl_->mutex);
        if (!impl_->writing) return;
        impl_->queue.emplace_back(std::move(notice));
        ++impl_->queuedCount;
    }
    impl_->wake.notify_one();
}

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
            keys.Bind(1, task.after);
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

std::unique_ptr<ResultsStore::Cursor> ResultsStore::ReadResults() {
    return std::make_unique<ResultCursor>(impl_->reader.db);
}

namespace {
// Numbers per keyed lookup.
constexpr size_t kLookupChunk = 256;
// From this many numbers on, a pass over all results may be cheaper.
constexpr size_t kScanAtLeast = 2048;

std::string ListedQuery(size_t count, bool withRoute) {
    std::string sql = "SELECT " + ResultColumns(withRoute) + " FROM results WHERE number IN (";
    if (count == 0) count = 1;
    for (size_t i = 0; i < count; ++i) sql += i == 0 ? "?" : ",?";
    sql += ")";
    return sql;
}
}  // namespace

bool ResultsStore::ReadListed(std::span<const std::string> numbers,
                              const std::function<void(StoredResult&, size_t)>& each,
                              bool withRoute, const std::function<void()>& pause) {
    // Positions in `numbers`, sorted by number: the reads walk the key order,
    // and each answer finds its positions by a binary search.
    std::vector<size_t> order(numbers.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::sort(order.begin(), order.end(),
              [&numbers](size_t a, size_t b) { return numbers[a] < numbers[b]; });
    std::vector<const std::string*> keys;  // distinct numbers, sorted
    keys.reserve(order.size());
    for (const size_t i : order) {
        if (keys.empty() || *keys.back() != numbers[i]) keys.push_back(&numbers[i]);
    }
    const auto positions = [&](const std::string& number) {
        return std::equal_range(
            order.begin(), order.end(), number, [&numbers](const auto& a, const auto& b) {
                if constexpr (std::is_same_v<std::decay_t<decltype(a)>, size_t>) {
                    return numbers[a] < b;
                } else {
                    return a < numbers[b];
                }
            });
    };
    StoredResult result;
    // Hands a row to `each` at each of its positions (read again for every
    // position after the first: `each` may take the texts).
    const auto deliver = [&](const Statement& s) {
        ResultCursor::Read(s, result);
        result.routeBytes = withRoute ? static_cast<std::int64_t>(result.cells.route.size()) : -1;
        const auto [begin, end] = positions(result.number);
        for (auto it = begin; it != end; ++it) {
            if (it != begin) {
                ResultCursor::Read(s, result);
                result.routeBytes =
                    withRoute ? static_cast<std::int64_t>(result.cells.route.size()) : -1;
            }
            each(result, *it);
        }
    };

    // A list about as large as the store: one pass over the results in key
    // order, merged with the sorted list, costs less than a lookup each.
    if (keys.size() >= kScanAtLeast) {
        std::int64_t stored = 0;
        {
            Statement count(impl_->reader.db, "SELECT count(*) FROM results");
            if (!count.Valid() || count.Step() != SQLITE_ROW) return false;
            stored = count.Int(0);
        }
        if (static_cast<std::int64_t>(keys.size()) * 4 >= stored) {
            std::string sql = ListedQuery(0, withRoute);
            sql.erase(sql.rfind(" WHERE"));
            sql += " ORDER BY number";
            Statement scan(impl_->reader.db, sql.c_str());
            if (!scan.Valid()) return false;
            size_t next = 0;
            int rc = SQLITE_OK;
            for (size_t rows = 1; next < keys.size() && (rc = scan.Step()) == SQLITE_ROW; ++rows) {
                const void* data = sqlite3_column_blob(scan.Get(), 0);
                const std::string_view number(
                    data ? static_cast<const char*>(data) : "",
                    static_cast<size_t>(sqlite3_column_bytes(scan.Get(), 0)));
                while (next < keys.size() && std::string_view(*keys[next]) < number) ++next;
                if (next < keys.size() && std::string_view(*keys[next]) == number) {
                    deliver(scan);
                    ++next;
                }
                if (pause && rows % kLookupChunk == 0) pause();
            }
            return rc == SQLITE_OK || rc == SQLITE_ROW || rc == SQLITE_DONE;
        }
    }

    Statement full(impl_->reader.db, ListedQuery(kLookupChunk, withRoute).c_str());
    if (!full.Valid()) return false;
    for (size_t start = 0; start < keys.size(); start += kLookupChunk) {
        const size_t count = std::min(kLookupChunk, keys.size() - start);
        Statement rest;
        if (count < kLookupChunk) {
            rest = Statement(impl_->reader.db, ListedQuery(count, withRoute).c_str());
        }
        Statement& s = count < kLookupChunk ? rest : full;
        if (!s.Valid()) return false;
        s.Reset();
        for (size_t i = 0; i < count; ++i) s.Bind(static_cast<int>(i + 1), *keys[start + i]);
        int rc = SQLITE_OK;
        while ((rc = s.Step()) == SQLITE_ROW) deliver(s);
        s.Reset();
        if (rc != SQLITE_DONE) return false;
        if (pause) pause();
    }
    return true;
}

std::string ResultsStore::Route(const std::string& number) {
    Statement s(impl_->reader.db, "SELECT route FROM routes WHERE number=?1");
    if (!s.Valid()) return {};
    s.Bind(1, number);
    return s.Step() == SQLITE_ROW ? s.Blob(0) : std::string();
}

bool ResultsStore::Find(const std::string& number, StoredResult& result) {
    Statement s(impl_->reader.db,
                ("SELECT " + ResultColumns() + " FROM results WHERE number=?1").c_str());
    if (!s.Valid()) return false;
    s.Bind(1, number);
    if (s.Step() != SQLITE_ROW) return false;
    ResultCursor::Read(s, result);
    return true;
}

std::vector<HistoryEntry> ResultsStore::History(const std::string& number) {
    std::vector<HistoryEntry> entries;
    Statement s(impl_->reader.db,
                "SELECT status, latest_time, latest_content, seen_at FROM history"
                " WHERE number=?1 ORDER BY id");
    if (!s.Valid()) return entries;
    s.Bind(1, number);
    while (s.Step() == SQLITE_ROW) {
        entries.push_back(HistoryEntry{s.Blob(0), s.Blob(1), s.Blob(2), s.Int(3)});
    }
    return entries;
}

std::vector<NoticeRecord> ResultsStore::Notices() {
    std::vector<NoticeRecord> notices;
    Statement s(impl_->reader.db, "SELECT number, notice FROM notices");
    if (!s.Valid()) return notices;
    while (s.Step() == SQLITE_ROW) notices.push_back(NoticeRecord{s.Blob(0), s.Blob(1)});
    return notices;
}

const char* OpenStatusText(OpenStatus status) {
    switch (status) {
        case OpenStatus::Opened:
            return "已打开";
        case OpenStatus::CannotOpen:
            return "无法打开或读取";
        case OpenStatus::NotDatabase:
            return "不是查询结果数据库";
        case OpenStatus::Corrupt:
            return "文件已损坏";
        case OpenStatus::Locked:
            return "正被其他程序占用";
        case OpenStatus::NewerSchema:
            return "由更新版本的程序创建";
        case OpenStatus::Foreign:
            return "是其他程序的数据库";
        case OpenStatus::NoWal:
            return "所在的文件系统不支持共享内存（WAL）";
    }
    return "";
}

}  // namespace quillo::store
